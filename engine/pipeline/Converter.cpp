#include "engine/pipeline/Converter.h"

#include <utility>

namespace core {

bool Converter::Convert(std::shared_ptr<ppt::Presentation>& /*presentation*/,
                        std::shared_ptr<ppt::Application>& /*application*/,
                        std::shared_ptr<ppt::Slide>& /*slide*/,
                        std::shared_ptr<ppt::Shape>& /*shape*/,
                        std::shared_ptr<ovra::IOvra>& /*shapeTags*/,
                        std::shared_ptr<ovra::IOvraSlide>& /*slideTags*/,
                        std::shared_ptr<ovra::IOvraPres>& /*presentationTags*/) {
  // The conversion steps come with the movie pipeline; until then a conversion fails, reported.
  ReportFailure(Events, vb::ErrObject(EM_UNEXPECTED_ERROR, "The movie pipeline is not built yet."));
  return false;
}

bool Converter::RestoreOriginalPresentation(std::shared_ptr<ppt::Application>& /*application*/,
                                            std::shared_ptr<ppt::Presentation>& /*presentation*/) {
  // Nothing has replaced the user's presentation until the pipeline makes working copies.
  return true;
}

namespace {
ConverterFactory& Factory() {
  static ConverterFactory factory;
  return factory;
}
}  // namespace

ConverterFactory SetConverterFactory(ConverterFactory factory) {
  return std::exchange(Factory(), std::move(factory));
}

std::shared_ptr<Converter> NewConverter() {
  if (Factory()) return Factory()();
  return std::make_shared<Converter>();
}

}  // namespace core
