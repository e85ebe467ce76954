// Lengths of the controls are kept in twips (1/1440 inch); a widget turns them into pixels
// once, at its edge, with the logical DPI of the screen it is on (15 twips a pixel at 96 dpi).
#pragma once

#include <cmath>
#include <cstdint>

class QRect;
class QWidget;

namespace widgets {

inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kHimetricPerInch = 2540.0;

inline int TwipsToPixels(double twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}
inline double PixelsToTwips(double pixels, double dpi) { return pixels * kTwipsPerInch / dpi; }

// HIMETRIC (0.01 mm) to twips, rounded to the nearest twip.
inline int32_t HimetricToTwips(int32_t himetric) {
  return static_cast<int32_t>(std::lround(himetric * kTwipsPerInch / kHimetricPerInch));
}
inline int32_t TwipsToHimetric(int32_t twips) {
  return static_cast<int32_t>(std::lround(twips * kHimetricPerInch / kTwipsPerInch));
}

// A rectangle in twips: left, top, width, height.
struct TwipsRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// The rectangle in the widget's pixels; edges are rounded, so that rectangles that touch in
// twips touch in pixels.
QRect ToPixels(const TwipsRect& rect, const QWidget& widget);

// The logical DPI of the screen the widget is on (96 offscreen), across and down.
double DpiX(const QWidget& widget);
double DpiY(const QWidget& widget);

}  // namespace widgets
