// Frames, frame actions and the display-list depth bands.
#include "engine/pipeline/Frames.h"

#include <array>

#include "engine/content/ContentState.h"
#include "engine/facade/Settings.h"
#include "engine/content/TextRecords.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/win/Hooks.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

int32_t gv_EventSoundDepth = 101;
int32_t gv_SpriteTextDepth = 200;
int32_t gv_StreamSoundDepth = 201;
int32_t gv_ReservedDepth = 301;
int32_t gv_StaticTextDepth = 1001;
int32_t gv_FlyTextDepth = 2001;
int32_t gv_SlideCounterDepth = 5001;
int32_t gv_ScreenNavDepth = 5011;
int32_t gv_HyperlinkDepth = 5031;
int32_t gv_ArrowNavDepth = 7191;
int32_t gv_LoadingAnimDepth = 7201;

int16_t gv_CurrentSlideNumber = 0;
int32_t gv_PrevSlideStartFrame = 0;
int32_t gv_SlideStartFrame = 0;
int32_t gv_SlideEndFrame = 0;
int32_t gv_PresentationSlideCount = 0;
std::vector<std::string> gv_BackgroundFiles(1);

namespace {

// In the order of DepthBand. A band's room ends where the next band begins; the two text
// bands have 1000 depths each. The sprite text band numbers the depths inside its own sprite,
// whose display list it has to itself. The arrows take the last ten depths under the loading
// animation (which never shares a frame with them), above every link; 5021 to 5030 stay free.
const std::array<DepthBandInfo, 11> kBands = {{
    {"EventSoundBand", 101, 200, &gv_EventSoundDepth},
    {"SpriteTextBand", 200, 16001, &gv_SpriteTextDepth},
    {"StreamSoundBand", 201, 301, &gv_StreamSoundDepth},
    {"ReservedBand", 301, 1001, &gv_ReservedDepth},
    {"StaticTextBand", 1001, 2001, &gv_StaticTextDepth},
    {"FlyTextBand", 2001, 3001, &gv_FlyTextDepth},
    {"SlideCounterBand", 5001, 5011, &gv_SlideCounterDepth},
    {"ScreenNavBand", 5011, 5021, &gv_ScreenNavDepth},
    {"HyperlinkBand", 5031, 7191, &gv_HyperlinkDepth},
    {"ArrowNavBand", 7191, 7201, &gv_ArrowNavDepth},
    {"LoadingAnimBand", 7201, 9701, &gv_LoadingAnimDepth},
}};

}  // namespace

const DepthBandInfo& BandInfo(DepthBand band) { return kBands.at(static_cast<size_t>(band)); }

void ResetBandCounters() {
  for (const DepthBandInfo& band : kBands) {
    if (band.Counter != &gv_LoadingAnimDepth) *band.Counter = band.Base;
  }
}

void ResetPipelineState() {
  for (const DepthBandInfo& band : kBands) *band.Counter = band.Base;
  gv_CurrentSlideNumber = 0;
  gv_PrevSlideStartFrame = 0;
  gv_SlideStartFrame = 0;
  gv_SlideEndFrame = 0;
  gv_PresentationSlideCount = 0;
  ResetContentState();
  gv_BackgroundFiles.assign(1, std::string());
  gv_ConversionAbend = false;
  gv_ArrowNavLeft = gv_ArrowNavRight = gv_ScreenNavLeft = gv_ScreenNavRight = NavAction{};
  ResetFramePlanState();
  ResetInitialTasksState();
}

// ---- Frame actions ---------------------------------------------------------------------

int32_t Converter::StartNewMovie() {
  ActionBuffer.ActionTag = 0;
  ActionBuffer.ActionCount = 0;
  MovieHandle = swf::CreateMovie(-1);
  return MovieHandle;
}

void Converter::BufferFrameAction(int32_t action, const std::string& label) {
  ActionBufferRecord& buffer = ActionBuffer;
  if (action >= 0) {
    // A tag is opened whenever none is usable, so a tag that could not be made costs only the
    // action that found it missing (its error reaches the caller), never the later ones.
    if (buffer.ActionTag < 1) {
      buffer.ActionTag = swf::CreateActionTag(MovieHandle);
      buffer.ActionCount = 0;
    }
    if (label.empty()) {
      swf::AddActionToTag(buffer.ActionTag, action);
    } else {
      swf::AddActionToTag(buffer.ActionTag, swf::ActionGotoLabel(label));
    }
    buffer.ActionCount += 1;
    return;
  }
  if (action != -1) return;
  if (buffer.ActionCount >= 1 && buffer.ActionTag >= 1) {
    // The buffer is empty from here on, also when writing the tag fails: the actions that
    // follow go into a tag of their own.
    const int32_t tag = buffer.ActionTag;
    buffer.ActionTag = 0;
    buffer.ActionCount = 0;
    swf::WriteActionTag(MovieHandle, tag);
  }
}

// ---- Frames ----------------------------------------------------------------------------

void Converter::AddFrame(const std::string& label, int16_t showFrameNumber,
                         const std::shared_ptr<ppt::Presentation>& presentation) {
  BufferFrameAction(-1);
  swf::NewFrame(MovieHandle, label);
  FrameCount += 1;
  if (showFrameNumber != -1) return;

  // The frame-number overlay of the frame now being built: the new FrameCount, the frame's
  // index counted from 0.
  if (FrameCounterId > 0) swf::RemoveObject(MovieHandle, FrameCountDepth);
  const swf::TextRecord record =
      PlainTextRecord(std::to_string(FrameCount), "Arial", 24, 600, 50, gv_ShowFrameCountColor, 400);
  int32_t advance = 0;
  int32_t target = 0;
  FrameCounterId = CreateTextCharacter(record, nullptr, presentation, advance, target);
  // A text that could not be made leaves the frame without its number, never a placement of
  // character 0.
  if (FrameCounterId > 0) swf::PlaceObject(MovieHandle, FrameCounterId, FrameCountDepth, 0, 0, 0, 0, "", 0);
}

// ---- Filler frames -------------------------------------------------------------------------

bool Converter::WritePaddingFrames(const std::shared_ptr<ppt::Slide>& /*slide*/,
                                   const std::shared_ptr<ppt::Presentation>& presentation,
                                   int16_t count) {
  if (count <= 0) return false;
  try {
    const int32_t n = gv_CurrentSlideNumber;
    const bool last = n == gv_VisibleSlideCount;
    if (gv_DebugOn_Sld) {
      win::MsgBox("Padding " + std::to_string(count) + "frames on slide " + std::to_string(n));
    }
    const int32_t first = FrameCount;
    const int16_t flag = gv_ShowFrameCount ? int16_t{-1} : int16_t{0};
    const std::shared_ptr<ppt::Presentation> measured = gv_ShowFrameCount ? presentation : nullptr;

    // The first filler frame: back to the previous slide's start, on to play.
    ClearScreenNavBand();
    ClearArrowNavBand();
    gv_ScreenNavLeft.Kind = NA_GOTO_FRAME;
    gv_ScreenNavLeft.Frame = gv_PrevSlideStartFrame;
    gv_ScreenNavRight.Kind = last ? NA_NONE : NA_PLAY;
    AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
    if (gv_IncludeNavButtons) {
      gv_ArrowNavLeft.Kind = NA_GOTO_FRAME;
      gv_ArrowNavLeft.Frame = gv_PrevSlideStartFrame;
      gv_ArrowNavRight.Kind = gv_ScreenNavRight.Kind;
      AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation);
    }
    AddFrame("", flag, measured);

    // The others: to the previous and the next slide's loader.
    ClearScreenNavBand();
    ClearArrowNavBand();
    const std::string previous = "S" + std::to_string(n - 1) + "LS";
    const std::string next = "S" + std::to_string(n + 1) + "LS";
    gv_ScreenNavLeft.Kind = NA_GOTO_LABEL;
    gv_ScreenNavLeft.Label = previous;
    gv_ScreenNavRight.Kind = last ? NA_NONE : NA_GOTO_LABEL;
    if (!last) gv_ScreenNavRight.Label = next;
    AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
    if (gv_IncludeNavButtons) {
      gv_ArrowNavLeft.Kind = NA_GOTO_LABEL;
      gv_ArrowNavLeft.Label = previous;
      gv_ArrowNavRight.Kind = gv_ScreenNavRight.Kind;
      if (!last) gv_ArrowNavRight.Label = next;
      AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation);
    }
    // The loop's end is taken once, as 16-bit integers like its counter.
    const int16_t end = static_cast<int16_t>(vb::CInt(first + count - 1));
    for (int32_t i = vb::CInt(FrameCount); i <= end; ++i) AddFrame("", flag, measured);
    return true;
  } catch (const vb::ErrObject&) {
    // Filler frames are a nicety: a failure here is dropped and the slide goes on without them.
  }
  return false;
}

// ---- Depth bands -----------------------------------------------------------------------

int32_t Converter::NextDepth(DepthBand band) {
  const DepthBandInfo& info = BandInfo(band);
  const int32_t depth = *info.Counter;
  if (depth < info.Base || depth >= info.Limit) {
    vb::Raise(vb::kOverflow, std::string("The depth band ") + info.Name + " is full: it holds " +
                                 std::to_string(info.Limit - info.Base) +
                                 " objects, and one more would cover the next band's.");
  }
  *info.Counter = depth + 1;
  return depth;
}

bool Converter::ClearBand(DepthBand band) {
  const DepthBandInfo& info = BandInfo(band);
  try {
    const int32_t end = *info.Counter - 1;
    for (int32_t depth = info.Base; depth <= end; ++depth) swf::RemoveObject(MovieHandle, depth);
    *info.Counter = info.Base;
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::ClearSlideCounterBand() { return ClearBand(DepthBand::SlideCounter); }
bool Converter::ClearScreenNavBand() { return ClearBand(DepthBand::ScreenNav); }
bool Converter::ClearArrowNavBand() { return ClearBand(DepthBand::ArrowNav); }
bool Converter::ClearStaticTextBand() { return ClearBand(DepthBand::StaticText); }
bool Converter::ClearFlyTextBand() { return ClearBand(DepthBand::FlyText); }
bool Converter::ClearHyperlinkBand() { return ClearBand(DepthBand::Hyperlink); }
bool Converter::ClearEventSoundBand() { return ClearBand(DepthBand::EventSound); }
bool Converter::ClearLoadingAnimBand() { return ClearBand(DepthBand::LoadingAnim); }
bool Converter::ClearReservedBand() { return ClearBand(DepthBand::Reserved); }

bool Converter::ClearSlide() {
  try {
    // A clearer that failed has reported it, which ends the conversion: the others would
    // only report the same failure again.
    if (!ClearScreenNavBand() || !ClearArrowNavBand() || !ClearStaticTextBand() ||
        !ClearFlyTextBand() || !ClearHyperlinkBand() || !ClearEventSoundBand() ||
        !ClearLoadingAnimBand() || !ClearReservedBand() ||
        (gv_IncludeSlideCounter && !ClearSlideCounterBand())) {
      return false;
    }
    const size_t slide = static_cast<size_t>(gv_CurrentSlideNumber);
    if (gv_CurrentSlideNumber > 0 && slide < gv_BackgroundFiles.size() &&
        !gv_BackgroundFiles[slide].empty()) {
      swf::RemoveObject(MovieHandle, BackgroundDepth);
    }
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

}  // namespace core
