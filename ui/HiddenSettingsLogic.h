// The behaviour of the hidden Settings dialog without a screen: the diagnostic switches that
// act at once, the engine settings it edits, how typed text becomes a setting, the two ways
// of keeping the edits (the session's variables, or those and the settings key) and showing
// the trace log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desk {

// ---- typed text to settings ----------------------------------------------------------------

// "Preload Buffer%": not a number gives 10; otherwise rounded (a half to the even
// neighbour) and kept within 0..100.
int16_t ParseMovieBuffer(const std::string& text);
// A thumbnail factor: not a number gives `fallback`; otherwise kept within 0.01..5 (a factor
// of 0 would make pictures without pixels).
float ParseThumbFactor(const std::string& text, float fallback);
// The frame rate typed or chosen: a whole number 1..24; anything else keeps `previous`.
int16_t ParseFrameRate(const std::string& text, int16_t previous);
// A thumbnail factor as the dialog shows and stores it (at most seven significant digits, no
// trailing zeros: "0.4").
std::string FormatThumbFactor(float factor);

inline constexpr float kDefaultSmallThumbFactor = 0.4f;
inline constexpr float kDefaultMediumThumbFactor = 0.6f;
inline constexpr float kDefaultLargeThumbFactor = 0.8f;
inline constexpr int16_t kDefaultMovieBufferPercent = 10;

// Where a window of that size sits centred on a screen of that size (twips, halves cut
// toward zero).
struct CentredPlace {
  int32_t left = 0;
  int32_t top = 0;
};
CentredPlace CentreOnScreen(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);

class HiddenSettingsLogic {
 public:
  static constexpr int32_t kClientWidth = 8460;
  static constexpr int32_t kClientHeight = 6510;
  static constexpr int16_t kLowestFrameRate = 1;
  static constexpr int16_t kHighestFrameRate = 24;

  // Opens a trace log or a web address for the user; OpenInShell unless replaced (tests).
  using Opener = std::function<void(const std::string& target)>;
  // Shows a plain message box (text, buttons, title) and returns the answer; win::MsgBox
  // unless replaced (tests).
  using MessageBox = std::function<int(const std::string& text, int buttons, const std::string& title)>;
  explicit HiddenSettingsLogic(Opener opener = {}, MessageBox messageBox = {});

  // Fills the fields from the settings variables.
  void Open();

  // ---- the fields (the view writes what the user types) -----------------------------------
  bool suppressTracking = false;
  bool genProSlide = false;
  bool deleteWorkFiles = false;
  std::string frameRateText;  // the frame-rate box's text: one of FrameRates(), or typed
  std::string movieBufferText;
  std::string smallThumbText;
  std::string mediumThumbText;
  std::string largeThumbText;
  std::string uploadURLText;
  std::string tempDirText;  // shown only

  // The frame-rate list: 1 to 24, and the stored rate as an entry of its own when it lies
  // outside (so that it shows and, left alone, is kept).
  const std::vector<int16_t>& FrameRates() const { return frameRates_; }

  // ---- diagnostic switches: act the moment they change --------------------------------------
  void SetDisplayErrors(bool checked);
  void SetEngineDebug(bool checked);
  void SetEngineDebugConvertText(bool checked);
  void SetEngineDebugSlide(bool checked);
  // Closes an open log; checked starts a new one. Switches trace lines on or off.
  void SetTraceLog(bool checked);

  // "View Log File".
  void ViewLogFile();

  // "Save to Memory": the fields into the settings variables. "Save to Registry": the same,
  // then the nine values written to the settings key.
  void SaveToMemory();
  void SaveToRegistry();

 private:
  Opener opener_;
  MessageBox messageBox_;
  std::vector<int16_t> frameRates_;
};

}  // namespace desk
