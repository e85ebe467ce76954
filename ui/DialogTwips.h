// Twips at the edge of the dialogs: their logic keeps places and sizes in twips (1440 an inch,
// 15 a pixel at 96 dpi); the widgets convert once, scaled by the screen's logical dpi.
#pragma once

#include <QRect>
#include <QWidget>
#include <cmath>
#include <cstdint>

namespace desk {

inline constexpr int32_t kTwipsPerPixelAt96 = 15;

inline int TwipsToPixels(int32_t twips, const QWidget* widget) {
  const double dpi = widget ? widget->logicalDpiX() : 96.0;
  return static_cast<int>(std::lround(twips / double(kTwipsPerPixelAt96) * dpi / 96.0));
}

inline int32_t PixelsToTwips(int pixels, const QWidget* widget) {
  const double dpi = widget ? widget->logicalDpiX() : 96.0;
  return static_cast<int32_t>(std::lround(pixels * double(kTwipsPerPixelAt96) * 96.0 / dpi));
}

// Places a widget at left, top (and, when given, width x height) twips in its parent.
inline void PlaceTwips(QWidget* widget, int32_t left, int32_t top, int32_t width = -1,
                       int32_t height = -1) {
  const QWidget* ref = widget->parentWidget() ? widget->parentWidget() : widget;
  const int x = TwipsToPixels(left, ref);
  const int y = TwipsToPixels(top, ref);
  if (width < 0 || height < 0) {
    widget->adjustSize();  // sizes to its content
    widget->move(x, y);
    return;
  }
  widget->setGeometry(x, y, TwipsToPixels(width, ref), TwipsToPixels(height, ref));
}

}  // namespace desk
