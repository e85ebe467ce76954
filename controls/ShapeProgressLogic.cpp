#include "controls/ShapeProgressLogic.h"

#include <limits>

#include "platform/runtime/Vb.h"

namespace widgets {

namespace {

constexpr int32_t kFrameInset = 10;
constexpr int32_t kFillInset = 30;

bool FitsInteger(int64_t value) {
  return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

}  // namespace

void ShapeProgressLogic::Color(int32_t value) {
  if ((static_cast<uint32_t>(value) & 0xFF000000u) != 0) vb::Raise(380);
  fillColor_ = value;
  Color_ = value;
}

int32_t ShapeProgressLogic::FillLength(int32_t value) const {
  const int64_t range = static_cast<int64_t>(Maximum_) - Minimum_;
  if (!FitsInteger(range)) vb::Raise(6);
  if (range <= 0 || value <= Minimum_) return 0;
  const double exact = static_cast<double>(value - Minimum_) / static_cast<double>(range) * frame_.width;
  const int32_t length = static_cast<int32_t>(vb::CInt(exact)) - kFillInset;  // error 6 beyond 16 bits
  return length < 0 ? 0 : length;
}

void ShapeProgressLogic::Value(int32_t value) {
  if (value <= Minimum_) value = Minimum_;
  if (value >= Maximum_) value = Maximum_;
  const int32_t length = FillLength(value);  // raises before anything is stored
  fill_.width = length;
  Value_ = value;
}

void ShapeProgressLogic::Shape(int16_t value) {
  if (value == kRectangle || value == kRoundedRectangle) frameShape_ = value;
  Shape_ = value;
}

// Each bound is checked against the other one as stored, so the pair can never cross and lock.
void ShapeProgressLogic::Maximum(int16_t value) {
  if (value >= Minimum_) Maximum_ = value;
}

void ShapeProgressLogic::Minimum(int16_t value) {
  if (value <= Maximum_) Minimum_ = value;
}

bool ShapeProgressLogic::Resize(int32_t& widthTwips, int32_t& heightTwips) {
  bool grown = false;
  if (heightTwips < kMinHeightTwips) {
    heightTwips = kMinHeightTwips;
    grown = true;
  }
  if (widthTwips < kMinWidthTwips) {
    widthTwips = kMinWidthTwips;
    grown = true;
  }
  width_ = widthTwips;
  height_ = heightTwips;
  if (Shape_ == kRectangle || Shape_ == kRoundedRectangle) Layout();
  return grown;
}

// The frame leaves a 10-twip band of the bar's colour; the fill keeps 20 twips from the
// frame's left and top edges and, at full length, 10 from its right and bottom edges.
void ShapeProgressLogic::Layout() {
  backColor_ = kBarColor;
  frame_ = {kFrameInset, kFrameInset, width_ - 2 * kFrameInset, height_ - 2 * kFrameInset};
  fill_ = {kFillInset, kFillInset, frame_.width - kFillInset, frame_.height - kFillInset};
  // The fill goes on showing the current value, not a full bar.
  try {
    fill_.width = FillLength(Value_);
  } catch (const vb::ErrObject&) {
    // A range beyond 16 bits can't be shown; the fill stays at its full length.
  }
}

}  // namespace widgets
