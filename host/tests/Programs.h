// The quillon program as the tests start it: in a process of its own, its standard output and
// error read through one pipe.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/Progress.h"

extern char** environ;

namespace host_test {

struct Result {
  int status = 0;
  std::string out, err;
};

// The quillon program started with `args`, its standard output and error in one pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  // Reads until the output holds `wanted` or ends; true when it came.
  bool ReadUntil(const std::string& wanted) {
    char buffer[4096];
    while (text.find(wanted) == std::string::npos) {
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) return false;
      text.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Waits until the program stops itself at the test point it was given; false when it ended.
  bool WaitUntilStopped() {
    int status = 0;
    return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  }
  // Stops reading, as a reader that goes away does.
  void CloseOutput() {
    ::close(out);
    out = -1;
  }
  // Reads the rest and waits while the program gets on: the exit status, or 128 + the signal
  // that ended the program. A program that stands still fails the test and is killed.
  Result Finish() {
    if (out >= 0) ReadUntil(std::string(1, '\0'));
    CloseOutput();
    int status = 0;
    if (const auto ended = test_progress::WaitForEnd(pid, status); !ended) {
      ADD_FAILURE() << ended.message();
      status = test_progress::EndProcess(pid);
    }
    Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = text;
    return result;
  }
};

// With `stopAt`, the program built for the tests, which stops itself at that point of the
// conversion. `inChild` runs in the new process before the program starts; when it answers
// false the process ends with status 125.
inline Child Spawn(const std::vector<std::string>& args, const std::string& tmpdir = "", const std::string& cwd = "",
                   const std::string& stopAt = "", const std::function<bool()>& inChild = {}) {
  std::vector<std::string> words = {stopAt.empty() ? QUILLON_PROGRAM : QUILLON_STOPPABLE_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (tmpdir.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
  }
  if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir);
  if (!stopAt.empty()) env.push_back("QUILLON_TEST_STOP_AT=" + stopAt);
  auto pointers = [](std::vector<std::string>& list) {
    std::vector<char*> p;
    for (auto& item : list) p.push_back(item.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(env);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    if (inChild && !inChild()) ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  child.out = fds[0];
  return child;
}

}  // namespace host_test
