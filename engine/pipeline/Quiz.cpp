#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the quiz slides are built: nothing to prepare.
bool Converter::PrepareQuizSlides(std::shared_ptr<ppt::Presentation>&,
                                  std::shared_ptr<ovra::IOvraSlide>&) { return true; }
bool Converter::PrepareQuizShape(std::shared_ptr<ppt::Shape>&, std::shared_ptr<ovra::IOvra>&,
                                 std::shared_ptr<ovra::IOvraSlide>&, int32_t) { return true; }

}  // namespace core
