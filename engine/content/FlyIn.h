// The text characters that fly in on the current slide.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/facade/Enums.h"  // fp_FlyDirection

namespace core {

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

}  // namespace core
