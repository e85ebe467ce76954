/*
 * Tests of the fly-in effect. Fly builds a movie with one four-point polygon, places and then
 * removes it at depth 2001, and starts the effect at step 0. It then runs one IterateEffect per
 * new frame, ends the effect, writes the movie and reads it back, and returns the translation of
 * each PlaceObject2 after the plain placement. The tests check the sign and exact size of each
 * direction's start offset, that the start box is wholly off the stage, that the steps shrink
 * evenly to (0, 0), that ending early still lands at (0, 0), and that bad arguments raise
 * vb::ErrObject.
 */
#include "platform/swf/tests/TestUtil.h"

#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>

namespace swf::test {
namespace {

// Bounds in twips, which is 20 to a point, so the polygon at (200, 300) points spans 4000..6000 by
// 6000..6800.
struct Box {
  int32_t left, top, right, bottom;  // twips
};

// A box only touching an edge counts as off the stage, because the tests use <= and >=; w and h
// must also be in twips.
bool OffStage(const Box& b, int32_t w, int32_t h) {
  return b.right <= 0 || b.left >= w || b.bottom <= 0 || b.top >= h;
}

// Flies a 100 x 40 point box at (200, 300) on a 720 x 540 stage and returns the translations
// of the steps, in twips.
std::vector<std::pair<int32_t, int32_t>> Fly(int32_t direction, int32_t frames, int* frameCount,
                                             bool endEarly = false) {
  const auto dir = TestDir("fly");
  const int32_t movie = CreateMovie(-1);
  const PolygonPoint p[4] = {{200, 300}, {300, 300}, {300, 340}, {200, 340}};
  const int32_t id = AddPolygon(movie, PolygonRecord{}, p);
  // The character is placed and removed first, so the first PlaceObject2 read back is this plain
  // placement; the loop at 129 skips it.
  PlaceObject(movie, id, 2001);
  RemoveObject(movie, 2001);
  const int32_t effect = FlyAnimation(movie, id, 2001, 200, 300, 100, 40, 720, 540, direction, 0, frames);
  IterateEffect(effect, 0);
  // With endEarly, only frames / 2 steps are run; for example 8 frames gives steps 1..4.
  for (int i = 1; i <= (endEarly ? frames / 2 : frames); ++i) {
    NewFrame(movie);
    IterateEffect(effect, i);
  }
  // The last NewFrame shows the final step, and only then is the effect ended.
  NewFrame(movie);
  EndEffect(effect);
  const ReadMovie m = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  *frameCount = m.frameCount;
  std::vector<std::pair<int32_t, int32_t>> steps;
  const auto places = TagsOf<PlaceObject2>(m.tags);
  for (size_t i = 1; i < places.size(); ++i) {  // the first is the plain placement
    EXPECT_EQ(places[i].depth, 2001);
    // The character was removed before the effect, so the first effect placement carries the
    // character id and no move flag; each later one moves what is already there.
    EXPECT_EQ(places[i].move, i > 1);
    EXPECT_EQ(places[i].characterId.has_value(), i == 1);
    if (!places[i].matrix) { ADD_FAILURE() << "no matrix"; continue; }
    steps.emplace_back(places[i].matrix->translateX.Get(), places[i].matrix->translateY.Get());
  }
  return steps;
}

TEST(FlyIn, EveryDirectionStartsFullyOffStageAndEndsAtThePlace) {
  struct Case {
    int32_t direction;
    int sx, sy;  // sign of the start offset
  };
  for (Case c : {Case{fTop, 0, -1}, {fTopRight, 1, -1}, {fRight, 1, 0}, {fBottomRight, 1, 1},
                 {fBottom, 0, 1}, {fBottomLeft, -1, 1}, {fLeft, -1, 0}, {fTopLeft, -1, -1}}) {
    int frames = 0;
    const auto steps = Fly(c.direction, 7, &frames);
    ASSERT_EQ(steps.size(), 8u) << c.direction;  // steps 0..7; EndEffect adds nothing
    EXPECT_EQ(frames, 8);
    const auto [x0, y0] = steps.front();
    EXPECT_EQ(x0 > 0 ? 1 : (x0 < 0 ? -1 : 0), c.sx) << c.direction;
    EXPECT_EQ(y0 > 0 ? 1 : (y0 < 0 ? -1 : 0), c.sy) << c.direction;
    // The polygon's twip box (200*20, 300*20, 300*20, 340*20) is shifted by the first step's
    // translation.
    const Box start{4000 + x0, 6000 + y0, 6000 + x0, 6800 + y0};
    EXPECT_TRUE(OffStage(start, 14400, 10800)) << c.direction;
    EXPECT_EQ(steps.back(), std::make_pair(0, 0)) << c.direction;
    for (size_t i = 1; i < steps.size(); ++i) {  // evenly on the way, never back
      EXPECT_LE(std::abs(steps[i].first), std::abs(steps[i - 1].first));
      EXPECT_LE(std::abs(steps[i].second), std::abs(steps[i - 1].second));
      // Each step moves x by a seventh of the start offset, within one twip.
      EXPECT_NEAR(steps[i - 1].first - steps[i].first, x0 / 7.0, 1.0);
    }
  }
}

TEST(FlyIn, ExactStartOffsetsForEachSide) {
  int frames = 0;
  // -6000 puts the box's right edge (6000) at 0, 14400 - 4000 puts its left edge at the stage's
  // right edge, -6800 puts its bottom at 0, and 10800 - 6000 puts its top at the stage's bottom.
  EXPECT_EQ(Fly(fLeft, 4, &frames).front(), std::make_pair(-6000, 0));  // right edge to 0
  EXPECT_EQ(Fly(fRight, 4, &frames).front(), std::make_pair(14400 - 4000, 0));
  EXPECT_EQ(Fly(fTop, 4, &frames).front(), std::make_pair(0, -6800));
  EXPECT_EQ(Fly(fBottom, 4, &frames).front(), std::make_pair(0, 10800 - 6000));
}

TEST(FlyIn, EndingEarlyMovesTheCharacterToItsPlace) {
  int frames = 0;
  const auto steps = Fly(fBottomLeft, 8, &frames, true);
  // With 8 frames ending early, steps 0..4 are run, giving 5 placements, and EndEffect adds the
  // sixth.
  ASSERT_EQ(steps.size(), 6u);  // steps 0..4 and the end
  EXPECT_EQ(steps.back(), std::make_pair(0, 0));
  // Step 4 is still away from the place, so the final (0, 0) can only come from EndEffect.
  EXPECT_NE(steps[4], std::make_pair(0, 0));
}

TEST(FlyIn, BadArgumentsRaise) {
  const int32_t movie = CreateMovie(-1);
  const PolygonPoint p[3] = {{0, 0}, {1, 0}, {0, 1}};
  const int32_t id = AddPolygon(movie, PolygonRecord{3}, p);
  // Directions 8 and -1 are out of range, id + 1 names no character, and depth 0 is refused; each
  // raises.
  EXPECT_THROW(FlyAnimation(movie, id, 1, 0, 0, 1, 1, 720, 540, 8, 0, 7), vb::ErrObject);
  EXPECT_THROW(FlyAnimation(movie, id, 1, 0, 0, 1, 1, 720, 540, -1, 0, 7), vb::ErrObject);
  EXPECT_THROW(FlyAnimation(movie, id + 1, 1, 0, 0, 1, 1, 720, 540, fTop, 0, 7), vb::ErrObject);
  EXPECT_THROW(FlyAnimation(movie, id, 0, 0, 0, 1, 1, 720, 540, fTop, 0, 7), vb::ErrObject);
  const int32_t e = FlyAnimation(movie, id, 1, 0, 0, 1, 1, 720, 540, fTop, 0, 7);
  // A negative step raises, and so does any iteration after EndEffect.
  EXPECT_THROW(IterateEffect(e, -1), vb::ErrObject);
  EndEffect(e);
  EXPECT_THROW(IterateEffect(e, 1), vb::ErrObject);
  DeleteMovie(movie);
}

}  // namespace
}  // namespace swf::test
