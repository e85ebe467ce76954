// Makes the controls creatable by their programmatic identifiers:
// "QuillonWidgets.MvGraphicButton" and "QuillonWidgets.MvShapeProgress". A creation needs a
// running QApplication; without one it fails and leaves an empty reference.
#pragma once

#include "platform/com/ObjectFactory.h"

namespace widgets {

void RegisterQuillonWidgets(com::ObjectFactory& factory);

}  // namespace widgets
