#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the loading animation is built: the loader frame is empty.
void Converter::la_AddLoadingAnimation(int32_t&, std::shared_ptr<ppt::Presentation>&, int16_t&,
                                       int16_t&, int16_t&, std::string&, int16_t&, int16_t&,
                                       int16_t&, std::string&, int32_t&, int32_t&, int32_t&,
                                       int32_t&) {}
void Converter::la_AddLoaderFrame(std::string&, int16_t&, int16_t&,
                                  std::shared_ptr<ppt::Presentation>&) {}

}  // namespace core
