#include "engine/facade/WorkFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"
#include "platform/win/System.h"

namespace core {

std::vector<std::string> gv_WorkFiles = {""};

namespace {

// True when the path names a file inside the engine's private temporary folder.
bool InTempFolder(const std::string& path) {
  if (gv_TempFolder.empty() || path.size() <= gv_TempFolder.size()) return false;
  if (path.compare(0, gv_TempFolder.size(), gv_TempFolder) != 0) return false;
  std::string rest = "/" + path.substr(gv_TempFolder.size()) + "/";
  return rest.find("/../") == std::string::npos;
}

constexpr const char* kLockName = ".lock";
constexpr const char* kWorkFolderPrefix = "run-";
constexpr const char* kNewFolderPrefix = ".new-";

void RemoveIfOnlyLockLeft(const std::string& folder);

// The work folder this process holds: the user's folder it lies in, its path and its lock.
// An empty one goes when the process ends (not when a child made by fork ends).
struct OwnWorkFolder {
  std::string base;
  std::string folder;
  int lock = -1;
  pid_t owner = 0;
  ~OwnWorkFolder() {
    if (lock >= 0 && owner == ::getpid()) RemoveIfOnlyLockLeft(folder);
  }
};

OwnWorkFolder& Own() {
  static OwnWorkFolder own;
  return own;
}

[[noreturn]] void WorkFolderError(const std::string& folder, const std::string& why) {
  vb::Raise(vb::kPathFileAccessError, "The work folder '" + folder + "' can't be made: " + why + ".");
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when the folder holds nothing but its lock file.
bool OnlyLockLeft(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != kLockName) empty = false;
  }
  ::closedir(dir);
  return empty;
}

// Removes a folder that holds nothing but its lock; the caller holds the lock.
void RemoveIfOnlyLockLeft(const std::string& folder) {
  if (!OnlyLockLeft(folder)) return;
  ::unlink((folder + kLockName).c_str());
  ::rmdir(folder.c_str());
}

// The engine's folder is its private one only when it is this process's work folder.
bool TempFolderIsPrivate() {
  try {
    return !gv_TempFolder.empty() && gv_TempFolder == WorkFolder();
  } catch (const vb::ErrObject&) {
    return false;
  }
}

// Collects the matching engine files of one folder first, then deletes them.
void SweepFolder(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> matches;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
      struct stat info {};
      std::string path = folder + name;
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (IsEngineWorkFileName(name)) matches.push_back(path);
    }
    ::closedir(dir);
  }
  common::FileIO file;
  for (const std::string& path : matches) file.DeleteFile(path, false);
}

// Where an open folder lies: its file, its file system and its mount (the mount's id and
// whether the folder is a mount's root, where the kernel tells them).
struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  bool mountKnown = false;
  uint64_t mount = 0;
  bool rootKnown = false;
  bool mountRoot = false;
};

bool PlaceOf(int fd, Place& place) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &info) != 0) return false;
  place.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
  place.inode = info.stx_ino;
  place.mountKnown = (info.stx_mask & STATX_MNT_ID) != 0;
  place.mount = info.stx_mnt_id;
  place.rootKnown = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
  place.mountRoot = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

// Opens the entry `name` of the open folder `parent` (at `where`) when it is a real folder on
// the same mount: never through a link, never into a mount point (a bind mount of a folder of
// the same file system included). -1 for anything else; `place` is the opened folder's.
int EnterFolder(int parent, const Place& where, const std::string& name, Place& place) {
  struct stat listed {};
  if (::fstatat(parent, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(listed.st_mode)) return -1;
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // The folder listed is the one opened, not one put in its place since.
  const bool same = PlaceOf(fd, place) && place.device == listed.st_dev && place.inode == listed.st_ino &&
                    place.device == where.device && !(place.rootKnown && place.mountRoot) &&
                    (!place.mountKnown || !where.mountKnown || place.mount == where.mount);
  if (same) return fd;
  ::close(fd);
  return -1;
}

// The names in the open folder that begin with `prefix`.
std::vector<std::string> NamesStartingWith(int dir, const char* prefix) {
  std::vector<std::string> names;
  const int listed = ::dup(dir);
  if (listed < 0) return names;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return names;
  }
  ::rewinddir(listing);  // the copy shares the folder's place in its listing
  while (dirent* entry = ::readdir(listing)) {
    if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return names;
}

// Removes everything inside the open folder `dir` (at `where`) but the entry named `keep`:
// links and files are unlinked (a link's target is never touched) and folders emptied the same
// way; nothing but a real folder of the same mount is entered. What can't be removed stays.
void RemoveContents(int dir, const Place& where, const char* keep) {
  for (const std::string& name : NamesStartingWith(dir, "")) {
    if (name == "." || name == ".." || name == keep) continue;
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode)) {
      ::unlinkat(dir, name.c_str(), 0);
      continue;
    }
    Place place;
    const int sub = EnterFolder(dir, where, name, place);
    if (sub < 0) continue;
    RemoveContents(sub, place, "");
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    ::close(sub);
  }
}

// The folder's lock, taken when no one holds it: its descriptor, else -1. The lock taken must
// still be the folder's lock file: a sweep that removed the folder meanwhile leaves its lock
// unlinked, and the name may already be another run's. `missing` tells that there is no lock
// file at all.
int TakeFreeLock(int dir, bool& missing) {
  const int lock = ::openat(dir, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  missing = lock < 0 && errno == ENOENT;
  if (lock < 0) return -1;
  struct stat held {}, named {};
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::fstat(lock, &held) == 0 &&
      ::fstatat(dir, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    return lock;
  }
  ::close(lock);
  return -1;
}

// The user's folder, opened without following a link; -1 when it can't be.
int OpenUserFolder(std::string base) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the folders of the user's folder `base` (at `where`) named with `prefix` that are
// left over: their lock is free or, when `noLockLeftOver`, they have none. Each goes whole,
// while its lock is held, so two sweeps never work on one folder at once. Only real folders
// of the user's folder's own mount are entered; a link named like one stays, as does its target.
void SweepLeftOverFolders(int base, const Place& where, const char* prefix, bool noLockLeftOver) {
  for (const std::string& name : NamesStartingWith(base, prefix)) {
    if (Own().base + name + "/" == gv_TempFolder) continue;
    Place place;
    const int dir = EnterFolder(base, where, name, place);
    if (dir < 0) continue;
    bool missing = false;
    const int lock = TakeFreeLock(dir, missing);
    if (lock >= 0 || (missing && noLockLeftOver)) {
      RemoveContents(dir, place, kLockName);
      ::unlinkat(dir, kLockName, 0);
      ::unlinkat(base, name.c_str(), AT_REMOVEDIR);
    }
    if (lock >= 0) ::close(lock);
    ::close(dir);
  }
}

// What runs that no longer run left in the user's folder. A work folder whose lock can be
// taken is left over (its process was killed, or ended without its clean-up); one whose lock is
// held, or that has no lock file, is not touched. A folder still being made (".new-") is left
// over when its lock is free or it has none, but that can be told only while no run is making
// its folder: a run holds the user's folder's lock, shared, from before it makes its folder
// until that folder is locked and named, and the sweep takes it exclusively, without waiting.
void SweepAbandonedWorkFolders() {
  const int base = OpenUserFolder(Own().base);
  if (base < 0) return;
  Place where;
  if (PlaceOf(base, where)) {
    if (::flock(base, LOCK_EX | LOCK_NB) == 0) {
      SweepLeftOverFolders(base, where, kNewFolderPrefix, true);
      ::flock(base, LOCK_UN);
    }
    SweepLeftOverFolders(base, where, kWorkFolderPrefix, false);
  }
  ::close(base);
}

WorkFolderTestHook workFolderTestHook = nullptr;

void TestPoint(const char* point) {
  if (workFolderTestHook) workFolderTestHook(point);
}

}  // namespace

std::string WorkFolder() {
  const std::string base = win::GetTempPath();
  OwnWorkFolder& own = Own();
  if (own.lock >= 0 && own.base == base && IsFolder(own.folder)) return own.folder;
  ReleaseWorkFolder();
  // The folder is made under a name that no sweep of work folders looks at, locked, and only
  // then given its final name: such a sweep never finds it unlocked. Until it has its name,
  // the user's folder's lock is held, shared, so that a sweep can tell a folder being made
  // from one left over.
  const int making = OpenUserFolder(base);
  if (making < 0) WorkFolderError(base, std::strerror(errno));
  while (::flock(making, LOCK_SH) != 0) {
    if (errno != EINTR) {
      const int err = errno;
      ::close(making);
      WorkFolderError(base, std::strerror(err));
    }
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{making};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string fresh = base + kNewFolderPrefix + "XXXXXX";
    if (!::mkdtemp(fresh.data())) WorkFolderError(base, std::strerror(errno));
    TestPoint("work-folder-made");
    const std::string suffix = fresh.substr(base.size() + std::strlen(kNewFolderPrefix));
    const std::string folder = base + kWorkFolderPrefix + suffix;
    const std::string lockPath = fresh + "/" + kLockName;
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int err = lock < 0 ? errno : 0;
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) err = errno;
    if (err == 0) TestPoint("work-folder-locked");
    if (err == 0 && ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) {
      own.base = base;
      own.folder = folder + "/";
      own.lock = lock;
      own.owner = ::getpid();
      // What the engine writes here lives only as long as a conversion.
      jobs::AddScratchFolder(own.folder);
      return own.folder;
    }
    if (err == 0) err = errno;
    ::unlink(lockPath.c_str());
    ::rmdir(fresh.c_str());
    if (lock >= 0) ::close(lock);
    if (err != EEXIST) WorkFolderError(folder, std::strerror(err));
  }
  WorkFolderError(base + kWorkFolderPrefix + "XXXXXX", "every name tried is taken");
}

void ReleaseWorkFolder() {
  OwnWorkFolder& own = Own();
  if (own.lock < 0) return;
  jobs::Discard();
  jobs::ForgetScratchFolder(own.folder);
  if (own.owner == ::getpid()) RemoveIfOnlyLockLeft(own.folder);
  ::close(own.lock);
  own.base.clear();
  own.folder.clear();
  own.lock = -1;
}

bool AddWorkFile(const std::string& path) {
  if (path.empty()) return false;
  if (gv_WorkFiles.empty()) gv_WorkFiles.emplace_back();
  if (gv_WorkFiles.size() > 32767) return false;
  gv_WorkFiles.push_back(path);
  return true;
}

bool RemoveWorkFiles(int32_t deleteType) {
  jobs::Discard();  // no writer may bring a deleted file back
  {
    common::FileIO file;
    for (size_t i = 1; i < gv_WorkFiles.size(); ++i) {
      const std::string& path = gv_WorkFiles[i];
      std::string lower = vb::LCase(path);
      bool remove = false;
      switch (deleteType) {
        case DeleteAllFiles:
          remove = true;
          break;
        case DeleteNonUploadedFiles:
          remove = lower.find(".zvk") == std::string::npos && lower.find(".swf") == std::string::npos;
          break;
        case DeleteAllButSwfFile:
          remove = lower.find(".swf") == std::string::npos;
          break;
        default:
          break;
      }
      if (remove && InTempFolder(path)) file.DeleteFile(path, false);
    }
  }
  gv_WorkFiles.assign(1, "");
  if (deleteType == DeleteAllFiles) {
    DeleteMatchingTempFiles("*.zvk");
    DeleteMatchingTempFiles("*.swf");
  }
  return false;
}

bool IsEngineWorkFileName(const std::string& name) {
  // Two letters, six digits, then ".SWF" or ".ZVK" (the only kinds the sweep looks for).
  if (name.size() != 12) return false;
  for (size_t i = 0; i < 2; ++i) {
    if (!std::islower(static_cast<unsigned char>(name[i]))) return false;
  }
  for (size_t i = 2; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  std::string extension = name.substr(8);
  return extension == ".SWF" || extension == ".ZVK";
}

void DeleteMatchingTempFiles(const std::string& pattern) {
  if (!TempFolderIsPrivate()) return;
  SweepFolder(gv_TempFolder, pattern);
  SweepAbandonedWorkFolders();
}

void ResetWorkFiles() { gv_WorkFiles.assign(1, ""); }

void SetWorkFolderTestHook(WorkFolderTestHook hook) { workFolderTestHook = hook; }

}  // namespace core
