// Invisible buttons: DefineButton2 with only a hit area, placed in the frame being built.
#include "platform/swf/ToFlash.h"

#include "platform/swf/Shapes.h"
#include "platform/swf/Timeline.h"

#include <algorithm>

namespace swf {

using namespace internal;

namespace {

// Converts the corners, defines a hit-area shape unless one for the same rectangle already exists,
// builds a button with that shape as its only record and the action on the chosen presses, then
// places the button at the depth and returns its character id.
int32_t MakeButton(int32_t movie, int32_t depth, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t action, bool stopSounds, bool stopOnPress) {
  Movie& m = GetMovie(movie);
  const uint16_t d = CheckDepth(depth);
  const Twips ax = PointsToTwips(x1, "a button's x1"), ay = PointsToTwips(y1, "a button's y1");
  const Twips bx = PointsToTwips(x2, "a button's x2"), by = PointsToTwips(y2, "a button's y2");
  // Corners may come in either order; sorting them gives the same rectangle, and so the same shape
  // key.
  const Twips left = std::min(ax, bx), right = std::max(ax, bx);
  const Twips top = std::min(ay, by), bottom = std::max(ay, by);
  // Check everything before the action is used up and before any character is made.
  if (m.LastCharacterId() + 2 > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  ActionBytes act = TakeAction(action);

  // Buttons of one movie with the same rectangle in twips share one shape through m.hitShapes, so
  // only the first of them defines a character.
  const auto key = std::make_tuple(left.Get(), top.Get(), right.Get(), bottom.Get());
  auto it = m.hitShapes.find(key);
  uint16_t shapeId;
  if (it != m.hitShapes.end()) {
    shapeId = it->second;
  } else {
    // The record is only a hit area, so only the shape's outline matters; the fill just makes it
    // solid.
    FillStyle fill{FillType::Solid, Rgba{0, 0, 0, 255}, 0, {}};
    DefineShape shape = RectangleShape(1, left, top, right, bottom, fill);
    shapeId = static_cast<uint16_t>(m.Define([&](uint16_t id, const CharacterResolver&) {
      shape.id = id;
      return Tag(std::move(shape));
    }));
    m.hitShapes.emplace(key, shapeId);
  }

  DefineButton2 button;
  button.records.push_back(ButtonRecord{kButtonHitTest, shapeId, 1, {}});
  const ActionBytes stop = EncodeAction(ActionCode::StopSounds);
  // With stopOnPress the sounds stop on the press and the action runs on the release; with
  // stopSounds alone both run on the release, StopSounds first; otherwise only the action runs on
  // the release.
  if (stopOnPress) {
    button.actions.push_back(ButtonCondAction{kCondOverUpToOverDown, {stop}});
    button.actions.push_back(ButtonCondAction{kCondOverDownToOverUp, {std::move(act)}});
  } else if (stopSounds) {
    button.actions.push_back(ButtonCondAction{kCondOverDownToOverUp, {stop, std::move(act)}});
  } else {
    button.actions.push_back(ButtonCondAction{kCondOverDownToOverUp, {std::move(act)}});
  }
  const int32_t id = m.Define([&](uint16_t newId, const CharacterResolver&) {
    button.id = newId;
    return Tag(std::move(button));
  });
  m.Place(id, d);
  return id;
}

}  // namespace

int32_t TransparentButton(int32_t movie, int32_t depth, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, int32_t action) {
  return MakeButton(movie, depth, x1, y1, x2, y2, action, false, false);
}

int32_t TransparentButtonStopAudio(int32_t movie, int32_t depth, int32_t x1, int32_t y1,
                                   int32_t x2, int32_t y2, int32_t action) {
  return MakeButton(movie, depth, x1, y1, x2, y2, action, true, false);
}

int32_t TransparentButtonStopAudio2(int32_t movie, int32_t depth, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2, int32_t action) {
  return MakeButton(movie, depth, x1, y1, x2, y2, action, true, true);
}

}  // namespace swf
