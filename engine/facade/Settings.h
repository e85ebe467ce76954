// The engine's settings: process-wide variables that the pipeline reads directly, loaded from
// the per-user settings key when a Startup object is created. A missing value, or one whose
// stored text can't be converted to the variable's type, takes the setting's own default.
#pragma once

#include <cstdint>
#include <string>

namespace core {

extern bool gv_AddTransparentBrowserButton;
extern bool gv_SlideChangeJavaScript;
extern int32_t gv_NavButtonColor;
extern int32_t gv_SlideCounterColor;
extern int16_t gv_NavAndSlideNumberPosition;
extern bool gv_UseZrbLogic;
extern bool gv_SuppressTracking;
extern bool gv_ShowFrameCount;
extern bool gv_PrintSwfMap;
extern bool gv_ProcOpt_TrailingProfessionalSlide;
extern bool gv_IncludeNavButtons;
extern bool gv_IncludeSlideCounter;
extern bool gv_DeleteWorkFiles;
extern bool gv_BackgroundOptimization;
extern bool gv_HighAudioQuality;
extern int16_t gv_MP3StereoMode;
extern int16_t gv_AudioStructureType;
extern int16_t gv_AudioType;
extern int16_t gv_FlyDefaultDirection;
extern int16_t gv_Mp3SampleRate;
extern int16_t gv_AddTextVersion;
extern int16_t gv_SWFFrameRate;
extern int16_t gv_BgOptSampleSize;
extern int16_t gv_AudioBitRate;
extern int16_t gv_MovieBufferPercent;
extern std::string gv_CharacterTranslation;
extern std::string gv_DefaultTranslationCharacter;
extern std::string gv_UploadURL;
extern std::string gv_TrackingURL;
extern int32_t gv_JPGQuality;
extern int32_t gv_ShowFrameCountColor;
extern std::string gv_DistSource;
extern float gv_SmallThumbFactor;
extern float gv_MediumThumbFactor;
extern float gv_LargeThumbFactor;

// Kept in memory only, False (empty) at the start of the process.
extern bool gv_DebugOn;
extern bool gv_DebugOn_Sld;
extern bool gv_DebugOn_ConvertText;
extern std::string gv_UI_Version;

// The built-in defaults of the two translation settings.
extern std::string gv_BuiltInCharacterTranslation;
extern std::string gv_BuiltInTranslationCharacter;
inline constexpr const char* kBuiltInCharacterTranslation =
    "10,0,13,0,133,...,145,39,146,39,147,34,148,34,150,45,151,45,153,32,160,32,169,32,173,45,"
    "174,32,176,*,186,*,188,1/4,189,1/2,184,44,190,3/4";

// Reads every setting from the settings key, in the order of the settings table.
void LoadEngineSettings();

// The settings that a conversion can't run with outside their range, as loaded and as set: a
// value below the range takes the setting's default, one above it the range's top.
// Frame rate 1..120 frames a second (default 12), background sample size 1..100 per cent
// (default 15), JPEG quality 1..100 (default 75).
int16_t UsableFrameRate(int16_t value);
int16_t UsableSampleSize(int16_t value);
int32_t UsableJpegQuality(int32_t value);

// The properties that store their value under the settings key and take it back from there.
void StoreColorSetting(int32_t value, const std::string& valueName, int32_t& variable);
void StoreBooleanSetting(bool value, const std::string& valueName, bool& variable);
void StoreIntegerSetting(int16_t value, const std::string& valueName, int16_t& variable);

// Puts the settings variables back to their start values (tests).
void ResetSettings();

}  // namespace core
