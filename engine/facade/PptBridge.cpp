#include "engine/facade/PptBridge.h"

#include "platform/runtime/Vb.h"

namespace core {
namespace {
[[noreturn]] void Unavailable() {
  vb::Raise(vb::kCantCreateObject, "The presentation program is not available.");
}
}  // namespace

// The presentation model is not part of this build yet: there is no running application, and
// nothing can be asked of one.
std::shared_ptr<ppt::Application> CreatePowerPoint() { return nullptr; }
int32_t PresentationsCount(ppt::Application&) { Unavailable(); }
std::shared_ptr<ppt::Presentation> OpenPresentation(ppt::Application&, const std::string&) {
  Unavailable();
}
std::shared_ptr<ppt::Presentation> ActivePresentation(ppt::Application&) { Unavailable(); }
std::string PresentationName(ppt::Presentation&) { Unavailable(); }
double SlideHeight(ppt::Presentation&) { Unavailable(); }
double SlideWidth(ppt::Presentation&) { Unavailable(); }

}  // namespace core
