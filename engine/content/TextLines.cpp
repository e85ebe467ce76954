#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the text lines are built.
int16_t Converter::ct_CountSubRuns(const std::shared_ptr<ppt::TextRange>&) { return 0; }
std::string Converter::ct_GetSubRun(int16_t, const std::shared_ptr<ppt::TextRange>&, int16_t&) {
  return {};
}
std::string Converter::ct_CleanText(std::string& text) { return text; }
bool Converter::HasVisibleChar(const std::string&) { return false; }
bool Converter::ParagraphHasVisibleText(const std::shared_ptr<ppt::TextRange>&) { return false; }

}  // namespace core
