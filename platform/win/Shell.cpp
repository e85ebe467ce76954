/*
 * Opens a web address or a regular file by spawning an opener program directly, with the target as
 * its only argument. Open sorts the target into an address, a file or a refusal, then copies the
 * opener's name and report window under the mutex. It spawns the opener and hands the child to a
 * detached thread that reaps it and reports its end while the window lasts. ShellOpen and
 * ShellExecuteA translate Open's Refusal into a bool or a numeric code; the two setters affect
 * only later calls.
 */
#include "platform/win/Shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/Vb.h"

extern char** environ;

namespace win {
namespace {

// Guards g_program and g_reportWindow, which the setters may change while another thread is
// opening something.
std::mutex g_mutex;
std::string g_program = "xdg-open";
std::chrono::milliseconds g_reportWindow = kShellOpenReportWindow;

// Why Open gave up; None means the opener was started, and ShellExecuteA maps each other value to
// a code of its own.
enum class Refusal { None, Missing, Refused, NotStarted };

bool IsWebAddress(const std::string& target) {
  const std::string lower = vb::LCase(target.substr(0, 8));
  size_t prefix = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (prefix == 0 || target.size() == prefix) return false;
  for (unsigned char c : target) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Returns None only once the opener has been started; `error` is filled only on a refusal.
Refusal Open(const std::string& target, std::string* error, OpenerEnded ended = {}) {
  auto fail = [&](Refusal r, const std::string& why) {
    if (error) *error = why;
    return r;
  };
  std::string argument;
  struct stat st;
  if (IsWebAddress(target)) {
    argument = target;
  } else if (!target.empty() && ::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(Refusal::Refused, "'" + target + "' is not a file.");
    char resolved[PATH_MAX];
    if (!::realpath(target.c_str(), resolved)) {
      return fail(Refusal::Missing, "The file '" + target + "' cannot be found: " + std::strerror(errno) + ".");
    }
    argument = resolved;  // absolute, so never taken for an option
  } else if (target.find(':') != std::string::npos) {
    return fail(Refusal::Refused, "Only http and https addresses can be opened: '" + target + "'.");
  } else {
    return fail(Refusal::Missing, "The file '" + target + "' does not exist.");
  }

  std::string program;
  std::chrono::milliseconds window;
  {
    std::lock_guard lock(g_mutex);
    program = g_program;
    window = g_reportWindow;
  }
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for a bare name, and the argument goes straight into argv, so no
  // shell ever parses it.
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(Refusal::NotStarted, "Cannot start '" + program + "': " + std::strerror(rc) + ".");
  const auto deadline = std::chrono::steady_clock::now() + window;
  // Reap the opener when it ends, without making the caller wait for it. A browser it starts
  // may keep it running until the browser closes: an end after the report window is not told.
  std::thread([pid, program, deadline, ended = std::move(ended)] {
    int status = 0;
    // A wait interrupted by a signal is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An end past the deadline is dropped, because an opener that lived that long had already
    // started a program.
    if (!ended || std::chrono::steady_clock::now() > deadline) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ended("");
    } else if (WIFEXITED(status)) {
      ended("'" + program + "' ended with status " + std::to_string(WEXITSTATUS(status)) + ".");
    } else {
      ended("'" + program + "' was ended by signal " + std::to_string(WTERMSIG(status)) + ".");
    }
  }).detach();
  return Refusal::None;
}

}  // namespace

bool ShellOpen(const std::string& target, std::string* error, OpenerEnded ended) {
  return Open(target, error, std::move(ended)) == Refusal::None;
}

int ShellExecuteA(const std::string& verb, const std::string& file, int /*showCommand*/) {
  // Any verb but "open", compared without regard to case, is refused with 5 before the target is
  // examined.
  if (!verb.empty() && !vb::EqualsNoCase(verb, "open")) return 5;
  switch (Open(file, nullptr)) {
    case Refusal::None: return 42;
    case Refusal::Missing: return 2;
    case Refusal::Refused: return 5;
    case Refusal::NotStarted: return 31;
  }
  // Reached only for a Refusal value outside the four enumerators.
  return 31;
}

void SetShellOpenReportWindow(std::chrono::milliseconds window) {
  std::lock_guard lock(g_mutex);
  g_reportWindow = window;
}

void SetShellOpenProgram(const std::string& program) {
  std::lock_guard lock(g_mutex);
  // An empty name restores the default opener.
  g_program = program.empty() ? "xdg-open" : program;
}

}  // namespace win
