// Small helpers: one text value of the settings key read and written directly, the major
// version of a version text, and a new GUID as text.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// Stores the text as REG_SZ (with its terminating NUL) under the settings key of
// HKEY_CURRENT_USER, creating the key when missing. Failures end it quietly.
void WriteSettingText(const std::string& valueText, const std::string& valueName);
// The stored text whole (without its terminator); "" for a missing value or any failure.
std::string ReadSettingText(const std::string& valueName);

// The number before the first "." ("9.0" gives 9, "10.0" gives 10); -1 without a ".".
// A part before the "." that is not a number raises error 13 (6 when it overflows).
int16_t MajorVersion(const std::string& versionText);

// A new GUID in registry form, braced, upper case, 38 characters; "" when none can be made.
std::string NewGuidString();

}  // namespace common
