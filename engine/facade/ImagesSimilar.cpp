#include "engine/facade/ImagesSimilar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/FileIO.h"
#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/Jpeg.h"

namespace core {
namespace {

constexpr double kTolerance = 0.05;
constexpr int64_t kMostBytes = 1024000;

bool FileLength(const std::string& path, int64_t& length) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  length = info.st_size;
  return true;
}

// The first n bytes of the file; false when the file can't be read whole that far.
bool ReadFront(const std::string& path, int64_t n, vb::Bytes& bytes) {
  common::FileIO file;
  if (!file.OpenFile(path)) return false;
  bytes = n > 0 ? file.ReadBytes(static_cast<int32_t>(n)) : vb::Bytes{};
  file.CloseFile();
  return static_cast<int64_t>(bytes.size()) == n;
}

// The pictures are compared decoded at an eighth of their size, where each pixel is the mean of
// an 8 x 8 square: enough to tell one slide from another, cheap to decode and forgiving of the
// small differences between two encodings of the same slide. Tolerances are in levels of 0..255
// per colour channel: over the whole picture, and over any square of kBlock x kBlock small pixels.
constexpr int kScaleDenominator = 8;
constexpr int kBlock = 8;
constexpr double kMeanTolerance = 2.0;
constexpr double kBlockTolerance = 8.0;
constexpr uint32_t kLargestSide = 20000;

using SmallPicture = swf::RgbPicture;

// A JPEG file decoded at an eighth of its size; false when it isn't a JPEG that can be decoded.
bool DecodeSmall(const std::string& path, SmallPicture& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  std::string why;
  return swf::DecodeJpeg(data, &out, &why, kScaleDenominator, kLargestSide);
}

// Whether two decoded pictures show the same slide: the same size, and per colour channel a
// small mean difference over the whole picture and over every coarse block, so that a change
// confined to one part of the slide still counts.
bool PicturesAlike(const SmallPicture& a, const SmallPicture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  const size_t width = a.width, height = a.height;
  const size_t columns = (width + kBlock - 1) / kBlock, rows = (height + kBlock - 1) / kBlock;
  std::vector<double> blockSums(columns * rows * 3, 0.0);
  double sums[3] = {0, 0, 0};
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t at = (y * width + x) * 3;
      double* block = &blockSums[((y / kBlock) * columns + x / kBlock) * 3];
      for (size_t c = 0; c < 3; ++c) {
        const double d =
            std::abs(static_cast<int>(a.rgb[at + c]) - static_cast<int>(b.rgb[at + c]));
        sums[c] += d;
        block[c] += d;
      }
    }
  }
  const double pixels = static_cast<double>(width * height);
  for (double sum : sums) {
    if (sum > kMeanTolerance * pixels) return false;
  }
  for (size_t row = 0; row < rows; ++row) {
    for (size_t column = 0; column < columns; ++column) {
      // Blocks at the right and bottom edges may be narrower.
      const size_t w = std::min<size_t>(kBlock, width - column * kBlock);
      const size_t h = std::min<size_t>(kBlock, height - row * kBlock);
      const double* block = &blockSums[(row * columns + column) * 3];
      for (size_t c = 0; c < 3; ++c) {
        if (block[c] > kBlockTolerance * static_cast<double>(w * h)) return false;
      }
    }
  }
  return true;
}

// The byte comparison can't tell plain pictures apart: two JPEGs of plain red and plain blue
// slides are almost all identical headers and tables. A "similar" from it is confirmed on the
// decoded pictures; files that aren't decodable JPEGs keep the byte comparison's answer.
bool DecodedPicturesAlike(const std::string& firstPath, const std::string& secondPath) {
  SmallPicture first, second;
  if (!DecodeSmall(firstPath, first) || !DecodeSmall(secondPath, second)) return true;
  return PicturesAlike(first, second);
}

}  // namespace

bool ImagesSimilar(const std::string& firstPath, const std::string& secondPath,
                   int16_t samplePercentage, int16_t mismatchPercentage) {
  if (firstPath.empty() || secondPath.empty()) return false;
  // A picture still being written is waited for; its writer's failure is raised here.
  jobs::WaitForFile(firstPath);
  jobs::WaitForFile(secondPath);
  int64_t a = 0, b = 0;
  if (!FileLength(firstPath, a) || !FileLength(secondPath, b)) return false;
  if (static_cast<double>(std::llabs(a - b)) > kTolerance * static_cast<double>(a)) return false;
  int64_t n = std::min({a, b, kMostBytes});

  vb::Bytes first, second;
  // A file that is there but can't be read can't be compared: not similar.
  if (!ReadFront(firstPath, n, first) || !ReadFront(secondPath, n, second)) return false;

  double limit = vb::CLng(static_cast<double>(n) * (mismatchPercentage * 0.01));
  double sampled = static_cast<double>(n) * (samplePercentage * 0.01);
  if (sampled == 0) vb::Raise(11, "Division by zero");
  int32_t stride = vb::CLng(static_cast<double>(n) / sampled);
  if (stride < 1) vb::Raise(11, "Division by zero");

  int64_t mismatches = 0;
  for (int64_t i = 0; i < n; i += stride) {
    double x = first[static_cast<size_t>(i)];
    double y = second[static_cast<size_t>(i)];
    if (x < (1 - kTolerance) * y || x > (1 + kTolerance) * y) {
      if (mismatches == limit) return false;
      ++mismatches;
    }
  }
  return DecodedPicturesAlike(firstPath, secondPath);
}

}  // namespace core
