// The pictures decoded apart, by quillon-decoder (Decoder.h): here the decoders are found,
// started, kept, answered and checked, and their rows taken into the pictures. Pictures may be
// decoded side by side, each by a decoder of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/ppt/render/PictureRead.h"

extern char** environ;

namespace ppt::render {
namespace decoder {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks at the stop hook and at the decoder's work.
constexpr milliseconds kSlice{100};
// A decoder that neither works (uses processor time) nor says anything for this long, counting
// only the time this program was running, is stuck. One that works is ended by its own limit.
constexpr milliseconds kStuckAfter{10'000};
// At most this many decoders run at once; a picture waits for one beyond them.
constexpr size_t kMostDecoders = 4;
// A reader asks for the size shown once; a decoder that asks more often is not believed.
constexpr int kMostAsks = 4;

struct Settings {
  std::mutex mutex;
  std::string program;  // for tests, in place of the decoder
  milliseconds stuck = kStuckAfter;
  int64_t pictures = 0;
};
Settings& Chosen() {
  static Settings* settings = new Settings;  // used by the decoding threads up to the program's end
  return *settings;
}

// The decoder beside this library (or program), else the one of the build the library was made
// in; empty when neither is there. Never looked for on the PATH.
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
    return access(QUILLON_DECODER, X_OK) == 0 ? std::string(QUILLON_DECODER) : std::string();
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
  int Release() { return std::exchange(fd_, -1); }
  // Moved above the descriptor the decoder is given, so that its own can be put in its place.
  bool AboveTheDecoders() {
    if (fd_ > kExchangeFd) return true;
    if (fd_ < 0) return false;
    Reset(fcntl(fd_, F_DUPFD_CLOEXEC, kExchangeFd + 1));
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// Starts the decoders. A decoder ends when the thread that started it ends (its parent-death
// signal follows the thread), so they are all started by one thread of this program's own
// that lives as long as the program.
class Starter {
 public:
  static Starter& Get() {
    static Starter* starter = new Starter;  // its thread runs up to the program's end
    return *starter;
  }

  // Starts `program` with `socket` as its descriptor 3; 0 and its process, or the error.
  int Start(const std::string& program, int socket, pid_t& pid) {
    std::lock_guard<std::mutex> one(oneAtATime_);
    std::unique_lock<std::mutex> lock(mutex_);
    int error = 0;
    job_ = [&] { error = Spawn(program, socket, pid); };
    ready_.notify_all();
    ready_.wait(lock, [&] { return !job_; });
    return error;
  }

 private:
  Starter() { std::thread([this] { Run(); }).detach(); }

  void Run() {
    // The program's signals are for its other threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return static_cast<bool>(job_); });
      job_();
      job_ = nullptr;
      ready_.notify_all();
    }
  }

  // Its standard input, output and error nothing, the socket its descriptor 3; no other
  // descriptor of this program. Signals as a new program has them, but the interrupts, which
  // it ignores once it runs, blocked until then; in this program's process group, so that
  // suspending the job suspends it too.
  static int Spawn(const std::string& program, int socket, pid_t& pid) {
    // A program started with SIGCHLD ignored (or that ignores it since) has its children reaped
    // by the kernel: a decoder's end could not be waited for, and its process number could be
    // another's by the time it is ended. Its children are waited for here, so it takes the
    // default.
    struct sigaction current {};
    sigaction(SIGCHLD, nullptr, &current);
    if ((current.sa_flags & SA_NOCLDWAIT) != 0 || ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigemptyset(&standard.sa_mask);
      sigaction(SIGCHLD, &standard, nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, socket, kExchangeFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kExchangeFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts, all;
    sigemptyset(&interrupts);
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) sigaddset(&interrupts, s);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &interrupts);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = program, parent = std::to_string(getpid());
    char* argv[] = {name.data(), parent.data(), nullptr};
    const int started = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) pid = -1;
    return started;
  }

  std::mutex oneAtATime_, mutex_;
  std::condition_variable ready_;
  std::function<void()> job_;
};

// One decoder. It is ended (SIGKILL) and waited for when it is left, unless it was given back.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { End(); }

  // 0, or the error that kept it from starting.
  int Start(const std::string& program) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    socket_.Reset(ends[0]);
    Fd theirs(ends[1]);
    if (!socket_.AboveTheDecoders() || !theirs.AboveTheDecoders()) return errno;
    const int started = Starter::Get().Start(program, theirs.Get(), pid_);
    if (started == 0 && clock_getcpuclockid(pid_, &cpu_) != 0) cpu_ = -1;
    return started;
  }

  // Sends the request with the picture's bytes; false when the decoder is gone.
  bool Send(const Request& request, int picture) {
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
    do n = sendmsg(socket_.Get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == sizeof request;
  }

  // An answer is a few bytes into a socket the decoder empties: it never waits, and a decoder
  // that is gone makes it fail, not raise SIGPIPE.
  bool Send(const void* data, size_t size) {
    return send(socket_.Get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(size);
  }

  enum class Got { kAll, kEnded, kStuck, kStopped };

  // Reads exactly `size` bytes, waiting while the decoder works.
  Got Receive(void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = recv(socket_.Get(), p, size, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        if (const Got waited = Await(); waited != Got::kAll) return waited;
        continue;
      }
      if (n <= 0) return Got::kEnded;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return Got::kAll;
  }

  // The signal that ended a decoder whose end of the exchange closed, 0 when it wasn't one;
  // the decoder is ended too.
  int EndingSignal() {
    int status = 0;
    for (int tries = 0; pid_ > 0 && tries < 100; ++tries) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done < 0 && errno == EINTR) continue;
      if (done != 0) {
        pid_ = -1;
        return done > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
    End();
    return 0;
  }

 private:
  // Until the decoder has something to say or has ended (kAll), is stuck, or the picture is no
  // longer wanted. The wait counts only the time this program runs: a program suspended, and
  // resumed later, finds its decoder's answer waiting.
  Got Await() {
    milliseconds idle{0}, stuck;
    {
      std::lock_guard<std::mutex> lock(Chosen().mutex);
      stuck = Chosen().stuck;
    }
    int64_t worked = -1;
    for (;;) {
      if (DecodingStopped()) return Got::kStopped;
      const Clock::time_point before = Clock::now();
      pollfd ready = {socket_.Get(), POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(kSlice.count()));
      if (polled > 0) return Got::kAll;
      if (polled < 0 && errno != EINTR) return Got::kEnded;
      idle += std::min(std::chrono::duration_cast<milliseconds>(Clock::now() - before), 2 * kSlice);
      if (const int64_t now = CpuTime(); now != worked) worked = now, idle = milliseconds(0);
      if (idle >= stuck) return Got::kStuck;
    }
  }

  int64_t CpuTime() const {
    timespec t{};
    if (cpu_ == -1 || clock_gettime(cpu_, &t) != 0) return -1;
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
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
  clockid_t cpu_ = -1;
  Fd socket_;
};

// The decoders waiting for a picture, and how many run.
class Pool {
 public:
  static Pool& Get() {
    static Pool* pool = new Pool;  // used by the decoding threads up to the program's end
    return *pool;
  }

  // A decoder waiting for a picture, or a new one; nullptr and the error when none can start.
  std::unique_ptr<Process> Take(const std::string& program, int& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [&] { return !idle_.empty() || running_ < kMostDecoders; });
    if (!idle_.empty()) {
      std::unique_ptr<Process> p = std::move(idle_.back());
      idle_.pop_back();
      return p;
    }
    ++running_;
    lock.unlock();
    auto p = std::make_unique<Process>();
    error = p->Start(program);
    if (error == 0) return p;
    Drop(std::move(p));
    return nullptr;
  }

  // A decoder that waits for the next picture.
  void Give(std::unique_ptr<Process> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(p));
    free_.notify_one();
  }

  // A decoder ended.
  void Drop(std::unique_ptr<Process> p) {
    p.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    free_.notify_one();
  }

  size_t Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

  void EndIdle() {
    std::vector<std::unique_ptr<Process>> ending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending.swap(idle_);
      running_ -= ending.size();
      free_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Process>> idle_;
  size_t running_ = 0;
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kJxr: return "JPEG XR";
    case Kind::kSvg: return "SVG";
    case Kind::kEmf: return "EMF";
    case Kind::kWmf: return "WMF";
  }
  return "picture";
}

// A note as the decoder tells it, when it is plain text.
bool PlainNote(const std::string& note) {
  return !note.empty() && std::all_of(note.begin(), note.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A memory file holding the bytes, closed on exec; -1 when it can't be made.
int PictureFile(const std::vector<uint8_t>& bytes) {
  Fd file(memfd_create("quillon-picture", MFD_CLOEXEC));
  if (file.Get() < 0) return -1;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(file.Get(), bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    at += static_cast<size_t>(n);
  }
  return file.Release();
}

// One picture's exchange with a decoder, which is given back when it can read the next.
class Exchange {
 public:
  // `request` tells the size shown, or `shown` answers the decoder's asks.
  Exchange(const Request& request, const read::ShownFn& shown) : request_(request), shown_(shown) {}

  DecodedPicture Run(Pool& pool, std::unique_ptr<Process> p, int picture, std::string& problem) {
    p_ = std::move(p);
    DecodedPicture pic = Talk(picture, problem);
    if (p_ && !ending_) {
      pool.Give(std::move(p_));
    } else if (p_) {
      pool.Drop(std::move(p_));
    }
    return pic;
  }

 private:
  DecodedPicture Talk(int picture, std::string& problem) {
    const std::string kind = KindName(request_.kind);
    // What is said of a picture whose decoder ended (crashed, ran out of memory or time) or was
    // stuck: before it told the picture's size, and after.
    auto lost = [&](Process::Got got) -> DecodedPicture {
      const int signal = got == Process::Got::kEnded ? p_->EndingSignal() : 0;
      ending_ = true;
      if (got == Process::Got::kStopped) {
        problem = read::kStopped;
      } else if (signal == SIGXCPU) {
        problem = "its " + kind + (request_.kind == Kind::kJxr ? " takes too long to read" : " takes too long to draw");
      } else if (request_.kind == Kind::kJxr) {
        problem = asked_ ? "it is a JPEG XR of " + read::SizeText(width_, height_) + " whose data is damaged or cut short"
                         : "its JPEG XR header can't be read";
      } else {
        problem = "its " + kind + (asked_ ? " can't be drawn" : " can't be read");
      }
      return {};
    };
    auto lie = [&]() -> DecodedPicture { return lost(Process::Got::kStuck); };
    if (!p_->Send(request_, picture)) {  // gone while it waited: the caller tries another
      ending_ = true;
      return {};
    }
    sent_ = true;
    for (int asks = 0;; ++asks) {
      Message message{};
      if (const auto got = p_->Receive(&message, sizeof message); got != Process::Got::kAll) return lost(got);
      if (message == Message::kAsk && asks < kMostAsks) {
        Ask ask;
        if (const auto got = p_->Receive(&ask.width, sizeof ask - sizeof message); got != Process::Got::kAll) return lost(got);
        // A vector picture's own size may be any, its drawing's is bounded.
        const int32_t most = request_.kind == Kind::kJxr ? static_cast<int32_t>(read::kMaxSide) : 1'000'000'000;
        if (ask.width < 1 || ask.height < 1 || ask.width > most || ask.height > most) return lie();
        asked_ = true;
        width_ = ask.width, height_ = ask.height;
        PixelSize shown{request_.width, request_.height};
        if (request_.shown == Shown::kAsk) shown = read::Shown(shown_, width_, height_);
        if (request_.shown == Shown::kWithin)
          shown = {std::min<int64_t>(width_, request_.width), std::min<int64_t>(height_, request_.height)};
        answer_ = {std::max<int64_t>(1, shown.width), std::max<int64_t>(1, shown.height)};
        if (request_.shown == Shown::kAsk && !p_->Send(&answer_, sizeof answer_)) return lost(Process::Got::kEnded);
        continue;
      }
      if (message != Message::kResult) return lie();
      Result result;
      if (const auto got = p_->Receive(&result.width, sizeof result - sizeof message); got != Process::Got::kAll) return lost(got);
      if (result.noteLength < 0 || result.noteLength > kNoteBytes || (result.ending != 0 && result.ending != 1) ||
          (result.alpha != 0 && result.alpha != 1))
        return lie();
      std::string note(static_cast<size_t>(result.noteLength), '\0');
      if (const auto got = p_->Receive(note.data(), note.size()); got != Process::Got::kAll) return lost(got);
      ending_ = result.ending != 0;
      if (result.readWidth == 0 && result.readHeight == 0) {
        problem = PlainNote(note) ? note : "its " + kind + " can't be read";
        ending_ = true;
        return {};
      }
      // Read at the size it was asked for, as its kind reads it.
      const bool ownSize = request_.kind == Kind::kJxr ? result.width == width_ && result.height == height_
                                               : result.width >= 1 && result.height >= 1 &&
                                                     result.width <= read::kMaxSide && result.height <= read::kMaxSide;
      if (!asked_ || !ownSize) return lie();
      const PixelSize shown{answer_.width, answer_.height};
      const PixelSize size = request_.kind == Kind::kJxr ? read::ReadSize(width_, height_, shown)
                                                 : read::DrawSize(width_, height_, [&](int32_t, int32_t) { return shown; });
      if (result.readWidth != size.width || result.readHeight != size.height) return lie();
      Surface surface = read::NewSurface(result.alpha != 0, size.width, size.height);
      if (!surface) {
        // The rows can't be taken; the decoder is ended with them.
        problem = "its " + kind + " is too large to read";
        ending_ = true;
        return {};
      }
      // The rows of 32-bit pixels lie one after the other, as they come.
      uint8_t* data = cairo_image_surface_get_data(surface.get());
      const size_t rowBytes = static_cast<size_t>(size.width) * 4;
      if (static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) != rowBytes) return lie();
      const auto got = p_->Receive(data, rowBytes * static_cast<size_t>(size.height));
      if (got != Process::Got::kAll) return lost(got);
      cairo_surface_mark_dirty(surface.get());
      return {std::move(surface), result.width, result.height};
    }
  }

 public:
  bool Sent() const { return sent_; }

 private:
  const Request request_;
  const read::ShownFn& shown_;
  std::unique_ptr<Process> p_;
  bool sent_ = false, asked_ = false, ending_ = false;
  int32_t width_ = 0, height_ = 0;
  Answer answer_;
};

}  // namespace

void UseDecoderForTests(const std::string& program, milliseconds stuck) {
  Pool::Get().EndIdle();
  read::ForgetChecks();
  std::lock_guard<std::mutex> lock(Chosen().mutex);
  Chosen().program = program;
  Chosen().stuck = program.empty() ? kStuckAfter : stuck;
}

int64_t PicturesDecoded() {
  std::lock_guard<std::mutex> lock(Chosen().mutex);
  return Chosen().pictures;
}

size_t RunningDecoders() { return Pool::Get().Running(); }

void EndIdleDecoders() { Pool::Get().EndIdle(); }

}  // namespace decoder

namespace read {

const char* const kStopped = "its decoding was stopped";

DecodedPicture DecodeApart(const decoder::Request& request, const std::vector<uint8_t>& bytes, const ShownFn& shown,
                           std::string& problem) {
  using namespace decoder;
  const Kind kind = request.kind;
  std::string program;
  {
    std::lock_guard<std::mutex> lock(Chosen().mutex);
    program = Chosen().program;
    ++Chosen().pictures;
  }
  if (program.empty()) program = FoundProgram();
  const std::string decoderName = std::string("the program ") + kProgramName + " that reads " + KindName(kind) + " pictures";
  if (DecodingStopped()) {
    problem = kStopped;
    return {};
  }
  const Fd picture(PictureFile(bytes));
  if (picture.Get() < 0) {
    problem = "it is too large to read";
    return {};
  }
  // A decoder that waited may have ended meanwhile: then the picture goes to a new one.
  for (int tries = 0; tries < 2; ++tries) {
    int error = program.empty() ? ENOENT : 0;
    std::unique_ptr<Process> p = error == 0 ? Pool::Get().Take(program, error) : nullptr;
    if (!p) {
      problem = decoderName + (error == ENOENT ? " is missing" : " can't be started");
      return {};
    }
    Exchange exchange(request, shown);
    DecodedPicture pic = exchange.Run(Pool::Get(), std::move(p), picture.Get(), problem);
    if (exchange.Sent()) return pic;
  }
  problem = decoderName + " can't be started";
  return {};
}

}  // namespace read
}  // namespace ppt::render
