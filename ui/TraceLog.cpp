/*
 * Keeps the trace log and picks the folder it lives in. GetDeskDataFolder tries, in order, the
 * override set by SetDeskDataFolder, an absolute $QUILLON_DESK_DATA_DIR, the library's own folder
 * when it can be written, and a private state folder. StartTraceLog replaces Debug.log and holds
 * it open in gv_TRACE_LOG_FILE, WriteTraceLine appends only while gv_DEBUG_LOG_ON is set, and
 * CloseTraceLog drops the handle. CalcSizeReduction and OpenInShell report through the same debug
 * boxes, trace lines and message boxes.
 */
#include "ui/TraceLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "platform/win/Shell.h"
#include "ui/Settings.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

// A function-local static that holds the override; the empty string means there is none.
std::string& DataFolderOverride() {
  static std::string folder;
  return folder;
}

// The folder this library was loaded from.
std::string LibraryFolder() {
  Dl_info info{};
  // dladdr on one of this library's own functions gives the file it was loaded from; when that
  // fails the folder is empty, WritableFolder rejects it, and the state folder is used.
  if (dladdr(reinterpret_cast<const void*>(&GetDeskDataFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  const fs::path library = fs::weakly_canonical(fs::path(info.dli_fname), ec);
  return ec ? std::string() : library.parent_path().string();
}

// $XDG_STATE_HOME/quillon, else ~/.local/state/quillon.
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  fs::path base;
  // A relative or empty XDG_STATE_HOME is ignored, and a missing or relative HOME falls back to
  // /tmp; e.g. HOME=/home/u gives /home/u/.local/state/quillon.
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr && home[0] == '/' ? home : "/tmp") / ".local" / "state";
  }
  return (base / "quillon").string();
}

bool WritableFolder(const std::string& folder) {
  std::error_code ec;
  // Both write and search permission are needed to create and open a file inside the folder.
  return !folder.empty() && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The general date of the system: month/day/year and the 12-hour time.
std::string GeneralDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Hours 0 and 12 both show as 12: 00:05 becomes 12:05:00 AM and 13:05 becomes 1:05:00 PM.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

void WriteLine(std::string_view text) {
  if (gv_TRACE_LOG_FILE == nullptr) return;
  // The flush after each line keeps the file complete up to the last line written, even if the
  // process stops.
  const std::string line = vb::ToCp1252(text) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), gv_TRACE_LOG_FILE);
  std::fflush(gv_TRACE_LOG_FILE);
}

// A debug box while gv_DISPLAY_ERRORS is set; an error in showing it is ignored.
void DebugBox(const std::string& text) {
  if (!gv_DISPLAY_ERRORS) return;
  try {
    win::MsgBox(text, win::vbOKOnly, "QuillonDesk");
  } catch (...) {
  }
}

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  // A missing path or a directory raises file-not-found, which CalcSizeReduction's catch turns
  // into empty text.
  if (!fs::is_regular_file(path, ec)) vb::Raise(vb::kFileNotFound);
  const auto size = fs::file_size(path, ec);
  if (ec) vb::Raise(vb::kFileNotFound);
  return static_cast<int64_t>(size);
}

}  // namespace

std::string ChooseDeskDataFolder(const std::string& libraryFolder, const std::string& stateFolder) {
  // Otherwise the state folder is created with its parents and limited to its owner; an error in
  // creating it is ignored and the path is still returned, so a later open of the log simply
  // fails.
  if (WritableFolder(libraryFolder)) return libraryFolder;
  std::error_code ec;
  if (!fs::is_directory(stateFolder, ec)) {
    fs::create_directories(stateFolder, ec);
    if (!ec) ::chmod(stateFolder.c_str(), 0700);
  }
  return stateFolder;
}

std::string GetDeskDataFolder() {
  if (!DataFolderOverride().empty()) return DataFolderOverride();
  // Test programs each keep their own folder.
  const char* own = std::getenv("QUILLON_DESK_DATA_DIR");
  // A relative value is ignored, and so is an error in creating the folder.
  if (own != nullptr && own[0] == '/') {
    std::error_code ec;
    fs::create_directories(own, ec);
    return own;
  }
  return ChooseDeskDataFolder(LibraryFolder(), StateFolder());
}

void SetDeskDataFolder(const std::string& folder) { DataFolderOverride() = folder; }

std::string GetTraceLogPath() { return GetDeskDataFolder() + "/Debug.log"; }

void StartTraceLog() {
  gv_TRACE_LOG_PATH = GetTraceLogPath();
  ::unlink(gv_TRACE_LOG_PATH.c_str());
  if (gv_TRACE_LOG_FILE != nullptr) {  // a log its caller left open is not leaked
    std::fclose(gv_TRACE_LOG_FILE);
    gv_TRACE_LOG_FILE = nullptr;
  }
  // Never through a link someone put in the folder.
  const int fd = ::open(gv_TRACE_LOG_PATH.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // When the file can't be opened, no log is open and gv_TRACE_LOG_OPEN keeps its earlier value.
  if (fd < 0) return;
  gv_TRACE_LOG_FILE = ::fdopen(fd, "wb");
  if (gv_TRACE_LOG_FILE == nullptr) {
    ::close(fd);
    return;
  }
  gv_TRACE_LOG_OPEN = true;
  // Each rule line is 75 dashes and a blank; the title line is 22 + 26 + 27 = 75 characters.
  const std::string rule = std::string(75, '-') + " ";
  WriteLine(rule);
  WriteLine(std::string(22, '-') + "    Converter Log File    " + std::string(27, '-'));
  WriteLine(rule);
  WriteLine("");
  WriteLine(" This Converter run made at " + GeneralDateNow());
  WriteLine("");
}

void WriteTraceLine(std::string_view text) {
  // Nothing is written while logging is off, even with the file open; WriteLine also skips when no
  // file is open, so a call before StartTraceLog is harmless.
  if (gv_DEBUG_LOG_ON) WriteLine(text);
}

void CloseTraceLog() {
  if (gv_TRACE_LOG_FILE == nullptr) return;
  std::fclose(gv_TRACE_LOG_FILE);
  gv_TRACE_LOG_FILE = nullptr;
}

std::string CalcSizeReduction() {
  const std::string moviePath = gv_WINDOWS_TEMP_PATH + gv_SWF_FILENAME;
  const std::string presentationPath = gv_PRESENTATION_PATH + "/" + gv_PRESENTATION_NAME;
  const std::string first = "'CalcSizeReduction': gv_WINDOWS_TEMP_PATH & gv_SWF_FILENAME=" + moviePath;
  const std::string second = "CalcSizeReduction': PresPath&Name=" + presentationPath;
  DebugBox(first);
  DebugBox(second);
  WriteTraceLine(first);
  WriteTraceLine("'" + second);

  std::string result;
  try {
    const int64_t presentationSize = SizeOf(presentationPath);
    const int64_t movieSize = SizeOf(moviePath);
    // A zero-length presentation raises error 11, which the catch below turns into empty text.
    if (presentationSize == 0) vb::Raise(11, "Division by zero");
    // E.g. a presentation of 2,500,000 bytes and a movie of 600,000 bytes give 24.0, so the text
    // is "24"; a movie larger than the presentation gives more than 100.
    const double percent = std::floor(static_cast<double>(movieSize) / static_cast<double>(presentationSize) * 100.0);
    result = std::to_string(static_cast<int64_t>(percent));
    DebugBox("Just did CalcSizeReduction...");
    WriteTraceLine("Just did CalcSizeReduction...");
  } catch (const vb::ErrObject& e) {
    const std::string text = "Hit ErrTrap in 'CalcSizeReduction'. Err=" + std::to_string(e.Number) + e.Description;
    DebugBox(text);
    WriteTraceLine(text);
  }
  return result;
}

std::string NothingOpenedMessage(const std::string& target, const std::string& reason) {
  // The reason, when there is one, goes on its own line; e.g. "a.pdf" with no reason gives "No
  // program could be started to show a.pdf." followed by a blank line and "Open it by hand."
  return "No program could be started to show " + target + "." + (reason.empty() ? "" : "\r\n" + reason) +
         "\r\n\r\nOpen it by hand.";
}

void OpenInShell(const std::string& target) {
  std::string error;
  // The callback copies target because it can run after this call has returned; an empty failure,
  // or no application instance, shows nothing.
  const bool started = win::ShellOpen(target, &error, [target](const std::string& failure) {
    QCoreApplication* app = QCoreApplication::instance();
    if (failure.empty() || !app) return;
    // The opener tells its end on a thread of its own, up to a few seconds later: the box
    // comes on the windows' thread.
    QMetaObject::invokeMethod(
        app, [target, failure] { win::MsgBox(NothingOpenedMessage(target, failure)); }, Qt::QueuedConnection);
  });
  // A start that fails at once is reported here, with the text ShellOpen put in error.
  if (!started) win::MsgBox(NothingOpenedMessage(target, error));
}

}  // namespace desk
