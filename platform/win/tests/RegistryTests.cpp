/*
 * Checks the registry functions against their promised behaviour. It covers values read back byte
 * for byte across processes, query sizes and result codes, case-insensitive names, separate hives
 * and deletion rules. It also covers refused paths and handles, atomic private saves, recovery
 * from a damaged hive, a key that cannot be saved, and environment-string expansion. Each fixture
 * test points QUILLON_REGISTRY_DIR at a fresh folder of its own in SetUp and restores the earlier
 * value in TearDown, so every test starts with empty hives. Cross-process cases run the separate
 * registry tool through RunTool, which inherits the changed environment and so uses the same
 * folder.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/Hooks.h"
#include "platform/win/Registry.h"
#include "tests/Progress.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace win;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes each byte as two upper-case hex digits, the form in which the tool takes and prints data:
// "255" becomes "323535".
std::string Hex(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

// Runs the registry tool in a new process; returns its exit status and standard output.
std::pair<int, std::string> RunTool(std::vector<std::string> args) {
  // The tool's path becomes argv[0]; posix_spawn, unlike posix_spawnp, needs it as a path.
  args.insert(args.begin(), QUILLON_REGISTRY_TOOL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is sent into the pipe's write end, and the child closes its copy
  // of the read end.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  EXPECT_TRUE(test_progress::WaitForEnd(pid, status));
  // A child ended by a signal gives -1, which no test expects.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each test gets a registry folder of its own (tests of one program may run in parallel).
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QUILLON_REGISTRY_DIR");
    // saved_ is static and set only once, so it keeps the folder from before the first test even
    // though each SetUp overwrites the variable; without one, a folder under the system temporary
    // directory is used.
    if (!saved_) saved_ = base ? base : (fs::temp_directory_path() / "quillon-registry-tests").string();
    dir_ = fs::path(*saved_) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removing the folder first gives a rerun of the same test an empty registry.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("QUILLON_REGISTRY_DIR", dir_.c_str(), 1);
  }
  // Restores the shared base for the next test's SetUp, which also undoes any test that pointed
  // the variable elsewhere.
  void TearDown() override { ::setenv("QUILLON_REGISTRY_DIR", saved_->c_str(), 1); }

  HKEY Create(const std::string& path, HKEY root = HKEY_CURRENT_USER) {
    HKEY h = 0;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    return h;
  }
  static LONG Set(HKEY h, const std::string& name, DWORD type, const std::string& data) {
    return RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }
  static std::string Get(HKEY h, const std::string& name, DWORD* type = nullptr) {
    DWORD size = 0;
    // The first call asks only for the size; any failure there yields the marker "<missing>".
    if (RegQueryValueExA(h, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
    std::string data(size, '\0');
    // The second call fills a buffer of exactly the reported size, so it must succeed.
    EXPECT_EQ(RegQueryValueExA(h, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size), 0);
    return data;
  }

  static inline std::optional<std::string> saved_;
  fs::path dir_;
};

TEST_F(RegistryTest, ValuesWrittenByOneProcessAreReadByAnotherWithEveryByteKept) {
  // Covers non-ASCII text, the quote and percent sign that the file format escapes, a backslash,
  // control characters and a trailing NUL, which must come back as one more byte.
  const std::string text = std::string("Grüße 50% \"q\" \\ tab\t line\r\n 255~`") + '\0';
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);

  // Another process writes; this one reads.
  auto [rc, out] = RunTool({"set", "SOFTWARE\\Maker\\App", "Text", "1", Hex(text)});
  ASSERT_EQ(rc, 0);
  HKEY h = 0;
  // The lower-case path and the value name "text" also check case-insensitive lookup across
  // processes.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\maker\\app", 0, KEY_READ, &h), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Get(h, "text", &type), text);
  EXPECT_EQ(type, REG_SZ);

  // This process writes (no terminator this time); a new process reads.
  ASSERT_EQ(Set(h, "Blob", REG_BINARY, allBytes), 0);
  // Written without a terminator, so the tool prints three bytes only, "323535", with type 1.
  ASSERT_EQ(Set(h, "Text", REG_SZ, "255"), 0);
  RegCloseKey(h);
  // Type 3 and all 256 bytes, in order, survive the file format's %XX escapes.
  EXPECT_EQ(RunTool({"get", "SOFTWARE\\Maker\\App", "BLOB"}).second, "3 " + Hex(allBytes) + "\n");
  EXPECT_EQ(RunTool({"get", "SOFTWARE\\Maker\\App", "Text"}).second, "1 323535\n");

  // And a change by the other process is seen by this one, which has the hive cached.
  ASSERT_EQ(RunTool({"set", "SOFTWARE\\Maker\\App", "Text", "1", "3100"}).first, 0);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Maker\\App", 0, KEY_READ, &h), ERROR_SUCCESS);
  // "3100" is the tool's hex for "1" and a NUL; reading it shows the cached hive was reloaded
  // after the other process saved.
  EXPECT_EQ(Get(h, "Text"), std::string("1\0", 2));
  RegCloseKey(h);
}

TEST_F(RegistryTest, QueryAnswersSizesAndMissingValuesAsTheRegistryDoes) {
  HKEY h = Create("Software\\Q");
  ASSERT_EQ(Set(h, "Data", REG_SZ, std::string("abc\0", 4)), 0);
  ASSERT_EQ(Set(h, "Empty", REG_SZ, ""), 0);
  BYTE one = 0;
  DWORD size = 0, type = 0;
  // A one-byte buffer for four bytes of data gives 234 and still reports the size and type.
  EXPECT_EQ(RegQueryValueExA(h, "Data", nullptr, &type, &one, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);
  size = 0;
  // Zero bytes fit a buffer of size 0, so an empty value succeeds rather than giving 234.
  EXPECT_EQ(RegQueryValueExA(h, "Empty", nullptr, &type, &one, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  size = 0;
  EXPECT_EQ(RegQueryValueExA(h, "Missing", nullptr, &type, &one, &size), ERROR_FILE_NOT_FOUND);
  size = 0;
  // With data null only the size is asked for, and the result is success.
  EXPECT_EQ(RegQueryValueExA(h, "Data", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  HKEY missing = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  RegCloseKey(h);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheCaseFirstWritten) {
  HKEY h = Create("Software\\Maker");
  ASSERT_EQ(Set(h, "NavButtonColor", REG_SZ, "1"), 0);
  // Opens the same key under another spelling, and the value written through it replaces the
  // first.
  HKEY same = Create("SOFTWARE\\MAKER");
  ASSERT_EQ(Set(same, "NAVBUTTONCOLOR", REG_SZ, "2"), 0);
  EXPECT_EQ(Get(h, "navbuttoncolor"), "2");
  RegCloseKey(h);
  RegCloseKey(same);
  const std::string file = ReadAll(RegistryHivePath(HKEY_CURRENT_USER));
  // The file keeps the case of the first write for both the key and the value, and the later
  // spelling appears nowhere in it.
  EXPECT_NE(file.find("key \"Software\\Maker\""), std::string::npos) << file;
  EXPECT_NE(file.find("value \"NavButtonColor\" 1 \"2\""), std::string::npos) << file;
  EXPECT_EQ(file.find("MAKER"), std::string::npos);
}

TEST_F(RegistryTest, TheTwoHivesAreSeparate) {
  HKEY user = Create("Software\\Maker");
  HKEY machine = Create("Software\\Maker", HKEY_LOCAL_MACHINE);
  // A four-byte little-endian 1 stored in the machine hive leaves the same path in the user hive
  // without the value.
  ASSERT_EQ(Set(machine, "Color", REG_DWORD, std::string("\x01\0\0\0", 4)), 0);
  EXPECT_EQ(Get(user, "Color"), "<missing>");
  EXPECT_NE(RegistryHivePath(HKEY_CURRENT_USER), RegistryHivePath(HKEY_LOCAL_MACHINE));
  RegCloseKey(user);
  RegCloseKey(machine);
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  // Creating the deepest key also creates its three parents.
  RegCloseKey(Create("Software\\Maker\\Product\\Settings"));
  HKEY settings = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Product\\Settings", 0, KEY_ALL_ACCESS, &settings), 0);
  ASSERT_EQ(Set(settings, "A", REG_SZ, "x"), 0);
  EXPECT_EQ(RegDeleteValueA(settings, "a"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(settings, "a"), ERROR_FILE_NOT_FOUND);

  // Product still holds Settings, so it cannot be deleted until Settings is gone.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Maker\\Product"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Maker\\Product\\Settings"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Maker\\Product\\Settings"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Maker\\Product"), ERROR_SUCCESS);
  // The handle opened before the delete can still be closed, but it refuses writes with 1018.
  EXPECT_EQ(Set(settings, "A", REG_SZ, "x"), ERROR_KEY_DELETED);  // the handle outlived its key
  EXPECT_EQ(RegCloseKey(settings), ERROR_SUCCESS);
  // A second close finds the handle already released.
  EXPECT_EQ(RegCloseKey(settings), ERROR_INVALID_HANDLE);
  // The root itself cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, MalformedPathsAndUnknownHandlesAreRefused) {
  HKEY h = 0;
  // A leading backslash and an empty name between two backslashes are both malformed.
  for (const char* path : {"\\Software", "Software\\\\Maker"}) {
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, "", 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_BAD_PATHNAME)
        << path;
  }
  // Neither an arbitrary number nor 0x80000000, which lies just below the two roots, is a handle.
  EXPECT_EQ(RegCreateKeyExA(0x12345678u, "Software", 0, "", 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(0x80000000u, "Software", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, SavesAtomicallyAsAPrivateFile) {
  HKEY h = Create("Software\\Maker");
  // Twenty saves in a row check that no temporary file is left behind.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Set(h, "V" + std::to_string(i), REG_SZ, "x"), 0);
  RegCloseKey(h);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"user.reg"});  // no temporary file left behind
  struct stat st;
  ASSERT_EQ(::stat(RegistryHivePath(HKEY_CURRENT_USER).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, ADamagedHiveIsKeptAsideAndReported) {
  const std::string hive = RegistryHivePath(HKEY_CURRENT_USER);
  // The key line's quote is never closed and the value line has no quoted fields, so the file
  // cannot be read as the format.
  const std::string garbage = "quillon-registry 1\nkey \"Software\nvalue oops\n";
  { std::ofstream(hive, std::ios::binary) << garbage; }
  std::vector<std::string> shown;
  // Collects every message shown; the previous hook is restored right after the first registry
  // call.
  auto previous = SetMessageBoxHook([&](const std::string& text, int, const std::string&) {
    shown.push_back(text);
    return vbOK;
  });

  HKEY h = 0;
  // The damaged hive counts as empty, so the key is not found, and the damage is reported exactly
  // once.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  SetMessageBoxHook(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("damaged"), std::string::npos) << shown[0];

  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0) aside.push_back(e.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadAll(aside[0]), garbage);
  // The message names the file the hive was moved to.
  EXPECT_NE(shown[0].find(aside[0].string()), std::string::npos);

  // The registry goes on with an empty hive and writes a sound file.
  h = Create("Software");
  ASSERT_EQ(Set(h, "A", REG_SZ, "1"), 0);
  RegCloseKey(h);
  // The new file starts with the format line and lists the key before its value.
  EXPECT_NE(ReadAll(hive).find("quillon-registry 1\nkey \"Software\"\nvalue \"A\" 1 \"1\"\n"), std::string::npos);
  // Later saves leave the set-aside copy untouched.
  EXPECT_EQ(ReadAll(aside[0]), garbage);
}

TEST_F(RegistryTest, AKeyThatCannotBeSavedIsNotCreated) {
  { std::ofstream(dir_ / "file") << "x"; }
  ::setenv("QUILLON_REGISTRY_DIR", (dir_ / "file" / "registry").c_str(), 1);
  HKEY h = 0;
  EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, "", 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // The failed create must leave no key behind in memory either.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST(ExpandEnvironmentStrings, ReplacesKnownVariablesOnly) {
  ::setenv("QUILLON_TEST_VAR", "value", 1);
  ::unsetenv("QUILLON_TEST_UNSET");
  // Unknown names stay as written, a lone percent sign or an empty pair is kept, and after an
  // unknown name its closing percent starts the next name, so the last case expands only the known
  // one.
  const std::pair<const char*, const char*> cases[] = {
      {"a%QUILLON_TEST_VAR%b", "avalueb"},
      {"%QUILLON_TEST_UNSET%", "%QUILLON_TEST_UNSET%"},
      {"50%Off%x", "50%Off%x"},
      {"50%", "50%"},
      {"%%", "%%"},
      {"%QUILLON_TEST_UNSET%QUILLON_TEST_VAR%", "%QUILLON_TEST_UNSETvalue"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExpandEnvironmentStrings(in), want) << in;

  char buf[16];
  // Seven counts the six characters of "xvalue" plus the NUL; with no buffer only the count is
  // returned.
  EXPECT_EQ(ExpandEnvironmentStringsA("x%QUILLON_TEST_VAR%", nullptr, 0), 7u);
  EXPECT_EQ(ExpandEnvironmentStringsA("x%QUILLON_TEST_VAR%", buf, sizeof buf), 7u);
  // A 16-byte buffer is large enough, so both the text and the NUL are written.
  EXPECT_STREQ(buf, "xvalue");
}

}  // namespace
