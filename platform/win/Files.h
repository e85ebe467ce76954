// Folders and lock files as the system keeps them: the names in a folder, and a lock on a file
// that its holder removes as it lets it go.
#pragma once

#include <fcntl.h>

#include <string>
#include <vector>

namespace win {

// The names in the open folder `dir`, "." and ".." left out, from the folder's beginning. The
// listing reads through a descriptor of its own: `dir` stays open and as it was. Empty when
// the folder can't be read.
std::vector<std::string> NamesIn(int dir);

// What trying a lock gave: held, held by another, taken on a file that no longer has its name
// (given back at once), or refused (errno tells why: the file system has no locks).
enum class LockTry { Held, Busy, Unnamed, Failed };

// Tries, without waiting, to take the exclusive lock of the open file `fd`. With a `name` (in
// the open folder `at`, or a path with AT_FDCWD), the lock holds only while `fd` is still the
// file of that name: the holder of a lock file removes it as it lets it go and the next one
// makes it anew, so a lock taken on a file that lost its name holds nothing.
LockTry TryLock(int fd, int at = AT_FDCWD, const char* name = nullptr);

}  // namespace win
