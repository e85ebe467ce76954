#include "controls/Register.h"

#include <QApplication>

#include "controls/MvGraphicButton.h"
#include "controls/MvShapeProgress.h"
#include "platform/runtime/Vb.h"

namespace widgets {

namespace {

// A widget can only be made inside a running application; otherwise the creation fails.
template <class T>
com::ObjectPtr MakeControl() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) vb::Raise(429);
  return std::make_shared<T>();
}

}  // namespace

void RegisterQuillonWidgets(com::ObjectFactory& factory) {
  factory.Register(kProgIdMvGraphicButton, &MakeControl<MvGraphicButton>);
  factory.Register(kProgIdMvShapeProgress, &MakeControl<MvShapeProgress>);
}

}  // namespace widgets
