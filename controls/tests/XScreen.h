// Tests on a real X screen: the offscreen test program starts Xvfb on a display it picks
// itself (-displayfd, so parallel programs never collide) and runs its own "OnXScreen.*"
// tests again in a child process on that screen. Those tests skip in the offscreen run.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Progress.h"

extern char** environ;

namespace widgets::testing {

inline bool OnXScreen() { return std::getenv("QUILLON_X_SCREEN") != nullptr; }

// Starts Xvfb, runs this program with --gtest_filter=`filter` on it and returns its exit
// status (-1 when Xvfb could not be started).
inline int RunOnXScreen(const std::string& filter) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string fdText = std::to_string(fds[1]);
  std::vector<std::string> xArgs = {"Xvfb", "-displayfd", fdText, "-nolisten", "tcp", "-screen", "0", "640x480x24"};
  std::vector<char*> xArgv;
  for (auto& a : xArgs) xArgv.push_back(a.data());
  xArgv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t server = 0;
  const int rc = ::posix_spawnp(&server, "Xvfb", &actions, nullptr, xArgv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  // The server writes its display once it is ready: read while it gets on.
  const std::string display = test_progress::ReadLineWhileRunning(fds[0], server);
  ::close(fds[0]);
  int status = -1;
  if (!display.empty()) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("DISPLAY=:" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QUILLON_X_SCREEN=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::vector<char*> argv = {self.data(), filterArg.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
      int childStatus = 0;
      const auto ended = test_progress::WaitForEnd(child, childStatus, "the tests on the X screen");
      if (!ended) {
        ADD_FAILURE() << ended.message();
        childStatus = test_progress::EndProcess(child);
      }
      status = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 128;
    }
  }
  test_progress::EndProcess(server, SIGTERM);
  return status;
}

}  // namespace widgets::testing
