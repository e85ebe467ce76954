/*
 * Holds the interface's settings variables and the session's globals, loads the settings from the
 * registry, copies two colours once from the machine key into the user's, and resets everything.
 * LoadUISettings walks a table of settings in order. Each row gives a variable its default, and a
 * stored value replaces the default only when it can be read as the variable's kind. A value that
 * can't be read keeps the default and is returned as a problem and written to the trace log.
 */
#include "ui/Settings.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "common/SimpleReg.h"
#include "engine/facade/EngineState.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Registry.h"
#include "ui/TraceLog.h"

namespace desk {

int16_t gv_NAV_AND_SLIDE_NUMBER_POSITION = 0;
bool gv_INCLUDE_NAV_BUTTONS = false;
bool gv_INCLUDE_SLIDE_COUNTER = false;
bool gv_DELETE_WORK_FILES = false;
bool gv_BACKGROUND_OPTIMIZATION = false;
int16_t gv_FLY_DEFAULT_DIRECTION = 0;
int16_t gv_BG_OPT_SAMPLE_SIZE = 0;
int16_t gv_MOVIE_BUFFER_PERCENT = 0;
int32_t gv_NAV_BUTTON_COLOR = 0;
int32_t gv_SLIDE_COUNTER_COLOR = 0;
int32_t gv_JPG_QUALITY = 0;
float gv_SMALL_THUMB_FACTOR = 0;
float gv_MEDIUM_THUMB_FACTOR = 0;
float gv_LARGE_THUMB_FACTOR = 0;
bool gv_GEN_PRO_SLIDE = false;
int16_t gv_SWF_FRAME_RATE = 0;
std::string gv_BASE_UPLOAD_URL;
bool gv_SUPPRESS_TRACKING = false;

// Session state outside the settings table; LoadUISettings never touches these, only ResetUIState
// clears them.
int32_t gv_OFFICE_OBJECT_MODEL_VERSION = 0;
std::shared_ptr<ppt::Application> gv_PPT_APPLICATION;
std::shared_ptr<ppt::Presentation> gv_ACTIVE_PRESENTATION;
std::string gv_WINDOWS_TEMP_PATH;
std::string gv_SWF_FILENAME;
std::string gv_THUMBNAIL_FILENAME;
std::string gv_UPLOAD_PAGE_URL;
std::string gv_ENG_VERSION;
std::string gv_PRESENTATION_NAME;
std::string gv_PRESENTATION_PATH;
int32_t gv_SLIDE_COUNT = 0;
bool gv_CONVERSION_FAILED = false;

bool gv_DISPLAY_ERRORS = false;
bool gv_DEBUG_LOG_ON = false;
bool gv_ENG_DEBUG_ON = false;
bool gv_ENG_DEBUG_ON_SLD = false;
bool gv_ENG_DEBUG_ON_CONVERT_TEXT = false;
std::string gv_TRACE_LOG_PATH;
std::FILE* gv_TRACE_LOG_FILE = nullptr;
bool gv_TRACE_LOG_OPEN = false;

namespace {

using Kind = vb::Variant::Type;

// Only spaces and tabs count as blanks; an all-blank text gives "".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole number written as decimal text, blanks around it allowed; nothing for anything else.
std::optional<int64_t> WholeNumber(const std::string& text) {
  std::string t = Trimmed(text);
  // from_chars refuses a leading '+', so it is dropped here; " +12 " gives 12, while "12abc" fails
  // the end check below.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

// A number with "." or "," as its decimal mark, whatever the process's locale.
std::optional<double> Number(const std::string& text) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  const auto mark = t.find(',');
  // One comma acts as the decimal mark: "0,4" reads as 0.4. A comma together with any dot, or a
  // second comma, is refused, so "1,000.5" gives nothing.
  if (mark != std::string::npos) {
    if (t.find_first_of(",.", mark + 1) != std::string::npos || t.find('.') != std::string::npos) return std::nullopt;
    t[mark] = '.';
  }
  double d = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::fixed);
  // The fixed format stops at an exponent, so "1e3" fails the end check; infinities and NaNs are
  // refused too.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// The stored value as a whole number: a DWORD as it is, a text by WholeNumber.
std::optional<int64_t> StoredWhole(const vb::Variant& v) {
  switch (v.type()) {
    case Kind::Integer:
    case Kind::Long: return v.ToLong();
    // A stored Boolean follows the VB convention of True as -1.
    case Kind::Boolean: return v.ToBool() ? -1 : 0;
    case Kind::String: return WholeNumber(v.ToString());
    default: return std::nullopt;
  }
}

template <class T>
bool ReadWhole(const vb::Variant& v, T& variable) {
  const auto n = StoredWhole(v);
  // A number outside the variable's type is refused, not wrapped: 40000 for an int16_t setting
  // keeps the default.
  if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) return false;
  variable = static_cast<T>(*n);
  return true;
}

bool ReadBoolean(const vb::Variant& v, bool& variable) {
  if (v.type() == Kind::String) {
    const std::string t = Trimmed(v.ToString());
    // "True" or "False" in any case is accepted; other text falls through to the number rules, so
    // "-1" and "1" are true, "0" is false and "yes" is refused.
    if (vb::EqualsNoCase(t, "True")) return variable = true, true;
    if (vb::EqualsNoCase(t, "False")) return variable = false, true;
  }
  const auto n = StoredWhole(v);
  if (!n) return false;
  variable = *n != 0;
  return true;
}

bool ReadFactor(const vb::Variant& v, float& variable) {
  std::optional<double> d;
  if (v.type() == Kind::String) d = Number(v.ToString());
  else if (v.type() == Kind::Integer || v.type() == Kind::Long || v.type() == Kind::Single || v.type() == Kind::Double)
    d = v.ToDouble();
  // Kinds other than text and numbers give no value, and a magnitude beyond the float range is
  // refused.
  if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) return false;
  variable = static_cast<float>(*d);
  return true;
}

bool ReadText(const vb::Variant& v, std::string& variable) {
  // Byte arrays are refused; every other kind is taken as its text form.
  if (v.type() == Kind::ByteArray) return false;
  variable = v.ToString();
  return true;
}

// One row of the settings table: the value's name, its default, and how a stored value
// goes into the variable (false when it can't).
struct Setting {
  const char* name;
  std::function<void()> setDefault;
  std::function<bool(const vb::Variant&)> read;
};

// The lambdas hold references to the globals, which live as long as the program, so the static
// table can keep them.
template <class T>
Setting Whole(const char* name, T& variable, T value) {
  return {name, [&variable, value] { variable = value; },
          [&variable](const vb::Variant& v) { return ReadWhole(v, variable); }};
}
Setting Boolean(const char* name, bool& variable, bool value) {
  return {name, [&variable, value] { variable = value; },
          [&variable](const vb::Variant& v) { return ReadBoolean(v, variable); }};
}
Setting Factor(const char* name, float& variable, float value) {
  return {name, [&variable, value] { variable = value; },
          [&variable](const vb::Variant& v) { return ReadFactor(v, variable); }};
}
// The text default is worked out anew on each setDefault call.
Setting Text(const char* name, std::string& variable, std::function<std::string()> value) {
  return {name, [&variable, value] { variable = value(); },
          [&variable](const vb::Variant& v) { return ReadText(v, variable); }};
}

const std::vector<Setting>& SettingsTable() {
  // Built once on first use; its order is the order the values are read and the problems are
  // reported.
  static const std::vector<Setting> table = {
      Whole<int16_t>(kNavAndSlideNumberPosition, gv_NAV_AND_SLIDE_NUMBER_POSITION, 0),
      Boolean(kIncludeNavButtons, gv_INCLUDE_NAV_BUTTONS, true),
      Boolean(kIncludeSlideCounter, gv_INCLUDE_SLIDE_COUNTER, true),
      Boolean(kDeleteWorkFiles, gv_DELETE_WORK_FILES, true),
      Boolean(kBackgroundOptimization, gv_BACKGROUND_OPTIMIZATION, true),
      Whole<int16_t>(kFlyDefaultDirection, gv_FLY_DEFAULT_DIRECTION, 2),
      Whole<int16_t>(kBgOptSampleSize, gv_BG_OPT_SAMPLE_SIZE, 15),
      Whole<int16_t>(kMovieBufferPercent, gv_MOVIE_BUFFER_PERCENT, 10),
      Whole<int32_t>(kNavButtonColor, gv_NAV_BUTTON_COLOR, 255),
      Whole<int32_t>(kSlideCounterColor, gv_SLIDE_COUNTER_COLOR, 255),
      Whole<int32_t>(kJPGQuality, gv_JPG_QUALITY, 75),
      Factor(kSmallThumbFactor, gv_SMALL_THUMB_FACTOR, 0.4f),
      Factor(kMediumThumbFactor, gv_MEDIUM_THUMB_FACTOR, 0.6f),
      Factor(kLargeThumbFactor, gv_LARGE_THUMB_FACTOR, 0.8f),
      Boolean(kGenProSlide, gv_GEN_PRO_SLIDE, true),
      Whole<int16_t>(kSWFFrameRate, gv_SWF_FRAME_RATE, 12),
      Text(kUploadURL, gv_BASE_UPLOAD_URL, [] { return core::DefaultUploadURL(); }),
      Boolean(kSuppressTracking, gv_SUPPRESS_TRACKING, false),
  };
  return table;
}

std::string Described(const vb::Variant& v) {
  // Byte arrays are named rather than turned into text for the message and the trace line.
  if (v.type() == Kind::ByteArray) return "(bytes)";
  return v.ToString();
}

}  // namespace

std::vector<SettingProblem> LoadUISettings() {
  std::vector<SettingProblem> problems;
  common::SimpleReg reg;
  // A missing value reads as Empty, told apart from every stored value.
  reg.Default(vb::Variant());
  for (const Setting& setting : SettingsTable()) {
    const vb::Variant stored = reg.RegRead(setting.name);
    // The default is set before each read, so a missing value, or a value read in an earlier load,
    // ends up as the default.
    setting.setDefault();
    if (stored.IsEmpty() || setting.read(stored)) continue;
    setting.setDefault();
    // The problem records the setting's name and the stored value as text.
    problems.push_back({setting.name, Described(stored)});
    WriteTraceLine("LoadUISettings: the setting " + std::string(setting.name) + " holds '" + Described(stored) +
              "', which is not a value of its kind; its default is used.");
  }
  return problems;
}

bool MigrateMachineSettings() {
  try {
    common::SimpleReg user;
    user.Default(vb::Variant(std::string()));
    // "-1" in the user's key marks the copy as done; a missing marker reads as "" through the
    // default above, so the copy goes ahead.
    if (Trimmed(user.RegRead(kMachineSettingsCopied).ToString()) == "-1") return true;

    common::SimpleReg machine;
    machine.ClassKey(win::HKEY_LOCAL_MACHINE);
    machine.Default(vb::Variant(std::string()));
    const char* colours[] = {kNavButtonColor, kSlideCounterColor};
    std::vector<std::pair<const char*, std::string>> found;
    for (const char* name : colours) {
      const vb::Variant v = machine.RegRead(name);
      // Byte arrays and empty texts are skipped; when neither colour is found nothing is written,
      // not even the marker, so a later run looks again.
      if (v.type() == Kind::ByteArray) continue;
      const std::string text = v.ToString();
      if (!text.empty()) found.emplace_back(name, text);
    }
    if (found.empty()) return true;

    // Marked first, so that a copy cut short is never repeated over the user's own colours.
    if (!user.RegWrite(vb::Variant(std::string("-1")), kMachineSettingsCopied, 1)) return false;
    for (const auto& [name, text] : found) {
      // A colour the user already has is the user's, not the older installation's.
      if (!user.RegRead(name).ToString().empty()) continue;
      // The results of these writes are not checked; the function still returns true.
      user.RegWrite(vb::Variant(text), name, 1);
    }
    return true;
  } catch (...) {
    // Any exception from the registry calls counts as a failed migration.
    return false;
  }
}

// Sets every global to zero, false or empty rather than to the table's defaults: gv_JPG_QUALITY
// becomes 0, not 75.
void ResetUIState() {
  gv_NAV_AND_SLIDE_NUMBER_POSITION = 0;
  gv_INCLUDE_NAV_BUTTONS = gv_INCLUDE_SLIDE_COUNTER = gv_DELETE_WORK_FILES = false;
  gv_BACKGROUND_OPTIMIZATION = gv_GEN_PRO_SLIDE = gv_SUPPRESS_TRACKING = false;
  gv_FLY_DEFAULT_DIRECTION = gv_BG_OPT_SAMPLE_SIZE = gv_MOVIE_BUFFER_PERCENT = gv_SWF_FRAME_RATE = 0;
  gv_NAV_BUTTON_COLOR = gv_SLIDE_COUNTER_COLOR = gv_JPG_QUALITY = 0;
  gv_SMALL_THUMB_FACTOR = gv_MEDIUM_THUMB_FACTOR = gv_LARGE_THUMB_FACTOR = 0;
  gv_BASE_UPLOAD_URL.clear();
  gv_OFFICE_OBJECT_MODEL_VERSION = 0;
  gv_PPT_APPLICATION.reset();
  gv_ACTIVE_PRESENTATION.reset();
  for (std::string* s : {&gv_WINDOWS_TEMP_PATH, &gv_SWF_FILENAME, &gv_THUMBNAIL_FILENAME, &gv_UPLOAD_PAGE_URL,
                         &gv_ENG_VERSION, &gv_PRESENTATION_NAME, &gv_PRESENTATION_PATH, &gv_TRACE_LOG_PATH}) {
    s->clear();
  }
  gv_SLIDE_COUNT = 0;
  gv_CONVERSION_FAILED = false;
  gv_DISPLAY_ERRORS = gv_DEBUG_LOG_ON = false;
  gv_ENG_DEBUG_ON = gv_ENG_DEBUG_ON_SLD = gv_ENG_DEBUG_ON_CONVERT_TEXT = false;
  // The pointer is cleared after closing, so a second reset doesn't close the same file again.
  if (gv_TRACE_LOG_FILE) std::fclose(gv_TRACE_LOG_FILE);
  gv_TRACE_LOG_FILE = nullptr;
  gv_TRACE_LOG_OPEN = false;
}

std::string UIVersion() { return QUILLON_DESK_VERSION; }

}  // namespace desk
