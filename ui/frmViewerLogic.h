// frmViewerLogic: the preview window's geometry in twips, without a screen. The player keeps
// the slide's proportions at 16 twips per point, stays within the screen and above a minimum
// size, and follows the user's resizing; the close button sits under the player's middle.
//
// All sizes are twips in single precision, as the window computes them; frmViewer converts
// them to pixels once, where they are applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace desk {

struct ViewerLayout {
  float playerWidth = 0, playerHeight = 0;  // picMain at (0, 0) and the player filling it
  float windowWidth = 0, windowHeight = 0;  // the window (frmViewer: its client area)
  std::optional<float> windowLeft, windowTop;  // set when the window is centred
  std::optional<float> buttonLeft, buttonTop;  // set by the layout of a change of size
};

class frmViewerLogic {
 public:
  // The screen's size in twips and the close button's size.
  frmViewerLogic(float screenWidth, float screenHeight, float buttonWidth = kButtonWidth,
                 float buttonHeight = kButtonHeight);

  static constexpr float kButtonWidth = 1455;
  static constexpr float kButtonHeight = 615;
  static constexpr float kTwipsPerPoint = 16;

  int16_t MinWindowWidth() const { return minWindowWidth_; }
  int16_t MinWindowHeight() const { return minWindowHeight_; }
  int16_t MinPlayerWidth() const { return minPlayerWidth_; }
  int16_t MinPlayerHeight() const { return minPlayerHeight_; }
  // The height that is not player: title bar, button row and status bar.
  float FixedPart() const { return static_cast<float>(minWindowHeight_ - minPlayerHeight_); }

  // The player size the window asks for before its opener does (8640 x 11520).
  ViewerLayout LoadLayout();
  // Sizes the player and the window; the sizes come back holding what was applied.
  ViewerLayout ResizeForm(float& SWFHeight, float& SWFWidth, bool CenterForm);
  // The layout after the window's size changed (also on its first display). A window too
  // small in either direction, or minimised, snaps to both minimums.
  ViewerLayout Resized(float windowWidth, float windowHeight, bool minimised) const;

  // True while the window loads and while ResizeForm runs: changes of size are then ignored.
  bool Resizing() const { return resizing_; }
  void SetResizing(bool value) { resizing_ = value; }

 private:
  float screenWidth_, screenHeight_, buttonWidth_, buttonHeight_;
  int16_t minWindowWidth_ = 0, minWindowHeight_ = 0, minPlayerWidth_ = 0, minPlayerHeight_ = 600;
  bool resizing_ = false;
};

// What the preview command does for the last movie: a message, or the window for the movie.
struct PreviewDecision {
  std::string message;  // empty: open the window
};
PreviewDecision DecidePreview(bool conversionFailed, bool convertedFileAvailable, bool movieExists);

inline constexpr const char* kConversionFailedForViewing =
    "The Converter was unable to convert your presentation.  There is no converted file "
    "available for viewing.";

// The parameters the preview hands the movie: it keeps the viewing statistics out.
inline constexpr const char* kPreviewParameters = "notrack=1";

}  // namespace desk
