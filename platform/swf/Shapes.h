// Shape building shared by polygons, pictures and buttons.
#pragma once

#include "platform/swf/Tags.h"

#include <utility>
#include <vector>

namespace swf::internal {

// A closed outline through the points (twips), filled with fill style 1 on its inner side
// and/or drawn with line style 1. Edges too long for one record are split.
DefineShape OutlineShape(uint8_t version, const std::vector<std::pair<Twips, Twips>>& points,
                         std::vector<FillStyle> fills, std::vector<LineStyle> lines);

// The rectangle (x1, y1)-(x2, y2) in twips, filled with `fill`.
DefineShape RectangleShape(uint8_t version, Twips x1, Twips y1, Twips x2, Twips y2,
                           const FillStyle& fill);

}  // namespace swf::internal
