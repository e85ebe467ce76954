// What the master-slide step keeps of the slide master's placeholders.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace core {

// One placeholder of the slide master. Type 100000: the master has no such placeholder.
struct PlaceholderRecord {
  int32_t Type = 100000;
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  int16_t Size = 0;
  std::string FontName;
  // The text's east-Asian and complex-script fonts, which draw the characters FontName lacks.
  std::string FontNameFarEast;
  std::string FontNameComplexScript;
  bool Italic = false;
  bool Bold = false;
  int32_t Color = 0;
};

// The placeholders found so far in this conversion, from index 1; element 0 is a blank entry
// that is never searched. The initial tasks reduce it to element 0.
extern std::vector<PlaceholderRecord> gv_PlaceholderCache;

// The text of a slide's date field for the date format code `format` on `date`: 1 "m/d/yy",
// 4 "MMMM d, yyyy", 2 "dddd, MMMM dd, yyyy", any other code "mmddyy". Month and weekday names
// and the date separator come from the LC_TIME locale `localeName` ("": the user's).
std::string FormatHeaderDate(int32_t format, const std::tm& date, const char* localeName = "");

// The day that date placeholders and date fields show is today's; conversions compared byte
// for byte set a fixed one. An empty function goes back to the clock; the source set before is
// returned.
using TodaySource = std::function<std::tm()>;
TodaySource SetTodaySource(TodaySource source);

}  // namespace core
