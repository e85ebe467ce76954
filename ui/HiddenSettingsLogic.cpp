/*
 * Turns the hidden Settings dialog's text fields into engine settings and back. Open copies the
 * session variables into the public fields and builds the frame-rate list. The view then edits the
 * fields, and SaveToMemory parses them back into the variables, with each parser falling back on
 * bad text. SaveToRegistry runs SaveToMemory first, so the key always gets the parsed values. The
 * diagnostic setters write their variables at once, outside that save path.
 */
#include "ui/HiddenSettingsLogic.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "ui/Settings.h"
#include "ui/SettingsText.h"
#include "ui/TraceLog.h"

namespace desk {

namespace {

// The number a text holds, when the whole text (blanks around it aside) is one.
std::optional<double> NumberIn(const std::string& text) {
  // Blank text is rejected before conversion. A conversion that throws, or gives an infinity or
  // NaN, also yields no number.
  const vb::Variant value(text);
  if (vb::Trim(text).empty() || !value.IsNumeric()) return std::nullopt;
  try {
    const double number = value.ToDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
  } catch (const vb::ErrObject&) {
    return std::nullopt;
  }
}

}  // namespace

int16_t ParseMovieBuffer(const std::string& text) {
  const std::optional<double> number = NumberIn(text);
  if (!number) return kDefaultMovieBufferPercent;
  // Rounded to nearest, halves to even (the default rounding mode), after the clamp so that
  // no number is too large to round.
  return static_cast<int16_t>(std::nearbyint(std::clamp(*number, 0.0, 100.0)));
}

float ParseThumbFactor(const std::string& text, float fallback) {
  const std::optional<double> number = NumberIn(text);
  if (!number) return fallback;
  // The first clamp keeps the double inside float range, so the cast cannot overflow. For example,
  // "1e40" becomes 6, then 5. "-3" becomes -1, then 0.01.
  const float factor = static_cast<float>(std::clamp(*number, -1.0, 6.0));
  return std::clamp(factor, 0.01f, 5.0f);
}

int16_t ParseFrameRate(const std::string& text, int16_t previous) {
  const std::string trimmed = vb::Trim(text);
  // Allowing at most two digits keeps stoi from overflowing. "07" gives 7, while "100", "7.5" and
  // "-1" all give previous.
  if (trimmed.empty() || trimmed.size() > 2 ||
      !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return previous;
  }
  const int rate = std::stoi(trimmed);
  // "0" and "25" pass the digit test but fall outside 1..24, so they also give previous.
  if (rate < HiddenSettingsLogic::kLowestFrameRate || rate > HiddenSettingsLogic::kHighestFrameRate) {
    return previous;
  }
  return static_cast<int16_t>(rate);
}

std::string FormatThumbFactor(float factor) { return vb::Variant(factor).ToString(); }

CentredPlace CentreOnScreen(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height) {
  // Each half is cut before subtracting. A width of 8461 on a 15360-wide screen gives 7680 - 4230
  // = 3450.
  return {screenWidth / 2 - width / 2, screenHeight / 2 - height / 2};
}

HiddenSettingsLogic::HiddenSettingsLogic(Opener opener, MessageBox messageBox)
    : opener_(std::move(opener)), messageBox_(std::move(messageBox)) {
  if (!opener_) opener_ = [](const std::string& target) { OpenInShell(target); };
  if (!messageBox_) {
    messageBox_ = [](const std::string& text, int buttons, const std::string& title) {
      return win::MsgBox(text, buttons, title);
    };
  }
}

void HiddenSettingsLogic::Open() {
  suppressTracking = gv_SUPPRESS_TRACKING;
  genProSlide = gv_GEN_PRO_SLIDE;
  deleteWorkFiles = gv_DELETE_WORK_FILES;

  // The list is rebuilt on each Open. A stored 30 gives 1..24 then 30, and a stored 0 gives 0 then
  // 1..24.
  frameRates_.clear();
  const int16_t stored = gv_SWF_FRAME_RATE;
  if (stored < kLowestFrameRate) frameRates_.push_back(stored);
  for (int16_t rate = kLowestFrameRate; rate <= kHighestFrameRate; ++rate) frameRates_.push_back(rate);
  if (stored > kHighestFrameRate) frameRates_.push_back(stored);
  frameRateText = std::to_string(stored);

  smallThumbText = FormatThumbFactor(gv_SMALL_THUMB_FACTOR);
  mediumThumbText = FormatThumbFactor(gv_MEDIUM_THUMB_FACTOR);
  largeThumbText = FormatThumbFactor(gv_LARGE_THUMB_FACTOR);
  movieBufferText = std::to_string(gv_MOVIE_BUFFER_PERCENT);
  uploadURLText = gv_BASE_UPLOAD_URL;
  tempDirText = gv_WINDOWS_TEMP_PATH;
}

void HiddenSettingsLogic::SetDisplayErrors(bool checked) { gv_DISPLAY_ERRORS = checked; }
void HiddenSettingsLogic::SetEngineDebug(bool checked) { gv_ENG_DEBUG_ON = checked; }
void HiddenSettingsLogic::SetEngineDebugConvertText(bool checked) { gv_ENG_DEBUG_ON_CONVERT_TEXT = checked; }
void HiddenSettingsLogic::SetEngineDebugSlide(bool checked) { gv_ENG_DEBUG_ON_SLD = checked; }

void HiddenSettingsLogic::SetTraceLog(bool checked) {
  // An open log is closed first, so checking the box while a log is open starts a fresh one.
  if (gv_TRACE_LOG_OPEN) CloseTraceLog();
  if (checked) StartTraceLog();
  gv_DEBUG_LOG_ON = checked;
}

void HiddenSettingsLogic::ViewLogFile() {
  // A non-empty path means a log is open in this session, so it is opened without asking.
  if (!gv_TRACE_LOG_PATH.empty()) {
    opener_(gv_TRACE_LOG_PATH);
    return;
  }
  common::FileIO file;
  // Otherwise the last log on disk is offered, with its creation date, and opened only on Yes.
  const std::string path = GetTraceLogPath();
  if (!file.FileExists(path)) {
    messageBox_("There is curerntly no log file.  To build one, Enable Trace Log ", win::vbOKOnly,
                "QuillonDesk");
    return;
  }
  file.GetFileProperties(path);
  const std::string created = file.FormatFileDate(file.CreationTime(), 0);
  const int answer = messageBox_(
      "There is no current log file.  Would you like to view the last log, which was created on \r\n\r\n" +
          created,
      win::vbYesNo, "No current log file");
  if (answer == win::vbYes) opener_(path);
}

void HiddenSettingsLogic::SaveToMemory() {
  // An empty address would leave the movie without an upload page: it means the default.
  gv_BASE_UPLOAD_URL = uploadURLText.empty() ? core::DefaultUploadURL() : uploadURLText;
  gv_SUPPRESS_TRACKING = suppressTracking;
  gv_GEN_PRO_SLIDE = genProSlide;
  gv_DELETE_WORK_FILES = deleteWorkFiles;
  // A bad frame rate keeps the current variable. A bad buffer or thumbnail factor falls back on
  // its fixed default instead.
  gv_SWF_FRAME_RATE = ParseFrameRate(frameRateText, gv_SWF_FRAME_RATE);
  gv_MOVIE_BUFFER_PERCENT = ParseMovieBuffer(movieBufferText);
  gv_LARGE_THUMB_FACTOR = ParseThumbFactor(largeThumbText, kDefaultLargeThumbFactor);
  gv_MEDIUM_THUMB_FACTOR = ParseThumbFactor(mediumThumbText, kDefaultMediumThumbFactor);
  gv_SMALL_THUMB_FACTOR = ParseThumbFactor(smallThumbText, kDefaultSmallThumbFactor);
}

void HiddenSettingsLogic::SaveToRegistry() {
  SaveToMemory();
  common::SimpleReg reg;
  WriteSettingText(reg, kSuppressTracking, gv_SUPPRESS_TRACKING);
  WriteSettingText(reg, kGenProSlide, gv_GEN_PRO_SLIDE);
  WriteSettingText(reg, kDeleteWorkFiles, gv_DELETE_WORK_FILES);
  // The thumbnail factors are stored in the same text form the dialog shows. For example, 0.4f is
  // written as "0.4", not as the float's full binary value.
  WriteSettingText(reg, kSWFFrameRate, vb::Variant(gv_SWF_FRAME_RATE));
  WriteSettingText(reg, kMovieBufferPercent, vb::Variant(gv_MOVIE_BUFFER_PERCENT));
  WriteSettingText(reg, kSmallThumbFactor, vb::Variant(FormatThumbFactor(gv_SMALL_THUMB_FACTOR)));
  WriteSettingText(reg, kMediumThumbFactor, vb::Variant(FormatThumbFactor(gv_MEDIUM_THUMB_FACTOR)));
  WriteSettingText(reg, kLargeThumbFactor, vb::Variant(FormatThumbFactor(gv_LARGE_THUMB_FACTOR)));
  WriteSettingText(reg, kUploadURL, vb::Variant(gv_BASE_UPLOAD_URL));
}

}  // namespace desk
