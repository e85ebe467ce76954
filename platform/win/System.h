// System services: the temporary folder, the OS version, GUIDs and local date-times.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace win {

// The user's private temporary folder, with a trailing "/": $TMPDIR (else /tmp) followed by
// "quillon-<uid>". It is created with mode 0700; an existing one must be a real folder (not a
// symbolic link) owned by the user, and is made private again when others could enter it.
// Raises vb::ErrObject 75 when no such folder can be had.
std::string GetTempPath();

// The OS version as the add-on asks for it. The platform is always the NT platform; the
// numbers are those of the running kernel ("6.1.0" gives 6, 1 and 0).
inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
  std::uint32_t dwOSVersionInfoSize = 148;
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
  std::string szCSDVersion;  // the system's name and release, e.g. "Linux 6.1.0"
};
bool GetVersionExA(OSVERSIONINFOA* info);

// A new random GUID (version 4, from the system's random source); nothing when the source fails.
using Guid = std::array<std::uint8_t, 16>;
std::optional<Guid> CoCreateGuid();
// For conversions compared byte for byte: while a source is set, CoCreateGuid returns what it
// gives. An empty function restores the random GUIDs; the source set before is returned.
using GuidSource = std::function<std::optional<Guid>()>;
GuidSource SetGuidSource(GuidSource source);
// The registry form: braced, upper-case hexadecimal, 38 characters,
// e.g. "{9A1F0C2E-4B7D-4E3A-8F21-0C5D6E7F8A9B}".
std::string StringFromGuid(const Guid& guid);

// Dates as the add-on keeps them: days since 30 December 1899, the fraction the time of day.
using Date = double;
// A point in time as a local date-time, to the whole second.
Date LocalDateFromTime(std::time_t t);
// The present local date-time, with its fraction of a second.
Date Now();
// The calendar fields of a date (tm_year from 1900, tm_mon from 0, tm_wday 0 = Sunday).
std::tm DateToTm(Date date);

}  // namespace win
