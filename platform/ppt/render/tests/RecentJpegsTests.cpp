// Pictures encoded again: the kept stream is the one of the same pixels and size, never that of
// a picture differing only in its last pixel or its shape.
#include <gtest/gtest.h>

#include "platform/ppt/render/RecentJpegs.h"

namespace {

using ppt::render::EncodedOnce;
using ppt::render::Picture;

Picture Plain(int32_t width, int32_t height, uint8_t value) {
  Picture p;
  p.width = width;
  p.height = height;
  p.stride = width * 4;
  p.pixels.assign(static_cast<size_t>(p.stride) * height, value);
  return p;
}

TEST(RecentJpegs, SamePixelsAreEncodedOnceAndOthersAgain) {
  int encoded = 0;
  // The stream names the call that made it, so a stream taken from the wrong picture shows.
  auto encode = [&](const Picture&) { return std::vector<uint8_t>{static_cast<uint8_t>(++encoded)}; };
  const Picture a = Plain(64, 32, 7);
  Picture lastPixel = a;
  lastPixel.pixels.back() = 8;
  const Picture reshaped = Plain(32, 64, 7);  // the same bytes, another size

  const auto first = EncodedOnce(a, encode);
  EXPECT_EQ(EncodedOnce(a, encode), first);
  EXPECT_EQ(encoded, 1);
  const auto other = EncodedOnce(lastPixel, encode);
  const auto third = EncodedOnce(reshaped, encode);
  EXPECT_EQ(encoded, 3);
  EXPECT_NE(other, first);
  EXPECT_NE(third, first);
  EXPECT_NE(third, other);
  EXPECT_EQ(EncodedOnce(lastPixel, encode), other);
  EXPECT_EQ(EncodedOnce(a, encode), first);
  EXPECT_EQ(encoded, 3);
}

}  // namespace
