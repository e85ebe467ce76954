/*
 * Implements FileIO on POSIX descriptors and statx. The one descriptor fd_ is set by OpenFile or
 * CreateNewFile, used by ReadBytes, WriteBytes and the seeks, and released by CloseFile. Opening
 * fills the cached properties through GetFileProperties, and closing empties them through
 * ClearFileProperties. Failures are turned into numbered messages by RaiseError and go to the
 * Error callback only when one is set. Work-file names come from a process-wide generator, or from
 * a test-set name source, each guarded by a mutex. OpenFile, DeleteFile and CopyFile first wait on
 * jobs::WaitQuietly for the names they touch. Flush and CopyFile skip fsync for names that
 * jobs::IsScratch reports.
 */
#include "common/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/jobs/Jobs.h"

namespace common {
namespace {

// The source text passed to every Error callback.
constexpr const char* kSource = "Win32File Object";

// The pseudo-random numbers of work-file names, shared by every object and thread. Seeded
// from the system, so that processes do not all draw the same letters.
double Rnd() {
  // The lock is needed because one mt19937 is shared by all threads and the engine keeps state
  // between draws.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

// Both MakeTempName and SetTempNameSource lock this mutex, so swapping the source never overlaps a
// call to it.
std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

TempNameSource& Source() {
  static TempNameSource source;
  return source;
}

// Two letters and the six characters from position 6 of the decimal text of `number`.
std::string MakeTempName(double number) {
  {
    std::lock_guard lock(SourceMutex());
    // A set source is called while the mutex is held, so such a source must not call
    // SetTempNameSource itself.
    if (Source()) return Source()();
  }
  std::string name;
  // Before conversion, Rnd() * 25 + 97 lies between 97 and 122, which are the ASCII codes of "a"
  // to "z".
  for (int i = 0; i < 2; ++i) name += static_cast<char>(vb::CInt(Rnd() * 25 + 97));
  return name + vb::Mid(vb::CStr(number), 6, 6);
}

std::string AfterLastSlash(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A write may take only part of the data, so the loop continues from where it stopped. EINTR
// retries, while any other error or a zero-byte write gives false.
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "#,##0": whole number with commas between groups of three digits.
std::string Grouped(int64_t value) {
  // For example, 1234567 gives the digits "1234567" (size 7). Commas go before i = 1 and i = 4,
  // because 6 and 3 are multiples of 3, which yields "1,234,567".
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// "0", "0.0", "0.00": fixed decimals, a half rounded away from zero.
std::string Fixed(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Rounding happens before snprintf. For example, 1.5 with 2 decimals becomes 150 / 100, printed
  // as "1.50".
  const double rounded = std::round(value * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  return buf;
}

// Only the whole seconds are used; tv_nsec is dropped.
win::Date DateOf(const statx_timestamp& t) { return win::LocalDateFromTime(static_cast<std::time_t>(t.tv_sec)); }

}  // namespace

TempNameSource SetTempNameSource(TempNameSource source) {
  std::lock_guard lock(SourceMutex());
  // The new source is installed and the old one comes back in `source`, so a test can restore it
  // later.
  std::swap(Source(), source);
  return source;
}

FileIO::FileIO() = default;

FileIO::~FileIO() {
  if (fd_ >= 0) ::close(fd_);
}

void FileIO::RaiseError(int32_t number, const std::string& argument, int errorCode) {
  std::string extra;
  // Appended to messages 45601, 45602 and the unknown-number case; 45603 and 45604 never carry it.
  if (errorCode != 0) extra = "\r\nError " + std::to_string(errorCode) + "\r\n" + std::strerror(errorCode);
  std::string description;
  switch (number) {
    case 45601: description = "The file '" + argument + "' is already open." + extra; break;
    case 45602: description = "Error opening '" + argument + "'." + extra; break;
    case 45603: description = "There is no open file."; break;
    case 45604: description = "Seek Error.\r\n" + argument; break;
    default:
      // Any number outside 45601 to 45604 is reported as 45600.
      number = 45600;
      description = "Unknown error." + extra;
      break;
  }
  if (Error) Error(number, kSource, description);
}

bool FileIO::FileExists(const std::string& name) {
  if (name.empty()) return false;
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileIO::GetFileName(const std::string& path) { return AfterLastSlash(path); }

std::string FileIO::GetTempName(std::string& folder, const std::string& extension) {
  // The first candidate comes from the time alone. Later attempts add Rnd() * 100 so that the
  // number, and with it the name, changes.
  std::string name = MakeTempName(win::Now() * 1000000);
  if (folder.empty()) return name;
  if (folder.back() != '/') folder += '/';
  // Claim the name by creating the file: O_EXCL fails when it exists, also when another thread
  // or process made the same name a moment ago.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // With a test name source set, each attempt asks that source again.
    if (attempt > 0) name = MakeTempName(win::Now() * 1000000 + Rnd() * 100);
    const std::string full = folder + name + extension;
    int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Any error other than "already exists" stops the search. The name is then returned without a
    // file having been claimed, and the same happens after 10000 taken names.
    if (errno != EEXIST) {
      RaiseError(45600, full, errno);
      return name;
    }
  }
  return name;
}

void FileIO::DeleteFile(const std::string& name, bool /*force*/) {
  if (name.empty()) return;
  jobs::WaitQuietly(name);  // a file still being written would come back after the unlink
  struct stat st;
  // lstat does not follow links, so a symbolic link is removed itself rather than its target.
  // Folders are skipped.
  if (::lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(name.c_str());
}

std::string FileIO::GetBaseName(const std::string& path) { return AfterLastSlash(path); }

bool FileIO::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
  jobs::WaitQuietly(source);
  jobs::WaitQuietly(target);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  // The source must be a regular file and the target must be non-empty; otherwise nothing is
  // created.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || target.empty()) {
    ::close(in);
    return false;
  }
  struct stat existing;
  if (failIfExists && ::lstat(target.c_str(), &existing) == 0) {
    ::close(in);
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // The hidden work copy sits in the target's own folder, so the final rename or link stays within
  // one file system. mkstemp replaces the XXXXXX with unique characters.
  std::string temp = folder + "." + AfterLastSlash(target) + ".copy-XXXXXX";
  int out = ::mkstemp(temp.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // A read of 0 bytes means the end of the file, and a failed read ends the loop with ok false.
    if (n <= 0) break;
    ok = WriteAll(out, buf, static_cast<size_t>(n));
  }
  ::close(in);
  // Only the permission bits of the source are copied to the new file.
  ok = ok && ::fchmod(out, st.st_mode & 0777) == 0 && (jobs::IsScratch(target) || ::fsync(out) == 0);
  // close runs before `&& ok`, so the descriptor is closed even when an earlier step failed.
  ok = (::close(out) == 0) && ok;
  if (ok) {
    if (failIfExists) {
      // link() never replaces an existing name: a target made meanwhile is kept.
      ok = ::link(temp.c_str(), target.c_str()) == 0;
    } else {
      // rename replaces an existing target in one step, so readers see either the old file or the
      // whole copy.
      ok = ::rename(temp.c_str(), target.c_str()) == 0;
    }
  }
  ::unlink(temp.c_str());  // after rename the name is gone already; harmless
  // After a successful link both names refer to the data; the unlink above removes only the work
  // name.
  return ok;
}

int32_t FileIO::FileHandle() {
  // Without an open file this still returns fd_, which is -1.
  if (fd_ < 0) RaiseError(45603, {}, 0);
  return fd_;
}

std::string FileIO::FileName() const { return fileName_; }
std::string FileIO::FileAndPath() const { return fileAndPath_; }
bool FileIO::IsOpen() const { return fd_ >= 0; }

bool FileIO::AutoFlush() {
  if (fd_ < 0) RaiseError(45603, {}, 0);
  return autoFlush_;
}

void FileIO::AutoFlush(bool value) {
  if (fd_ < 0) {
    RaiseError(45603, {}, 0);
    return;  // without a file the flag stays False
  }
  autoFlush_ = value;
}

bool FileIO::OpenFile(const std::string& name) {
  if (fd_ >= 0) {
    RaiseError(45601, fileName_, 0);
    return false;
  }
  jobs::WaitQuietly(name);
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  // errno is saved at once, because later calls may overwrite it before RaiseError reports it.
  int err = errno;
  // The name is kept even when opening fails.
  fileName_ = name;
  if (fd_ < 0) {
    RaiseError(45602, name, err);
    return false;
  }
  GetFileProperties(name);
  return true;
}

bool FileIO::CreateNewFile(const std::string& name) {
  if (fd_ >= 0) {
    RaiseError(45601, fileName_, 0);
    return false;
  }
  // O_TRUNC empties an existing file. The 0666 mode is still reduced by the process umask.
  fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int err = errno;
  fileName_ = name;
  if (fd_ < 0) RaiseError(45602, name, err);
  // Runs on failure too; a name that statx cannot read leaves the properties unchanged.
  GetFileProperties(name);
  return fd_ >= 0;
}

void FileIO::CloseFile() {
  if (fd_ < 0) {
    RaiseError(45603, {}, 0);
    return;
  }
  ::close(fd_);
  fileName_.clear();
  // Closing resets AutoFlush, so a file opened next starts without it.
  autoFlush_ = false;
  fd_ = -1;
  ClearFileProperties();
}

vb::Bytes FileIO::ReadBytes(int32_t count) {
  if (count < 1) vb::Raise(vb::kSubscriptOutOfRange);
  vb::Bytes data;
  if (fd_ < 0) {
    RaiseError(45603, {}, 0);
    return data;
  }
  data.resize(static_cast<size_t>(count));
  size_t done = 0;
  while (done < data.size()) {
    // Short reads are normal, so the loop asks again for the rest. For example, a count of 100
    // with 40 bytes left returns 40 bytes, because the next read gives 0.
    ssize_t n = ::read(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseError(45600, {}, errno);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Shrinks the buffer to the bytes actually read, whether the loop ended at the end of the file
  // or after a read error.
  data.resize(done);
  return data;
}

bool FileIO::WriteBytes(const vb::Bytes& data) {
  if (fd_ < 0) {
    RaiseError(45603, {}, 0);
    return false;
  }
  if (!WriteAll(fd_, reinterpret_cast<const char*>(data.data()), data.size())) {
    RaiseError(45600, {}, errno);
    return false;
  }
  // With AutoFlush set, every successful write is followed by an fsync through Flush.
  if (autoFlush_) Flush();
  return true;
}

void FileIO::Flush() {
  if (fd_ >= 0 && !jobs::IsScratch(fileAndPath_)) ::fsync(fd_);
}

void FileIO::SeekAbsolute(int32_t high, int32_t low) {
  if (fd_ < 0) return;
  // Each half is taken as unsigned 32 bits. For example, high 1 and low -1 give 0x1FFFFFFFF, which
  // is 8589934591.
  const uint64_t position = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
  ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
}

void FileIO::SeekRelative(int32_t offset) {
  if (fd_ < 0) RaiseError(45603, {}, 0);
  if (::lseek(fd_, offset, SEEK_CUR) < 0 && errno != 0) {
    const std::string code = std::to_string(errno);
    RaiseError(45604, "Error " + code + ".\r\n" + code, 0);
  }
}

std::string FileIO::TypeName() const { return typeName_; }

void FileIO::GetFileProperties(const std::string& path) {
  struct statx sx;
  // STATX_BTIME asks for the birth time, but the file system may not provide it; stx_mask below
  // tells.
  if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return;
  // For example, a 5 GiB file (5368709120 bytes) gives sizeHigh_ 1 and sizeLow_ 1073741824.
  sizeLow_ = static_cast<uint32_t>(sx.stx_size & 0xFFFFFFFFu);
  sizeHigh_ = static_cast<uint32_t>(sx.stx_size >> 32);

  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  nameOnly_ = AfterLastSlash(trimmed);

  uint32_t attributes = 0;
  if (!(sx.stx_mode & S_IWUSR)) attributes |= kReadOnly;
  if (!nameOnly_.empty() && nameOnly_[0] == '.') attributes |= kHidden;
  if (S_ISDIR(sx.stx_mode)) attributes |= kDirectory;
  if (S_ISREG(sx.stx_mode)) attributes |= kArchive;
  // kNormal appears only when no other bit applies. An example is a writable, non-hidden item that
  // is neither a folder nor a regular file.
  attributes_ = attributes ? attributes : kNormal;

  modify_ = DateOf(sx.stx_mtime);
  lastAccess_ = DateOf(sx.stx_atime);
  creation_ = (sx.stx_mask & STATX_BTIME) ? DateOf(sx.stx_btime) : modify_;

  const size_t slash = trimmed.rfind('/');
  if (slash != std::string::npos) path_ = trimmed.substr(0, slash + 1);
  fileAndPath_ = path_ + nameOnly_;
  const size_t dot = nameOnly_.rfind('.');
  // Only the text after the last dot counts, so "a.tar.gz" gives "gz" and TypeName becomes "GZ
  // File".
  extension_ = dot == std::string::npos ? "" : nameOnly_.substr(dot + 1);
  displayName_ = nameOnly_;
  typeName_ = vb::Trim(vb::UCase(extension_) + " File");
  icon_ = 0;
}

// Only the low 32 bits of the size; FileSizeHigh gives the rest.
uint32_t FileIO::FileSize() const { return sizeLow_; }
uint32_t FileIO::FileSizeHigh() const { return sizeHigh_; }
win::Date FileIO::CreationTime() const { return creation_; }
win::Date FileIO::LastAccessTime() const { return lastAccess_; }
win::Date FileIO::ModifyTime() const { return modify_; }
uint32_t FileIO::Attributes() const { return attributes_; }
bool FileIO::attrReadOnly() const { return attributes_ & kReadOnly; }
bool FileIO::attrHidden() const { return attributes_ & kHidden; }
bool FileIO::attrSystem() const { return attributes_ & kSystem; }
bool FileIO::attrArchive() const { return attributes_ & kArchive; }
bool FileIO::attrTemporary() const { return attributes_ & kTemporary; }
bool FileIO::attrCompressed() const { return attributes_ & kCompressed; }
std::string FileIO::FileNameOnly() const { return nameOnly_; }
std::string FileIO::PathAndName() const { return fileAndPath_; }
std::string FileIO::FileExtension() const { return extension_; }
std::string FileIO::Path() const { return path_; }
std::string FileIO::DisplayName() const { return displayName_; }
int32_t FileIO::hIcon() const { return icon_; }

void FileIO::ClearFileProperties() {
  sizeLow_ = sizeHigh_ = attributes_ = 0;
  creation_ = lastAccess_ = modify_ = 0;
  nameOnly_.clear();
  path_.clear();
  fileAndPath_.clear();
  extension_.clear();
  displayName_.clear();
  typeName_.clear();
  icon_ = 0;
  // Also clears the open file's name, so CloseFile leaves FileName empty.
  fileName_.clear();
}

std::string FileIO::FormatFileDate(win::Date date, int32_t /*format*/) {
  static const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  const std::tm tm = win::DateToTm(date);
  // Hour 0 gives 12 AM and hour 13 gives 1 PM.
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, %s %d, %d %d:%02d:%02d %s", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

std::string FileIO::FormatFileSize(int64_t size) {
  if (size < 1024) return Grouped(size) + " bytes";
  // The unit is chosen from whole kilobytes, not from bytes. For example, 250000 bytes gives k =
  // 244, so it prints "244KB (250,000 bytes)". 1024000 bytes gives k = 1000, so it is shown in MB
  // as "0.98MB".
  const int64_t k = size / 1024;
  const double value = static_cast<double>(size);
  std::string text;
  if (k < 10) text = Fixed(value / 1024, 2) + "KB";
  else if (k < 100) text = Fixed(value / 1024, 1) + "KB";
  else if (k < 1000) text = Fixed(value / 1024, 0) + "KB";
  else if (k < 10000) text = Fixed(value / 1048576, 2) + "MB";
  else if (k < 100000) text = Fixed(value / 1048576, 1) + "MB";
  else if (k < 1000000) text = Fixed(value / 1048576, 0) + "MB";
  else text = Fixed(value / 1048576 / 1024, 2) + "GB";
  return text + " (" + Grouped(size) + " bytes)";
}

}  // namespace common
