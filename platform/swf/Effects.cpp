// Fly-in effects: a character moves in a straight line from fully off the stage to its place.
#include "platform/swf/ToFlash.h"

#include "platform/swf/Timeline.h"

#include <cmath>

namespace swf {

using namespace internal;

namespace {

// The offset of step `step` of `frames` from the place: the start offset, evenly shrinking.
Twips StepOffset(Twips start, int32_t step, int32_t frames) {
  // No steps, or a step at or past the last, gives offset 0: the character in its own place.
  if (frames <= 0 || step >= frames) return Twips(0);
  // A start of -2000 twips over 10 frames gives -1400 at step 3 and -200 at step 9, shrinking
  // linearly toward 0.
  const double v = static_cast<double>(start.Get()) * (frames - step) / frames;
  return Twips(static_cast<int32_t>(std::lround(v)));
}

// Step 0, or a depth that is empty, places the character afresh; any other step only moves what is
// already at the depth. The step is recorded so that EndEffect knows whether the final position
// was written.
void WriteStep(FlyEffect& e, int32_t step) {
  Movie& m = GetMovie(e.movie);
  const MatrixRecord matrix = MatrixRecord::Translate(StepOffset(e.startX, step, e.frames),
                                                      StepOffset(e.startY, step, e.frames));
  if (step == 0 || !m.Occupied(e.depth)) {
    m.Place(e.character, e.depth, matrix);
  } else {
    m.Move(e.depth, matrix);
  }
  e.lastStep = step;
}

}  // namespace

int32_t FlyAnimation(int32_t movie, int32_t character, int32_t depth, int32_t x, int32_t y,
                     int32_t width, int32_t height, int32_t stageWidth, int32_t stageHeight,
                     int32_t direction, int32_t /*reserved*/, int32_t frames) {
  Movie& m = GetMovie(movie);
  m.CheckPlaceable(character);
  const uint16_t d = CheckDepth(depth);
  // The stage size is needed because flying in from the right or the bottom starts beyond the
  // stage's far edge.
  if (width < 0 || height < 0) BadArgument("a fly-in's width and height can't be negative");
  if (stageWidth < 1 || stageHeight < 1) BadArgument("a fly-in needs the stage size");
  if (frames < 0 || frames > kMaxFrames) {
    BadArgument("a fly-in of " + std::to_string(frames) + " steps is outside 0.." +
                std::to_string(kMaxFrames));
  }
  const Twips left = PointsToTwips(x, "a fly-in's x");
  const Twips top = PointsToTwips(y, "a fly-in's y");
  const Twips right = left + PointsToTwips(width, "a fly-in's width");
  const Twips bottom = top + PointsToTwips(height, "a fly-in's height");
  const Twips stageRight = PointsToTwips(stageWidth, "the stage width");
  const Twips stageBottom = PointsToTwips(stageHeight, "the stage height");

  // Offsets that put the box just beyond the named edges of the stage.
  const Twips fromLeft = -right, fromRight = stageRight - left;
  // For a box from 2000 to 3000 twips across, fromLeft is -3000, which puts its right edge at 0;
  // on a stage 14400 wide, fromRight is 12400, which puts its left edge at the stage's right edge.
  const Twips fromTop = -bottom, fromBottom = stageBottom - top;
  Twips dx(0), dy(0);
  // Diagonal directions set both offsets, so the box starts beyond two edges at once.
  switch (direction) {
    case fTop: dy = fromTop; break;
    case fTopRight: dx = fromRight; dy = fromTop; break;
    case fRight: dx = fromRight; break;
    case fBottomRight: dx = fromRight; dy = fromBottom; break;
    case fBottom: dy = fromBottom; break;
    case fBottomLeft: dx = fromLeft; dy = fromBottom; break;
    case fLeft: dx = fromLeft; break;
    case fTopLeft: dx = fromLeft; dy = fromTop; break;
    default:
      BadArgument("fly direction " + std::to_string(direction) + " is not one of 0..7");
  }
  // A lastStep of -1 marks that no step has been written yet.
  return NewEffect(FlyEffect{movie, character, d, dx, dy, frames, -1});
}

// Steps may be written in any order or repeated; a step at or past the last frame puts the
// character in its place.
void IterateEffect(int32_t effect, int32_t step) {
  FlyEffect& e = GetEffect(effect);
  if (step < 0) BadArgument("effect step " + std::to_string(step) + " is negative");
  WriteStep(e, step);
}

void EndEffect(int32_t effect) {
  FlyEffect& e = GetEffect(effect);
  // The final position is written only when no step at or past the last frame has been, so the
  // character always ends in its place; the effect handle is then released.
  if (e.lastStep < e.frames) WriteStep(e, e.frames);
  DropEffect(effect);
}

}  // namespace swf
