// The action of one navigation button, and the four records the callers fill before each
// call of the navigation overlays.
#pragma once

#include <cstdint>
#include <string>

namespace core {

enum eNavActionKind : int32_t {
  NA_GOTO_FRAME = 0,
  NA_GOTO_LABEL = 1,
  NA_NEXT_FRAME = 2,
  NA_PREV_FRAME = 3,
  NA_PLAY = 4,
  NA_STOP = 5,
  NA_NONE = 6,  // no action and no button; every value outside 0..5 acts the same
};

struct NavAction {
  int32_t Kind = NA_NONE;
  int32_t Frame = 0;  // for NA_GOTO_FRAME, counted from 0 as FrameCount counts
  std::string Label;  // for NA_GOTO_LABEL
};

extern NavAction gv_ArrowNavLeft;
extern NavAction gv_ArrowNavRight;
extern NavAction gv_ScreenNavLeft;
extern NavAction gv_ScreenNavRight;

// The arrows drawn on visible slide n of `count`: the right one alone on the first slide, the
// left one alone on the last, both in between; the same in every frame of the slide, so that
// the slide looks alike however the viewer reached it.
inline int32_t ArrowModeOf(int32_t n, int32_t count) { return n == 1 ? 0 : n == count ? 1 : 2; }

}  // namespace core
