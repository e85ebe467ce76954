// The borders of a table cell, each side drawn on its own.
#pragma once

#include <array>
#include <optional>

#include "platform/ppt/Data.h"

typedef struct _cairo cairo_t;

namespace ppt::render {

struct CellBorders {
  enum Side { Left, Top, Right, Bottom };
  std::array<std::optional<detail::LineData>, 4> sides;  // none: the side has no border
};

// Strokes the sides along the edges of the box (0, 0, w, h), each centred on its edge.
void DrawCellBorders(cairo_t* cr, const CellBorders& borders, double w, double h);

}  // namespace ppt::render
