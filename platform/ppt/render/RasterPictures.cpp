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
    auto clear = [&](int64_t from, int64_t to) {
      std::fill(rows.Row(), rows.Row() + w, 0u);
      for (int64_t y = std::max<int64_t>(from, 0); y < std::min(to, h); ++y) rows.Put(y);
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
    clear(0, frame.Top);
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass)
      for (int64_t i = frame.Interlace ? start[pass] : 0; i < frame.Height; i += frame.Interlace ? step[pass] : 1)
        if (!frameRow(i)) {
          problem = damaged;
          return {};
        }
    clear(int64_t{frame.Top} + frame.Height, h);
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
  for (int64_t i = 0; i < h; ++i) {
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

}  // namespace

DecodedPicture DecodeTiff(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  TiffSource src{&bytes};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffChunkBytes * 2);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "r", &src, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                                          TiffSize, TiffMap, TiffUnmap, options));
  TIFFOpenOptionsFree(options);
  if (!tif) {
    problem = "its TIFF header can't be read";
    return {};
  }
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (problem = SizeProblem("a TIFF", w, h); !problem.empty()) return {};
  const std::string tiff = "it is a TIFF of " + SizeText(w, h);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), why)) {
    problem = tiff + " in colours that can't be drawn";
    return {};
  }
  // Strips of `band` rows as wide as the picture, or tiles of tw x band pixels.
  uint32_t tw = w, band = 0;
  const bool tiled = TIFFIsTiled(tif.get());
  if (tiled) {
    TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &band);
  }
  const int64_t chunk = tiled ? static_cast<int64_t>(TIFFTileSize64(tif.get())) : static_cast<int64_t>(TIFFStripSize64(tif.get()));
  if (chunk <= 0 || chunk > kTiffChunkBytes) {
    problem = tiff + (tiled ? " in tiles of " + SizeText(tw, band) + ", too large to read"
                            : " in strips too large to read");
    return {};
  }
  band = std::clamp<uint32_t>(band, 1, h);
  // The picture is decoded in parts of at most kTiffChunkBytes of pixels, each strip or tile
  // once: bands of whole rows (a strip of many rows in parts, decoded for each), a row of tiles
  // at once when it fits, else each tile on its own (a large one in parts of its rows, decoded
  // for each), its rows parts of the picture's rows, which then come in any order.
  const bool byTile = tiled && int64_t{band} * w * 4 > kTiffChunkBytes;
  const uint32_t partW = byTile ? std::min(tw, w) : w;
  // A part of a strip or tile starts on a multiple of 16 rows, where subsampled colours (YCbCr)
  // begin a block; a part holds at least 256 rows of the widest picture.
  const int64_t most = kTiffChunkBytes / (int64_t{partW} * 4);
  const auto partH = static_cast<uint32_t>(band <= most ? band : most / 16 * 16);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif.get(), 1, why)) {
    problem = tiff + " in colours that can't be drawn";
    return {};
  }
  // A part of the file's rows and columns comes flipped in itself as its orientation asks:
  // where it is on the picture.
  image.req_orientation = ORIENTATION_TOPLEFT;
  const uint16_t o = image.orientation;
  const bool flipV = o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT;
  const bool flipH = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT;
  const bool alpha = image.alpha != 0;
  Rows rows;
  std::vector<uint32_t> pixels;
  bool ok = rows.Start(w, h, alpha, shown, byTile) && Allocate([&] { pixels.resize(size_t{partH} * partW); });
  if (!ok) problem = tiff + ", too large to read";
  for (uint32_t y0 = 0; ok && y0 < h; y0 += band)
    for (uint32_t x0 = 0; ok && x0 < w; x0 += byTile ? tw : w)
      for (uint32_t y = y0; ok && y < std::min(h, y0 + band); y += partH) {
        const uint32_t pw = std::min(partW, w - x0), ph = std::min({partH, h - y, y0 + band - y});
        image.row_offset = static_cast<int>(y);
        image.col_offset = static_cast<int>(x0);
        if (!TIFFRGBAImageGet(&image, pixels.data(), pw, ph)) {
          problem = tiff + " whose data is damaged or cut short";
          ok = false;
          break;
        }
        const uint32_t top = flipV ? h - y - ph : y, left = flipH ? w - x0 - pw : x0;
        // Premultiplied A, B, G, R bytes from the low one up, to native ARGB; whole rows from
        // the top down, or from the bottom up when the picture's rows are stored so.
        for (uint32_t k = 0; k < ph; ++k) {
          const uint32_t i = flipV && !byTile ? ph - 1 - k : k;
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
  TIFFRGBAImageEnd(&image);
  if (!ok) return {};
  return rows.Finish();
}

}  // namespace ppt::render::read
