// Charts read from their parts' cached values, and the chart frames of the charts deck.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/Charts.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;
using render::ChartData;

// Fixture for reading chart XML. It builds a small theme and colour map and points the palette at
// them, so scheme colours in the tests resolve without a deck: accent1 to accent3, and bg1 through
// the map to lt1.
class Charts : public ppt_test::ModelTest {
 protected:
  // pal_ keeps the addresses of theme_ and map_, so those members must stay alive for as long as
  // any Read runs. Being fixture members, they do.
  void SetUp() override {
    ModelTest::SetUp();
    // Only three accents are given. Accent3 is a grey, which lets a test tell an accent2 shade
    // from accent3 at a glance.
    theme_.colors = {{"dk1", RGB(0, 0, 0)},        {"lt1", RGB(255, 255, 255)}, {"accent1", RGB(68, 114, 196)},
                     {"accent2", RGB(237, 125, 49)}, {"accent3", RGB(165, 165, 165)}};
    // bg1 maps to lt1, so the pie test's schemeClr bg1 override comes out white (255, 255, 255).
    map_ = {{"tx1", "dk1"}, {"bg1", "lt1"}};
    pal_.theme = &theme_;
    pal_.map = &map_;
  }
  // Wraps a plot area into a whole c:chartSpace. The style XML (a c:style or an
  // mc:AlternateContent) goes before c:chart, and chartRest goes after c:plotArea inside c:chart,
  // where titles, legends and c:autoTitleDeleted live. Each call replaces doc_'s contents.
  ChartData Read(const std::string& plotArea, const std::string& chartRest = "", const std::string& style = "") {
    std::string xml = "<c:chartSpace xmlns:c='c' xmlns:a='a'>" + style + "<c:chart><c:plotArea>" + plotArea +
                      "</c:plotArea>" + chartRest + "</c:chart></c:chartSpace>";
    // A load failure is only recorded, and ReadChart still runs. A malformed test string therefore
    // shows as both this failure and wrong fields.
    EXPECT_TRUE(doc_.load_string(xml.c_str()));
    // No fill reader is passed here, so picture fills are not resolved. The 3-D test relies on
    // this when it expects no plot fill for an a:blipFill.
    return pptx::ReadChart(doc_.child("c:chartSpace"), pal_, "Liberation Sans");
  }
  // Builds one c:ser whose colour and name lookups go by its c:idx. The `more` XML goes right
  // after c:tx, where spPr, markers, dPt, dLbls or smooth belong. Categories declare three points
  // but cache only 0 and 2, so the reader must fill index 1 with an empty text.
  static std::string Series(int idx, const std::string& name, const std::string& values, const std::string& more = "") {
    return "<c:ser><c:idx val='" + std::to_string(idx) + "'/><c:tx><c:strRef><c:strCache><c:pt idx='0'><c:v>" + name +
           "</c:v></c:pt></c:strCache></c:strRef></c:tx>" + more +
           "<c:cat><c:strRef><c:strCache><c:ptCount val='3'/><c:pt idx='0'><c:v>A</c:v></c:pt><c:pt idx='2'>"
           "<c:v>C</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache><c:ptCount val='3'/>" +
           values + "</c:numCache></c:numRef></c:val></c:ser>";
  }
  pptx::Theme theme_;
  pptx::ColorMap map_;
  pptx::Palette pal_;
  pugi::xml_document doc_;
};

// Points 0 and 2 only. Against the ptCount of 3 that Series declares, this reads as {1.5, gap, 4}.
const char* kValues = "<c:pt idx='0'><c:v>1.5</c:v></c:pt><c:pt idx='2'><c:v>4</c:v></c:pt>";

TEST_F(Charts, BarSeriesTakeTheirCachedPointsAndExplicitOrAccentColours) {
  // barDir 'bar' means horizontal bars. The series carry c:idx 0, 1 and 7, so colours are chosen
  // by idx and not by position in the plot.
  ChartData c = Read("<c:barChart><c:barDir val='bar'/><c:grouping val='stacked'/>" +
                     Series(0, "North", kValues, "<c:spPr><a:solidFill><a:srgbClr val='FF0000'/></a:solidFill></c:spPr>") +
                     Series(1, "South", kValues) + Series(7, "East", kValues) + "</c:barChart>");
  EXPECT_EQ(c.kind, ChartData::Kind::Bar);
  EXPECT_TRUE(c.horizontal);
  EXPECT_EQ(c.grouping, ChartData::Grouping::Stacked);
  // The category count comes from ptCount, and the uncached index 1 becomes an empty text.
  EXPECT_EQ(c.categories, (std::vector<std::string>{"A", "", "C"}));
  ASSERT_EQ(c.series.size(), 3u);
  EXPECT_EQ(c.series[0].name, "North");
  ASSERT_EQ(c.series[0].values.size(), 3u);
  EXPECT_DOUBLE_EQ(c.series[0].values[0], 1.5);
  EXPECT_TRUE(std::isnan(c.series[0].values[1]));  // a gap stays a gap, not a zero
  EXPECT_EQ(c.series[0].color.rgb, RGB(255, 0, 0));
  EXPECT_EQ(c.series[1].color.rgb, RGB(237, 125, 49));  // by its index: accent2
  // The seventh series and on go round the accents again, darker.
  EXPECT_EQ(c.series[2].color.rgb, RGB(158, 72, 14));
  // With no c:varyColors, no c:legend and no c:title in the XML, each of these takes its default.
  EXPECT_FALSE(c.varyColors);
  EXPECT_FALSE(c.legend);
  EXPECT_TRUE(c.title.empty());
}

TEST_F(Charts, PiePointsVaryWithTheirOwnOverridesAndTheSeriesNameIsTheTitle) {
  // A series-level explosion of 5 applies to every point, and the c:dPt for point 1 overrides both
  // its explosion and its fill. The legend hides entry 2, while entry 0's delete val='0' leaves it
  // shown.
  ChartData c = Read("<c:pieChart><c:varyColors val='1'/>" +
                         Series(0, "Hours", kValues,
                                "<c:explosion val='5'/><c:dPt><c:idx val='1'/><c:explosion val='20'/><c:spPr><a:solidFill>"
                                "<a:schemeClr val='bg1'/></a:solidFill></c:spPr></c:dPt><c:dLbls><c:numFmt formatCode='0%' sourceLinked='0'/>"
                                "<c:showPercent val='1'/></c:dLbls>") +
                         Series(1, "Ignored", kValues) + "</c:pieChart>",
                     "<c:autoTitleDeleted val='0'/><c:legend><c:legendPos val='b'/><c:legendEntry><c:idx val='2'/>"
                     "<c:delete val='1'/></c:legendEntry><c:legendEntry><c:idx val='0'/><c:delete val='0'/>"
                     "</c:legendEntry></c:legend>");
  EXPECT_EQ(c.kind, ChartData::Kind::Pie);
  ASSERT_EQ(c.series.size(), 1u);  // a pie shows its first series
  ASSERT_EQ(c.series[0].pointColors.size(), 3u);
  // Without an override, point colours follow the point index: 0 gets accent1, 1 would get
  // accent2, 2 gets accent3.
  EXPECT_EQ(c.series[0].pointColors[0]->rgb, RGB(68, 114, 196));
  EXPECT_EQ(c.series[0].pointColors[1]->rgb, RGB(255, 255, 255));
  EXPECT_EQ(c.series[0].pointColors[2]->rgb, RGB(165, 165, 165));
  // Worked: the series default 5 goes to points 0 and 2, and the dPt sets point 1 to 20, giving
  // {5, 20, 5}.
  EXPECT_EQ(c.series[0].explosion, (std::vector<int32_t>{5, 20, 5}));
  EXPECT_TRUE(c.showPercent);
  EXPECT_FALSE(c.showValue);
  // The dLbls give no c:dLblPos, so the label position stays empty.
  EXPECT_EQ(c.labelPos, "");
  // The title is not deleted and no c:title is given, so the single shown series' name becomes the
  // title.
  EXPECT_EQ(c.title, "Hours");
  EXPECT_TRUE(c.legend);
  EXPECT_EQ(c.legendPos, 'b');
  // Only legend entries with delete val='1' are listed. Entry 0 is present but kept.
  EXPECT_EQ(c.hiddenEntries, (std::vector<int32_t>{2}));

  // A doughnut keeps every series, a ring each, its points in the same colours.
  ChartData d = Read("<c:doughnutChart><c:varyColors val='1'/>" + Series(0, "In", kValues) + Series(1, "Out", kValues) +
                     "<c:holeSize val='60'/></c:doughnutChart>");
  EXPECT_EQ(d.kind, ChartData::Kind::Doughnut);
  ASSERT_EQ(d.series.size(), 2u);
  ASSERT_EQ(d.series[1].pointColors.size(), 3u);
  // The outer ring's third point gets accent3 just as the first ring's does: point colours follow
  // the point index, not the series.
  EXPECT_EQ(d.series[1].pointColors[2]->rgb, RGB(165, 165, 165));
  EXPECT_EQ(d.holeSize, 60);
}

TEST_F(Charts, LinesMarkersAxesAndKindsNotDrawn) {
  // Series A turns its markers off, and series B sets none, so B falls back to the chart-level
  // c:marker. The value axis carries gridlines, a rich-text title at sz 1400 and its own number
  // format. The category axis is deleted, and chartRest adds an empty c:title.
  ChartData line = Read("<c:lineChart>" +
                        Series(0, "A", kValues, "<c:marker><c:symbol val='none'/></c:marker>") +
                        Series(1, "B", kValues, "<c:spPr><a:ln w='12700'><a:solidFill><a:srgbClr val='00FF00'/>"
                                                "</a:solidFill></a:ln></c:spPr><c:smooth val='1'/>") +
                        "<c:marker val='1'/></c:lineChart><c:catAx><c:delete val='1'/></c:catAx>"
                        "<c:valAx><c:majorGridlines/><c:title><c:tx><c:rich><a:p><a:pPr><a:defRPr sz='1400'/></a:pPr>"
                        "<a:r><a:t>Visitors</a:t></a:r></a:p>"
                        "</c:rich></c:tx></c:title><c:numFmt formatCode='0.0' sourceLinked='0'/></c:valAx>",
                        "<c:title/>");
  // A title taken from a cell reference reads its cached text. The c:f formula itself is not what
  // is shown.
  ChartData linked = Read("<c:barChart>" + Series(0, "A", kValues) + "</c:barChart>",
                          "<c:title><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:pt idx='0'><c:v>From a cell"
                          "</c:v></c:pt></c:strCache></c:strRef></c:tx></c:title>");
  EXPECT_EQ(linked.title, "From a cell");
  EXPECT_EQ(line.kind, ChartData::Kind::Line);
  EXPECT_FALSE(line.series[0].markers);
  EXPECT_TRUE(line.series[1].markers);  // the chart's markers where the series sets none
  EXPECT_EQ(line.series[1].color.rgb, RGB(0, 255, 0));
  // The a:ln w is in EMU at 12700 per point, so 12700 gives 1 pt. The line's solid fill, not an
  // accent, is the series colour.
  EXPECT_FLOAT_EQ(line.series[1].lineWidth, 1.0f);
  EXPECT_FALSE(line.series[0].smooth);
  EXPECT_TRUE(line.series[1].smooth);
  EXPECT_FALSE(line.categoryAxis);
  EXPECT_TRUE(line.valueAxis);
  EXPECT_TRUE(line.gridlines);
  // Only a numFmt with sourceLinked='0' is used here, and its formatCode is taken as written.
  EXPECT_EQ(line.numberFormat, "0.0");
  EXPECT_EQ(line.valueTitle, "Visitors");
  EXPECT_EQ(line.title, "Chart Title");  // two series and a title without text of its own
  // defRPr sz is in hundredths of a point: 1400 gives 14.
  EXPECT_FLOAT_EQ(line.axisTitleFont.size, 14);
  EXPECT_EQ(line.categoryTitle, "");

  // A combined chart draws its first plot and names the others; an axis's own bounds and step.
  ChartData combined = Read("<c:barChart>" + Series(0, "A", kValues) + "</c:barChart><c:lineChart>" +
                            Series(1, "B", kValues) + "</c:lineChart><c:valAx><c:scaling><c:max val='10'/>"
                            "<c:min val='2'/></c:scaling><c:majorUnit val='4'/></c:valAx>");
  EXPECT_EQ(combined.kind, ChartData::Kind::Bar);
  EXPECT_EQ(combined.series.size(), 1u);
  EXPECT_EQ(combined.leftOut, (std::vector<std::string>{"line"}));
  EXPECT_EQ(combined.value.min, 2.0);
  EXPECT_EQ(combined.value.max, 10.0);
  EXPECT_EQ(combined.value.step, 4.0);
  // No spPr sits directly in the plot area, so the optional plot fill stays empty.
  EXPECT_FALSE(combined.plotFill);
  // A c:spPr that is a direct child of c:plotArea, after the plot, is the plot area's own fill.
  ChartData filled = Read("<c:barChart>" + Series(0, "A", kValues) +
                          "</c:barChart><c:spPr><a:solidFill><a:srgbClr val='C0C0C0'/></a:solidFill></c:spPr>");
  ASSERT_TRUE(filled.plotFill);
  EXPECT_EQ(filled.plotFill->foreColor.rgb, RGB(192, 192, 192));
  // An axis without c:max leaves its optional max unset rather than zero.
  EXPECT_FALSE(line.value.max);

  // A 3-D pie is drawn as a flat pie. `flattened` records this, and kindName keeps the element's
  // own name for notes.
  ChartData solid = Read("<c:pie3DChart><c:varyColors val='1'/>" + Series(0, "A", kValues) + "</c:pie3DChart>");
  EXPECT_EQ(solid.kind, ChartData::Kind::Pie);  // drawn flat
  EXPECT_TRUE(solid.flattened);
  EXPECT_EQ(solid.kindName, "pie3D");
  EXPECT_EQ(solid.series[0].pointColors.size(), 3u);
  EXPECT_FALSE(line.flattened);

  // Categories cached as dates show in their format.
  ChartData dated = Read(
      "<c:lineChart><c:ser><c:idx val='0'/><c:cat><c:numRef><c:numCache><c:formatCode>mmm-yy</c:formatCode>"
      "<c:pt idx='0'><c:v>43466</c:v></c:pt><c:pt idx='1'><c:v>43497</c:v></c:pt></c:numCache></c:numRef></c:cat>"
      "<c:val><c:numRef><c:numCache>" + std::string(kValues) + "</c:numCache></c:numRef></c:val></c:ser></c:lineChart>");
  EXPECT_EQ(dated.categories, (std::vector<std::string>{"Jan-19", "Feb-19"}));

  // A kind the renderer does not draw reads as Other, with kindName set for the note. An empty
  // plot area and a surface3D plot read as Other too.
  ChartData radar = Read("<c:radarChart>" + Series(0, "A", kValues) + "</c:radarChart>");
  EXPECT_EQ(radar.kind, ChartData::Kind::Other);
  EXPECT_EQ(radar.kindName, "radar");
  EXPECT_EQ(Read("").kind, ChartData::Kind::Other);
  EXPECT_EQ(Read("<c:surface3DChart>" + Series(0, "A", kValues) + "</c:surface3DChart>").kind, ChartData::Kind::Other);
}

TEST_F(Charts, AxesRunCrossAndPlaceTheirLabelsAsTheChartSetsThem) {
  using Axis = render::ChartAxis;
  // Each case puts its XML into one axis, the category axis or the value axis, and leaves the
  // other bare. The expected fields are those of the axis that got the XML.
  struct Case {
    const char* xml;  // within the category axis (the value axis when `value`)
    bool value;
    bool reversed;
    Axis::Crosses crosses;
    double at;
    Axis::Labels labels;
    bool shown;
    std::optional<double> min, max, step;
  };
  const Case cases[] = {
      {"", true, false, Axis::Crosses::AutoZero, 0, Axis::Labels::NextTo, true, {}, {}, {}},
      {"<c:scaling><c:orientation val='maxMin'/></c:scaling>", true, true, Axis::Crosses::AutoZero, 0,
       Axis::Labels::NextTo, true, {}, {}, {}},
      {"<c:scaling><c:orientation val='maxMin'/></c:scaling><c:crosses val='max'/>", false, true, Axis::Crosses::Max, 0,
       Axis::Labels::NextTo, true, {}, {}, {}},
      {"<c:tickLblPos val='low'/><c:crossesAt val='2.5'/>", false, false, Axis::Crosses::At, 2.5, Axis::Labels::Low,
       true, {}, {}, {}},
      {"<c:tickLblPos val='high'/><c:crosses val='min'/>", true, false, Axis::Crosses::Min, 0, Axis::Labels::High, true,
       {}, {}, {}},
      {"<c:tickLblPos val='none'/>", true, false, Axis::Crosses::AutoZero, 0, Axis::Labels::NextTo, false, {}, {}, {}},
      {"<c:scaling><c:orientation val='minMax'/><c:max val='60'/><c:min val='-10'/></c:scaling><c:majorUnit val='20'/>",
       true, false, Axis::Crosses::AutoZero, 0, Axis::Labels::NextTo, true, -10.0, 60.0, 20.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.xml);
    const std::string own = k.xml;
    // The plot's two c:axId entries tie it to the catAx with id 1 and the valAx with id 2.
    ChartData c = Read("<c:barChart>" + Series(0, "A", kValues) + "<c:axId val='1'/><c:axId val='2'/></c:barChart>"
                       "<c:catAx><c:axId val='1'/>" + (k.value ? "" : own) + "</c:catAx><c:valAx><c:axId val='2'/>" +
                       (k.value ? own : "") + "</c:valAx>");
    const Axis& a = k.value ? c.value : c.category;
    EXPECT_EQ(a.reversed, k.reversed);
    EXPECT_EQ(a.crosses, k.crosses);
    // Exact comparison is sound because each expected value is a literal copied straight from the
    // XML.
    EXPECT_EQ(a.crossesAt, k.at);
    EXPECT_EQ(a.labels, k.labels);
    EXPECT_EQ(k.value ? c.valueAxis : c.categoryAxis, k.shown);
    EXPECT_EQ(a.min, k.min);
    EXPECT_EQ(a.max, k.max);
    EXPECT_EQ(a.step, k.step);
  }

  // A combined chart's secondary axes, crossing at the far end, are not the drawn plot's.
  ChartData combined = Read("<c:barChart>" + Series(0, "A", kValues) +
                            "<c:axId val='1'/><c:axId val='2'/></c:barChart><c:lineChart>" + Series(1, "B", kValues) +
                            "<c:axId val='3'/><c:axId val='4'/></c:lineChart>"
                            "<c:catAx><c:axId val='1'/></c:catAx><c:valAx><c:axId val='2'/><c:majorUnit val='5'/>"
                            "</c:valAx><c:valAx><c:axId val='4'/><c:scaling><c:orientation val='maxMin'/></c:scaling>"
                            "<c:crosses val='max'/><c:majorUnit val='50'/></c:valAx><c:catAx><c:axId val='3'/>"
                            "<c:delete val='1'/></c:catAx>");
  EXPECT_FALSE(combined.value.reversed);
  EXPECT_EQ(combined.value.crosses, Axis::Crosses::AutoZero);
  EXPECT_EQ(combined.value.step, 5.0);
  EXPECT_TRUE(combined.categoryAxis);

  // A scatter chart's x axis is its first value axis, with bounds of its own.
  const std::string points = "<c:numRef><c:numCache>" + std::string(kValues) + "</c:numCache></c:numRef>";
  // A scatter series has xVal and yVal instead of cat and val, and its plot lists no axIds. The
  // first c:valAx becomes the category (x) axis and the second the value (y) axis.
  ChartData scatter = Read("<c:scatterChart><c:ser><c:idx val='0'/><c:xVal>" + points + "</c:xVal><c:yVal>" + points +
                           "</c:yVal></c:ser></c:scatterChart><c:valAx><c:scaling>"
                           "<c:orientation val='maxMin'/><c:max val='12'/><c:min val='0'/></c:scaling>"
                           "<c:crossesAt val='1'/><c:majorUnit val='3'/></c:valAx><c:valAx><c:crosses val='max'/>"
                           "</c:valAx>");
  EXPECT_TRUE(scatter.category.reversed);
  EXPECT_EQ(scatter.category.max, 12.0);
  EXPECT_EQ(scatter.category.step, 3.0);
  // c:crossesAt val='1' on the x axis gives Crosses::At, while the y axis gets Max from its own
  // c:crosses.
  EXPECT_EQ(scatter.category.crosses, Axis::Crosses::At);
  EXPECT_EQ(scatter.value.crosses, Axis::Crosses::Max);
  EXPECT_FALSE(scatter.value.max);
}

TEST_F(Charts, SeriesWithoutFillsTakeTheColoursOfTheChartsStyle) {
  // Reads three series with no fills under the given style XML and returns their colours in order.
  auto colours = [&](const std::string& style) {
    ChartData c = Read("<c:barChart>" + Series(0, "A", kValues) + Series(1, "B", kValues) + Series(2, "C", kValues) +
                       "</c:barChart>", "", style);
    std::vector<int32_t> out;
    for (const auto& s : c.series) out.push_back(s.color.rgb);
    return out;
  };
  // Adds the three 8-bit components, a rough brightness for comparing shades of one hue.
  auto sum = [](int32_t c) { return (c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255); };
  const std::vector<int32_t> accents = {RGB(68, 114, 196), RGB(237, 125, 49), RGB(165, 165, 165)};
  EXPECT_EQ(colours(""), accents);  // style 2 when none is set
  // Style 10 gives the same plain accents as the default, style 2.
  EXPECT_EQ(colours("<c:style val='10'/>"), accents);
  // In mc:AlternateContent the newer number is the choice, 100 more than the fallback's.
  EXPECT_EQ(colours("<mc:AlternateContent><mc:Choice><c14:style val='102'/></mc:Choice><mc:Fallback>"
                    "<c:style val='1'/></mc:Fallback></mc:AlternateContent>"),
            accents);
  // Style 3: shades of accent 1, the middle series in the accent itself.
  auto mono = colours("<c:style val='3'/>");
  EXPECT_EQ(mono[1], accents[0]);
  // The first series is darker than accent1 and the third lighter.
  EXPECT_LT(sum(mono[0]), sum(mono[1]));
  EXPECT_GT(sum(mono[2]), sum(mono[1]));
  // Style 1: greys from dark to light.
  auto greys = colours("<c:style val='1'/>");
  // A grey has all three components equal. The streamed value names the failing colour.
  for (int32_t g : greys) EXPECT_TRUE((g & 255) == ((g >> 8) & 255) && (g & 255) == ((g >> 16) & 255)) << g;
  EXPECT_LT(sum(greys[0]), sum(greys[1]));
  EXPECT_LT(sum(greys[1]), sum(greys[2]));
}

// The deck: columns, a line and a pie drawn in their series' colours; a radar chart is a grey
// box and a note.
TEST_F(Charts, TheChartsDeckDrawsItsChartsAndNotesTheKindItDoesNot) {
  auto p = Application::Running()->Presentations()->Open(std::string(QUILLON_FIXTURES) + "/charts.pptx", true, false,
                                                          false);
  auto count = [&](int slide, int32_t rgb) {
    // Each call renders the whole slide at 480 by 360 and counts pixels whose three components
    // each lie within 23 of the target. Antialiased edges near the colour count too.
    render::Picture pic = render::Draw(*p->Slides()->Item(slide), 480, 360);
    int n = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        int32_t c = pic.Rgb(x, y);
        n += std::abs((c & 255) - (rgb & 255)) < 24 && std::abs(((c >> 8) & 255) - ((rgb >> 8) & 255)) < 24 &&
             std::abs(((c >> 16) & 255) - ((rgb >> 16) & 255)) < 24;
      }
    return n;
  };
  // Shape 1 on the slide is the title, so the chart frame is item 2.
  auto frame = p->Slides()->Item(1)->Shapes()->Item(2);
  EXPECT_EQ(frame->Type(), msoChart);
  EXPECT_EQ(frame->Name(), "Chart 1");
  EXPECT_FALSE(frame->HasTextFrame());
  EXPECT_NEAR(frame->Left(), 36, 0.01f);
  EXPECT_NEAR(frame->Width(), 648, 0.01f);
  // These accents come from the deck's own theme, not the fixture's.
  const int32_t accent1 = RGB(79, 129, 189), accent2 = RGB(192, 80, 77), grey = RGB(217, 217, 217);
  EXPECT_GT(count(1, accent1), 1200);  // four columns
  EXPECT_GT(count(1, accent2), 1200);
  EXPECT_GT(count(2, accent2), 150);   // a line
  EXPECT_GT(count(3, RGB(127, 127, 127)), 4000);  // the slice coloured by hand
  // The radar chart on slide 4 is drawn as a grey box, so the box covers much of the 172800
  // pixels.
  EXPECT_GT(count(4, grey), 40000);
  ASSERT_EQ(p->Notes().size(), 1u);
  // The note names the slide whose chart was not drawn, and its text uses the kind's name.
  EXPECT_EQ(p->Notes()[0].slide, 4);
  EXPECT_EQ(p->Notes()[0].text, "chart not drawn: a radar chart");
  p->Close();
}

// A 3-D bar chart keeps its view and is drawn with depth; the chart's and plot's fills and
// outlines, and the bars' outlines, come from their c:spPr.
TEST_F(Charts, ThreeDBarsKeepTheirViewAndFillsAndOutlinesComeFromTheirProperties) {
  // Worked: a:ln w='25400' EMU divided by 12700 per point gives a 2 pt outline, in blue. The red
  // solid fill stays the series colour.
  const std::string outlined = "<c:spPr><a:solidFill><a:srgbClr val='FF0000'/></a:solidFill><a:ln w='25400'>"
                               "<a:solidFill><a:srgbClr val='0000FF'/></a:solidFill></a:ln></c:spPr>";
  // The plot area's spPr has a picture fill and a green outline. Read passes no fill reader, so
  // only the outline survives, as plotBorder.
  ChartData c = Read("<c:bar3DChart><c:barDir val='col'/>" + Series(0, "A", kValues, outlined) +
                     "<c:gapDepth val='50'/></c:bar3DChart><c:spPr><a:blipFill/><a:ln><a:solidFill>"
                     "<a:srgbClr val='00FF00'/></a:solidFill></a:ln></c:spPr>",
                     "");
  EXPECT_EQ(c.kind, ChartData::Kind::Bar);
  EXPECT_TRUE(c.depth);
  EXPECT_FALSE(c.flattened);
  // No c:view3D is present, so rotX, rotY and depthPercent take defaults. gapDepth is read from
  // the bar3DChart itself.
  EXPECT_EQ(c.rotX, 15);  // the presentation program's default view
  EXPECT_EQ(c.rotY, 20);
  EXPECT_EQ(c.depthPercent, 100);
  EXPECT_EQ(c.gapDepth, 50);
  ASSERT_TRUE(c.series[0].outline);
  EXPECT_EQ(c.series[0].outline->foreColor.rgb, RGB(0, 0, 255));
  EXPECT_FLOAT_EQ(c.series[0].outline->weight, 2);
  EXPECT_FALSE(c.plotFill);  // a picture, and no reader of pictures was given
  ASSERT_TRUE(c.plotBorder);
  EXPECT_EQ(c.plotBorder->foreColor.rgb, RGB(0, 255, 0));

  // Here the view3D sets all three view values, the plot area has a picture fill, and the chart
  // space has an explicit noFill.
  std::string xml = "<c:chartSpace xmlns:c='c' xmlns:a='a'><c:chart><c:view3D><c:rotX val='30'/><c:rotY val='40'/>"
                    "<c:depthPercent val='200'/></c:view3D><c:plotArea><c:bar3DChart>" + Series(0, "A", kValues) +
                    "</c:bar3DChart><c:spPr><a:blipFill/></c:spPr></c:plotArea></c:chart><c:spPr><a:noFill/>"
                    "</c:spPr></c:chartSpace>";
  ASSERT_TRUE(doc_.load_string(xml.c_str()));
  std::vector<std::string> asked;
  // The fill reader is called with each spPr that needs one and fills in FillData. Returning true
  // marks the fill as read. It records which fill element it was asked about.
  ChartData read = pptx::ReadChart(doc_.child("c:chartSpace"), pal_, "Liberation Sans",
                                   [&](pugi::xml_node spPr, detail::FillData& f) {
                                     asked.push_back(spPr.first_child().name());
                                     // An a:noFill reports an invisible fill, which is why the
                                     // chart space ends with no background.
                                     f.visible = !spPr.child("a:noFill");
                                     f.type = spPr.child("a:blipFill") ? msoFillPicture : msoFillSolid;
                                     return true;
                                   });
  EXPECT_EQ(read.rotX, 30);
  EXPECT_EQ(read.rotY, 40);
  EXPECT_EQ(read.depthPercent, 200);
  ASSERT_TRUE(read.plotFill);
  EXPECT_EQ(read.plotFill->type, msoFillPicture);
  EXPECT_FALSE(read.background);  // no fill
  // The plot area's spPr is asked before the chart space's. The series carries no spPr, so it is
  // not asked.
  EXPECT_EQ(asked, (std::vector<std::string>{"a:blipFill", "a:noFill"}));
  // Only the 3-D bar kind gets depth in these tests: a 3-D line does not.
  EXPECT_FALSE(Read("<c:line3DChart>" + Series(0, "A", kValues) + "</c:line3DChart>").depth);
}

// The chart-fills deck: a chart area filled with a picture of the chart part's own, outlined
// bars; columns in depth with their sides in darker shades of their colour.
TEST_F(Charts, PictureFilledChartsAndColumnsInDepth) {
  auto p = Application::Running()->Presentations()->Open(std::string(QUILLON_FIXTURES) + "/chart-fills.pptx", true,
                                                          false, false);
  // Shape 2 of slide 1 is the chart frame, and its model carries the parsed ChartData.
  auto chart = p->Slides()->Item(1)->Shapes()->Item(2)->data().chart;
  ASSERT_TRUE(chart);
  ASSERT_TRUE(chart->background);
  EXPECT_EQ(chart->background->type, msoFillPicture);
  // The deck's own fill reader resolves the chart part's picture, unlike Read here.
  EXPECT_TRUE(chart->background->picture);
  EXPECT_FALSE(chart->plotFill);  // the plot is not filled: the picture shows through it
  ASSERT_TRUE(chart->border);
  render::Picture pic = render::Draw(*p->Slides()->Item(1), 720, 540);
  for (auto [x, y] : {std::pair{40, 260}, std::pair{360, 150}}) {  // the beach's sky, as JPEG rounds it
    const int32_t sky = pic.Rgb(x, y);
    // Each of the three 8-bit components must be within 2 of the expected sky colour.
    for (int shift : {0, 8, 16}) EXPECT_NEAR((sky >> shift) & 255, (RGB(120, 180, 235) >> shift) & 255, 2) << x;
  }

  auto depth = p->Slides()->Item(2)->Shapes()->Item(2)->data().chart;
  ASSERT_TRUE(depth);
  EXPECT_TRUE(depth->depth);
  render::Picture columns = render::Draw(*p->Slides()->Item(2), 720, 540);
  const int32_t accent1 = RGB(79, 129, 189);
  // `front` counts exact accent1 pixels, the columns' fronts. `side` counts shaded faces.
  int front = 0, side = 0;
  for (int y = 0; y < columns.height; ++y)
    for (int x = 0; x < columns.width; ++x) {
      int32_t c = columns.Rgb(x, y);
      front += c == accent1;
      // Worked: the first component must drop below accent1's 79, and the third must stay more
      // than 60 above the first.
      side += c != accent1 && (c & 255) < 79 && ((c >> 16) & 255) > (c & 255) + 60;  // darker, still blue
    }
  EXPECT_GT(front, 3000);
  EXPECT_GT(side, 300);
  EXPECT_TRUE(p->Notes().empty());  // nothing drawn flat
  p->Close();
}

}  // namespace
