#include "platform/ppt/render/ReadBudget.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>

#include "platform/jobs/Jobs.h"

namespace ppt::render::read {
namespace {

// What a picture whose header doesn't tell its size is taken to hold as it is read.
constexpr int64_t kAverageRead = int64_t{16} << 20;
// The arenas of memory that the threads of the process allocate from, at most: each thread
// has one of its own up to this many, and what a thread frees stays in its arena. A reader
// allocates its rows and its picture once, so they share a few at little cost.
constexpr int kMostArenas = 4;

uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | b[at + static_cast<size_t>(k)];
  return v;
}
uint32_t LittleEndian(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<size_t>(k)];
  return v;
}

// The size the header of a PNG, JPEG, GIF or BMP tells; 0 x 0 when it tells none.
PixelSize HeaderSize(const std::vector<uint8_t>& b) {
  const size_t n = b.size();
  if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    return {BigEndian(b, 16, 4), BigEndian(b, 20, 4)};
  if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return {LittleEndian(b, 6, 2), LittleEndian(b, 8, 2)};
  if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    // The oldest header holds 16-bit sides, the others 32-bit ones, the height negative for
    // rows stored from the top down.
    if (LittleEndian(b, 14, 4) == 12) return {LittleEndian(b, 18, 2), LittleEndian(b, 20, 2)};
    const auto h = static_cast<int32_t>(LittleEndian(b, 22, 4));
    return {LittleEndian(b, 18, 4), h < 0 ? -int64_t{h} : h};
  }
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // The frame header among the markers (SOF0 to SOF15 but DHT, JPG and DAC).
    for (size_t at = 2; at + 9 <= n;) {
      if (b[at] != 0xFF) return {};
      const uint8_t marker = b[at + 1];
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return {BigEndian(b, at + 7, 2), BigEndian(b, at + 5, 2)};
      if (marker == 0xD9 || marker == 0xDA) return {};
      at += 2 + BigEndian(b, at + 2, 2);
    }
  }
  return {};
}

// What the coefficients of the JPEGs read side by side take at once: a quarter of what the
// largest may take alone.
constexpr int64_t kCoefficientRoom = int64_t{128} << 20;

jobs::Allowance& Coefficients() {
  static auto* room = new jobs::Allowance(kCoefficientRoom);  // taken by reading threads to the program's end
  return *room;
}

}  // namespace

CoefficientRoom::CoefficientRoom() : MemoryRoom(Coefficients()) {}

size_t Readers(size_t pictures) {
  static std::once_flag arenas;
  std::call_once(arenas, [] { mallopt(M_ARENA_MAX, kMostArenas); });
  return std::min(pictures, static_cast<size_t>(jobs::UsableCores()));
}

int64_t ReadBytes(const std::vector<uint8_t>& bytes, const ShownFn& shown) {
  const PixelSize size = HeaderSize(bytes);
  if (size.width <= 0 || size.height <= 0) return kAverageRead;
  // A picture too large to read is refused from its header.
  if (!SizeProblem("", size.width, size.height).empty()) return 0;
  const PixelSize read = ReadSize(size.width, size.height, Shown(shown, size.width, size.height));
  return 4 * read.width * read.height;
}

void GiveBackFreed() { malloc_trim(0); }

int64_t CoefficientRoomTaken() { return Coefficients().Taken(); }

}  // namespace ppt::render::read
