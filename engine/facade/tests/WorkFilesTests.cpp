#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "engine/facade/EngineState.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "platform/win/System.h"
#include "tests/MountNamespace.h"
#include "tests/Progress.h"

using namespace core;
using namespace facade_tests;
namespace fs = std::filesystem;

namespace {

class WorkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    for (const auto& entry : fs::directory_iterator(gv_TempFolder)) {
      if (entry.path().filename() != ".lock") fs::remove_all(entry.path());
    }
  }
  std::string Make(const std::string& name) {
    std::string path = gv_TempFolder + name;
    WriteFile(path, {1});
    return path;
  }
};

}  // namespace

TEST_F(WorkFiles, ListGrowsFromElementOne) {
  EXPECT_FALSE(AddWorkFile(""));
  EXPECT_EQ(gv_WorkFiles.size(), 1u);
  EXPECT_TRUE(AddWorkFile("/a"));
  EXPECT_TRUE(AddWorkFile("/b"));
  ASSERT_EQ(gv_WorkFiles.size(), 3u);
  EXPECT_EQ(gv_WorkFiles[0], "");
  EXPECT_EQ(gv_WorkFiles[2], "/b");
}

TEST_F(WorkFiles, DeletionModes) {
  struct Case {
    int32_t mode;
    std::vector<bool> kept;  // SWF, ZVK, JPG, JPG in a ".swf" folder
    bool swept;
  } cases[] = {
      {DeleteAllFiles, {false, false, false, false}, true},
      {DeleteNonUploadedFiles, {true, true, false, true}, false},
      {DeleteAllButSwfFile, {true, false, false, true}, false},
      {5, {true, true, true, true}, false},
  };
  for (const auto& c : cases) {
    SetUp();
    fs::create_directories(gv_TempFolder + "old.swf");
    std::vector<std::string> files = {Make("ab111111.SWF"), Make("ab222222.ZVK"),
                                      Make("ab333333.JPG"), Make("old.swf/ab444444.JPG")};
    for (const auto& f : files) AddWorkFile(f);
    AddWorkFile(files[2]);  // twice: the second deletion finds nothing, silently
    std::string earlier = Make("zz999999.SWF");  // a movie of an earlier conversion
    EXPECT_FALSE(RemoveWorkFiles(c.mode));
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(fs::exists(files[i]), c.kept[i]) << "mode " << c.mode << " file " << files[i];
    }
    EXPECT_EQ(fs::exists(earlier), !c.swept) << "mode " << c.mode;
    EXPECT_EQ(gv_WorkFiles.size(), 1u);
  }
}

TEST_F(WorkFiles, TheSweepRemovesOnlyThisSystemsFilesInItsOwnFolder) {
  std::vector<std::string> ours = {Make("ab123456.SWF"), Make("qq000001.ZVK")};
  std::vector<std::string> others = {Make("notes.swf"), Make("AB123456.SWF"), Make("ab12345.SWF"),
                                     Make("ab123456.swf.keep"), Make(".ab123456.SWF")};
  fs::create_directories(gv_TempFolder + "cd123456.SWF");  // a folder, not a file
  std::string outside = ScratchFolder("outside") + "ef123456.SWF";
  WriteFile(outside, {1});
  AddWorkFile(outside);  // a registered path outside the private folder is never deleted
  RemoveWorkFiles(DeleteAllFiles);
  for (const auto& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(gv_TempFolder + "cd123456.SWF"));
  EXPECT_TRUE(fs::exists(outside));

  // A folder that is not the private temporary folder is not swept at all.
  std::string mine = Make("gh123456.SWF");
  gv_TempFolder = ScratchFolder("shared");
  WriteFile(gv_TempFolder + "ij123456.SWF", {1});
  DeleteMatchingTempFiles("*.swf");
  EXPECT_TRUE(fs::exists(gv_TempFolder + "ij123456.SWF"));
  EXPECT_TRUE(fs::exists(mine));
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// True when another holder can take the folder's lock at once.
bool LockIsFree(const std::string& folder) {
  const int fd = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST_F(WorkFiles, EachProcessHasItsOwnLockedWorkFolderInTheUsersFolder) {
  const std::string folder = WorkFolder();
  EXPECT_EQ(folder, gv_TempFolder);
  EXPECT_EQ(WorkFolder(), folder) << "one folder for the life of the process";
  const std::string base = win::GetTempPath();
  ASSERT_EQ(folder.rfind(base + "run-", 0), 0u) << folder;
  EXPECT_EQ(folder.find('/', base.size()), folder.size() - 1) << folder;
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(LockIsFree(folder)) << "held while the process runs";

  // Given up, an empty folder goes; one that still holds files stays, unlocked, for a later sweep.
  ReleaseWorkFolder();
  EXPECT_FALSE(fs::exists(folder));
  const std::string next = WorkFolder();
  EXPECT_NE(next, folder);
  WriteFile(next + "ab123456.SWF", {1});
  ReleaseWorkFolder();
  EXPECT_TRUE(fs::exists(next + "ab123456.SWF"));
  EXPECT_TRUE(LockIsFree(next));
  ResetEngine();
  RemoveWorkFiles(DeleteAllFiles);
  EXPECT_FALSE(fs::exists(next));
}

namespace {

// A folder of the user's temporary folder, with a lock file (free) or without, and the files.
std::string Folder(const std::string& name, const std::vector<std::string>& files, bool withLock = true) {
  const std::string path = win::GetTempPath() + name + "/";
  fs::remove_all(path);
  fs::create_directories(path);
  if (withLock) WriteFile(path + ".lock", {});
  for (const auto& file : files) WriteFile(path + file, {1});
  return path;
}

// Holds the lock of the folder (or of the folder itself, with an empty name) while it lives.
struct HeldLock {
  int fd;
  HeldLock(const std::string& path, int how) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::flock(fd, how | LOCK_NB), 0) << path;
  }
  ~HeldLock() { ::close(fd); }
};

}  // namespace

TEST_F(WorkFiles, TheSweepLeavesTheFoldersOfRunningConversionsAlone) {
  const auto folder = [](const std::string& name, const std::vector<std::string>& files, bool withLock = true) {
    return Folder(name, files, withLock);
  };
  const std::string ended = folder("run-ended1", {"ab123456.SWF", "cd123456.ZVK"});
  // A run that was killed leaves pictures, text files and folders of its own, and may hold
  // links to files elsewhere: the folder goes whole, the links as links.
  const std::string outside = ScratchFolder("outside-run");
  WriteFile(outside + "mine.txt", {1});
  const std::string endedKeeps = folder("run-ended2", {"ab123456.SWF", "notes.txt", "ef123456.JPG"});
  fs::create_directories(endedKeeps + "pictures/deeper");
  WriteFile(endedKeeps + "pictures/deeper/ab123456.PNG", {1});
  fs::create_symlink(outside + "mine.txt", endedKeeps + "link.txt");
  fs::create_directory_symlink(outside, endedKeeps + "pictures/elsewhere");
  const std::string running = folder("run-runnin", {"ab123456.SWF", "cd123456.ZVK", "notes.txt"});
  const std::string starting = folder("run-nolock", {"ab123456.SWF"}, false);
  const std::string making = folder(".new-abcdef", {"ab123456.SWF"});
  const std::string other = folder("other", {"ab123456.SWF"});
  const int held = ::open((running + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const HeldLock madeNow(making + ".lock", LOCK_EX);

  RemoveWorkFiles(DeleteAllFiles);
  EXPECT_FALSE(fs::exists(ended)) << "an ended conversion's folder goes with its movie and package";
  EXPECT_FALSE(fs::exists(fs::symlink_status(endedKeeps))) << "and with everything else it left";
  EXPECT_EQ(Listing(outside), (std::set<std::string>{"mine.txt"})) << "a link's target stays";
  for (const std::string& kept : {running, starting, making, other}) {
    EXPECT_TRUE(fs::exists(kept + "ab123456.SWF")) << kept;
  }
  EXPECT_EQ(Listing(running), (std::set<std::string>{".lock", "ab123456.SWF", "cd123456.ZVK", "notes.txt"}));
  ::close(held);
  for (const std::string& path : {endedKeeps, running, starting, making, other}) fs::remove_all(path);
}

// Folders that killed runs left while making theirs: one not yet locked, one whose lock is
// free. They go, but only while no run is making its folder (a run holds the user's folder's
// lock, shared, until it holds its own folder's lock): until then, one without a lock may be a
// folder just made. One whose lock is held always stays.
TEST_F(WorkFiles, FoldersLeftWhileBeingMadeGoWhenNoRunIsMakingOne) {
  const std::string base = win::GetTempPath();
  const std::string noLock = Folder(".new-nolock", {}, false);
  const std::string freeLock = Folder(".new-free11", {});
  const std::string held = Folder(".new-held11", {});
  const HeldLock heldLock(held + ".lock", LOCK_EX);
  {
    const HeldLock makingNow(base, LOCK_SH);
    RemoveWorkFiles(DeleteAllFiles);
    for (const std::string& folder : {noLock, freeLock, held}) EXPECT_TRUE(fs::exists(folder)) << folder;
  }
  RemoveWorkFiles(DeleteAllFiles);
  EXPECT_FALSE(fs::exists(noLock));
  EXPECT_FALSE(fs::exists(freeLock));
  EXPECT_EQ(Listing(held), std::set<std::string>{".lock"});
  fs::remove_all(held);
}

namespace {

// A folder elsewhere that looks like a work folder left over: a free lock, a file, a subfolder.
std::string LookAlike(const std::string& name) {
  const std::string path = ScratchFolder(name);
  WriteFile(path + ".lock", {});
  WriteFile(path + "ab123456.SWF", {1});
  fs::create_directories(path + "sub");
  WriteFile(path + "sub/notes.txt", {1});
  return path;
}

void ExpectWhole(const std::string& lookAlike) {
  EXPECT_EQ(Listing(lookAlike), (std::set<std::string>{".lock", "ab123456.SWF", "sub"})) << lookAlike;
  if (fs::is_directory(lookAlike + "sub")) {
    EXPECT_EQ(Listing(lookAlike + "sub"), std::set<std::string>{"notes.txt"}) << lookAlike;
  }
}

}  // namespace

// The sweep works on the user's folder's own work folders only: a link named like one, at the
// top of the user's folder, is no work folder (it and its target stay), and a link inside a
// work folder left over goes as a link.
TEST_F(WorkFiles, TheSweepNeverGoesThroughALink) {
  const std::string base = win::GetTempPath();
  const std::string top = LookAlike("outside-top"), making = LookAlike("outside-making"), deep = LookAlike("outside-deep");
  fs::create_directory_symlink(top, base + "run-linked");
  fs::create_directory_symlink(making, base + ".new-linked");
  const std::string ended = Folder("run-ended3", {"ab123456.SWF"});
  fs::create_directories(ended + "pictures");
  fs::create_directory_symlink(deep, ended + "pictures/elsewhere");

  RemoveWorkFiles(DeleteAllFiles);
  for (const std::string& lookAlike : {top, making, deep}) ExpectWhole(lookAlike);
  EXPECT_TRUE(fs::is_symlink(base + "run-linked"));
  EXPECT_TRUE(fs::is_symlink(base + ".new-linked"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ended))) << "the work folder left over goes, its link with it";
  fs::remove(base + "run-linked");
  fs::remove(base + ".new-linked");
}

// A folder mounted inside a work folder left over (a bind mount of a folder of the same file
// system) is not entered: what it shows stays. Mounted in a child process of its own mounts.
TEST_F(WorkFiles, TheSweepNeverGoesIntoAMountedFolder) {
  const std::string outside = LookAlike("outside-mounted");
  const std::string ended = Folder("run-ended4", {"ab123456.SWF"});
  fs::create_directories(ended + "mounted");
  const pid_t child = ::fork();
  if (child == 0) {
    if (!test_support::PrivateMountNamespace() ||
        ::mount(outside.c_str(), (ended + "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(125);
    }
    DeleteMatchingTempFiles("*.swf");
    ::_exit(fs::exists(ended + "ab123456.SWF") ? 1 : 0);
  }
  int status = 0;
  ASSERT_TRUE(test_progress::WaitForEnd(child, status));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << test_support::kNoMountNamespace;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the rest of the work folder went";
  ExpectWhole(outside);
  fs::remove_all(ended);
}

namespace {

// Makes the file `name` in the folder through MakeOutsideFile and writes `bytes` to it.
void MakeOutside(const std::string& folder, const std::string& name, const std::string& bytes) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0) << folder;
  const int fd = MakeOutsideFile(dir, fs::path(folder).parent_path().string(), name);
  ::close(dir);
  ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string Text(const std::string& path) {
  const vb::Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// A run that made files outside its work folder and ended without removing them (as a killed
// one does) leaves them recorded: the sweep that removes its folder removes each that is still
// the file it made, whatever bytes its name holds, and nothing else: not a file put in its
// place, a link there, the file under another name, another user's file, nor the file of that
// name in a folder put where the recorded one was.
TEST_F(WorkFiles, TheSweepRemovesOnlyTheVeryFilesALeftOverRunMadeOutsideIt) {
  const std::string outside = ScratchFolder("outside-made");
  const std::string moved = ScratchFolder("outside-moved");
  const std::string target = ScratchFolder("outside-target");
  WriteFile(target + "mine", {'m'});
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;  // what happens to the file afterwards
    bool gone;  // nothing has the name once the sweep is done
    bool asRoot = false;  // only root can give a file away
  };
  std::vector<Case> cases = {
      {".out.swf.quillon-Ab12Cd", nullptr, true},
      {".line\nbreak 7:name made 1 2 3", nullptr, true},
      {"replaced", [](const std::string& path) {
         WriteFile(path + ".new", {'n'});
         fs::rename(path + ".new", path);
       }, false},
      {"a link", [&](const std::string& path) {
         fs::remove(path);
         fs::create_symlink(target + "mine", path);
       }, false},
      {"renamed", [](const std::string& path) { fs::rename(path, path + ".kept"); }, true},
      {"another user's", [](const std::string& path) { EXPECT_EQ(::chown(path.c_str(), 4321, 4321), 0); }, false,
       true},
  };
  std::erase_if(cases, [](const Case& c) { return c.asRoot && ::geteuid() != 0; });
  for (const Case& c : cases) MakeOutside(outside, c.name, "made");
  MakeOutside(moved, "in a moved folder", "made");
  for (const Case& c : cases) {
    if (c.change) c.change(outside + c.name);
  }
  fs::rename(moved, moved.substr(0, moved.size() - 1) + "-away");
  fs::create_directories(moved);
  WriteFile(moved + "in a moved folder", {'o'});
  const std::string left = gv_TempFolder;

  ReleaseWorkFolder();  // as a run that was killed: the folder stays, its lock free
  ASSERT_TRUE(fs::exists(left + ".outside"));
  ResetEngine();
  RemoveWorkFiles(DeleteAllFiles);
  EXPECT_FALSE(fs::exists(left)) << "the left-over folder goes";
  for (const Case& c : cases) {
    const std::string path = outside + c.name;
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.gone) << c.name;
  }
  EXPECT_EQ(Text(outside + "replaced"), "n");
  EXPECT_TRUE(fs::is_symlink(outside + "a link"));
  EXPECT_EQ(Text(target + "mine"), "m");
  EXPECT_EQ(Text(outside + "renamed.kept"), "made");
  if (::geteuid() == 0) {
    EXPECT_EQ(Text(outside + "another user's"), "made");
  }
  EXPECT_EQ(Text(moved + "in a moved folder"), "o");
  EXPECT_EQ(Text(moved.substr(0, moved.size() - 1) + "-away/in a moved folder"), "made");

  // A run that has removed its files itself, or given them names of their own, forgets them:
  // its folder goes as it ends, and no later sweep looks for them.
  MakeOutside(outside, "forgotten", "made");
  ForgetOutsideFiles();
  const std::string own = gv_TempFolder;
  ReleaseWorkFolder();
  EXPECT_FALSE(fs::exists(own));
  ResetEngine();
  RemoveWorkFiles(DeleteAllFiles);
  EXPECT_EQ(Text(outside + "forgotten"), "made");
}
