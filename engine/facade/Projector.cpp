/*
 * Builds a self-running program by writing the player, the movie and a trailer into a temporary
 * file beside the target, then renaming it into place. The player bytes come from a replaceable
 * resource function or from the embedded player. The step counter records how far the work got.
 * Any vb error raised on the way is shown in a message box instead of passed on. The PartFile
 * guard removes the temporary file on every exit that does not reach the rename.
 */
#include "engine/facade/Projector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/FileIO.h"
#include "platform/player/EmbeddedPlayer.h"
#include "platform/player/Trailer.h"
#include "platform/win/Hooks.h"

namespace core {
namespace {

PlayerResource& Resource() {
  // A function-local static exists at its first use, whatever order the statics are set up in.
  static PlayerResource resource;
  return resource;
}

vb::Bytes LoadPlayer() {
  // A set resource takes precedence; an empty function falls back to the embedded player.
  if (Resource()) return Resource()();
  auto bytes = player::EmbeddedPlayer();
  return vb::Bytes(bytes.begin(), bytes.end());
}

[[noreturn]] void RaiseErrno(int32_t number, const std::string& what) {
  vb::Raise(number, what + ": " + std::strerror(errno));
}

// The temporary file beside the target; removed unless it was renamed into place.
struct PartFile {
  std::string path;
  int fd = -1;
  // After a successful rename the path is cleared, so the finished program is not unlinked.
  ~PartFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    // A write interrupted by a signal is retried. A short write advances the pointer and loops for
    // the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseErrno(vb::kDiskFull, "Can't write " + path);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

PlayerResource SetPlayerResource(PlayerResource resource) {
  return std::exchange(Resource(), std::move(resource));
}

void CreateProjector(const std::string& moviePath, const std::string& outFile) {
  int step = 0;
  try {
    step = 1;  // the player
    vb::Bytes playerBytes = LoadPlayer();
    if (playerBytes.empty()) vb::Raise(326, "The player resource is missing");

    step = 2;  // the movie
    common::FileIO movie;
    if (!movie.OpenFile(moviePath)) vb::Raise(vb::kFileNotFound, "Can't read the movie " + moviePath);
    struct stat info {};
    if (::fstat(movie.FileHandle(), &info) != 0) RaiseErrno(vb::kPathFileAccessError, moviePath);

    step = 3;  // the program is made beside its final name
    PartFile part;
    part.path = outFile + ".partXXXXXX";
    step = 4;
    part.fd = ::mkstemp(part.path.data());
    if (part.fd < 0) {
      // Clearing the path keeps the guard from unlinking the template name, since mkstemp made no
      // file.
      part.path.clear();
      RaiseErrno(vb::kPathFileAccessError, "Can't create a file beside " + outFile);
    }

    step = 5;
    WriteAll(part.fd, playerBytes.data(), playerBytes.size(), part.path);

    step = 6;
    // The trailer holds the length in 32 bits, so a longer movie is refused.
    if (info.st_size > 0xFFFFFFFFLL) vb::Raise(vb::kOverflow, "The movie is too long");
    const auto length = static_cast<uint32_t>(info.st_size);

    step = 7;
    // The count is rounded up. For example, a 2500-byte movie gives 3 blocks of 1024, 1024 and 452
    // bytes.
    const uint32_t blocks = static_cast<uint32_t>((uint64_t{length} + 1023) / 1024);

    step = 8;
    for (uint32_t i = 0; i < blocks; ++i) {
      int32_t size = i + 1 < blocks ? 1024 : static_cast<int32_t>(length - 1024 * (blocks - 1));
      vb::Bytes block = movie.ReadBytes(size);
      if (static_cast<int32_t>(block.size()) != size) {
        vb::Raise(vb::kPathFileAccessError, "Can't read the movie " + moviePath);
      }
      WriteAll(part.fd, block.data(), block.size(), part.path);
    }

    step = 9;
    movie.CloseFile();

    step = 10;
    auto trailer = player::MakeTrailer(length);

    step = 11;
    WriteAll(part.fd, trailer.data(), trailer.size(), part.path);

    step = 12;
    // umask can only be read by setting it, so it is set and put straight back. The program then
    // gets 0755 less the process mask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // fsync runs before the rename, so the renamed file's contents are on disk.
    if (::fchmod(part.fd, 0755 & ~mask) != 0 || ::fsync(part.fd) != 0) {
      RaiseErrno(vb::kPathFileAccessError, "Can't write " + part.path);
    }
    int fd = std::exchange(part.fd, -1);
    if (::close(fd) != 0) RaiseErrno(vb::kPathFileAccessError, "Can't write " + part.path);
    // rename replaces an existing outFile in one step, so the old program is kept if anything
    // earlier failed.
    if (::rename(part.path.c_str(), outFile.c_str()) != 0) {
      RaiseErrno(vb::kPathFileAccessError, "Can't replace " + outFile);
    }
    part.path.clear();

    step = 13;
  } catch (const vb::ErrObject& error) {
    // Only vb::ErrObject is caught here. The step number tells which stage failed, for example 5
    // while writing the player.
    win::MsgBox("Error in CreateProjector at Step " + std::to_string(step) + " : " +
                    std::to_string(error.Number) + " - " + error.Description,
                win::vbOKOnly | win::vbCritical);
  }
}

}  // namespace core
