#include "engine/pipeline/Navigation.h"

#include "engine/pipeline/Converter.h"

namespace core {

NavAction gv_ArrowNavLeft;
NavAction gv_ArrowNavRight;
NavAction gv_ScreenNavLeft;
NavAction gv_ScreenNavRight;

bool Converter::AddArrowNavigation(const NavAction& /*left*/, const NavAction& /*right*/,
                                   int32_t /*mode*/,
                                   const std::shared_ptr<ppt::Presentation>& /*presentation*/) {
  // The arrows come with the navigation overlays; until then a frame gets none.
  return true;
}

void Converter::AddScreenNavigation(const NavAction& /*left*/, const NavAction& /*right*/) {
  // The screen-half buttons come with the navigation overlays; until then a frame gets none.
}

bool Converter::AddSlideCounter(std::shared_ptr<ppt::Slide>& /*slide*/) {
  // The counter box comes with the navigation overlays; until then a slide gets none.
  return true;
}

}  // namespace core
