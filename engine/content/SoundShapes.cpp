#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the sound shapes are built: no shape has a sound.
bool Converter::ConvertSoundShape(std::shared_ptr<ppt::Shape>&, bool& found, bool) {
  found = false;
  return false;
}
bool Converter::QueueSlideSound(std::shared_ptr<ppt::Shape>&, const std::string&) { return false; }
bool Converter::IsWavFile(const std::string&) { return false; }
bool Converter::AddEventSound(const std::string&) { return false; }

}  // namespace core
