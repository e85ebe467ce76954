/*
 * Locates a movie appended to a file by a trailer at the file's very end. MakeTrailer builds that
 * trailer as the signature followed by the movie's length in four little-endian bytes. Locate
 * checks the signature and derives where the movie starts. FindAppendedMovie returns only that
 * place, while ReadAppendedMovie also reads the bytes. Both close the file through Fd on every
 * return.
 */
#include "platform/player/Trailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace player {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops over short reads and retries on EINTR; end of file or an error returns false with data
// partly filled.
bool ReadAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

std::optional<AppendedMovie> Locate(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size < kTrailerSize) return std::nullopt;
  uint8_t trailer[kTrailerSize];
  if (!ReadAt(fd, trailer, sizeof trailer, size - kTrailerSize)) return std::nullopt;
  if (std::memcmp(trailer, kTrailerSignature.data(), kTrailerSignature.size()) != 0) {
    return std::nullopt;
  }
  // Read in the order MakeTrailer writes it: bytes 45 23 01 00 give 0x12345.
  uint64_t length = uint64_t{trailer[4]} | uint64_t{trailer[5]} << 8 |
                    uint64_t{trailer[6]} << 16 | uint64_t{trailer[7]} << 24;
  // The movie lies directly before the trailer, so a larger length would start before the file.
  if (length > size - kTrailerSize) return std::nullopt;
  return AppendedMovie{size - kTrailerSize - length, length};
}

}  // namespace

std::array<uint8_t, 8> MakeTrailer(uint32_t length) {
  return {kTrailerSignature[0],
          kTrailerSignature[1],
          kTrailerSignature[2],
          kTrailerSignature[3],
          static_cast<uint8_t>(length & 0xFF),
          static_cast<uint8_t>((length >> 8) & 0xFF),
          static_cast<uint8_t>((length >> 16) & 0xFF),
          static_cast<uint8_t>((length >> 24) & 0xFF)};
}

std::optional<AppendedMovie> FindAppendedMovie(const std::string& path) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::nullopt;
  return Locate(in.fd);
}

std::string ReadAppendedMovie(const std::string& path, std::vector<uint8_t>& movie) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return "can't read " + path + ": " + std::strerror(errno);
  auto found = Locate(in.fd);
  if (!found) return "no movie is appended to " + path;
  movie.resize(static_cast<size_t>(found->length));
  if (!ReadAt(in.fd, movie.data(), movie.size(), found->offset)) return "can't read " + path;
  return {};
}

}  // namespace player
