// The waits that follow a program: they give up as soon as the program has ended or stands
// still, and wait as long as it works.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/Progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// A child that keeps the processor busy for `ms` (forever when negative), then ends.
pid_t Busy(int ms) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (ms < 0 || Clock::now() < end) {
    }
    std::_Exit(0);
  }
  return pid;
}

// A child whose leader ends at once (syscall(SYS_exit) ends only the calling thread) while
// another thread sleeps for a second, then ends the process with status 7. The leader shows as
// a zombie all that second; the process has ended only once its last thread has.
pid_t LeaderEndsFirst() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    pthread_t last;
    ::pthread_create(&last, nullptr, [](void*) -> void* {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::_Exit(7);
    }, nullptr);
    ::syscall(SYS_exit, 0);
  }
  return pid;
}

void End(pid_t pid) { test_progress::EndProcess(pid); }

TEST(Progress, AProgramThatEndsEndsTheWaitAtOnce) {
  const pid_t child = Busy(200);
  ASSERT_GT(child, 0);
  const auto start = Clock::now();
  const auto seen = test_progress::WaitWhileRunning(child, [] { return false; }, "nothing");
  EXPECT_FALSE(seen);
  EXPECT_NE(std::string(seen.message()).find("it has ended"), std::string::npos) << seen.message();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  End(child);
}

TEST(Progress, AProgramWhoseThreadsOutliveItsLeaderIsWaitedForUntilItEnds) {
  // The one wait for a program's end, and a wait for anything else that reaps it as it ends.
  const struct {
    const char* wait;
    testing::AssertionResult (*until)(pid_t, int&);
  } waits[] = {
      {"WaitForEnd", [](pid_t pid, int& status) { return test_progress::WaitForEnd(pid, status); }},
      {"WaitWhileRunning", [](pid_t pid, int& status) {
         return test_progress::WaitWhileRunning(pid, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                                "the end");
       }},
  };
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.wait);
    const pid_t child = LeaderEndsFirst();
    ASSERT_GT(child, 0);
    int status = 0;
    const auto ended = wait.until(child, status);
    EXPECT_TRUE(ended) << ended.message();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    if (!ended) End(child);
  }
}

TEST(Progress, AProgramOfAnotherProcessHasEndedOnlyOnceItIsGone) {
  // The test's child starts a program that ends at once, and reaps it only a second later:
  // a zombie all that second, still ending.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t parent = ::fork();
  if (parent == 0) {
    const pid_t program = ::fork();
    if (program == 0) std::_Exit(0);
    (void)!::write(fds[1], &program, sizeof program);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::waitpid(program, nullptr, 0);
    ::pause();
    std::_Exit(0);
  }
  ASSERT_GT(parent, 0);
  ::close(fds[1]);
  pid_t program = 0;
  ASSERT_EQ(::read(fds[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
  ::close(fds[0]);
  int status = -1;
  const auto ended = test_progress::WaitForEnd(program, status);
  EXPECT_TRUE(ended) << ended.message();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(::kill(program, 0) != 0 && errno == ESRCH) << "the wait ended while the program was a zombie";
  End(parent);
}

TEST(Progress, AProgramThatWorksIsWaitedForLongerThanItsQuietTime) {
  // Busy for longer than a standing-still program is given: it counts as getting on.
  const pid_t child = Busy(-1);
  ASSERT_GT(child, 0);
  test_progress::Watch watch(child, 1500);
  const auto end = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < end) {
    EXPECT_EQ(watch.Stuck(), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Stopped, it stands still and is given up once its quiet time is over.
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  std::string stuck;
  const auto stopped = Clock::now();
  while (stuck.empty() && Clock::now() - stopped < std::chrono::seconds(20)) {
    stuck = watch.Stuck();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(stuck.find("no processor time"), std::string::npos) << stuck;
  End(child);
}

TEST(Progress, AProgramWhoseChildWorksIsGettingOn) {
  // A parent that only waits for its busy child, for longer than its quiet time.
  const pid_t parent = ::fork();
  if (parent == 0) {
    const pid_t child = Busy(4000);
    ::waitpid(child, nullptr, 0);
    std::_Exit(0);
  }
  ASSERT_GT(parent, 0);
  test_progress::Watch watch(parent, 1500);
  int status = 0;
  while (::waitpid(parent, &status, WNOHANG) == 0) {
    EXPECT_EQ(watch.Stuck(), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
