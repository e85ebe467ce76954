// The interface's settings and the state of the user session: process-wide variables that
// every window reads and writes directly, the load of the settings at the start of a session
// and the one-time copy of the colours an older installation left under the machine-wide key.
//
// The settings live under the per-user settings key (common::kSettingsKey); the interface
// writes every value as text: Booleans "-1" / "0", whole numbers as decimal text, the three
// thumbnail factors as numbers, texts as typed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ppt {
class Application;
class Presentation;
}  // namespace ppt

namespace desk {

// ---- settings, in the order LoadUISettings reads them ------------------------------------
extern int16_t gv_NAV_AND_SLIDE_NUMBER_POSITION;  // "NavAndSlideNumberPosition", 0..3, default 0
extern bool gv_INCLUDE_NAV_BUTTONS;               // "IncludeNavButtons", default True
extern bool gv_INCLUDE_SLIDE_COUNTER;             // "IncludeSlideCounter", default True
extern bool gv_DELETE_WORK_FILES;                 // "DeleteWorkFiles", default True
extern bool gv_BACKGROUND_OPTIMIZATION;           // "BackgroundOptimization", default True
extern int16_t gv_FLY_DEFAULT_DIRECTION;          // "FlyDefaultDirection", 0..3, default 2
extern int16_t gv_BG_OPT_SAMPLE_SIZE;             // "BgOptSampleSize", percent, default 15
extern int16_t gv_MOVIE_BUFFER_PERCENT;           // "MovieBufferPercent", default 10
extern int32_t gv_NAV_BUTTON_COLOR;               // "NavButtonColor", 0x00BBGGRR, default 255
extern int32_t gv_SLIDE_COUNTER_COLOR;            // "SlideCounterColor", default 255
extern int32_t gv_JPG_QUALITY;                    // "JPGQuality", 0..100, default 75
extern float gv_SMALL_THUMB_FACTOR;               // "SmallThumbFactor", default 0.4
extern float gv_MEDIUM_THUMB_FACTOR;              // "MediumThumbFactor", default 0.6
extern float gv_LARGE_THUMB_FACTOR;               // "LargeThumbFactor", default 0.8
extern bool gv_GEN_PRO_SLIDE;                     // "GenProSlide", default True
extern int16_t gv_SWF_FRAME_RATE;                 // "SWFFrameRate", default 12
extern std::string gv_BASE_UPLOAD_URL;            // "UploadURL", default DefaultUploadURL()
extern bool gv_SUPPRESS_TRACKING;                 // "SuppressTracking", default False

// ---- session state -----------------------------------------------------------------------
extern int32_t gv_OFFICE_OBJECT_MODEL_VERSION;  // the presentation program's major version
extern std::shared_ptr<ppt::Application> gv_PPT_APPLICATION;
extern std::shared_ptr<ppt::Presentation> gv_ACTIVE_PRESENTATION;
extern std::string gv_WINDOWS_TEMP_PATH;   // the engine's temporary folder, trailing "/"
extern std::string gv_SWF_FILENAME;        // file name (no folder) of the last good movie
extern std::string gv_THUMBNAIL_FILENAME;  // the first slide's small thumbnail
extern std::string gv_UPLOAD_PAGE_URL;     // the upload page's address
extern std::string gv_ENG_VERSION;         // the engine's version text
extern std::string gv_PRESENTATION_NAME;   // the presentation's file name
extern std::string gv_PRESENTATION_PATH;   // the presentation's folder, no trailing "/"
extern int32_t gv_SLIDE_COUNT;
extern bool gv_CONVERSION_FAILED;  // the last conversion reported an error

// ---- debug switches and the trace log ---------------------------------------------------
extern bool gv_DISPLAY_ERRORS;  // plain debug message boxes
extern bool gv_DEBUG_LOG_ON;    // trace lines are written
extern bool gv_ENG_DEBUG_ON;
extern bool gv_ENG_DEBUG_ON_SLD;
extern bool gv_ENG_DEBUG_ON_CONVERT_TEXT;
extern std::string gv_TRACE_LOG_PATH;  // the trace log last started
extern std::FILE* gv_TRACE_LOG_FILE;   // the open trace log, nullptr when none is open
extern bool gv_TRACE_LOG_OPEN;         // a trace log has been opened

// The registry value names of the settings, in load order.
inline constexpr const char* kNavAndSlideNumberPosition = "NavAndSlideNumberPosition";
inline constexpr const char* kIncludeNavButtons = "IncludeNavButtons";
inline constexpr const char* kIncludeSlideCounter = "IncludeSlideCounter";
inline constexpr const char* kDeleteWorkFiles = "DeleteWorkFiles";
inline constexpr const char* kBackgroundOptimization = "BackgroundOptimization";
inline constexpr const char* kFlyDefaultDirection = "FlyDefaultDirection";
inline constexpr const char* kBgOptSampleSize = "BgOptSampleSize";
inline constexpr const char* kMovieBufferPercent = "MovieBufferPercent";
inline constexpr const char* kNavButtonColor = "NavButtonColor";
inline constexpr const char* kSlideCounterColor = "SlideCounterColor";
inline constexpr const char* kJPGQuality = "JPGQuality";
inline constexpr const char* kSmallThumbFactor = "SmallThumbFactor";
inline constexpr const char* kMediumThumbFactor = "MediumThumbFactor";
inline constexpr const char* kLargeThumbFactor = "LargeThumbFactor";
inline constexpr const char* kGenProSlide = "GenProSlide";
inline constexpr const char* kSWFFrameRate = "SWFFrameRate";
inline constexpr const char* kUploadURL = "UploadURL";
inline constexpr const char* kSuppressTracking = "SuppressTracking";

// The machine-wide product key (HKEY_LOCAL_MACHINE); its subkey "Settings" held the settings
// of older installations.
inline constexpr const char* kMachineProductKey = "SOFTWARE\\Marveline\\QuillonZodi";

// One setting whose stored value could not be read as its type: it took its default.
struct SettingProblem {
  std::string valueName;
  std::string storedText;
};

// Reads every setting from the per-user settings key. A missing value takes its default; a
// value that can't be converted takes its default too, is written to the trace log, and the
// load goes on. Integers may carry blanks (" 2"); the factors may use "." or "," as decimal
// mark. Returns the values that took their default for being unreadable.
std::vector<SettingProblem> LoadUISettings();

// Copies the two colours of an older installation from the machine-wide settings key to the
// per-user key, once: after a copy the per-user key carries a mark and later calls copy
// nothing; a colour the per-user key already holds is never overwritten. The machine-wide key
// is left as it is (it belongs to whoever installed the system). False when an error stopped it.
bool MigrateMachineSettings();

// The per-user value that marks the machine-wide colours as copied.
inline constexpr const char* kMachineSettingsCopied = "MachineSettingsCopied";

// Puts every variable of this header back to its start value (tests).
void ResetUIState();

// The interface's own version, major "." minor "." revision without leading zeros.
std::string UIVersion();

}  // namespace desk
