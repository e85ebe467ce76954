// The shape progress bar without a screen: its range, value and the geometry of its frame and
// fill in twips. MvShapeProgress draws what this class computes.
#pragma once

#include <cstdint>

#include "controls/Twips.h"

namespace widgets {

class ShapeProgressLogic {
 public:
  static constexpr int32_t kNewWidthTwips = 5850;
  static constexpr int32_t kNewHeightTwips = 390;
  static constexpr int32_t kMinWidthTwips = 500;
  static constexpr int32_t kMinHeightTwips = 100;
  static constexpr int32_t kBarColor = 0x00857148;    // 0x00BBGGRR
  static constexpr int32_t kFrameColor = 0x00FFFFFF;  // white
  static constexpr int16_t kRectangle = 0;
  static constexpr int16_t kRoundedRectangle = 4;

  ShapeProgressLogic() = default;

  // ---- the control's interface -----------------------------------------------------------
  int32_t Color() const { return Color_; }
  // Sets the fill colour (0x00BBGGRR); any other high byte raises error 380 and keeps the
  // old colour.
  void Color(int32_t value);
  int32_t Value() const { return Value_; }
  // Clamps to the range, sizes the fill and stores. A range or a fill length beyond 16 bits
  // raises error 6 (overflow) before anything changes.
  void Value(int32_t value);
  int16_t Shape() const { return Shape_; }
  // 0 (rectangle) and 4 (rounded rectangle) reshape frame and fill; every value is stored.
  void Shape(int16_t value);
  int16_t Maximum() const { return static_cast<int16_t>(Maximum_); }
  // Taken only when it is not below Minimum; otherwise ignored.
  void Maximum(int16_t value);
  int16_t Minimum() const { return static_cast<int16_t>(Minimum_); }
  // Taken only when it is not above Maximum; otherwise ignored.
  void Minimum(int16_t value);

  // ---- geometry --------------------------------------------------------------------------
  // The container's new size: grows it to at least 500 x 100 and lays the bar out (for shape
  // kinds 0 and 4), the fill showing the current Value. Returns true when the size was grown.
  bool Resize(int32_t& widthTwips, int32_t& heightTwips);
  int32_t WidthTwips() const { return width_; }
  int32_t HeightTwips() const { return height_; }
  int32_t BackColor() const { return backColor_; }
  // The frame (ProgressShape 0) and the fill (ProgressShape 1), in twips.
  const TwipsRect& Frame() const { return frame_; }
  const TwipsRect& Fill() const { return fill_; }
  int16_t FrameShape() const { return frameShape_; }
  int32_t FillColor() const { return fillColor_; }
  // The fill's length for `value` (already clamped) over the current range and frame.
  int32_t FillLength(int32_t value) const;

 private:
  void Layout();

  int32_t Color_ = 0;
  int16_t Shape_ = 0;
  int32_t Maximum_ = 100;
  int32_t Minimum_ = 0;
  int32_t Value_ = 0;
  int32_t width_ = kNewWidthTwips;
  int32_t height_ = kNewHeightTwips;
  int32_t backColor_ = kBarColor;
  int32_t fillColor_ = kBarColor;
  int16_t frameShape_ = kRectangle;
  TwipsRect frame_;
  TwipsRect fill_;
};

}  // namespace widgets
