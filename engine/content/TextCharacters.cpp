#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the text characters are built: no character is made.
int16_t Converter::CreateTextCharacter(const swf::TextRecord&, const std::shared_ptr<ppt::Shape>&,
                                       const std::shared_ptr<ppt::Presentation>&, int32_t&,
                                       int32_t& target) {
  if (target == 0) target = MovieHandle;
  return 0;
}
bool Converter::IsFontInstalled(const std::string&) { return false; }
int32_t Converter::MaxFontSize(const std::shared_ptr<ppt::TextRange>&) { return 0; }
float Converter::MeasureLineHeight(const std::shared_ptr<ppt::TextRange>&,
                                   const std::shared_ptr<ppt::Shape>&) { return 0; }

}  // namespace core
