/*
 * Supplies system services on POSIX: a private per-user temporary folder checked through an open
 * descriptor, the OS version from uname, and random version-4 GUIDs with a replaceable source. It
 * also converts between time points and the add-on's fractional-day dates. DaysFromCivil turns a
 * civil date into days since 1970, and DateToTm runs the inverse steps on days since 1899-12-30,
 * offset by kUnixEpochDays. The GUID source and its mutex are the only state shared between calls.
 */
#include "platform/win/System.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/runtime/Vb.h"

namespace win {
namespace {

// Raises vb::kPathFileAccessError with the folder named in the message, so GetTempPath never
// returns a folder that failed a check.
[[noreturn]] void TempFolderError(const std::string& folder, const std::string& why) {
  vb::Raise(vb::kPathFileAccessError, "The temporary folder '" + folder + "' cannot be used: " + why + ".");
}

// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that a leap day falls at the end of the year; January and
  // February count as part of the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080
  // - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1; for 1970-01-01 12:00:00 the
// result is 0 + 25569 + 43200/86400 = 25569.5.
Date DateFromTm(const std::tm& tm) {
  const int64_t days = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                     static_cast<unsigned>(tm.tm_mday));
  return static_cast<double>(days) + kUnixEpochDays +
         (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

}  // namespace

std::string GetTempPath() {
  std::string base = "/tmp";
  // A relative or unset TMPDIR is ignored; trailing slashes are trimmed, so "/var/tmp//" gives
  // "/var/tmp", while "/" stays "/" and yields "/quillon-<uid>" with no doubled slash.
  if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') base = t;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = (base == "/" ? "" : base) + "/quillon-" + std::to_string(getuid());

  // An existing entry is accepted here and checked only after it has been opened.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) TempFolderError(folder, std::strerror(errno));
  // Open without following a link, then check what was opened, so that nothing can be swapped
  // in between the check and the use.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_DIRECTORY makes a plain file fail
    // with ENOTDIR.
    if (errno == ELOOP || errno == ENOTDIR) TempFolderError(folder, "it is not a folder of its own (a link or a file)");
    TempFolderError(folder, std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    TempFolderError(folder, std::strerror(err));
  }
  // Every failure after the open closes the descriptor first, because TempFolderError never
  // returns.
  if (st.st_uid != getuid()) {
    ::close(fd);
    TempFolderError(folder, "it belongs to another user");
  }
  // The mode is reset only when group or others hold some bit; a folder that is already private is
  // left as it is.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    int err = errno;
    ::close(fd);
    TempFolderError(folder, std::strerror(err));
  }
  ::close(fd);
  return folder + "/";
}

bool GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) return false;
  utsname u{};
  if (::uname(&u) != 0) return false;
  unsigned major = 0, minor = 0, build = 0;
  // Fields that do not parse stay 0: "6.1.0-18-amd64" gives 6, 1 and 0, and "6.1" gives build 0.
  std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion = std::string(u.sysname) + " " + u.release;
  return true;
}

namespace {
std::mutex guidMutex;
GuidSource guidSource;
}  // namespace

// Swapping under the lock hands back the previous source, so a test can restore it.
GuidSource SetGuidSource(GuidSource source) {
  std::lock_guard lock(guidMutex);
  std::swap(guidSource, source);
  return source;
}

std::optional<Guid> CoCreateGuid() {
  {
    std::lock_guard lock(guidMutex);
    // The source runs with the mutex held, so it must not call SetGuidSource or CoCreateGuid
    // itself.
    if (guidSource) return guidSource();
  }
  Guid g;
  size_t done = 0;
  while (done < g.size()) {
    // getrandom may return fewer bytes than asked, and the loop fills in the rest; an interrupted
    // call is retried, while an error or a zero count gives no GUID.
    ssize_t n = ::getrandom(g.data() + done, g.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  // Bytes 6 and 8 take the version and variant bits; the other 122 bits stay random.
  g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x40);  // version 4
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);  // variant 1
  return g;
}

std::string StringFromGuid(const Guid& guid) {
  static const char* hex = "0123456789ABCDEF";
  std::string s = "{";
  for (size_t i = 0; i < guid.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits; the bytes are written
    // in array order, with no reordering within the first groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[guid[i] >> 4];
    s += hex[guid[i] & 15];
  }
  s += '}';
  return s;
}

Date LocalDateFromTime(std::time_t t) {
  std::tm tm{};
  // localtime_r applies the local zone and the daylight saving in force at t.
  localtime_r(&t, &tm);
  return DateFromTm(tm);
}

Date Now() {
  const auto now = std::chrono::system_clock::now();
  const auto since = now.time_since_epoch();
  // Whole seconds go through the local-time conversion, and the sub-second part is added
  // afterwards as a fraction of a day, so 0.5 s adds 0.5/86400.
  const std::time_t secs = static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  const double fraction =
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() % 1000000) / 1e6;
  return LocalDateFromTime(secs) + fraction / 86400.0;
}

std::tm DateToTm(Date date) {
  // Whole seconds, rounded, counted from the epoch day.
  const double totalSeconds = std::round(date * 86400.0);
  // floor, not truncation, keeps secs within 0..86399 before the epoch day: -0.25 gives days -1
  // and secs 64800, that is 18:00 of the day before.
  int64_t days = static_cast<int64_t>(std::floor(totalSeconds / 86400.0));
  int64_t secs = static_cast<int64_t>(totalSeconds) - days * 86400;
  // Civil date from days since 1899-12-30 (Howard Hinnant's algorithm, shifted to 1970).
  int64_t z = days - static_cast<int64_t>(kUnixEpochDays) + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  std::tm tm{};
  // The years of this calculation begin in March, so January and February add one to the civil
  // year.
  tm.tm_year = static_cast<int>(y + (m <= 2) - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  const int64_t unixDays = days - static_cast<int64_t>(kUnixEpochDays);
  // unixDays % 7 is negative for earlier days; adding 11 keeps the sum positive and turns 0 into 4
  // (Thursday), while day -1 gives 3 (Wednesday).
  tm.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // The day of the year counts from the civil year's 1 January, which gives 0.
  tm.tm_yday = static_cast<int>(unixDays - DaysFromCivil(y + (m <= 2), 1, 1));
  return tm;
}

}  // namespace win
