#include "controls/Twips.h"

#include <QWidget>

namespace widgets {

double DpiX(const QWidget& widget) { return widget.logicalDpiX() > 0 ? widget.logicalDpiX() : 96.0; }
double DpiY(const QWidget& widget) { return widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 96.0; }

}  // namespace widgets
