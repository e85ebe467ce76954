// The WAV checker: tests the first 36 bytes of a sound file before the sound goes into the
// movie, and asks the user (InfoMsg IM_INVALID_AUDIO_FILE) about a header it doesn't accept.
#pragma once

#include <cstdint>
#include <string>

#include <memory>

#include "engine/facade/EngineEvents.h"

namespace ppt {
class Slide;
}

namespace core {

class Sounds {
 public:
  // True when the header is accepted (also after the user let a suspicious one pass); False
  // when it is rejected or anything fails. A Cancel answer, or a file that can't be read, is
  // reported as ErrorMsg then StatusMsg(SM_CONVERSION_ABEND, 0, 0). The
  // number of the sound shape's slide (Slide.SlideNumber), for the questions.
  bool ValidateWav(const std::string& path, const std::shared_ptr<ppt::Slide>& slide);
  // The same with the slide's number given directly.
  bool ValidateWav(const std::string& path, int32_t slideNumber);

  // One character per byte, each the Windows-1252 character of that code.
  static std::string BytesToText(const vb::Bytes& bytes);

  // StatusMsg, InfoMsg and ErrorMsg, to the owner.
  EngineEventSource Events;
};

}  // namespace core
