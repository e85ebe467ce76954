/*
 * Lists a folder's entries through a descriptor of its own, and takes a non-blocking exclusive
 * flock that counts only while the locked file still carries its name.
 */
#include "platform/win/Files.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {

std::vector<std::string> NamesIn(int dir) {
  std::vector<std::string> names;
  // Opening "." relative to dir gives a separate descriptor, which fdopendir and closedir then
  // own, so dir's position is untouched.
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

LockTry TryLock(int fd, int at, const char* name) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockTry::Busy : LockTry::Failed;
  }
  if (!name) return LockTry::Held;
  struct stat held {}, named {};
  // Same device and inode means fd is still the named file; AT_SYMLINK_NOFOLLOW keeps a symlink of
  // that name from matching.
  if (::fstat(fd, &held) == 0 && ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    return LockTry::Held;
  }
  ::flock(fd, LOCK_UN);
  return LockTry::Unnamed;
}

}  // namespace win
