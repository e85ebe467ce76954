// Drawing of slides with Cairo and writing them as JPEG pictures. The renderer reads the model
// through its members and the text layout (platform/ppt/layout), so drawn text sits where the
// layout measures it: the glyphs come from the same faces of platform/fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ppt/Data.h"

namespace ppt {
class Presentation;
class SlideBase;
}

namespace ppt::render {

// A picture in memory: width x height pixels, 4 bytes each (Cairo's RGB24: B, G, R, unused
// on a little-endian machine), rows `stride` bytes apart.
// Bytes that a resize leaves unset: the drawing paints every pixel first, so the picture
// needs no clearing.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelBytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

struct Picture {
  int32_t width = 0, height = 0, stride = 0;
  PixelBytes pixels;
  // The colour of a pixel as an RGB value (red + green * 256 + blue * 65536).
  int32_t Rgb(int32_t x, int32_t y) const;
};

// The slide drawn at exactly width x height pixels, each axis scaled on its own: the
// background (its own, or its layout's or master's), the shapes of its master and layout
// (when the slide shows master shapes), then the slide's.
Picture Draw(SlideBase& slide, int32_t width, int32_t height);

// The texts that the fields of the shapes Draw draws show, in drawing order; a shape whose
// box, turned as it is drawn, lies wholly off the slide draws none.
std::vector<std::string> DrawnFieldTexts(SlideBase& slide);

// Plans the pictures of the presentation (PlanPicture): where each is drawn by its frames on the
// slides and on the masters and layouts they show, by the very transform, crop and visibility of
// their draws, as a conversion draws them: a pixel a point (it exports the slides at their size
// in points, its thumbnails smaller).
void PlanPictures(Presentation& presentation);
// Tells the renderer that a conversion draws the slide no more: the reads planned for its
// pictures that no other slide still to be drawn shows are let go.
void DoneDrawing(SlideBase& slide);

// A picture (PNG or JPEG) recoloured in two colours, `dark` where it is black and `light` where
// it is white, each pixel between them by its luminance, as a PNG; nothing for an unreadable one.
detail::Media Duotone(const detail::Media& picture, int32_t dark, int32_t light);

// A baseline JPEG of the picture at a fixed high quality.
std::vector<uint8_t> EncodeJpeg(const Picture& picture);

// Slide.Export: checks the filter ("JPG", any letter case) and the size (0 gives the slide's
// size in points), draws and writes the file atomically (an existing file is replaced).
void Export(SlideBase& slide, const std::string& fileName, const std::string& filterName,
            int32_t width, int32_t height);

}  // namespace ppt::render
