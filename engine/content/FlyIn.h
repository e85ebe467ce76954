// The text characters that fly in on the current slide.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/facade/Enums.h"

namespace core {

// fp_FlyDirection, the side a text flies in from, is the movie library's (Enums.h).

// The four fly-from entry effects of the presentation program that the movie reproduces.
inline constexpr int32_t kFlyFromLeft = 3329;
inline constexpr int32_t kFlyFromTop = 3330;
inline constexpr int32_t kFlyFromRight = 3331;
inline constexpr int32_t kFlyFromBottom = 3332;

struct FlyRecord {
  int32_t CharacterId = 0;   // the text character to fly
  int32_t Depth = 0;         // its depth in the fly-text band
  int32_t EntryEffect = 0;   // the shape's entry effect (3329..3332); 0 for a bullet
  int32_t EffectHandle = 0;  // the fly-in effect, made when the frames are written
  int32_t Width = 0;         // the shape's extent for a fly from left or right, else 0
  int32_t Height = 0;        // the shape's extent for a fly from top or bottom, else 0
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Frames = 0;        // steps of the fly-in
  int32_t Direction = fTop;
};

// Entries from index 1 (element 0 exists and stays empty); emptied before each slide's shapes.
extern std::vector<FlyRecord> gv_FlyRecords;
extern int32_t gv_FlyRecordCount;
// Read only by the sprite text path.
extern bool gv_NewTextSprite;
// The sprite text path (defined with the text converter): the slide's text sprite (0 when
// none is being built) and the single set of fly values that its text and bullets overwrite.
extern int32_t gv_TextSprite;
extern FlyRecord gv_SpriteFly;

// The direction of a fly-from entry effect; `otherwise` for any other effect.
int32_t FlyDirectionOf(int32_t entryEffect, int32_t otherwise = fTop);

// Appends `record` to gv_FlyRecords as entry gv_FlyRecordCount + 1 and returns its index.
int32_t AddFlyRecord(const FlyRecord& record);

}  // namespace core
