#include "platform/ppt/render/RecentJpegs.h"

#include <cstring>
#include <list>
#include <mutex>

namespace ppt::render {
namespace {

struct Kept {
  int32_t width = 0, height = 0, stride = 0;
  uint64_t hash = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> jpeg;
  size_t Size() const { return pixels.size() + jpeg.size(); }
};

constexpr size_t kBudget = 16u << 20;

// FNV-1a over 64-bit words: a cheap first test before the pixels are compared.
uint64_t Hash(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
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
      if (it->hash == hash && it->width == picture.width && it->height == picture.height &&
          it->stride == picture.stride && it->pixels == picture.pixels) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().jpeg;
      }
    }
  }
  std::vector<uint8_t> jpeg = encode(picture);
  Kept entry{picture.width, picture.height, picture.stride, hash, picture.pixels, jpeg};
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
