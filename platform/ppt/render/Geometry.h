// Shape outlines from geometry definitions: the preset shapes (a:prstGeom) from the published
// definitions embedded in the library, and custom geometries (a:custGeom) from their own XML.
// Both are guide formulas (adjust values, then guides computed from the shape's size) and paths
// of moves, lines, elliptic arcs and Bezier curves.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ppt::render {

using Adjustments = std::vector<std::pair<std::string, double>>;  // "adj1" -> 25000 ...

// What to do with one path of a geometry once it is on cairo's path: fill it, stroke it, or both.
// `shade` is how a filled path's colour is changed: 0 as it is, below 0 darker, above 0 lighter
// (the fraction of black or white laid over it), for the sides of cubes, cans and bevels.
using PathAction = std::function<void(bool fill, bool stroke, double shade)>;

// True when the preset's name is one of the published definitions.
bool HasPreset(const std::string& name);

// Puts each path of the preset (or, when `geometry` starts with "<", of that custom geometry's
// XML) for a w x h box on cairo's path in turn and calls `action` for it. False, drawing
// nothing, when the geometry is unknown or can't be read.
bool TraceGeometry(cairo_t* cr, const std::string& geometry, const Adjustments& adjust, double w, double h,
                   const PathAction& action);

}  // namespace ppt::render
