// GIF (giflib), BMP and TIFF (libtiff) pictures, read row by row into the rows that keep them
// whole or averaged in boxes.
#include <gif_lib.h>
#include <tiffio.h>

#include <array>
#include <cstdarg>
#include <limits>

#include "platform/ppt/render/PictureRead.h"

namespace ppt::render::read {
namespace {

uint32_t Little16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Little32(const uint8_t* p) { return Little16(p) | (Little16(p + 2) << 16); }

// ---- GIF: the first frame --------------------------------------------------------------

struct GifSource {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};
int ReadGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), src->bytes->size() - src->pos);
  std::memcpy(out, src->bytes->data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};

}  // namespace

DecodedPicture DecodeGif(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  GifSource src{&bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, ReadGifBytes, &error));
  if (!gif) {
    problem = "its GIF header can't be read";
    return {};
  }
  const std::string kind = "a GIF";
  std::string damaged = "it is a GIF of " + SizeText(gif->SWidth, gif->SHeight) + " whose data is damaged or cut short";
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) {
      problem = type == TERMINATE_RECORD_TYPE ? "it is a GIF without a picture" : damaged;
      return {};
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) break;
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (ext)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
          problem = damaged;
          return {};
        }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    // The picture is the screen the first frame is drawn on; a screen of no size takes the frame's.
    int64_t w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) w = int64_t{frame.Left} + frame.Width, h = int64_t{frame.Top} + frame.Height;
    if (problem = SizeProblem(kind, w, h); !problem.empty()) return {};
    if (!map || frame.Width <= 0 || frame.Height <= 0) break;
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= w && frame.Height >= h;
    std::vector<uint32_t> colours(256, 0);
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
      const GifColorType& c = map->Colors[i];
      colours[static_cast<size_t>(i)] = Argb(i == transparent ? 0 : 255, c.Red, c.Green, c.Blue);
    }
    Rows rows;
    std::vector<GifPixelType> line;
    if (!rows.Start(w, h, transparent >= 0 || !covers, shown, frame.Interlace) ||
        !Allocate([&] { line.resize(static_cast<size_t>(frame.Width)); })) {
      problem = "it is a GIF of " + SizeText(w, h) + ", too large to read";
      return {};
    }
    // The clear rows of the screen above the frame, the frame's rows in the order they come
    // (an interlaced frame in four passes), the clear rows below it: in order unless interlaced.
    StopCheck stop;
    auto clear = [&](int64_t from, int64_t to) {
      std::fill(rows.Row(), rows.Row() + w, 0u);
      for (int64_t y = std::max<int64_t>(from, 0); y < std::min(to, h); ++y) {
        if (stop()) return false;
        rows.Put(y);
      }
      return true;
    };
    auto frameRow = [&](int64_t i) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return false;
      if (frame.Top + i >= h) return true;
      uint32_t* out = rows.Row();
      std::fill(out, out + w, 0u);
      for (int64_t x = 0; x < frame.Width && frame.Left + x < w; ++x)
        out[frame.Left + x] = colours[line[static_cast<size_t>(x)]];
      rows.Put(frame.Top + i);
      return true;
    };
    bool stopped = !clear(0, frame.Top);
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1) && !stopped; ++pass)
      for (int64_t i = frame.Interlace ? start[pass] : 0; i < frame.Height && !(stopped = stop()); i += frame.Interlace ? step[pass] : 1)
        if (!frameRow(i)) {
          problem = damaged;
          return {};
        }
    if (stopped || !clear(int64_t{frame.Top} + frame.Height, h)) {
      problem = kStopped;
      return {};
    }
    return rows.Finish();
  }
  problem = damaged;
  return {};
}

// ---- BMP ---------------------------------------------------------------------------------

namespace {

// The pixels of a BMP, decoded row by row from its bytes.
class Bmp {
 public:
  explicit Bmp(const std::vector<uint8_t>& b) : b_(b) {}

  // Reads the headers; empty, or why it can't be read.
  std::string Header() {
    if (b_.size() < 26) return "its BMP header can't be read";
    const uint32_t dataAt = Little32(&b_[10]), headerSize = Little32(&b_[14]);
    if (headerSize == 12) {  // the oldest header: 16-bit sides
      w_ = Little16(&b_[18]);
      h_ = static_cast<int16_t>(Little16(&b_[20]));
      bits_ = Little16(&b_[24]);
      paletteEntry_ = 3;
    } else {
      if (headerSize < 40 || b_.size() < 14 + size_t{headerSize} || headerSize > 256) return "its BMP header can't be read";
      w_ = static_cast<int32_t>(Little32(&b_[18]));
      h_ = static_cast<int32_t>(Little32(&b_[22]));
      bits_ = Little16(&b_[28]);
      compression_ = Little32(&b_[30]);
      colours_ = Little32(&b_[46]);
      if (compression_ == 3 || compression_ == 6) {  // bit fields, after the header or in it
        const size_t at = headerSize >= 52 ? 54 : 14 + size_t{headerSize};
        if (b_.size() < at + (compression_ == 6 || headerSize >= 56 ? 16 : 12)) return "its BMP header can't be read";
        for (int k = 0; k < 3; ++k) masks_[k] = Little32(&b_[at + 4 * static_cast<size_t>(k)]);
        masks_[3] = compression_ == 6 || headerSize >= 56 ? Little32(&b_[at + 12]) : 0;
        compression_ = 3;
      }
    }
    topDown_ = h_ < 0;
    height_ = topDown_ ? -int64_t{h_} : h_;
    if (std::string size = SizeProblem("a BMP", w_, height_); !size.empty()) return size;
    const std::string damaged = "it is a BMP of " + SizeText(w_, height_) + " whose data is damaged or cut short";
    const bool rle = compression_ == 1 || compression_ == 2;
    if (!(compression_ == 0 || compression_ == 3 || (compression_ == 1 && bits_ == 8) || (compression_ == 2 && bits_ == 4)))
      return "it is a BMP of " + SizeText(w_, height_) + " in a compression that can't be read";
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
      return "it is a BMP of " + SizeText(w_, height_) + " in colours that can't be drawn";
    if (rle && topDown_) return damaged;
    if (bits_ <= 8) {
      const size_t at = 14 + size_t{headerSize} + (compression_ == 3 && headerSize == 40 ? 12 : 0);
      size_t count = colours_ ? colours_ : size_t{1} << bits_;
      count = std::min<size_t>(count, 256);
      if (b_.size() < at || (b_.size() - at) / paletteEntry_ < count) return damaged;
      palette_.assign(256, 0xFF000000u);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &b_[at + i * paletteEntry_];
        palette_[i] = Argb(255, p[2], p[1], p[0]);
      }
    }
    // Without bit fields, 5 bits a channel or a byte, the fourth byte unused.
    if (compression_ == 0 && bits_ == 16) masks_ = {0x7C00, 0x03E0, 0x001F, 0};
    if (compression_ == 0 && bits_ == 32) masks_ = {0xFF0000, 0xFF00, 0xFF, 0};
    stride_ = (static_cast<uint64_t>(w_) * bits_ + 31) / 32 * 4;
    if (dataAt >= b_.size()) return damaged;
    data_ = dataAt;
    if (!rle && (b_.size() - data_) / stride_ < static_cast<uint64_t>(height_)) return damaged;
    return "";
  }

  int64_t Width() const { return w_; }
  int64_t Height() const { return height_; }
  bool Alpha() const { return masks_[3] != 0 || compression_ == 1 || compression_ == 2; }
  bool TopDown() const { return topDown_; }

  // Row `i` of the file (the bottom row first unless top down) into `out`; false when the
  // data is damaged.
  bool Row(int64_t i, uint32_t* out) {
    if (compression_ == 1 || compression_ == 2) return RleRow(out);
    const uint8_t* p = &b_[data_ + static_cast<size_t>(i) * stride_];
    for (int64_t x = 0; x < w_; ++x) {
      switch (bits_) {
        case 1: out[x] = palette_[(p[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: out[x] = palette_[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette_[p[x]]; break;
        case 24: out[x] = Argb(255, p[3 * x + 2], p[3 * x + 1], p[3 * x]); break;
        case 16: out[x] = Masked(Little16(p + 2 * x)); break;
        default: out[x] = Masked(Little32(p + 4 * x)); break;
      }
    }
    return true;
  }

 private:
  uint32_t Masked(uint32_t v) const {
    uint32_t c[4] = {0, 0, 0, 255};
    for (int k = 0; k < 4; ++k) {
      const uint32_t m = masks_[static_cast<size_t>(k)];
      if (!m) continue;
      const int shift = __builtin_ctz(m), width = 32 - __builtin_clz(m) - shift;
      const uint32_t part = (v & m) >> shift, most = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
      c[k] = static_cast<uint32_t>((uint64_t{part} * 255 + most / 2) / most);
    }
    return Argb(c[3], c[0], c[1], c[2]);
  }

  // The next row of a run-length coded BMP: pixels it skips are clear.
  bool RleRow(uint32_t* out) {
    std::fill(out, out + w_, 0u);
    if (skipRows_ > 0) {
      --skipRows_;
      return true;
    }
    int64_t x = skipX_;
    skipX_ = 0;
    size_t& at = data_;
    auto put = [&](uint32_t index) {
      if (x < w_) out[x] = palette_[index & 255];
      ++x;
    };
    while (!ended_) {
      if (at + 2 > b_.size()) return false;
      const uint8_t count = b_[at], value = b_[at + 1];
      at += 2;
      if (count > 0) {
        for (int k = 0; k < count; ++k) put(bits_ == 8 ? value : (k & 1) ? value & 15 : value >> 4);
        continue;
      }
      if (value == 0) return true;  // end of the row
      if (value == 1) {             // end of the picture
        ended_ = true;
        return true;
      }
      if (value == 2) {  // a skip right and down
        if (at + 2 > b_.size()) return false;
        const int64_t dx = b_[at], dy = b_[at + 1];
        at += 2;
        if (dy > 0) {
          skipRows_ = dy - 1;
          skipX_ = x + dx;
          return true;
        }
        x += dx;
        continue;
      }
      // Literal pixels, padded to a whole number of 16-bit words.
      const size_t n = value, length = bits_ == 8 ? n : (n + 1) / 2;
      if (at + length > b_.size()) return false;
      for (size_t k = 0; k < n; ++k) put(bits_ == 8 ? b_[at + k] : (k & 1) ? b_[at + k / 2] & 15 : b_[at + k / 2] >> 4);
      at += (length + 1) / 2 * 2;
    }
    return true;  // rows after the end are clear
  }

  const std::vector<uint8_t>& b_;
  int32_t w_ = 0, h_ = 0;
  int64_t height_ = 0;
  uint32_t bits_ = 0, compression_ = 0, colours_ = 0;
  size_t paletteEntry_ = 4, data_ = 0;
  uint64_t stride_ = 0;
  std::array<uint32_t, 4> masks_{};
  bool topDown_ = false, ended_ = false;
  std::vector<uint32_t> palette_;
  int64_t skipRows_ = 0, skipX_ = 0;
};

}  // namespace

DecodedPicture DecodeBmp(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  Bmp bmp(bytes);
  if (problem = bmp.Header(); !problem.empty()) return {};
  const int64_t w = bmp.Width(), h = bmp.Height();
  Rows rows;
  if (!rows.Start(w, h, bmp.Alpha(), shown)) {
    problem = "it is a BMP of " + SizeText(w, h) + ", too large to read";
    return {};
  }
  StopCheck stop;
  for (int64_t i = 0; i < h; ++i) {
    if (stop()) {
      problem = kStopped;
      return {};
    }
    if (!bmp.Row(i, rows.Row())) {
      problem = "it is a BMP of " + SizeText(w, h) + " whose data is damaged or cut short";
      return {};
    }
    rows.Put(bmp.TopDown() ? i : h - 1 - i);
  }
  return rows.Finish();
}

// ---- TIFF: the first page ---------------------------------------------------------------

namespace {

// The largest strip or tile decoded at once (a larger one is too large to read), and the most
// of its pixels held at once.
constexpr int64_t kTiffChunkBytes = int64_t{64} << 20;
// The most planes of separate samples converted here.
constexpr uint32_t kTiffMostPlanes = 16;

struct TiffSource {
  const std::vector<uint8_t>* bytes;
  toff_t pos = 0;
};
tsize_t TiffRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->pos >= s->bytes->size()) return 0;
  const size_t count = std::min<size_t>(static_cast<size_t>(n), s->bytes->size() - s->pos);
  std::memcpy(out, s->bytes->data() + s->pos, count);
  s->pos += count;
  return static_cast<tsize_t>(count);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  const toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes->size() : 0;
  if (off > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
  s->pos = base + off;
  return s->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->bytes->size(); }
// The bytes are "mapped" as they are: libtiff reads a strip or tile from them in place (and
// takes an uncompressed tile of any size, which it refuses from a buffer of its own rounded up).
int TiffMap(thandle_t h, tdata_t* base, toff_t* size) {
  const std::vector<uint8_t>& bytes = *static_cast<TiffSource*>(h)->bytes;
  *base = const_cast<uint8_t*>(bytes.data());  // only read
  *size = bytes.size();
  return 1;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile OpenTiff(TiffSource& src) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffChunkBytes * 2);
  TiffFile tif(TIFFClientOpenExt("picture", "r", &src, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                 TiffUnmap, options));
  TIFFOpenOptionsFree(options);
  return tif;
}

// How a TIFF's strips or tiles lie on the picture: strips of `band` rows as wide as the
// picture, or tiles of tw x band pixels; read a row of tiles at once (a band), or each tile on
// its own (`byTile`), its rows parts of the picture's rows, which then come in any order. The
// file's rows and columns are stored flipped as its orientation asks.
struct TiffGrid {
  uint32_t w = 0, h = 0, tw = 0, band = 0;
  bool tiled = false, byTile = false, flipV = false, flipH = false;
  uint32_t Row(uint32_t fileRow) const { return flipV ? h - 1 - fileRow : fileRow; }
  // Where a part of pw pixels of a file row from column x0 on lands on the picture's row.
  uint32_t Left(uint32_t x0, uint32_t pw) const { return flipH ? w - x0 - pw : x0; }
};

// The samples of the layouts converted here: grey (min-is-black or min-is-white) or palette
// colours of 1, 2, 4, 8 (or grey of 16) bits, RGB of 8 or 16 bits, with or without an alpha
// sample (associated or not), the samples of a pixel side by side or in planes of their own.
struct TiffSamples {
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t alpha = 0;  // EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA, or 0 without alpha
  bool separate = false;
  std::array<uint32_t, 256> colours{};  // the opaque pixel of each grey level or palette entry up to 8 bits
};

// The layout of the picture's samples when it is one converted here. The others (YCbCr, JPEG
// of the old kind, CMYK, CIE L*a*b*, other bit depths or sample formats, 16-bit palettes) are
// left to libtiff's RGBA reader.
bool OwnSamples(TIFF* tif, const TIFFRGBAImage& image, TiffSamples& s) {
  uint16_t compression = 0, format = 0, planar = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  s.bits = image.bitspersample;
  s.samples = image.samplesperpixel;
  s.photometric = image.photometric;
  s.alpha = image.alpha == EXTRASAMPLE_ASSOCALPHA || image.alpha == EXTRASAMPLE_UNASSALPHA ? static_cast<uint16_t>(image.alpha) : 0;
  s.separate = planar == PLANARCONFIG_SEPARATE;
  const bool grey = s.photometric == PHOTOMETRIC_MINISBLACK || s.photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = s.photometric == PHOTOMETRIC_RGB;
  const bool small = s.bits == 1 || s.bits == 2 || s.bits == 4 || s.bits == 8;
  if (compression == COMPRESSION_OJPEG || format != SAMPLEFORMAT_UINT) return false;
  if (!(grey && (small || s.bits == 16)) && !(s.photometric == PHOTOMETRIC_PALETTE && small) &&
      !(rgb && (s.bits == 8 || s.bits == 16)))
    return false;
  if (s.samples < (rgb ? 3 : 1) + (s.alpha ? 1 : 0)) return false;
  if (grey && small) {
    const uint32_t most = (1u << s.bits) - 1;
    for (uint32_t v = 0; v <= most; ++v) {
      const uint32_t level = s.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v * 255 / most : v * 255 / most;
      s.colours[v] = 0xFF000000u | level * 0x010101u;
    }
  } else if (!grey && !rgb) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
    const size_t n = size_t{1} << s.bits;
    // A palette of 8-bit entries (none above 255) is taken as it is, as libtiff takes it.
    const auto byte = [](uint16_t v) { return v < 256; };
    const bool eight = std::all_of(r, r + n, byte) && std::all_of(g, g + n, byte) && std::all_of(b, b + n, byte);
    const int shift = eight ? 0 : 8;
    for (size_t i = 0; i < n; ++i) s.colours[i] = Argb(255, r[i] >> shift, g[i] >> shift, b[i] >> shift);
  }
  return true;
}

// Sample i of a row of samples of `Bits` bits (16-bit ones as libtiff gives them, in the
// machine's order), and its 8-bit level.
template <int Bits>
uint32_t SampleOf(const uint8_t* row, size_t i) {
  if constexpr (Bits == 8) {
    return row[i];
  } else if constexpr (Bits == 16) {
    uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    return v;
  } else {
    const size_t bit = i * Bits;
    return (row[bit / 8] >> (8 - Bits - bit % 8)) & ((1u << Bits) - 1);
  }
}
template <int Bits>
uint32_t LevelOf(uint32_t v) {
  if constexpr (Bits == 16) {
    return (v * 255 + 32767) / 65535;
  } else {
    return v * (255 / ((1u << Bits) - 1));
  }
}

// Pixels 0 .. n - 1 of a row of the file (`planes` holds the row of each plane, or of the one
// plane the samples share) to native ARGB, premultiplied, each `step` pixels on from `out`.
template <int Bits>
void ConvertSamples(const TiffSamples& s, const uint8_t* const* planes, uint32_t n, uint32_t* out, int step) {
  const bool rgb = s.photometric == PHOTOMETRIC_RGB;
  const uint32_t alphaAt = rgb ? 3 : 1;
  auto sample = [&](uint32_t i, uint32_t k) {
    return s.separate ? SampleOf<Bits>(planes[k], i) : SampleOf<Bits>(planes[0], size_t{i} * s.samples + k);
  };
  for (uint32_t i = 0; i < n; ++i, out += step) {
    uint32_t p;
    if (rgb) {
      p = 0xFF000000u | (LevelOf<Bits>(sample(i, 0)) << 16) | (LevelOf<Bits>(sample(i, 1)) << 8) | LevelOf<Bits>(sample(i, 2));
    } else if constexpr (Bits == 16) {
      uint32_t level = LevelOf<Bits>(sample(i, 0));
      if (s.photometric == PHOTOMETRIC_MINISWHITE) level = 255 - level;
      p = 0xFF000000u | level * 0x010101u;
    } else {
      p = s.colours[sample(i, 0)];
    }
    if (s.alpha) {
      const uint32_t a = LevelOf<Bits>(sample(i, alphaAt)), r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Associated alpha: the colours come premultiplied, none above the alpha.
      p = s.alpha == EXTRASAMPLE_UNASSALPHA ? Argb(a, r, g, b)
                                            : (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
    }
    *out = p;
  }
}

// A row of the file, pw pixels, into `out` from the left, its columns flipped as the grid asks.
void ConvertRow(const TiffSamples& s, const TiffGrid& grid, const uint8_t* const* planes, uint32_t pw, uint32_t* out) {
  if (grid.flipH) out += pw - 1;
  const int step = grid.flipH ? -1 : 1;
  switch (s.bits) {
    case 1: ConvertSamples<1>(s, planes, pw, out, step); break;
    case 2: ConvertSamples<2>(s, planes, pw, out, step); break;
    case 4: ConvertSamples<4>(s, planes, pw, out, step); break;
    case 8: ConvertSamples<8>(s, planes, pw, out, step); break;
    default: ConvertSamples<16>(s, planes, pw, out, step); break;
  }
}

// Reads the picture with the conversion above, each strip or tile decoded once: strips row by
// row (the planes of separate samples each through a handle of its own on the same bytes, so
// that each reads its strips in order), tiles whole, into a band of rows or, by tile, into the
// rows' parts. Null, what went wrong, or kStopped when pictures are no longer wanted.
const char* ReadOwnTiff(TIFF* tif, TiffSource& src, const TiffSamples& s, const TiffGrid& grid, Rows& rows) {
  const uint32_t planes = s.separate ? s.samples : 1;
  const uint8_t* rowOf[kTiffMostPlanes];  // a row of each plane
  if (!grid.tiled) {
    std::vector<TiffSource> sources(planes, TiffSource{src.bytes});  // each opened from the start
    std::vector<TiffFile> files;
    std::vector<std::vector<uint8_t>> lines(planes);
    for (uint32_t k = 0; k < planes; ++k) {
      if (k > 0) files.push_back(OpenTiff(sources[k]));
      if (k > 0 && !files.back()) return kDamaged;
      if (!Allocate([&] { lines[k].resize(static_cast<size_t>(TIFFScanlineSize64(tif))); })) return kTooLarge;
      rowOf[k] = lines[k].data();
    }
    StopCheck stop;
    for (uint32_t y = 0; y < grid.h; ++y) {
      if (stop()) return kStopped;
      for (uint32_t k = 0; k < planes; ++k)
        if (TIFFReadScanline(k == 0 ? tif : files[k - 1].get(), lines[k].data(), y, static_cast<uint16_t>(k)) < 0) return kDamaged;
      ConvertRow(s, grid, rowOf, grid.w, rows.Row());
      rows.Put(grid.Row(y));
    }
    return nullptr;
  }
  const auto tileBytes = static_cast<size_t>(TIFFTileSize64(tif)), tileRow = static_cast<size_t>(TIFFTileRowSize64(tif));
  std::vector<uint8_t> tile;
  std::vector<uint32_t> bandRows;
  if (!Allocate([&] {
        tile.resize(tileBytes * planes);
        if (!grid.byTile) bandRows.resize(size_t{grid.band} * grid.w);
      }))
    return kTooLarge;
  StopCheck stop;
  for (uint32_t y0 = 0; y0 < grid.h; y0 += grid.band) {
    const uint32_t ph = std::min(grid.band, grid.h - y0);
    for (uint32_t x0 = 0; x0 < grid.w; x0 += grid.tw) {
      if (stop()) return kStopped;
      const uint32_t pw = std::min(grid.tw, grid.w - x0), left = grid.Left(x0, pw);
      for (uint32_t k = 0; k < planes; ++k)
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, static_cast<uint16_t>(k)), tile.data() + k * tileBytes,
                                static_cast<tmsize_t>(tileBytes)) < 0)
          return kDamaged;
      for (uint32_t i = 0; i < ph; ++i) {
        for (uint32_t k = 0; k < planes; ++k) rowOf[k] = tile.data() + k * tileBytes + i * tileRow;
        if (!grid.byTile) {
          ConvertRow(s, grid, rowOf, pw, bandRows.data() + size_t{i} * grid.w + left);
          continue;
        }
        ConvertRow(s, grid, rowOf, pw, rows.Row());
        rows.Put(grid.Row(y0 + i), left, pw);
      }
    }
    if (grid.byTile) continue;
    for (uint32_t i = 0; i < ph; ++i) {
      std::memcpy(rows.Row(), bandRows.data() + size_t{i} * grid.w, size_t{grid.w} * 4);
      rows.Put(grid.Row(y0 + i));
    }
  }
  return nullptr;
}

// Reads the picture through libtiff's RGBA reader, in parts of at most kTiffChunkBytes of
// pixels: bands of whole rows (a strip of many rows in parts, decoded for each), or by tile (a
// large one in parts of its rows, decoded for each). Null, what went wrong, or kStopped.
const char* ReadRgbaTiff(TIFFRGBAImage& image, const TiffGrid& grid, bool alpha, Rows& rows) {
  const uint32_t w = grid.w, h = grid.h, band = grid.band;
  const uint32_t partW = grid.byTile ? std::min(grid.tw, w) : w;
  // A part of a strip or tile starts on a multiple of 16 rows, where subsampled colours (YCbCr)
  // begin a block; a part holds at least 256 rows of the widest picture.
  const int64_t most = kTiffChunkBytes / (int64_t{partW} * 4);
  const auto partH = static_cast<uint32_t>(band <= most ? band : most / 16 * 16);
  std::vector<uint32_t> pixels;
  if (!Allocate([&] { pixels.resize(size_t{partH} * partW); })) return kTooLarge;
  // A part of the file's rows and columns comes flipped in itself as its orientation asks:
  // where it is on the picture.
  image.req_orientation = ORIENTATION_TOPLEFT;
  StopCheck stop;
  for (uint32_t y0 = 0; y0 < h; y0 += band)
    for (uint32_t x0 = 0; x0 < w; x0 += grid.byTile ? grid.tw : w)
      for (uint32_t y = y0; y < std::min(h, y0 + band); y += partH) {
        if (stop()) return kStopped;
        const uint32_t pw = std::min(partW, w - x0), ph = std::min({partH, h - y, y0 + band - y});
        image.row_offset = static_cast<int>(y);
        image.col_offset = static_cast<int>(x0);
        if (!TIFFRGBAImageGet(&image, pixels.data(), pw, ph)) return kDamaged;
        const uint32_t top = grid.flipV ? h - y - ph : y, left = grid.Left(x0, pw);
        // Premultiplied A, B, G, R bytes from the low one up, to native ARGB; whole rows from
        // the top down, or from the bottom up when the picture's rows are stored so.
        for (uint32_t k = 0; k < ph; ++k) {
          const uint32_t i = grid.flipV && !grid.byTile ? ph - 1 - k : k;
          const uint32_t* in = pixels.data() + size_t{i} * pw;
          uint32_t* out = rows.Row();
          for (uint32_t x = 0; x < pw; ++x) {
            const uint32_t p = in[x];
            out[x] = (TIFFGetA(p) << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
            if (!alpha) out[x] |= 0xFF000000u;
          }
          rows.Put(top + i, left, pw);
        }
      }
  return nullptr;
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

}  // namespace

DecodedPicture DecodeTiff(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  TiffSource src{&bytes};
  TiffFile tif = OpenTiff(src);
  if (!tif) {
    problem = "its TIFF header can't be read";
    return {};
  }
  TiffGrid grid;
  uint32_t& w = grid.w;
  uint32_t& h = grid.h;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (problem = SizeProblem("a TIFF", w, h); !problem.empty()) return {};
  const std::string tiff = "it is a TIFF of " + SizeText(w, h);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), why)) {
    problem = tiff + " in colours that can't be drawn";
    return {};
  }
  grid.tw = w;
  grid.tiled = TIFFIsTiled(tif.get());
  if (grid.tiled) {
    TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &grid.tw);
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &grid.band);
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &grid.band);
  }
  const int64_t chunk = grid.tiled ? static_cast<int64_t>(TIFFTileSize64(tif.get())) : static_cast<int64_t>(TIFFStripSize64(tif.get()));
  if (chunk <= 0 || chunk > kTiffChunkBytes) {
    problem = tiff + (grid.tiled ? " in tiles of " + SizeText(grid.tw, grid.band) + ", too large to read"
                                 : " in strips too large to read");
    return {};
  }
  grid.band = std::clamp<uint32_t>(grid.band, 1, h);
  // A row of tiles at once when its pixels fit in kTiffChunkBytes, else each tile on its own.
  grid.byTile = grid.tiled && int64_t{grid.band} * w * 4 > kTiffChunkBytes;
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif.get(), 1, why)) {
    problem = tiff + " in colours that can't be drawn";
    return {};
  }
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
  const uint16_t o = image.orientation;
  grid.flipV = o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT;
  grid.flipH = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT;
  const bool alpha = image.alpha != 0;
  // The common layouts are converted here, but for more than kTiffMostPlanes separate planes
  // and for tiles of separate planes that together take more than kTiffChunkBytes: the RGBA
  // reader reads those in parts, as it reads the other layouts.
  TiffSamples samples;
  const bool own = OwnSamples(tif.get(), image, samples) && (!samples.separate || samples.samples <= kTiffMostPlanes) &&
                   (!grid.tiled || !samples.separate || chunk * samples.samples <= kTiffChunkBytes);
  Rows rows;
  if (!rows.Start(w, h, alpha, shown, grid.byTile)) {
    problem = tiff + kTooLarge;
    return {};
  }
  const char* wrong = own ? ReadOwnTiff(tif.get(), src, samples, grid, rows) : ReadRgbaTiff(image, grid, alpha, rows);
  if (wrong) {
    problem = wrong == kStopped ? std::string(kStopped) : tiff + wrong;
    return {};
  }
  return rows.Finish();
}

}  // namespace ppt::render::read
