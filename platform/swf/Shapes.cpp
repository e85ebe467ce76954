/*
 * Builds closed polygon shapes: one start record that places the pen and picks the styles, then
 * one straight edge to each next corner and a last edge back to the first corner. OutlineShape
 * computes the bounds and the winding from the corners, and it puts the single fill on the inner
 * side. Edges too long for one record are split by AddEdge. RectangleShape and AddPolygon both
 * build their shapes through OutlineShape, and AddPolygon first checks the VB polygon record.
 */
#include "platform/swf/Shapes.h"

#include "platform/swf/ToFlash.h"
#include "platform/swf/Timeline.h"

#include <algorithm>
#include <cstdlib>

namespace swf::internal {

namespace {

constexpr int32_t kMaxEdge = 65535;  // twips in one edge record (17 signed bits)

void AddEdge(std::vector<ShapeRecord>& records, int32_t dx, int32_t dy) {
  const int32_t longest = std::max(std::abs(dx), std::abs(dy));
  // This is the ceiling of the longest axis over the limit. For dx 150000 and dy 0 it gives 3
  // pieces, which end at 50000, 100000 and 150000.
  const int32_t pieces = std::max(1, (longest + kMaxEdge - 1) / kMaxEdge);
  int32_t doneX = 0, doneY = 0;
  for (int32_t i = 1; i <= pieces; ++i) {
    // Each end point is taken as a share of the whole edge, and each record is the step from the
    // last end point, so the pieces add up exactly to dx and dy. The 64-bit product keeps dx * i
    // from overflowing.
    const int32_t x = static_cast<int32_t>(static_cast<int64_t>(dx) * i / pieces);
    const int32_t y = static_cast<int32_t>(static_cast<int64_t>(dy) * i / pieces);
    // Steps of zero are left out, so a repeated corner adds no record.
    if (x != doneX || y != doneY) records.push_back(StraightEdge{Twips(x - doneX), Twips(y - doneY)});
    doneX = x;
    doneY = y;
  }
}

}  // namespace

DefineShape OutlineShape(uint8_t version, const std::vector<std::pair<Twips, Twips>>& points,
                         std::vector<FillStyle> fills, std::vector<LineStyle> lines) {
  DefineShape s;
  s.version = version;
  // Points must not be empty, because the first corner seeds both the bounds and the pen position.
  int32_t xMin = points[0].first.Get(), xMax = xMin;
  int32_t yMin = points[0].second.Get(), yMax = yMin;
  int64_t area2 = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& [x, y] = points[i];
    const auto& [nx, ny] = points[(i + 1) % points.size()];
    xMin = std::min(xMin, x.Get());
    xMax = std::max(xMax, x.Get());
    yMin = std::min(yMin, y.Get());
    yMax = std::max(yMax, y.Get());
    // Sums twice the signed area (shoelace formula). For the square (0,0), (10,0), (10,10), (0,10)
    // this gives 0 + 100 + 100 + 0 = 200, which is not below 0, so that square takes fill style 1.
    area2 += static_cast<int64_t>(x.Get()) * ny.Get() - static_cast<int64_t>(nx.Get()) * y.Get();
  }
  // The bounds grow by half the first line's width, because a stroke reaches that far outside its
  // path.
  const int32_t halfLine = lines.empty() ? 0 : lines[0].width.Get() / 2;
  s.bounds = Rect{Twips(xMin - halfLine), Twips(xMax + halfLine), Twips(yMin - halfLine),
                  Twips(yMax + halfLine)};
  StyleChange start;
  start.moveTo = std::make_pair(points[0].first, points[0].second);
  if (!fills.empty()) {
    // The fill lies on the right of edges that run clockwise on the stage (y grows down).
    if (area2 >= 0) {
      // Style indices start at 1. Only the first fill in `fills` is ever used.
      start.fillStyle1 = 1;
    } else {
      start.fillStyle0 = 1;
    }
  }
  if (!lines.empty()) start.lineStyle = 1;
  s.fillStyles = std::move(fills);
  s.lineStyles = std::move(lines);
  s.records.push_back(start);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& [x, y] = points[i];
    // The modulo wraps the last corner back to the first, which closes the outline.
    const auto& [nx, ny] = points[(i + 1) % points.size()];
    AddEdge(s.records, nx.Get() - x.Get(), ny.Get() - y.Get());
  }
  return s;
}

DefineShape RectangleShape(uint8_t version, Twips x1, Twips y1, Twips x2, Twips y2,
                           const FillStyle& fill) {
  // With x1 < x2 and y1 < y2 the corners run clockwise on the stage, and the one fill is used
  // without a line.
  return OutlineShape(version, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, {fill}, {});
}

}  // namespace swf::internal

namespace swf {

using namespace internal;

int32_t AddPolygon(int32_t movie, const PolygonRecord& record,
                   std::span<const PolygonPoint> points) {
  Movie& m = GetMovie(movie);
  if (record.PointCount < 3) {
    BadArgument("a polygon needs 3 points or more, not " + std::to_string(record.PointCount));
  }
  // The record's count may be lower than the number of points given; the extra points are ignored.
  if (static_cast<size_t>(record.PointCount) > points.size()) {
    BadArgument("the polygon record names " + std::to_string(record.PointCount) +
                " points but only " + std::to_string(points.size()) + " were given");
  }
  std::vector<std::pair<Twips, Twips>> corners;
  corners.reserve(static_cast<size_t>(record.PointCount));
  for (int32_t i = 0; i < record.PointCount; ++i) {
    corners.emplace_back(PointsToTwips(points[i].X, "a polygon's x"),
                         PointsToTwips(points[i].Y, "a polygon's y"));
  }
  const Rgba color = ColorFromVb(record.Color, record.Alpha);
  DefineShape shape;
  // Version 3 writes colours with their alpha. A filled polygon has no outline, and an unfilled
  // one is drawn with a 1-point line in the same colour.
  if (record.Filled != 0) {
    shape = OutlineShape(3, corners, {FillStyle{FillType::Solid, color, 0, {}}}, {});
  } else {
    shape = OutlineShape(3, corners, {}, {LineStyle{Twips::FromPoints(1), color}});
  }
  return m.Define([&](uint16_t id, const CharacterResolver&) {
    shape.id = id;
    return Tag(std::move(shape));
  });
}

}  // namespace swf
