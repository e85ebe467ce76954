// The pictures whose libraries trust their input (JPEG XR through libjxr, SVG through librsvg,
// EMF through libemf2svg and then librsvg, WMF through libwmf) are decoded by a program of the
// project's own, `quillon-decoder`: a damaged picture can make these libraries fail their
// asserts, panic, read and write out of bounds or run on. In a process of its own, a crash, a
// runaway loop or runaway memory costs only the picture, which gets its note, and the
// conversion goes on. One decoder reads picture after picture; it is started when a picture
// first needs it and again after it has ended.
//
// The exchange, over a stream socket that is the decoder's descriptor 3 (its standard input,
// output and error are nothing: the libraries print there):
//   decoder -> caller  Hello, once it runs: the exchange's version; the caller uses no decoder
//                      of another (one of another build, found beside the library), nor one
//                      whose first words are no hello (a build from before it), though it may
//                      have sent it its first request before the hello came
//   caller -> decoder  Request, with the picture's bytes in a memory file (SCM_RIGHTS), and
//                      the size it is shown at when the caller can tell it without knowing
//                      the picture's own size
//   decoder -> caller  any number of Ask: the picture's own size, once its header is read;
//                      unless the request told the size shown, to be told it:
//   caller -> decoder  Answer to each: the size the picture is shown at (the ShownFn's answer)
//   decoder -> caller  Result: the picture's own size and the size it was read at, whether it
//                      has transparency, a note's text when it can't be read; then, when it
//                      was read, its rows, top down, each width x 4 bytes of 32-bit pixels
//                      (native ARGB, premultiplied)
// Then the decoder waits for the next request; it ends when the caller closes its end. Both
// sides frame their messages with SendAll and ReceiveAll, and work out the sizes read and the
// processor time given from the sizes told with read::SizesApart (PictureRead.h).
//
// The caller trusts nothing it is told: it checks every size and the text of the note, and it
// bounds each picture's exchange in its own running time, from the processor time the decoder
// is given (Decoders.cpp). What ends a picture's exchange is the picture's verdict when it comes
// from the picture (the decoder's note; the decoder over its limits, ended by SIGXCPU or crashed
// on it; the exchange past its bound), and the decoder's own trouble when it doesn't (a decoder
// that stalls, that is killed from outside, that can't be started or that breaks the exchange):
// the picture is then tried once more with another decoder, and what that comes to is not kept
// as the picture's verdict.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/ppt/render/DecoderKinds.h"

namespace ppt::render::decoder {

// The first words a decoder says, the same in every version. Raise the version with every
// change to the messages below, and to the size rule both sides follow (read::SizesApart).
constexpr uint32_t kHelloMagic = 0x43454451;  // "QDEC"
constexpr int32_t kVersion = 3;

struct Hello {
  uint32_t magic = kHelloMagic;
  int32_t version = kVersion;
};

// How the decoder learns the size a picture is shown at: it asks, or it is shown at the size
// given, or at its own size within the size given. Each ask takes the caller and the decoder a
// turn each, so the caller tells the size when it can.
enum class Shown : int32_t { kAsk = 0, kAt, kWithin };

struct Request {
  Kind kind = Kind::kJxr;
  Shown shown = Shown::kAsk;
  int64_t width = 0, height = 0;  // with kAt and kWithin
};

enum class Message : int32_t { kAsk = 1, kResult };

struct Ask {
  Message message = Message::kAsk;
  int32_t width = 0, height = 0;  // the picture's own size
};

struct Answer {
  int64_t width = 0, height = 0;
};

// The longest note a decoder tells.
constexpr int32_t kNoteBytes = 240;

struct Result {
  Message message = Message::kResult;
  int32_t width = 0, height = 0;          // the picture's own size
  int32_t readWidth = 0, readHeight = 0;  // the rows that follow; 0 x 0 when it wasn't read
  int32_t alpha = 0;                      // 1 when the picture has transparency
  int32_t ending = 0;                     // 1 when the decoder ends after this picture
  int32_t noteLength = 0;                 // the note's text follows the result
};

// The decoder's limits, which it sets itself for each picture.
//
// Memory (its address space): its own code and libraries (about 150 MB with the text and
// vector libraries), the picture's bytes, the codecs' buffers (libjxr: a few rows of
// macroblocks for every channel, some 40 MB for the widest picture read), the band of rows
// converted and what the picture is read or drawn into (at most 16 million pixels of 4 bytes,
// 64 MB; a vector picture twice, its drawing and its copy). The limit leaves room for pictures
// of more channels and wider samples; a picture that needs more than this is damaged.
constexpr uint64_t kMemoryBytes = uint64_t{1024} << 20;  // and the picture's size

// Processor time for a JPEG XR: a second, and 2 million pixels a second (libjxr decodes some
// 9 million a second of a picture that doesn't compress at all on the machine it was measured
// on): 9 s for a picture of 16 million pixels, 538 s for the largest read at all (2^30 pixels).
inline int64_t RasterCpuSeconds(int64_t pixels) { return 1 + pixels / 2'000'000; }
// The most pixels a byte of a raster picture's data can hold. The densest JPEG XR its own
// encoder writes (one flat colour, whatever the quality, tiling or pixel format) holds about
// 680 pixels a byte, some 3 bits for each macroblock of 16 x 16 pixels; this leaves room for an
// encoder that spends half a bit on one. A header that claims more for the bytes it comes with
// is damaged, and its decoder is given no time for what the bytes can't hold.
constexpr int64_t kMostPixelsPerByte = 4096;
inline int64_t HeldPixels(int64_t pixels, uint64_t bytes) {
  return bytes >= static_cast<uint64_t>(INT64_MAX / kMostPixelsPerByte)
             ? pixels
             : std::min(pixels, static_cast<int64_t>(bytes) * kMostPixelsPerByte);
}
// For a vector picture: reading it and drawing it at the size shown. A drawing that takes
// longer (a document of a hundred million copies of a shape) is not a picture a slide can wait
// for.
inline int64_t VectorCpuSeconds(int64_t pixels) { return 5 + pixels / 4'000'000; }
// Until a picture's size is known: its header, or the whole document of a vector one.
constexpr int64_t kOpeningCpuSeconds = 5;

// The decoder's descriptor for the exchange.
constexpr int kExchangeFd = 3;

// Sends all `size` bytes; false when the other end is gone (which raises no SIGPIPE) or, with
// MSG_DONTWAIT in `flags`, when they don't fit in the socket at once.
inline bool SendAll(int fd, const void* data, size_t size, int flags = 0) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL | flags);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Receives exactly `size` bytes; false when the other end is gone first. Without `wait` it
// waits in the receive; with it, it calls `wait` each time nothing has come yet, and gives up
// when that says so (false).
inline bool ReceiveAll(int fd, void* data, size_t size, const std::function<bool()>& wait = {}) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = recv(fd, p, size, wait ? MSG_DONTWAIT : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait) {
      if (!wait()) return false;
      continue;
    }
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The caller's side: sends the request with the descriptor of the picture's bytes; false when
// the decoder is gone. It never waits: the decoder takes each request before the next is sent.
inline bool SendRequest(int fd, const Request& request, int picture) {
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec data = {const_cast<Request*>(&request), sizeof request};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &picture, sizeof(int));
  ssize_t n;
  do n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return n == sizeof request;
}

// The decoder's side: the next request and the descriptor of its picture's bytes (closed on
// exec); false when the caller is done or the request is not whole.
inline bool TakeRequest(int fd, Request& request, int& picture) {
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec data = {&request, sizeof request};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  picture = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&picture, CMSG_DATA(c), sizeof(int));
  return n == sizeof request && picture >= 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

// The decoder's name beside the library that starts it.
constexpr const char* kProgramName = "quillon-decoder";

}  // namespace ppt::render::decoder
