/*
 * Maps twips to a widget's pixels at its logical DPI, or at 96 when it reports none.
 */
#include "controls/Twips.h"

#include <QRect>
#include <QWidget>

namespace widgets {

double DpiX(const QWidget& widget) { return widget.logicalDpiX() > 0 ? widget.logicalDpiX() : 96.0; }
double DpiY(const QWidget& widget) { return widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 96.0; }

QRect ToPixels(const TwipsRect& r, const QWidget& widget) {
  const double dx = DpiX(widget);
  const double dy = DpiY(widget);
  const int left = TwipsToPixels(r.left, dx);
  const int top = TwipsToPixels(r.top, dy);
  // The far edges are converted rather than the sizes, so adjacent rectangles meet without
  // rounding gaps.
  return {left, top, TwipsToPixels(r.left + r.width, dx) - left, TwipsToPixels(r.top + r.height, dy) - top};
}

}  // namespace widgets
