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

// How often a wait looks at the stop hook and at the decoder's work, at the least.
constexpr milliseconds kSlice{100};
// The time the exchanges count is this program's own running time: at each look, whether the
// decoder said something or not, the time since the last, but no more than two slices, so that
// a conversion suspended (Ctrl-Z, SIGSTOP) and resumed later counts its suspension as at most
// that, and finds its decoder's answer waiting.
//
// A decoder that neither works (uses processor time) nor says anything for this long of it has
// stalled: it was stopped, or waits for what won't come. That is the decoder's trouble.
constexpr milliseconds kStuckAfter{10'000};
// A picture's exchange takes no more than kBoundFactor times the processor seconds its decoder
// is given, and kBoundMargin more once, of this program's running time: the opening seconds
// from the request on, and from each ask the seconds of the size asked about, as the decoder
// sets its limit from what it used. A decoder uses its seconds in about as many seconds on an
// idle machine; on a busy one of two cores, shared with other work, they take two to three
// times as long, which the factor covers with room to spare; the margin covers starting,
// sending the rows and the slices of the waits. A decoder that ends none the sooner (that
// ignores its limit, or sends its answer by drops, however often they come) is ended, and the
// picture is noted as one that takes too long to read, as one over its processor limit is.
constexpr int64_t kBoundFactor = 4;
constexpr milliseconds kBoundMargin{10'000};
// At most this many decoders run at once; a picture waits for one beyond them.
constexpr size_t kMostDecoders = 4;
// A reader asks for the size shown once; a decoder that asks more often is not believed.
constexpr int kMostAsks = 4;

struct Settings {
  std::mutex mutex;
  std::string program;  // for tests, in place of the decoder
  milliseconds stuck = kStuckAfter;
  double boundScale = 1;  // for tests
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

  int Socket() const { return socket_.Get(); }

  // Whether it said hello, as a new decoder does first, and was of this exchange's version.
  bool Greeted() const { return greeted_; }
  void Greet() { greeted_ = true; }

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

  // Its processor time so far in nanoseconds; -1 when it can't be told.
  int64_t CpuTime() const {
    timespec t{};
    if (cpu_ == -1 || clock_gettime(cpu_, &t) != 0) return -1;
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  }

 private:
  // SIGKILL, the only signal this program sends it.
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
  bool greeted_ = false;
};

// The decoders waiting for a picture, and how many run.
class Pool {
 public:
  static Pool& Get() {
    static Pool* pool = new Pool;  // used by the decoding threads up to the program's end
    return *pool;
  }

  // A decoder waiting for a picture, or a new one; nullptr and the error when none can start,
  // nullptr and `stopped` when pictures are no longer wanted before there was one: the stop
  // hook is asked while it waits for a decoder and before a new one starts, so that none is
  // started after a stop.
  std::unique_ptr<Process> Take(const std::string& program, int& error, bool& stopped) {
    stopped = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        std::unique_ptr<Process> p = std::move(idle_.back());
        idle_.pop_back();
        return p;
      }
      // The hook may let the user interface process its events: asked without the lock.
      lock.unlock();
      stopped = DecodingStopped();
      lock.lock();
      if (stopped) return nullptr;
      if (idle_.empty() && running_ < kMostDecoders) break;
      if (idle_.empty()) free_.wait_for(lock, kSlice);
    }
    ++running_;
    ++started_;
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
  int64_t Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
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
  int64_t started_ = 0;  // decoders started so far
};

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

// What came of a picture's exchange besides its picture or its verdict.
enum class Outcome {
  kDone,       // read, or what kept it from being read is in the picture
  kIdleGone,   // the decoder, which had waited for a picture, had ended: another is taken
  kTrouble,    // the decoder's own trouble: another may be tried
  kNoOther,    // the decoder is missing or of another version: no other is tried
  kStopped,    // the picture is no longer wanted
};

// One picture's exchange with a decoder, which is given back when it can read the next.
class Exchange {
 public:
  // `request` tells the size shown, or `shown` answers the decoder's asks; `decoder` names the
  // decoder in the notes of its trouble.
  Exchange(const Request& request, const KindInfo& kind, const read::ShownFn& shown, const std::string& decoder)
      : request_(request), kind_(kind), shown_(shown), decoder_(decoder) {
    std::lock_guard<std::mutex> lock(Chosen().mutex);
    stuck_ = Chosen().stuck;
    boundScale_ = Chosen().boundScale;
  }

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

  Outcome Came() const { return outcome_; }

 private:
  // Why a wait gave up, or why a decoder's end of the exchange closed.
  enum class Why { kEnded, kStalled, kOverTime, kBroke, kStopped };

  DecodedPicture Talk(int picture, std::string& problem) {
    const bool raster = kind_.rule == Rule::kRaster;
    const std::string kind = kind_.name;
    // A decoder's trouble: the decoder is ended, and the note says what happened to it.
    auto trouble = [&](const char* what, Outcome outcome = Outcome::kTrouble) -> DecodedPicture {
      ending_ = true;
      outcome_ = outcome;
      problem = decoder_ + " " + what;
      return {};
    };
    // What is said when the exchange ended before the picture was read, before it told the
    // picture's size and after. A decoder is only ever sent SIGKILL by this program once it
    // is left: one ended by it was killed from outside (as by the kernel when memory runs
    // short), not by the picture; one that ended by its processor limit (SIGXCPU), by a crash
    // (as when its memory limit fails an allocation) or went over its bound here ended on the
    // picture.
    auto lost = [&](Why why) -> DecodedPicture {
      const int signal = why == Why::kEnded ? p_->EndingSignal() : 0;
      ending_ = true;
      if (why == Why::kStopped) {
        outcome_ = Outcome::kStopped;
        problem = read::kStopped;
      } else if (why == Why::kStalled) {
        return trouble("stopped answering");
      } else if (why == Why::kBroke) {
        return trouble("broke off the exchange");
      } else if (signal == SIGKILL) {
        return trouble("was ended from outside");
      } else if (!p_->Greeted()) {
        return trouble("can't be started");
      } else if (signal == SIGXCPU || why == Why::kOverTime) {
        problem = "its " + kind + (raster ? " takes too long to read" : " takes too long to draw");
      } else if (raster) {
        problem = asked_ ? "it is a " + kind + " of " + read::SizeText(width_, height_) + " whose data is damaged or cut short"
                         : "its " + kind + " header can't be read";
      } else {
        problem = "its " + kind + (asked_ ? " can't be drawn" : " can't be read");
      }
      return {};
    };
    const auto wait = [&] { return Await(); };
    auto receive = [&](void* data, size_t size) { return ReceiveAll(p_->Socket(), data, size, wait); };
    // A new decoder is sent its first picture at once, and then its hello is awaited: its start
    // costs no turn of its own.
    const bool fresh = !p_->Greeted();
    looked_ = Clock::now();
    given_ = Given(kOpeningCpuSeconds);
    if (!SendRequest(p_->Socket(), request_, picture)) {
      // Gone before it was sent a picture: not for the picture's sake.
      if (fresh) return trouble(p_->EndingSignal() == SIGKILL ? "was ended from outside" : "can't be started");
      // Gone while it waited, as an idle one may be: the caller takes another.
      ending_ = true;
      outcome_ = Outcome::kIdleGone;
      return {};
    }
    if (fresh) {
      Hello hello{0, 0};
      if (!receive(&hello, sizeof hello)) return lost(why_);
      // A decoder of a build from before the hello begins with its first picture's ask or result.
      if (hello.magic != kHelloMagic || hello.version != kVersion)
        return trouble("is of another version", Outcome::kNoOther);
      p_->Greet();
    }
    for (int asks = 0;; ++asks) {
      Message message{};
      if (!receive(&message, sizeof message)) return lost(why_);
      if (message == Message::kAsk && asks < kMostAsks) {
        Ask ask;
        if (!receive(&ask.width, sizeof ask - sizeof message)) return lost(why_);
        // A vector picture's own size may be any, its drawing's is bounded.
        const int32_t most = raster ? static_cast<int32_t>(read::kMaxSide) : 1'000'000'000;
        if (ask.width < 1 || ask.height < 1 || ask.width > most || ask.height > most) return lost(Why::kBroke);
        asked_ = true;
        width_ = ask.width, height_ = ask.height;
        PixelSize shown{request_.width, request_.height};
        if (request_.shown == Shown::kAsk) shown = read::Shown(shown_, width_, height_);
        if (request_.shown == Shown::kWithin)
          shown = {std::min<int64_t>(width_, request_.width), std::min<int64_t>(height_, request_.height)};
        answer_ = {std::max<int64_t>(1, shown.width), std::max<int64_t>(1, shown.height)};
        // The decoder's new limit, from what it used so far: so is the bound, from here. What it
        // used past what it was given came out of the margin, which it is not given again.
        given_ = std::min(elapsed_, given_) +
                 Given(read::SizesApart(kind_.rule, width_, height_, {answer_.width, answer_.height}).cpuSeconds);
        if (request_.shown == Shown::kAsk && !SendAll(p_->Socket(), &answer_, sizeof answer_, MSG_DONTWAIT))
          return lost(Why::kEnded);
        continue;
      }
      if (message != Message::kResult) return lost(Why::kBroke);
      Result result;
      if (!receive(&result.width, sizeof result - sizeof message)) return lost(why_);
      if (result.noteLength < 0 || result.noteLength > kNoteBytes || (result.ending != 0 && result.ending != 1) ||
          (result.alpha != 0 && result.alpha != 1))
        return lost(Why::kBroke);
      std::string note(static_cast<size_t>(result.noteLength), '\0');
      if (!receive(note.data(), note.size())) return lost(why_);
      ending_ = result.ending != 0;
      if (result.readWidth == 0 && result.readHeight == 0) {
        problem = PlainNote(note) ? note : "its " + kind + " can't be read";
        ending_ = true;
        return {};
      }
      // Read at the size it was asked for, as its kind reads it.
      const bool ownSize = raster ? result.width == width_ && result.height == height_
                                  : result.width >= 1 && result.height >= 1 && result.width <= read::kMaxSide &&
                                        result.height <= read::kMaxSide;
      if (!asked_ || !ownSize) return lost(Why::kBroke);
      const PixelSize size = read::SizesApart(kind_.rule, width_, height_, {answer_.width, answer_.height}).read;
      if (result.readWidth != size.width || result.readHeight != size.height) return lost(Why::kBroke);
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
      if (static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) != rowBytes) return lost(Why::kBroke);
      if (!receive(data, rowBytes * static_cast<size_t>(size.height))) return lost(why_);
      cairo_surface_mark_dirty(surface.get());
      return {std::move(surface), result.width, result.height};
    }
  }

  // The running time of a decoder given `cpuSeconds` of processor time, without the margin.
  Clock::duration Given(int64_t cpuSeconds) const { return Scaled(std::chrono::seconds(kBoundFactor * cpuSeconds)); }
  Clock::duration Scaled(Clock::duration d) const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, Clock::period>(d) * boundScale_);
  }

  // Until the decoder has something to say or has ended (true); false, with why_, when it
  // stalls, goes over its bound or the picture is no longer wanted. Both count this program's
  // running time at every look (kSlice), also when the decoder has said something; what it says
  // and the processor time it uses show it hasn't stalled.
  bool Await() {
    for (;;) {
      if (DecodingStopped()) return why_ = Why::kStopped, false;
      pollfd ready = {p_->Socket(), POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(kSlice.count()));
      if (polled < 0 && errno != EINTR) return why_ = Why::kEnded, false;
      const Clock::time_point now = Clock::now();
      const Clock::duration slice = std::min<Clock::duration>(now - looked_, 2 * kSlice);
      looked_ = now;
      elapsed_ += slice;
      idle_ += slice;
      if (polled > 0) idle_ = {};
      if (const int64_t cpu = p_->CpuTime(); cpu != worked_) worked_ = cpu, idle_ = {};
      if (elapsed_ >= given_ + Scaled(kBoundMargin)) return why_ = Why::kOverTime, false;
      if (polled > 0) return true;  // the receive finds what it is
      if (idle_ >= stuck_) return why_ = Why::kStalled, false;
    }
  }

  const Request request_;
  const KindInfo& kind_;
  const read::ShownFn& shown_;
  const std::string& decoder_;
  milliseconds stuck_;
  // This program's running time since the request, and the part of it the decoder is given;
  // the time it neither worked nor said anything, and its processor time then.
  Clock::duration elapsed_{}, given_{}, idle_{};
  Clock::time_point looked_;
  int64_t worked_ = -1;
  double boundScale_ = 1;
  std::unique_ptr<Process> p_;
  Outcome outcome_ = Outcome::kDone;
  Why why_ = Why::kEnded;  // a receive that fails without a wait that gave up: the decoder ended
  bool asked_ = false, ending_ = false;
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
  if (program.empty()) Chosen().boundScale = 1;
}

void ScaleBoundForTests(double scale) {
  std::lock_guard<std::mutex> lock(Chosen().mutex);
  Chosen().boundScale = scale;
}

int64_t PicturesDecoded() {
  std::lock_guard<std::mutex> lock(Chosen().mutex);
  return Chosen().pictures;
}

size_t RunningDecoders() { return Pool::Get().Running(); }

int64_t DecodersStarted() { return Pool::Get().Started(); }

void EndIdleDecoders() { Pool::Get().EndIdle(); }

}  // namespace decoder

namespace read {

const char* const kStopped = "its decoding was stopped";

DecodedPicture DecodeApart(const decoder::Request& request, const std::vector<uint8_t>& bytes, const ShownFn& shown,
                           std::string& problem, bool& decoderTrouble) {
  using namespace decoder;
  decoderTrouble = false;
  // A kind that is none is refused here, never sent as another.
  const KindInfo* kind = FindKind(request.kind);
  if (!kind) {
    problem = "it is in a format that can't be read";
    return {};
  }
  std::string program;
  {
    std::lock_guard<std::mutex> lock(Chosen().mutex);
    program = Chosen().program;
    ++Chosen().pictures;
  }
  if (program.empty()) program = FoundProgram();
  const std::string decoderName = std::string("the program ") + kProgramName + " that reads " + kind->name + " pictures";
  if (DecodingStopped()) {
    problem = kStopped;
    return {};
  }
  const Fd picture(PictureFile(bytes));
  if (picture.Get() < 0) {
    problem = "it is too large to read";
    return {};
  }
  // A decoder's trouble is tried once more with another decoder. A decoder that waited may
  // have ended meanwhile: then the picture goes to another, which is not counted; they are a
  // few (kMostDecoders), and then a new one is started.
  int troubles = 0;
  for (size_t idleGone = 0;;) {
    int error = program.empty() ? ENOENT : 0;
    bool stopped = false;
    std::unique_ptr<Process> p = error == 0 ? Pool::Get().Take(program, error, stopped) : nullptr;
    if (stopped) {
      problem = kStopped;
      return {};
    }
    Outcome came = Outcome::kTrouble;
    DecodedPicture pic;
    if (!p) {
      problem = decoderName + (error == ENOENT ? " is missing" : " can't be started");
      if (error == ENOENT) came = Outcome::kNoOther;
    } else {
      Exchange exchange(request, *kind, shown, decoderName);
      pic = exchange.Run(Pool::Get(), std::move(p), picture.Get(), problem);
      came = exchange.Came();
    }
    if (came == Outcome::kIdleGone && ++idleGone <= kMostDecoders) continue;
    if (came == Outcome::kIdleGone) came = Outcome::kTrouble, problem = decoderName + " was ended from outside";
    if (came == Outcome::kTrouble && ++troubles < 2) continue;
    decoderTrouble = came == Outcome::kTrouble || came == Outcome::kNoOther;
    return pic;
  }
}

}  // namespace read
}  // namespace ppt::render
