// Shared helpers of the movie library's tests.
#pragma once

#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace swf::test {

inline std::filesystem::path TestDir(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("swf-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes the movie to a file of `dir` and reads it back.
inline ReadMovie WriteAndRead(int32_t movie, const std::filesystem::path& dir,
                              int32_t width = 720, int32_t height = 540, int16_t rate = 12) {
  const auto path = dir / "movie.swf";
  WriteMovie(movie, path.string(), width, height, rate);
  return ReadMovieFile(path.string());
}

inline std::vector<uint8_t> WriteBytes(int32_t movie, const std::filesystem::path& dir) {
  const auto path = dir / "bytes.swf";
  WriteMovie(movie, path.string(), 720, 540, 12);
  return ReadFileBytes(path.string());
}

// A JPEG of one colour, or with `stripes` a picture whose left half is `rgb` and right half
// its inverse.
void WriteTestJpeg(const std::string& path, int width, int height, uint32_t rgb,
                   bool stripes = false, int quality = 95);

}  // namespace swf::test
