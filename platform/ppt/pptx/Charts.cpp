#include "platform/ppt/pptx/Charts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/ppt/Internal.h"
#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {
namespace {

using render::ChartData;
using render::ChartSeries;

// A colour written the way a deck writes it, resolved through the palette.
detail::ColorData Written(const Palette& pal, const std::string& xml) {
  pugi::xml_document doc;
  doc.load_string(("<x>" + xml + "</x>").c_str());
  return pal.Color(doc.child("x")).value_or(detail::ColorData{});
}

// The colour a chart gives series (or point) n of `count` when it sets none. Its style (1-48,
// eight to a row) picks the colours: the second of each row takes the accents in turn, darker
// on the second round and lighter on the third; the first greys, dark to light; the others one
// accent each, from darker to lighter.
detail::ColorData StyleColor(const Palette& pal, int style, int n, int count) {
  n = std::max(n, 0);
  const int kind = (std::clamp(style, 1, 48) - 1) % 8;
  const double at = count > 1 ? static_cast<double>(std::min(n, count - 1)) / (count - 1) : 0.5;
  auto val = [](double fraction) { return std::to_string(static_cast<int>(fraction * 100000)); };
  if (kind == 1) {
    static const char* const kRounds[] = {"", "<a:lumMod val=\"60000\"/>",
                                          "<a:lumMod val=\"80000\"/><a:lumOff val=\"20000\"/>"};
    return Written(pal, "<a:schemeClr val=\"accent" + std::to_string(n % 6 + 1) + "\">" + kRounds[(n / 6) % 3] +
                            "</a:schemeClr>");
  }
  if (kind == 0)
    return Written(pal, "<a:schemeClr val=\"bg1\"><a:lumMod val=\"" + val(0.35 + 0.5 * at) + "\"/></a:schemeClr>");
  const std::string accent = "<a:schemeClr val=\"accent" + std::to_string(kind - 1) + "\">";
  if (at < 0.5) return Written(pal, accent + "<a:shade val=\"" + val(0.5 + at) + "\"/></a:schemeClr>");
  if (at > 0.5) return Written(pal, accent + "<a:tint val=\"" + val(1.5 - at) + "\"/></a:schemeClr>");
  return Written(pal, accent + "</a:schemeClr>");
}

// The chart's style number: c:style, or the one its newer writers keep in mc:AlternateContent
// (less 100 in the choice).
int ChartStyle(xml_node space) {
  if (xml_node st = space.child("c:style")) return st.attribute("val").as_int(2);
  xml_node alt = space.child("mc:AlternateContent");
  if (xml_node st = alt.child("mc:Choice").first_child(); st && std::string(st.name()).find(":style") != std::string::npos)
    return st.attribute("val").as_int(102) - 100;
  if (xml_node st = alt.child("mc:Fallback").child("c:style")) return st.attribute("val").as_int(2);
  return 2;
}

// The points of a value or text cache (numbers, texts, or the first level of several).
std::vector<std::string> Points(xml_node holder) {
  xml_node cache;
  for (const char* path : {"c:numRef/c:numCache", "c:strRef/c:strCache", "c:numLit", "c:strLit",
                           "c:multiLvlStrRef/c:multiLvlStrCache/c:lvl"})
    if ((cache = holder.first_element_by_path(path))) break;
  std::vector<std::string> out;
  if (!cache) return out;
  size_t count = std::min<size_t>(cache.child("c:ptCount").attribute("val").as_uint(0), 10000);
  for (auto pt : cache.children("c:pt")) count = std::max<size_t>(count, std::min(pt.attribute("idx").as_uint(), 9999u) + 1);
  out.resize(count);
  for (auto pt : cache.children("c:pt")) {
    unsigned idx = pt.attribute("idx").as_uint();
    if (idx < out.size()) out[idx] = pt.child_value("c:v");
  }
  return out;
}

std::vector<double> Numbers(xml_node holder) {
  std::vector<double> out;
  for (const std::string& s : Points(holder)) {
    char* end = nullptr;
    double v = s.empty() ? NAN : std::strtod(s.c_str(), &end);
    out.push_back(end && *end == 0 ? v : NAN);
  }
  return out;
}

std::string CacheFormat(xml_node holder) {
  return holder.first_element_by_path("c:numRef/c:numCache/c:formatCode").child_value();
}

bool Val(xml_node n, bool def) { return n ? n.attribute("val").as_bool(true) : def; }

// The solid colour of a fill or line (a:solidFill within), when it has one.
std::optional<detail::ColorData> Solid(xml_node holder, const Palette& pal) {
  if (xml_node f = holder.child("a:solidFill")) return pal.Color(f);
  return std::nullopt;
}

bool NoFill(xml_node holder) { return static_cast<bool>(holder.child("a:noFill")); }

// The text of a rich text body's paragraphs, one line each.
std::string RichText(xml_node rich) {
  std::string out;
  for (auto p : rich.children("a:p")) {
    if (!out.empty()) out += " ";
    for (auto r : p.children())
      if (!std::strcmp(r.name(), "a:r") || !std::strcmp(r.name(), "a:fld")) out += r.child_value("a:t");
  }
  return out;
}

// The size and colour a text properties element (c:txPr) gives its first paragraph.
void TextProps(xml_node txPr, const Palette& pal, detail::FontData& f) {
  xml_node def = txPr.first_element_by_path("a:p/a:pPr/a:defRPr");
  if (!def) return;
  if (def.attribute("sz")) f.size = def.attribute("sz").as_float() / 100;
  if (def.attribute("b")) f.bold = def.attribute("b").as_bool();
  if (auto c = Solid(def, pal)) f.color = *c;
  if (auto l = def.child("a:latin")) f.name = pal.Font(l.attribute("typeface").as_string(f.name.c_str()));
}

// The outline an a:ln gives (a solid one), when it gives one.
std::optional<detail::LineData> Outline(xml_node ln, const Palette& pal) {
  auto color = Solid(ln, pal);
  if (!color) return std::nullopt;
  detail::LineData l;
  l.foreColor = *color;
  l.weight = Pt(ln.attribute("w"), 0.75f);
  return l;
}

}  // namespace

ChartData ReadChart(xml_node space, const Palette& pal, const std::string& minorFont, const FillReader& readFill) {
  // The visible fill of a c:spPr, from the reader given, else its solid fill.
  auto fillOf = [&](xml_node spPr) -> std::optional<detail::FillData> {
    detail::FillData f;
    if (readFill) {
      if (!readFill(spPr, f) || !f.visible) return std::nullopt;
      return f;
    }
    auto color = Solid(spPr, pal);
    if (!color) return std::nullopt;
    f.foreColor = *color;
    return f;
  };
  ChartData c;
  c.font.name = minorFont;
  c.font.size = 10;
  c.font.color = Written(pal, "<a:schemeClr val=\"tx1\"><a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/></a:schemeClr>");
  TextProps(space.child("c:txPr"), pal, c.font);
  c.labelFont = c.axisTitleFont = c.font;
  xml_node chart = space.child("c:chart");
  xml_node area = chart.child("c:plotArea");

  // The first plot that draws; the others of a combined chart are left out.
  xml_node plot;
  std::string kind;
  for (auto n : area.children()) {
    std::string name = n.name();
    if (name.size() > 7 && name.compare(name.size() - 5, 5, "Chart") == 0) {
      if (!plot) {
        plot = n;
        kind = name.substr(2, name.size() - 7);
      } else {
        c.leftOut.push_back(name.substr(2, name.size() - 7));
      }
    }
  }
  static const std::map<std::string, ChartData::Kind> kinds = {
      {"bar", ChartData::Kind::Bar},         {"line", ChartData::Kind::Line},
      {"area", ChartData::Kind::Area},       {"pie", ChartData::Kind::Pie},
      {"doughnut", ChartData::Kind::Doughnut}, {"scatter", ChartData::Kind::Scatter}};
  // A 3-D bar chart is drawn with depth; a 3-D line, area or pie chart flat.
  const bool solid = kind.size() > 2 && kind.compare(kind.size() - 2, 2, "3D") == 0;
  auto k = kinds.find(solid ? kind.substr(0, kind.size() - 2) : kind);
  c.kind = k == kinds.end() ? ChartData::Kind::Other : k->second;
  c.kindName = kind.empty() ? "empty" : kind;
  c.depth = solid && c.kind == ChartData::Kind::Bar;
  c.flattened = solid && c.kind != ChartData::Kind::Other && !c.depth;
  if (c.depth) {
    xml_node view = chart.child("c:view3D");
    c.rotX = std::clamp(view.child("c:rotX").attribute("val").as_int(15), -90, 90);
    c.rotY = std::clamp(view.child("c:rotY").attribute("val").as_int(20), 0, 360);
    c.depthPercent = std::clamp(view.child("c:depthPercent").attribute("val").as_int(100), 20, 2000);
    c.gapDepth = std::clamp(plot.child("c:gapDepth").attribute("val").as_int(150), 0, 500);
  }
  if (c.kind == ChartData::Kind::Other) return c;
  const bool pie = c.kind == ChartData::Kind::Pie || c.kind == ChartData::Kind::Doughnut;

  c.horizontal = std::string(plot.child("c:barDir").attribute("val").as_string("col")) == "bar";
  std::string grouping = plot.child("c:grouping").attribute("val").as_string("clustered");
  c.grouping = grouping == "stacked" ? ChartData::Grouping::Stacked
             : grouping == "percentStacked" ? ChartData::Grouping::PercentStacked : ChartData::Grouping::Clustered;
  c.varyColors = Val(plot.child("c:varyColors"), pie) && (pie || plot.select_nodes("c:ser").size() == 1);
  c.gapWidth = plot.child("c:gapWidth").attribute("val").as_int(150);
  c.overlap = plot.child("c:overlap").attribute("val").as_int(0);
  c.holeSize = plot.child("c:holeSize").attribute("val").as_int(50);
  c.firstSliceAngle = plot.child("c:firstSliceAng").attribute("val").as_int(0);
  const bool chartMarkers = Val(plot.child("c:marker"), false);
  std::string scatterStyle = plot.child("c:scatterStyle").attribute("val").as_string("marker");

  // Data labels: the plot's, overridden by the first series'.
  auto labels = [&](xml_node d) {
    if (!d) return;
    if (Val(d.child("c:delete"), false)) {
      c.showValue = c.showPercent = c.showCategory = false;
      return;
    }
    c.showValue = Val(d.child("c:showVal"), c.showValue);
    c.showPercent = Val(d.child("c:showPercent"), c.showPercent);
    c.showCategory = Val(d.child("c:showCatName"), c.showCategory);
    if (auto nf = d.child("c:numFmt")) c.numberFormat = nf.attribute("formatCode").as_string("General");
    TextProps(d.child("c:txPr"), pal, c.labelFont);
    if (xml_node pos = d.child("c:dLblPos")) c.labelPos = pos.attribute("val").as_string();
  };
  labels(plot.child("c:dLbls"));

  const int style = ChartStyle(space);
  const int seriesCount = static_cast<int>(plot.select_nodes("c:ser").size());
  int n = 0;
  for (auto ser : plot.children("c:ser")) {
    ChartSeries s;
    int idx = ser.child("c:idx").attribute("val").as_int(n);
    if (n == 0) labels(ser.child("c:dLbls"));
    auto name = Points(ser.child("c:tx"));
    s.name = !name.empty() ? name[0] : ser.child("c:tx").child_value("c:v");
    if (s.name.empty()) s.name = "Series" + std::to_string(n + 1);
    xml_node cat = ser.child(c.kind == ChartData::Kind::Scatter ? "c:xVal" : "c:cat");
    xml_node val = ser.child(c.kind == ChartData::Kind::Scatter ? "c:yVal" : "c:val");
    s.values = Numbers(val);
    if (n == 0) {
      if (c.kind == ChartData::Kind::Scatter) s.xs = Numbers(cat);
      else c.categories = Points(cat);
      // Categories cached as numbers (dates ...) show in their format.
      if (std::string code = CacheFormat(cat); !code.empty() && code != "General")
        for (std::string& text : c.categories) {
          char* end = nullptr;
          double v = std::strtod(text.c_str(), &end);
          if (!text.empty() && end && *end == 0) text = render::FormatNumber(v, code);
        }
      if (!CacheFormat(val).empty() && c.numberFormat == "General") c.numberFormat = CacheFormat(val);
    } else if (c.kind == ChartData::Kind::Scatter) {
      s.xs = Numbers(cat);
    }
    // A scatter series with texts for x values takes 1, 2, 3 ...
    for (size_t i = 0; i < s.xs.size(); ++i)
      if (!std::isfinite(s.xs[i])) s.xs[i] = static_cast<double>(i + 1);

    const bool lines = c.kind == ChartData::Kind::Line || c.kind == ChartData::Kind::Scatter;
    xml_node spPr = ser.child("c:spPr");
    std::optional<detail::ColorData> own = lines ? Solid(spPr.child("a:ln"), pal) : Solid(spPr, pal);
    if (!own && lines) own = Solid(spPr, pal);
    s.color = own.value_or(StyleColor(pal, style, idx, seriesCount));
    if (!lines) s.outline = Outline(spPr.child("a:ln"), pal);
    if (xml_node ln = spPr.child("a:ln"); lines && ln) {
      if (ln.attribute("w")) s.lineWidth = Pt(ln.attribute("w"));
      if (NoFill(ln)) s.line = false;
    }
    if (c.kind == ChartData::Kind::Scatter && scatterStyle == "marker" && !spPr.child("a:ln")) s.line = false;
    s.smooth = lines && Val(ser.child("c:smooth"), c.kind == ChartData::Kind::Scatter && scatterStyle.rfind("smooth", 0) == 0);
    if (lines) {
      xml_node m = ser.child("c:marker");
      std::string symbol = m.child("c:symbol").attribute("val").as_string();
      s.markers = m ? symbol != "none" : (chartMarkers || c.kind == ChartData::Kind::Scatter);
      if (auto mc = Solid(m.child("c:spPr"), pal); mc && s.markers) s.pointColors.assign(s.values.size(), *mc);
    }
    // Points in colours of their own: all of them in a chart whose points vary, then the
    // explicit ones (c:dPt).
    if (c.varyColors && (n == 0 || c.kind == ChartData::Kind::Doughnut))
      for (size_t i = 0; i < s.values.size(); ++i)
        s.pointColors.push_back(StyleColor(pal, style, static_cast<int>(i), static_cast<int>(s.values.size())));
    // A pie's slices moved out: all by the series' explosion, single ones by their own.
    if (pie) s.explosion.assign(s.values.size(), ser.child("c:explosion").attribute("val").as_int(0));
    for (auto dPt : ser.children("c:dPt")) {
      unsigned i = dPt.child("c:idx").attribute("val").as_uint(10000);
      if (i >= s.values.size()) continue;
      if (xml_node e = dPt.child("c:explosion"); pie && e) s.explosion[i] = e.attribute("val").as_int(0);
      if (s.pointColors.size() < s.values.size()) s.pointColors.resize(s.values.size());
      if (auto pc = Solid(dPt.child("c:spPr"), pal)) s.pointColors[i] = pc;
    }
    c.series.push_back(std::move(s));
    if (c.kind == ChartData::Kind::Pie) break;  // a pie shows its first series, a doughnut each as a ring
    ++n;
  }

  // Title: its own text, else the series' name when a single series has none.
  if (xml_node t = chart.child("c:title")) {
    c.title = RichText(t.first_element_by_path("c:tx/c:rich"));
    if (auto linked = Points(t.child("c:tx")); c.title.empty() && !linked.empty()) c.title = linked[0];  // from a cell
    if (c.title.empty() && c.series.size() == 1) c.title = c.series[0].name;
    if (c.title.empty()) c.title = "Chart Title";
    detail::FontData tf = c.font;
    tf.size = c.font.size * 1.4f;
    TextProps(t.child("c:txPr"), pal, tf);
    if (xml_node rp = t.first_element_by_path("c:tx/c:rich/a:p/a:pPr/a:defRPr"); rp && rp.attribute("sz"))
      tf.size = rp.attribute("sz").as_float() / 100;
    c.titleSize = tf.size;
  } else if (!Val(chart.child("c:autoTitleDeleted"), true) && c.series.size() == 1) {
    c.title = c.series[0].name;
    c.titleSize = c.font.size * 1.4f;
  }
  if (xml_node lg = chart.child("c:legend")) {
    c.legend = true;
    std::string pos = lg.child("c:legendPos").attribute("val").as_string("r");
    c.legendPos = pos.empty() ? 'r' : pos == "tr" ? 'r' : pos[0];
    TextProps(lg.child("c:txPr"), pal, c.font);
    for (auto e : lg.children("c:legendEntry"))
      if (Val(e.child("c:delete"), false)) c.hiddenEntries.push_back(e.child("c:idx").attribute("val").as_int(-1));
  }

  // Axes: hidden when deleted or without labels; the category axis's line and the value
  // axis's gridlines; how each runs and crosses the other. Only the drawn plot's own axes: a
  // combined chart's secondary ones are left out with its other plots.
  std::vector<std::string> plotAxes;
  for (auto id : plot.children("c:axId")) plotAxes.push_back(id.attribute("val").as_string());
  auto number = [](xml_node v) -> std::optional<double> {
    if (!v) return std::nullopt;
    double d = v.attribute("val").as_double(NAN);
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  };
  for (auto ax : area.children()) {
    std::string name = ax.name();
    if (name != "c:catAx" && name != "c:valAx" && name != "c:dateAx") continue;
    if (xml_node id = ax.child("c:axId");
        id && !plotAxes.empty() &&
        std::find(plotAxes.begin(), plotAxes.end(), id.attribute("val").as_string()) == plotAxes.end())
      continue;
    bool shown = !Val(ax.child("c:delete"), false) &&
                 std::string(ax.child("c:tickLblPos").attribute("val").as_string("nextTo")) != "none";
    // A scatter chart's first value axis runs along x and stands in for the category axis.
    bool isValue = name == "c:valAx" && !(c.kind == ChartData::Kind::Scatter && ax == area.child("c:valAx"));
    std::string axisTitle;
    if (xml_node t = ax.child("c:title"); t && !Val(ax.child("c:delete"), false)) {
      axisTitle = RichText(t.first_element_by_path("c:tx/c:rich"));
      // In the size and colour of its text (c:tx/c:rich), else of its own text properties.
      TextProps(t.child("c:txPr"), pal, c.axisTitleFont);
      TextProps(t.first_element_by_path("c:tx/c:rich"), pal, c.axisTitleFont);
    }
    (isValue ? c.valueTitle : c.categoryTitle) = axisTitle;
    render::ChartAxis& layout = isValue ? c.value : c.category;
    layout.reversed = std::string(ax.first_element_by_path("c:scaling/c:orientation").attribute("val").as_string()) ==
                      "maxMin";
    if (auto at = number(ax.child("c:crossesAt"))) {
      layout.crosses = render::ChartAxis::Crosses::At;
      layout.crossesAt = *at;
    } else {
      std::string crosses = ax.child("c:crosses").attribute("val").as_string("autoZero");
      layout.crosses = crosses == "min"   ? render::ChartAxis::Crosses::Min
                     : crosses == "max" ? render::ChartAxis::Crosses::Max
                                        : render::ChartAxis::Crosses::AutoZero;
    }
    std::string labelPos = ax.child("c:tickLblPos").attribute("val").as_string("nextTo");
    layout.labels = labelPos == "low"    ? render::ChartAxis::Labels::Low
                  : labelPos == "high" ? render::ChartAxis::Labels::High
                                       : render::ChartAxis::Labels::NextTo;
    if (name == "c:valAx") {  // bounds and step of an axis of values (a scatter's x axis too)
      layout.min = number(ax.child("c:scaling").child("c:min"));
      layout.max = number(ax.child("c:scaling").child("c:max"));
      layout.step = number(ax.child("c:majorUnit"));
    }
    if (isValue) {
      c.valueAxis = shown;
      if (xml_node g = ax.child("c:majorGridlines")) {
        c.gridlines = true;
        c.gridColor = Solid(g.child("c:spPr").child("a:ln"), pal);
        if (NoFill(g.child("c:spPr").child("a:ln"))) c.gridlines = false;
      }
      if (xml_node nf = ax.child("c:numFmt"); nf && !nf.attribute("sourceLinked").as_bool(false))
        c.numberFormat = nf.attribute("formatCode").as_string("General");
    } else {
      c.categoryAxis = shown;
      xml_node ln = ax.child("c:spPr").child("a:ln");
      if (!NoFill(ln) && !Val(ax.child("c:delete"), false))
        c.axisLine = Solid(ln, pal).value_or(detail::ColorData{RGB(134, 134, 134), 0});
    }
    if (shown) TextProps(ax.child("c:txPr"), pal, c.font);
  }
  if (pie) c.categoryAxis = c.valueAxis = false;

  // The plot's box when laid out by hand (fractions of the chart; its inner box or the box
  // with its labels, which is taken as it is).
  if (xml_node ml = area.child("c:layout").child("c:manualLayout")) {
    auto v = [&](const char* key) { return ml.child(key).attribute("val").as_double(NAN); };
    std::array<double, 4> box = {v("c:x"), v("c:y"), v("c:w"), v("c:h")};
    bool edge = std::string(ml.child("c:xMode").attribute("val").as_string("factor")) == "edge";
    if (edge && std::isfinite(box[0] + box[1] + box[2] + box[3]) && box[2] > 0 && box[3] > 0 &&
        std::string(ml.child("c:layoutTarget").attribute("val").as_string("outer")) == "inner")
      c.plotBox = box;
  }
  c.plotFill = fillOf(area.child("c:spPr"));
  c.plotBorder = Outline(area.child("c:spPr").child("a:ln"), pal);
  c.background = fillOf(space.child("c:spPr"));
  c.border = Outline(space.child("c:spPr").child("a:ln"), pal);
  return c;
}

// A chart frame: a box that draws the chart of its part. A chart part that is missing or not a
// chart draws nothing and is noted; a kind not drawn draws a grey box and is noted.
std::shared_ptr<ppt::Shape> Reader::ChartFrame(const Sheet& sheet, xml_node data, Shapes& shapes, float l, float t,
                                               float w, float h) {
  const Relationships& rels = pkg_.Rels(sheet.part);
  auto rel = rels.find(data.child("c:chart").attribute("r:id").as_string());
  if (rel == rels.end() || rel->second.external || !pkg_.Has(rel->second.target)) {
    if (auto pic = FramePicture(sheet, data, shapes, l, t, w, h)) return pic;
    Note("chart not drawn: its part is missing");
    return nullptr;
  }
  // A chart part that can't be read costs the chart only, not the deck.
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = pkg_.Xml(rel->second.target);
  } catch (const std::runtime_error&) {
    Note("chart not drawn: its part \"" + rel->second.target + "\" is not readable");
    return nullptr;
  }
  xml_node space = doc->child("c:chartSpace");
  if (!space) {
    Note("chart not drawn: \"" + rel->second.target + "\" is not a chart");
    return nullptr;
  }
  // Its fills' pictures are the chart part's.
  const std::string part = rel->second.target;
  auto chart = std::make_shared<render::ChartData>(ReadChart(
      space, pal_, theme_.minorFont, [&](xml_node spPr, detail::FillData& f) { return ReadFill(spPr, part, f); }));
  if (chart->kind == render::ChartData::Kind::Other) Note("chart not drawn: a " + chart->kindName + " chart");
  for (const std::string& kind : chart->leftOut) Note("chart drawn in part: its " + kind + " plot is left out");
  if (chart->flattened)
    Note("chart drawn flat: a 3-D " + chart->kindName.substr(0, chart->kindName.size() - 2) + " chart");
  auto s = shapes.AddShape(msoShapeRectangle, l, t, w, h);
  auto& d = s->data();
  d.type = msoChart;  // a chart, as the program's object model calls it, with no text of its own
  d.hasTextFrame = false;
  d.fill.visible = false;
  d.line.visible = false;
  d.chart = std::move(chart);
  return s;
}

}  // namespace ppt::pptx
