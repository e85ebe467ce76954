/*
 * Gathers files as named in-memory entries, assembles them into a zip with libzip in a memory
 * buffer, and replaces the target through a temporary file and a rename. AddFile reads a file at
 * once unless jobs::BeingWritten reports it; in that case only the path is kept, and ReadLater
 * fills in the bytes before Entries or Build uses them. Failures are raised as vb errors, with
 * errno values mapped by RaiseErrno. A process-wide fixed entry time, when nonzero, replaces the
 * files' modification times.
 */
#include "platform/pack/Package.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"

namespace pack {
namespace {

// ENOENT and ENOTDIR become error 53; ENOSPC, EFBIG and EDQUOT become 61; every other errno
// becomes 75.
[[noreturn]] void RaiseErrno(int err, const std::string& what) {
  int number = vb::kPathFileAccessError;
  if (err == ENOENT || err == ENOTDIR) number = vb::kFileNotFound;
  if (err == ENOSPC || err == EFBIG || err == EDQUOT) number = vb::kDiskFull;
  vb::Raise(number, what + ": " + std::strerror(err));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads in 64 KiB chunks until read returns 0 and retries reads cut short by EINTR. The fstat size
// only sizes the reservation, and *modified is set only once the whole file has been read.
std::vector<uint8_t> ReadWholeFile(const std::string& path, time_t* modified) {
  jobs::WaitForFile(path);
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) RaiseErrno(errno, "Can't read \"" + path + "\"");
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) RaiseErrno(errno, "Can't read \"" + path + "\"");
  // A folder opens read-only without error, so it is rejected here with 75.
  if (!S_ISREG(st.st_mode)) {
    vb::Raise(vb::kPathFileAccessError, "Can't read \"" + path + "\": not a regular file");
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(errno, "Can't read \"" + path + "\"");
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (modified) *modified = st.st_mtime;
  return bytes;
}

std::string ZipErrorText(zip_error_t* error) {
  return zip_error_strerror(error);
}

// The zip archive of `entries` as bytes, assembled in memory by libzip.
std::vector<uint8_t> ZipBytes(const std::vector<Entry>& entries) {
  if (entries.empty()) {
    // libzip writes nothing for an archive without entries; an empty zip is its end record.
    std::vector<uint8_t> empty(22, 0);
    empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
    return empty;
  }
  zip_error_t error;
  zip_error_init(&error);
  // An empty buffer source that receives the archive; keep frees it if opening an archive on it
  // fails.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) vb::Raise(vb::kOutOfMemory, "Can't build the package: " + ZipErrorText(&error));
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    vb::Raise(vb::kPathFileAccessError, "Can't build the package: " + text);
  }
  zip_source_keep(buffer);  // kept past zip_close, which writes the archive into it
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    vb::Raise(vb::kPathFileAccessError, "Can't build the package: " + text);
  };
  for (const Entry& entry : entries) {
    // With freep 0 the source points at entry.bytes, so the entries must stay alive and unchanged
    // until zip_close has run.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!source) fail(entry.name);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A source that zip_file_add rejected still belongs to the caller, so it is freed here.
      zip_source_free(source);
      fail(entry.name);
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, entry.compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_mtime(archive, i, entry.modified, 0) != 0) {
      fail(entry.name);
    }
  }
  // zip_close writes every entry into buffer and frees the archive; the earlier zip_source_keep
  // lets the buffer outlive it.
  if (zip_close(archive) != 0) fail("writing");

  std::vector<uint8_t> bytes;
  zip_stat_t st;
  // The finished archive is read back from the buffer whole: open, stat for the size, read, close.
  if (zip_source_open(buffer) != 0 || zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    vb::Raise(vb::kPathFileAccessError, "Can't build the package: " +
                                            std::string(zip_error_strerror(zip_source_error(buffer))));
  }
  bytes.resize(st.size);
  zip_int64_t n = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  if (n != static_cast<zip_int64_t>(bytes.size())) {
    vb::Raise(vb::kPathFileAccessError, "Can't build the package: short read of the archive");
  }
  return bytes;
}

// Keeps the permission bits of a regular file already at path; otherwise uses 0666 minus the
// umask, e.g. 0644 under umask 022. The umask can only be read by setting it, so it is set and
// then restored.
mode_t NewFileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Example: "/a/p.ZVK" gives folder "/a" and temp "/a/.p.ZVK.XXXXXX", "/p" gives "/.p.XXXXXX",
  // and "p" gives "./.p.XXXXXX". A path ending in '/' has no name and fails.
  std::string folder = ".", name = path;
  if (auto slash = path.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  if (name.empty()) vb::Raise(vb::kPathFileAccessError, "Can't write \"" + path + "\": no file name");
  std::string temp = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  std::string what = "Can't write \"" + path + "\"";
  // mkostemp fills in XXXXXX inside temp, so temp then names the file to rename or unlink; because
  // it sits in the target's folder, the rename stays on one file system.
  Fd file{::mkostemp(temp.data(), O_CLOEXEC)};
  if (file.fd < 0) RaiseErrno(errno, what);
  try {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) RaiseErrno(errno, what);
      done += static_cast<size_t>(n);
    }
    // fsync runs before the rename so that the renamed file already holds all of its bytes.
    if (::fchmod(file.fd, NewFileMode(path)) != 0 || ::fsync(file.fd) != 0) RaiseErrno(errno, what);
    // The descriptor is taken out of Fd before close, so close's error can be raised and the
    // destructor won't close it a second time.
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) RaiseErrno(errno, what);
    if (::rename(temp.c_str(), path.c_str()) != 0) RaiseErrno(errno, what);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

std::atomic<time_t> fixedEntryTime{0};

}  // namespace

time_t SetFixedEntryTime(time_t time) { return fixedEntryTime.exchange(time); }

void Package::AddFile(const std::string& filePath, const std::string& entryName, bool compressed) {
  if (entryName.empty()) {
    vb::Raise(vb::kInvalidProcedureCall, "A package entry needs a name (file \"" + filePath + "\")");
  }
  // The entry is complete before entries_ is touched, so a read that raises leaves the package as
  // it was.
  Entry entry{entryName, {}, 0, compressed, {}};
  const time_t fixed = fixedEntryTime.load();
  if (jobs::BeingWritten(filePath)) {
    entry.later = filePath;
    // A deferred entry holds the fixed time, or 0 if none is set, for ReadLater to restore after
    // reading.
    entry.modified = fixed;
  } else {
    entry.bytes = ReadWholeFile(filePath, &entry.modified);
    if (fixed != 0) entry.modified = fixed;
  }
  // A same-named entry is overwritten in place and keeps its position in the zip.
  for (Entry& existing : entries_) {
    if (existing.name == entryName) {
      existing = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void Package::ReadLater() const {
  for (Entry& entry : entries_) {
    if (entry.later.empty()) continue;
    // modified holds the fixed time from AddFile or 0, and a nonzero value wins over the file's
    // own time.
    const time_t fixed = entry.modified;
    entry.bytes = ReadWholeFile(entry.later, &entry.modified);
    if (fixed != 0) entry.modified = fixed;
    // Cleared only after a successful read, so each file is read once and an entry whose read
    // raised is tried again on the next call.
    entry.later.clear();
  }
}

const std::vector<Entry>& Package::Entries() const {
  ReadLater();
  return entries_;
}

void Package::Build(const std::string& path) const {
  if (path.empty()) vb::Raise(vb::kPathFileAccessError, "Can't write the package: no path given");
  ReadLater();
  ReplaceFile(path, ZipBytes(entries_));
}

std::vector<uint8_t> ReadEntry(const std::string& packagePath, const std::string& entryName) {
  int code = 0;
  zip_t* archive = zip_open(packagePath.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    vb::Raise(code == ZIP_ER_NOENT ? vb::kFileNotFound : vb::kPathFileAccessError,
              "Can't read the package \"" + packagePath + "\": " + text);
  }
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, zip_discard);
  zip_stat_t st;
  // A missing entry is error 53, like a missing package.
  if (zip_stat(archive, entryName.c_str(), 0, &st) != 0) {
    vb::Raise(vb::kFileNotFound, "The package \"" + packagePath + "\" has no entry \"" + entryName + "\"");
  }
  zip_file_t* file = zip_fopen_index(archive, st.index, 0);
  if (!file) {
    vb::Raise(vb::kPathFileAccessError, "Can't read \"" + entryName + "\": " + zip_strerror(archive));
  }
  // st.size is the uncompressed size, so one read fetches the whole entry.
  std::vector<uint8_t> bytes(st.size);
  zip_int64_t n = zip_fread(file, bytes.data(), bytes.size());
  // The text is taken before zip_fclose frees the file along with its error.
  std::string text = n < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (n != static_cast<zip_int64_t>(bytes.size())) {
    vb::Raise(vb::kPathFileAccessError, "Can't read \"" + entryName + "\" of \"" + packagePath + "\"" +
                                            (text.empty() ? "" : ": " + text));
  }
  return bytes;
}

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  ReplaceFile(path, bytes);
}

}  // namespace pack
