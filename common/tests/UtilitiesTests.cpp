/*
 * Tests for common utility functions: the setting-text reader and writer, MajorVersion and
 * NewGuidString. RunTool starts the registry tool in a child process with its standard output on a
 * pipe. It reads until the pipe closes, then waits for the child. That lets a test check what
 * another process sees in the settings store, and write to it from outside.
 */
#include "common/Utilities.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "common/SimpleReg.h"
#include "common/tests/Sandbox.h"
#include "tests/Progress.h"

// Passed to posix_spawn so the child inherits the registry folder variable that the fixture set.
extern char** environ;

namespace {

// Runs the registry tool (see platform/win/tests) in a new process.
std::pair<int, std::string> RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), QUILLON_REGISTRY_TOOL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The child must not hold the read end open.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  EXPECT_TRUE(test_progress::WaitForEnd(pid, status));
  // A child that did not exit normally reports -1 instead of an exit code.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class SettingsTextTest : public common::testing::Sandbox {};

TEST_F(SettingsTextTest, ReadsBackTheWholeTextThatWasWritten) {
  // A leading space and an empty text must both survive the round trip.
  const std::string texts[] = {"255", " 2", "-1", "", "a text much longer than sixteen characters, ünïcödé"};
  for (const std::string& text : texts) {
    common::WriteSettingText(text, "NavButtonColor");
    EXPECT_EQ(common::ReadSettingText("NavButtonColor"), text);
  }
  EXPECT_EQ(common::ReadSettingText("NoSuchValue"), "");
  // What SimpleReg writes, the text reader reads, and the other way round.
  common::SimpleReg reg;
  ASSERT_TRUE(reg.RegWrite(vb::Variant(int16_t{15}), "BgOptSampleSize", 1));
  EXPECT_EQ(common::ReadSettingText("BgOptSampleSize"), "15");
  common::WriteSettingText("-1", "BackgroundOptimization");
  EXPECT_EQ(reg.RegRead("BackgroundOptimization"), vb::Variant("-1"));
}

TEST_F(SettingsTextTest, AnotherProcessSeesTheTextWholeAndTheOtherWayRound) {
  common::WriteSettingText("255 ~ 50% \"Grüße\"", "SlideCounterColor");
  // The value name is given here in different case from when it was written, so the tool's lookup
  // must ignore case.
  auto [rc, out] = RunTool({"get", common::kSettingsKey, "slidecountercolor"});
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(out, "1 323535207E2035302520224772C3BCC39F652200\n");

  ASSERT_EQ(RunTool({"set", common::kSettingsKey, "FlyDefaultDirection", "1", "2032"}).first, 0);  // " 2", no NUL
  EXPECT_EQ(common::ReadSettingText("FlyDefaultDirection"), " 2");
}

TEST(MajorVersion, TakesTheNumberBeforeTheFirstDot) {
  // A text without a dot, or an empty text, gives -1. A part before the dot that is not a number
  // raises error 13 instead.
  const std::pair<const char*, int16_t> cases[] = {{"9.0", 9}, {"10.0", 10}, {"16.0.4266", 16}, {"10", -1}, {"", -1}};
  for (const auto& [text, major] : cases) EXPECT_EQ(common::MajorVersion(text), major) << text;
  try {
    common::MajorVersion("x.0");
    FAIL() << "no error";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 13);
  }
}

TEST(NewGuidString, GivesNewBracedGuids) {
  const std::string a = common::NewGuidString(), b = common::NewGuidString();
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_TRUE(std::regex_match(b, form)) << b;
  EXPECT_NE(a, b);
}

}  // namespace
