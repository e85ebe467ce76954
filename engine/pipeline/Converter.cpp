#include "engine/pipeline/Converter.h"

#include <utility>

#include "engine/facade/EngineState.h"

namespace core {

bool gv_ConversionAbend = false;

bool ConversionMustStop() { return gv_CancelConversion || gv_ConversionAbend; }

namespace {

// Sees every StatusMsg the Converter raises, before its owner does.
class AbendWatch : public EngineEvents {
 public:
  void StatusMsg(euStatusMsg ipMessage, int32_t, int32_t) override {
    if (ipMessage == SM_CONVERSION_ABEND) gv_ConversionAbend = true;
  }
  void InfoMsg(euInfoMsg, const vb::Variant&) override {}
  void ErrorMsg(int32_t, const std::string&) override {}
};

}  // namespace

Converter::Converter() : abendWatch_(std::make_shared<AbendWatch>()) {
  // Connected first, so the flag is set before the owner reacts to the report.
  Events.Advise(abendWatch_);
}

void Converter::ReportStepFailure(const vb::ErrObject& error) { ReportFailure(Events, error); }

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
