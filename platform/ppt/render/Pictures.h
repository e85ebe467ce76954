// Reading the pictures that slides show: PNG, JPEG, GIF (its first frame), BMP, TIFF (its first
// page) and JPEG XR, and the vector pictures SVG, EMF and WMF; the format is found from the
// bytes. A raster picture drawn reduced on an upright frame is read onto the device's pixels that
// it covers (PixelSize's grid), reduced while it is decoded (a JPEG by its own scaled decoding to
// four times that size, then the rows of any kind filtered as they come), each pixel the exact
// average of the picture over it, and painted as it is; otherwise at the size it is drawn at, one
// drawn at more than half its size read whole, pixel for pixel, up to 16 million pixels. Its full
// size is never held in memory. When a deck opens, where each picture's frames put it is planned
// (PlanPicture) and the pictures are read side by side (CheckPictures), once: every draw takes
// those reads. A vector picture is drawn at the size it is shown at. The picture's bytes
// themselves are never changed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"
#include "platform/ppt/render/Decoding.h"

namespace ppt::render {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A size in pixels; with steps, also a place: pixel (i, j) of a read at it covers the picture's
// own pixels from fromX + i * stepX to fromX + (i + 1) * stepX across, and the same down (the
// pixels of the device it is drawn on, so that it is painted as it is, an exact area reduction).
struct PixelSize {
  int64_t width = 0, height = 0;
  double fromX = 0, stepX = 0, fromY = 0, stepY = 0;
  bool OnGrid() const { return stepX > 0 && stepY > 0; }
};
// Whether two sizes are on the same grid, to a small part of a pixel: a read made on the one
// is the other's, pixel for pixel.
bool SameGrid(const PixelSize& a, const PixelSize& b);

struct DecodedPicture {
  // 32 bits a pixel: ARGB32 (premultiplied) when the picture has transparency, else RGB24;
  // nullptr for a picture that can't be read.
  Surface surface;
  int32_t width = 0, height = 0;  // the picture's own size, whatever size it was read at
  // Why a picture can't be read, when it can't: also for one that a check (PictureProblem) or
  // an earlier draw found unreadable, which is not read again; empty for one no longer wanted
  // (SetDecodingStopHook).
  std::string problem;
  // The size and place of a read made on a grid (PixelSize::OnGrid), else none.
  PixelSize grid;
};

// Reads a picture. `shown` gives, from the picture's own size, the size in pixels that it
// is drawn at; without it a large picture is only kept to the 16 million pixels, and the
// surface is the caller's own. With it, the surface is only to be drawn from: a picture read
// reduced, or planned, is kept (a planned one while a deck holds it and a slide that shows it
// is still to be drawn (DoneDrawing), the others 64 MB of them at most, the least recently drawn
// let go first; opaque pixels in 3 bytes each) and serves the next reads of the same content
// that need no more of its pixels, as a conversion draws each slide more than once (its picture,
// its thumbnails, the background test's copy) and a picture may be shown by several shapes. A
// planned picture is read as its plan says, or at `shown` when that is larger; a read on a grid
// serves its own draw pixel for pixel, and the draws of what it covers at no more pixels.
DecodedPicture DecodePicture(const detail::Media& bytes,
                             const std::function<PixelSize(int32_t width, int32_t height)>& shown = {});

// Why a picture can't be drawn (no bytes, a format that can't be read, a header that can't be
// read, image data that is missing, cut short or damaged, colours or a size that can't be
// read); empty when it can be drawn. Found by reading the picture through: a vector picture at
// the smallest size; a large raster picture reduced, that read kept as DecodePicture keeps its
// reads, for the draws of the same bytes that need no more pixels; a PNG or JPEG that a draw
// reads whole a row at a time, none of it kept. A read given up because pictures are no longer
// wanted (SetDecodingStopHook) finds nothing, and nothing of it is kept.
std::string PictureProblem(const detail::Media& bytes);

// A decoder's trouble with a picture (it couldn't be started, stalled, was ended from outside)
// is not the picture's verdict, and is kept only while it is held: then a check or draw that
// met it holds for the picture's bytes, and a check's for the same content opened again, so
// that the picture is told with one reason and sent to no decoder again. When the last hold
// ends it is forgotten, and the next check or draw tries the picture again. A note journal
// holds it while it is kept (NoteJournal), as a conversion keeps one.
void HoldDecoderTrouble();
void ReleaseDecoderTrouble();

// Tells the readers the largest size the deck shows a picture at, in pixels of the whole
// picture (its crop left on), from `size` and `ofOwn` times its own size, whichever is larger
// (several plans of the same bytes make the largest of them). Its check (PictureProblem) then
// reads it at that size, reduced as it is read, and keeps that read, which its draws take: the
// one read of it, unless a draw needs it larger or the reads kept had to let it go.
// `on` is the slide whose draws the plan is for, if any (see DoneDrawing).
void PlanPicture(const detail::Media& bytes, PixelSize size, double ofOwn = 0, const std::weak_ptr<const void>& on = {});
// The same, from where a frame's draw puts the picture on the device (of the picture's own
// size): the plan is the largest of them, and the frame that shows most of it is read on its
// grid, which its draw then paints pixel for pixel.
void PlanPicture(const detail::Media& bytes, const std::function<PixelSize(int32_t width, int32_t height)>& drawn,
                 const std::weak_ptr<const void>& on = {});
// Tells the readers that the slide will not be drawn again (a conversion has made its last
// picture of it): a planned picture whose every slide planned is done is let go, its plan and
// its read. A draw of it after that reads it again.
void DoneDrawing(const std::weak_ptr<const void>& slide);

// Checks the pictures (PictureProblem) side by side, on up to the machine's cores, each once;
// returns when all are checked, or, when pictures are no longer wanted (the stop hook, which
// this thread asks for all of them), within a tenth of a second of it, leaving nothing running.
// Returns what PictureProblem found of each, in their order; nothing for one not checked
// (pictures no longer wanted, or memory that ran out), which a later PictureProblem checks.
// `checked`, when given, is told on this thread of each picture whose check has ended, as soon
// as it has, with what was found (its index in `pictures`), before CheckPictures returns.
using CheckedFn = std::function<void(size_t index, const std::string& problem)>;
std::vector<std::optional<std::string>> CheckPictures(
    const std::vector<detail::Media>& pictures, const CheckedFn& checked = {});

}  // namespace ppt::render
