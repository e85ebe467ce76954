// For tests that mount a file system of their own (a full disk, a bind mount): a mount
// namespace for the calling process alone, so that nothing it mounts is seen outside it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace test_support {

// Gives the calling process a mount namespace of its own in which it may mount: as root
// directly, else inside a user namespace of its own, where it keeps its user and group ids.
// For a process of one thread (a child just forked). False when the system allows neither.
inline bool PrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write = [](const char* file, const std::string& text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return written;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !write("/proc/self/gid_map", gid + " " + gid + " 1")) {
      return false;
    }
  }
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// What the skip of a test says when PrivateMountNamespace failed.
inline constexpr const char* kNoMountNamespace =
    "needs a mount namespace of its own: run as root, or where unprivileged user namespaces are "
    "allowed (sysctl kernel.unprivileged_userns_clone=1, user.max_user_namespaces > 0)";

}  // namespace test_support
