// The display-list depth bands of the movie: each kind of placed object takes the next depth
// of its own band, and the bands that belong to a slide are removed again at the change of
// slide. The frame and action primitives and the clearers are members of Converter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// Fixed depths (no counter).
inline constexpr int32_t BackgroundDepth = 100;
inline constexpr int32_t FrameCountDepth = 3101;
inline constexpr int32_t CreditLinkDepth = 9701;

// The bands with a counter, from the bottom of the display list up. A click goes to the
// uppermost button under it: the links lie over the stage's halves, and the navigation arrows
// over the links, so an arrow takes the click on it even where a linked shape reaches under it.
enum class DepthBand {
  EventSound,
  SpriteText,
  StreamSound,
  Reserved,
  StaticText,
  FlyText,
  SlideCounter,
  ScreenNav,
  Hyperlink,
  ArrowNav,
  LoadingAnim,
};

struct DepthBandInfo {
  const char* Name;
  int32_t Base;   // first depth of the band
  int32_t Limit;  // first depth the band may not take (the next band's)
  int32_t* Counter;
};

// Base, room and counter of a band.
const DepthBandInfo& BandInfo(DepthBand band);

// The counters: the next free depth of each band. The initial tasks set them to their bases
// (all but gv_LoadingAnimDepth, which the loading animation sets from its depth argument).
extern int32_t gv_EventSoundDepth;
extern int32_t gv_SpriteTextDepth;
extern int32_t gv_StreamSoundDepth;
extern int32_t gv_ReservedDepth;
extern int32_t gv_StaticTextDepth;
extern int32_t gv_FlyTextDepth;
extern int32_t gv_SlideCounterDepth;
extern int32_t gv_ScreenNavDepth;
extern int32_t gv_ArrowNavDepth;
extern int32_t gv_HyperlinkDepth;
extern int32_t gv_LoadingAnimDepth;

// Sets every counter the initial tasks set back to its band's base.
void ResetBandCounters();

// The visible slide being converted (1-based), set by the slide loop.
extern int16_t gv_CurrentSlideNumber;
// The frame at which the previous visible slide's content begins (0-based), set by the slide
// loop.
extern int32_t gv_PrevSlideStartFrame;
// FrameCount just after the current slide's content frame break, and after its last frame.
extern int32_t gv_SlideStartFrame;
extern int32_t gv_SlideEndFrame;
// Slides.Count of the working copy before the slide loop, the trailing slide included.
extern int32_t gv_PresentationSlideCount;
// Per visible slide (index 1 on) the path of its background picture, or "" when it repeats
// the last kept picture, which then stays on display. Filled by the background snapshots.
extern std::vector<std::string> gv_BackgroundFiles;

// Puts every variable of the movie pipeline (these, the frame plan's, the initial tasks' and
// the navigation records) back to its start value (tests).
void ResetPipelineState();

}  // namespace core
