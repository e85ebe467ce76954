// A stand-in for the picture decoder (Decoder.h), built for the tests only. It says hello as the
// decoder does, of the exchange's version, or of another when its name ends in
// "-other-version", or says none when it ends in "-before-hello", as the builds before the hello
// did (its first words are then its first picture's). It doesn't decode the pictures it is
// given, it does what each picture's bytes after the first four say, as a decoder gone wrong
// would, picture after picture:
//   "well"              reads it as a grey picture of 400 x 300 pixels, and waits for the next
//   "silent [N]"        says nothing and never ends
//   "spins"             says nothing and works on for ever
//   "stops"             asks for the size of a 400 x 300 picture, then says nothing more
//   "claims W H"        asks for the size of a picture of W x H pixels
//   "other size"        reads the 400 x 300 picture at 10 x 10, whatever it was asked
//   "short"             tells half of the rows and ends
//   "crashes"           asks for the size, then ends by a signal
//   "halts N FILE"      asks for the size, then is stopped (SIGSTOP), as from outside; but
//                       only the first N times, counted in FILE, and then reads it "well"
//   "is killed N FILE"  the same, killed (SIGKILL) as from outside
//   "fails N FILE"      ends before its hello, as a decoder that can't be started, the first
//                       N times, counted in FILE; then is killed as from outside, every time
//   "drips MS [N]"      reads it "well", but tells it one byte every MS milliseconds, asking
//                       for its size N times (once without N)
//   "escapes"           tells a note that holds a terminal's escape
//   "counts"            tells a note of how many descriptors it has open
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ppt/render/Decoder.h"

namespace {

using namespace ppt::render;

// With "drips", the milliseconds between the bytes it sends.
int dripMs = 0;

void Send(const void* data, size_t size) {
  if (dripMs == 0) {
    send(decoder::kExchangeFd, data, size, MSG_NOSIGNAL);
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    send(decoder::kExchangeFd, static_cast<const char*>(data) + i, 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
  }
}

volatile uint64_t spun = 0;

[[noreturn]] void Silent() {
  for (;;) pause();
}

// The next picture's bytes and request; empty when the caller is done.
std::string NextPicture(decoder::Request& request) {
  int fd = -1;
  if (!decoder::TakeRequest(decoder::kExchangeFd, request, fd)) return "";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// Whether the trouble that "N FILE" counts is still to come: it comes N times, counted in FILE,
// a byte each time.
bool StillToCome(const std::string& counted) {
  int most = 0;
  char file[1024] = {};
  if (std::sscanf(counted.c_str(), "%d %1023s", &most, file) != 2) return true;
  struct stat st {};
  const int64_t count = stat(file, &st) == 0 ? st.st_size : 0;
  if (count >= most) return false;
  if (FILE* f = std::fopen(file, "ab")) {
    std::fputc('!', f);
    std::fclose(f);
  }
  return true;
}

}  // namespace

int main(int, char** argv) {
  decoder::Hello hello;
  const std::string name = argv[0];
  if (name.ends_with("-other-version")) ++hello.version;
  // A decoder is sent its first picture before its hello is awaited.
  decoder::Request request;
  std::string bytes = NextPicture(request);
  const bool fails = bytes.size() > 4 && bytes.substr(4).starts_with("fails ");
  if (fails && StillToCome(bytes.substr(10))) return 1;
  if (!name.ends_with("-before-hello")) Send(&hello, sizeof hello);
  for (;; bytes = NextPicture(request)) {
    if (bytes.empty()) return 0;
    const std::string what = bytes.size() > 4 ? bytes.substr(4) : "";
    if (what == "silent" || what.starts_with("silent ")) Silent();
    if (what == "spins")
      for (uint64_t i = 0;; ++i) spun = i;
    decoder::Ask ask{decoder::Message::kAsk, 400, 300};
    std::sscanf(what.c_str(), "claims %d %d", &ask.width, &ask.height);
    dripMs = 0;
    int asks = 1;
    std::sscanf(what.c_str(), "drips %d %d", &dripMs, &asks);
    decoder::Answer answer{};
    for (int i = 0; i < asks; ++i) {
      Send(&ask, sizeof ask);
      if (what == "stops") Silent();
      if (request.shown == decoder::Shown::kAsk &&
          recv(decoder::kExchangeFd, &answer, sizeof answer, MSG_WAITALL) != sizeof answer)
        return 0;
    }
    if (what == "crashes") std::abort();
    if (what.starts_with("halts ") && StillToCome(what.substr(6))) raise(SIGSTOP);
    if ((what.starts_with("is killed ") && StillToCome(what.substr(10))) || what.starts_with("fails ")) raise(SIGKILL);
    std::string note = what == "escapes" ? "its \x1b[31mJPEG XR\x1b[0m can't be read" : "";
    if (what == "counts") {
      // Less the one that lists them.
      const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}) - 1;
      note = "it has " + std::to_string(open) + " descriptors open";
    }
    decoder::Result result;
    result.width = 400;
    result.height = 300;
    if (note.empty()) {
      // As a raster picture is read: no larger than shown on either axis (ReadSize).
      const decoder::Answer shown = request.shown == decoder::Shown::kAsk ? answer : decoder::Answer{request.width, request.height};
      result.readWidth = what == "other size" ? 10 : static_cast<int32_t>(std::clamp<int64_t>(shown.width, 1, 400));
      result.readHeight = what == "other size" ? 10 : static_cast<int32_t>(std::clamp<int64_t>(shown.height, 1, 300));
    }
    result.noteLength = static_cast<int32_t>(note.size());
    Send(&result, sizeof result);
    Send(note.data(), note.size());
    const std::vector<uint32_t> row(static_cast<size_t>(result.readWidth), 0xFF808080u);
    for (int32_t y = 0; y < (what == "short" ? result.readHeight / 2 : result.readHeight); ++y)
      Send(row.data(), row.size() * 4);
    if (what == "short") return 0;
  }
}
