/*
 * Tests the trace log and the helpers around it: starting, writing and closing the log file,
 * choosing the data folder it lives in, measuring a movie's size against its presentation, and
 * opening files through an outside opener program. The fixture gives each test an empty folder of
 * its own as the data folder, then closes the log and resets the globals, so no test sees
 * another's log. The opener tests swap the opener program and the message box hook, wait on the Qt
 * event loop for the opener's end to be reported, and restore both.
 */
#include "ui/TraceLog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Hooks.h"
#include "platform/win/Shell.h"
#include "ui/HelpAboutLogic.h"
#include "ui/HiddenSettingsLogic.h"
#include "ui/Settings.h"

namespace desk {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on CRLF only, the log's line end; text after the last CRLF is dropped, so "a\r\nb" gives
// just "a".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

struct TraceLogTest : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    ResetUIState();
    // One folder per test name, emptied first so a rerun starts clean.
    folder = fs::path(QUILLON_TEST_SANDBOX) / "tracelog" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    SetDeskDataFolder(folder.string());
  }
  void TearDown() override {
    CloseTraceLog();
    ResetUIState();
    SetDeskDataFolder({});
  }
};

TEST_F(TraceLogTest, StartWritesTheBannerAndARestartReplacesTheFile) {
  StartTraceLog();
  EXPECT_TRUE(gv_TRACE_LOG_OPEN);
  EXPECT_EQ(gv_TRACE_LOG_PATH, (folder / "Debug.log").string());
  gv_DEBUG_LOG_ON = true;
  WriteTraceLine("first run");
  StartTraceLog();
  WriteTraceLine("caf\xC3\xA9");
  CloseTraceLog();

  const std::string text = ReadAll(folder / "Debug.log");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::string(75, '-') + " ");
  EXPECT_EQ(lines[1], "----------------------    Converter Log File    ---------------------------");
  EXPECT_EQ(lines[1].size(), 75u);
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].rfind(" This Converter run made at ", 0), 0u);
  EXPECT_GT(lines[4].size(), 30u);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "caf\xE9");  // Windows-1252
  EXPECT_EQ(text.find("first run"), std::string::npos);
}

// The data folder would lie below a plain file, so the log can't be created and stays closed with
// no file handle.
TEST_F(TraceLogTest, ALogThatCanNotBeCreatedLeavesNoOpenLog) {
  std::ofstream(folder / "plain-file") << "x";
  SetDeskDataFolder((folder / "plain-file" / "below").string());
  StartTraceLog();
  EXPECT_FALSE(gv_TRACE_LOG_OPEN);
  EXPECT_EQ(gv_TRACE_LOG_FILE, nullptr);
}

// With no log started, writes and repeated closes create nothing; with a log open but writing
// switched off, lines are skipped.
TEST_F(TraceLogTest, WritesAndClosesWithoutAnOpenLogDoNothing) {
  gv_DEBUG_LOG_ON = true;  // as the entry class's DebugLogOn sets it, with no log started
  WriteTraceLine("nowhere");
  CloseTraceLog();
  CloseTraceLog();
  EXPECT_TRUE(fs::is_empty(folder));

  StartTraceLog();
  gv_DEBUG_LOG_ON = false;
  WriteTraceLine("switched off");
  CloseTraceLog();
  CloseTraceLog();  // closing twice is harmless
  EXPECT_EQ(ReadAll(folder / "Debug.log").find("switched off"), std::string::npos);
}

// An empty data folder falls back to the folder named by the data-folder environment variable;
// ChooseDeskDataFolder keeps the first folder when it exists and otherwise creates the second,
// parents included, open to its owner only.
TEST_F(TraceLogTest, DataFolderIsTheLibrarysOrAPrivateStateFolder) {
  SetDeskDataFolder({});
  EXPECT_EQ(GetTraceLogPath(), std::string(std::getenv("QUILLON_DESK_DATA_DIR")) + "/Debug.log");
  EXPECT_EQ(ChooseDeskDataFolder(folder.string(), (folder / "state").string()), folder.string());
  const fs::path state = folder / "state" / "quillon";
  EXPECT_EQ(ChooseDeskDataFolder((folder / "missing").string(), state.string()), state.string());
  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The result is the movie's size as a whole percentage of the presentation's, cut off rather than
// rounded: 999 bytes against 1000 is 99.9, shown as "99". An empty presentation or a missing movie
// gives an empty result.
TEST_F(TraceLogTest, SizeReduction) {
  struct Case {
    int movie, presentation;  // -1: no file
    std::string result;
  } cases[] = {{999, 1000, "99"}, {250, 1000, "25"}, {1500, 1000, "150"}, {10, 0, ""}, {-1, 1000, ""}};
  fs::create_directories(folder / "tmp");
  gv_WINDOWS_TEMP_PATH = (folder / "tmp").string() + "/";
  gv_SWF_FILENAME = "movie.swf";
  gv_PRESENTATION_PATH = folder.string();
  gv_PRESENTATION_NAME = "deck.pptx";
  for (const Case& c : cases) {
    // Removed each round so the missing-movie case really has no file.
    fs::remove(folder / "tmp" / "movie.swf");
    if (c.movie >= 0) std::ofstream(folder / "tmp" / "movie.swf") << std::string(c.movie, 'm');
    std::ofstream(folder / "deck.pptx") << std::string(c.presentation, 'p');
    EXPECT_EQ(CalcSizeReduction(), c.result) << c.movie << "/" << c.presentation;
  }
}

// With error display and the log on, the function shows the movie and presentation paths, then
// reports the missing movie through its error trap and returns an empty result; the last two
// boxes' texts are also the last two lines after the six-line banner.
TEST_F(TraceLogTest, SizeReductionShowsAndTracesWhatItDoes) {
  std::vector<std::string> boxes;
  // The previous hook is kept and put back so later tests see the same box handling.
  const auto previous = win::SetMessageBoxHook([&](const std::string& text, int, const std::string& title) {
    boxes.push_back(title + ": " + text);
    return win::vbOK;
  });
  gv_DISPLAY_ERRORS = true;
  StartTraceLog();
  gv_DEBUG_LOG_ON = true;
  gv_WINDOWS_TEMP_PATH = folder.string() + "/";
  gv_SWF_FILENAME = "gone.swf";
  gv_PRESENTATION_PATH = folder.string();
  gv_PRESENTATION_NAME = "deck.pptx";
  std::ofstream(folder / "deck.pptx") << "pp";
  EXPECT_EQ(CalcSizeReduction(), "");
  CloseTraceLog();
  win::SetMessageBoxHook(previous);

  const std::string movie = folder.string() + "/gone.swf";
  const std::string deck = folder.string() + "/deck.pptx";
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "QuillonDesk: 'CalcSizeReduction': gv_WINDOWS_TEMP_PATH & gv_SWF_FILENAME=" + movie,
                       "QuillonDesk: CalcSizeReduction': PresPath&Name=" + deck,
                       "QuillonDesk: Hit ErrTrap in 'CalcSizeReduction'. Err=53File not found"}));
  const std::vector<std::string> lines = Lines(ReadAll(folder / "Debug.log"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], "'CalcSizeReduction': PresPath&Name=" + deck);
  EXPECT_EQ(lines[8], "Hit ErrTrap in 'CalcSizeReduction'. Err=53File not found");
}

// The target's name is full of shell syntax; it must reach the opener as one literal argument, so
// nothing named in it is ever created.
TEST_F(TraceLogTest, OpenInShellPassesTheTargetAsOneArgumentWithoutAShell) {
  const fs::path opener = folder / "opener.sh";
  const fs::path seen = folder / "seen.txt";
  // The script writes to a .part file and renames it, so the test never reads a half-written
  // result.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << seen.string() << ".part' && mv '" << seen.string()
                        << ".part' '" << seen.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  win::SetShellOpenProgram(opener.string());
  std::vector<std::string> boxes;
  const auto previous = win::SetMessageBoxHook([&](const std::string& text, int, const std::string&) {
    boxes.push_back(text);
    return win::vbOK;
  });
  const fs::path target = folder / "log;touch pwned $(touch pwned2).txt";
  std::ofstream(target) << "x";
  OpenInShell(target.string());
  // Waits up to 100 rounds of 50 ms for the opener to run.
  for (int i = 0; i < 100 && !fs::exists(seen); ++i) QTest::qWait(50);
  QTest::qWait(200);  // the opener's end reaches the window's thread
  win::SetShellOpenProgram("xdg-open");
  win::SetMessageBoxHook(previous);
  EXPECT_TRUE(boxes.empty()) << "an opener that showed the file is no failure";
  EXPECT_EQ(ReadAll(seen), target.string());
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(folder / "pwned2"));
}

// Each menu entry is tried with each opener: one that exits with status 4 at once, one that can't
// be started, and one that exits only after the report window.
TEST_F(TraceLogTest, OnlineHelpAndViewLogFileSayWhenNothingCouldShowTheFile) {
  StartTraceLog();  // a log of this run, which View Log File opens at once
  CloseTraceLog();
  // An opener that finds no program to show the file with, or whose browser refuses to start,
  // gives up at once with a status of its own. One that lives as long as the browser it
  // started ends so too when the browser is closed, long after the page was shown: that end
  // is no failure of the opening. (A short report window keeps the test short.)
  const std::chrono::milliseconds window{1000};
  // An end that arrives within this window after the start is reported; a later end is not.
  win::SetShellOpenReportWindow(window);
  const fs::path givesUp = folder / "opener.sh";
  std::ofstream(givesUp) << "#!/bin/sh\nexit 4\n";
  fs::permissions(givesUp, fs::perms::owner_all);
  const fs::path pidFile = folder / "browser.pid";
  // Writes its process id, then sleeps (1000 + 100) / 1000.0 = 1.1 seconds, past the one-second
  // window, before exiting with status 4.
  const fs::path endsWithTheBrowser = folder / "browser.sh";
  std::ofstream(endsWithTheBrowser) << "#!/bin/sh\necho $$ > '" << pidFile.string() << ".part' && mv '"
                                    << pidFile.string() << ".part' '" << pidFile.string() << "'\nsleep "
                                    << (window.count() + 100) / 1000.0 << "\nexit 4\n";
  fs::permissions(endsWithTheBrowser, fs::perms::owner_all);
  const struct {
    const char* entry;
    std::function<void()> open;
    std::string file;
  } entries[] = {
      {"Online Help", [] { HelpAboutLogic().OnlineHelp(); }, HelpPagePath()},
      {"View Log File", [] { HiddenSettingsLogic().ViewLogFile(); }, gv_TRACE_LOG_PATH},
  };
  const struct {
    const char* opener;
    std::string program;
    std::string reason;  // empty: nothing is said
  } openers[] = {
      {"an opener that gives up", givesUp.string(), "'" + givesUp.string() + "' ended with status 4."},
      {"no opener to start", (folder / "no-such-opener").string(),
       "Cannot start '" + (folder / "no-such-opener").string() + "': No such file or directory."},
      {"an opener that ends with its browser", endsWithTheBrowser.string(), ""},
  };
  std::vector<std::string> boxes;
  // Its destructor restores the opener, the report window and the box hook even when an ASSERT
  // leaves the test early.
  struct Restore {
    win::MessageBoxHook previous;
    ~Restore() {
      win::SetShellOpenProgram("xdg-open");
      win::SetShellOpenReportWindow(win::kShellOpenReportWindow);
      win::SetMessageBoxHook(previous);
    }
  } restore{win::SetMessageBoxHook([&](const std::string& text, int, const std::string&) {
    boxes.push_back(text);
    return win::vbOK;
  })};
  for (const auto& entry : entries) {
    for (const auto& opener : openers) {
      SCOPED_TRACE(std::string(entry.entry) + " with " + opener.opener);
      // Each file must exist, so a box naming it points at something that can be opened by hand.
      ASSERT_TRUE(fs::is_regular_file(entry.file)) << entry.file;
      boxes.clear();
      // Cleared so the wait below sees only this round's opener.
      fs::remove(pidFile);
      win::SetShellOpenProgram(opener.program);
      entry.open();
      if (opener.reason.empty()) {
        // The opener ends after the window and is reaped (no zombie is left); then the time its
        // end would take to reach the windows' thread passes without a box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(pidFile); }, 10000));
        // Once reaped, the process no longer exists and signal 0 fails with ESRCH; an ended but
        // unreaped process would still answer.
        const pid_t pid = std::stoi(ReadAll(pidFile));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10000))
            << "the opener was not reaped";
        QTest::qWait(200);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        continue;
      }
      // A failing opener's box is awaited for up to ten seconds, and exactly one must come.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 10000)) << "nothing was said";
      ASSERT_EQ(boxes.size(), 1u);
      // The box names the file to open by hand, and the opener's reason.
      EXPECT_NE(boxes[0].find(entry.file + "."), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find("by hand"), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(opener.reason), std::string::npos) << boxes[0];
    }
  }
}

}  // namespace
}  // namespace desk
