// Decoding a JPEG held in memory to RGB, shared by the movie library's pictures and the
// engine's background similarity check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

struct RgbPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
};

// Decodes `data` at 1/scaleDenominator of its size (1, 2, 4 or 8; the smaller sizes decode
// cheaply, each pixel about the mean of its square). False, with the reason in `why`, when it is
// not a whole JPEG or a side of the picture is above `maxSide` pixels.
bool DecodeJpeg(const std::vector<uint8_t>& data, RgbPicture* out, std::string* why,
                int scaleDenominator = 1, uint32_t maxSide = 0xFFFF);

}  // namespace swf
