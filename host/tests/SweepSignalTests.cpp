// `quillon convert` as a script starts it: with signals ignored (nohup, a background job) or
// its standard streams closed, and what a run killed while making its work folder leaves.
// Each test runs the program built for the tests, stopped at a named point of its run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// How the program is started: the test build, stopped at `stopAt` when it is given, with the
// folder's "tmp" as its temporary folder.
struct Start {
  std::vector<std::string> args;
  std::string stopAt;
  int ignored = 0;             // a signal it starts with ignored
  bool closedStreams = false;  // it starts with its standard input, output and error closed
};

struct Program {
  pid_t pid = -1;
  int out = -1;  // its standard output and error

  // Waits until the program stops itself at its test point; false when it ended.
  bool WaitUntilStopped() const {
    int status = 0;
    return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  }
  // Lets a stopped program go on, reads what it prints and waits: the exit status (128 + the
  // signal that ended it), and the text.
  int Finish(std::string* text = nullptr) {
    ::kill(pid, SIGCONT);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<size_t>(n));
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (text) *text = printed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Program StartProgram(const std::string& dir, const Start& start) {
  std::vector<std::string> words = {QUILLON_STOPPABLE_PROGRAM, "convert"};
  words.insert(words.end(), start.args.begin(), start.args.end());
  std::vector<std::string> env = {"TMPDIR=" + dir + "tmp", "QUILLON_TEST_STOP_AT=" + start.stopAt};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("QUILLON_TEST_STOP_AT=", 0) != 0) env.push_back(entry);
  }
  auto pointers = [](std::vector<std::string>& list) {
    std::vector<char*> p;
    for (auto& item : list) p.push_back(item.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(env);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  Program program;
  program.pid = ::fork();
  if (program.pid == 0) {
    if (start.closedStreams) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    } else {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
    }
    if (start.ignored) std::signal(start.ignored, SIG_IGN);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  program.out = fds[0];
  return program;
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
    Program program = StartProgram(dir, {{Fixture("one.pptx"), "-o", dir + "out.swf"}, c.point, c.signal});
    ASSERT_TRUE(program.WaitUntilStopped());
    ::kill(program.pid, c.signal);
    std::string text;
    EXPECT_EQ(program.Finish(&text), 0) << text;
    EXPECT_NE(text.find("Wrote " + dir + "out.swf\n"), std::string::npos) << text;
    EXPECT_EQ(ReadBytes(dir + "out.swf").substr(0, 3), "CWS");
    EXPECT_TRUE(RunFolders(dir).empty());
  }
}

// Started with its standard streams closed (`<&- >&- 2>&-`), the program has each of them on
// the null device, from the start: what it prints lands in none of its files, not in an output
// lock, an output or a work file, while it runs nor after.
TEST(ProgramSignals, StandardStreamsClosedAtTheStartAreTheNullDevice) {
  const std::string dir = Scratch("closed-streams");
  Program program = StartProgram(dir, {{Fixture("one.pptx"), "-o", dir + "out.swf", "--package", dir + "out.zvk"},
                              "converted", 0, true});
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
  EXPECT_EQ(program.Finish(), 0);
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
    Program killed = StartProgram(dir, {{Fixture("one.pptx"), "-o", dir + "killed.swf"}, point});
    ASSERT_TRUE(killed.WaitUntilStopped());
    const std::vector<std::string> made = RunFolders(dir);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind(".new-", 0), 0u) << made[0];

    EXPECT_EQ(StartProgram(dir, {{Fixture("one.pptx"), "-o", dir + "beside.swf"}}).Finish(), 0);
    EXPECT_EQ(RunFolders(dir), made) << "left alone while its run lives";

    ::kill(killed.pid, SIGKILL);
    EXPECT_EQ(killed.Finish(), 128 + SIGKILL);
    EXPECT_EQ(StartProgram(dir, {{Fixture("one.pptx"), "-o", dir + "next.swf"}}).Finish(), 0);
    EXPECT_TRUE(RunFolders(dir).empty()) << "removed by the next conversion";
  }
}

}  // namespace
