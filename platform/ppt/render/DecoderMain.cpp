// quillon-decoder: reads the pictures whose libraries trust their input, picture after picture,
// for the program that started it (Decoder.h). Before each picture it sets its limits on
// memory and processor time: whatever a damaged picture makes a library do ends here, and the
// program that started it notes the picture and starts another decoder.
#include <glib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/PictureRead.h"

namespace {

using namespace ppt::render;
using namespace ppt::render::read;

constexpr int kCaller = decoder::kExchangeFd;
// A decoder holding more than this, once a picture is read, ends (and the next picture gets a
// new one), well before its memory limit.
constexpr size_t kKeptBytes = size_t{256} << 20;

// Sets the soft limit of `resource` to `value`, within the hard limit the decoder was started
// with; the hard limit stays, so that the next picture may be given more.
void Limit(int resource, uint64_t value) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(value)
                                                   : std::min(limit.rlim_max, static_cast<rlim_t>(value));
  setrlimit(resource, &limit);
}

// Processor time: `seconds` more than the decoder has used so far. Past it the kernel ends the
// decoder (SIGXCPU).
void LimitCpu(int64_t seconds) {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const double spent = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  Limit(RLIMIT_CPU, static_cast<uint64_t>(std::ceil(spent)) + static_cast<uint64_t>(std::max<int64_t>(1, seconds)));
}

// Address space for a picture of `bytes` bytes. Left open under the sanitizers, whose shadow
// memory alone is larger.
void LimitMemory([[maybe_unused]] uint64_t bytes) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  Limit(RLIMIT_AS, decoder::kMemoryBytes + bytes);
#endif
}

bool Send(const void* data, size_t size) { return decoder::SendAll(kCaller, data, size); }
bool Receive(void* data, size_t size) { return decoder::ReceiveAll(kCaller, data, size); }

bool ReadPicture(int fd, std::vector<uint8_t>& bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) return false;
  LimitMemory(static_cast<uint64_t>(st.st_size));
  if (!Allocate([&] { bytes.resize(static_cast<size_t>(st.st_size)); })) return false;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Set when a library logged a warning or worse: what it left behind (a font that can't be
// made, a cache half filled) is not to reach the next picture, so the decoder ends after this
// one and the next picture gets a new decoder.
bool troubled = false;

// (Such as Pango's "failed to create cairo scaled font": cairo keeps the font face it failed
// to size in error, and every later text of that font fails its whole picture.)
GLogWriterOutput OnLog(GLogLevelFlags level, const GLogField*, gsize, gpointer) {
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) troubled = true;
  return G_LOG_WRITER_HANDLED;
}

// The reader of each kind; none for a code that is no kind's.
using Reader = DecodedPicture (*)(const std::vector<uint8_t>&, const ShownFn&, std::string&);
Reader ReaderOf(decoder::Kind kind) {
  switch (kind) {
#define QUILLON_KIND_READER(kind, code, format, name, rule, reader) \
  case decoder::Kind::kind: return reader;
    QUILLON_DECODER_KINDS(QUILLON_KIND_READER)
#undef QUILLON_KIND_READER
  }
  return nullptr;
}

// Reads one picture and tells what came of it; false when the caller has gone.
bool Serve(const decoder::Request& request, int picture) {
  std::vector<uint8_t> bytes;
  const bool read = ReadPicture(picture, bytes);
  close(picture);
  LimitCpu(decoder::kOpeningCpuSeconds);
  const decoder::KindInfo* kind = decoder::FindKind(request.kind);
  bool gone = false;
  // Each size the reader asks for is the caller's to tell, or told already; its processor time
  // follows from it.
  const ShownFn shown = [&](int32_t w, int32_t h) {
    decoder::Answer answer{request.width, request.height};
    if (request.shown == decoder::Shown::kWithin)
      answer = {std::min<int64_t>(w, request.width), std::min<int64_t>(h, request.height)};
    const decoder::Ask ask{decoder::Message::kAsk, w, h};
    if (gone || !Send(&ask, sizeof ask) ||
        (request.shown == decoder::Shown::kAsk && !Receive(&answer, sizeof answer))) {
      gone = true;
      answer = {1, 1};
    }
    const PixelSize size{std::max<int64_t>(1, answer.width), std::max<int64_t>(1, answer.height)};
    LimitCpu(SizesApart(kind->rule, w, h, size, bytes.size()).cpuSeconds);
    return size;
  };
  std::string problem;
  DecodedPicture pic;
  if (!kind) {
    problem = "it is in a format that can't be read";
  } else if (!read) {
    problem = "it is too large to read";
  } else {
    pic = ReaderOf(kind->kind)(bytes, shown, problem);
  }
  if (gone) return false;
  cairo_surface_t* s = pic.surface.get();
  if (!s && problem.empty()) problem = "it can't be read";
  if (problem.size() > decoder::kNoteBytes) problem.resize(decoder::kNoteBytes);
  decoder::Result result;
  result.width = pic.width;
  result.height = pic.height;
  if (s) {
    cairo_surface_flush(s);
    result.readWidth = cairo_image_surface_get_width(s);
    result.readHeight = cairo_image_surface_get_height(s);
    result.alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ? 1 : 0;
  }
  // A picture that can't be read may have left its library in a state of its own; and what the
  // libraries keep of the pictures read so far (libwmf keeps each drawing) is let go by ending.
  const struct mallinfo2 memory = mallinfo2();
  const bool kept = memory.uordblks + memory.hblkhd > kKeptBytes;
  result.ending = troubled || !s || kept ? 1 : 0;
  result.noteLength = static_cast<int32_t>(problem.size());
  if (!Send(&result, sizeof result) || !Send(problem.data(), problem.size())) return false;
  if (s) {
    // The rows of 32-bit pixels lie one after the other.
    const size_t rowBytes = static_cast<size_t>(result.readWidth) * 4;
    if (!Send(cairo_image_surface_get_data(s), rowBytes * static_cast<size_t>(result.readHeight))) return false;
  }
  return result.ending == 0;
}

}  // namespace

// Started as `quillon-decoder PID`, PID being the program that starts it.
int main(int argc, char** argv) {
  // It ends with the program that started it, also when that one is killed: from here on by
  // the kernel, and before here when it is gone already.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 2 || std::to_string(getppid()) != argv[1]) return 1;
  // The interrupts of a terminal are the program's to answer; it ends its decoders itself. It
  // starts the decoder with them blocked, so that none can end it before they are ignored.
  // Suspending the terminal's job (Ctrl-Z) suspends the decoder with it.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
    signal(s, SIG_IGN);
    sigaddset(&interrupts, s);
  }
  sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
  Limit(RLIMIT_CORE, 0);
  // One thread for the drawing library's work: the same pictures drawn the same way, and no
  // threads' stacks in the address space.
  setenv("RAYON_NUM_THREADS", "1", 1);
  g_log_set_writer_func(OnLog, nullptr, nullptr);
  const decoder::Hello hello;
  if (!Send(&hello, sizeof hello)) return 0;
  for (;;) {
    decoder::Request request;
    int picture = -1;
    if (!decoder::TakeRequest(kCaller, request, picture)) return 0;
    if (!Serve(request, picture)) return 0;
  }
}
