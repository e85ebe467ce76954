/*
 * Wraps the few presentation-model calls Startup makes. Each call returns the model's value, or
 * raises vb::kObjectVariableNotSet when the object it goes through (Presentations or PageSetup) is
 * missing. "PowerPoint.Application" must be registered with the factory before CreatePowerPoint
 * can return an application.
 */
#include "engine/facade/PptBridge.h"

#include "platform/ppt/Application.h"
#include "platform/runtime/Vb.h"

namespace core {

void RegisterPowerPointApplication(com::ObjectFactory& factory) {
  factory.Register("PowerPoint.Application", [] {
    auto object = std::make_shared<PowerPointObject>();
    // Each creation makes a new wrapper around whatever Application::Running() gives at that
    // moment.
    object->application = ppt::Application::Running();
    return com::ObjectPtr(object);
  });
}

std::shared_ptr<ppt::Application> CreatePowerPoint() {
  auto object = com::CreateObject<PowerPointObject>("PowerPoint.Application");
  // A null object from the factory becomes a null application rather than a raised error.
  return object ? object->application : nullptr;
}

int32_t PresentationsCount(ppt::Application& application) {
  auto presentations = application.Presentations();
  if (!presentations) vb::Raise(vb::kObjectVariableNotSet);
  return presentations->Count();
}

std::shared_ptr<ppt::Presentation> OpenPresentation(ppt::Application& application,
                                                    const std::string& path) {
  auto presentations = application.Presentations();
  if (!presentations) vb::Raise(vb::kObjectVariableNotSet);
  return presentations->Open(path);
}

std::shared_ptr<ppt::Presentation> ActivePresentation(ppt::Application& application) {
  return application.ActivePresentation();
}

std::string PresentationName(ppt::Presentation& presentation) { return presentation.Name(); }

double SlideHeight(ppt::Presentation& presentation) {
  auto setup = presentation.PageSetup();
  if (!setup) vb::Raise(vb::kObjectVariableNotSet);
  return setup->SlideHeight();
}

double SlideWidth(ppt::Presentation& presentation) {
  auto setup = presentation.PageSetup();
  if (!setup) vb::Raise(vb::kObjectVariableNotSet);
  return setup->SlideWidth();
}

}  // namespace core
