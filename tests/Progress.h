// Waits that follow what a test waits on rather than a clock. A program that still runs and
// uses the processor (itself or a process it started) is getting on, however slowly a busy
// machine lets it; a program that has ended, or has used no processor time at all for
// kQuietMs, is not, and the wait gives up at once. A generous bound for each wait stays as a
// backstop against a program that runs but never gets there.
//
// A program has ended when waitpid says so: a child of the test once it is reaped, any other
// process once it is gone. A zombie is still ending: the leader of a process shows as one as
// soon as it ends, while the process's other threads may still run and its memory is still
// being given back, and waitpid reports the process only after that (up to seconds for a large
// program on a busy machine). WaitForEnd is the one wait for a program's end.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_progress {

// How long a program may use no processor time at all before it counts as stuck. A runnable
// program gets some of it within this time even on a machine loaded many times over.
inline constexpr int kQuietMs = 30000;
// The backstop for one wait (not for a whole test): a program that keeps running but never
// gets where the test waits for it.
inline constexpr int kStepBoundMs = 600000;

struct ProcessStat {
  pid_t parent = 0;
  long long ticks = 0;  // processor time of the process and of its children it has waited for
};

// /proc/<pid>/stat; false when the process is gone.
inline bool ReadStat(pid_t pid, ProcessStat& stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  // The command name, in parentheses, may hold blanks and parentheses of its own.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return false;
  std::istringstream rest(text.substr(end + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // From field 3 on: state, ppid, ..., utime (14), stime, cutime, cstime (17).
  if (fields.size() < 15) return false;
  stat.parent = static_cast<pid_t>(std::stoll(fields[1]));
  stat.ticks = std::stoll(fields[11]) + std::stoll(fields[12]) + std::stoll(fields[13]) + std::stoll(fields[14]);
  return true;
}

// The processor time (in clock ticks) of the process and of every process below it.
inline long long TreeTicks(pid_t root) {
  std::map<pid_t, ProcessStat> all;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoll(entry->d_name));
      ProcessStat stat;
      if (pid > 0 && ReadStat(pid, stat)) all[pid] = stat;
    }
    ::closedir(proc);
  }
  long long ticks = 0;
  for (const auto& [pid, stat] : all) {
    // Below the root: the root itself or an ancestor chain that reaches it.
    for (pid_t at = pid; at > 0;) {
      if (at == root) {
        ticks += stat.ticks;
        break;
      }
      const auto up = all.find(at);
      if (up == all.end()) break;
      at = up->second.parent;
    }
  }
  return ticks;
}

// Whether the process `pid` has ended, without reaping it: a child of this process once waitpid
// would report its end, any other process once it is gone.
inline bool HasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
  return errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Reaps the process `pid` once it has ended: true with its waitpid status in `status` for a
// child of this process, true with status 0 for any other process once it is gone.
inline bool Reap(pid_t pid, int& status) {
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done == pid) return true;
  if (done == 0 || errno != ECHILD) return false;
  status = 0;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether a process is still getting on: alive, and its tree has used processor time within
// the last quietMs. A process stopped on purpose (SIGSTOP) stands still.
class Watch {
 public:
  explicit Watch(pid_t pid, int quietMs = kQuietMs) : pid_(pid), quietMs_(quietMs) {}

  // Empty while the process is getting on, else why it is not.
  std::string Stuck() {
    if (pid_ <= 0 || HasEnded(pid_)) return "it has ended";
    // Reading every process's times costs something: once a second is enough.
    const auto now = std::chrono::steady_clock::now();
    if (now - looked_ < std::chrono::seconds(1)) return {};
    looked_ = now;
    const long long ticks = TreeTicks(pid_);
    if (ticks != ticks_) {
      ticks_ = ticks;
      moved_ = now;
    } else if (now - moved_ > std::chrono::milliseconds(quietMs_)) {
      return "it has used no processor time for " + std::to_string(quietMs_ / 1000) + " s";
    }
    return {};
  }

 private:
  pid_t pid_;
  int quietMs_;
  long long ticks_ = -1;
  std::chrono::steady_clock::time_point moved_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point looked_{};
};

// Polls `done()` every `everyMs` while the process `pid` is getting on. Fails at once when it
// has ended or stands still (with the reason, and `what` it waited for), or after boundMs.
// `idle()` runs between polls (an event loop, a sleep).
template <class Done, class Idle>
testing::AssertionResult WaitWhileRunning(pid_t pid, Done done, const std::string& what, Idle idle,
                                          int boundMs = kStepBoundMs) {
  Watch watch(pid);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (done()) return testing::AssertionSuccess();
    const std::string stuck = watch.Stuck();
    // Once more: the process may have got there just before it ended, and what waits for
    // its end may learn of it only in the next round.
    if (!stuck.empty()) {
      idle();
      if (done()) return testing::AssertionSuccess();
      return testing::AssertionFailure() << what << ": gave up waiting, process " << pid << " " << stuck;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited > std::chrono::milliseconds(boundMs)) {
      return testing::AssertionFailure() << what << ": process " << pid << " still runs after "
                                         << boundMs / 1000 << " s";
    }
    idle();
  }
}

template <class Done>
testing::AssertionResult WaitWhileRunning(pid_t pid, Done done, const std::string& what,
                                          int boundMs = kStepBoundMs) {
  return WaitWhileRunning(
      pid, done, what, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, boundMs);
}

// Waits while the process `pid` gets on until it has ended, and reaps it (see Reap): its
// waitpid status in `status`. Fails when it stands still or runs past boundMs; then it is
// left running, for the caller to end.
inline testing::AssertionResult WaitForEnd(pid_t pid, int& status, const std::string& what = "the program's end",
                                           int boundMs = kStepBoundMs) {
  if (pid <= 0) return testing::AssertionFailure() << what << ": no process to wait for";
  return WaitWhileRunning(pid, [&] { return Reap(pid, status); }, what, boundMs);
}

// Ends the child `pid` with `signal` and reaps it: its waitpid status. A child that stands
// still or runs past boundMs after another signal is killed; a killed one always ends. No
// process (pid 0 or less, which kill would take for a whole group) is left alone.
inline int EndProcess(pid_t pid, int signal = SIGKILL, int boundMs = kStepBoundMs) {
  int status = 0;
  if (pid <= 0) return status;
  ::kill(pid, signal);
  if (signal != SIGKILL) {
    if (WaitForEnd(pid, status, "the end after a signal", boundMs)) return status;
    ::kill(pid, SIGKILL);
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One line that the process `pid` writes to `fd` (a server telling where it listens), read
// while the process gets on; what came before the process ended or stood still otherwise.
inline std::string ReadLineWhileRunning(int fd, pid_t pid) {
  std::string line;
  bool over = false;
  (void)WaitWhileRunning(
      pid, [&] { return over; }, "a line",
      [&] {
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        while (!over && ::poll(&p, 1, 200) > 0) {
          if (::read(fd, &c, 1) != 1 || c == '\n') {
            over = true;
          } else {
            line += c;
          }
        }
      });
  return line;
}

}  // namespace test_progress
