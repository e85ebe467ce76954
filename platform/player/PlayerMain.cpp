// quillon-player: the program in front of a self-running movie. It finds the movie that is
// appended to its own file (by the trailer of Trailer.h), writes it to a private temporary
// file and opens that with the desktop's viewer for Flash movies (xdg-open, started directly,
// without a shell).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/player/Trailer.h"

extern char** environ;

namespace {

std::string SelfPath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return buffer;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quillon-player: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main() {
  std::string self = SelfPath();
  if (self.empty()) return Fail("can't find the program's own file");

  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-player-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {  // mode 0700, a new name every time
    return Fail("can't make a temporary folder: " + std::string(std::strerror(errno)));
  }
  std::string movie = folder + "/movie.swf";
  if (std::string error = player::ExtractAppendedMovie(self, movie); !error.empty()) {
    ::rmdir(folder.c_str());
    return Fail(error);
  }

  // The viewer keeps the file open after xdg-open returns, so the movie stays in the private
  // folder.
  char opener[] = "xdg-open";
  char* argv[] = {opener, movie.data(), nullptr};
  pid_t child = 0;
  int rc = ::posix_spawnp(&child, opener, nullptr, nullptr, argv, environ);
  if (rc != 0) return Fail("can't start xdg-open: " + std::string(std::strerror(rc)));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Fail("lost the viewer: " + std::string(std::strerror(errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("xdg-open failed");
  return 0;
}
