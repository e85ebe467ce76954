// What the picture readers side by side may hold at once. Private to the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jobs/Jobs.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/ppt/render/PictureRead.h"

namespace ppt::render::read {

// The readers that read a deck's pictures side by side as it opens: as many as the cores the
// process may use (jobs::UsableCores), no more than the pictures. Each takes room for its
// picture (ReadBytes) in the memory budget it shares with the encoders (jobs::MemoryRoom)
// before reading it, so that what they hold at once is bounded by memory, not by the cores.
size_t Readers(size_t pictures);
// The bytes a read of the picture at the size `shown` asks (whole without it) holds, from its
// header: the pixels read (ReadSize); a picture whose header doesn't tell its size counts as a
// read of average size.
int64_t ReadBytes(const std::vector<uint8_t>& bytes, const ShownFn& shown = {});
// Gives the memory that the reads freed back to the system, as after a deck has opened: the
// readers' threads have left it in their own arenas.
void GiveBackFreed();

// Room for the coefficients that a JPEG's decoder holds at once (a progressive or multi-scan
// JPEG's, hundreds of times its rows'), shared by every reader: a reader waits until the others
// leave room for its own, so that many of them read at once take no more than a quarter of
// what the largest may alone. The room is given back when its holder goes, however the read
// ends (a read given up, an exception).
class CoefficientRoom : public jobs::MemoryRoom {
 public:
  CoefficientRoom();
  // Takes room for `bytes` (any amount while no reader holds any); false when pictures are no
  // longer wanted before there was room.
  bool Take(int64_t bytes, StopCheck& stop) {
    return MemoryRoom::Take(bytes, [&] { return stop(); });
  }
};

// The bytes of coefficients that every reader holds now.
int64_t CoefficientRoomTaken();

}  // namespace ppt::render::read
