// The few members of the presentation program that Startup itself calls. Kept in one place so
// that the facade's other files need only the model's class names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ppt {
class Application;
class Presentation;
}  // namespace ppt

namespace core {

// The running application ("PowerPoint.Application"), or nullptr when it can't be had.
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
