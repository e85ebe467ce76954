#include "engine/facade/WorkFiles.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Files.h"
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
constexpr const char* kOutsideRecord = ".outside";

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
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const std::vector<std::string> names = win::NamesIn(dir);
  ::close(dir);
  for (const std::string& name : names) {
    if (name != kLockName) return false;
  }
  return true;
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
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    for (const std::string& name : win::NamesIn(dir)) {
      if (name[0] == '.') continue;  // hidden
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
      struct stat info {};
      if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
      if (IsEngineWorkFileName(name)) matches.push_back(folder + name);
    }
    ::close(dir);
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
  std::vector<std::string> names = win::NamesIn(dir);
  std::erase_if(names, [&](const std::string& name) { return name.rfind(prefix, 0) != 0; });
  return names;
}

// Removes everything inside the open folder `dir` (at `where`) but the entry named `keep`:
// links and files are unlinked (a link's target is never touched) and folders emptied the same
// way; nothing but a real folder of the same mount is entered. What can't be removed stays.
void RemoveContents(int dir, const Place& where, const char* keep) {
  for (const std::string& name : win::NamesIn(dir)) {
    if (name == keep) continue;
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
  if (win::TryLock(lock, dir, kLockName) == win::LockTry::Held) return lock;
  ::close(lock);
  return -1;
}

// A file's identity: its device and inode, its owner, and its birth time where the file
// system keeps one. Only a regular file has one here.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t owner = 0;
  bool born = false;  // the birth time is known
  int64_t bornSeconds = 0;
  uint64_t bornNanoseconds = 0;
  bool operator==(const Identity&) const = default;
};

// The identity of the regular file (with `folder`, the folder) `name` in the open folder `at`,
// or of the open file `at` itself when `name` is empty, never through a link. False for
// anything else.
bool IdentityOf(int at, const std::string& name, Identity& id, bool folder = false) {
  struct statx info {};
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(at, name.c_str(), flags, STATX_TYPE | STATX_INO | STATX_UID | STATX_BTIME, &info) != 0) return false;
  if ((info.stx_mask & (STATX_TYPE | STATX_INO | STATX_UID)) != (STATX_TYPE | STATX_INO | STATX_UID)) return false;
  if (folder ? !S_ISDIR(info.stx_mode) : !S_ISREG(info.stx_mode)) return false;
  id.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
  id.inode = info.stx_ino;
  id.owner = info.stx_uid;
  id.born = (info.stx_mask & STATX_BTIME) != 0;
  id.bornSeconds = id.born ? info.stx_btime.tv_sec : 0;
  id.bornNanoseconds = id.born ? info.stx_btime.tv_nsec : 0;
  return true;
}

// The record of the files a run makes outside its work folder, `.outside` in that folder: for
// each, before it is made, a line "name K DEVICE INODE PATH NAME" (K its number, then the
// folder it is made in: its identity and its resolved path), and right after, "made K DEVICE
// INODE OWNER BORN SECONDS NANOSECONDS", its own identity. PATH and NAME are written as their
// length in bytes, ":" and the bytes, so that any name (a line break in it too) reads back as
// it was. A line is written with one call: a run killed while writing one leaves at most that
// line cut short, which reading ignores.
struct OutsideEntry {
  uint64_t number = 0;
  Identity folder;
  std::string path;
  std::string name;
  bool made = false;
  Identity file;
};

std::string Counted(const std::string& bytes) { return std::to_string(bytes.size()) + ":" + bytes; }

std::string IdentityText(const Identity& id) {
  return std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.owner) + " " +
         (id.born ? "1 " : "0 ") + std::to_string(id.bornSeconds) + " " + std::to_string(id.bornNanoseconds);
}

// Reads a record's fields in turn; each read fails once the text has no such field there.
class RecordReader {
 public:
  explicit RecordReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  bool Word(const char* word) {
    const size_t size = std::strlen(word);
    if (text_.compare(at_, size, word) != 0) return false;
    at_ += size;
    return true;
  }
  bool Number(uint64_t& n) {
    const size_t start = at_;
    n = 0;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) && at_ - start < 20) {
      n = n * 10 + static_cast<uint64_t>(text_[at_++] - '0');
    }
    return at_ > start;
  }
  bool Signed(int64_t& n) {
    const bool negative = Word("-");
    uint64_t magnitude = 0;
    if (!Number(magnitude)) return false;
    n = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }
  bool Bytes(std::string& bytes) {
    uint64_t size = 0;
    if (!Number(size) || !Word(":") || size > text_.size() - at_) return false;
    bytes = text_.substr(at_, size);
    at_ += size;
    return true;
  }
  // The fields that IdentityText writes.
  bool IdentityFields(Identity& id) {
    uint64_t born = 0;
    if (!(Number(id.device) && Word(" ") && Number(id.inode) && Word(" ") && Number(id.owner) && Word(" ") &&
          Number(born) && born <= 1 && Word(" ") && Signed(id.bornSeconds) && Word(" ") &&
          Number(id.bornNanoseconds))) {
      return false;
    }
    id.born = born == 1;
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// The entries of a record, in order, up to the first line that can't be read.
std::vector<OutsideEntry> ReadOutsideRecord(const std::string& text) {
  std::vector<OutsideEntry> entries;
  RecordReader reader(text);
  while (!reader.AtEnd()) {
    OutsideEntry entry;
    uint64_t number = 0;
    Identity made;
    if (reader.Word("name ") && reader.Number(entry.number) && reader.Word(" ") &&
        reader.Number(entry.folder.device) && reader.Word(" ") && reader.Number(entry.folder.inode) &&
        reader.Word(" ") && reader.Bytes(entry.path) && reader.Word(" ") && reader.Bytes(entry.name) &&
        reader.Word("\n")) {
      entries.push_back(entry);
    } else if (reader.Word("made ") && reader.Number(number) && reader.Word(" ") && reader.IdentityFields(made) &&
               reader.Word("\n")) {
      for (OutsideEntry& named : entries) {
        if (named.number == number && !named.made) {
          named.made = true;
          named.file = made;
        }
      }
    } else {
      break;
    }
  }
  return entries;
}

// The record of the open work folder `dir`, when it is a regular file of this user's; empty
// without one. A run's record holds a few short lines: one longer than a megabyte is no record.
std::string OutsideRecordOf(int dir) {
  const int fd = ::openat(dir, kOutsideRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size <= (1 << 20)) {
    char buffer[1 << 14];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || text.size() > (1 << 20)) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

// Removes the files outside it that the run of the open work folder `dir` made and recorded
// with their identity: each while its name in the recorded folder is still the very file made,
// a regular file of this user's with the recorded device, inode and birth time, looked at right
// before it goes. The folder is the one recorded, whatever its path leads to now. An entry
// without its identity (the run was killed between making the file and recording it: an empty
// file) stays, as does every file that is not the one made.
void RemoveOutsideFiles(int dir) {
  for (const OutsideEntry& entry : ReadOutsideRecord(OutsideRecordOf(dir))) {
    if (!entry.made || entry.file.owner != ::geteuid() || entry.name.empty() ||
        entry.name.find('/') != std::string::npos) {
      continue;
    }
    const int folder = ::open(entry.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) continue;
    Identity where, now;
    if (IdentityOf(folder, "", where, true) && where.device == entry.folder.device &&
        where.inode == entry.folder.inode && IdentityOf(folder, entry.name, now) && now == entry.file) {
      ::unlinkat(folder, entry.name.c_str(), 0);
    }
    ::close(folder);
  }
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
      RemoveOutsideFiles(dir);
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

namespace {

uint64_t outsideFiles = 0;  // the entries this process has recorded

// Adds the line to this process's record of the files it makes outside its work folder.
// Raises vb::ErrObject 75 when it can't be written.
void RecordOutside(const std::string& line) {
  const std::string record = WorkFolder() + kOutsideRecord;
  const int fd = ::open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  int failed = fd < 0 ? errno : 0;
  for (size_t done = 0; failed == 0 && done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno != EINTR) failed = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (failed != 0) {
    vb::Raise(vb::kPathFileAccessError, "The record '" + record + "' can't be written: " + std::strerror(failed) + ".");
  }
}

// Gives the unnamed open file `fd` the name `name` in the open folder `folder`.
bool Link(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes the file for MakeOutsideFile, unnamed (O_TMPFILE) or with its name. -1 with errno set
// when it can't be made; EOPNOTSUPP when it can't be made or named unnamed here.
int MakeRecorded(int folder, const Identity& where, const std::string& path, const std::string& name, bool unnamed) {
  int fd = unnamed ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (unnamed && fd < 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto undo = [&] {
    if (!unnamed) ::unlinkat(folder, name.c_str(), 0);
    ::close(fd);
  };
  const std::string number = std::to_string(++outsideFiles);
  try {
    RecordOutside("name " + number + " " + std::to_string(where.device) + " " + std::to_string(where.inode) + " " +
                  Counted(path) + " " + Counted(name) + "\n");
  } catch (const vb::ErrObject&) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  if (!unnamed) fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  Identity made;
  if (!IdentityOf(fd, "", made)) {
    const int why = errno;
    undo();
    errno = why;
    return -1;
  }
  try {
    RecordOutside("made " + number + " " + IdentityText(made) + "\n");
  } catch (const vb::ErrObject&) {
    undo();
    throw;
  }
  if (!unnamed || Link(fd, folder, name)) return fd;
  const int why = errno;
  ::close(fd);
  errno = why == EEXIST ? EEXIST : EOPNOTSUPP;
  return -1;
}

}  // namespace

int MakeOutsideFile(int folder, const std::string& path, const std::string& name) {
  Identity where;
  if (!IdentityOf(folder, "", where, true)) return -1;
  // Made without a name where the file system allows it, the file takes its name only once its
  // identity is recorded, so that no moment leaves a file the record doesn't know; elsewhere it
  // is made with its name between the two lines of its entry.
  const int fd = MakeRecorded(folder, where, path, name, true);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  return MakeRecorded(folder, where, path, name, false);
}

void ForgetOutsideFiles() {
  OwnWorkFolder& own = Own();
  if (own.lock >= 0) ::unlink((own.folder + kOutsideRecord).c_str());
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
