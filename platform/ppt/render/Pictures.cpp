#include "platform/ppt/render/Pictures.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/jobs/Jobs.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/MediaPart.h"
#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/ReadBudget.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/runtime/Vb.h"

namespace ppt::render {
namespace {

using namespace read;

// How many times the size read a JPEG is decoded at by its own scaling, before the filter of
// its rows reduces it the rest: its scaling sums its blocks' frequencies, not its pixels, and at
// four times it is a small part of the reduction, near an exact one.
constexpr int64_t kJpegRoom = 4;

// What the coefficients may take of a JPEG whose decoder keeps them all (a progressive or
// multi-scan one).
constexpr int64_t kJpegCoefficientBytes = int64_t{512} << 20;

// How a JPEG is read: its pixels (whole, or reduced as `shown` asks); or, for a check of what a
// draw would find, its data through: a picture read whole at its smallest scale a row at a
// time into one row and dropped, a larger one read reduced as a draw reads it (then kept for
// the draws).
enum class Reading { kPixels, kThrough };

// ---- PNG ----------------------------------------------------------------------------------

struct PngRead {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t pos = 0;
  const ShownFn* shown = nullptr;
  StopCheck stop;
  // What was read; `why` tells why it was given up when that is not damage (kStopped, or
  // kTooLarge).
  int64_t width = 0, height = 0;
  const char* why = nullptr;
  std::vector<uint32_t> row;
  std::vector<png_bytep> rows;
  std::unique_ptr<Boxes> boxes;
  Surface surface;
  PixelSize grid;  // the grid it was read on, if any
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > r->bytes->size() - r->pos) png_error(png, "the data ends early");
  std::memcpy(out, r->bytes->data() + r->pos, length);
  r->pos += length;
}
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietPng(png_structp, png_const_charp) {}
// After each row: a picture no longer wanted is given up.
void PngRowRead(png_structp png, png_uint_32, int) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (!r->stop()) return;
  r->why = kStopped;
  png_error(png, "stopped");
}

// RGBA bytes to native 32-bit ARGB, premultiplied.
void Premultiply(png_structp, png_row_infop info, png_bytep data) {
  for (size_t i = 0; i < info->rowbytes; i += 4) {
    uint8_t* b = data + i;
    const uint32_t a = b[3];
    uint32_t p = 0;
    if (a == 255) {
      p = 0xFF000000u | (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    } else if (a != 0) {
      p = (a << 24) | (MultiplyAlpha(a, b[0]) << 16) | (MultiplyAlpha(a, b[1]) << 8) | MultiplyAlpha(a, b[2]);
    }
    std::memcpy(b, &p, 4);
  }
}
// RGB bytes and a filler to native 32-bit xRGB.
void Opaque(png_structp, png_row_infop info, png_bytep data) {
  for (size_t i = 0; i < info->rowbytes; i += 4) {
    uint8_t* b = data + i;
    const uint32_t p = 0xFF000000u | (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    std::memcpy(b, &p, 4);
  }
}

// Reads the PNG, its pixels into r.surface (whole or reduced, 8 bits a
// channel); false when libpng finds it broken or it is given up (r.why). Everything that
// outlives an error is kept in `r`.
bool RunPng(PngRead& r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, QuietPng);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &r, ReadPngBytes);
  png_set_read_status_fn(png, PngRowRead);
  // Limits of our own, whatever libpng was built with: the sides of the largest picture read,
  // a few chunks' worth of ancillary data.
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxSide), static_cast<png_uint_32>(kMaxSide));
  png_set_chunk_cache_max(png, 1000);
  png_set_chunk_malloc_max(png, png_alloc_size_t{8} << 20);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  r.width = w;
  r.height = h;
  if (!SizeProblem("a PNG", w, h).empty()) {
    r.why = kTooLarge;
    png_error(png, "too large");
  }
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  const PixelSize size = ReadSize(w, h, Shown(*r.shown, w, h), interlaced);
  const bool whole = IsWhole(size, w, h);
  if (size.OnGrid()) r.grid = size;
  // To 8-bit RGB or RGBA with a filler byte, then 32-bit pixels.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (interlaced && whole) png_set_interlace_handling(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_read_user_transform_fn(png, alpha ? Premultiply : Opaque);
  png_read_update_info(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != size_t{w} * 4) png_error(png, "unexpected");

  r.surface = NewSurface(alpha, size.width, size.height);
  if (!r.surface || !Allocate([&] {
        if (whole) {
          r.rows.resize(h);
        } else {
          r.boxes = std::make_unique<Boxes>(w, h, r.surface.get(), interlaced, size);
          r.row.resize(w);
        }
      })) {
    r.why = kTooLarge;
    png_error(png, "no memory");
  }
  cairo_surface_t* s = r.surface.get();
  if (whole) {
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (png_uint_32 y = 0; y < h; ++y) r.rows[y] = data + static_cast<size_t>(y) * stride;
    png_read_image(png, r.rows.data());
  } else {
    auto* row = reinterpret_cast<png_bytep>(r.row.data());
    if (!interlaced) {
      for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, row, nullptr);
        r.boxes->Add(y, r.row.data(), 0, 1, w);
      }
    } else {
      // Each pass on its own: its pixels, one row of the pass at a time.
      for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 cols = PNG_PASS_COLS(w, pass), passRows = PNG_PASS_ROWS(h, pass);
        if (cols == 0 || passRows == 0) continue;
        for (png_uint_32 i = 0; i < passRows; ++i) {
          png_read_row(png, row, nullptr);
          r.boxes->Add(PNG_ROW_FROM_PASS_ROW(i, pass), r.row.data(), PNG_COL_FROM_PASS_COL(0, pass),
                       int64_t{1} << PNG_PASS_COL_SHIFT(pass), cols);
        }
      }
    }
    r.boxes->Finish();
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  cairo_surface_mark_dirty(s);
  return true;
}

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What the layout of a PNG's chunks leaves unreadable: a header that is missing, a chunk cut
// short, a critical chunk that is damaged or unknown, no image data; empty when its chunks are
// whole up to its end. Found without decoding anything.
std::string PngChunkProblem(const std::vector<uint8_t>& b) {
  if (b.size() < 8 + 12 + 13 || Big32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0)
    return "its PNG header can't be read";
  if (std::string size = SizeProblem("a PNG", Big32(&b[16]), Big32(&b[20])); !size.empty()) return size;
  const std::string png = "it is a PNG of " + SizeText(Big32(&b[16]), Big32(&b[20]));
  bool data = false;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint64_t length = Big32(&b[at]);
    const uint8_t* type = &b[at + 4];
    if (length > b.size() - at - 12) break;  // cut short
    if ((type[0] & 0x20) == 0) {  // a critical chunk
      const std::string name(reinterpret_cast<const char*>(type), 4);
      if (name != "IHDR" && name != "PLTE" && name != "IDAT" && name != "IEND") return png + " with a chunk that can't be read";
      const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, static_cast<uInt>(4 + length));
      if (crc != Big32(&b[at + 8 + length])) return png + " whose data is damaged";
      if (name == "IDAT") data = data || length > 0;
      if (name == "IEND") {
        if (data) return "";
        break;
      }
    }
    at += 12 + length;
  }
  return png + " whose image data is missing or cut short";
}

// Reads a PNG; no surface, and why in `problem`, when it can't be read.
DecodedPicture DecodePng(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  // A large picture whose data can't be read whole is not decoded for seconds in vain.
  if (bytes.size() >= 24 && (Big32(&bytes[16]) > kMaxSide || Big32(&bytes[20]) > kMaxSide ||
                             int64_t{Big32(&bytes[16])} * Big32(&bytes[20]) > kWholePixels)) {
    if (problem = PngChunkProblem(bytes); !problem.empty()) return {};
  }
  PngRead r;
  r.bytes = &bytes;
  r.shown = &shown;
  if (RunPng(r)) return {std::move(r.surface), static_cast<int32_t>(r.width), static_cast<int32_t>(r.height), {}, r.grid};
  const std::string png = "it is a PNG of " + SizeText(r.width, r.height);
  if (r.why == kStopped) {
    problem = kStopped;
  } else if (r.width > 0 && r.why) {
    problem = png + r.why;
  } else if (problem = PngChunkProblem(bytes); problem.empty()) {
    // Its chunks are whole: what they hold can't be decoded.
    problem = r.width == 0 ? "its PNG header can't be read" : png + kDamaged;
  }
  return {};
}

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void OnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

struct JpegRead {
  const std::vector<uint8_t>* bytes = nullptr;
  const ShownFn* shown = nullptr;
  Reading reading = Reading::kPixels;
  int64_t width = 0, height = 0;
  std::string problem;  // what the header shows can't be read
  // Given up as no longer wanted; its data ended before its picture (libjpeg fills the rest in
  // grey, as it fills what damaged data leaves out, which it only warns of and which is not
  // taken for damage); no memory for its rows.
  bool stopped = false, ended = false, cutShort = false, tooLarge = false;
  StopCheck stop;
  CoefficientRoom coefficients;  // the room taken for its coefficients
  jpeg_progress_mgr progress{};
  std::vector<uint32_t> row;
  std::unique_ptr<Boxes> boxes;
  Surface surface;
  PixelSize grid;  // the grid it was read on, if any
};

// Data that ends within the header, or before the scan has the bits of its last block, cuts
// the picture short: the decoder warns that it ran into the end its source put in place of the
// missing data. A JPEG whose end marker alone is missing (some writers leave it off) has every
// block, loses nothing and is drawn.
void JpegWarning(j_common_ptr c, int level) {
  if (level >= 0 || !c->is_decompressor) return;
  auto* r = static_cast<JpegRead*>(c->client_data);
  const auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (c->err->msg_code == JWRN_JPEG_EOF) {
    r->ended = true;
    if (d->output_height == 0) r->cutShort = true;
  } else if (c->err->msg_code == JWRN_HIT_MARKER && r->ended) {
    r->cutShort = true;
  }
}
// Asked by libjpeg as it goes through the data (all of it, for a progressive JPEG, before its
// first row): a picture no longer wanted is given up.
void JpegProgress(j_common_ptr c) {
  auto* r = static_cast<JpegRead*>(c->client_data);
  if (!r->stop()) return;
  r->stopped = true;
  c->err->error_exit(c);
}

// The bytes of coefficients a JPEG's decoder holds at once: all of them for a progressive or
// multi-scan one, which is decoded from them all at once; none for another.
int64_t CoefficientBytes(const jpeg_decompress_struct& d) {
  if (!d.progressive_mode && d.comps_in_scan >= d.num_components) return 0;
  int64_t bytes = 0;
  for (int c = 0; c < d.num_components; ++c) {
    const jpeg_component_info& ci = d.comp_info[c];
    auto up = [](int64_t v, int64_t m) { return (v + m - 1) / m * m; };
    bytes += up(ci.width_in_blocks, ci.h_samp_factor) * up(ci.height_in_blocks, ci.v_samp_factor) * DCTSIZE2 *
             static_cast<int64_t>(sizeof(JCOEF));
  }
  return bytes;
}

// What the header of a JPEG shows can't be drawn, or empty.
std::string JpegHeaderProblem(const jpeg_decompress_struct& d) {
  if (std::string large = SizeProblem("a JPEG", d.image_width, d.image_height); !large.empty()) return large;
  const std::string size = SizeText(d.image_width, d.image_height);
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: break;
    default: return "it is a JPEG of " + size + " in colours that can't be drawn";
  }
  if (CoefficientBytes(d) > kJpegCoefficientBytes) return "it is a progressive JPEG of " + size + ", too large to read";
  return "";
}

// Reads the JPEG as r.reading asks, its pixels into r.surface (whole, or reduced by its own
// scaling and then in boxes); false for a broken one or one given up. Everything that outlives
// an error is kept in `r`.
bool RunJpeg(JpegRead& r) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = JpegWarning;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  d.client_data = &r;
  r.progress.progress_monitor = JpegProgress;
  d.progress = &r.progress;
  jpeg_mem_src(&d, r.bytes->data(), static_cast<unsigned long>(r.bytes->size()));
  jpeg_read_header(&d, TRUE);
  r.width = d.image_width;
  r.height = d.image_height;
  r.problem = JpegHeaderProblem(d);
  if (!r.problem.empty()) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  if (const int64_t bytes = CoefficientBytes(d); bytes > 0) {
    if (!r.coefficients.Take(bytes, r.stop)) {
      r.stopped = true;
      jpeg_destroy_decompress(&d);
      return false;
    }
  }
  const int64_t w = d.image_width, h = d.image_height;
  const PixelSize size = ReadSize(w, h, Shown(*r.shown, w, h));
  const bool whole = IsWhole(size, w, h);
  if (size.OnGrid()) r.grid = size;
  d.out_color_space = JCS_EXT_BGRX;
  if (r.reading == Reading::kThrough && whole) {
    // Every coefficient decoded, the rows at the smallest scale, the quickest way, into one row.
    d.scale_num = 1;
    d.scale_denom = 8;
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
  } else if (!whole) {
    // The smallest of the decoder's own scales (eighths) that keeps twice the size read, and
    // the filter of the rows the rest: its blocks' edges never show.
    const PixelSize dense = Uniform(size, w, h);
    d.scale_denom = 8;
    for (d.scale_num = 1; d.scale_num < 8; ++d.scale_num)
      if ((w * d.scale_num + 7) / 8 >= std::min(w, kJpegRoom * dense.width) &&
          (h * d.scale_num + 7) / 8 >= std::min(h, kJpegRoom * dense.height))
        break;
  }
  jpeg_start_decompress(&d);
  if (d.output_width == 0 || d.output_height == 0) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  if (r.reading == Reading::kThrough && whole) {
    if (!Allocate([&] { r.row.resize(d.output_width); })) {
      r.tooLarge = true;
      jpeg_destroy_decompress(&d);
      return false;
    }
    auto row = reinterpret_cast<JSAMPROW>(r.row.data());
    while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, &row, 1);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return !r.cutShort;
  }
  r.surface = NewSurface(false, whole ? d.output_width : size.width, whole ? d.output_height : size.height);
  if (!r.surface || !Allocate([&] {
        if (whole) return;
        // The grid in the pixels of the decoder's own scale.
        const double kx = static_cast<double>(d.output_width) / static_cast<double>(w);
        const double ky = static_cast<double>(d.output_height) / static_cast<double>(h);
        PixelSize scaled = size;
        scaled.fromX *= kx, scaled.stepX *= kx, scaled.fromY *= ky, scaled.stepY *= ky;
        r.boxes = std::make_unique<Boxes>(d.output_width, d.output_height, r.surface.get(), false, scaled);
        r.row.resize(d.output_width);
      })) {
    r.tooLarge = true;
    jpeg_destroy_decompress(&d);
    return false;
  }
  cairo_surface_t* s = r.surface.get();
  if (whole) {
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = base + static_cast<size_t>(d.output_scanline) * stride;
      jpeg_read_scanlines(&d, &row, 1);
    }
  } else {
    auto row = reinterpret_cast<JSAMPROW>(r.row.data());
    while (d.output_scanline < d.output_height) {
      const int64_t y = d.output_scanline;
      jpeg_read_scanlines(&d, &row, 1);
      r.boxes->Add(y, r.row.data(), 0, 1, d.output_width);
    }
    r.boxes->Finish();
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  cairo_surface_mark_dirty(s);
  return !r.cutShort;
}

// Reads a JPEG as `reading` asks; no surface, and why in `problem`, when it can't be read.
DecodedPicture DecodeJpeg(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem,
                          Reading reading = Reading::kPixels) {
  JpegRead r;
  r.bytes = &bytes;
  r.shown = &shown;
  r.reading = reading;
  const bool read = RunJpeg(r);
  r.coefficients.Give();
  if (read) return {std::move(r.surface), static_cast<int32_t>(r.width), static_cast<int32_t>(r.height), {}, r.grid};
  const std::string jpeg = "it is a JPEG of " + SizeText(r.width, r.height);
  if (r.stopped) problem = kStopped;
  else if (!r.problem.empty()) problem = r.problem;
  else if (r.width == 0) problem = "its JPEG header can't be read";
  else if (r.cutShort) problem = jpeg + " whose data is cut short";
  else if (r.tooLarge) problem = jpeg + kTooLarge;
  else problem = jpeg + " whose data is damaged";
  return {};
}

// ---- pictures kept a while ----------------------------------------------------------------

// The most pixels a side that a large picture is read at when opening its deck checks it.
constexpr int64_t kCheckedSide = 1024;

// The pictures decoded apart (DecoderKinds.h), whose every read is kept: such a picture is
// decoded when its deck is opened and drawn from that read.
bool IsApart(const std::string& format) { return decoder::FindFormat(format) != nullptr; }
bool IsVector(const std::string& format) {
  const decoder::KindInfo* kind = decoder::FindFormat(format);
  return kind && kind->rule == decoder::Rule::kVector;
}

using Bytes = detail::Media;

// What a picture is known by: its content's key (its size and CRC). Contents taken for one
// another share their reads and verdicts: one taken for a readable one is still read when it
// is drawn, and gives its note then when it can't be; one taken for an unreadable one is not
// drawn, and has the other's note.
struct PictureKey {
  std::string key;
  bool Empty() const { return key.empty(); }
  bool operator==(const PictureKey&) const = default;
};

// The bytes of a picture, inflated from the deck's file on the thread that asks, just before
// they are read; raises std::runtime_error for a part that is damaged or too large to read.
std::shared_ptr<const std::vector<uint8_t>> PictureBytesOf(const Bytes& picture) { return picture->Bytes(); }

// The one way a picture is told from another.
PictureKey PictureKeyOf(const Bytes& picture) { return picture ? PictureKey{picture->Key()} : PictureKey{}; }

// Why a part that can't be inflated can't be read.
std::string PartProblem(const Bytes& picture) {
  return picture->Size() > detail::MediaPart::kMaxBytes ? "it is too large to read" : "its data is damaged";
}

// The holders of a picture's content: whatever is kept of it is kept while one of them lives.
using Holders = std::vector<std::weak_ptr<Bytes::element_type>>;
bool AnyLive(const Holders& holders) {
  return std::any_of(holders.begin(), holders.end(), [](const auto& h) { return !h.expired(); });
}
void AddHolder(Holders& holders, const Bytes& bytes) {
  if (std::none_of(holders.begin(), holders.end(), [&](const auto& h) { return h.lock() == bytes; }))
    holders.push_back(bytes);
}

// The pixels of an opaque read (RGB24, every pixel's unused byte 0xFF, as the readers make
// them), 3 bytes each, unpacked for each draw as they were: a read kept holds three quarters of
// its surface's bytes.
struct Packed {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
std::shared_ptr<const Packed> Pack(cairo_surface_t* s) {
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_RGB24) return nullptr;
  cairo_surface_flush(s);
  const int64_t w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int64_t stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  auto packed = std::make_shared<Packed>();
  packed->width = w, packed->height = h;
  if (!data || !Allocate([&] { packed->bytes.resize(static_cast<size_t>(w * h * 3)); })) return nullptr;
  uint8_t* out = packed->bytes.data();
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + y * stride;
    for (int64_t x = 0; x < w; ++x, out += 3) {
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      if (v >> 24 != 0xFF) return nullptr;
      out[0] = static_cast<uint8_t>(v), out[1] = static_cast<uint8_t>(v >> 8), out[2] = static_cast<uint8_t>(v >> 16);
    }
  }
  return packed;
}
Surface Unpack(const Packed& p) {
  Surface s = NewSurface(false, p.width, p.height);
  if (!s) return nullptr;
  uint8_t* data = cairo_image_surface_get_data(s.get());
  const int64_t stride = cairo_image_surface_get_stride(s.get());
  const uint8_t* in = p.bytes.data();
  for (int64_t y = 0; y < p.height; ++y) {
    uint8_t* row = data + y * stride;
    for (int64_t x = 0; x < p.width; ++x, in += 3) {
      const uint32_t v = 0xFF000000u | (uint32_t{in[2]} << 16) | (uint32_t{in[1]} << 8) | in[0];
      std::memcpy(row + x * 4, &v, 4);
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

struct KeptPicture {
  PictureKey key;
  Holders holders;
  // Its pixels: packed (an opaque read), else the surface.
  Surface surface;
  std::shared_ptr<const Packed> packed;
  int64_t Width() const { return packed ? packed->width : cairo_image_surface_get_width(surface.get()); }
  int64_t Height() const { return packed ? packed->height : cairo_image_surface_get_height(surface.get()); }
  int64_t Bytes() const {
    return packed ? static_cast<int64_t>(packed->bytes.size())
                  : int64_t{cairo_image_surface_get_stride(surface.get())} * cairo_image_surface_get_height(surface.get());
  }
  int32_t width, height;  // the picture's own size
  PixelSize grid;         // the grid it was read on, if any
  bool vector;
  // As large as a read of the picture gets: whole, or held to the pixels (or the longest side)
  // that its reader gives, so that it serves a draw of any size.
  bool most;
};
std::mutex keptMutex;
std::list<KeptPicture> keptPictures;  // the newest first

// The largest sizes the pictures of the decks opened are drawn at (PlanPicture), while a deck
// holds them.
struct Plan {
  PictureKey key;
  Holders holders;
  PixelSize size;
  double ofOwn;
  // Where its frames put it on the device, as their draws decide it.
  std::vector<ShownFn> drawn;
  // The slides whose draws it is planned for that may still draw it (DoneDrawing): when the last
  // of them is done, its read is let go.
  std::vector<std::weak_ptr<const void>> slides;
  // The largest of them: the footprint of the frame that shows most of its pixels when it has
  // the most pixels, else the size.
  PixelSize At(int32_t w, int32_t h) const {
    const PixelSize sized{std::max<int64_t>(size.width, static_cast<int64_t>(std::ceil(w * ofOwn))),
                          std::max<int64_t>(size.height, static_cast<int64_t>(std::ceil(h * ofOwn)))};
    PixelSize best = sized;
    for (const ShownFn& d : drawn) {
      const PixelSize at = d(w, h), u = Uniform(at, w, h), b = Uniform(best, w, h);
      if (u.width >= b.width && u.height >= b.height) best = at;
      else if (u.width > b.width || u.height > b.height) best = {std::max(u.width, b.width), std::max(u.height, b.height)};
    }
    return best;
  }
  bool Live() const { return AnyLive(holders); }
};
std::list<Plan> plans;

// Every reader's run, for tests (read::Reads).
std::atomic<int64_t> reads{0};
// The most bytes the reads kept have held at once (read::KeptBytesPeak). Under keptMutex.
int64_t keptBytesPeak = 0;

// The pictures found unreadable, by a check or a draw, and why: drawing them reads them no more,
// and each draw that lacks one is told why. A decoder's trouble (`trouble`) is kept as a
// verdict only while decoder trouble is held (HoldDecoderTrouble), and forgotten when the last
// hold ends.
struct Unreadable {
  std::weak_ptr<Bytes::element_type> bytes;
  PictureKey key;
  std::string problem;
  bool trouble;
};
std::list<Unreadable> unreadable;

// The holds of decoder trouble, and the trouble that checks and draws met while they were
// held, by the bytes' content: the same content opened again is not sent to a decoder again,
// and is told the same reason.
int troubleHolds = 0;
struct Troubled {
  PictureKey key;
  std::string problem;
};
std::list<Troubled> troubled;

// The pictures that a read has drawn, the newest first: one that a later read can't draw (its
// decoder out of time, memory that ran out) is not noted, as a slide already shows it.
std::list<PictureKey> drawnPictures;
constexpr size_t kMostChecked = 4096;

void MarkDrawn(const PictureKey& key) {
  std::lock_guard<std::mutex> lock(keptMutex);
  if (std::find(drawnPictures.begin(), drawnPictures.end(), key) != drawnPictures.end()) return;
  drawnPictures.push_front(key);
  if (drawnPictures.size() > kMostChecked) drawnPictures.pop_back();
}
bool WasDrawn(const PictureKey& key) {
  std::lock_guard<std::mutex> lock(keptMutex);
  return std::find(drawnPictures.begin(), drawnPictures.end(), key) != drawnPictures.end();
}

// The live plan of a picture, or nullptr; plans whose decks let go of their pictures are
// forgotten on the way. Under keptMutex.
const Plan* LivePlan(const PictureKey& key) {
  for (auto it = plans.begin(); it != plans.end();) {
    if (!it->Live()) {
      it = plans.erase(it);
      continue;
    }
    if (it->key == key) return &*it;
    ++it;
  }
  return nullptr;
}

// The plan of a picture, or nothing.
std::optional<Plan> PlanOf(const PictureKey& key) {
  std::lock_guard<std::mutex> lock(keptMutex);
  if (const Plan* p = LivePlan(key)) return *p;
  return std::nullopt;
}

// Why the picture was found unreadable, or nothing when it was not.
std::optional<std::string> KnownUnreadable(const PictureKey& key) {
  std::lock_guard<std::mutex> lock(keptMutex);
  unreadable.remove_if([](const Unreadable& u) { return u.bytes.expired(); });
  for (const Unreadable& u : unreadable)
    if (u.key == key) return u.problem;
  return std::nullopt;
}

// Keeps the picture as unreadable, and why; a decoder's trouble only while it is held, and then
// also for its content.
void MarkUnreadable(const Bytes& bytes, const PictureKey& key, const std::string& problem, bool trouble) {
  std::lock_guard<std::mutex> lock(keptMutex);
  if (trouble && troubleHolds == 0) return;
  unreadable.push_back({bytes, key, problem, trouble});
  if (trouble && std::none_of(troubled.begin(), troubled.end(), [&](const Troubled& t) { return t.key == key; }))
    troubled.push_front({key, problem});
}


// The size a picture of its own size w x h is read or drawn at when it is shown at `shown`.
PixelSize NeededSize(bool vector, int32_t w, int32_t h, const ShownFn& shown) {
  const ShownFn uniform = [&](int32_t pw, int32_t ph) { return Uniform(shown(pw, ph), pw, ph); };
  return vector ? DrawSize(w, h, uniform) : ReadSize(w, h, uniform(w, h));
}


// The part of a w-pixel side that a read covers, in its pixels: all of it, or its grid's.
std::pair<double, double> Covered(int64_t n, double from, double step, int64_t w) {
  if (step <= 0) return {0.0, static_cast<double>(w)};
  return {std::max(0.0, from), std::min(static_cast<double>(w), from + static_cast<double>(n) * step)};
}

// A drawing reduced to `size`, its pixels averaged in boxes; nothing when there is no memory.
Surface Reduced(cairo_surface_t* s, const PixelSize& size) {
  Surface out = NewSurface(cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32, size.width, size.height);
  if (!out) return nullptr;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  if (!Allocate([&] {
        Boxes boxes(w, h, out.get(), false);
        for (int y = 0; y < h; ++y) boxes.Add(y, reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride), 0, 1, w);
        boxes.Finish();
      }))
    return nullptr;
  cairo_surface_mark_dirty(out.get());
  return out;
}

// Whether a read kept serves a draw shown at `shown`: it has no fewer pixels than the draw
// needs (`need`), a pixel short of it drawn alike (the sizes of a turned frame round either way),
// or it is as large as a read of the picture gets.
bool Serves(const KeptPicture& k, const ShownFn& shown, PixelSize& need) {
  need = NeededSize(k.vector, k.width, k.height, shown);
  const int64_t sw = k.Width(), sh = k.Height();
  if (!k.grid.OnGrid()) return k.most || (sw + 1 >= need.width && sh + 1 >= need.height);
  // A read on a grid: the draw's own, or one that holds the part the draw shows, as densely.
  const PixelSize want = shown(k.width, k.height);
  if (SameGrid(k.grid, want)) return true;
  const auto [x0, x1] = Covered(sw, k.grid.fromX, k.grid.stepX, k.width);
  const auto [y0, y1] = Covered(sh, k.grid.fromY, k.grid.stepY, k.height);
  const auto [wx0, wx1] = Covered(want.width, want.fromX, want.stepX, k.width);
  const auto [wy0, wy1] = Covered(want.height, want.fromY, want.stepY, k.height);
  const double slackX = k.grid.stepX, slackY = k.grid.stepY;
  const PixelSize dense = Uniform(k.grid, k.width, k.height), wanted = Uniform(want, k.width, k.height);
  return wx0 + slackX >= x0 && wx1 <= x1 + slackX && wy0 + slackY >= y0 && wy1 <= y1 + slackY &&
         dense.width + 1 >= wanted.width && dense.height + 1 >= wanted.height;
}

// A read kept of the picture that serves this draw, or nothing; `size` gets the size of one that
// has too few pixels, and `own` the picture's own size. A vector picture's drawing more than a
// quarter larger than needed comes reduced to the size needed, as a drawing at that size would
// be: painting from one far larger (for a thumbnail) costs more than the drawing did.
DecodedPicture Kept(const Bytes& bytes, const PictureKey& key, const ShownFn& shown, PixelSize& size, PixelSize& own) {
  Surface found;
  std::shared_ptr<const Packed> packed;
  PixelSize need, grid;
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    keptPictures.remove_if([](const KeptPicture& k) { return !AnyLive(k.holders); });
    for (auto it = keptPictures.begin(); it != keptPictures.end() && !found && !packed; ++it) {
      if (it->key != key) continue;
      own = {it->width, it->height};
      size = {it->Width(), it->Height()};
      if (!Serves(*it, shown, need)) continue;
      if (it->packed) packed = it->packed;
      else found.reset(cairo_surface_reference(it->surface.get()));
      grid = it->grid;
      AddHolder(it->holders, bytes);
      if (!it->vector || 4 * size.width <= 5 * need.width || 4 * size.height <= 5 * need.height) need = {};
      keptPictures.splice(keptPictures.begin(), keptPictures, it);
    }
  }
  if (packed) found = Unpack(*packed);
  if (!found) return {};
  if (need.width > 0) {
    if (Surface reduced = Reduced(found.get(), need)) found = std::move(reduced);
  }
  return {std::move(found), static_cast<int32_t>(own.width), static_cast<int32_t>(own.height), {}, grid};
}

// Whether a read kept serves the plan of the picture, or it has none.
bool PlanServed(const PictureKey& key) {
  std::lock_guard<std::mutex> lock(keptMutex);
  keptPictures.remove_if([](const KeptPicture& k) { return !AnyLive(k.holders); });
  const Plan* plan = LivePlan(key);
  if (!plan) return true;
  const Plan p = *plan;
  const ShownFn planned = [&](int32_t w, int32_t h) { return p.At(w, h); };
  PixelSize need;
  return std::any_of(keptPictures.begin(), keptPictures.end(),
                     [&](const KeptPicture& k) { return k.key == key && Serves(k, planned, need); });
}

// The bytes of the reads kept. Under keptMutex.
int64_t KeptBytesNow() {
  int64_t kept = 0;
  for (const KeptPicture& k : keptPictures) kept += k.Bytes();
  return kept;
}

// Lets go of the reads kept that are not planned past kWholePixels of them, the least recently
// used first. A planned read is kept while its deck holds the picture: the plan bounds those,
// the frames of the deck at the size of its largest draw, each picture once, and every pass of
// the draws finds them. Under keptMutex.
void TrimKept() {
  int64_t pixels = 0;
  for (auto it = keptPictures.begin(); it != keptPictures.end();) {
    if (LivePlan(it->key)) {
      ++it;
      continue;
    }
    pixels += it->Width() * it->Height();
    it = pixels > kWholePixels && it != keptPictures.begin() ? keptPictures.erase(it) : std::next(it);
  }
}

// Keeps a read of the picture when it is reduced, of a picture decoded apart, or of one planned
// (PlanPicture), which its draws take from here. `asked` is the size its reader was asked for.
// A whole read is kept only `ifRoom` (a check's, which its draws then need not make again), and
// only while the reads kept leave room for it: it never pushes out a reduced read, which took
// longer to make.
void Keep(const Bytes& bytes, const PictureKey& key, const DecodedPicture& pic, const std::string& format, const PixelSize& asked,
          bool ifRoom = false) {
  if (!pic.surface) return;
  cairo_surface_t* s = pic.surface.get();
  const int64_t sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
  const bool vector = IsVector(format);
  const bool whole = !pic.grid.OnGrid() && sw >= pic.width && sh >= pic.height;
  // Fewer pixels than asked (of the picture's own): held to what its reader gives.
  const PixelSize uniform = Uniform(asked, pic.width, pic.height);
  const bool held = !pic.grid.OnGrid() && static_cast<double>(std::min<int64_t>(uniform.width, pic.width)) *
                                              static_cast<double>(std::min<int64_t>(uniform.height, pic.height)) >
                                          1.01 * static_cast<double>(sw * sh);
  // Packed before the lock: the readers side by side pack theirs at once.
  std::shared_ptr<const Packed> packed = Pack(s);
  std::lock_guard<std::mutex> lock(keptMutex);
  const bool planned = LivePlan(key) != nullptr;
  if (whole && !vector && !IsApart(format) && !planned) {
    if (!ifRoom) return;
    int64_t kept = sw * sh;
    for (const KeptPicture& k : keptPictures)
      if (!LivePlan(k.key)) kept += k.Width() * k.Height();
    if (kept > kWholePixels) return;
  }
  // In place of a smaller read of it, for all that held that one.
  Holders holders{bytes};
  for (const KeptPicture& k : keptPictures)
    if (k.key == key)
      for (const auto& h : k.holders)
        if (const Bytes b = h.lock()) AddHolder(holders, b);
  // Reads on a grid are kept beside the others of the picture (each serves the draws of its
  // frame); a read of the whole picture takes the place of a smaller one.
  const bool onGrid = pic.grid.OnGrid();
  keptPictures.remove_if([&](const KeptPicture& k) { return (k.key == key && !onGrid && !k.grid.OnGrid()) || !AnyLive(k.holders); });
  keptPictures.push_front({key, std::move(holders), packed ? nullptr : Surface(cairo_surface_reference(s)), std::move(packed),
                           pic.width, pic.height, pic.grid, vector, !vector && !onGrid && (whole || held)});
  TrimKept();
  keptBytesPeak = std::max(keptBytesPeak, KeptBytesNow());
}

// The reader of a format read in the program other than PNG and JPEG, or nothing.
using Reader = DecodedPicture (*)(const std::vector<uint8_t>&, const ShownFn&, std::string&);
Reader ReaderOf(const std::string& format) {
  if (format == "gif") return DecodeGif;
  if (format == "bmp") return DecodeBmp;
  if (format == "tif") return DecodeTiff;
  return nullptr;
}

// A picture of a kind decoded apart: at the size shown, which the request tells when the
// picture's own size is known (`own`), else when the decoder asks. Without `shown`, at its own
// size.
DecodedPicture ReadApart(const decoder::KindInfo& kind, const std::vector<uint8_t>& bytes, const ShownFn& shown,
                         const PixelSize& own, std::string& problem, bool& decoderTrouble) {
  decoder::Request request{kind.kind, decoder::Shown::kWithin, kMaxSide, kMaxSide};
  if (shown && own.width > 0) {
    const PixelSize at = shown(static_cast<int32_t>(own.width), static_cast<int32_t>(own.height));
    request = {request.kind, decoder::Shown::kAt, at.width, at.height};
  } else if (shown) {
    request.shown = decoder::Shown::kAsk;
  }
  return DecodeApart(request, bytes, shown, problem, decoderTrouble);
}

// The one dispatch of a picture's bytes to the reader of its format, for its checks and its
// draws alike: read as `shown` asks (`asked` gets what it asked, the last time). A check's read
// through (Reading::kThrough) of a JPEG read whole goes through its data at the least cost; of
// a picture decoded apart it tells the decoder the size at once (a vector picture drawn at the
// smallest size, a raster one within kCheckedSide). Counts the read.
DecodedPicture ReadFormat(const std::string& format, const std::vector<uint8_t>& bytes, const ShownFn& shown,
                          const PixelSize& own, Reading reading, PixelSize& asked, std::string& problem,
                          bool& decoderTrouble) {
  // Only the readers in the program read on a grid; the others are asked the whole picture's size.
  const bool gridded = format == "png" || format == "jpg" || ReaderOf(format) != nullptr;
  const ShownFn asking = [&](int32_t w, int32_t h) {
    asked = shown(w, h);
    return gridded ? asked : Uniform(asked, w, h);
  };
  const ShownFn none;
  const ShownFn& size = shown ? asking : none;
  ++reads;
  if (format == "png") return DecodePng(bytes, size, problem);
  if (format == "jpg") return DecodeJpeg(bytes, size, problem, reading);
  if (Reader read = ReaderOf(format)) return read(bytes, size, problem);
  if (const decoder::KindInfo* kind = decoder::FindFormat(format)) {
    if (reading == Reading::kThrough) {
      const bool vector = kind->rule == decoder::Rule::kVector;
      const decoder::Request request{kind->kind, vector ? decoder::Shown::kAt : decoder::Shown::kWithin,
                                     vector ? 1 : kCheckedSide, vector ? 1 : kCheckedSide};
      return DecodeApart(request, bytes, {}, problem, decoderTrouble);
    }
    return ReadApart(*kind, bytes, size, own, problem, decoderTrouble);
  }
  --reads;
  problem = "it is in a format that can't be read";
  return {};
}

// What the checks found, by the pictures' content (the newest first), for the life of the
// program: a deck opened again or a picture that a deck holds twice is not decoded again to be
// checked. Only what is in the picture is kept here, never a decoder's trouble, which the next
// check of the same content tries again once it is no longer held (`troubled`).
struct Checked {
  PictureKey key;
  std::string problem;
};
std::list<Checked> checked;
// The contents being checked, and the signal of a check's end.
std::vector<PictureKey> checking;
std::condition_variable checkEnded;

// The size a check reads a raster picture of no plan at: whole up to kWholePixels, a larger one
// as drawn at up to kCheckedSide pixels a side.
PixelSize CheckedSize(int32_t w, int32_t h) {
  if (int64_t{w} * h <= kWholePixels) return {w, h};
  return {std::min<int64_t>(w, kCheckedSide), std::min<int64_t>(h, kCheckedSide)};
}

// The one decision of the size a picture of w x h pixels is read at: for a check (no `need`),
// at its plan, else as CheckedSize says; for a draw that needs `need` (PixelSize::OnGrid, the
// device pixels of its frame), at the plan's read when that is this draw's grid, else at this
// draw's own, and off a grid at the plan, or larger when drawn larger. A draw of a picture of no
// plan reads a large raster picture with room to spare, and no smaller than a read of it kept
// (`kept`), so that the next draws of it (its other shapes, the thumbnails) mostly find it read;
// a JPEG at the size shown, as its reader decodes it at four times that by its own scaling
// already; a vector picture at the size it is shown at.
PixelSize ReadAt(const std::optional<Plan>& plan, const PixelSize* need, const PixelSize& kept, const std::string& format,
                 int32_t w, int32_t h) {
  if (!need) return plan ? plan->At(w, h) : CheckedSize(w, h);
  if (need->OnGrid()) {
    if (plan) {
      const PixelSize at = plan->At(w, h);
      if (SameGrid(at, *need)) return at;
    }
    return *need;
  }
  if (plan) {
    const PixelSize at = plan->At(w, h);
    return PixelSize{std::max(need->width, at.width), std::max(need->height, at.height)};
  }
  if (IsVector(format)) return *need;
  const int64_t room = format == "jpg" ? 1 : 2;
  return PixelSize{std::max(room * need->width, kept.width), std::max(room * need->height, kept.height)};
}

// What PictureProblem finds; `stopped` when pictures were no longer wanted before it was read,
// `decoderTrouble` when what it found is the decoder's trouble, not the picture's. A planned
// picture is read at the largest size the deck draws it at, that read kept for the draws: the
// one read of the picture. Another is read through: what the reader finds is what a draw would
// find. A large raster picture is read reduced as a draw of it at up to kCheckedSide x
// kCheckedSide pixels reads it, and kept, so that drawing it (on a slide, in a thumbnail) mostly
// finds it read instead of decoding it all again; one read whole is kept where there is room. A
// vector picture is drawn at the smallest size: its drawing at the size of its first use, the
// largest as a conversion draws (the slide before its thumbnails), serves the smaller ones.
std::string ProblemOf(const Bytes& handle, const PictureKey& key, bool& stopped, bool& decoderTrouble) {
  std::shared_ptr<const std::vector<uint8_t>> data;
  try {
    data = PictureBytesOf(handle);
  } catch (const std::runtime_error&) {
    return PartProblem(handle);
  }
  const std::string format = detail::SniffPictureFormat(*data);
  const std::optional<Plan> plan = PlanOf(key);
  const ShownFn atCheck = [&](int32_t w, int32_t h) { return ReadAt(plan, nullptr, {}, format, w, h); };
  std::string problem;
  DecodedPicture pic;
  PixelSize asked;
  try {
    pic = ReadFormat(format, *data, atCheck, {}, plan ? Reading::kPixels : Reading::kThrough, asked, problem, decoderTrouble);
    if (problem.empty()) Keep(handle, key, pic, format, asked, !plan);
  } catch (const std::bad_alloc&) {
    pic = {};
    problem = "it can't be read";
  }
  if (pic.surface) MarkDrawn(key);
  // Pictures no longer wanted are not noted.
  stopped = problem == kStopped;
  if (stopped || pic.surface) return "";
  // A JPEG read through whole keeps no pixels.
  if (problem.empty() && (plan || format != "jpg")) problem = "it can't be read";
  return problem;
}

}  // namespace

void read::ForgetChecks() {
  std::lock_guard<std::mutex> lock(keptMutex);
  checked.clear();
  troubled.clear();
  unreadable.clear();
  keptPictures.clear();
  plans.clear();
  drawnPictures.clear();
  keptBytesPeak = 0;
}

void HoldDecoderTrouble() {
  std::lock_guard<std::mutex> lock(keptMutex);
  ++troubleHolds;
}

void ReleaseDecoderTrouble() {
  std::lock_guard<std::mutex> lock(keptMutex);
  if (troubleHolds == 0 || --troubleHolds > 0) return;
  troubled.clear();
  unreadable.remove_if([](const Unreadable& u) { return u.trouble; });
}

DecodedPicture DecodePicture(const Bytes& handle, const ShownFn& shown) {
  if (!handle) return {};
  const PictureKey key = PictureKeyOf(handle);
  if (std::optional<std::string> known = KnownUnreadable(key)) return {nullptr, 0, 0, std::move(*known)};
  PixelSize keptSize, own;
  if (shown) {
    if (DecodedPicture kept = Kept(handle, key, shown, keptSize, own); kept.surface) return kept;
  }
  std::shared_ptr<const std::vector<uint8_t>> data;
  try {
    data = PictureBytesOf(handle);
  } catch (const std::runtime_error&) {
    DecodedPicture none{nullptr, 0, 0, PartProblem(handle)};
    MarkUnreadable(handle, key, none.problem, false);
    return none;
  }
  const std::string format = detail::SniffPictureFormat(*data);
  const std::optional<Plan> plan = shown ? PlanOf(key) : std::nullopt;
  const ShownFn roomy = [&](int32_t w, int32_t h) {
    const PixelSize need = shown(w, h);
    return ReadAt(plan, &need, keptSize, format, w, h);
  };
  const ShownFn& size = shown ? roomy : shown;
  DecodedPicture pic;
  std::string problem;
  bool decoderTrouble = false;
  PixelSize asked;
  try {
    pic = ReadFormat(format, *data, size, own, Reading::kPixels, asked, problem, decoderTrouble);
  } catch (const std::bad_alloc&) {
    pic = {};
    problem.clear();
  }
  if (pic.surface) {
    MarkDrawn(key);
  } else if (WasDrawn(key)) {
    pic.problem.clear();
  } else if (problem != kStopped) {
    pic.problem = problem.empty() ? "it can't be read" : problem;
    // What ends its decoder at one size is in its bytes: it is not sent again for the next draw
    // (each would cost its decoder, or its processor time); nor is a picture whose decoder had
    // trouble, while that is held.
    if (IsApart(format)) MarkUnreadable(handle, key, pic.problem, decoderTrouble);
  }
  if (shown) Keep(handle, key, pic, format, asked);
  return pic;
}

namespace {
bool SameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}
void AddSlide(Plan& p, const std::weak_ptr<const void>& on) {
  if (on.expired()) return;
  if (std::none_of(p.slides.begin(), p.slides.end(), [&](const auto& s) { return SameOwner(s, on); }))
    p.slides.push_back(on);
}
}  // namespace

void PlanPicture(const Bytes& bytes, const std::function<PixelSize(int32_t, int32_t)>& drawn,
                 const std::weak_ptr<const void>& on) {
  if (!bytes || !drawn) return;
  const PictureKey key = PictureKeyOf(bytes);
  std::lock_guard<std::mutex> lock(keptMutex);
  for (Plan& p : plans) {
    if (p.key != key) continue;
    p.drawn.push_back(drawn);
    AddHolder(p.holders, bytes);
    AddSlide(p, on);
    return;
  }
  plans.push_back({key, {bytes}, {}, 0, {drawn}, {}});
  AddSlide(plans.back(), on);
}

void PlanPicture(const Bytes& bytes, PixelSize size, double ofOwn, const std::weak_ptr<const void>& on) {
  if (!bytes) return;
  const PictureKey key = PictureKeyOf(bytes);
  std::lock_guard<std::mutex> lock(keptMutex);
  for (Plan& p : plans) {
    if (p.key != key) continue;
    p.size = {std::max(p.size.width, size.width), std::max(p.size.height, size.height)};
    p.ofOwn = std::max(p.ofOwn, ofOwn);
    AddHolder(p.holders, bytes);
    AddSlide(p, on);
    return;
  }
  plans.push_back({key, {bytes}, size, ofOwn, {}, {}});
  AddSlide(plans.back(), on);
}

void DoneDrawing(const std::weak_ptr<const void>& slide) {
  std::lock_guard<std::mutex> lock(keptMutex);
  for (auto p = plans.begin(); p != plans.end();) {
    const auto it = std::find_if(p->slides.begin(), p->slides.end(), [&](const auto& s) { return SameOwner(s, slide); });
    if (it == p->slides.end()) {
      ++p;
      continue;
    }
    p->slides.erase(it);
    if (!p->slides.empty()) {
      ++p;
      continue;
    }
    // Drawn by every slide it was planned for: nothing draws it again in this conversion.
    keptPictures.remove_if([&](const KeptPicture& k) { return k.key == p->key; });
    p = plans.erase(p);
  }
}

std::vector<std::optional<std::string>> CheckPictures(const std::vector<Bytes>& pictures, const CheckedFn& checked) {
  std::vector<std::optional<std::string>> found(pictures.size());
  const size_t workers = Readers(pictures.size());
  std::atomic<size_t> next{0};
  // The workers take each next picture; this thread asks the stop hook for them (a hook may be
  // for its own thread only, as the window's is) and tells them its answer.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ended;
  size_t running = 0;
  std::vector<size_t> ended_checks;  // told to `checked` by this thread
  auto work = [&] {
    AnswerStopsFrom(&stop);
    for (size_t i; !stop && (i = next++) < pictures.size();) {
      // Room for the read the check makes, at the size planned for it, from the header in the
      // picture's first bytes (a JPEG's frame after its markers).
      const std::optional<Plan> plan = pictures[i] ? PlanOf(PictureKeyOf(pictures[i])) : std::nullopt;
      const ShownFn planned = [&](int32_t w, int32_t h) { return ReadAt(plan, nullptr, {}, "", w, h); };
      int64_t bytes = 0;
      try {
        if (pictures[i]) bytes = ReadBytes(pictures[i]->Head(256 << 10), planned);
      } catch (const std::runtime_error&) {
        // A damaged part: its check says so, reading nothing.
      }
      jobs::MemoryRoom room;
      if (pictures[i] && !room.Take(bytes, [&] { return stop.load(); })) break;
      try {
        found[i] = PictureProblem(pictures[i]);
      } catch (...) {
        // Left for the next ask of it, on the thread that notes it.
      }
      if (found[i] && checked) {
        std::lock_guard<std::mutex> lock(mutex);
        ended_checks.push_back(i);
        ended.notify_all();
      }
    }
    AnswerStopsFrom(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    ended.notify_all();
  };
  std::vector<std::thread> threads;
  for (size_t k = 0; k < workers && workers > 1; ++k) {
    try {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      break;
    }
  }
  {
    // Asked often: every worker goes on until it is told.
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0 || !ended_checks.empty()) {
      if (ended_checks.empty()) ended.wait_for(lock, std::chrono::milliseconds(20));
      std::vector<size_t> told;
      told.swap(ended_checks);
      lock.unlock();
      for (const size_t i : told) checked(i, *found[i]);
      if (!stop && DecodingStopped()) stop = true;
      lock.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  // With no worker to spare, this thread reads them, asking the hook itself.
  for (size_t i; !stop && (i = next++) < pictures.size();) {
    found[i] = PictureProblem(pictures[i]);
    if (checked) checked(i, *found[i]);
  }
  return found;
}

int64_t read::Reads() { return reads; }

bool SameGrid(const PixelSize& a, const PixelSize& b) {
  const auto near = [](double x, double y, double step) { return std::abs(x - y) <= 1e-4 * std::max(step, 1.0); };
  return a.OnGrid() && b.OnGrid() && a.width == b.width && a.height == b.height && near(a.stepX, b.stepX, 1e-2) &&
         near(a.stepY, b.stepY, 1e-2) && near(a.fromX, b.fromX, a.stepX) && near(a.fromY, b.fromY, a.stepY);
}

int64_t read::KeptBytes() {
  std::lock_guard<std::mutex> lock(keptMutex);
  keptPictures.remove_if([](const KeptPicture& k) { return !AnyLive(k.holders); });
  return KeptBytesNow();
}

int64_t read::KeptBytesPeak() {
  std::lock_guard<std::mutex> lock(keptMutex);
  return keptBytesPeak;
}

std::string PictureProblem(const Bytes& data) {
  if (!data) return "it is empty";
  if (data->Empty()) return "it is empty";
  const PictureKey key = PictureKeyOf(data);
  std::string problem;
  bool known = false, stopped = false, decoderTrouble = false;
  {
    std::unique_lock<std::mutex> lock(keptMutex);
    // The same content checked on another thread (a deck holding it twice): its check is this
    // one's.
    while (std::find(checking.begin(), checking.end(), key) != checking.end()) checkEnded.wait(lock);
    for (auto it = checked.begin(); it != checked.end() && !known; ++it) {
      if (it->key != key) continue;
      problem = it->problem;
      known = true;
      checked.splice(checked.begin(), checked, it);
    }
    for (auto it = troubled.begin(); it != troubled.end() && !known; ++it) {
      if (it->key != key) continue;
      problem = it->problem;
      known = decoderTrouble = true;
    }
    if (!known) checking.push_back(key);
  }
  // A readable picture checked before (a deck opened again) is still read for its plan here,
  // side by side with the others, unless a read kept serves it: its draws find it read.
  if (known && problem.empty() && !PlanServed(key)) {
    known = false;
    std::lock_guard<std::mutex> lock(keptMutex);
    checking.push_back(key);
  }
  if (!known) {
    struct Ended {
      const PictureKey& key;
      ~Ended() {
        std::lock_guard<std::mutex> lock(keptMutex);
        checking.erase(std::find(checking.begin(), checking.end(), key));
        checkEnded.notify_all();
      }
    } ended{key};
    problem = ProblemOf(data, key, stopped, decoderTrouble);
    if (!stopped && !decoderTrouble) {
      std::lock_guard<std::mutex> lock(keptMutex);
      checked.remove_if([&](const Checked& c) { return c.key == key; });
      checked.push_front({key, problem});
      if (checked.size() > kMostChecked) checked.pop_back();
    }
  }
  if (!problem.empty()) MarkUnreadable(data, key, problem, decoderTrouble);
  return problem;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture) {
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  unsigned char* volatile buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buffer);
    vb::Raise(vb::kOutOfMemory, "The picture can't be encoded.", "ppt");
  }
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(picture.width);
  c.image_height = static_cast<JDIMENSION>(picture.height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(picture.pixels.data()) + static_cast<size_t>(c.next_scanline) * picture.stride;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  buffer = out;
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

}  // namespace ppt::render
