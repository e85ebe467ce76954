#include "host/Open.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/Register.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/WorkFiles.h"
#include "host/Convert.h"
#include "host/Opening.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/Presentation.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"
#include "ui/EngineDebugWindow.h"
#include "ui/Settings.h"
#include "ui/StarterClass.h"
#include "ui/frmMain2.h"
#include "ui/frmViewer.h"

namespace host {

namespace {

// The product's title, which every window of the program shows.
constexpr const char* kTitle = "Quillon Zodi";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The command names (as the kernel keeps them, 15 bytes at most) of the helper processes the
// program starts for itself: the web view's processes and the picture decoders.
constexpr const char* kHelperNames[] = {"QtWebEngineProc", "quillon-decoder"};

// This program's own helper processes among its children now.
std::vector<pid_t> HelperChildren() {
  std::vector<pid_t> helpers;
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return helpers;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoll(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) continue;
    // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses of its own.
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
    const std::string name = text.substr(open + 1, close - open - 1);
    const pid_t parent = static_cast<pid_t>(std::atoll(text.c_str() + close + 4));
    if (parent != self) continue;
    for (const char* helper : kHelperNames)
      if (name == helper) helpers.push_back(pid);
  }
  ::closedir(proc);
  return helpers;
}

// Once the window and the toolkit have gone, the helpers have nothing left to do, but each
// would end only when the program has ended, and then wait for whoever reaps the orphans (for
// a second or two on some systems), shown as still there meanwhile: they are ended and reaped
// here, so that the program ends with nothing of it left. The web view's processes started
// by its own helpers come to this program as their parent ends (the program is made the
// reaper of its orphans) and are ended in turn. Any other child (an opener and the browser it
// started for a link) is left running.
void EndHelpers() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::set<pid_t> ending;
  for (;;) {
    for (const pid_t helper : HelperChildren()) {
      if (ending.insert(helper).second) ::kill(helper, SIGKILL);
    }
    for (auto it = ending.begin(); it != ending.end();) {
      it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? ending.erase(it) : std::next(it);
    }
    if (ending.empty() && HelperChildren().empty()) return;
    // A process ended by SIGKILL goes at once, unless the system holds it in a call: the
    // program does not wait for it longer than a second.
    if (std::chrono::steady_clock::now() > until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// While the deck opens: each note printed as the opening finds it and, on an opening that takes
// a while, a line that says it goes on (redrawn in place on a terminal, a line every few
// seconds otherwise). Only this printer writes to `out` until it has stopped.
class OpeningPrinter {
 public:
  OpeningPrinter(const ppt::NoteJournal& notes, std::ostream& out, bool terminal)
      : notes_(notes), out_(out), terminal_(terminal), thread_([this] { Run(); }) {}
  ~OpeningPrinter() { Stop(); }
  OpeningPrinter(const OpeningPrinter&) = delete;
  OpeningPrinter& operator=(const OpeningPrinter&) = delete;

  // The opening has ended: the notes not printed yet are printed now.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      if (done_) return;
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    PrintNew();
    EndLine();
    out_ << std::flush;
  }

 private:
  void Run() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto nextLine = start + seconds(2);
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, milliseconds(100), [this] { return done_; })) {
      PrintNew();
      const auto now = steady_clock::now();
      if (now >= nextLine) {
        const long long elapsed = duration_cast<seconds>(now - start).count();
        if (terminal_) {
          out_ << "\rStill opening: " << elapsed << " s";
          lineShown_ = true;
        } else {
          out_ << "Still opening: " << elapsed << " s\n";
        }
        nextLine = now + seconds(terminal_ ? 1 : 5);
      }
      out_ << std::flush;
    }
  }

  // The journal may put the notes it has taken in another order once an opening's checks end
  // (in the order met): what is printed is told by the notes, not by their places.
  void PrintNew() {
    for (const ppt::Presentation::Note& note : notes_.Notes()) {
      if (!printed_.emplace(note.slide, note.text).second) continue;
      EndLine();
      out_ << NoteLine(note.slide, note.text) << "\n";
    }
  }
  void EndLine() {
    if (lineShown_) out_ << "\n";
    lineShown_ = false;
  }

  const ppt::NoteJournal& notes_;
  std::ostream& out_;
  const bool terminal_;
  std::set<std::pair<int32_t, std::string>> printed_;
  bool lineShown_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Who ends the program on a stop signal: the window's thread, or the watch beside it.
std::atomic<bool> leaving{false};

// A stop signal while the window is up: the window leaves what Exit leaves (its work files
// deleted, its work folder gone), the helpers are ended, and the program ends with 128 + the
// signal, without unwinding the conversion or the dialog it came in.
void LeaveOnStopSignal(std::ostream& out, std::ostream& err) {
  if (leaving.exchange(true)) return;
  const int signal = stopSignal;
  desk::frmMain2* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<desk::frmMain2*>(widget)) window = main;
  if (window) {
    window->LeaveForStopSignal();
  } else {
    core::ReleaseWorkFolder();
  }
  EndHelpers();
  out.flush();
  err.flush();
  std::_Exit(128 + signal);
}

// The watch beside the window's thread. A signal sent to the whole process group (Ctrl-C on
// the terminal) ends the web view's processes as well, and the web engine may then keep the
// window's thread from its event loop for good: when that thread hasn't answered a stop signal
// within two seconds, the watch ends the program itself, with what the window last said of its
// work folder (removed whole when Exit would delete its files).
class StopWatch {
 public:
  StopWatch(std::ostream& out, std::ostream& err) : out_(out), err_(err), thread_([this] { Run(); }) {}
  ~StopWatch() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

  // From the window's thread: the work folder and whether Exit deletes its files.
  void Tell(const std::string& folder, bool deleteFiles) {
    const std::lock_guard lock(mutex_);
    folder_ = folder;
    deleteFiles_ = deleteFiles;
  }

 private:
  void Run() {
    using namespace std::chrono;
    std::unique_lock lock(mutex_);
    while (!done_ && stopSignal == 0) wake_.wait_for(lock, milliseconds(100));
    if (done_) return;
    const auto until = steady_clock::now() + seconds(2);
    while (!done_ && steady_clock::now() < until) wake_.wait_for(lock, milliseconds(100));
    if (done_ || leaving.exchange(true)) return;
    if (deleteFiles_ && !folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
    EndHelpers();
    out_.flush();
    err_.flush();
    std::_Exit(128 + stopSignal);
  }

  std::ostream& out_;
  std::ostream& err_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::string folder_;
  bool deleteFiles_ = false;
  std::thread thread_;
};

}  // namespace

std::string CantOpenMessage(const std::string& reason) {
  std::string text = "The window can't be opened: " + reason;
  // A reason that is a sentence of its own keeps its one full stop.
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

bool DisplayAvailable(std::string& why) {
  const std::string platform = Env("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) return true;
  if (!Env("WAYLAND_DISPLAY").empty() && platform.rfind("xcb", 0) != 0) return true;
  const std::string display = Env("DISPLAY");
  if (display.empty()) {
    why = "no display to show the window on: DISPLAY is not set (start an X server, or run under xvfb-run)";
    return false;
  }
  // A local display ":N" or ":N.S" listens on its socket; a remote one is left to the toolkit.
  if (display[0] == ':') {
    const std::string number = display.substr(1, display.find('.') - 1);
    std::error_code ec;
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number, ec)) {
      why = "no display to show the window on: the X display " + display + " is not running";
      return false;
    }
  }
  return true;
}

bool ScreenSeenByAPerson() {
  const std::string platform = Env("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) return false;
  std::string why;
  return DisplayAvailable(why);
}

int RunOpen(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc != 3) {
    err << "usage: quillon open DECK\n";
    return 2;
  }
  const std::string deck = argv[2];
  // A failure goes to standard error and, where a person sees the screen, into the system's
  // message box too: `quillon open` is often started from the desktop, with no terminal.
  const auto fail = [&](const std::string& message) {
    err << "error: " << message << "\n";
    if (ScreenSeenByAPerson()) {
      QApplication app(argc, argv);
      QApplication::setApplicationName(kTitle);
      desk::InstallPlainMessageBoxes();
      win::MsgBox(CantOpenMessage(message), win::vbCritical, kTitle);
    }
    return 1;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(deck, ec)) {
    return fail("the presentation " + deck + " doesn't exist or isn't a file");
  }
  std::string why;
  if (!DisplayAvailable(why)) {
    err << "quillon: " << why << "\n";
    return 1;
  }

  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);
  widgets::RegisterQuillonWidgets(factory);
  desk::RegisterQuillonDesk(factory);

  auto application = ppt::Application::Running();
  const std::string path = std::filesystem::absolute(deck).lexically_normal().string();
  // A reader that goes away ends the printing (a write then fails), not the program.
  std::signal(SIGPIPE, SIG_IGN);
  out << "Opening " << path << "\n" << std::flush;
  // A stop signal is only noted from now on to the program's end: while the window shows, it
  // ends the program as Exit would, with nothing left (LeaveOnStopSignal).
  NoteSignals(nullptr);
  {
    // While the deck opens and its pictures are checked, a stop signal gives up the pictures
    // being decoded, which ends their decoders, and then ends the program with the decoders
    // that had finished theirs.
    CancelOnSignals stopping;
    const auto stopped = [&] {
      EndHelpers();
      return 128 + stopping.signal();
    };
    const ppt::NoteJournal notes(application);
    OpeningPrinter printer(notes, out, &out == &std::cout && ::isatty(STDOUT_FILENO) != 0);
    try {
      application->Presentations()->Open(path);
      application->ActiveWindow()->SetWindowState(ppt::ppWindowNormal);
    } catch (const vb::ErrObject& e) {
      printer.Stop();
      if (stopping.signal() != 0) return stopped();
      return fail("the presentation " + deck + " can't be opened: " + e.Description);
    }
    printer.Stop();
    if (stopping.signal() != 0) return stopped();
  }
  out << "Showing the window\n" << std::flush;

  // Before the QApplication exists: the preview window's movie player prepares the process.
  desk::PrepareViewerProcess();
  // The processes that the web view's helpers start come to this program when their parent
  // ends, to be ended with the others (EndHelpers).
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitle);
    desk::InstallPlainMessageBoxes();
    // The engine's own debug window, for a client that asks the engine to show it.
    desk::InstallEngineDebugWindow();
    // Looked at from the window's event loop, the nested ones of a conversion and its dialogs
    // included.
    StopWatch watch(out, err);
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [&] {
      if (stopSignal != 0) LeaveOnStopSignal(out, err);
      watch.Tell(core::gv_TempFolder, desk::gv_DELETE_WORK_FILES);
    });
    stopWatch.start(100);
    auto starter = com::CreateObject<desk::StarterClass>(desk::kProgIdStarterClass);
    if (!starter) {
      err << "error: the add-on can't be started\n";
      return 1;
    }
    starter->Startup();
  }
  EndHelpers();
  return stopSignal != 0 ? 128 + stopSignal : 0;
}

}  // namespace host

extern "C" int quillon_run_open(int argc, char** argv) { return host::RunOpen(argc, argv, std::cout, std::cerr); }
