// The waits that follow a program: they give up as soon as the program has ended or stands
// still, and wait as long as it works.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

void End(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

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
