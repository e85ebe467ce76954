// PNG, GIF, JPEG and TIFF pictures made in code, row by row (a TIFF tile by tile), so that tests
// and benchmarks can have large ones without holding their pixels; EMF pictures made record by
// record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ppt_test {

// A PNG of w x h pixels: `row(y, bytes)` fills row y as the bit depth and colour type pack it;
// `palette` gives the colours of a palette picture.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, int depth, int colourType,
                             const std::function<void(uint32_t y, uint8_t* row)>& row,
                             const std::vector<std::array<uint8_t, 3>>& palette = {}, bool interlaced = false);

// A GIF of w x h pixels: `row(y, indexes)` fills row y, a byte a pixel; `palette` holds 2, 4 ...
// 256 colours, by default 256 (index i red i, green 255 - i, blue 7 i modulo 256).
std::vector<uint8_t> MakeGif(uint16_t w, uint16_t h, const std::function<void(uint32_t y, uint8_t* row)>& row,
                             bool interlaced = false, const std::vector<std::array<uint8_t, 3>>& palette = {});

// A JPEG of w x h pixels (baseline, or progressive): `row(y, rgb)` fills row y, 3 bytes a pixel.
std::vector<uint8_t> MakeJpeg(uint32_t w, uint32_t h, const std::function<void(uint32_t y, uint8_t* rgb)>& row,
                              bool progressive = false);

// How a TIFF made by MakeTiff lays out its pixels: `bits` a sample (1 grey, 2 grey and alpha, 3
// RGB, or 4 RGB and alpha, unless `photometric` says otherwise), in tiles of tileWidth x
// tileHeight pixels, or in strips of tileHeight rows when tileWidth is 0; stored from the top
// left (orientation 1), the bottom right (3) or the bottom left (4).
struct TiffLayout {
  uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
  uint16_t samples = 3, orientation = 1;
  bool deflate = false;    // the data compressed, else stored as it is
  bool sameTiles = false;  // every tile (or strip) holds the first one's data: a small file of a large picture
  uint16_t bits = 8;       // 1, 2, 4, 8 or 16
  int photometric = -1;    // the photometric interpretation's number; -1: RGB with 3 or 4 samples, else min-is-black
  bool separate = false;   // each sample in planes of its own (a tile or strip for each)
  uint16_t alpha = 2;      // the kind of the extra sample of 2 or 4 samples: 1 associated alpha, 2 unassociated
  std::vector<uint16_t> colormap = {};  // a palette picture's red entries, then its green ones, then its blue ones
};

// A TIFF: `pixel(x, y, samples)` gives pixel (x, y) as stored (row y of the file), a byte a
// sample up to 8 bits (the sample's value), two bytes (in the machine's order) a 16-bit one;
// `change(i, data)` may change the stored bytes of tile or strip i (damage them, cut them short).
std::vector<uint8_t> MakeTiff(const TiffLayout& layout, const std::function<void(uint32_t x, uint32_t y, uint8_t* samples)>& pixel,
                              const std::function<void(uint32_t index, std::vector<uint8_t>& data)>& change = {});

// A grey TIFF of w x h pixels, deflate-compressed, in tiles of tileWidth x tileHeight pixels (in
// strips of tileHeight rows when tileWidth is 0), every tile holding the first one's data, so that
// the file is small. Its pixels repeat every 256 columns and 1024 rows: tiles or strips whose
// sides are multiples of those hold the same picture.
std::vector<uint8_t> MakeLargeGreyTiff(uint32_t w, uint32_t h, uint32_t tileWidth, uint32_t tileHeight);

// An EMF of w x h pixels, a logical unit a pixel (its frame at 96 pixels an inch): each record
// is its type, then its parameters as 32-bit values; the header and the end record go around them.
std::vector<uint8_t> MakeEmf(int32_t w, int32_t h, const std::vector<std::vector<uint32_t>>& records);

// The rows of a photograph with sharp detail, the `n`th of w x h pixels (as MakeJpeg and an RGB
// MakePng take them): stripes, rings and gradients under a grain.
std::function<void(uint32_t y, uint8_t* rgb)> PhotoRows(uint32_t w, uint32_t h, uint32_t n);

// EMF records: a font (its handle, height in logical units, negative for the height of its
// characters, and family) and a text at (x, y), its characters 8 units apart (`options` as the
// record takes them: with 0x10, glyph numbers).
std::vector<uint32_t> EmfFont(uint32_t handle, int32_t height, const std::u16string& family);
std::vector<uint32_t> EmfText(int32_t x, int32_t y, const std::u16string& s, uint32_t options = 0);

// The PNG with its image data (its IDAT chunks) left out: a header that only claims a size.
std::vector<uint8_t> WithoutImageData(const std::vector<uint8_t>& png);

// The PNG with its image data (the zlib stream its IDAT chunks hold) changed by `change`, in
// one IDAT chunk whose check value is right: whole chunks around data that may not be.
std::vector<uint8_t> WithImageData(const std::vector<uint8_t>& png, const std::function<void(std::vector<uint8_t>& zlib)>& change);

}  // namespace ppt_test
