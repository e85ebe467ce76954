// `quillon convert` as a script starts it: with signals ignored (nohup, a background job) or
// its standard streams closed, and what a run killed while making its work folder leaves.
// Each test runs the program built for the tests, stopped at a named point of its run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/tests/Programs.h"

namespace {

namespace fs = std::filesystem;
using host_test::Child;
using host_test::Result;
using host_test::Spawn;

std::string Fixture(const std::string& name) { return std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + name; }

// A new empty folder of the test's own, under the test program's temporary folder.
std::string Scratch(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("sweep-signals-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "tmp");
  return dir.string() + "/";
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `quillon convert ARGS` with the folder's "tmp" as its temporary folder: the test build
// stopped at `stopAt` when it is given, started with the signal `ignored` ignored, or with its
// standard input, output and error closed.
Child Convert(const std::string& dir, const std::vector<std::string>& args, const std::string& stopAt = "",
              int ignored = 0, bool closedStreams = false) {
  std::vector<std::string> words = {"convert"};
  words.insert(words.end(), args.begin(), args.end());
  return Spawn(words, dir + "tmp", "", stopAt, [=] {
    if (closedStreams) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    if (ignored) std::signal(ignored, SIG_IGN);
    return true;
  });
}

// Lets a program stopped at its test point go on: its exit status and what it printed.
Result Resume(Child& program) {
  ::kill(program.pid, SIGCONT);
  return program.Finish();
}

// The folders of runs (running, ended, being made) in the user's folder of the test's "tmp".
std::vector<std::string> RunFolders(const std::string& dir) {
  std::vector<std::string> names;
  const fs::path user = fs::path(dir) / "tmp" / ("quillon-" + std::to_string(::getuid()));
  if (!fs::is_directory(user)) return names;
  for (const auto& entry : fs::directory_iterator(user)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("run-", 0) == 0 || name.rfind(".new-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Started with a stop signal ignored, as nohup starts it (a hang-up) and as a script starts a
// background job (an interrupt, a quit), the program lets that signal pass: the conversion
// isn't cancelled by it and ends with 0, its movie written.
TEST(ProgramSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string dir = Scratch("ignored");
  struct Case {
    int signal;
    const char* point;
  } cases[] = {{SIGHUP, "work-folder"}, {SIGINT, "work-folder"}, {SIGQUIT, "work-folder"}, {SIGHUP, "converted"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + std::to_string(c.signal));
    fs::remove(dir + "out.swf");
    Child program = Convert(dir, {Fixture("one.pptx"), "-o", dir + "out.swf"}, c.point, c.signal);
    ASSERT_TRUE(program.WaitUntilStopped());
    ::kill(program.pid, c.signal);
    const Result result = Resume(program);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("Wrote " + dir + "out.swf\n"), std::string::npos) << result.out;
    EXPECT_EQ(ReadBytes(dir + "out.swf").substr(0, 3), "CWS");
    EXPECT_TRUE(RunFolders(dir).empty());
  }
}

// Started with a stop signal blocked (not ignored), the program takes it all the same: a
// termination during the conversion cancels it, with nothing written.
TEST(ProgramSignals, ASignalBlockedAtTheStartCancelsAsEver) {
  const std::string dir = Scratch("blocked");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    Child program = Spawn({"convert", Fixture("one.pptx"), "-o", dir + "out.swf"}, dir + "tmp", "", "work-folder", [=] {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, signal);
      return ::sigprocmask(SIG_BLOCK, &blocked, nullptr) == 0;
    });
    ASSERT_TRUE(program.WaitUntilStopped());
    ::kill(program.pid, signal);
    const Result result = Resume(program);
    EXPECT_EQ(result.status, 128 + signal) << result.out;
    EXPECT_NE(result.out.find("the conversion was cancelled; nothing was written"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(dir + "out.swf"));
    EXPECT_TRUE(RunFolders(dir).empty());
  }
}

// Started with its standard streams closed (`<&- >&- 2>&-`), the program has each of them on
// the null device, from the start: what it prints lands in none of its files, not in an output
// lock, an output or a work file, while it runs nor after.
TEST(ProgramSignals, StandardStreamsClosedAtTheStartAreTheNullDevice) {
  const std::string dir = Scratch("closed-streams");
  Child program =
      Convert(dir, {Fixture("one.pptx"), "-o", dir + "out.swf", "--package", dir + "out.zvk"}, "converted", 0, true);
  ASSERT_TRUE(program.WaitUntilStopped());
  auto holdsPrintedText = [&](const char* when) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = ReadBytes(entry.path().string());
      for (const char* printed : {"Converting ", "Wrote ", "Slide 1 of"}) {
        EXPECT_EQ(bytes.find(printed), std::string::npos) << when << ": " << entry.path() << " holds " << printed;
      }
    }
  };
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code closed;
    const fs::path file = fs::read_symlink("/proc/" + std::to_string(program.pid) + "/fd/" + std::to_string(fd), closed);
    EXPECT_EQ(file.string(), "/dev/null") << "descriptor " << fd << (closed ? " is closed" : "");
  }
  holdsPrintedText("while it runs");
  EXPECT_EQ(Resume(program).status, 0);
  EXPECT_EQ(ReadBytes(dir + "out.swf").substr(0, 3), "CWS");
  holdsPrintedText("once it has ended");
}

// A run killed while making its work folder, before locking it or with it locked but not yet
// named, leaves a folder being made. While that run lives, another conversion leaves the folder
// alone; once it is gone, the next conversion removes it.
TEST(ProgramSignals, AFolderLeftWhileMakingAWorkFolderGoesOnceItsRunIsGone) {
  const std::string dir = Scratch("killed-making");
  for (const char* point : {"work-folder-made", "work-folder-locked"}) {
    SCOPED_TRACE(point);
    Child killed = Convert(dir, {Fixture("one.pptx"), "-o", dir + "killed.swf"}, point);
    ASSERT_TRUE(killed.WaitUntilStopped());
    const std::vector<std::string> made = RunFolders(dir);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind(".new-", 0), 0u) << made[0];

    EXPECT_EQ(Convert(dir, {Fixture("one.pptx"), "-o", dir + "beside.swf"}).Finish().status, 0);
    EXPECT_EQ(RunFolders(dir), made) << "left alone while its run lives";

    ::kill(killed.pid, SIGKILL);
    EXPECT_EQ(killed.Finish().status, 128 + SIGKILL);
    EXPECT_EQ(Convert(dir, {Fixture("one.pptx"), "-o", dir + "next.swf"}).Finish().status, 0);
    EXPECT_TRUE(RunFolders(dir).empty()) << "removed by the next conversion";
  }
}

}  // namespace
