/*
 * Holds the Face behaviour shared by every concrete face, built only on the virtual members
 * UnitsPerEm, Metrics, GlyphIndex and AdvanceUnits. It measures outlines, scales font-unit metrics
 * and advances to points, and shapes one glyph per character when a face has no shaping of its
 * own. Measure goes through the virtual SumAdvanceUnits, so an implementation can cover a whole
 * text with one call.
 */
#include "platform/fonts/Font.h"

#include "platform/fonts/Shaper.h"

#include "platform/runtime/Vb.h"

#include <algorithm>

namespace fonts {

int Outline::ContourCount() const {
  return static_cast<int>(std::count_if(segments.begin(), segments.end(), [](const Segment& s) {
    return s.kind == Segment::Kind::Move;
  }));
}

Bounds Outline::GetBounds() const {
  Bounds b;
  auto add = [&b](const Point& p) {
    if (b.empty) {
      // The first point sets all four edges and clears empty; later points only widen the box.
      b = {p.x, p.y, p.x, p.y, false};
      return;
    }
    b.xMin = std::min(b.xMin, p.x);
    b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x);
    b.yMax = std::max(b.yMax, p.y);
  };
  for (const Segment& s : segments) {
    if (s.kind == Segment::Kind::Quad) add(s.control);
    add(s.to);
  }
  return b;
}

Face::Face(std::string family, std::string style, std::string file, int index, bool bold,
           bool italic)
    : family_(std::move(family)),
      style_(std::move(style)),
      file_(std::move(file)),
      index_(index),
      bold_(bold),
      italic_(italic) {}

FontMetrics Face::Metrics(double sizePt) const {
  FontMetrics m = Metrics();
  // Example: 12 pt on a 2048-unit face gives scale 12/2048, so an ascent of 1854 units becomes
  // about 10.86 pt.
  const double scale = sizePt / UnitsPerEm();
  m.ascent *= scale;
  m.descent *= scale;
  m.leading *= scale;
  m.lineHeight *= scale;
  m.underlinePosition *= scale;
  m.underlineThickness *= scale;
  return m;
}

double Face::Measure(std::string_view utf8, double sizePt) const {
  return Measure(vb::DecodeUtf8(utf8), sizePt);
}

double Face::Measure(std::u32string_view text, double sizePt) const {
  // Sums in font units first and scales once; the sum comes from SumAdvanceUnits, which a face may
  // override.
  return SumAdvanceUnits(text) * sizePt / UnitsPerEm();
}

bool Face::AdvanceIfPresent(char32_t cp, double& units) const {
  // Costs two virtual lookups here; a face can override this to share one lock and cache.
  if (!HasGlyph(cp)) return false;
  units = AdvanceUnits(cp);
  return true;
}

Outline Face::OutlineOfGlyph(uint32_t) const { return {}; }

std::vector<ShapedGlyph> Face::ShapeRun(std::u32string_view text, size_t start, size_t length,
                                        bool rightToLeft) const {
  std::vector<ShapedGlyph> out;
  // Clamped to the text's end, so a start + length past the text is cut short instead of
  // overrunning.
  for (size_t i = start; i < start + length && i < text.size(); ++i) {
    // The last value is the character's index in text, so each glyph can be traced back to its
    // character after any reversal.
    out.push_back({GlyphIndex(text[i]), AdvanceUnits(text[i]), 0, 0, static_cast<uint32_t>(i)});
  }
  // A right-to-left run is returned last character first.
  if (rightToLeft) std::reverse(out.begin(), out.end());
  return out;
}

double Face::SumAdvanceUnits(std::u32string_view text) const {
  double sum = 0;
  for (char32_t c : text) sum += AdvanceUnits(c);
  return sum;
}

}  // namespace fonts
