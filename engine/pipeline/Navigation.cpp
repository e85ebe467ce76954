// The navigation drawn over every slide: arrows with a button over each, invisible buttons over
// the stage's two halves, and the slide counter box.
#include "engine/pipeline/Navigation.h"

#include <string>

#include "engine/facade/Settings.h"
#include "engine/content/TextRecords.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

NavAction gv_ArrowNavLeft;
NavAction gv_ArrowNavRight;
NavAction gv_ScreenNavLeft;
NavAction gv_ScreenNavRight;

namespace {

// Kinds 0..5 make a button; every other kind makes none.
bool HasButton(const NavAction& action) { return action.Kind >= NA_GOTO_FRAME && action.Kind <= NA_STOP; }

// The SWF action that a button of this kind runs.
int32_t MakeAction(const NavAction& action) {
  switch (action.Kind) {
    case NA_GOTO_FRAME: return swf::ActionGotoFrame(action.Frame);
    case NA_GOTO_LABEL: return swf::ActionGotoLabel(action.Label);
    case NA_NEXT_FRAME: return swf::ActionNextFrame();
    case NA_PREV_FRAME: return swf::ActionPrevFrame();
    case NA_PLAY: return swf::ActionPlay();
    case NA_STOP: return swf::ActionStop();
    default: return 0;
  }
}

struct ButtonRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where the arrows of one corner go: the glyph origin (x by mode: right arrow alone, or both
// or the left one) and the two buttons over the glyphs.
struct ArrowGeometry {
  int32_t GlyphXRightOnly = 0, GlyphX = 0, GlyphY = 0;
  ButtonRect LeftButton, RightButton;
};

ArrowGeometry ArrowsAt(int32_t corner, int32_t w, int32_t h) {
  switch (corner) {
    case 0:  // bottom right
      return {w - 44, w - 70, h - 70, {w - 65, h - 70, w - 53, h - 28}, {w - 40, h - 70, w - 28, h - 28}};
    case 1:  // bottom left
      return {46, 20, h - 70, {24, h - 70, 37, h - 28}, {54, h - 70, 66, h - 28}};
    case 2:  // top left
      return {46, 20, 40, {24, 28, 37, 70}, {54, 28, 66, 70}};
    case 3:  // top right
      return {w - 44, w - 70, 40, {w - 65, 28, w - 53, 70}, {w - 40, 28, w - 28, 70}};
    default:
      return {};
  }
}

}  // namespace

bool Converter::AddArrowNavigation(const NavAction& left, const NavAction& right, int32_t mode,
                                   const std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    const int32_t corner = gv_NavAndSlideNumberPosition;
    const bool knownCorner = corner >= 0 && corner <= 3;
    // In the symbol font "3" points left and "4" right.
    std::string glyphs;
    if (knownCorner) {
      if (mode == 0) glyphs = "4";
      if (mode == 1) glyphs = "3";
      if (mode == 2) glyphs = "34";
    }
    const ArrowGeometry at = ArrowsAt(corner, StageWidth, StageHeight);

    // The arrows' record carries weight 0.
    const swf::TextRecord record = PlainTextRecord(
        glyphs, "Webdings", 28, mode == 0 ? at.GlyphXRightOnly : at.GlyphX, at.GlyphY,
        gv_NavButtonColor, 0);
    int32_t advance = 0;
    int32_t target = 0;
    const int32_t glyph = CreateTextCharacter(record, nullptr, presentation, advance, target);
    const int32_t glyphDepth = NextDepth(DepthBand::ArrowNav);
    // A glyph that could not be made is left out; its buttons still work.
    if (glyph > 0) swf::PlaceObject(MovieHandle, glyph, glyphDepth, 0, 0, 0, 0, "", 0);

    if (HasButton(left)) {
      const ButtonRect& r = at.LeftButton;
      const int32_t action = MakeAction(left);
      swf::TransparentButton(MovieHandle, NextDepth(DepthBand::ArrowNav), r.Left, r.Top, r.Right,
                             r.Bottom, action);
    }
    if (HasButton(right)) {
      const ButtonRect& r = at.RightButton;
      const int32_t action = MakeAction(right);
      swf::TransparentButton(MovieHandle, NextDepth(DepthBand::ArrowNav), r.Left, r.Top, r.Right,
                             r.Bottom, action);
    }
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

void Converter::AddScreenNavigation(const NavAction& left, const NavAction& right) {
  if (gv_UseZrbLogic) return;
  const int32_t w = StageWidth;
  const int32_t h = StageHeight;
  const int32_t half = vb::CLng(w / 2.0);
  if (HasButton(left)) {
    const int32_t action = MakeAction(left);
    swf::TransparentButton(MovieHandle, NextDepth(DepthBand::ScreenNav), 0, 0, half, h, action);
  }
  if (HasButton(right)) {
    const int32_t action = MakeAction(right);
    swf::TransparentButton(MovieHandle, NextDepth(DepthBand::ScreenNav), half, 0, w, h, action);
  }
}

bool Converter::AddSlideCounter(std::shared_ptr<ppt::Slide>& slide) {
  try {
    if (!slide) vb::Raise(vb::kObjectVariableNotSet, "No slide is set for the slide counter.");
    // The closing slide is counted among the visible slides but not in the total.
    const std::string current = std::to_string(gv_CurrentSlideNumber);
    const std::string total = std::to_string(
        gv_ProcOpt_TrailingProfessionalSlide ? gv_VisibleSlideCount - 1 : gv_VisibleSlideCount);
    std::string measure;
    std::string text;
    if (!(gv_ProcOpt_TrailingProfessionalSlide && slide->SlideNumber() == gv_PresentationSlideCount)) {
      measure = current + "/" + total;
      text = current + " / " + total;
    }

    const int32_t w = StageWidth;
    const int32_t h = StageHeight;
    const int32_t length = static_cast<int32_t>(measure.size());
    float left = 0;
    float top = 0;
    switch (gv_NavAndSlideNumberPosition) {
      case 0: left = static_cast<float>(w - 11 * length - 70); top = static_cast<float>(h - 66); break;
      case 1: left = 70; top = static_cast<float>(h - 66); break;
      case 2: left = 70; top = 45; break;
      case 3: left = static_cast<float>(w - 11 * length - 70); top = 45; break;
      default: break;
    }

    std::shared_ptr<ppt::Shape> box =
        slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, left, top, 60, 10);
    // The text converter knows the counter by this tag and places it in the counter's band.
    box->Tags()->Add("SLIDECOUNT", "NOREMOVE");
    box->ZOrder(ppt::msoBringToFront);
    auto frame = box->TextFrame();
    frame->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
    frame->SetWordWrap(false);
    auto range = frame->TextRange();
    range->SetText(text);
    auto font = range->Font();
    font->Color()->SetRGB(gv_SlideCounterColor);
    font->SetName("Arial");
    font->SetSize(17);
    font->SetBold(false);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

}  // namespace core
