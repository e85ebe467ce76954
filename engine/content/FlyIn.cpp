// Fly-in animation: every animated text shape flies in from one side of the stage when its
// slide comes up. The shape's effect is normalised to one of the four fly-from effects, its
// text and bullets are entered in the slide's fly records as they are placed, and after the
// slide's shapes the records become fly-in effects that move together in the same frames.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/FlyIn.h"
#include "engine/content/Sound.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {

namespace {

// The object `ref` holds; error 91 when it holds none. The result keeps the object alive.
template <typename T>
std::shared_ptr<T> Need(std::shared_ptr<T> ref, const char* what) {
  if (!ref) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " is set.");
  return ref;
}

bool IsHorizontal(int32_t effect) { return effect == kFlyFromLeft || effect == kFlyFromRight; }
bool IsVertical(int32_t effect) { return effect == kFlyFromTop || effect == kFlyFromBottom; }

// The fly-from effect that stands in for any other entry effect (setting FlyDefaultDirection:
// 0 left, 1 right, 3 bottom, anything else top).
int32_t DefaultFlyEffect() {
  switch (gv_FlyDefaultDirection) {
    case 0: return kFlyFromLeft;
    case 1: return kFlyFromRight;
    case 3: return kFlyFromBottom;
    default: return kFlyFromTop;
  }
}

}  // namespace

int32_t FlyDirectionOf(int32_t entryEffect, int32_t otherwise) {
  switch (entryEffect) {
    case kFlyFromLeft: return fLeft;
    case kFlyFromTop: return fTop;
    case kFlyFromRight: return fRight;
    case kFlyFromBottom: return fBottom;
    default: return otherwise;
  }
}

int32_t AddFlyRecord(const FlyRecord& record) {
  gv_FlyRecordCount += 1;
  gv_FlyRecords.resize(static_cast<size_t>(gv_FlyRecordCount) + 1);
  gv_FlyRecords[static_cast<size_t>(gv_FlyRecordCount)] = record;
  return gv_FlyRecordCount;
}

// ---- Preparing a shape --------------------------------------------------------------------

bool Converter::PrepareFlyEffect(std::shared_ptr<ppt::Shape>& shape, double& width,
                                 double& height, int32_t& entryEffect) {
  try {
    const auto animation = Need(Need(shape, "shape")->AnimationSettings(), "animation settings");
    if (!animation->Animate()) {
      entryEffect = 0;
      return false;
    }
    int32_t effect = animation->EntryEffect();
    if (!IsHorizontal(effect) && !IsVertical(effect)) {
      // Any other effect becomes a fly-in, written back so that later readers see one.
      effect = DefaultFlyEffect();
      animation->SetEntryEffect(effect);
    }
    double spare = 0;
    MeasureFlyExtent(shape, width, height, spare);
    entryEffect = effect;
    return true;
  } catch (const vb::ErrObject&) {
    // A shape whose animation can't be read stays static.
  }
  return false;
}

void Converter::MeasureFlyExtent(std::shared_ptr<ppt::Shape>& shape, double& width,
                                 double& height, double& spare) {
  width = 0;
  height = 0;
  spare = 0;
  try {
    const auto s = Need(shape, "shape");
    const int32_t effect = Need(s->AnimationSettings(), "animation settings")->EntryEffect();
    const bool horizontal = IsHorizontal(effect);
    if (!horizontal && !IsVertical(effect)) return;
    const auto text = Need(Need(s->TextFrame(), "text frame")->TextRange(), "text range");
    const int32_t runs = Need(text->Runs(), "runs")->Count();
    for (int32_t r = 1; r <= runs; ++r) {
      const auto run = Need(text->Runs(r), "run");
      const int32_t lines = Need(run->Lines(), "lines")->Count();
      for (int32_t l = 1; l <= lines; ++l) {
        const auto line = Need(run->Lines(l), "line");
        // Across: the widest line. Up or down: the top of the lowest line.
        if (horizontal) {
          const double w = line->BoundWidth();
          if (w > width) width = w;
        } else {
          const double top = line->BoundTop();
          if (top > height) height = top;
        }
      }
    }
  } catch (const vb::ErrObject&) {
    // A shape without text frame ends the walk: the extents found so far stay.
  }
}

// ---- Writing the frames ---------------------------------------------------------------------

void Converter::WriteFlySteps(const std::vector<int32_t>& effects, int32_t steps,
                              std::shared_ptr<ppt::Presentation>& presentation) {
  const int16_t flag = gv_ShowFrameCount ? int16_t{-1} : int16_t{0};
  const std::shared_ptr<ppt::Presentation> measured = gv_ShowFrameCount ? presentation : nullptr;
  bool navigationCleared = false;
  for (int32_t i = 1; i <= steps; ++i) {
    AddFrame("", flag, measured);
    if (FrameCount == gv_SlideStartFrame + 1) {
      // The text flies from the slide's first content frame on: no navigation meanwhile.
      ClearScreenNavBand();
      ClearArrowNavBand();
      navigationCleared = true;
    }
    for (const int32_t effect : effects) swf::IterateEffect(effect, i);
  }
  AddFrame("", flag, measured);
  for (const int32_t effect : effects) swf::EndEffect(effect);

  // The navigation of the frames after the fly-in. A slide whose sounds decide the navigation
  // gets it from its sound frames.
  const bool slideHasSounds = gv_SlideSounds.size() >= 2;
  if (slideHasSounds && gv_UseZrbLogic) return;
  if (!navigationCleared) {
    // Rebuilt navigation always replaces the one on display, never stacks over it.
    ClearScreenNavBand();
    ClearArrowNavBand();
  }
  const int32_t n = gv_CurrentSlideNumber;
  const std::string previous = "S" + std::to_string(n - 1) + "PS";
  const std::string next = "S" + std::to_string(n + 1) + "LS";
  NavAction left, right;
  if (n == 1) {
    left.Kind = NA_GOTO_FRAME;
    left.Frame = gv_SlideStartFrame;
    right.Kind = NA_GOTO_LABEL;
    right.Label = next;
  } else if (n == gv_VisibleSlideCount) {
    left.Kind = NA_GOTO_LABEL;
    left.Label = previous;
    right.Kind = NA_NONE;
  } else {
    left.Kind = NA_GOTO_LABEL;
    left.Label = previous;
    right.Kind = NA_GOTO_LABEL;
    right.Label = next;
  }
  gv_ArrowNavLeft = gv_ScreenNavLeft = left;
  gv_ArrowNavRight = gv_ScreenNavRight = right;
  if (gv_IncludeNavButtons) AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation);
  AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
}

bool Converter::WriteFlyAnimationFrames(std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    const size_t upper = gv_FlyRecords.empty() ? 0 : gv_FlyRecords.size() - 1;
    if (upper == 0) return true;
    if (gv_DebugOn_Sld) {
      win::MsgBox("Entering Animation function on slide " + std::to_string(gv_CurrentSlideNumber));
    }
    BufferFrameAction(swf::ActionPlay());

    std::vector<int32_t> effects;
    effects.reserve(upper);
    for (size_t i = 1; i <= upper; ++i) {
      FlyRecord& entry = gv_FlyRecords[i];
      // The effect is made before the character leaves its place, so that a record the
      // library refuses leaves its text standing where it was drawn.
      entry.EffectHandle =
          swf::FlyAnimation(MovieHandle, entry.CharacterId, entry.Depth, entry.X, entry.Y,
                            entry.Width, entry.Height, StageWidth, StageHeight, entry.Direction,
                            0, entry.Frames);
      swf::RemoveObject(MovieHandle, entry.Depth);
      swf::IterateEffect(entry.EffectHandle, 0);
      effects.push_back(entry.EffectHandle);
    }
    WriteFlySteps(effects, vb::CLng(gv_FlyFrames), presentation);
    return true;
  } catch (const vb::ErrObject&) {
    // The fly-in is dropped without a report; the frames already ended stay in the movie.
  }
  return false;
}

bool Converter::WriteFlyAnimationFrames_SPRITES(std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    if (gv_TextSprite == 0) return true;
    if (gv_DebugOn_Sld) {
      win::MsgBox("Entering Animation function on slide " + std::to_string(gv_CurrentSlideNumber));
    }
    BufferFrameAction(swf::ActionPlay());
    // The sprite holds the slide's text in its one frame; it flies as one character.
    swf::NewFrame(gv_TextSprite);
    const int32_t sprite = gv_TextSprite;
    gv_TextSprite = 0;
    const int32_t character = swf::AddSprite(MovieHandle, sprite);
    const int32_t depth = NextDepth(DepthBand::FlyText);
    const int32_t effect = swf::FlyAnimation(
        MovieHandle, character, depth, gv_SpriteFly.X, gv_SpriteFly.Y, gv_SpriteFly.Width,
        gv_SpriteFly.Height, StageWidth, StageHeight, gv_SpriteFly.Direction, 0, gv_SpriteFly.Frames);
    swf::IterateEffect(effect, 0);
    WriteFlySteps({effect}, vb::CLng(gv_FlyFrames), presentation);
    return true;
  } catch (const vb::ErrObject&) {
    // Dropped without a report, as for the ordinary fly-in.
  }
  return false;
}

}  // namespace core
