// Text frames whose text does not run from left to right: turned a quarter upward (read from
// bottom to top), a quarter downward (read from top to bottom), or stacked (each character
// upright, one below the other). The slide renderer draws them through these functions.
#pragma once

#include <cairo.h>

#include <functional>
#include <string_view>

#include "platform/ppt/Data.h"

namespace ppt {
class Shape;
}

namespace ppt::render {

// How the renderer draws: the frame's text laid out across the shape's width, and one run of
// characters in one font from (x, baseline), both in the shape's own coordinates.
struct TextPainter {
  std::function<void(cairo_t*, Shape&)> drawLines;
  std::function<void(cairo_t*, const detail::FontData&, std::u32string_view, double x, double baseline)>
      drawRun;
};

// True when the shape's text frame runs upward, downward or stacked.
bool IsVerticalText(Shape& shape);

// Makes an auto-sized frame of vertical text fit its text: the lines run along the shape's
// height, so the frame grows across them.
void FitVerticalText(Shape& shape);

// Draws the frame's text in the shape's coordinates (origin at its top left corner).
void DrawVerticalText(cairo_t* cr, Shape& shape, const TextPainter& painter);

}  // namespace ppt::render
