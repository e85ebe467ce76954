#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the text conversion is built: no text reaches the movie.
bool Converter::ct_Convert_Text(std::shared_ptr<ppt::Shape>&) { return false; }
bool Converter::ct_Convert_Text_SPRITES(std::shared_ptr<ppt::Shape>&) { return false; }

}  // namespace core
