#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the master-slide step is built: the masters add nothing.
bool Converter::ms_ConvertMasterSlides(std::shared_ptr<ppt::Presentation>&) { return true; }
bool Converter::ms_PropagateShape(std::shared_ptr<ppt::Presentation>&, std::shared_ptr<ppt::Shape>&,
                                  const std::string&) { return true; }
bool Converter::ms_ShapeHasText(std::shared_ptr<ppt::Shape>&, const std::string&) { return false; }
PlaceholderRecord Converter::ms_GetPlaceholder(int32_t, std::shared_ptr<ppt::Presentation>&) {
  return {};
}
bool Converter::ms_AddMasterShape(const PlaceholderRecord&, std::shared_ptr<ppt::Slide>&,
                                  const std::string&) { return false; }
bool Converter::ms_IsFooterPlaceholder(int32_t) { return false; }
bool Converter::ms_PropagateMasterShapes(std::shared_ptr<ppt::Presentation>&) { return false; }

}  // namespace core
