/*
 * Builds picture files in memory for tests: PNG, GIF and JPEG through their libraries row by row,
 * TIFF tile by tile or strip by strip, and EMF as a stream of little-endian 32-bit values. Each
 * maker asks a caller's function for one row or pixel at a time and collects the library's output
 * in a vector through a write callback. For TIFF, the bytes of each tile are packed here and
 * handed to libtiff raw. EmfFont and EmfText build records for MakeEmf, WithoutImageData and
 * WithImageData rewrite a made PNG's IDAT chunks, and PhotoRows supplies rows for MakeJpeg or an
 * RGB MakePng.
 */
#include "platform/ppt/tests/MadePictures.h"

#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ppt_test {

// libpng reports any error by a longjmp back to the setjmp below, and output reaches `out` only
// through the write callback, which appends each block libpng hands it.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, int depth, int colourType,
                             const std::function<void(uint32_t y, uint8_t* row)>& row,
                             const std::vector<std::array<uint8_t, 3>>& palette, bool interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps here on an error; the write structures are destroyed before the exception leaves,
  // so `png` and `info` are not used after a failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG can't be made");
  }
  // No flush function is given, since the destination is a vector that the lambda grows through
  // the I/O pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (const auto& c : palette) colours.push_back({c[0], c[1], c[2]});
  // A PLTE chunk is written only when colours are given.
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  // No filtering and compression level 1 keep large pictures quick to make; the stream stays valid
  // at any level.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // png_set_interlace_handling returns 7 for Adam7 and 1 otherwise, and libpng then takes every
  // full row once per pass, picking out that pass's pixels itself, so `row` is called h times per
  // pass, 7 h in all when interlaced.
  const int passes = png_set_interlace_handling(png);
  // One buffer of the packed row size (e.g. 10 grey pixels at depth 2 take 3 bytes) is reused for
  // every row, so `row` must fill all of it on each call or the previous row's bytes remain.
  std::vector<uint8_t> bytes(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < h; ++y) {
      row(y, bytes.data());
      png_write_row(png, bytes.data());
    }
  // Writes the IEND chunk; passing no info struct adds no chunks after the image data.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Writes one image with a global colour map; `row` fills w palette indexes, and rows reach giflib
// in the order the file stores them.
std::vector<uint8_t> MakeGif(uint16_t w, uint16_t h, const std::function<void(uint32_t y, uint8_t* row)>& row,
                             bool interlaced, const std::vector<std::array<uint8_t, 3>>& palette) {
  std::vector<uint8_t> out;
  int error = 0;
  // giflib sends each output block here; returning the full length tells it every write succeeded.
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int length) {
    auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
    o->insert(o->end(), data, data + length);
    return length;
  }, &error);
  if (!gif) throw std::runtime_error("the GIF can't be made");
  std::vector<GifColorType> colours;
  for (const auto& c : palette) colours.push_back({c[0], c[1], c[2]});
  // Without a palette, 256 generated colours are used; the blue value i * 7 wraps when cast to a
  // byte, e.g. i = 40 gives 280 - 256 = 24.
  if (colours.empty())
    for (int i = 0; i < 256; ++i)
      colours.push_back({static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  // The screen is the picture's size, with 8 bits of colour resolution and background index 0.
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr);
  std::vector<GifPixelType> line(w);
  // An interlaced picture's rows go in the order of its four passes.
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  // giflib writes lines as given, so for an interlaced picture this loop produces the file order:
  // rows 0, 8, 16..., then 4, 12..., then 2, 6, 10..., then the odd rows. For example, h = 5 gives
  // 0, 4, 2, 1, 3. A plain picture takes one pass from 0 with step 1.
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (uint32_t y = interlaced ? start[pass] : 0; y < h; y += interlaced ? step[pass] : 1) {
      row(y, line.data());
      EGifPutLine(gif, line.data(), w);
    }
  // Closing writes the remaining data and the trailer through the output function, so `out` is
  // complete only after this call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Compresses 8-bit RGB rows at quality 90 into a libjpeg memory destination, then copies that
// buffer into a vector and frees it.
std::vector<uint8_t> MakeJpeg(uint32_t w, uint32_t h, const std::function<void(uint32_t y, uint8_t* rgb)>& row,
                              bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // libjpeg's standard error manager ends the program on a fatal error; it does not return here.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows `data` itself and sets `size` when compression finishes; the
  // buffer is the caller's to free, hence std::free below.
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must come after it; quality and progression then
  // override the defaults.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> line(size_t{w} * 3);
  // next_scanline counts the rows written so far, and one row goes per step, so `row` sees y from
  // 0 to h - 1 in order.
  while (c.next_scanline < c.image_height) {
    row(c.next_scanline, line.data());
    JSAMPROW p = line.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before the compressor is destroyed and the buffer freed.
  std::vector<uint8_t> out(data, data + size);
  jpeg_destroy_compress(&c);
  std::free(data);
  return out;
}

namespace {

// A file in memory that libtiff writes.
struct TiffFile {
  // The file's bytes; a write past the end grows the vector.
  std::vector<uint8_t> bytes;
  // Offset for the next read or write; seek may move it past the end, and a write there zero-fills
  // the gap through resize.
  toff_t pos = 0;
};
// Copies at most n bytes from pos, fewer near the end and none at or past it, e.g. 10 bytes, pos 8
// and n 5 copy 2.
tsize_t TiffFileRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* f = static_cast<TiffFile*>(h);
  const size_t count = f->pos < f->bytes.size() ? std::min<size_t>(static_cast<size_t>(n), f->bytes.size() - f->pos) : 0;
  std::memcpy(out, f->bytes.data() + f->pos, count);
  f->pos += count;
  return static_cast<tsize_t>(count);
}
// Grows the vector when the write runs past its end, copies the bytes at pos and advances pos; it
// reports all n bytes written.
tsize_t TiffFileWrite(thandle_t h, tdata_t data, tsize_t n) {
  auto* f = static_cast<TiffFile*>(h);
  if (f->bytes.size() < f->pos + static_cast<size_t>(n)) f->bytes.resize(f->pos + static_cast<size_t>(n));
  std::memcpy(f->bytes.data() + f->pos, data, static_cast<size_t>(n));
  f->pos += static_cast<toff_t>(n);
  return n;
}
// Any whence other than SEEK_CUR or SEEK_END counts from 0, as SEEK_SET; the new offset is
// returned.
toff_t TiffFileSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<TiffFile*>(h);
  f->pos = (whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0) + off;
  return f->pos;
}
int TiffFileClose(thandle_t) { return 0; }
toff_t TiffFileSize(thandle_t h) { return static_cast<TiffFile*>(h)->bytes.size(); }
// Returning 0 declines mapping, so libtiff goes through the read hook instead.
int TiffFileMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffFileUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

// Sets the layout's tags, then builds the bytes of each tile or strip here, deflates them with
// zlib when asked, lets `change` alter them and writes them raw. libtiff never encodes the pixels,
// so altered bytes reach the file exactly as given.
std::vector<uint8_t> MakeTiff(const TiffLayout& layout, const std::function<void(uint32_t x, uint32_t y, uint8_t* samples)>& pixel,
                              const std::function<void(uint32_t index, std::vector<uint8_t>& data)>& change) {
  TiffFile file;
  // The client handle is `file`, so every hook works on it, and it must live until TIFFClose.
  TIFF* tif = TIFFClientOpen("made", "w", &file, TiffFileRead, TiffFileWrite, TiffFileSeek, TiffFileClose, TiffFileSize,
                             TiffFileMap, TiffFileUnmap);
  if (!tif) throw std::runtime_error("the TIFF can't be made");
  const uint32_t w = layout.width, h = layout.height, spp = layout.samples, bits = layout.bits;
  const bool tiled = layout.tileWidth > 0;
  // Strips are treated as tiles as wide as the picture; th serves both as tile height and as rows
  // per strip.
  const uint32_t tw = tiled ? layout.tileWidth : w, th = layout.tileHeight;
  // With no photometric given, 3 or more samples mean RGB, and 1 or 2 mean min-is-black.
  const int photometric = layout.photometric >= 0 ? layout.photometric : spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
  // With 2 or 4 samples there is one sample beyond grey or RGB, and it is declared with the
  // layout's alpha kind.
  if (spp == 2 || spp == 4) {
    const uint16_t extra[] = {layout.alpha};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (!layout.colormap.empty()) {
    // The colormap holds red, green and blue parts of equal length n, e.g. 768 values make 256
    // entries of each.
    const size_t n = layout.colormap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + n, layout.colormap.data() + 2 * n);
  }
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, th);
  }
  // Each plane's tiles (a strip is a tile as wide as the picture, the last one no taller than
  // the picture), stored as the layout asks: its rows a whole number of bytes, samples of fewer
  // than 8 bits packed from the high bit down.
  const uint32_t planes = layout.separate ? spp : 1, perPlane = spp / planes;
  // Row bytes round up to whole bytes: a tile 10 wide with one 4-bit sample takes (40 + 7) / 8 = 5
  // bytes, and contiguous 8-bit RGB takes 30.
  const size_t rowBytes = (size_t{tw} * perPlane * bits + 7) / 8;
  // px has two bytes per sample, so a 16-bit pixel fits; `first` keeps the first tile's final
  // (possibly compressed) bytes for sameTiles.
  std::vector<uint8_t> data, first, px(size_t{spp} * 2);
  // The index runs across, then down, then plane by plane, the order in which libtiff numbers the
  // tiles or strips of separate planes.
  uint32_t index = 0;
  for (uint32_t plane = 0; plane < planes; ++plane)
    for (uint32_t y0 = 0; y0 < h; y0 += th)
      for (uint32_t x0 = 0; x0 < w; x0 += tw, ++index) {
        // With sameTiles each later tile reuses the first one's finished bytes, so only one tile
        // is computed and compressed, while `change` still gets each copy separately.
        if (layout.sameTiles && index > 0) {
          data = first;
        } else {
          // A tile keeps its full height, zero-padded past the picture's edge, while the last
          // strip holds only the rows left, e.g. h 10 and th 4 give strips of 4, 4 and 2 rows.
          const uint32_t rows = tiled ? th : std::min(th, h - y0);
          data.assign(rowBytes * rows, 0);
          // Pixels past the right or bottom edge are never asked for, and their bytes stay 0.
          for (uint32_t y = y0; y < y0 + rows && y < h; ++y)
            for (uint32_t x = x0; x < x0 + tw && x < w; ++x) {
              pixel(x, y, px.data());
              for (uint32_t k = 0; k < perPlane; ++k) {
                // In separate planes, plane p takes sample p of each pixel; contiguous data takes
                // all samples in order.
                const uint32_t from = plane * perPlane + k;
                const size_t at = size_t{x - x0} * perPlane + k;
                uint8_t* row = &data[size_t{y - y0} * rowBytes];
                // 16-bit samples are copied in the caller's byte order. Samples under 8 bits are
                // OR-ed in from the high bit: at 4 bits, sample 1 goes to byte 0 shifted by 8 - 4
                // - 4 = 0, and sample 2 goes to byte 1 shifted by 4.
                if (bits == 16) std::memcpy(row + 2 * at, &px[2 * from], 2);
                else if (bits == 8) row[at] = px[from];
                else row[at * bits / 8] |= static_cast<uint8_t>(px[from] << (8 - bits - at * bits % 8));
              }
            }
          // The whole tile is compressed as one zlib stream, at level 9 for sameTiles, where that
          // happens once, and at level 1 otherwise.
          if (layout.deflate) {
            std::vector<uint8_t> packed(compressBound(static_cast<uLong>(data.size())));
            uLongf size = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), layout.sameTiles ? 9 : 1);
            packed.resize(size);
            data = std::move(packed);
          }
          // The compressed form is kept, so later copies need no compressing.
          if (layout.sameTiles) first = data;
        }
        // `change` sees the bytes as they will be written, compressed when deflate is on.
        if (change) change(index, data);
        const tsize_t n = static_cast<tsize_t>(data.size());
        // Raw writes store the bytes without encoding; on failure the TIFF is closed before
        // throwing.
        if ((tiled ? TIFFWriteRawTile(tif, index, data.data(), n) : TIFFWriteRawStrip(tif, index, data.data(), n)) < 0) {
          TIFFClose(tif);
          throw std::runtime_error("the TIFF can't be made");
        }
      }
  TIFFClose(tif);
  // TIFFClose writes the directory through the write hook, so the bytes are complete only after
  // it.
  return file.bytes;
}

// With sameTiles and deflate set, the pixel function is called only for the first tile.
std::vector<uint8_t> MakeLargeGreyTiff(uint32_t w, uint32_t h, uint32_t tileWidth, uint32_t tileHeight) {
  TiffLayout layout;
  layout.width = w, layout.height = h, layout.tileWidth = tileWidth, layout.tileHeight = tileHeight;
  layout.samples = 1;
  layout.deflate = layout.sameTiles = true;
  return MakeTiff(layout, [](uint32_t x, uint32_t y, uint8_t* samples) {
    // Values run from 0 to 127 + 127 = 254; for example, x 300 and y 2000 give 44 / 2 + 976 / 8 =
    // 22 + 122 = 144.
    samples[0] = static_cast<uint8_t>((x % 256) / 2 + (y % 1024) / 8);
  });
}

// Collects records as 32-bit words, each a type, a byte size and parameters. It then fills in the
// header's total size and record count and writes every word little-endian.
std::vector<uint8_t> MakeEmf(int32_t w, int32_t h, const std::vector<std::vector<uint32_t>>& records) {
  std::vector<uint32_t> words;
  auto add = [&](uint32_t type, const uint32_t* params, size_t count) {
    words.push_back(type);
    // A record's size counts its type and size words, e.g. the 20 header values make 8 + 80 = 88
    // bytes.
    words.push_back(static_cast<uint32_t>(8 + 4 * count));
    words.insert(words.end(), params, params + count);
  };
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // Its bounds (inclusive) and frame (hundredths of a millimetre), the signature and version,
  // its size and count of records (set below), 64 handles, no description nor palette, and a
  // reference device of 1024 x 768 pixels, 271 x 203 millimetres.
  const uint32_t header[] = {0, 0, u(w - 1), u(h - 1), 0, 0, u(w * 2540 / 96), u(h * 2540 / 96), 0x464D4520, 0x10000,
                             0, 0, 64, 0, 0, 0, 1024, 768, 271, 203};
  add(1, header, std::size(header));
  // The first value of a record is its type and the rest are its parameters; at(0) throws
  // std::out_of_range for an empty record.
  for (const auto& r : records) add(r.at(0), r.data() + 1, r.size() - 1);
  const uint32_t end[] = {0, 16, 20};  // no palette
  // Type 14 closes the stream as its end record.
  add(14, end, std::size(end));
  // Type and size take words 0 and 1, so header values 10 and 11 land at words 12 and 13. The
  // total is in bytes: with no records it is 88 + 20 = 108.
  words[12] = static_cast<uint32_t>(4 * words.size());
  // The header and end record count too, hence + 2.
  words[13] = static_cast<uint32_t>(records.size() + 2);
  std::vector<uint8_t> out;
  // Each word goes out lowest byte first.
  for (uint32_t v : words)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  return out;
}

namespace {

// UTF-16 units (or glyph numbers) of `s`, two to a value, as many as `units` (padded with 0).
void PutUnits(std::vector<uint32_t>& r, std::u16string s, size_t units) {
  // Pads or cuts s to `units`, rounded up to an even count so every value takes a pair, e.g. 5
  // units become 6 with a trailing 0, filling 3 values.
  s.resize(units + units % 2);
  // The first unit of each pair is the low half.
  for (size_t k = 0; k < s.size(); k += 2) r.push_back(s[k] | uint32_t{s[k + 1]} << 16);
}

}  // namespace

std::vector<uint32_t> EmfFont(uint32_t handle, int32_t height, const std::u16string& family) {
  // The record's type, handle and height, then fixed values, then the family name padded or cut to
  // 32 units, which fill 16 values.
  std::vector<uint32_t> r = {82, handle, static_cast<uint32_t>(height), 0, 0, 0, 400, 1 << 24, 0};
  PutUnits(r, family, 32);
  return r;
}

std::vector<uint32_t> EmfText(int32_t x, int32_t y, const std::u16string& s, uint32_t options) {
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // `words` is how many values the text takes, e.g. 5 characters take 3.
  const uint32_t n = static_cast<uint32_t>(s.size()), words = (n + 1) / 2;
  std::vector<uint32_t> r = {84, 0, 0, u(-1), u(-1), 1, 0, 0, u(x), u(y), n, 76, options, 0, 0, u(-1), u(-1), 76 + 4 * words};
  PutUnits(r, s, n);
  // After the text comes one value of 8 for each character, the spacing between characters.
  r.insert(r.end(), n, 8);
  return r;
}

namespace {

// Calls `chunk(at, length)` for each chunk of the PNG, its length at `at`.
void EachChunk(const std::vector<uint8_t>& png, const std::function<void(size_t at, size_t length)>& chunk) {
  // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
  // its data and a 4-byte CRC, so 12 + length bytes. The loop stops when fewer than 12 bytes
  // remain.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
    chunk(at, length);
    at += 12 + length;
  }
}

// The chunk type follows the 4-byte length.
bool IsImageData(const std::vector<uint8_t>& png, size_t at) { return std::memcmp(&png[at + 4], "IDAT", 4) == 0; }

}  // namespace

// Keeps the signature and every chunk other than IDAT, in order; copied whole, each kept chunk
// keeps a matching CRC.
std::vector<uint8_t> WithoutImageData(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> out(png.begin(), png.begin() + 8);
  EachChunk(png, [&](size_t at, size_t length) {
    if (!IsImageData(png, at)) out.insert(out.end(), png.begin() + at, png.begin() + at + 12 + length);
  });
  return out;
}

// Joins the data of every IDAT into one zlib stream for `change`, then writes a single IDAT in the
// first one's place with a new length and CRC and drops the others.
std::vector<uint8_t> WithImageData(const std::vector<uint8_t>& png, const std::function<void(std::vector<uint8_t>& zlib)>& change) {
  std::vector<uint8_t> data;
  EachChunk(png, [&](size_t at, size_t length) {
    // A chunk's data starts 8 bytes in, after its length and type.
    if (IsImageData(png, at)) data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
  });
  change(data);
  std::vector<uint8_t> out(png.begin(), png.begin() + 8);
  bool written = false;
  EachChunk(png, [&](size_t at, size_t length) {
    if (!IsImageData(png, at)) {
      out.insert(out.end(), png.begin() + at, png.begin() + at + 12 + length);
    } else if (!written) {
      written = true;
      auto put = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
      };
      put(static_cast<uint32_t>(data.size()));
      const size_t type = out.size();
      out.insert(out.end(), {'I', 'D', 'A', 'T'});
      out.insert(out.end(), data.begin(), data.end());
      // The CRC covers the type and data but not the length, so it starts at `type`.
      put(static_cast<uint32_t>(crc32(0, out.data() + type, static_cast<uInt>(4 + data.size()))));
    }
  });
  return out;
}

// Each call fills one row of w RGB pixels from the row number and a xorshift state seeded by n and
// kept in the lambda. The picture therefore depends on rows being asked for once each, in order,
// as MakeJpeg and a non-interlaced MakePng do.
std::function<void(uint32_t, uint8_t*)> PhotoRows(uint32_t w, uint32_t h, uint32_t n) {
  return [w, h, n, grain = 88172645u + n](uint32_t y, uint8_t* rgb) mutable {
    for (uint32_t x = 0; x < w; ++x) {
      // Xorshift with shifts 13, 17 and 5 advances the grain once per pixel.
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      const double dx = static_cast<double>(x) - w / 2.0, dy = static_cast<double>(y) - h / 2.0;
      // Rings alternate every 17 + n pixels of distance from the centre.
      const bool ring = static_cast<int>(std::hypot(dx, dy) / (17.0 + n)) % 2 == 0;
      const bool stripe = (x + 2 * y) / (23 + n) % 2 == 0;
      // At most red 180 + 59 + 7 = 246, green 200 + 7 = 207 and blue 199 + 15 = 214, so no channel
      // wraps.
      rgb[3 * x] = static_cast<uint8_t>((ring ? 180 : 40) + x * 60 / w + (grain & 7));
      rgb[3 * x + 1] = static_cast<uint8_t>((stripe ? 200 : 30) + ((grain >> 3) & 7));
      rgb[3 * x + 2] = static_cast<uint8_t>(y * 200 / h + ((grain >> 6) & 15));
    }
  };
}

}  // namespace ppt_test
