#include "engine/facade/ImagesSimilar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "common/FileIO.h"
#include "platform/runtime/Vb.h"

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

}  // namespace

bool ImagesSimilar(const std::string& firstPath, const std::string& secondPath,
                   int16_t samplePercentage, int16_t mismatchPercentage) {
  if (firstPath.empty() || secondPath.empty()) return false;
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
  return true;
}

}  // namespace core
