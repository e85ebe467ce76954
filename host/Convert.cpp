#include "host/Convert.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/com/ObjectFactory.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"
#include "tags/Register.h"

namespace host {

namespace {

std::string Hex(int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(number));
  return text;
}

// Shows the conversion's events on the terminal and answers its questions.
class TerminalClient : public core::EngineEvents {
 public:
  TerminalClient(const ConvertOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override {
    using namespace core;
    switch (code) {
      case SM_PERFORMING_INITIAL_TASKS:
        if (!preparing_) Line("Preparing the presentation");
        preparing_ = true;
        break;
      case SM_BEGIN_PROCESSING_MASTER_SLIDES: Line("Master slides"); break;
      case SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS: Line("Slide backgrounds"); break;
      case SM_BEGIN_CONVERSION: slides_ = scale; break;
      case SM_BEGIN_SLIDE: Progress(value, scale); break;
      case SM_BEGIN_WRITING_MOVIE: Line("Writing the movie"); break;
      case SM_PERFORMING_FINAL_PROCESSES: Line("Packaging"); break;
      // A stopped or failed conversion ends with its restore too: "Done" waits for the end.
      case SM_END_CONVERSION: ended_ = true; break;
      case SM_CONVERSION_ABEND: failed_ = true; Line("The conversion failed."); break;
      case SM_CANCEL_GRACEFULLY: failed_ = true; Line("The conversion was cancelled."); break;
      default: break;
    }
  }

  void InfoMsg(core::euInfoMsg code, const vb::Variant& value) override {
    const std::string text = value.ToString();
    if (code == core::IM_LINKED_FILE_INACCESSIBLE || code == core::IM_INVALID_AUDIO_FILE) {
      EndBar();
      const bool cancel = options_.cancelOnQuestion;
      out_ << "question: " << text << " -> " << (cancel ? "Cancel" : "OK") << "\n";
      if (startup_) startup_->UserResponse(cancel ? core::UserCancel : core::UserOK);
      return;
    }
    EndBar();
    out_ << "note: " << text << "\n";
  }

  void ErrorMsg(int32_t number, const std::string& description) override {
    EndBar();
    errors_ += 1;
    err_ << "error: " << (description.empty() ? "the conversion stopped" : description) << " ("
         << Hex(number) << ")\n";
  }

  void SetStartup(core::Startup* startup) { startup_ = startup; }
  int errors() const { return errors_; }
  bool failed() const { return failed_; }
  void EndBar() {
    if (barShown_) out_ << "\n";
    barShown_ = false;
  }
  // Once the outputs have their names: "Done" for a conversion that ended neither failed nor
  // cancelled.
  void Finish() {
    EndBar();
    if (ended_ && !failed_ && errors_ == 0) Line("Done");
  }

 private:
  void Line(const std::string& text) {
    EndBar();
    out_ << text << "\n";
  }

  void Progress(int32_t slide, int32_t scale) {
    if (scale <= 0) scale = slides_;
    if (!options_.progressBar) {
      out_ << "Slide " << slide << " of " << scale << "\n";
      return;
    }
    constexpr int kWidth = 30;
    const int filled = scale > 0 ? static_cast<int>(static_cast<int64_t>(kWidth) * slide / scale) : 0;
    out_ << "\r[" << std::string(static_cast<size_t>(std::min(filled, kWidth)), '#')
         << std::string(static_cast<size_t>(kWidth - std::min(filled, kWidth)), '.') << "] slide "
         << slide << " of " << scale << std::flush;
    barShown_ = true;
  }

  const ConvertOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  core::Startup* startup_ = nullptr;
  int32_t slides_ = 0;
  int errors_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  bool barShown_ = false;
  bool preparing_ = false;
};

// One file the command writes: where it was asked for, the file it resolves to (links
// followed), and the temporary sibling it is written to before it takes the final name.
struct Output {
  std::string option;  // "-o", "--package", ...
  std::string asked;
  std::string target;
  std::string part;
  bool program = false;
};

// A file's identity: its device and inode when it exists, else its resolved path.
struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  bool operator==(const FileId& other) const {
    if (exists && other.exists) return device == other.device && inode == other.inode;
    return exists == other.exists && path == other.path;
  }
};

FileId IdOf(const std::string& path) {
  FileId id;
  id.path = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
  }
  return id;
}

// The path with every link of its existing part followed, absolute and without "." or "..".
std::string Resolved(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  return resolved.string();
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Checks every output before the conversion: each can be written in its folder, none is the
// presentation, no two are one file. False, with the reason shown, when one can't be written.
bool CheckOutputs(const std::string& deck, std::vector<Output>& outputs, std::ostream& err) {
  const FileId deckId = IdOf(deck);
  for (size_t i = 0; i < outputs.size(); ++i) {
    Output& output = outputs[i];
    output.target = Resolved(output.asked);
    const std::string name = output.option + " " + Quoted(output.asked);
    struct stat info {};
    if (::stat(output.target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      err << "error: " << name << " is a folder, not a file\n";
      return false;
    }
    const std::string folder = std::filesystem::path(output.target).parent_path().string();
    const bool found = ::stat(folder.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      err << "error: " << name << " can't be written: " << Quoted(folder)
          << (found ? " is not a folder" : " doesn't exist") << "\n";
      return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      err << "error: " << name << " can't be written in the folder " << Quoted(folder) << ": "
          << std::strerror(errno) << "\n";
      return false;
    }
    const FileId id = IdOf(output.target);
    if (id == deckId) {
      err << "error: " << name << " is the presentation itself; it would be overwritten\n";
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (IdOf(outputs[j].target) == id) {
        err << "error: " << name << " and " << outputs[j].option << " " << Quoted(outputs[j].asked)
            << " are the same file\n";
        return false;
      }
    }
  }
  return true;
}

// The mode a new file of the user gets: read-write (and executable for a program) as the
// umask allows.
mode_t NewFileMode(bool program) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (program ? 0777 : 0666) & ~mask;
}

// Makes the empty temporary sibling of the output's final file. False, reported, when it can't.
bool MakePart(Output& output, std::ostream& err) {
  const std::filesystem::path target(output.target);
  std::string part = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(part.data());
  if (fd < 0) {
    err << "error: " << output.asked << " can't be written: " << std::strerror(errno) << "\n";
    return false;
  }
  ::close(fd);
  output.part = part;
  return true;
}

void RemoveParts(std::vector<Output>& outputs) {
  for (Output& output : outputs) {
    if (!output.part.empty()) ::unlink(output.part.c_str());
    output.part.clear();
  }
}

// The signals that stop a conversion: an interrupt (Ctrl-C), a termination, a hang-up (the
// terminal closed, a remote session dropped) and a quit (Ctrl-\).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
using SignalActions = std::array<struct sigaction, std::size(kStopSignals)>;

// The signal that asked the running conversion to stop, 0 while none did. Any thread may take
// the signal, the worker threads too.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

// Makes each stop signal only noted; the handling from before goes to `old` when given. A call
// the signal interrupts goes on: nothing stops but through the engine. A signal that is ignored
// stays ignored: one the program was started with ignored is not meant for it (a hang-up under
// nohup, an interrupt or a quit in a background job of a script).
void NoteSignals(SignalActions* old) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction current {};
    ::sigaction(kStopSignals[i], nullptr, &current);
    if (old) (*old)[i] = current;
    const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

// For the life of a conversion, from before anything of it is made: a stop signal is only
// noted; once the engine is there, its yield hook passes the signal on as the engine's own
// cancel at its next test point.
class CancelOnSignals {
 public:
  CancelOnSignals() { NoteSignals(&old_); }
  ~CancelOnSignals() {
    if (hooked_) win::SetDoEventsHook(previous_);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &old_[i], nullptr);
    stopSignal = 0;  // answered by this conversion
  }
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

  void CancelThrough(core::Startup& startup) {
    previous_ = win::SetDoEventsHook({});
    hooked_ = true;
    win::SetDoEventsHook([this, &startup] {
      if (previous_) previous_();
      if (stopSignal != 0 && !cancelled_) {
        cancelled_ = true;
        startup.CancelConversion();
      }
    });
  }

  // The signal received, 0 when none came.
  int signal() const { return stopSignal; }

 private:
  SignalActions old_{};
  win::DoEventsHook previous_;
  bool hooked_ = false;
  bool cancelled_ = false;
};

TestPointHook testPointHook = nullptr;

void TestPoint(const char* point) {
  if (testPointHook) testPointHook(point);
}

// Two conversions that name one output file take turns, so that the outputs of each stay one
// set: from the output check to the last rename a conversion holds a lock per output, on a file
// in the user's private temporary folder named after the output's resolved path. The locks are
// taken in the order of those names, so two runs naming the same files in other orders can't
// wait for each other; the holder removes its lock files as it lets them go.
class OutputLocks {
 public:
  OutputLocks() = default;
  OutputLocks(const OutputLocks&) = delete;
  OutputLocks& operator=(const OutputLocks&) = delete;
  ~OutputLocks() {
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
      ::unlink(held->path.c_str());
      ::close(held->fd);
    }
  }

  // Takes the lock of every output, waiting while another conversion holds one (saying so once
  // for each). 0 when all are held, the stop signal that came while waiting, or -1 (reported)
  // when a lock can't be had.
  int Take(const std::vector<Output>& outputs, std::ostream& err) {
    std::map<std::string, const Output*> wanted;  // lock file -> the output it is for
    try {
      const std::string base = win::GetTempPath();
      for (const Output& output : outputs) wanted.emplace(base + LockName(output.target), &output);
    } catch (const vb::ErrObject& error) {
      err << "error: " << error.Description << "\n";
      return -1;
    }
    for (const auto& [path, output] : wanted) {
      bool told = false;
      for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return Refused(*output, errno, err);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
          if (errno == EINTR) continue;
          if (errno != EWOULDBLOCK) {
            const int why = errno;
            ::close(fd);
            return Refused(*output, why, err);
          }
          if (!told) {
            err << "quillon: waiting for another conversion that writes " << Quoted(output->asked) << "\n"
                << std::flush;
            told = true;
          }
          if (stopSignal != 0) {
            ::close(fd);
            return stopSignal;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The lock file taken must still have its name: the holder before removes it as it
        // lets it go, and the next one makes it anew.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
          held_.push_back({path, fd});
          break;
        }
        ::close(fd);
      }
    }
    return 0;
  }

 private:
  struct Held {
    std::string path;
    int fd;
  };

  static int Refused(const Output& output, int why, std::ostream& err) {
    err << "error: " << output.option << " " << Quoted(output.asked)
        << " can't be locked for this conversion: " << std::strerror(why) << "\n";
    return -1;
  }

  // "output-" and a 64-bit FNV-1a hash of the path in hexadecimal, ".lock".
  static std::string LockName(const std::string& target) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : target) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "output-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
  }

  std::vector<Held> held_;
};

// Copies the file into the existing file `target`: 0, or the error number of the call that
// failed (a full disk is ENOSPC).
int CopyInto(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int failed = errno;
    ::close(in);
    return failed;
  }
  int failed = 0;
  char buffer[1 << 16];
  while (failed == 0) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) failed = errno;
      break;
    }
    for (ssize_t done = 0; done < n && failed == 0;) {
      const ssize_t m = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (m < 0 && errno != EINTR) failed = errno;
      if (m > 0) done += m;
    }
  }
  if (failed == 0 && ::fsync(out) != 0) failed = errno;
  if (::close(out) != 0 && failed == 0) failed = errno;
  ::close(in);
  return failed;
}

// Writes every output to its temporary sibling from the conversion's package. False, reported,
// when one can't be written.
bool WriteParts(core::Startup& startup, const TerminalClient& client, const std::string& package,
                std::vector<Output>& outputs, std::ostream& err) {
  const std::map<std::string, const char*> entries = {{"-o", "SWF"}, {"--map", "TXT"}, {"--toc", "TOC"}};
  for (Output& output : outputs) {
    if (!MakePart(output, err)) return false;
    bool written = false;
    std::string why;
    if (output.program) {
      // The writer reports its own failures in a message box and answers False in every
      // case: a program in the empty sibling is the sign of success.
      const int before = client.errors();
      startup.SaveAsExe(output.part);
      std::error_code ec;
      written = client.errors() == before && std::filesystem::file_size(output.part, ec) > 0 && !ec;
      if (!written) why = "the self-running program was not written";
    } else if (output.option == "--package") {
      const int failed = CopyInto(package, output.part);
      written = failed == 0;
      if (failed) why = std::strerror(failed);
    } else {
      written = pack::GetFileDisk(package, entries.at(output.option), output.part) == 1;
      if (!written) why = pack::LastResError();
    }
    if (written && ::chmod(output.part.c_str(), NewFileMode(output.program)) != 0) {
      written = false;
      why = std::strerror(errno);
    }
    if (!written) {
      err << "error: " << output.asked << " can't be written: " << why << "\n";
      return false;
    }
  }
  return true;
}

// Gives each written sibling its final name. False, reported, when one can't be renamed.
bool CommitParts(std::vector<Output>& outputs, std::ostream& err) {
  bool ok = true;
  for (Output& output : outputs) {
    if (::rename(output.part.c_str(), output.target.c_str()) == 0) {
      output.part.clear();
      if (&output == &outputs.front()) TestPoint("renaming");
      continue;
    }
    err << "error: " << output.asked << " can't be written: " << std::strerror(errno) << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace

std::string Usage() {
  return "usage: quillon convert DECK -o OUT.swf [--package P] [--map M] [--toc T] [--exe E]\n"
         "                       [--cancel-on-question]\n"
         "       quillon open DECK\n"
         "       quillon --help\n";
}

bool ParseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options,
                           std::string& error) {
  options = ConvertOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* value = nullptr;
    if (arg == "-o" || arg == "--output") value = &options.movie;
    else if (arg == "--package") value = &options.package;
    else if (arg == "--map") value = &options.map;
    else if (arg == "--toc") value = &options.toc;
    else if (arg == "--exe") value = &options.exe;
    if (value) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs a file name";
        return false;
      }
      *value = args[++i];
    } else if (arg == "--cancel-on-question") {
      options.cancelOnQuestion = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      error = "unknown option " + arg;
      return false;
    } else if (options.deck.empty()) {
      options.deck = arg;
    } else {
      error = "only one presentation can be converted at a time";
      return false;
    }
  }
  if (options.deck.empty()) {
    error = "no presentation given";
    return false;
  }
  if (options.movie.empty()) {
    error = "no movie file given (-o OUT.swf)";
    return false;
  }
  return true;
}

namespace {

// Prints, once each, what the deck holds that the model could not open or draw, with its slide.
void PrintNotes(const std::string& deck, std::ostream& out) {
  auto presentations = ppt::Application::Running()->Presentations();
  std::shared_ptr<ppt::Presentation> p;
  for (int32_t i = 1; i <= presentations->Count() && !p; ++i)
    if (presentations->Item(i)->FullName() == deck) p = presentations->Item(i);
  const bool opened = !p;
  try {
    if (opened) p = presentations->Open(deck, true, false, false);
  } catch (const vb::ErrObject&) {
    return;
  }
  for (const auto& note : p->Notes())
    out << "note: " << (note.slide > 0 ? "slide " + std::to_string(note.slide) + ": " : "") << note.text << "\n";
  if (opened) p->Close();
}

}  // namespace

void NoteStopSignals() {
  NoteSignals(nullptr);
  // A reader that goes away ends the printing (a write then fails), not the program.
  std::signal(SIGPIPE, SIG_IGN);
}

void SetTestPointHook(TestPointHook hook) { testPointHook = hook; }

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
  // Before anything of the run is made: a signal must find every file of it known.
  CancelOnSignals signals;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(options.deck, ec)) {
    err << "error: the presentation " << options.deck << " doesn't exist or isn't a file\n";
    return 1;
  }
  std::vector<Output> outputs;
  const std::pair<const char*, const std::string*> asked[] = {
      {"-o", &options.movie}, {"--package", &options.package}, {"--map", &options.map},
      {"--toc", &options.toc}, {"--exe", &options.exe}};
  for (const auto& [option, path] : asked) {
    if (!path->empty()) outputs.push_back({option, *path, "", "", std::string(option) == "--exe"});
  }
  if (!CheckOutputs(options.deck, outputs, err)) {
    err << "quillon: nothing was converted\n";
    return 1;
  }
  const char* const cancelled = "quillon: the conversion was cancelled; nothing was written\n";
  OutputLocks locks;
  if (const int waited = locks.Take(outputs, err); waited != 0) {
    err << (waited < 0 ? "quillon: nothing was converted\n" : cancelled);
    return waited < 0 ? 1 : 128 + waited;
  }

  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);

  auto startup = com::CreateObject<core::Startup>("QuillonCore.Startup");
  if (!startup) {
    err << "error: the conversion engine can't be started\n";
    core::ReleaseWorkFolder();
    return 1;
  }
  TestPoint("work-folder");
  auto client = std::make_shared<TerminalClient>(options, out, err);
  client->SetStartup(startup.get());
  startup->Events.Advise(client);
  signals.CancelThrough(*startup);

  const std::string deck = std::filesystem::absolute(options.deck).lexically_normal().string();
  out << "Converting " << deck << "\n" << std::flush;
  // A signal that came before the conversion starts cancels it before anything is done.
  const bool converted = signals.signal() == 0 && startup->Convert(deck);
  client->EndBar();
  TestPoint("converted");
  // The signal that cancels, read at each step until the outputs start taking their names.
  int cancelledBy = signals.signal();
  bool tooLate = false;
  int status = 0;
  if (cancelledBy == 0 && (!converted || client->failed() || client->errors() > 0)) {
    err << "quillon: " << options.deck << " was not converted\n";
    status = 1;
  }
  if (status == 0 && cancelledBy == 0) {
    const std::string package = core::gv_TempFolder + core::gv_PackageFileName;
    // Every output is written beside its final name first; they take their names only when
    // all of them were written, so a failure leaves the files from before whole.
    bool written = WriteParts(*startup, *client, package, outputs, err);
    cancelledBy = signals.signal();
    // Once the outputs start taking their names they all take them, whatever signal comes,
    // and the status is the conversion's own.
    if (written && cancelledBy == 0) {
      written = CommitParts(outputs, err);
      tooLate = written && signals.signal() != 0;
    }
    if (!written && cancelledBy == 0) status = 1;
    RemoveParts(outputs);
  }
  if (cancelledBy != 0) {
    err << cancelled;
    status = 128 + cancelledBy;
  } else if (tooLate) {
    err << "quillon: the signal came as the outputs were taking their names; they were all written\n";
  }
  // The conversion's work files have been copied where they were asked for.
  if (startup->ProcOpt_DeleteTempFiles()) startup->DeleteTempFiles(core::DeleteAllFiles);
  core::ReleaseWorkFolder();
  if (status == 0) {
    client->Finish();
    PrintNotes(deck, out);
    for (const Output& output : outputs) out << "Wrote " << output.asked << "\n";
  }
  return status;
}

}  // namespace host
