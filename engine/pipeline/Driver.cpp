// The conversion driver: every step of a conversion in its order, the slide loop and the shape
// loop.
#include "engine/facade/EngineState.h"
#include "engine/pipeline/Converter.h"

namespace core {

bool Converter::Convert(std::shared_ptr<ppt::Presentation>& /*presentation*/,
                        std::shared_ptr<ppt::Application>& /*application*/,
                        std::shared_ptr<ppt::Slide>& /*slide*/,
                        std::shared_ptr<ppt::Shape>& /*shape*/,
                        std::shared_ptr<ovra::IOvra>& /*shapeTags*/,
                        std::shared_ptr<ovra::IOvraSlide>& /*slideTags*/,
                        std::shared_ptr<ovra::IOvraPres>& /*presentationTags*/) {
  gv_ConversionAbend = false;
  // The conversion steps come with the slide loop; until then a conversion fails, reported.
  ReportStepFailure(vb::ErrObject(EM_UNEXPECTED_ERROR, "The movie pipeline is not built yet."));
  return false;
}

}  // namespace core
