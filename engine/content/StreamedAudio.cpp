#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the streamed and independent audio is built: no stream.
bool Converter::AddSoundStreamSprite(const std::string&, std::shared_ptr<ppt::Shape>&) { return false; }
bool Converter::NextStreamToRemove(int32_t&) { return false; }
bool Converter::WriteStreamedAudioFrames(std::shared_ptr<ppt::Presentation>&, int32_t& startFrame,
                                         int16_t& framesWritten, std::shared_ptr<ppt::Slide>&) {
  startFrame = 0;
  framesWritten = 0;
  return true;
}
bool Converter::WriteIndependentAudioMovies(std::shared_ptr<ppt::Presentation>&,
                                            std::shared_ptr<ppt::Slide>&,
                                            std::shared_ptr<ppt::Shape>&) { return false; }

}  // namespace core
