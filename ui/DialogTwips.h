// What the windows' widgets share at their edge: their logic keeps places and sizes in twips
// and colours as 0x00BBGGRR; the widgets convert once, with the controls' twips (15 a pixel at
// 96 dpi, scaled by the screen's logical dpi).
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <cstdint>

#include "controls/Twips.h"

namespace desk {

inline constexpr int32_t kTwipsPerPixelAt96 = 15;

inline int TwipsToPixels(int32_t twips, const QWidget* widget) {
  return widgets::TwipsToPixels(twips, widget ? widgets::DpiX(*widget) : 96.0);
}

inline int32_t PixelsToTwips(int pixels, const QWidget* widget) {
  return static_cast<int32_t>(std::lround(widgets::PixelsToTwips(pixels, widget ? widgets::DpiX(*widget) : 96.0)));
}

// Places a widget at left, top twips in its parent, with width x height twips when given and
// otherwise at the size of its content.
inline void PlaceTwips(QWidget* widget, int32_t left, int32_t top, int32_t width = -1, int32_t height = -1) {
  const QWidget* parent = widget->parentWidget() ? widget->parentWidget() : widget;
  if (width < 0 || height < 0) {
    widget->adjustSize();
    widget->move(TwipsToPixels(left, parent), TwipsToPixels(top, parent));
    return;
  }
  widget->setGeometry(widgets::ToPixels({left, top, width, height}, *parent));
}

// A new control with its caption, placed as PlaceTwips places it.
template <class Control>
Control* NewPlaced(const char* caption, QWidget* parent, int32_t left, int32_t top, int32_t width = -1,
                   int32_t height = -1) {
  auto* control = new Control(QString::fromUtf8(caption), parent);
  PlaceTwips(control, left, top, width, height);
  return control;
}

inline QColor ColorFromBgr(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
inline int32_t BgrFromColor(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

inline void SetTextColor(QLabel* label, int32_t bgr) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ColorFromBgr(bgr));
  label->setPalette(palette);
}

}  // namespace desk
