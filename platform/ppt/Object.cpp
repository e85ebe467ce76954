/*
 * Node keeps weak links to its owner, so liveness checks walk the owner chain and change notices
 * climb to the root that handles them. Alongside are helpers that raise the runtime's errors with
 * this library's messages, read a file whole or only its first bytes, and write a file through a
 * synced temporary that is renamed over the target (scratch files in place). The last part tells
 * picture and sound formats from their first bytes.
 */
#include "platform/ppt/Object.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/jobs/Jobs.h"
#include "platform/ppt/Internal.h"
#include "platform/runtime/Vb.h"

namespace ppt {
namespace detail {

// Asked before nearly every read of the model, so the chain is walked without taking a
// reference on each owner: an owner that has not expired is alive while the model is used
// from one thread, as it always is.
bool Node::IsAlive() const noexcept {
  const Node* n = this;
  while (n) {
    if (n->gone_) return false;
    // A node without an owner is a root, alive unless marked gone.
    if (!n->hasOwner_) return true;
    // An expired owner makes everything below it gone; the raw ownerNode_ is followed only after
    // this check passes.
    if (n->owner_.expired()) return false;
    n = n->ownerNode_;
  }
  return true;
}

void Node::CheckAlive() const {
  if (IsAlive()) return;
  std::string kind = KindName();
  vb::Raise(kErrObjectGone,
            "The " + kind + " no longer exists: it was deleted or its presentation was closed.",
            "ppt");
}

void Node::Changed() {
  Node* n = this;
  std::shared_ptr<Node> hold;
  while (n) {
    if (!n->hasOwner_) {
      // Only the root is told; nodes in between are not.
      n->OnChanged();
      return;
    }
    // Each owner is locked so it stays alive during the walk; an expired owner ends the walk with
    // nobody told.
    hold = n->owner_.lock();
    n = hold.get();
  }
}

void Node::SetOwner(const std::shared_ptr<Node>& owner) {
  owner_ = owner;
  ownerNode_ = owner.get();
  hasOwner_ = true;
  // Reattaching clears gone_, so a node marked gone lives again.
  gone_ = false;
}

void Node::ClearOwner() {
  owner_.reset();
  ownerNode_ = nullptr;
  // The node becomes a root; gone_ is left as it was.
  hasOwner_ = false;
}

void RaiseIndex(int32_t index, int32_t count) {
  vb::Raise(vb::kSubscriptOutOfRange, "Index " + std::to_string(index) +
                                          " is out of bounds: the collection has " +
                                          std::to_string(count) + " items.",
            "ppt");
}

void RaiseRequest(const std::string& what) { vb::Raise(kErrInvalidRequest, what, "ppt"); }

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t most) {
  jobs::WaitForFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Tells a missing file from one that can't be opened, for two different errors.
    if (access(path.c_str(), F_OK) != 0)
      vb::Raise(vb::kFileNotFound, "File not found: \"" + path + "\".", "ppt");
    vb::Raise(vb::kPathFileAccessError, "The file \"" + path + "\" can't be read.", "ppt");
  }
  std::vector<uint8_t> bytes;
  if (most != SIZE_MAX) {
    bytes.resize(most);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
    // A shorter file gives fewer bytes; reaching its end sets fail but not bad, so only bad
    // raises.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) vb::Raise(vb::kPathFileAccessError, "Error reading \"" + path + "\".", "ppt");
    return bytes;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) vb::Raise(vb::kPathFileAccessError, "Error reading \"" + path + "\".", "ppt");
  return bytes;
}

namespace {

[[noreturn]] void RaiseWriteError(const std::string& path, int err) {
  // ENOSPC maps to disk full, every other error to permission denied.
  vb::Raise(err == ENOSPC ? vb::kDiskFull : vb::kPermissionDenied,
            "The file \"" + path + "\" can't be written: " + std::strerror(err) + ".", "ppt");
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0) {
      // An interrupted write is retried, and a partial one continues where it stopped.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Writes the chunks to fd; what `next` raises is raised after the descriptor is closed.
bool WriteChunks(int fd, const std::function<size_t(uint8_t*, size_t)>& next) {
  std::vector<uint8_t> chunk(size_t{1} << 20);
  try {
    for (size_t n; (n = next(chunk.data(), chunk.size())) > 0;)
      if (!WriteAll(fd, chunk.data(), n)) return false;
  } catch (...) {
    ::close(fd);
    // Closed before rethrowing so callers can remove the file; on a write failure fd stays open
    // for the caller to close.
    throw;
  }
  return true;
}

// A scratch file is written in place, without a temporary name or fsync: nobody reads it before
// its writer has finished, and a crash loses it anyway.
void WriteScratchFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) RaiseWriteError(path, errno);
  const bool ok = WriteAll(fd, bytes);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  if (::close(fd) != 0 && ok) RaiseWriteError(path, errno);
  if (!ok) RaiseWriteError(path, err);
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (jobs::IsScratch(path)) return WriteScratchFile(path, bytes);
  // The temporary sits beside the target, so the rename stays within one filesystem and replaces
  // the target in one step.
  std::string tmp = path + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0)
    vb::Raise(vb::kPermissionDenied,
              "The file \"" + path + "\" can't be written: " + std::strerror(errno) + ".", "ppt");
  bool ok = WriteAll(fd, bytes);
  // Synced before the rename so the target never names content not yet on disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  // Saved before fchmod and close; mkstemp makes the file 0600, and it then gets 0644 less the
  // umask, read by setting it and setting it back.
  int err = errno;
  ::fchmod(fd, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
  ::close(fd);
  // On any failure the temporary is removed and the target keeps its old content.
  if (!ok || std::rename(name.data(), path.c_str()) != 0) {
    // With the writes done, the error is the rename's.
    if (ok) err = errno;
    std::remove(name.data());
    RaiseWriteError(path, err);
  }
}

void WriteFileAtomically(const std::string& path, const std::function<size_t(uint8_t*, size_t)>& next) {
  const bool scratch = jobs::IsScratch(path);
  // A scratch file is written under its own name, so name is the target itself.
  std::string tmp = scratch ? path : path + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = scratch ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644) : mkstemp(name.data());
  if (fd < 0) RaiseWriteError(path, errno);
  bool ok;
  try {
    ok = WriteChunks(fd, next);
  } catch (...) {
    // WriteChunks has closed the descriptor; the partial file is removed, for a scratch write the
    // target itself.
    std::remove(name.data());
    throw;
  }
  if (ok && !scratch && ::fsync(fd) != 0) ok = false;
  int err = errno;
  if (!scratch) ::fchmod(fd, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
  ::close(fd);
  if (!ok || (!scratch && std::rename(name.data(), path.c_str()) != 0)) {
    if (ok) err = errno;
    std::remove(name.data());
    RaiseWriteError(path, err);
  }
}

std::string SniffPictureFormat(const std::vector<uint8_t>& b) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    if (b.size() < sig.size()) return false;
    size_t i = 0;
    for (uint8_t c : sig)
      if (b[i++] != c) return false;
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G'})) return "png";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpg";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({'B', 'M'})) return "bmp";
  if (starts({'I', 'I', 0xBC})) return "jxr";  // before TIFF, whose byte order mark it shares
  if (starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'}) || starts({'I', 'I', '+', 0}) || starts({'M', 'M', 0, '+'}))
    return "tif";
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({1, 0, 9, 0, 0, 3}) || starts({2, 0, 9, 0, 0, 3}) ||
      starts({1, 0, 9, 0, 0, 1}))
    return "wmf";
  // A first record of type 1 and " EMF" at offset 40.
  if (starts({1, 0, 0, 0}) && b.size() >= 44 && std::memcmp(&b[40], " EMF", 4) == 0) return "emf";
  // An SVG: markup (after a byte order mark and blanks) with an svg element near its start.
  size_t at = starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;
  while (at < b.size() && std::isspace(b[at])) ++at;
  // After an optional UTF-8 byte order mark and white space the text must begin with '<'; "<svg"
  // is then sought in the first 4096 bytes.
  if (at < b.size() && b[at] == '<') {
    const std::string_view head(reinterpret_cast<const char*>(b.data()), std::min<size_t>(b.size(), 4096));
    if (head.find("<svg") != std::string_view::npos) return "svg";
  }
  return "";
}

// The name goes unused; only the leading bytes decide.
int32_t SniffSoundType(const std::vector<uint8_t>& b, const std::string&) {
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0)
    return ppSoundWAV;
  if (b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0) return ppSoundMIDI;
  return ppSoundNone;
}

}  // namespace detail
}  // namespace ppt
