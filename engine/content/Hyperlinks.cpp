#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the hyperlink buttons are built: no button.
bool Converter::AddHyperlinkButton(std::shared_ptr<ppt::Shape>&) { return true; }

}  // namespace core
