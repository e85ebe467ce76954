/*
 * Draws each present, visible border side of a table cell as its own segment along the box edge,
 * with one PaintLine call per side.
 */
#include "platform/ppt/render/Tables.h"

#include <cairo.h>

#include "platform/ppt/render/Paint.h"

namespace ppt::render {

void DrawCellBorders(cairo_t* cr, const CellBorders& b, double w, double h) {
  // Rows follow the order of CellBorders::Side (Left, Top, Right, Bottom), each as x0, y0, x1, y1.
  const double ends[4][4] = {{0, 0, 0, h}, {0, 0, w, 0}, {w, 0, w, h}, {0, h, w, h}};
  for (int i = 0; i < 4; ++i) {
    const auto& side = b.sides[static_cast<size_t>(i)];
    if (!side || !side->visible) continue;
    cairo_new_path(cr);
    cairo_move_to(cr, ends[i][0], ends[i][1]);
    cairo_line_to(cr, ends[i][2], ends[i][3]);
    PaintLine(cr, *side);
    cairo_new_path(cr);
  }
}

}  // namespace ppt::render
