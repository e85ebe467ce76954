// The conversion driver, as Startup sees it: one Converter per Startup object carries every
// conversion and raises its events to its owner.
//
// The members are virtual so that a test can hand Startup a Converter whose conversion it
// scripts (SetConverterFactory).
#pragma once

#include <functional>
#include <memory>

#include "engine/facade/EngineEvents.h"
#include "tags/OvraInterfaces.h"

namespace ppt {
class Application;
class Presentation;
class Slide;
class Shape;
}  // namespace ppt

namespace core {

class Converter {
 public:
  Converter() = default;
  virtual ~Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Runs one whole conversion of `presentation`, which the working copy replaces during the
  // conversion and the reopened user's presentation replaces at its end. True when it
  // completed; False after a failure that it has reported through its events, or a cancel.
  virtual bool Convert(std::shared_ptr<ppt::Presentation>& presentation,
                       std::shared_ptr<ppt::Application>& application,
                       std::shared_ptr<ppt::Slide>& slide, std::shared_ptr<ppt::Shape>& shape,
                       std::shared_ptr<ovra::IOvra>& shapeTags,
                       std::shared_ptr<ovra::IOvraSlide>& slideTags,
                       std::shared_ptr<ovra::IOvraPres>& presentationTags);

  // Closes what the presentation reference holds and reopens the user's presentation into
  // it. True when reopened; False after a failure it has reported (ErrorMsg, then
  // StatusMsg(SM_CONVERSION_ABEND)).
  virtual bool RestoreOriginalPresentation(std::shared_ptr<ppt::Application>& application,
                                           std::shared_ptr<ppt::Presentation>& presentation);

  // StatusMsg, InfoMsg and ErrorMsg, to the owner.
  EngineEventSource Events;
};

// Makes the Converter of a new Startup object; tests replace it (an empty function restores
// the engine's own). Returns the factory set before.
using ConverterFactory = std::function<std::shared_ptr<Converter>()>;
ConverterFactory SetConverterFactory(ConverterFactory factory);
std::shared_ptr<Converter> NewConverter();

}  // namespace core
