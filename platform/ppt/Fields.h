// Fields in text: the slide's number and the current date and time, as the text shows them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace ppt {

// The clock that date and time fields read: the local time unless a source is set (tests set a
// fixed one). Returns the source it replaces.
using ClockSource = std::function<std::tm()>;
ClockSource SetClock(ClockSource source);
std::tm Now();

// A date and time in a PpDateTimeFormat (1 to 13; another value gives format 1), with the month
// and weekday names and the date separator of an LC_TIME locale ("" for the user's).
std::string FormatDateTime(int32_t format, const std::tm& time, const char* localeName = "");

}  // namespace ppt
