// Drawing of charts from their cached values: the plot with its axes, gridlines and labels, the
// title above and the legend at its side.
#include "platform/ppt/render/Charts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/ppt/render/Paint.h"
#include "platform/runtime/Vb.h"

namespace ppt::render {
namespace {

using Kind = ChartData::Kind;
using Grouping = ChartData::Grouping;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// The colour of series i, or of point i of a chart whose points vary.
detail::ColorData PointColor(const ChartData& c, size_t s, size_t i) {
  const ChartSeries& ser = c.series[s];
  if (i < ser.pointColors.size() && ser.pointColors[i]) return *ser.pointColors[i];
  return ser.color;
}

double Width(const detail::FontData& f, const std::string& text) { return RunWidth(f, vb::DecodeUtf8(text)); }

enum class Align { Left, Centre, Right };

// One line of text whose middle sits at y.
void Label(cairo_t* cr, const detail::FontData& f, const std::string& text, double x, double y, Align a) {
  std::u32string t = vb::DecodeUtf8(text);
  double w = RunWidth(f, t);
  if (a == Align::Centre) x -= w / 2;
  if (a == Align::Right) x -= w;
  PaintRun(cr, f, t, x, y + f.size * 0.35);
}

void Line(cairo_t* cr, double x1, double y1, double x2, double y2, int32_t rgb, double width) {
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  PaintColor(cr, rgb);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

bool Finite(double v) { return std::isfinite(v); }

// A colour lighter (towards white, shade > 0) or darker (towards black) by the fraction shade.
int32_t Shaded(int32_t rgb, double shade) {
  auto part = [&](int shift) {
    double v = (rgb >> shift) & 255;
    v = shade > 0 ? v + (255 - v) * shade : v * (1 + shade);
    return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 255.0))) << shift;
  };
  return part(0) | part(8) | part(16);
}

// The legend's entries: the series, or the categories of a chart whose points vary.
struct Entry {
  std::string text;
  detail::ColorData color;
};

std::vector<Entry> LegendEntries(const ChartData& c) {
  std::vector<Entry> out;
  bool byPoint = (c.kind == Kind::Pie || c.kind == Kind::Doughnut || c.varyColors) && !c.series.empty();
  auto hidden = [&](size_t i) {
    return std::find(c.hiddenEntries.begin(), c.hiddenEntries.end(), static_cast<int32_t>(i)) != c.hiddenEntries.end();
  };
  if (byPoint) {
    size_t n = std::max(c.categories.size(), c.series[0].values.size());
    for (size_t i = 0; i < n; ++i)
      if (!hidden(i)) out.push_back({i < c.categories.size() ? c.categories[i] : std::to_string(i + 1), PointColor(c, 0, i)});
  } else {
    for (size_t i = 0; i < c.series.size(); ++i)
      if (!hidden(i)) out.push_back({c.series[i].name, c.series[i].color});
  }
  return out;
}

// Draws the legend along its side of `area` and takes its room from it.
void DrawLegend(cairo_t* cr, const ChartData& c, Rect& area) {
  std::vector<Entry> entries = LegendEntries(c);
  if (entries.empty()) return;
  const detail::FontData& f = c.font;
  const double sw = f.size * 0.7, gap = f.size * 0.4, lineH = f.size * 1.4;
  auto entryWidth = [&](const Entry& e) { return sw + gap + Width(f, e.text) + f.size; };
  auto swatch = [&](const Entry& e, double x, double y) {
    cairo_new_path(cr);
    if (c.kind == Kind::Line || c.kind == Kind::Scatter) {
      Line(cr, x - sw * 0.3, y, x + sw * 1.3, y, e.color.rgb, 2);
    } else {
      cairo_rectangle(cr, x, y - sw / 2, sw, sw);
      PaintColor(cr, e.color.rgb);
      cairo_fill(cr);
    }
    Label(cr, f, e.text, x + sw + gap, y, Align::Left);
  };
  if (c.legendPos == 'r' || c.legendPos == 'l') {
    double w = 0;
    for (const Entry& e : entries) w = std::max(w, entryWidth(e));
    w = std::min(w, area.w / 3);
    double x = c.legendPos == 'r' ? area.x + area.w - w : area.x;
    double y = area.y + area.h / 2 - lineH * static_cast<double>(entries.size()) / 2 + lineH / 2;
    for (const Entry& e : entries) {
      swatch(e, x, y);
      y += lineH;
    }
    if (c.legendPos == 'l') area.x += w;
    area.w -= w;
  } else {
    double total = 0;
    for (const Entry& e : entries) total += entryWidth(e);
    double x = area.x + std::max(0.0, (area.w - total) / 2);
    double y = c.legendPos == 'b' ? area.y + area.h - lineH / 2 : area.y + lineH / 2;
    for (const Entry& e : entries) {
      swatch(e, x, y);
      x += entryWidth(e);
    }
    if (c.legendPos == 't') area.y += lineH;
    area.h -= lineH;
  }
}

// ---- pies and doughnuts ---------------------------------------------------------------------

// A pie shows its first series; a doughnut each series as a ring, the first innermost.
void DrawPie(cairo_t* cr, const ChartData& c, const Rect& plot) {
  const size_t rings = c.kind == Kind::Doughnut ? c.series.size() : std::min<size_t>(1, c.series.size());
  // Slices moved out from the centre take room: the pie is smaller by the farthest one.
  int farthest = 0;
  if (c.kind == Kind::Pie && rings == 1)
    for (int32_t e : c.series[0].explosion) farthest = std::max(farthest, std::clamp(e, 0, 400));
  const double r = std::min(plot.w, plot.h) / 2 / (1 + farthest / 100.0), cx = plot.x + plot.w / 2,
               cy = plot.y + plot.h / 2;
  const double hole = c.kind == Kind::Doughnut ? r * std::clamp(c.holeSize, 10, 90) / 100.0 : 0;
  for (size_t k = 0; k < rings; ++k) {
    const ChartSeries& s = c.series[k];
    const double inner = hole + (r - hole) * static_cast<double>(k) / static_cast<double>(rings);
    const double outer = hole + (r - hole) * static_cast<double>(k + 1) / static_cast<double>(rings);
    double total = 0;
    for (double v : s.values)
      if (Finite(v) && v > 0) total += v;
    if (total <= 0) continue;
    // Slices run clockwise from twelve o'clock, turned by the first slice's angle.
    double a = (c.firstSliceAngle - 90) * M_PI / 180;
    struct Placed {
      double mid, v, out = 0;
    };
    std::vector<Placed> placed;
    for (size_t i = 0; i < s.values.size(); ++i) {
      double v = s.values[i];
      if (!Finite(v) || v <= 0) {
        placed.push_back({a, 0});
        continue;
      }
      double sweep = v / total * 2 * M_PI;
      const double out = farthest > 0 && i < s.explosion.size() ? r * std::clamp(s.explosion[i], 0, 400) / 100.0 : 0;
      const double ox = cx + out * std::cos(a + sweep / 2), oy = cy + out * std::sin(a + sweep / 2);
      cairo_new_path(cr);
      if (inner > 0) {
        cairo_arc(cr, ox, oy, outer, a, a + sweep);
        cairo_arc_negative(cr, ox, oy, inner, a + sweep, a);
      } else {
        cairo_move_to(cr, ox, oy);
        cairo_arc(cr, ox, oy, outer, a, a + sweep);
      }
      cairo_close_path(cr);
      PaintColor(cr, PointColor(c, k, i).rgb);
      cairo_fill_preserve(cr);
      PaintColor(cr, RGB(255, 255, 255));
      cairo_set_line_width(cr, 0.75);
      cairo_stroke(cr);
      placed.push_back({a + sweep / 2, v, out});
      a += sweep;
    }
    if (!c.showValue && !c.showPercent && !c.showCategory) continue;
    const double at = inner > 0 ? (outer + inner) / 2
                    : c.labelPos == "outEnd" ? r * 1.15 : c.labelPos == "inEnd" ? r * 0.8 : r * 0.65;
    for (size_t i = 0; i < placed.size(); ++i) {
      if (placed[i].v <= 0) continue;
      std::string text;
      if (c.showCategory && i < c.categories.size()) text = c.categories[i];
      if (c.showValue) text += (text.empty() ? "" : "; ") + FormatNumber(placed[i].v, c.numberFormat);
      if (c.showPercent) text += (text.empty() ? "" : "; ") + FormatNumber(placed[i].v / total, "0%");
      const double d = at + placed[i].out;
      Label(cr, c.labelFont, text, cx + d * std::cos(placed[i].mid), cy + d * std::sin(placed[i].mid), Align::Centre);
    }
  }
}

// ---- charts with axes -----------------------------------------------------------------------

bool Stacked(const ChartData& c) { return c.grouping != Grouping::Clustered && c.kind != Kind::Scatter; }

// Value v of series s at category i as drawn: summed over the series below when stacked.
struct Stack {
  std::vector<std::vector<double>> lo, hi;  // [series][category]
};

Stack StackOf(const ChartData& c, size_t cats) {
  Stack st;
  std::vector<double> pos(cats, 0), neg(cats, 0), total(cats, 0);
  if (c.grouping == Grouping::PercentStacked)
    for (const ChartSeries& s : c.series)
      for (size_t i = 0; i < cats && i < s.values.size(); ++i)
        if (Finite(s.values[i])) total[i] += std::abs(s.values[i]);
  for (const ChartSeries& s : c.series) {
    std::vector<double> lo(cats, NAN), hi(cats, NAN);
    for (size_t i = 0; i < cats; ++i) {
      double v = i < s.values.size() ? s.values[i] : NAN;
      if (!Finite(v)) continue;
      if (c.grouping == Grouping::PercentStacked) v = total[i] > 0 ? v / total[i] : 0;
      if (!Stacked(c)) {
        lo[i] = 0;
        hi[i] = v;
      } else if (v >= 0) {
        lo[i] = pos[i];
        hi[i] = pos[i] += v;
      } else {
        lo[i] = neg[i];
        hi[i] = neg[i] += v;
      }
    }
    st.lo.push_back(std::move(lo));
    st.hi.push_back(std::move(hi));
  }
  return st;
}

void ValueRange(const std::vector<std::vector<double>>& rows, double& lo, double& hi) {
  for (const auto& r : rows)
    for (double v : r)
      if (Finite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
}

// A scale with the bounds and step the deck sets for its axis, where they make one.
Scale Bounded(const Scale& automatic, const ChartAxis& a) {
  Scale s = automatic;
  if (a.min) s.min = *a.min;
  if (a.max) s.max = *a.max;
  if (a.step && *a.step > 0) s.step = *a.step;
  return s.max > s.min && (s.max - s.min) / s.step <= 100 ? s : automatic;
}

// The value on the scale `s` of an axis of values where the axis `a` crosses it.
double Crossing(const ChartAxis& a, const Scale& s) {
  switch (a.crosses) {
    case ChartAxis::Crosses::Min: return s.min;
    case ChartAxis::Crosses::Max: return s.max;
    case ChartAxis::Crosses::At: return std::clamp(a.crossesAt, s.min, s.max);
    case ChartAxis::Crosses::AutoZero: break;
  }
  return std::clamp(0.0, s.min, s.max);
}

// An axis's run across the plot: along x from the left or along y from the bottom, or from the
// other end when reversed.
struct Run {
  bool alongX = false, reversed = false;
  // The point at fraction t of its length from its low end.
  double At(const Rect& p, double t) const {
    if (reversed) t = 1 - t;
    return alongX ? p.x + t * p.w : p.y + p.h - t * p.h;
  }
  // The direction on the screen in which it rises: 1 right or down, -1 left or up.
  int Rising() const { return (alongX ? 1 : -1) * (reversed ? -1 : 1); }
};

// Where an axis's labels sit across the other axis: at a fraction of the other's length from
// its low end, on its low (-1) or high (1) side. By the axis, they face away from the plot at
// its high end and lie on the low side anywhere else.
struct LabelPlace {
  double at = 0;
  int side = -1;
  bool Outside() const { return (at <= 0 && side < 0) || (at >= 1 && side > 0); }
};

LabelPlace PlaceLabels(const ChartAxis& a, double crossing) {
  if (a.labels == ChartAxis::Labels::Low) return {0, -1};
  if (a.labels == ChartAxis::Labels::High) return {1, 1};
  return {crossing, crossing >= 1 ? 1 : -1};
}

void DrawAxisChart(cairo_t* cr, const ChartData& c, Rect plot) {
  const detail::FontData& f = c.font;
  size_t cats = c.categories.size();
  for (const ChartSeries& s : c.series) cats = std::max(cats, s.values.size());
  if (cats == 0) return;
  const bool scatter = c.kind == Kind::Scatter;
  Stack st = StackOf(c, cats);
  double lo = 0, hi = 0;
  ValueRange(st.hi, lo, hi);
  if (c.kind == Kind::Line || scatter) {
    lo = hi = NAN;
    for (const auto& r : st.hi)
      for (double v : r)
        if (Finite(v)) lo = Finite(lo) ? std::min(lo, v) : v, hi = Finite(hi) ? std::max(hi, v) : v;
    if (!Finite(lo)) lo = hi = 0;
    lo = std::min(lo, 0.0);
  }
  const Scale vs =
      Bounded(c.grouping == Grouping::PercentStacked ? Scale{lo < 0 ? -1.0 : 0.0, 1, 0.1} : AxisScale(lo, hi), c.value);
  std::string vfmt = c.grouping == Grouping::PercentStacked ? "0%" : c.numberFormat;

  // The x scale of a scatter chart.
  Scale xs;
  if (scatter) {
    double xlo = 0, xhi = 0;
    for (const ChartSeries& s : c.series)
      for (size_t i = 0; i < s.values.size(); ++i) {
        double x = i < s.xs.size() ? s.xs[i] : static_cast<double>(i + 1);
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
      }
    xs = Bounded(AxisScale(xlo, xhi), c.category);
  }

  // The runs of the axes (a bar chart's categories up the left, its values along the bottom),
  // where each crosses the other, and where their labels sit.
  const Run valueRun{c.horizontal, c.value.reversed}, categoryRun{!c.horizontal, c.category.reversed};
  const bool between = c.kind != Kind::Area;  // areas start on the value axis
  auto fraction = [](double v, const Scale& s) { return (v - s.min) / (s.max - s.min); };
  double valueCrossing = 0;  // along the categories (a scatter's x values)
  if (scatter) {
    valueCrossing = fraction(Crossing(c.value, xs), xs);
  } else if (c.value.crosses == ChartAxis::Crosses::Max) {
    valueCrossing = 1;
  } else if (c.value.crosses == ChartAxis::Crosses::At) {
    const double slots = between ? static_cast<double>(cats) : static_cast<double>(cats) - 1;
    valueCrossing = slots > 0 ? std::clamp((c.value.crossesAt - 1) / slots, 0.0, 1.0) : 0;
  }
  const LabelPlace categoryLabels = PlaceLabels(c.category, fraction(Crossing(c.category, vs), vs));
  const LabelPlace valueLabels = PlaceLabels(c.value, valueCrossing);

  // Room for the labels outside the plot when it is laid out automatically: rows of labels
  // above or below it, columns at its left or right.
  const int steps = static_cast<int>(std::lround((vs.max - vs.min) / vs.step));
  double below = 0;
  if (!c.plotBox) {
    double labelW = 0;
    for (int k = 0; k <= steps; ++k) labelW = std::max(labelW, Width(f, FormatNumber(vs.min + k * vs.step, vfmt)));
    double catW = 0;
    for (const std::string& s : c.categories) catW = std::max(catW, Width(f, s));
    auto reserve = [&](bool shown, const LabelPlace& place, const Run& across, double width) {
      if (!shown || !place.Outside()) return;
      const bool before = place.side * across.Rising() < 0;  // at the left or top
      if (across.alongX) {
        if (before) plot.x += width;
        plot.w -= width;
      } else {
        const double room = f.size * 1.8;
        if (before) plot.y += room;
        else below = room;
        plot.h -= room;
      }
    };
    reserve(c.valueAxis, valueLabels, categoryRun, labelW + f.size * 0.6);
    reserve(c.categoryAxis, categoryLabels, valueRun, catW + f.size * 0.6);
  }
  // Axis titles: the bottom axis's under its labels, the left one's turned up at the far left.
  const std::string& bottomTitle = c.horizontal ? c.valueTitle : c.categoryTitle;
  const std::string& leftTitle = c.horizontal ? c.categoryTitle : c.valueTitle;
  const detail::FontData& tf = c.axisTitleFont;
  const double titleRoom = tf.size * 1.6;
  if (!c.plotBox) {
    if (!bottomTitle.empty()) plot.h -= titleRoom;
    if (!leftTitle.empty()) plot.x += titleRoom, plot.w -= titleRoom;
  }
  if (plot.w <= 0 || plot.h <= 0) return;
  if (!bottomTitle.empty())
    Label(cr, tf, bottomTitle, plot.x + plot.w / 2, plot.y + plot.h + below + titleRoom / 2, Align::Centre);
  if (!leftTitle.empty()) {
    cairo_save(cr);
    cairo_translate(cr, std::max(titleRoom / 2, plot.x - titleRoom / 2 - Width(f, FormatNumber(vs.max, vfmt)) - f.size * 0.6),
                    plot.y + plot.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    Label(cr, tf, leftTitle, 0, 0, Align::Centre);
    cairo_restore(cr);
  }
  // A 3-D chart's bars stand on a floor as deep as a row of bars and the gaps before and behind
  // it, seen from above and the right: what lies deeper is drawn further up and right (dx, dy
  // for the whole depth). The plot's front takes the room that leaves.
  double dx = 0, dy = 0, rowFront = 0, rowDepth = 0;
  if (c.depth && c.kind == Kind::Bar) {
    const double along = c.horizontal ? plot.h : plot.w;
    const double bars = Stacked(c) ? 1.0 : static_cast<double>(std::max<size_t>(c.series.size(), 1));
    const double barWidth = along / static_cast<double>(cats) / (bars + std::clamp(c.gapWidth, 0, 500) / 100.0);
    rowDepth = barWidth * c.depthPercent / 100.0;
    rowFront = rowDepth * c.gapDepth / 100.0 / 2;
    const double floor = std::min(rowDepth + 2 * rowFront, std::min(plot.w, plot.h) / 2);
    const double k = floor / (rowDepth + 2 * rowFront);
    rowDepth *= k;
    rowFront *= k;
    dx = floor * std::abs(std::sin(c.rotY * M_PI / 180));  // seen from the left too: drawn to the right
    dy = floor * std::sin(std::abs(c.rotX) * M_PI / 180);
    plot.w -= dx;
    plot.y += dy;
    plot.h -= dy;
    if (plot.w <= 0 || plot.h <= 0) return;
  }
  if (c.plotFill || c.plotBorder) {
    cairo_save(cr);
    cairo_translate(cr, plot.x + dx, plot.y - dy);  // a 3-D chart's back wall
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, plot.w, plot.h);
    if (c.plotFill) PaintFill(cr, *c.plotFill, plot.w, plot.h);
    if (c.plotBorder) PaintLine(cr, *c.plotBorder);
    cairo_new_path(cr);
    cairo_restore(cr);
  }

  // Positions: along the category axis (0..1 over the plot) and along the value axis.
  auto valuePos = [&](double v) { return valueRun.At(plot, fraction(v, vs)); };
  auto catPos = [&](double i) {  // i: category index, may be fractional
    double t = between ? (i + 0.5) / static_cast<double>(cats) : (cats > 1 ? i / static_cast<double>(cats - 1) : 0.5);
    return categoryRun.At(plot, t);
  };
  auto xPos = [&](double x) { return categoryRun.At(plot, fraction(x, xs)); };
  // Where a row or column of an axis's labels lies, and on which side of it (-1 left or up); at
  // the top or right of a 3-D plot, beyond its depth.
  const int valueSide = valueLabels.side * categoryRun.Rising(), categorySide = categoryLabels.side * valueRun.Rising();
  auto labelLine = [&](const LabelPlace& place, const Run& across, int side) {
    double at = across.At(plot, place.at);
    if (place.Outside() && side > 0 && across.alongX) at += dx;
    if (place.Outside() && side < 0 && !across.alongX) at -= dy;
    return at;
  };
  const double valueLine = labelLine(valueLabels, categoryRun, valueSide);
  const double categoryLine = labelLine(categoryLabels, valueRun, categorySide);
  auto column = [&](double side) { return side < 0 ? Align::Right : Align::Left; };
  auto point = [&](double i, double v, double& px, double& py) {
    if (c.horizontal) px = valuePos(v), py = catPos(i);
    else px = catPos(i), py = valuePos(v);
  };

  // Gridlines: on the back wall, and along the floor or the side wall of a 3-D chart.
  int32_t grid = c.gridColor ? c.gridColor->rgb : RGB(217, 217, 217);
  for (int k = 0; k <= steps && c.gridlines; ++k) {
    double p = valuePos(vs.min + k * vs.step);
    if (c.horizontal) Line(cr, p + dx, plot.y - dy, p + dx, plot.y + plot.h - dy, grid, 0.75);
    else Line(cr, plot.x + dx, p - dy, plot.x + plot.w + dx, p - dy, grid, 0.75);
    if (c.horizontal && dx > 0) Line(cr, p, plot.y + plot.h, p + dx, plot.y + plot.h - dy, grid, 0.75);
    if (!c.horizontal && dx > 0) Line(cr, plot.x, p, plot.x + dx, p - dy, grid, 0.75);
  }
  // The category axis line, where it crosses the value axis.
  if (c.axisLine) {
    double base = valuePos(Crossing(c.category, vs));
    if (c.horizontal) Line(cr, base, plot.y, base, plot.y + plot.h, c.axisLine->rgb, 0.75);
    else Line(cr, plot.x, base, plot.x + plot.w, base, c.axisLine->rgb, 0.75);
  }

  // The axes' labels, drawn after the series: over them where the axes cross inside the plot.
  auto axisLabels = [&] {
    for (int k = 0; k <= steps && c.valueAxis; ++k) {
      double v = vs.min + k * vs.step, p = valuePos(v);
      std::string text = FormatNumber(v, vfmt);
      if (c.horizontal) Label(cr, f, text, p, valueLine + valueSide * f.size, Align::Centre);
      else Label(cr, f, text, valueLine + valueSide * f.size * 0.4, p, column(valueSide));
    }
    if (scatter) {
      int xsteps = static_cast<int>(std::lround((xs.max - xs.min) / xs.step));
      for (int k = 0; k <= xsteps && c.categoryAxis; ++k) {
        double x = xs.min + k * xs.step;
        Label(cr, f, FormatNumber(x, "General"), xPos(x), categoryLine + categorySide * f.size, Align::Centre);
      }
    } else if (c.categoryAxis) {
      // Every label while they fit side by side, else every second, third ...
      double widest = 0;
      for (const std::string& s : c.categories) widest = std::max(widest, Width(f, s));
      const double room = (c.horizontal ? plot.h : plot.w) / static_cast<double>(cats);
      const double need = c.horizontal ? f.size * 1.2 : widest + f.size * 0.5;
      const size_t every = room > 0 ? std::max<size_t>(1, static_cast<size_t>(std::ceil(need / room))) : 1;
      for (size_t i = 0; i < c.categories.size(); i += every) {
        const double at = catPos(static_cast<double>(i));
        if (c.horizontal)
          Label(cr, f, c.categories[i], categoryLine + categorySide * f.size * 0.4, at, column(categorySide));
        else
          Label(cr, f, c.categories[i], at, categoryLine + categorySide * f.size, Align::Centre);
      }
    }
  };

  // A value's label by a point (x, y) where `pos` puts it: centred on it, or above, below, right
  // or left of it.
  auto valueLabel = [&](double v, double x, double y, char pos) {
    if (!c.showValue || !Finite(v)) return;
    Align a = Align::Centre;
    const double gap = c.labelFont.size * 0.8;
    if (pos == 't') y -= gap;
    if (pos == 'b') y += gap;
    if (pos == 'r') x += c.labelFont.size * 0.3, a = Align::Left;
    if (pos == 'l') x -= c.labelFont.size * 0.3, a = Align::Right;
    Label(cr, c.labelFont, FormatNumber(v, c.numberFormat), x, y, a);
  };

  const size_t n = c.series.size();
  if (c.kind == Kind::Bar) {
    // A category's slot holds its bars and the gap; overlapping bars share their width.
    const double slot = (c.horizontal ? plot.h : plot.w) / static_cast<double>(cats);
    const double gap = std::clamp(c.gapWidth, 0, 500) / 100.0;
    const double ov = Stacked(c) ? 1.0 : std::clamp(c.overlap, -100, 100) / 100.0;
    const double bars = Stacked(c) ? 1.0 : static_cast<double>(n);
    const double bw = slot / (bars - (bars - 1) * ov + gap);
    const double base = Crossing(c.category, vs);  // clustered bars stand on the category axis
    const double group = bw * (bars - (bars - 1) * ov);
    // Category by category from the left (or the bottom), so that a 3-D bar's front hides the
    // sides of those behind it.
    const bool back = c.category.reversed;
    for (size_t k = 0; k < cats; ++k)
      for (size_t m = 0; m < n; ++m) {
        const size_t i = back ? cats - 1 - k : k, s = back ? n - 1 - m : m;
        double v0 = Stacked(c) ? st.lo[s][i] : base, v1 = st.hi[s][i];
        if (!Finite(v1)) continue;
        double start = static_cast<double>(i) * slot + (slot - group) / 2 +
                       (Stacked(c) ? 0 : static_cast<double>(s) * bw * (1 - ov));
        if (back) start = slot * static_cast<double>(cats) - start - bw;  // mirrored along the categories
        double a = valuePos(std::clamp(v0, vs.min, vs.max)), b = valuePos(std::clamp(v1, vs.min, vs.max));
        Rect bar = c.horizontal ? Rect{std::min(a, b), plot.y + plot.h - start - bw, std::abs(b - a), bw}
                                : Rect{plot.x + start, std::min(a, b), bw, std::abs(b - a)};
        const int32_t rgb = PointColor(c, s, i).rgb;
        if (c.depth) {  // its top and right side in lighter and darker shades, its front at its row
          const double fx = dx * rowFront / (rowDepth + 2 * rowFront), fy = dy * rowFront / (rowDepth + 2 * rowFront);
          const double ox = dx * rowDepth / (rowDepth + 2 * rowFront), oy = dy * rowDepth / (rowDepth + 2 * rowFront);
          bar.x += fx;
          bar.y -= fy;
          auto face = [&](std::initializer_list<std::pair<double, double>> pts, double shade) {
            cairo_new_path(cr);
            for (auto [x, y] : pts) cairo_line_to(cr, x, y);
            cairo_close_path(cr);
            PaintColor(cr, Shaded(rgb, shade));
            cairo_fill_preserve(cr);
            if (c.series[s].outline) PaintLine(cr, *c.series[s].outline);
          };
          face({{bar.x, bar.y}, {bar.x + bar.w, bar.y}, {bar.x + bar.w + ox, bar.y - oy}, {bar.x + ox, bar.y - oy}}, 0.3);
          face({{bar.x + bar.w, bar.y}, {bar.x + bar.w + ox, bar.y - oy}, {bar.x + bar.w + ox, bar.y + bar.h - oy},
                {bar.x + bar.w, bar.y + bar.h}}, -0.3);
        }
        cairo_new_path(cr);
        cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h);
        PaintColor(cr, rgb);
        cairo_fill_preserve(cr);
        if (c.series[s].outline) PaintLine(cr, *c.series[s].outline);
        cairo_new_path(cr);
        // Labels past the bar's end (the default of clustered bars), inside its end or base, or
        // in its middle (the default of stacked ones).
        const double mid = start + bw / 2, raw = c.series[s].values[i];
        const std::string& lp = c.labelPos.empty() ? (Stacked(c) ? "ctr" : "outEnd") : c.labelPos;
        const double dir = b >= a ? 1 : -1, in = (c.horizontal ? c.labelFont.size * 1.5 : c.labelFont.size * 0.8) * dir;
        double along = lp == "inEnd" ? b - in : lp == "inBase" ? a + in : lp == "ctr" ? (a + b) / 2 : b;
        char side = lp == "outEnd" ? (c.horizontal ? (dir > 0 ? 'r' : 'l') : (dir < 0 ? 't' : 'b')) : 'c';
        if (c.horizontal) valueLabel(raw, along, plot.y + plot.h - mid, side);
        else valueLabel(raw, plot.x + mid, along, side == 'b' ? 'b' : side);
      }
    axisLabels();
    return;
  }

  if (c.kind == Kind::Area) {
    for (size_t s = n; s-- > 0;) {  // the first series in front of those stacked on it
      cairo_new_path(cr);
      bool any = false;
      for (size_t i = 0; i < cats; ++i) {
        double v = Finite(st.hi[s][i]) ? st.hi[s][i] : 0, px, py;
        point(static_cast<double>(i), std::clamp(v, vs.min, vs.max), px, py);
        if (!any) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
        any = true;
      }
      for (size_t i = cats; i-- > 0;) {
        double v = Finite(st.lo[s][i]) ? st.lo[s][i] : 0, px, py;
        point(static_cast<double>(i), std::clamp(v, vs.min, vs.max), px, py);
        cairo_line_to(cr, px, py);
      }
      cairo_close_path(cr);
      PaintColor(cr, c.series[s].color.rgb);
      cairo_fill(cr);
    }
    axisLabels();
    return;
  }

  // Lines and scatters: a line through the points, then the markers and labels.
  for (size_t s = 0; s < n; ++s) {
    const ChartSeries& ser = c.series[s];
    std::vector<std::pair<double, double>> pts;
    for (size_t i = 0; i < ser.values.size() && i < cats; ++i) {
      double v = st.hi[s][i];
      if (!Finite(v)) {
        pts.emplace_back(NAN, NAN);
        continue;
      }
      double px, py;
      if (scatter) px = xPos(i < ser.xs.size() ? ser.xs[i] : static_cast<double>(i + 1)), py = valuePos(v);
      else point(static_cast<double>(i), v, px, py);
      pts.emplace_back(px, py);
    }
    if (ser.line) {
      // Straight from point to point, or smooth: a curve through the points whose tangent at
      // each runs parallel to the line between its neighbours. A gap breaks the line.
      cairo_new_path(cr);
      auto at = [&](size_t i) { return pts[i]; };
      auto usable = [&](size_t i) { return i < pts.size() && Finite(pts[i].first); };
      for (size_t i = 0; i < pts.size(); ++i) {
        if (!usable(i)) continue;
        if (i == 0 || !usable(i - 1)) {
          cairo_move_to(cr, at(i).first, at(i).second);
          continue;
        }
        if (!ser.smooth) {
          cairo_line_to(cr, at(i).first, at(i).second);
          continue;
        }
        auto p0 = usable(i - 1) && i >= 2 && usable(i - 2) ? at(i - 2) : at(i - 1);
        auto p1 = at(i - 1), p2 = at(i), p3 = usable(i + 1) ? at(i + 1) : at(i);
        cairo_curve_to(cr, p1.first + (p2.first - p0.first) / 6, p1.second + (p2.second - p0.second) / 6,
                       p2.first - (p3.first - p1.first) / 6, p2.second - (p3.second - p1.second) / 6, p2.first,
                       p2.second);
      }
      PaintColor(cr, ser.color.rgb);
      cairo_set_line_width(cr, ser.lineWidth);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
    for (size_t i = 0; i < pts.size(); ++i) {
      auto [x, y] = pts[i];
      if (!Finite(x)) continue;
      if (ser.markers) {
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 2.5, 0, 2 * M_PI);
        PaintColor(cr, PointColor(c, s, i).rgb);
        cairo_fill(cr);
      }
      const std::string& lp = c.labelPos.empty() ? "r" : c.labelPos;
      valueLabel(ser.values[i], x, y, lp == "ctr" ? 'c' : lp[0]);
    }
  }
  axisLabels();
}

}  // namespace

Scale AxisScale(double lo, double hi) {
  Scale s;
  if (!Finite(lo) || !Finite(hi)) return s;
  if (lo > 0) lo = 0;
  if (hi < 0) hi = 0;
  if (hi - lo <= 0) hi = lo + 1;
  if (!Finite((hi - lo) * 1.2)) return s;  // beyond what a scale can step through
  // Some room above the largest value, then a step of 1, 2 or 5 times a power of ten that
  // gives no more than about eight steps.
  double top = hi + (hi > 0 ? 0.05 * (hi - lo) : 0), bottom = lo - (lo < 0 ? 0.05 * (hi - lo) : 0);
  double range = top - bottom;
  double mag = std::pow(10.0, std::floor(std::log10(range / 8)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    s.step = m * mag;
    if (range / s.step <= 8) break;
  }
  s.min = std::floor(bottom / s.step + 1e-9) * s.step;
  s.max = std::ceil(top / s.step - 1e-9) * s.step;
  if (s.max <= s.min) s.max = s.min + s.step;
  return s;
}

namespace {

// A date format (d, m and y codes, no digit placeholders) shows a day number counted from 1900
// as its sheets do (day 60 being the 29th of February 1900 that never was).
bool IsDateFormat(const std::string& f) {
  bool quoted = false, bracket = false, date = false;
  for (char ch : f) {
    if (ch == '"' && !bracket) quoted = !quoted;
    if (ch == '[' && !quoted) bracket = true;
    if (ch == ']' && !quoted) bracket = false;
    if (quoted || bracket) continue;
    if (ch == '0' || ch == '#' || ch == '?') return false;
    date = date || ch == 'd' || ch == 'm' || ch == 'y' || ch == 'D' || ch == 'M' || ch == 'Y';
  }
  return date;
}

std::string FormatDate(double serial, const std::string& f) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  long days = static_cast<long>(std::floor(serial));
  if (days < 1 || days > 2958465) return FormatNumber(serial, "General");  // up to 9999-12-31
  // Days from 1970-01-01 (day 25569, or 25568 before the day that never was) to a civil date.
  long z = days - (days > 60 ? 25569 : 25568) + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153, day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (serial >= 60 && serial < 61) year = 1900, month = 2, day = 29;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    size_t n = 1;
    while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == ch) ++n;
    if (ch == 'y') out += n <= 2 ? (year % 100 < 10 ? "0" : "") + std::to_string(year % 100) : std::to_string(year);
    else if (ch == 'm' && n >= 4) out += kMonths[month - 1];
    else if (ch == 'm' && n == 3) out += std::string(kMonths[month - 1]).substr(0, 3);
    else if (ch == 'm') out += (n == 2 && month < 10 ? "0" : "") + std::to_string(month);
    else if (ch == 'd' && n <= 2) out += (n == 2 && day < 10 ? "0" : "") + std::to_string(day);
    else if (ch == '"') {
      size_t close = f.find('"', i + 1);
      out += f.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      n = close == std::string::npos ? f.size() - i : close - i + 1;
    } else if (ch == '[') {
      size_t close = f.find(']', i);
      n = close == std::string::npos ? f.size() - i : close - i + 1;
    } else if (ch == '\\' && i + 1 < f.size()) {
      out += f[i + 1];
      n = 2;
    } else if (ch != 'd') {
      out += f.substr(i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string FormatNumber(double v, const std::string& format) {
  if (!Finite(v)) return "";
  if (IsDateFormat(format)) return FormatDate(v, format.substr(0, format.find(';')));
  // A format's first section serves every value; a negative one in the second section shows
  // without its sign.
  std::string f = format;
  if (size_t semi = f.find(';'); semi != std::string::npos) {
    std::string negative = f.substr(semi + 1);
    f.erase(semi);
    if (size_t end = negative.find(';'); end != std::string::npos) negative.erase(end);
    if (v < 0 && !negative.empty()) {
      f = negative;
      v = -v;
    }
  }
  if (f.empty() || f == "General" || f == "general") f = "General";
  // The digits' part, and the literal text before and after it ($, units, quoted text).
  const size_t first = f == "General" ? std::string::npos : f.find_first_of("0#?");
  std::string before, after, digits = f;
  auto literal = [](const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
      char ch = t[i];
      if (ch == '"') continue;
      if (ch == '\\' && i + 1 < t.size()) {
        out += t[++i];
        continue;
      }
      if (ch == '[' ) {  // colours and conditions: [Red], [<0] ...
        size_t close = t.find(']', i);
        if (close == std::string::npos) break;
        i = close;
        continue;
      }
      if (ch == '_' || ch == '*') {  // room for a character, repetition: left out
        ++i;
        continue;
      }
      if (ch != '%') out += ch;
    }
    return out;
  };
  if (first != std::string::npos) {
    const size_t last = f.find_last_of("0#?,.");
    before = literal(f.substr(0, first));
    after = literal(f.substr(last + 1));
    digits = f.substr(first, last + 1 - first);
  }
  const bool percent = f.find('%') != std::string::npos;
  if (percent) v *= 100;
  size_t dot = digits.find('.');
  int decimals = -1;  // General: as few as show the value
  if (dot != std::string::npos) {
    decimals = 0;
    for (size_t i = dot + 1; i < digits.size() && (digits[i] == '0' || digits[i] == '#') && decimals < 15; ++i)
      ++decimals;
  } else if (first != std::string::npos) {
    decimals = 0;
  }
  char buf[64];
  if (decimals < 0) std::snprintf(buf, sizeof buf, "%.10g", std::abs(v) < 1e-12 ? 0.0 : v);
  else {
    // Halves round away from zero, as a format's digits are read.
    double k = std::pow(10.0, decimals);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::round(v * k) / k);
  }
  std::string out = buf;
  if (digits.find(',') != std::string::npos && out.find('e') == std::string::npos) {
    size_t end = out.find('.');
    if (end == std::string::npos) end = out.size();
    size_t begin = out[0] == '-' ? 1 : 0;
    for (size_t i = end; i > begin + 3; i -= 3) out.insert(i - 3, ",");
  }
  std::string sign;
  if (!out.empty() && out[0] == '-') {  // the sign goes before a currency sign
    sign = "-";
    out.erase(0, 1);
  }
  return sign + before + out + (percent ? "%" : "") + after;
}

void DrawChart(cairo_t* cr, const ChartData& c, double w, double h) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  if (c.background || c.border) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    if (c.background) PaintFill(cr, *c.background, w, h);
    if (c.border) PaintLine(cr, *c.border);
    cairo_new_path(cr);
  }
  if (c.kind == Kind::Other) {
    // A kind this drawing doesn't know: a grey box saying which kind it is.
    cairo_rectangle(cr, 0, 0, w, h);
    PaintColor(cr, RGB(217, 217, 217));
    cairo_fill(cr);
    detail::FontData f = c.font;
    f.color.rgb = RGB(89, 89, 89);
    f.size = static_cast<float>(std::clamp(h / 10, 10.0, 24.0));
    std::string text = c.kindName + " chart";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    Label(cr, f, text, w / 2, h / 2, Align::Centre);
    cairo_restore(cr);
    return;
  }
  const double pad = std::min(7.0, std::min(w, h) / 20);
  Rect area{pad, pad, w - 2 * pad, h - 2 * pad};
  if (!c.title.empty()) {
    detail::FontData tf = c.font;
    tf.size = c.titleSize;
    Label(cr, tf, c.title, w / 2, area.y + tf.size * 0.7, Align::Centre);
    area.y += tf.size * 1.6;
    area.h -= tf.size * 1.6;
  }
  if (c.legend) DrawLegend(cr, c, area);
  Rect plot = area;
  if (c.plotBox) plot = {(*c.plotBox)[0] * w, (*c.plotBox)[1] * h, (*c.plotBox)[2] * w, (*c.plotBox)[3] * h};
  if (plot.w > 0 && plot.h > 0) {
    if (c.kind == Kind::Pie || c.kind == Kind::Doughnut) DrawPie(cr, c, plot);
    else DrawAxisChart(cr, c, plot);
  }
  cairo_restore(cr);
}

}  // namespace ppt::render
