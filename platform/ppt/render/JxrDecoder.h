// JPEG XR pictures are decoded by a program of their own, `quillon-jxr`, one process a picture:
// libjxr trusts its input, and a damaged picture can fail its asserts, read and write out of
// bounds or run on. In a process of its own, a crash, a hang or runaway memory costs only the
// picture, which gets its note, and the conversion goes on.
//
// The exchange. The decoder's standard input is the picture's bytes (a memory file); its
// descriptor 3 is one end of a stream socket whose other end the caller holds (libjxr prints
// to standard output, which goes nowhere, as standard error does):
//   decoder -> caller  Header: what the picture's header says, or that it can't be read
//   caller -> decoder  Answer: the size the picture is shown at (Shown(), PictureRead.h)
//   decoder -> caller  Result: whether it was read and the size it was read at, then, when it
//                      was, its rows at that size (ReadSize()), top down, each width x 4 bytes
//                      of 32-bit pixels (native ARGB, premultiplied)
// The decoder then ends with status 0. A caller that closes its end instead of answering ends
// the decoder. The caller trusts nothing it is told: it checks every size, and a decoder that
// ends early, by a signal or with another status, or takes too long, leaves the picture unread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ppt::render::jxr {

enum class Status : int32_t {
  kRead = 0,
  kNoHeader,  // the header can't be read
  kDamaged,   // its data is damaged or cut short
  kColours,   // its pixel format can't be converted to the colours drawn
  kTooLarge,  // no memory for the size it is read at
};

struct Header {
  Status status = Status::kNoHeader;
  int32_t width = 0, height = 0;
  int32_t alpha = 0;  // 1 when the picture has transparency
};

struct Answer {
  int64_t width = 0, height = 0;
};

struct Result {
  Status status = Status::kDamaged;
  int32_t width = 0, height = 0;
};

// The decoder's limits, which it sets itself before it reads anything.
//
// Memory (its address space): its own code and libraries (15 MB), the picture's bytes,
// libjxr's buffers (a few rows of macroblocks in 32-bit values for every channel: some 40 MB
// for a picture of three channels 65535 pixels wide, the widest read), the band of rows
// converted (4 MB at that width) and what the picture is read into (at most 16 million pixels
// of 4 bytes, 64 MB: 82 MB in all for such a picture). The limit leaves room for pictures of
// more channels and wider samples; a picture that needs more than this is damaged.
constexpr uint64_t kMemoryBytes = uint64_t{768} << 20;  // and the picture's size

// Processor time: a second, and 2 million pixels a second (libjxr decodes some 9 million a
// second of a picture that doesn't compress at all on the machine it was measured on): 9 s
// for a picture of 16 million pixels, 538 s for the largest read at all (2^30 pixels).
inline int64_t CpuSeconds(int64_t pixels) { return 1 + pixels / 2'000'000; }

// The caller's own clock: 10 seconds to start and tell the header (the time to start a process
// on a busy machine), then 10 seconds and twice its processor time for the rest.
constexpr std::chrono::seconds kHeaderWait{10};
inline std::chrono::seconds ReadWait(int64_t pixels) { return std::chrono::seconds(10 + 2 * CpuSeconds(pixels)); }

// The decoder's descriptor for the exchange.
constexpr int kExchangeFd = 3;

// The decoder's name beside the library that starts it.
constexpr const char* kProgramName = "quillon-jxr";

// For tests: decode with `program` in place of the decoder, waiting at most `wait` for each
// part of the exchange; an empty program restores the decoder and its waits.
void UseDecoderForTests(const std::string& program, std::chrono::milliseconds wait);

}  // namespace ppt::render::jxr
