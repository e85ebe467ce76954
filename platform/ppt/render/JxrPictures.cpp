// JPEG XR pictures, decoded by the program quillon-jxr in a process of its own for each picture
// (JxrDecoder.h): here it is found, started, answered and checked, and its rows taken into the
// picture. Pictures may be decoded side by side, each by its own process.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ppt/render/JxrDecoder.h"
#include "platform/ppt/render/PictureRead.h"

extern char** environ;

namespace ppt::render {
namespace jxr {
namespace {

using Clock = std::chrono::steady_clock;

// The decoder that tests choose, and its wait.
struct TestDecoder {
  std::mutex mutex;
  std::string program;
  std::chrono::milliseconds wait{0};
};
TestDecoder& ForTests() {
  static TestDecoder chosen;
  return chosen;
}

// The decoder beside this library (or program), else the one of the build the library was made
// in; empty when neither is there.
const std::string& FoundProgram() {
  static const std::string found = [] {
    static const char here = 0;
    Dl_info info;
    if (dladdr(&here, &info) != 0 && info.dli_fname) {
      const std::string library = info.dli_fname;
      if (const size_t slash = library.rfind('/'); slash != std::string::npos) {
        const std::string beside = library.substr(0, slash + 1) + kProgramName;
        if (access(beside.c_str(), X_OK) == 0) return beside;
      }
    }
    return access(QUILLON_JXR_DECODER, X_OK) == 0 ? std::string(QUILLON_JXR_DECODER) : std::string();
  }();
  return found;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Moved above the descriptors the decoder is given, so that its own can be put in their place
  // in any order.
  bool AboveTheDecoders() {
    if (fd_ > kExchangeFd) return true;
    if (fd_ < 0) return false;
    Reset(fcntl(fd_, F_DUPFD_CLOEXEC, kExchangeFd + 1));
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// One run of the decoder. It is ended (SIGKILL) and waited for when it is left, however it went.
class Decoder {
 public:
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() { End(); }

  // Starts `program` on the picture's bytes; 0, or the error that kept it from starting.
  int Start(const std::string& program, const std::vector<uint8_t>& bytes) {
    // Every descriptor made here closes on exec: none of them reaches another child.
    Fd picture(memfd_create("quillon-jxr-picture", MFD_CLOEXEC));
    int ends[2];
    if (!picture.AboveTheDecoders() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    socket_.Reset(ends[0]);
    Fd theirs(ends[1]);
    if (!socket_.AboveTheDecoders() || !theirs.AboveTheDecoders()) return errno;
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(picture.Get(), bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      at += static_cast<size_t>(n);
    }
    if (lseek(picture.Get(), 0, SEEK_SET) != 0) return errno;
    // Its standard input the picture, its standard output and error nothing, the socket its
    // descriptor 3; no other descriptor of this process. Signals as a new program has them, in a
    // process group of its own: the terminal's interrupt is the conversion's to handle, and this
    // side ends the decoder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, picture.Get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), kExchangeFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kExchangeFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    const int started = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) pid_ = -1;
    return started;
  }

  // Reads exactly `size` bytes by `until`; false when they don't all come.
  bool Receive(void* data, size_t size, Clock::time_point until) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ReceiveSome(p, size, until);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // The answer is a few bytes into an empty socket: it never waits, and a decoder that is gone
  // makes it fail, not raise SIGPIPE.
  bool Send(const void* data, size_t size) {
    return send(socket_.Get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(size);
  }

  // True when the decoder, having said all, ends by `until` with status 0.
  bool EndsWell(Clock::time_point until) {
    uint8_t more = 0;
    if (ReceiveSome(&more, 1, until) != 0) return false;  // more than it should say, or no end
    while (Clock::now() < until) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done < 0 && errno == EINTR) continue;
      if (done != 0) {
        pid_ = -1;
        return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      // Its end of the socket has closed: it is ending.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  // Some bytes by `until`: their count, 0 at the end of what the decoder says, -1 when nothing
  // came in time.
  ssize_t ReceiveSome(uint8_t* data, size_t size, Clock::time_point until) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return -1;
      pollfd ready = {socket_.Get(), POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return -1;
      const ssize_t n = recv(socket_.Get(), data, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return n;
    }
  }

  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  Fd socket_;
};

}  // namespace

void UseDecoderForTests(const std::string& program, std::chrono::milliseconds wait) {
  TestDecoder& chosen = ForTests();
  std::lock_guard<std::mutex> lock(chosen.mutex);
  chosen.program = program;
  chosen.wait = wait;
}

}  // namespace jxr

namespace read {

DecodedPicture DecodeJxr(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  std::string program;
  std::chrono::milliseconds testWait{0};
  {
    jxr::TestDecoder& chosen = jxr::ForTests();
    std::lock_guard<std::mutex> lock(chosen.mutex);
    program = chosen.program;
    testWait = chosen.wait;
  }
  const bool forTests = !program.empty();
  if (!forTests) program = jxr::FoundProgram();
  const std::string decoderName = std::string("the program ") + jxr::kProgramName + " that reads JPEG XR pictures";
  jxr::Decoder decoder;
  if (const int error = program.empty() ? ENOENT : decoder.Start(program, bytes); error != 0) {
    problem = decoderName + (error == ENOENT ? " is missing" : " can't be started");
    return {};
  }
  auto until = [&](std::chrono::milliseconds wait) { return jxr::Clock::now() + (forTests ? testWait : wait); };
  jxr::Header header;
  if (!decoder.Receive(&header, sizeof header, until(jxr::kHeaderWait)) || header.status == jxr::Status::kNoHeader) {
    problem = "its JPEG XR header can't be read";
    return {};
  }
  const int64_t w = header.width, h = header.height;
  if (problem = SizeProblem("a JPEG XR", w, h); !problem.empty()) return {};
  const std::string jxr = "it is a JPEG XR of " + SizeText(w, h);
  auto fail = [&](const char* why) {
    problem = jxr + why;
    return DecodedPicture{};
  };
  const char* const damaged = " whose data is damaged or cut short";
  if (header.status == jxr::Status::kColours) return fail(" in colours that can't be drawn");
  if (header.status != jxr::Status::kRead || (header.alpha != 0 && header.alpha != 1)) return fail(damaged);

  // The size it is shown at, and so the size it is read at.
  const PixelSize wanted = Shown(shown, w, h), size = ReadSize(w, h, wanted);
  const auto readBy = until(jxr::ReadWait(w * h));
  const jxr::Answer answer{wanted.width, wanted.height};
  jxr::Result result;
  if (!decoder.Send(&answer, sizeof answer) || !decoder.Receive(&result, sizeof result, readBy)) return fail(damaged);
  if (result.status == jxr::Status::kTooLarge) return fail(", too large to read");
  if (result.status != jxr::Status::kRead || result.width != size.width || result.height != size.height)
    return fail(damaged);
  Surface surface = NewSurface(header.alpha != 0, size.width, size.height);
  if (!surface) return fail(", too large to read");
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface.get()));
  for (int64_t y = 0; y < size.height; ++y) {
    if (!decoder.Receive(data + static_cast<size_t>(y) * stride, static_cast<size_t>(size.width) * 4, readBy))
      return fail(damaged);
  }
  if (!decoder.EndsWell(readBy)) return fail(damaged);
  cairo_surface_mark_dirty(surface.get());
  return {std::move(surface), header.width, header.height};
}

}  // namespace read
}  // namespace ppt::render
