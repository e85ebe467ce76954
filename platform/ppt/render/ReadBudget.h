// What the picture readers side by side may hold at once. Private to the renderer.
#pragma once

#include <cstdint>

#include "platform/ppt/render/Decoding.h"

namespace ppt::render::read {

// Room for the coefficients that a JPEG's decoder holds at once (a progressive or multi-scan
// JPEG's, hundreds of times its rows'), shared by every reader: a reader waits until the others
// leave room for its own, so that many of them read at once take no more than a quarter of
// what the largest may alone. The room is given back when its holder goes, however the read
// ends (a read given up, an exception).
class CoefficientRoom {
 public:
  CoefficientRoom() = default;
  CoefficientRoom(const CoefficientRoom&) = delete;
  CoefficientRoom& operator=(const CoefficientRoom&) = delete;
  ~CoefficientRoom() { Give(); }

  // Takes room for `bytes` (any amount while no reader holds any); false when pictures are no
  // longer wanted before there was room.
  bool Take(int64_t bytes, StopCheck& stop);
  // Gives back what it holds (nothing twice).
  void Give();

 private:
  int64_t bytes_ = 0;
};

// The bytes of coefficients that every reader holds now.
int64_t CoefficientRoomTaken();

}  // namespace ppt::render::read
