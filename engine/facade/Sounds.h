// The WAV checker: tests the header and format chunk of a sound file before the sound goes into
// the movie, and asks the user (InfoMsg IM_INVALID_AUDIO_FILE) about a header it doesn't accept.
#pragma once

#include <cstdint>
#include <string>

#include <memory>

#include "engine/facade/EngineEvents.h"

namespace ppt {
class Slide;
}

namespace core {

// What the chunks of a WAV file say about it, found without asking anything.
struct WavHeader {
  // The first thing that makes the file unusable, in the order the checks are made.
  enum Problem { None, BadRiff, BadWave, BadChannels };
  Problem problem = None;
  // A format chunk longer than the forms of plain and extensible PCM: used after a question.
  bool suspicious = false;
  int16_t channels = 0;
};

class Sounds {
 public:
  // Reads the RIFF header and walks the file's chunks to its format and data chunks (other
  // chunks, such as LIST, may stand before them). Error 53 when the file can't be opened.
  static WavHeader ReadWavHeader(const std::string& path);
  // True when the file's header is accepted without a question being needed to reject it (a
  // suspicious header passes): the check without questions, for a dry run.
  static bool IsAcceptableWav(const std::string& path);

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
