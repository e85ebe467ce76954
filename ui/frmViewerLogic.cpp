/*
 * Computes the preview window's layout in twips from the screen and button sizes. The constructor
 * derives the minimums, ResizeForm fits a requested player between them and the screen, and
 * Resized derives the player and the button's place from a window size. LoadLayout runs ResizeForm
 * on a fixed first size with resizing_ raised.
 */
#include "ui/frmViewerLogic.h"

#include "platform/runtime/Vb.h"
#include "ui/SaveMovie.h"

namespace desk {

namespace {
// Space around the player: the frame's width, the screen's edge above and below the window.
constexpr float kSideFrame = 120;
constexpr float kScreenMargin = 832;
}  // namespace

frmViewerLogic::frmViewerLogic(float screenWidth, float screenHeight, float buttonWidth, float buttonHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight), buttonWidth_(buttonWidth), buttonHeight_(buttonHeight) {
  // With the default 1455 x 615 button, the width is (1455 + 60) * 3 + 120 = 4665 and the height
  // is 615 + 480 + 600 = 1695, so FixedPart is 1695 - 600 = 1095.
  minWindowWidth_ = vb::CInt((buttonWidth_ + 60) * 3 + 120);
  minPlayerWidth_ = minWindowWidth_;
  minPlayerHeight_ = 600;
  minWindowHeight_ = vb::CInt(buttonHeight_ + 480 + minPlayerHeight_);
}

ViewerLayout frmViewerLogic::LoadLayout() {
  resizing_ = true;
  float height = 8640, width = 11520;
  ViewerLayout layout = ResizeForm(height, width, true);
  resizing_ = false;
  return layout;
}

ViewerLayout frmViewerLogic::ResizeForm(float& SWFHeight, float& SWFWidth, bool CenterForm) {
  // The flag is restored rather than cleared, so a call from LoadLayout leaves it raised until
  // LoadLayout lowers it.
  const bool wasResizing = resizing_;
  resizing_ = true;
  if (SWFWidth < minPlayerWidth_) SWFWidth = minPlayerWidth_;
  if (SWFHeight < minPlayerHeight_) SWFHeight = minPlayerHeight_;
  // The screen wins over the minimums.
  if (screenHeight_ - kScreenMargin < FixedPart() + SWFHeight) SWFHeight = screenHeight_ - kScreenMargin - FixedPart();
  // On a 9600-twip screen a width of 11520 becomes 9600 - 120 = 9480; the height is cut the same
  // way, against the screen less the margin and FixedPart.
  if (SWFWidth + kSideFrame > screenWidth_) SWFWidth = screenWidth_ - kSideFrame;
  ViewerLayout layout;
  layout.playerWidth = SWFWidth;
  layout.playerHeight = SWFHeight;
  layout.windowWidth = SWFWidth + kSideFrame;
  layout.windowHeight = FixedPart() + SWFHeight;
  if (CenterForm) {
    layout.windowLeft = (screenWidth_ - layout.windowWidth) / 2;
    layout.windowTop = (screenHeight_ - layout.windowHeight) / 2;
  }
  resizing_ = wasResizing;
  return layout;
}

ViewerLayout frmViewerLogic::Resized(float windowWidth, float windowHeight, bool minimised) const {
  // Either dimension below its minimum, or a minimised window, resets both; with the default
  // button the player is then 4545 by 600.
  if (windowHeight < minWindowHeight_ || windowWidth < minWindowWidth_ || minimised) {
    windowHeight = minWindowHeight_;
    windowWidth = minWindowWidth_;
  }
  ViewerLayout layout;
  layout.windowWidth = windowWidth;
  layout.windowHeight = windowHeight;
  layout.playerWidth = windowWidth - kSideFrame;
  layout.playerHeight = windowHeight - FixedPart();
  layout.buttonTop = layout.playerHeight + 60;
  // The button's middle falls at (windowWidth - 180) / 2 + 60: at width 4665 that is 2302.5, which
  // gives a left edge of 1575.
  layout.buttonLeft = (windowWidth - 180) * 0.5f + 60 - buttonWidth_ / 2;
  return layout;
}

PreviewDecision DecidePreview(bool conversionFailed, bool convertedFileAvailable, bool movieExists) {
  // A failed conversion is reported before a missing file, and an empty message means the window
  // opens.
  if (conversionFailed) return {kConversionFailedForViewing};
  // A movie that has gone from the temporary folder would show an empty player.
  if (!convertedFileAvailable || !movieExists) return {kNoConvertedFile};
  return {};
}

}  // namespace desk
