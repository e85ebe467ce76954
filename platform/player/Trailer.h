// The trailer of a self-running movie: a program file followed by the movie, the four bytes
// 56 34 12 FA and the movie's length as an unsigned 32-bit number, least significant byte
// first. The engine writes it (core::CreateProjector); the player finds its movie by it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player {

inline constexpr std::array<uint8_t, 4> kTrailerSignature = {0x56, 0x34, 0x12, 0xFA};
inline constexpr uint64_t kTrailerSize = 8;

// The eight trailer bytes for a movie of `length` bytes.
std::array<uint8_t, 8> MakeTrailer(uint32_t length);

// Where the movie lies in a file that ends with a trailer.
struct AppendedMovie {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Reads the trailer at the end of the file. Empty when the file can't be read, is shorter than
// a trailer, lacks the signature, or names a movie longer than what comes before the trailer.
std::optional<AppendedMovie> FindAppendedMovie(const std::string& path);

// Reads the appended movie of `path` into `movie`. Returns an empty text on success, else
// what went wrong.
std::string ReadAppendedMovie(const std::string& path, std::vector<uint8_t>& movie);

}  // namespace player
