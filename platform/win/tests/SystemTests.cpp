/*
 * Tests of the platform's system helpers: the per-user temporary folder, the version report, GUID
 * text, serial dates, the message box and DoEvents hooks, and opening files and web addresses.
 * Tests that touch the file system work in a scratch folder named after the test. Tests that
 * change TMPDIR, a hook or the opener program put it back before they end, so later tests see the
 * defaults.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "platform/win/Shell.h"
#include "platform/win/System.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// A scratch folder of the test's own under the test program's temporary folder.
fs::path Scratch() {
  // An unset or empty TMPDIR falls back to /tmp. The folder is emptied first, so leftovers of an
  // earlier run cannot change the result.
  const char* tmp = std::getenv("TMPDIR");
  fs::path p = fs::path(tmp && *tmp ? tmp : "/tmp") / "win-tests" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Points TMPDIR at a given folder while the object lives, then restores the old value, or unsets
// it when there was none.
class TmpDir {
 public:
  explicit TmpDir(const fs::path& p) {
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old;
    ::setenv("TMPDIR", p.c_str(), 1);
  }
  ~TmpDir() { old_.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(TempPath, IsAPrivateFolderOfTheUserWithATrailingSlash) {
  const fs::path base = Scratch();
  TmpDir scope(base);
  const std::string path = GetTempPath();
  // With TMPDIR /tmp/x and user id 1000 the expected path is /tmp/x/quillon-1000/, trailing slash
  // included.
  EXPECT_EQ(path, base.string() + "/quillon-" + std::to_string(getuid()) + "/");
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(path.c_str(), 0777);  // opened up by someone: made private again
  // A folder whose mode was widened must come back under the same path, with its mode narrowed to
  // 0700 again.
  EXPECT_EQ(GetTempPath(), path);
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TempPath, RefusesALinkInItsPlace) {
  const fs::path base = Scratch();
  fs::create_directories(base / "elsewhere");
  // A link to another folder already sits under the expected name, so GetTempPath must raise error
  // 75 with a description that mentions the link.
  fs::create_directory_symlink(base / "elsewhere", base / ("quillon-" + std::to_string(getuid())));
  TmpDir scope(base);
  try {
    GetTempPath();
    FAIL() << "a symbolic link was accepted";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 75);
    EXPECT_NE(e.Description.find("link"), std::string::npos) << e.Description;
  }
}

TEST(Version, ReportsTheNtPlatform) {
  OSVERSIONINFOA info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GT(info.dwMajorVersion, 0u);
}

TEST(Guid, IsRandomBracedUpperCaseVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto g = CoCreateGuid();
    ASSERT_TRUE(g);
    const std::string s = StringFromGuid(*g);
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s.front(), '{');
    EXPECT_EQ(s.back(), '}');
    // Positions count the opening brace. Groups of 8-4-4-4-12 digits put the dashes at 9, 14, 19
    // and 24; s[15] is the version digit and s[20] the variant digit.
    for (size_t j : {9u, 14u, 19u, 24u}) EXPECT_EQ(s[j], '-') << s;
    EXPECT_EQ(s[15], '4') << s;
    EXPECT_NE(std::string("89AB").find(s[20]), std::string::npos) << s;
    EXPECT_EQ(s.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// A Date counts days from 30 December 1899, and its fraction is the time of day: 2.5 is noon on 1
// January 1900. tm_wday counts from Sunday, so day zero, a Saturday, gives 6.
TEST(Dates, CountDaysFrom30December1899) {
  struct Case {
    Date date;
    int year, month, day, hour, minute, second, weekday;
  } cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0, 6},
      {2.5, 1900, 1, 1, 12, 0, 0, 1},
      {25569.0, 1970, 1, 1, 0, 0, 0, 4},
      {46371.0 + (8 * 3600 + 30 * 60 + 5) / 86400.0, 2026, 12, 15, 8, 30, 5, 2},
      {45351.0, 2024, 2, 29, 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    const std::tm tm = DateToTm(c.date);
    EXPECT_EQ(tm.tm_year + 1900, c.year) << c.date;
    EXPECT_EQ(tm.tm_mon + 1, c.month) << c.date;
    EXPECT_EQ(tm.tm_mday, c.day) << c.date;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.date;
    EXPECT_EQ(tm.tm_min, c.minute) << c.date;
    EXPECT_EQ(tm.tm_sec, c.second) << c.date;
    EXPECT_EQ(tm.tm_wday, c.weekday) << c.date;
  }
  // A point in time comes back as the local clock shows it.
  const std::time_t t = 1781512205;
  std::tm local{};
  localtime_r(&t, &local);
  // LocalDateFromTime reads a time_t on the local clock, so its fields must match what localtime_r
  // gives for the same instant.
  const std::tm back = DateToTm(LocalDateFromTime(t));
  EXPECT_EQ(back.tm_mday, local.tm_mday);
  EXPECT_EQ(back.tm_hour, local.tm_hour);
  EXPECT_EQ(back.tm_sec, local.tm_sec);
}

TEST(Hooks, MessageBoxesGoToStandardErrorUntilAHookIsSet) {
  ::testing::internal::CaptureStderr();
  // Without a hook, a titled box prints "Title: text" and an untitled one prints the text alone;
  // vbYesNo answers vbYes and the default buttons answer vbOK.
  EXPECT_EQ(MsgBox("Plain text", vbYesNo, "Title"), vbYes);
  EXPECT_EQ(MsgBox("Second"), vbOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Title: Plain text\nSecond\n");

  std::string seen;
  auto previous = SetMessageBoxHook([&](const std::string& text, int buttons, const std::string&) {
    seen = text;
    return buttons == vbOKCancel ? vbCancel : vbOK;
  });
  EXPECT_EQ(MsgBox("Question", vbOKCancel), vbCancel);
  EXPECT_EQ(seen, "Question");
  SetMessageBoxHook(previous);
}

TEST(Hooks, DoEventsRunsTheHookWhenOneIsSet) {
  DoEvents();  // nothing set: nothing happens
  int calls = 0;
  auto previous = SetDoEventsHook([&] { ++calls; });
  DoEvents();
  DoEvents();
  SetDoEventsHook(previous);
  DoEvents();
  EXPECT_EQ(calls, 2);
}

TEST(Shell, RefusesAnythingButWebAddressesAndFiles) {
  const fs::path dir = Scratch();
  SetShellOpenProgram("/nonexistent/opener");
  const std::pair<std::string, int> cases[] = {
      {"", 2},
      {(dir / "missing.txt").string(), 2},
      {dir.string(), 5},                       // a folder
      {"ftp://example.com/file", 5},
      {"javascript:alert(1)", 5},
      {"file:///etc/passwd", 5},
      {"https://example.com/a b", 5},          // a blank could split the address
      {"https://", 5},
  };
  for (const auto& [target, code] : cases) {
    std::string error;
    EXPECT_FALSE(ShellOpen(target, &error)) << target;
    EXPECT_FALSE(error.empty()) << target;
    // ShellOpen (false, with an error text) and ShellExecuteA refuse the same targets. The code is
    // 2 for an empty or missing target, and 5 for a folder, another scheme, a blank or an empty
    // host.
    EXPECT_EQ(ShellExecuteA("open", target, 3), code) << target;
  }
  EXPECT_EQ(ShellExecuteA("open", "https://example.com/", 3), 31);  // no opener to start
  SetShellOpenProgram("");
}

TEST(Shell, StartsTheOpenerDirectlyWithOneArgument) {
  const fs::path dir = Scratch();
  const fs::path log = dir / "opened.txt";
  const fs::path opener = dir / "opener";
  {
    std::ofstream o(opener);
    // The opener logs its argument count and then each argument, each followed by '|', so a single
    // argument X logs "1|X|".
    o << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" << log.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  // A file name holding shell syntax: if it passed through a shell, a file named pwned would
  // appear.
  const fs::path doc = dir / "a file; $(touch pwned).txt";
  { std::ofstream(doc) << "x"; }
  SetShellOpenProgram(opener.string());
  EXPECT_TRUE(ShellOpen("https://example.com/?q=1&r=$(x)"));
  ::chdir(dir.c_str());
  // The name is relative to the current folder, and the log check below expects the opener to get
  // the full path.
  EXPECT_GT(ShellExecuteA("open", doc.filename().string(), 3), 32);
  SetShellOpenProgram("");

  std::string got;
  // The opener runs on its own, so the log is read again every 20 ms, for up to 200 tries.
  for (int i = 0; i < 200 && got.size() < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    got = ss.str();
    if (got.find(doc.string()) != std::string::npos && got.find("example") != std::string::npos) break;
  }
  EXPECT_NE(got.find("1|https://example.com/?q=1&r=$(x)|"), std::string::npos) << got;
  EXPECT_NE(got.find("1|" + doc.string() + "|"), std::string::npos) << got;
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
