#include "host/Convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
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
  // After the engine has returned: "Done" for a conversion that ended neither failed nor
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

// The signal that asked the running conversion to stop (SIGINT or SIGTERM), 0 while none did.
// Any thread may take the signal, the worker threads too.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

// Makes an interrupt or a termination signal only noted; the handling from before goes to the
// two old ones. A call the signal interrupts goes on: nothing stops but through the engine.
void NoteSignals(struct sigaction* oldInterrupt, struct sigaction* oldTerminate) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, oldInterrupt);
  ::sigaction(SIGTERM, &action, oldTerminate);
}

// For the life of a conversion, from before anything of it is made: an interrupt or a
// termination signal is only noted; once the engine is there, its yield hook passes the signal
// on as the engine's own cancel at its next test point.
class CancelOnSignals {
 public:
  CancelOnSignals() { NoteSignals(&oldInterrupt_, &oldTerminate_); }
  ~CancelOnSignals() {
    if (hooked_) win::SetDoEventsHook(previous_);
    ::sigaction(SIGINT, &oldInterrupt_, nullptr);
    ::sigaction(SIGTERM, &oldTerminate_, nullptr);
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
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
  win::DoEventsHook previous_;
  bool hooked_ = false;
  bool cancelled_ = false;
};

// The tests of signals at the edges of a conversion send theirs while the program is stopped
// at a named point: QUILLON_TEST_STOP_AT names it, and the program stops itself there.
void StopHereForTests(const char* point) {
  const char* wanted = std::getenv("QUILLON_TEST_STOP_AT");
  if (wanted && std::strcmp(wanted, point) == 0) std::raise(SIGSTOP);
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
      std::error_code ec;
      std::filesystem::copy_file(package, output.part, std::filesystem::copy_options::overwrite_existing, ec);
      written = !ec;
      if (ec) why = ec.message();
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
      if (&output == &outputs.front()) StopHereForTests("renaming");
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

void NoteStopSignals() { NoteSignals(nullptr, nullptr); }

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
  StopHereForTests("work-folder");
  auto client = std::make_shared<TerminalClient>(options, out, err);
  client->SetStartup(startup.get());
  startup->Events.Advise(client);
  signals.CancelThrough(*startup);

  const std::string deck = std::filesystem::absolute(options.deck).lexically_normal().string();
  out << "Converting " << deck << "\n" << std::flush;
  // A signal that came before the conversion starts cancels it before anything is done.
  const bool converted = signals.signal() == 0 && startup->Convert(deck);
  client->Finish();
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
    err << "quillon: the conversion was cancelled; nothing was written\n";
    status = 128 + cancelledBy;
  } else if (tooLate) {
    err << "quillon: the signal came as the outputs were taking their names; they were all written\n";
  }
  // The conversion's work files have been copied where they were asked for.
  if (startup->ProcOpt_DeleteTempFiles()) startup->DeleteTempFiles(core::DeleteAllFiles);
  core::ReleaseWorkFolder();
  if (status == 0) {
    PrintNotes(deck, out);
    out << "Wrote " << options.movie << "\n";
  }
  return status;
}

}  // namespace host
