/*
 * Holds the engine's user settings as process-wide variables and loads them from the current
 * user's settings key through one table. Each table entry pairs a value name with a default and a
 * converter into its variable. LoadEngineSettings reads each name, recovers from values that won't
 * convert, and then clamps the frame rate, background sample size and JPEG quality into range. The
 * Store functions write a value and read it back into its variable, so the variable holds the text
 * the store kept.
 */
#include "engine/facade/Settings.h"

#include <functional>
#include <vector>

#include "common/SimpleReg.h"
#include "common/Utilities.h"
#include "engine/facade/EngineState.h"
#include "platform/runtime/Vb.h"

namespace core {

// These start at zero values; the table defaults reach them only when LoadEngineSettings runs.
bool gv_AddTransparentBrowserButton = false;
bool gv_SlideChangeJavaScript = false;
int32_t gv_NavButtonColor = 0;
int32_t gv_SlideCounterColor = 0;
int16_t gv_NavAndSlideNumberPosition = 0;
bool gv_UseZrbLogic = false;
bool gv_SuppressTracking = false;
bool gv_ShowFrameCount = false;
bool gv_PrintSwfMap = false;
bool gv_ProcOpt_TrailingProfessionalSlide = false;
bool gv_IncludeNavButtons = false;
bool gv_IncludeSlideCounter = false;
bool gv_DeleteWorkFiles = false;
bool gv_BackgroundOptimization = false;
bool gv_HighAudioQuality = false;
int16_t gv_MP3StereoMode = 0;
int16_t gv_AudioStructureType = 0;
int16_t gv_AudioType = 0;
int16_t gv_FlyDefaultDirection = 0;
int16_t gv_Mp3SampleRate = 0;
int16_t gv_AddTextVersion = 0;
int16_t gv_SWFFrameRate = 0;
int16_t gv_BgOptSampleSize = 0;
int16_t gv_AudioBitRate = 0;
int16_t gv_MovieBufferPercent = 0;
std::string gv_CharacterTranslation;
std::string gv_DefaultTranslationCharacter;
std::string gv_UploadURL;
std::string gv_TrackingURL;
int32_t gv_JPGQuality = 0;
int32_t gv_ShowFrameCountColor = 0;
std::string gv_DistSource;
float gv_SmallThumbFactor = 0;
float gv_MediumThumbFactor = 0;
float gv_LargeThumbFactor = 0;

// The debug flags, gv_UI_Version and the built-in translation strings are not in the table, so
// loading leaves them alone. ResetSettings still clears them.
bool gv_DebugOn = false;
bool gv_DebugOn_Sld = false;
bool gv_DebugOn_ConvertText = false;
std::string gv_UI_Version;

// These are read as defaults for CharacterTranslation and DeafultTranslationCharacter when the
// settings load. They must be set before LoadEngineSettings for those defaults to be non-empty.
std::string gv_BuiltInCharacterTranslation;
std::string gv_BuiltInTranslationCharacter;

namespace {

// One setting: its value name, its default and how a stored value goes into the variable
// (which raises vb error 13 when the value can't be converted).
struct Setting {
  const char* name;
  // A function rather than a value, so a default drawn from another variable is taken when the
  // settings load, not when the table is built.
  std::function<vb::Variant()> defaultValue;
  std::function<void(const vb::Variant&)> assign;
};

template <class T>
std::function<vb::Variant()> Constant(T value) {
  // The value is captured by copy, so every call gives the same default.
  return [value] { return vb::Variant(value); };
}

std::function<void(const vb::Variant&)> ToBool(bool& v) {
  // The variable is captured by reference. The targets are globals and the table is a static, so
  // the references stay valid.
  return [&v](const vb::Variant& x) { v = x.ToBool(); };
}
std::function<void(const vb::Variant&)> ToInteger(int16_t& v) {
  return [&v](const vb::Variant& x) { v = x.ToInteger(); };
}
std::function<void(const vb::Variant&)> ToLong(int32_t& v) {
  return [&v](const vb::Variant& x) { v = x.ToLong(); };
}
std::function<void(const vb::Variant&)> ToSingle(float& v) {
  return [&v](const vb::Variant& x) { v = static_cast<float>(x.ToDouble()); };
}
std::function<void(const vb::Variant&)> ToText(std::string& v) {
  return [&v](const vb::Variant& x) {
    // A stored binary value raises a type mismatch here, which LoadEngineSettings answers by
    // assigning the default.
    if (x.type() == vb::Variant::Type::ByteArray) vb::Raise(vb::kTypeMismatch);
    v = x.ToString();
  };
}

// "black", "white" and "red" (any letter case) as COLORREF values; another word leaves the
// variable as it was.
void AssignColorWord(const vb::Variant& x) {
  if (x.type() == vb::Variant::Type::ByteArray) vb::Raise(vb::kTypeMismatch);
  // Letter case is ignored; for example, "White" lowercases to "white". An unknown word raises
  // nothing, so the default is not applied and the variable keeps its earlier value.
  std::string word = vb::LCase(x.ToString());
  if (word == "black") gv_ShowFrameCountColor = 0;
  else if (word == "white") gv_ShowFrameCountColor = 16777215;
  else if (word == "red") gv_ShowFrameCountColor = 255;
}

const std::vector<Setting>& SettingsTable() {
  // The table is built once on first use, and its entries load in this order.
  static const std::vector<Setting> table = {
      {"AddTransparentBrowserButton", Constant(false), ToBool(gv_AddTransparentBrowserButton)},
      {"SlideChangeJavaScript", Constant(false), ToBool(gv_SlideChangeJavaScript)},
      {"NavButtonColor", Constant(int32_t{0}), ToLong(gv_NavButtonColor)},
      {"SlideCounterColor", Constant(int32_t{0}), ToLong(gv_SlideCounterColor)},
      {"NavAndSlideNumberPosition", Constant(int16_t{0}), ToInteger(gv_NavAndSlideNumberPosition)},
      {"UseZrbLogic", Constant(false), ToBool(gv_UseZrbLogic)},
      {"SuppressTracking", Constant(false), ToBool(gv_SuppressTracking)},
      {"ShowFrameCount", Constant(false), ToBool(gv_ShowFrameCount)},
      {"PrintSwfMap", Constant(false), ToBool(gv_PrintSwfMap)},
      {"GenProSlide", Constant(true), ToBool(gv_ProcOpt_TrailingProfessionalSlide)},
      {"IncludeNavButtons", Constant(true), ToBool(gv_IncludeNavButtons)},
      {"IncludeSlideCounter", Constant(true), ToBool(gv_IncludeSlideCounter)},
      {"DeleteWorkFiles", Constant(true), ToBool(gv_DeleteWorkFiles)},
      {"BackgroundOptimization", Constant(true), ToBool(gv_BackgroundOptimization)},
      {"HighAudioQuality", Constant(true), ToBool(gv_HighAudioQuality)},
      {"MP3StereoMode", Constant(int16_t{1}), ToInteger(gv_MP3StereoMode)},
      {"AudioStructureType", Constant(int16_t{1}), ToInteger(gv_AudioStructureType)},
      {"AudioType", Constant(int16_t{2}), ToInteger(gv_AudioType)},
      {"FlyDefaultDirection", Constant(int16_t{2}), ToInteger(gv_FlyDefaultDirection)},
      {"Mp3SampleRate", Constant(int16_t{2}), ToInteger(gv_Mp3SampleRate)},
      {"AddTextVersion", Constant(int16_t{3}), ToInteger(gv_AddTextVersion)},
      {"SWFFrameRate", Constant(int16_t{12}), ToInteger(gv_SWFFrameRate)},
      {"BgOptSampleSize", Constant(int16_t{15}), ToInteger(gv_BgOptSampleSize)},
      {"AudioBitRate", Constant(int16_t{16}), ToInteger(gv_AudioBitRate)},
      {"MovieBufferPercent", Constant(int16_t{10}), ToInteger(gv_MovieBufferPercent)},
      {"CharacterTranslation", [] { return vb::Variant(gv_BuiltInCharacterTranslation); },
       ToText(gv_CharacterTranslation)},
      {"DeafultTranslationCharacter", [] { return vb::Variant(gv_BuiltInTranslationCharacter); },
       ToText(gv_DefaultTranslationCharacter)},
      {"UploadURL", [] { return vb::Variant(DefaultUploadURL()); }, ToText(gv_UploadURL)},
      {"TrackingURL", Constant(std::string("/tracking.asp")), ToText(gv_TrackingURL)},
      {"JPGQuality", Constant(int32_t{75}), ToLong(gv_JPGQuality)},
      {"ShowFrameCountColor", Constant(std::string("black")), AssignColorWord},
      {"DistSource", Constant(std::string("mv")), ToText(gv_DistSource)},
      {"SmallThumbFactor", Constant(0.4f), ToSingle(gv_SmallThumbFactor)},
      {"MediumThumbFactor", Constant(0.6f), ToSingle(gv_MediumThumbFactor)},
      {"LargeThumbFactor", Constant(0.8f), ToSingle(gv_LargeThumbFactor)},
  };
  return table;
}

}  // namespace

void LoadEngineSettings() {
  common::SimpleReg reg;
  reg.ClassKey(win::HKEY_CURRENT_USER);
  reg.SectionKey(common::kSettingsKey);
  for (const Setting& setting : SettingsTable()) {
    vb::Variant fallback = setting.defaultValue();
    // The fallback is handed to the reader before each read, so a read that falls back gets this
    // setting's own default.
    reg.Default(fallback);
    try {
      setting.assign(reg.RegRead(setting.name));
    } catch (const vb::ErrObject&) {
      // A stored value of the wrong kind: the setting takes its own default and the settings
      // after it still load.
      try {
        // The default goes through the same converter. If even that fails, the variable keeps its
        // earlier value and loading continues.
        setting.assign(fallback);
      } catch (const vb::ErrObject&) {
      }
    }
  }
  // The clamps run after every setting has loaded, so they apply to a stored value and to a
  // default alike.
  gv_SWFFrameRate = UsableFrameRate(gv_SWFFrameRate);
  gv_BgOptSampleSize = UsableSampleSize(gv_BgOptSampleSize);
  gv_JPGQuality = UsableJpegQuality(gv_JPGQuality);
}

namespace {

template <class T>
T WithinRange(T value, T low, T high, T fallback) {
  // A value below the floor gives the fallback, and one above the ceiling gives the ceiling. For
  // the frame rate, 0 becomes 12, 500 becomes 120 and 30 stays 30.
  if (value < low) return fallback;
  return value > high ? high : value;
}

}  // namespace

int16_t UsableFrameRate(int16_t value) { return WithinRange<int16_t>(value, 1, 120, 12); }
int16_t UsableSampleSize(int16_t value) { return WithinRange<int16_t>(value, 1, 100, 15); }
// For JPEG quality, 0 becomes 75 and 150 becomes 100.
int32_t UsableJpegQuality(int32_t value) { return WithinRange<int32_t>(value, 1, 100, 75); }

void StoreColorSetting(int32_t value, const std::string& valueName, int32_t& variable) {
  // The text read back is trimmed and parsed with Val. For example, 255 is written as "255" and
  // the variable reads back 255.
  common::WriteSettingText(vb::CStr(int64_t{value}), valueName);
  std::string text = vb::Trim(common::ReadSettingText(valueName));
  variable = vb::CLng(vb::Val(text));
}

void StoreBooleanSetting(bool value, const std::string& valueName, bool& variable) {
  // Booleans are stored as "-1" and "0", and "-1" reads back as true through the Variant
  // conversion.
  common::WriteSettingText(value ? "-1" : "0", valueName);
  variable = vb::Variant(common::ReadSettingText(valueName)).ToBool();
}

void StoreIntegerSetting(int16_t value, const std::string& valueName, int16_t& variable) {
  // The integer is written with vb::Str, then the stored text is read back and converted through a
  // Variant into the variable.
  common::WriteSettingText(vb::Str(int64_t{value}), valueName);
  variable = vb::Variant(common::ReadSettingText(valueName)).ToInteger();
}

// This sets zeros, false and empty strings, not the table defaults. LoadEngineSettings must run
// afterwards to get the defaults.
void ResetSettings() {
  gv_AddTransparentBrowserButton = gv_SlideChangeJavaScript = false;
  gv_NavButtonColor = gv_SlideCounterColor = 0;
  gv_NavAndSlideNumberPosition = 0;
  gv_UseZrbLogic = gv_SuppressTracking = gv_ShowFrameCount = gv_PrintSwfMap = false;
  gv_ProcOpt_TrailingProfessionalSlide = gv_IncludeNavButtons = gv_IncludeSlideCounter = false;
  gv_DeleteWorkFiles = gv_BackgroundOptimization = gv_HighAudioQuality = false;
  gv_MP3StereoMode = gv_AudioStructureType = gv_AudioType = gv_FlyDefaultDirection = 0;
  gv_Mp3SampleRate = gv_AddTextVersion = gv_SWFFrameRate = gv_BgOptSampleSize = 0;
  gv_AudioBitRate = gv_MovieBufferPercent = 0;
  gv_CharacterTranslation.clear();
  gv_DefaultTranslationCharacter.clear();
  gv_UploadURL.clear();
  gv_TrackingURL.clear();
  gv_JPGQuality = gv_ShowFrameCountColor = 0;
  gv_DistSource.clear();
  gv_SmallThumbFactor = gv_MediumThumbFactor = gv_LargeThumbFactor = 0;
  gv_DebugOn = gv_DebugOn_Sld = gv_DebugOn_ConvertText = false;
  gv_UI_Version.clear();
  gv_BuiltInCharacterTranslation.clear();
  gv_BuiltInTranslationCharacter.clear();
}

}  // namespace core
