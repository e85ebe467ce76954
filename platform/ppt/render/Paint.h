// The slide renderer's painting steps, shared with the drawing of charts.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>

#include "platform/ppt/Data.h"

namespace ppt::render {

void PaintColor(cairo_t* cr, int32_t rgb, double alpha = 1.0);
// Fills the current path (kept) over the box (0, 0, w, h); strokes it (kept) with the line.
void PaintFill(cairo_t* cr, const detail::FillData& fill, double w, double h);
void PaintLine(cairo_t* cr, const detail::LineData& line);
// A run of text in one font whose baseline starts at (x, baseline); its advance width.
void PaintRun(cairo_t* cr, const detail::FontData& font, std::u32string_view text, double x, double baseline);
double RunWidth(const detail::FontData& font, std::u32string_view text);

}  // namespace ppt::render
