// Chart drawing: axis scales, number formats and where bars and slices land.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/ppt/render/Charts.h"

namespace {

using namespace ppt;
using render::ChartData;
using render::ChartSeries;

TEST(ChartScale, RoundStepsWithRoomAboveTheValues) {
  struct Case {
    double lo, hi, min, max, step;
  };
  const Case cases[] = {
      {0, 4.5, 0, 5, 1},        {0, 5, 0, 6, 1},      {1.5, 4.4, 0, 5, 1},   {0, 310, 0, 350, 50},
      {-3, 7, -4, 8, 2},        {-20, -5, -25, 0, 5}, {0, 0, 0, 1.2, 0.2},   {0, 0.8, 0, 1, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    render::Scale s = render::AxisScale(c.lo, c.hi);
    EXPECT_NEAR(s.min, c.min, 1e-9);
    EXPECT_NEAR(s.max, c.max, 1e-9);
    EXPECT_NEAR(s.step, c.step, 1e-9);
  }
  // Values too far apart to step through get a plain scale, not endless steps.
  const double inf = INFINITY, nan = NAN;
  for (auto [lo, hi] : {std::pair{-1e308, 1e308}, std::pair{0.0, inf}, std::pair{nan, 1.0}}) {
    render::Scale s = render::AxisScale(lo, hi);
    EXPECT_TRUE(std::isfinite(s.min) && std::isfinite(s.max) && s.step > 0);
    EXPECT_LE((s.max - s.min) / s.step, 20);
  }
}

TEST(ChartScale, NumbersInTheirFormats) {
  struct Case {
    double v;
    const char* format;
    const char* text;
  };
  const Case cases[] = {{2.5, "General", "2.5"},   {0.1 + 0.2, "General", "0.3"}, {0.3333, "0%", "33%"},
                        {0.125, "0.0%", "12.5%"}, {1234.5, "#,##0", "1,235"},    {-1234567, "#,##0", "-1,234,567"},
                        {3, "0.00", "3.00"},      {NAN, "General", ""},
                        {1234.5, "\\$#,##0", "$1,235"}, {-20, "\"$\"#,##0.00", "-$20.00"},
                        {7, "0\" kg\"", "7 kg"},     {-3, "0;(0)", "(3)"},
                        {2, "[Red]0.0", "2.0"},        {4, "#,##0_);(#,##0)", "4"},
                        // Dates: days from 1900, the 29th of February 1900 counted as the sheets do.
                        {43466, "mmm-yy", "Jan-19"},   {45292, "d/m/yyyy", "1/1/2024"},
                        {45351, "dd mmmm", "29 February"}, {59, "yyyy-mm-dd", "1900-02-28"},
                        {61, "yyyy-mm-dd", "1900-03-01"}, {1, "[$-409]mmm\\ yyyy", "Jan 1900"}};
  for (const Case& c : cases) EXPECT_EQ(render::FormatNumber(c.v, c.format), c.text) << c.format;
}

// Draws a chart on white, 200 x 100 points at one pixel each.
struct Canvas {
  std::vector<uint32_t> px = std::vector<uint32_t>(200 * 100, 0xFFFFFFFF);
  explicit Canvas(const ChartData& c) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                             CAIRO_FORMAT_RGB24, 200, 100, 800);
    cairo_t* cr = cairo_create(s);
    render::DrawChart(cr, c, 200, 100);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  // Pixels mostly green in the rectangle x0..x1, y0..y1.
  int Green(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        uint32_t p = px[static_cast<size_t>(y) * 200 + x];
        n += ((p >> 8) & 255) > 120 && ((p >> 16) & 255) < 100 && (p & 255) < 100;
      }
    return n;
  }
  bool Red(int x, int y) const { return (px[static_cast<size_t>(y) * 200 + x] & 0xFFFFFF) == 0xFF0000; }
  bool Blue(int x, int y) const { return (px[static_cast<size_t>(y) * 200 + x] & 0xFFFFFF) == 0x0000FF; }
};

ChartData Bars(ChartData::Grouping g, bool horizontal) {
  ChartData c;
  c.kind = ChartData::Kind::Bar;
  c.grouping = g;
  c.horizontal = horizontal;
  c.categoryAxis = c.valueAxis = false;
  c.plotBox = std::array<double, 4>{0, 0, 1, 1};  // the whole box: 0..5 (stacked 0..10) over it
  c.categories = {"a", "b"};
  ChartSeries red, blue;
  red.values = {4, NAN};
  red.color.rgb = RGB(255, 0, 0);
  blue.values = {4, 4};
  blue.color.rgb = RGB(0, 0, 255);
  c.series = {red, blue};
  return c;
}

TEST(ChartDrawing, ClusteredBarsStandSideBySideAndStackedOnesOnEachOther) {
  {
    Canvas k(Bars(ChartData::Grouping::Clustered, false));  // 0..5: a 4 reaches y = 20
    EXPECT_TRUE(k.Red(40, 90));
    EXPECT_TRUE(k.Red(40, 25));
    EXPECT_FALSE(k.Red(40, 15));
    EXPECT_TRUE(k.Blue(60, 90));
    EXPECT_FALSE(k.Red(140, 90));  // no value, no bar
    EXPECT_TRUE(k.Blue(160, 90));
  }
  {
    Canvas k(Bars(ChartData::Grouping::Stacked, false));  // 0..10: red to y = 60, blue on it to 20
    EXPECT_TRUE(k.Red(50, 90));
    EXPECT_TRUE(k.Blue(50, 40));
    EXPECT_FALSE(k.Blue(50, 10));
    EXPECT_TRUE(k.Blue(150, 90));
  }
  {
    Canvas k(Bars(ChartData::Grouping::Clustered, true));  // categories from the bottom, bars from the left
    EXPECT_TRUE(k.Red(10, 80));   // the first series lowest in its category
    EXPECT_TRUE(k.Red(150, 80));
    EXPECT_FALSE(k.Red(170, 80));
    EXPECT_TRUE(k.Blue(10, 68));
    EXPECT_TRUE(k.Blue(10, 18));
  }
  {
    ChartData c = Bars(ChartData::Grouping::Clustered, false);
    c.value.max = 8;  // the deck's own maximum: a 4 reaches halfway
    Canvas k(c);
    EXPECT_TRUE(k.Red(40, 55));
    EXPECT_FALSE(k.Red(40, 45));
    c.value.min = 9;  // no scale from 9 to 8: the automatic one
    Canvas automatic(c);
    EXPECT_TRUE(automatic.Red(40, 25));
  }
}

// Columns over the plot's box 40..160 x 20..80 with values from -4 to 4 (0 at y 50), labels in
// green, the category axis's line in red and a blue 2 in the second category (x 118..142).
ChartData Axes() {
  ChartData c;
  c.kind = ChartData::Kind::Bar;
  c.plotBox = std::array<double, 4>{0.2, 0.2, 0.6, 0.6};
  c.categories = {"a", "b"};
  c.value.min = -4;
  c.value.max = 4;
  c.value.step = 2;
  c.font.size = 8;
  c.font.color.rgb = RGB(0, 200, 0);
  c.axisLine = detail::ColorData{RGB(255, 0, 0), 0};
  ChartSeries s;
  s.values = {NAN, 2};
  s.color.rgb = RGB(0, 0, 255);
  c.series = {s};
  return c;
}

// The middle of the pixels in x0..x1, y0..y1 that `is` picks, NaN when there are none.
template <typename Pick>
std::pair<double, double> Middle(const Canvas& k, int x0, int y0, int x1, int y1, Pick is) {
  double sx = 0, sy = 0, n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint32_t p = k.px[static_cast<size_t>(y) * 200 + x];
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (is(r, g, b)) sx += x, sy += y, ++n;
    }
  return n > 0 ? std::pair{sx / n, sy / n} : std::pair{double(NAN), double(NAN)};
}
bool Greenish(int r, int g, int b) { return g - std::max(r, b) > 60; }
bool Reddish(int r, int g, int b) { return r > 200 && g < 200 && std::abs(g - b) < 30; }

// The first and last rows of column x that are blue, -1 when none is.
std::pair<int, int> BlueRows(const Canvas& k, int x) {
  std::pair<int, int> rows{-1, -1};
  for (int y = 0; y < 100; ++y)
    if (k.Blue(x, y)) rows = {rows.first < 0 ? y : rows.first, y};
  return rows;
}

TEST(ChartAxes, TheCategoryAxisLiesWhereItCrossesTheValuesWithItsLabelsByItOrAtAnEnd) {
  using Crosses = render::ChartAxis::Crosses;
  using Labels = render::ChartAxis::Labels;
  struct Case {
    const char* what;
    bool reversed;
    Crosses crosses;
    double at;
    Labels labels;
    double min, max;
    int line, labelRow, barTop, barBottom;  // rows: the axis line, the middle of its labels, the blue bar
  };
  const Case cases[] = {
      {"at zero, inside", false, Crosses::AutoZero, 0, Labels::NextTo, -4, 4, 50, 58, 35, 50},
      {"values downwards", true, Crosses::AutoZero, 0, Labels::NextTo, -4, 4, 50, 42, 50, 65},
      {"at the largest value", false, Crosses::Max, 0, Labels::NextTo, -4, 4, 20, 12, 20, 35},
      {"at -2", false, Crosses::At, -2, Labels::NextTo, -4, 4, 65, 73, 35, 65},
      {"at -2, labels at the low end", false, Crosses::At, -2, Labels::Low, -4, 4, 65, 88, 35, 65},
      {"labels at the high end", false, Crosses::AutoZero, 0, Labels::High, -4, 4, 50, 12, 35, 50},
      {"downwards, labels at the low end", true, Crosses::AutoZero, 0, Labels::Low, -4, 4, 50, 12, 50, 65},
      {"downwards, at the smallest value", true, Crosses::Min, 0, Labels::NextTo, -4, 4, 20, 12, 20, 65},
      {"its own bounds, 0 to 8", false, Crosses::AutoZero, 0, Labels::NextTo, 0, 8, 80, 88, 65, 80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ChartData c = Axes();
    c.value.reversed = k.reversed;
    c.value.min = k.min;
    c.value.max = k.max;
    c.category.crosses = k.crosses;
    c.category.crossesAt = k.at;
    c.category.labels = k.labels;
    Canvas canvas(c);
    EXPECT_NEAR(Middle(canvas, 150, 0, 158, 99, Reddish).second, k.line - 0.5, 1.0);
    EXPECT_NEAR(Middle(canvas, 55, 0, 85, 99, Greenish).second, k.labelRow, 3.0);  // "a"
    auto [top, bottom] = BlueRows(canvas, 130);
    EXPECT_NEAR(top, k.barTop, 1);
    EXPECT_NEAR(bottom, k.barBottom - 1, 1);
  }
}

TEST(ChartAxes, TheValueAxisLabelsStandWhereItCrossesTheCategories) {
  using Crosses = render::ChartAxis::Crosses;
  using Labels = render::ChartAxis::Labels;
  struct Case {
    const char* what;
    bool categoriesReversed;
    Crosses crosses;
    double at;
    Labels labels;
    double left, right;  // where the middle of the labels' column lies
  };
  const Case cases[] = {
      {"at the first category", false, Crosses::AutoZero, 0, Labels::NextTo, 20, 40},
      {"at the last category", false, Crosses::Max, 0, Labels::NextTo, 160, 185},
      {"at the second category", false, Crosses::At, 2, Labels::NextTo, 80, 100},
      {"categories from the right", true, Crosses::AutoZero, 0, Labels::NextTo, 160, 185},
      {"labels at the high end", false, Crosses::AutoZero, 0, Labels::High, 160, 185},
      {"at the last, labels at the low end", false, Crosses::Max, 0, Labels::Low, 20, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ChartData c = Axes();
    c.categoryAxis = false;
    c.category.reversed = k.categoriesReversed;
    c.value.crosses = k.crosses;
    c.value.crossesAt = k.at;
    c.value.labels = k.labels;
    Canvas canvas(c);
    const double x = Middle(canvas, 0, 15, 199, 85, Greenish).first;
    EXPECT_GT(x, k.left);
    EXPECT_LT(x, k.right);
  }

  // Bars with their categories from the top and the value axis at the last one: the second
  // category's bar in the lower half, the values' labels under the plot.
  ChartData bars = Axes();
  bars.horizontal = true;
  bars.categoryAxis = false;
  bars.category.reversed = true;
  bars.value.crosses = Crosses::Max;
  Canvas across(bars);
  EXPECT_TRUE(across.Blue(115, 65));
  EXPECT_FALSE(across.Blue(115, 35));
  EXPECT_NEAR(Middle(across, 0, 0, 199, 99, Greenish).second, 88, 3.0);

  // A scatter chart's x axis with its own bounds, from the right: x 3 of 0..10 at x 124.
  ChartData points = Axes();
  points.kind = ChartData::Kind::Scatter;
  points.categoryAxis = points.valueAxis = false;
  points.category.reversed = true;
  points.category.min = 0;
  points.category.max = 10;
  points.value.min = 0;
  points.series[0].xs = {3};
  points.series[0].values = {1};
  points.series[0].markers = true;
  points.series[0].line = false;
  Canvas scattered(points);  // y 1 of 0..4 at 65
  EXPECT_TRUE(scattered.Blue(124, 65));
  EXPECT_FALSE(scattered.Blue(76, 65));
}

TEST(ChartDrawing, ValueLabelsPastTheBarsEndOrInsideIt) {
  ChartData c = Bars(ChartData::Grouping::Clustered, false);  // the red 4 ends at y 20
  c.showValue = true;
  c.labelFont.color.rgb = RGB(0, 200, 0);
  c.labelFont.size = 10;
  struct Case {
    const char* pos;
    bool above, inside;
  };
  for (const Case& k : {Case{"", true, false}, Case{"outEnd", true, false}, Case{"inEnd", false, true}}) {
    SCOPED_TRACE(k.pos);
    c.labelPos = k.pos;
    Canvas canvas(c);
    EXPECT_EQ(canvas.Green(25, 4, 55, 18) > 5, k.above);
    EXPECT_EQ(canvas.Green(25, 22, 55, 36) > 5, k.inside);
  }
}

TEST(ChartDrawing, TheLegendShowsItsEntriesButThoseLeftOut) {
  ChartData c = Bars(ChartData::Grouping::Clustered, false);
  c.plotBox = std::array<double, 4>{0, 0, 0.5, 1};  // the plot on the left half, the legend at the right
  c.legend = true;
  c.series[0].name = "Red";
  c.series[1].name = "Blue";
  auto legendHas = [&](bool red) {
    Canvas k(c);
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 110; x < 200; ++x) n += red ? k.Red(x, y) : k.Blue(x, y);
    return n > 10;
  };
  EXPECT_TRUE(legendHas(true));
  EXPECT_TRUE(legendHas(false));
  c.hiddenEntries = {0};
  EXPECT_FALSE(legendHas(true));
  EXPECT_TRUE(legendHas(false));
}

TEST(ChartDrawing, LinesRunStraightOrSmoothThroughThePoints) {
  ChartData c;
  c.kind = ChartData::Kind::Line;
  c.categoryAxis = c.valueAxis = false;
  c.plotBox = std::array<double, 4>{0, 0, 1, 1};  // 0..5 over the height; points at x 33, 100, 167
  c.categories = {"a", "b", "c"};
  ChartSeries s;
  s.values = {0, 4, 0};
  s.color.rgb = RGB(255, 0, 0);
  s.lineWidth = 3;
  c.series = {s};
  Canvas straight(c);  // at x 62 the straight line is at y 65, the curve at 55
  EXPECT_TRUE(straight.Red(62, 65));
  EXPECT_FALSE(straight.Red(62, 55));
  c.series[0].smooth = true;
  Canvas smooth(c);
  EXPECT_TRUE(smooth.Red(62, 55));
  EXPECT_FALSE(smooth.Red(62, 65));
  EXPECT_TRUE(smooth.Red(100, 20));  // through the points
}

TEST(ChartDrawing, PieSlicesRunClockwiseFromTwelveAndUnknownKindsAreAGreyBox) {
  ChartData c;
  c.kind = ChartData::Kind::Pie;
  c.plotBox = std::array<double, 4>{0, 0, 1, 1};
  ChartSeries s;
  s.values = {1, 3};
  s.pointColors = {detail::ColorData{RGB(255, 0, 0), 0}, detail::ColorData{RGB(0, 0, 255), 0}};
  c.series = {s};
  Canvas k(c);  // a quarter red from twelve to three o'clock, the rest blue
  EXPECT_TRUE(k.Red(120, 30));
  EXPECT_TRUE(k.Blue(80, 30));
  EXPECT_TRUE(k.Blue(120, 70));

  // The red slice moved out by a quarter of the radius, which shrinks to 40: a gap at the centre.
  c.series[0].explosion = {25, 0};
  Canvas moved(c);
  EXPECT_EQ(moved.px[47 * 200 + 103] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(moved.Red(131, 19));
  EXPECT_TRUE(k.Red(103, 47));  // where it was
  c.series[0].explosion.clear();

  // A doughnut: each series a ring, the first innermost, around the hole.
  c.kind = ChartData::Kind::Doughnut;
  c.holeSize = 20;
  ChartSeries outer;
  outer.values = {1};
  outer.color.rgb = RGB(0, 255, 0);
  c.series.push_back(outer);
  Canvas rings(c);  // radius 50 about (100, 50): the hole to 10, the first ring to 30, the second to 50
  EXPECT_EQ(rings.px[50 * 200 + 100] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(rings.Red(120, 45));   // the first ring, its first quarter
  EXPECT_TRUE(rings.Blue(80, 45));
  EXPECT_EQ(rings.px[90 * 200 + 100] & 0xFFFFFF, 0x00FF00u);  // the second ring
  EXPECT_EQ(rings.px[50 * 200 + 60] & 0xFFFFFF, 0x00FF00u);

  ChartData other;
  other.kindName = "radar";
  Canvas g(other);
  EXPECT_EQ(g.px[5 * 200 + 5] & 0xFFFFFF, 0xD9D9D9u);
}

}  // namespace
