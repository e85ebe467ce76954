/*
 * Keeps recently encoded JPEGs with the pixels they came from, so that encoding the same picture
 * again returns the kept bytes instead of calling encode. EncodedOnce hashes the pixels, searches
 * the newest-first list under the mutex, and moves a hit to the front. On a miss it encodes
 * without the lock, then adds the entry and drops the oldest entries until the kept bytes fit 16
 * MiB.
 */
#include "platform/ppt/render/RecentJpegs.h"

#include <cstring>
#include <list>
#include <mutex>

namespace ppt::render {
namespace {

struct Kept {
  int32_t width = 0, height = 0, stride = 0;
  uint64_t hash = 0;
  PixelBytes pixels;
  std::vector<uint8_t> jpeg;
  size_t Size() const { return pixels.size() + jpeg.size(); }
};

constexpr size_t kBudget = 16u << 20;

// A cheap first test before the pixels are compared: FNV-1a over 64-bit words in four lanes
// that don't wait for one another, folded together at the end.
uint64_t Hash(const PixelBytes& bytes) {
  constexpr uint64_t kPrime = 1099511628211ull;
  // The lanes start from different values, so equal words in different lanes don't give equal
  // lanes.
  uint64_t lane[4] = {14695981039346656037ull, 1, 2, 3};
  size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    uint64_t words[4];
    std::memcpy(words, bytes.data() + i, 32);
    for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ words[k]) * kPrime;
  }
  uint64_t h = lane[0];
  for (int k = 1; k < 4; ++k) h = (h ^ lane[k]) * kPrime;
  // Bytes past the last whole 32-byte block are folded in one at a time.
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * kPrime;
  return h;
}

std::mutex mutex;
std::list<Kept> kept;  // the newest first
size_t keptBytes = 0;

}  // namespace

std::vector<uint8_t> EncodedOnce(const Picture& picture,
                                 const std::function<std::vector<uint8_t>(const Picture&)>& encode) {
  const uint64_t hash = Hash(picture.pixels);
  {
    std::lock_guard lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      // The hash only screens; the full pixel comparison means a collision never returns another
      // picture's JPEG.
      if (it->hash == hash && it->width == picture.width && it->height == picture.height &&
          it->stride == picture.stride && it->pixels == picture.pixels) {
        // Moving the hit to the front keeps the back as the least recently used, which is what
        // eviction drops.
        kept.splice(kept.begin(), kept, it);
        return kept.front().jpeg;
      }
    }
  }
  std::vector<uint8_t> jpeg = encode(picture);
  Kept entry{picture.width, picture.height, picture.stride, hash, picture.pixels, jpeg};
  // An entry larger than the whole budget is never kept.
  if (entry.Size() > kBudget) return jpeg;
  std::lock_guard lock(mutex);
  keptBytes += entry.Size();
  kept.push_front(std::move(entry));
  while (keptBytes > kBudget) {
    keptBytes -= kept.back().Size();
    kept.pop_back();
  }
  return jpeg;
}

}  // namespace ppt::render
