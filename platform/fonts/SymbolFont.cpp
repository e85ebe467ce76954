#include "platform/fonts/SymbolFont.h"

#include <cmath>
#include <numbers>

namespace fonts {
namespace {

constexpr int kUnits = 1024;
constexpr double kAscent = 870;
constexpr double kDescent = 154;
constexpr double kMiddle = -435;  // vertical centre of the symbols
constexpr double kSpaceAdvance = 512;
constexpr double kBulletAdvance = 1024;

// The arrows are drawn at 28 points, side by side, each with a button 12 or 13 points wide
// over its middle: the glyph advances 26 points at that size (13/14 em), and each triangle is a
// quarter em wide (7 points), from 8.5 to 15.5 points past its origin, half an em high. So a
// triangle lies within its button in every corner, whether drawn alone or after the other one.
constexpr double kArrowAdvance = kUnits * 13.0 / 14;
constexpr double kArrowLeft = 311;
constexpr double kArrowRight = kArrowLeft + kUnits / 4.0;
constexpr double kArrowHalfHeight = kUnits / 4.0;

enum Glyph : uint32_t { kMissing = 0, kLeft = 1, kRight = 2, kBullet = 3, kSpace = 4 };

Segment MoveTo(double x, double y) { return {Segment::Kind::Move, {}, {x, y}}; }
Segment LineTo(double x, double y) { return {Segment::Kind::Line, {}, {x, y}}; }

Outline Triangle(bool pointsLeft) {
  const double tip = pointsLeft ? kArrowLeft : kArrowRight;
  const double base = pointsLeft ? kArrowRight : kArrowLeft;
  Outline o;
  o.segments = {MoveTo(tip, kMiddle), LineTo(base, kMiddle - kArrowHalfHeight),
                LineTo(base, kMiddle + kArrowHalfHeight), LineTo(tip, kMiddle)};
  return o;
}

// A circle from eight quadratic arcs of 45 degrees each.
Outline Bullet() {
  constexpr double cx = 512, cy = kMiddle, r = 300;
  const double step = std::numbers::pi / 4;
  const double controlRadius = r / std::cos(step / 2);
  Outline o;
  o.segments.push_back(MoveTo(cx + r, cy));
  for (int k = 1; k <= 8; ++k) {
    const double a = k * step;
    const double ac = a - step / 2;
    Segment s{Segment::Kind::Quad,
              {cx + controlRadius * std::cos(ac), cy - controlRadius * std::sin(ac)},
              {cx + r * std::cos(a), cy - r * std::sin(a)}};
    if (k == 8) s.to = {cx + r, cy};  // close exactly where the contour began
    o.segments.push_back(s);
  }
  return o;
}

class SymbolFace final : public Face {
 public:
  SymbolFace() : Face(std::string(kSymbolFamily), "Regular", "", 0, false, false) {}

  int UnitsPerEm() const override { return kUnits; }

  FontMetrics Metrics() const override {
    return {kAscent, kDescent, 0, kAscent + kDescent, 100, 50};
  }

  uint32_t GlyphIndex(char32_t cp) const override {
    switch (cp) {
      case U'3': return kLeft;
      case U'4': return kRight;
      case U'=': return kBullet;
      case U' ': return kSpace;
      default: return kMissing;
    }
  }

  double AdvanceUnits(char32_t cp) const override {
    switch (GlyphIndex(cp)) {
      case kLeft:
      case kRight: return kArrowAdvance;
      case kBullet: return kBulletAdvance;
      default: return kSpaceAdvance;
    }
  }

  Outline GlyphOutline(char32_t cp) const override {
    switch (GlyphIndex(cp)) {
      case kLeft: return Triangle(true);
      case kRight: return Triangle(false);
      case kBullet: return Bullet();
      default: return {};
    }
  }
};

}  // namespace

std::shared_ptr<const Face> MakeSymbolFace() { return std::make_shared<SymbolFace>(); }

}  // namespace fonts
