#include "platform/ppt/render/VerticalText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/fonts/Font.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/TextLayout.h"

namespace ppt::render {
namespace {

int32_t OrientationOf(Shape& shape) {
  const Shape::Data& d = shape.data();
  return d.hasTextFrame ? d.text.orientation : msoTextOrientationHorizontal;
}

bool IsStacked(int32_t orientation) { return orientation == msoTextOrientationVertical; }

bool IsTurned(int32_t orientation) {
  return orientation == msoTextOrientationUpward || orientation == msoTextOrientationDownward ||
         orientation == msoTextOrientationVerticalFarEast;
}

// While it lives, the shape's width and height change places, so the text is laid out (and an
// auto-sized frame fitted) along the shape's height.
class TurnedFrame {
 public:
  explicit TurnedFrame(Shape& shape) : d_(shape.data()) { std::swap(d_.width, d_.height); }
  ~TurnedFrame() { std::swap(d_.width, d_.height); }
  TurnedFrame(const TurnedFrame&) = delete;
  TurnedFrame& operator=(const TurnedFrame&) = delete;

 private:
  Shape::Data& d_;
};

// Stacked text: each paragraph begins a column at the left, characters upright and centred in
// it, one line height apart; a column that reaches the frame's bottom goes on in the next one.
void DrawStacked(cairo_t* cr, Shape& shape, const TextPainter& painter) {
  const Shape::Data& d = shape.data();
  const detail::TextFrameData& frame = d.text;
  const detail::TextBody& body = frame.body;
  const double bottom = d.height - frame.marginBottom;
  double column = frame.marginLeft;
  double columnWidth = 0;
  double y = frame.marginTop;
  auto nextColumn = [&] {
    column += columnWidth > 0 ? columnWidth : body.formats.at(body.endFmt).font.size;
    columnWidth = 0;
    y = frame.marginTop;
  };
  for (size_t i = 0; i < body.chars.size(); ++i) {
    const char32_t c = body.chars[i];
    if (c == U'\r' || c == U'\v') {
      nextColumn();
      continue;
    }
    const detail::FontData& font = body.formats.at(body.fmt.at(i)).font;
    auto face = layout::FaceOf(font);
    const fonts::FontMetrics m = face->Metrics(font.size);
    if (y > frame.marginTop && y + m.lineHeight > bottom) nextColumn();
    const double advance = layout::FaceOf(font, c)->Advance(c, font.size);
    const double width = std::max(static_cast<double>(font.size), advance);
    columnWidth = std::max(columnWidth, width);
    if (c > U' ') painter.drawRun(cr, font, std::u32string(1, c), column + (width - advance) / 2, y + m.ascent);
    y += m.lineHeight;
  }
}

}  // namespace

bool IsVerticalText(Shape& shape) {
  const int32_t orientation = OrientationOf(shape);
  return IsTurned(orientation) || IsStacked(orientation);
}

void FitVerticalText(Shape& shape) {
  if (!IsTurned(OrientationOf(shape))) return;
  const TurnedFrame turned(shape);
  layout::FitShape(shape);
}

void DrawVerticalText(cairo_t* cr, Shape& shape, const TextPainter& painter) {
  const int32_t orientation = OrientationOf(shape);
  if (IsStacked(orientation)) {
    DrawStacked(cr, shape, painter);
    return;
  }
  if (!IsTurned(orientation)) return;
  const double w = shape.data().width, h = shape.data().height;
  cairo_save(cr);
  if (orientation == msoTextOrientationUpward) {
    // The lines' start is at the bottom, the first line at the left.
    cairo_translate(cr, 0, h);
    cairo_rotate(cr, -M_PI / 2);
  } else {
    // Downward: the lines' start is at the top, the first line at the right.
    cairo_translate(cr, w, 0);
    cairo_rotate(cr, M_PI / 2);
  }
  {
    const TurnedFrame turned(shape);
    painter.drawLines(cr, shape);
  }
  cairo_restore(cr);
}

}  // namespace ppt::render
