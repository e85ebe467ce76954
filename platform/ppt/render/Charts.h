// A chart as the slide picture draws it: the values a deck caches with the chart, with the
// colours and texts already resolved, and its drawing into a box.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"

typedef struct _cairo cairo_t;

namespace ppt::render {

struct ChartSeries {
  std::string name;
  std::vector<double> values;         // one per category (or point); NaN where the cache has none
  std::vector<double> xs;             // a scatter series' x values
  detail::ColorData color;            // its fill, or its line's colour for lines and scatters
  std::vector<std::optional<detail::ColorData>> pointColors;  // explicit colours of single points
  std::vector<int32_t> explosion;     // a pie's slices moved out from the centre, percent of its radius
  float lineWidth = 2.25f;
  bool line = true;                   // lines and scatters: the line between the points is drawn
  bool smooth = false;                // ... as a smooth curve
  bool markers = false;
  std::optional<detail::LineData> outline;  // the edges of its bars or slices, when it has its own
};

// How an axis runs and where it lies: its direction, its own bounds and step (an axis of values),
// where it crosses the other axis (in the other axis's units: a value, or a category counted
// from 1) and where its labels sit.
struct ChartAxis {
  bool reversed = false;              // from its far end: values down or leftwards, categories from the right or top
  enum class Crosses { AutoZero, Min, Max, At };
  Crosses crosses = Crosses::AutoZero;  // autoZero: the other axis's zero (its first category)
  double crossesAt = 0;
  enum class Labels { NextTo, Low, High };
  Labels labels = Labels::NextTo;     // by the axis, or at the other axis's low or high end
  std::optional<double> min, max, step;
};

struct ChartData {
  enum class Kind { Bar, Line, Area, Pie, Doughnut, Scatter, Other };
  Kind kind = Kind::Other;
  std::string kindName;               // what an Other chart is ("radar", "bubble" ...)
  std::vector<std::string> leftOut;   // the kinds of a combined chart's further plots, not drawn
  bool flattened = false;             // a 3-D chart ("line3D" ...) drawn flat
  // A 3-D bar or column chart: its bars drawn with depth, seen from above (rotX) and from the
  // right (rotY, degrees), as deep as depthPercent of their width, gapDepth of it between rows.
  bool depth = false;
  int32_t rotX = 15, rotY = 20, depthPercent = 100, gapDepth = 150;
  enum class Grouping { Clustered, Stacked, PercentStacked };
  Grouping grouping = Grouping::Clustered;
  bool horizontal = false;            // bars along the value axis from the left
  bool varyColors = false;            // each point of the (single) series in a colour of its own
  std::vector<std::string> categories;
  std::vector<ChartSeries> series;
  int32_t gapWidth = 150, overlap = 0, holeSize = 50, firstSliceAngle = 0;

  std::string title;                  // empty: none
  float titleSize = 14;
  bool legend = false;
  char legendPos = 'r';               // r, l, t, b
  std::vector<int32_t> hiddenEntries; // the legend's entries left out (c:legendEntry/c:delete), from 0
  bool showValue = false, showPercent = false, showCategory = false;
  std::string labelPos;               // c:dLblPos (outEnd, inEnd, ctr, inBase, t, b, l, r); empty: the kind's own
  bool categoryAxis = true, valueAxis = true, gridlines = false;
  std::string categoryTitle, valueTitle;  // the axes' own titles (a scatter's x axis: categoryTitle)
  std::optional<detail::ColorData> axisLine, gridColor;
  std::string numberFormat = "General";
  ChartAxis category, value;          // a scatter chart's x axis is its category axis
  // The plot's inner box as fractions of the chart when the deck lays it out by hand.
  std::optional<std::array<double, 4>> plotBox;
  detail::FontData font;              // axis and legend text
  detail::FontData labelFont;         // data labels
  detail::FontData axisTitleFont;
  std::optional<detail::FillData> background;  // the chart's own fill and outline
  std::optional<detail::LineData> border;
  std::optional<detail::FillData> plotFill;  // behind the plot of a chart with axes, and its outline
  std::optional<detail::LineData> plotBorder;
};

// Draws the chart into the box (0, 0, w, h) of the current user space.
void DrawChart(cairo_t* cr, const ChartData& chart, double w, double h);

// The text of a value in a number format's manner (General, 0, 0.0, 0%, #,##0, literal text
// around the digits, a negative section; day numbers in a date format as dates).
std::string FormatNumber(double v, const std::string& format);

// Nice axis bounds and step for values from lo to hi.
struct Scale {
  double min = 0, max = 1, step = 1;
};
Scale AxisScale(double lo, double hi);

}  // namespace ppt::render
