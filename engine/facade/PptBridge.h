// The few members of the presentation program that Startup itself calls, and the creatable
// "PowerPoint.Application": the running application of the presentation model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/ObjectFactory.h"

namespace ppt {
class Application;
class Presentation;
}  // namespace ppt

namespace core {

// What "PowerPoint.Application" creates: a handle on the running application.
class PowerPointObject : public com::Object {
 public:
  std::shared_ptr<ppt::Application> application;
};

// Makes "PowerPoint.Application" creatable; it gives ppt::Application::Running().
void RegisterPowerPointApplication(com::ObjectFactory& factory);

// The application that "PowerPoint.Application" gives, or nullptr when it can't be created.
std::shared_ptr<ppt::Application> CreatePowerPoint();
// Application.Presentations.Count, .Open(path), .ActivePresentation.
int32_t PresentationsCount(ppt::Application& application);
std::shared_ptr<ppt::Presentation> OpenPresentation(ppt::Application& application,
                                                    const std::string& path);
std::shared_ptr<ppt::Presentation> ActivePresentation(ppt::Application& application);
// Presentation.Name and PageSetup.SlideHeight / SlideWidth in points.
std::string PresentationName(ppt::Presentation& presentation);
double SlideHeight(ppt::Presentation& presentation);
double SlideWidth(ppt::Presentation& presentation);

}  // namespace core
