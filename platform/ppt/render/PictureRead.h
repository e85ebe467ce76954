// What the picture readers share: the sizes pictures are read at, the rows of a picture
// averaged in boxes as they come, and the readers of each format. Private to the renderer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/ppt/render/DecoderKinds.h"
#include "platform/ppt/render/Pictures.h"

namespace ppt::render::read {

using ShownFn = std::function<PixelSize(int32_t, int32_t)>;

// Pictures up to this many pixels are read whole; larger ones are read reduced, to no more.
constexpr int64_t kWholePixels = int64_t{4096} * 4096;
// The longest side a picture in memory can have.
constexpr int64_t kLongestSide = 32767;
// The largest picture read at all: longer sides or more pixels are too large to read.
constexpr int64_t kMaxSide = 65535;
constexpr int64_t kMaxPixels = int64_t{1} << 30;
// A picture whose rows come in any order (an interlaced one) is read reduced to no more than
// this many pixels: its sums (16 bytes a pixel) are held for the whole picture while it is read.
constexpr int64_t kAnyOrderPixels = int64_t{2048} * 2048;

inline std::string SizeText(int64_t w, int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

// The ends of the notes of a picture that can't be read, after "it is a GIF of w x h pixels".
constexpr const char* kTooLarge = ", too large to read";
constexpr const char* kDamaged = " whose data is damaged or cut short";

// Why a picture of w x h pixels ("a GIF") can't be read for its size, or empty.
inline std::string SizeProblem(const std::string& kind, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return "it is " + kind + " of " + SizeText(w, h) + ", which can't be drawn";
  // Each side first: their product can't overflow.
  if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return "it is " + kind + " of " + SizeText(w, h) + kTooLarge;
  return "";
}

// The size of the whole picture a size on a grid stands for (as a reader that reads no grid
// reads it), or the size itself.
inline PixelSize Uniform(const PixelSize& s, int64_t w, int64_t h) {
  if (!s.OnGrid()) return s;
  const auto side = [](double v) { return std::isfinite(v) ? static_cast<int64_t>(std::ceil(std::min(v, 1e9) - 1e-6)) : 1; };
  return {std::max<int64_t>(1, side(static_cast<double>(w) / s.stepX)), std::max<int64_t>(1, side(static_cast<double>(h) / s.stepY))};
}
// Whether a read of a w x h picture at `size` holds it pixel for pixel.
inline bool IsWhole(const PixelSize& size, int64_t w, int64_t h) {
  return size.width == w && size.height == h &&
         (!size.OnGrid() || (size.fromX == 0 && size.fromY == 0 && size.stepX == 1 && size.stepY == 1));
}

// The size a picture of w x h pixels is read at when it is drawn at `shown`: no larger than
// shown on either axis, and never larger than the picture; `anyOrder` for one whose rows come
// in any order. A picture shown at less than half its size on neither axis is read whole when
// it can be: it holds no more than four times the pixels shown, and Cairo scales it as it paints.
inline PixelSize ReadSize(int64_t w, int64_t h, const PixelSize& shown, bool anyOrder = false) {
  // On the grid of the device it is drawn on, when it is reduced there on both axes: pixel for
  // pixel of the draw.
  if (shown.OnGrid()) {
    if (!anyOrder && shown.stepX >= 1 && shown.stepY >= 1 && shown.width > 0 && shown.height > 0 &&
        shown.width <= kLongestSide && shown.height <= kLongestSide && shown.width * shown.height <= kWholePixels)
      return shown;
    return ReadSize(w, h, Uniform(shown, w, h), anyOrder);
  }
  int64_t rw = std::clamp<int64_t>(shown.width, 1, w);
  int64_t rh = std::clamp<int64_t>(shown.height, 1, h);
  if (2 * rw > w && 2 * rh > h && w * h <= kWholePixels && w <= kLongestSide && h <= kLongestSide) return {w, h};
  // One factor for both sides, so that the read keeps the shape it is shown in: first to the
  // longest side, then to the pixels it may hold.
  const int64_t most = anyOrder ? kAnyOrderPixels : kWholePixels;
  double f = std::min(1.0, static_cast<double>(kLongestSide) / static_cast<double>(std::max(rw, rh)));
  const double fw = static_cast<double>(rw) * f, fh = static_cast<double>(rh) * f;
  if (fw * fh > static_cast<double>(most)) f *= std::sqrt(static_cast<double>(most) / (fw * fh));
  if (f < 1.0) {
    rw = std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(rw) * f), 1, kLongestSide);
    rh = std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(rh) * f), 1, kLongestSide);
  }
  if (anyOrder) {
    // Output pixels of at most 4097 x 4097 pixels, whose sums (in floats) keep their precision.
    rw = std::max<int64_t>(rw, (w + 4095) / 4096);
    rh = std::max<int64_t>(rh, (h + 4095) / 4096);
  }
  return {rw, rh};
}

inline PixelSize Shown(const ShownFn& shown, int64_t w, int64_t h) {
  if (!shown) return {w, h};
  return shown(static_cast<int32_t>(w), static_cast<int32_t>(h));
}

// Runs `allocate`; false when memory runs out (the codecs' errors can't unwind C++).
template <typename F>
bool Allocate(F&& allocate) {
  try {
    allocate();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Surface NewSurface(bool alpha, int64_t w, int64_t h);

// Reduces a w x h picture (32-bit values of four 8-bit channels, premultiplied) to the ow x oh
// surface as its rows come, by one filter on each axis: an output pixel weighs each input pixel
// by the share of it that lies in its area (w / ow input pixels wide, fractions at its edges), as
// Cairo's filter weighs them when it paints a picture reduced; every output pixel takes as much
// of the input, whatever the factor, so no edge of uneven boxes shows. Whole rows in order (top
// down or bottom up) are filtered across as they come, and down as the rows an output row needs
// have come; with `anyOrder` (an interlaced picture, a TIFF's tall tiles), parts of rows come in
// any order, and each pixel is laid into the output pixels it falls in, by the same weights.
class Boxes {
 public:
  // With `grid` on a grid (PixelSize::OnGrid; never with `anyOrder`), the output pixels cover
  // the input as it tells, in the input's pixels.
  Boxes(int64_t w, int64_t h, cairo_surface_t* out, bool anyOrder, const PixelSize& grid = {});
  // Pixels first, first + step, ... (count of them) of row y; a whole row unless `anyOrder`.
  void Add(int64_t y, const uint32_t* pixels, int64_t first, int64_t step, int64_t count);
  void Finish();

 private:
  // The taps of the filter from n input pixels to m: output i weighs inputs first[i] ..
  // first[i] + count[i] - 1 by weight[at[i] ...] (summing to 1).
  struct Taps {
    std::vector<int64_t> first, at;
    std::vector<int32_t> count;
    std::vector<float> weight;
    // Output i covers the input from `origin` + i * step (step n / m when 0).
    void Make(int64_t n, int64_t m, double origin = 0, double step = 0);
  };
  void WriteRow(int64_t r, const float* sums);
  // The outputs an input pixel falls in, by the taps: the first and its weight, the next's.
  struct Into {
    std::vector<int64_t> first;
    std::vector<float> weight, next;
    void Make(const Taps& taps, int64_t n);
  };
  void AddFiltered(int64_t y, const uint32_t* pixels);

  const int64_t w_, h_, ow_, oh_, stride_;
  uint8_t* const out_;
  const bool anyOrder_;
  // Rows in any order: where each input pixel goes, and the weighed sums of every output pixel.
  Into intoX_, intoY_;
  std::vector<float> all_;
  // Filtered rows: the taps, the first output row each input row reaches, the row filtered
  // across, and the output rows being summed (by row, with the input rows they still wait for).
  Taps across_, down_;
  std::vector<int64_t> firstOut_;
  std::vector<float> line_;
  struct Pending {
    int64_t row;
    int32_t waiting;
    std::vector<float> sums;
  };
  std::vector<Pending> pending_;
};

// The rows of a w x h picture, 32-bit pixels (native ARGB, premultiplied), kept whole or
// averaged in boxes as `shown` asks: fill Row() with row y, then Put(y); or, with `anyOrder`,
// fill it with `count` pixels of row y from x = first on, then Put(y, first, count).
class Rows {
 public:
  // False when memory runs out.
  bool Start(int64_t w, int64_t h, bool alpha, const ShownFn& shown, bool anyOrder = false);
  uint32_t* Row() { return row_.data(); }
  void Put(int64_t y) { Put(y, 0, w_); }
  void Put(int64_t y, int64_t first, int64_t count);
  DecodedPicture Finish();

 private:
  int64_t w_ = 0, h_ = 0;
  PixelSize size_;
  Surface surface_;
  std::unique_ptr<Boxes> boxes_;
  std::vector<uint32_t> row_;
};

// Premultiplies a colour channel by an alpha.
inline uint32_t MultiplyAlpha(uint32_t alpha, uint32_t color) {
  const uint32_t t = alpha * color + 0x80;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  return (a << 24) | (MultiplyAlpha(a, r) << 16) | (MultiplyAlpha(a, g) << 8) | MultiplyAlpha(a, b);
}

// The readers of each format (besides PNG and JPEG). Each reads the picture as `shown` asks
// (raster pictures whole or reduced in boxes, vector pictures drawn at the size shown), or
// gives no surface and says why in `problem`. GIF, BMP and TIFF are read in the program, their
// rows given up within a tenth of a second of pictures no longer being wanted (the problem is
// then kStopped); the others, whose libraries trust their input, in the picture decoder
// (Decoder.h).
DecodedPicture DecodeGif(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeBmp(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeTiff(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeJxr(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeSvg(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeEmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);
DecodedPicture DecodeWmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem);

// The size a vector picture of its own size w x h (pixels at 96 an inch) is drawn at.
PixelSize DrawSize(double w, double h, const ShownFn& shown);

// The size a picture decoded apart, of its own size w x h and of a kind that follows `rule`,
// is read at when it is shown at `shown`, and the processor seconds its decoder is given for
// that (past its opening ones): the one rule that both sides of the exchange follow. A raster
// picture's seconds count no more pixels than its `bytes` can hold (decoder::HeldPixels),
// whatever its header claims; without them (the caller's bound, which may only be looser) they
// count the pixels claimed.
struct ApartSizes {
  PixelSize read;
  int64_t cpuSeconds = 0;
};
ApartSizes SizesApart(decoder::Rule rule, int64_t w, int64_t h, const PixelSize& shown,
                      uint64_t bytes = UINT64_MAX);

}  // namespace ppt::render::read

namespace ppt::render::decoder {
struct Request;
}

namespace ppt::render::read {

// Reads a picture of the request's kind in a picture decoder, as its reader would, at the size
// the request tells, else as `shown` answers; the problem is kStopped when the pictures were no
// longer wanted (SetDecodingStopHook) before it was read. `decoderTrouble` is set when the
// problem is the decoder's own (it stalled, was ended from outside, couldn't be started, broke
// the exchange, is missing or of another version), not the picture's: such a problem is noted
// but not kept for the same content, which a later conversion sends to a decoder again.
DecodedPicture DecodeApart(const decoder::Request& request, const std::vector<uint8_t>& bytes, const ShownFn& shown,
                           std::string& problem, bool& decoderTrouble);
extern const char* const kStopped;

// For tests: what the checks of pictures found, the plans and the reads kept are forgotten.
void ForgetChecks();
// For tests: the pictures' reads so far (every run of a reader, in the program or apart).
int64_t Reads();
// For tests: the bytes of pixels that the reads kept hold now, and the most they have held at
// once since the checks were last forgotten (ForgetChecks).
int64_t KeptBytes();
int64_t KeptBytesPeak();

}  // namespace ppt::render::read
