// JPEG files for the tests, written with libjpeg-turbo.
#include "platform/swf/tests/TestUtil.h"

#include <jpeglib.h>

#include <cstdio>

namespace swf::test {

// Fills an RGB buffer row by row. With stripes, each pixel at x >= width / 2 gets the colour's
// complement, so 0xC01020 has a right half of 0x3FEFDF. libjpeg then writes the buffer at the
// given quality.
void WriteTestJpeg(const std::string& path, int width, int height, uint32_t rgb, bool stripes,
                   int quality) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = (stripes && x >= width / 2) ? (~rgb & 0xFFFFFF) : rgb;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      // The bytes are stored as R, G, B, from a colour given as 0xRRGGBB.
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
    }
  }
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One scanline goes in per call, and next_scanline advances with each call until every row is
  // written.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &pixels[static_cast<size_t>(info.next_scanline) * width * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

}  // namespace swf::test
