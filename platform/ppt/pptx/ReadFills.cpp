// Fills, outlines and backgrounds of shapes and sheets.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/ppt/pptx/Reader.h"
#include "platform/ppt/render/SlideRenderer.h"

namespace ppt::pptx {

namespace {

// a:grpFill counts as a fill here, but ReadFillElement has no case for it and returns false.
bool IsFill(const std::string& name) {
  return name == "a:noFill" || name == "a:solidFill" || name == "a:gradFill" || name == "a:blipFill" ||
         name == "a:pattFill" || name == "a:grpFill";
}

// The n-th fill element (from 0) of a theme's style list, or none.
xml_node NthFill(xml_node list, int n) {
  // Fill children are counted from 0, skipping others: n 2 gives the third fill.
  if (n < 0) return {};
  for (auto c : list.children()) {
    if (!IsFill(c.name())) continue;
    if (n-- == 0) return c;
  }
  return {};
}

int32_t PatternOf(const std::string& prst) {
  static const std::map<std::string, int32_t> m = {
      {"pct5", msoPattern5Percent},       {"pct10", msoPattern10Percent},     {"pct20", msoPattern20Percent},
      {"pct25", msoPattern25Percent},     {"pct30", msoPattern30Percent},     {"pct40", msoPattern40Percent},
      {"pct50", msoPattern50Percent},     {"pct60", msoPattern60Percent},     {"pct70", msoPattern70Percent},
      {"pct75", msoPattern75Percent},     {"pct80", msoPattern80Percent},     {"pct90", msoPattern90Percent},
      {"horz", msoPatternHorizontal},     {"vert", msoPatternVertical},       {"ltHorz", msoPatternLightHorizontal},
      {"ltVert", msoPatternLightVertical}, {"dkHorz", msoPatternDarkHorizontal}, {"dkVert", msoPatternDarkVertical},
      {"narHorz", msoPatternNarrowHorizontal}, {"narVert", msoPatternNarrowVertical},
      {"dnDiag", msoPatternDownwardDiagonal}, {"upDiag", msoPatternUpwardDiagonal},
      {"ltDnDiag", msoPatternLightDownwardDiagonal}, {"ltUpDiag", msoPatternLightUpwardDiagonal},
      {"dkDnDiag", msoPatternDarkDownwardDiagonal}, {"dkUpDiag", msoPatternDarkUpwardDiagonal},
      {"wdDnDiag", msoPatternWideDownwardDiagonal}, {"wdUpDiag", msoPatternWideUpwardDiagonal},
      {"cross", msoPatternCross},         {"diagCross", msoPatternDiagonalCross}, {"smGrid", msoPatternSmallGrid},
      {"lgGrid", msoPatternLargeGrid},    {"smCheck", msoPatternSmallCheckerBoard},
      {"lgCheck", msoPatternLargeCheckerBoard}, {"trellis", msoPatternTrellis},
      {"dotDmnd", msoPatternDottedDiamond}, {"horzBrick", msoPatternHorizontalBrick}};
  auto it = m.find(prst);
  // An unknown preset gives 50 percent; a missing preset is read as "pct5".
  return it == m.end() ? msoPattern50Percent : it->second;
}

}  // namespace

// Only the first fill child counts; later ones are ignored.
bool Reader::ReadFill(xml_node holder, const std::string& part, detail::FillData& f) {
  for (auto c : holder.children())
    if (IsFill(c.name())) return ReadFillElement(c, part, f);
  return false;
}

bool Reader::ReadFillElement(xml_node e, const std::string& part, detail::FillData& f) {
  std::string name = e.name();
  if (name == "a:noFill") {
    f.visible = false;
    return true;
  }
  if (name == "a:solidFill") {
    f.visible = true;
    f.type = msoFillSolid;
    if (auto c = pal_.Color(e)) f.foreColor = *c;
    // The alpha is looked for on the colour element: val 60000 gives transparency 1 - 0.6 = 0.4.
    if (auto a = e.first_child().child("a:alpha")) f.transparency = 1.0f - a.attribute("val").as_float() / 100000.0f;
    return true;
  }
  if (name == "a:gradFill") {
    f.visible = true;
    f.type = msoFillGradient;
    std::vector<std::pair<int, detail::ColorData>> stops;
    for (auto gs : e.child("a:gsLst").children("a:gs"))
      if (auto c = pal_.Color(gs)) stops.emplace_back(gs.attribute("pos").as_int(), *c);
    // Only the stops of lowest and highest position are kept, as fore and back colour; middle
    // stops are dropped.
    std::sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (!stops.empty()) {
      f.foreColor = stops.front().second;
      f.backColor = stops.back().second;
    }
    // A linear gradient's angle is in 60000ths of a degree, clockwise from left to right.
    if (auto lin = e.child("a:lin")) f.gradientAngle = lin.attribute("ang").as_float(5400000.0f) / 60000.0f;
    return true;
  }
  if (name == "a:blipFill") {
    f.visible = true;
    f.type = msoFillPicture;
    f.picture = BlipData(e.child("a:blip"), part, "picture fill");
    if (auto two = pal_.Colors(e.child("a:blip").child("a:duotone")); two.size() == 2 && f.picture) {
      // Recoloured pictures are cached by picture and the two colours, so each recolouring is made
      // once; a failed one keeps the original picture.
      auto& recoloured = duotones_[{f.picture, two[0].rgb, two[1].rgb}];
      if (!recoloured) recoloured = render::Duotone(f.picture, two[0].rgb, two[1].rgb);
      if (recoloured) f.picture = recoloured;
    }
    f.textureTile = false;
    f.textureScaleX = f.textureScaleY = 1.0f;
    if (xml_node tile = e.child("a:tile")) {
      f.textureTile = true;
      // sx 50000 gives 0.5; scales are held to 0.01-100.
      f.textureScaleX = std::clamp(tile.attribute("sx").as_float(100000.0f) / 100000.0f, 0.01f, 100.0f);
      f.textureScaleY = std::clamp(tile.attribute("sy").as_float(100000.0f) / 100000.0f, 0.01f, 100.0f);
    }
    return true;
  }
  if (name == "a:pattFill") {
    f.visible = true;
    f.type = msoFillPatterned;
    f.pattern = PatternOf(e.attribute("prst").as_string("pct5"));
    if (auto c = pal_.Color(e.child("a:fgClr"))) f.foreColor = *c;
    if (auto c = pal_.Color(e.child("a:bgClr"))) f.backColor = *c;
    return true;
  }
  return false;
}

// Example: idx 3 is the third fill style (NthFill 2), idx 1002 the second background fill style.
// Without a theme document, or for idx 0, no style is found and false is returned.
bool Reader::StyleFill(int idx, std::optional<detail::ColorData> color, detail::FillData& f) {
  // 1-999 pick from the theme's fill styles, 1001 and up from its background fill styles.
  xml_node fmt = themeDoc_ ? themeDoc_->child("a:theme").child("a:themeElements").child("a:fmtScheme") : xml_node();
  xml_node style = idx > 1000 ? NthFill(fmt.child("a:bgFillStyleLst"), idx - 1001)
                              : NthFill(fmt.child("a:fillStyleLst"), idx - 1);
  return style && WithPlaceholderColor(color, [&] { return ReadFillElement(style, themePart_, f); });
}

bool Reader::ReadBackground(xml_node bg, const std::string& part, detail::FillData& f) {
  if (!bg) return false;
  if (auto pr = bg.child("p:bgPr")) return ReadFill(pr, part, f);
  // A style reference that finds no theme fill still gives a solid fill, in the reference's own
  // colour when it has one.
  if (auto ref = bg.child("p:bgRef")) {
    auto color = pal_.Color(ref);
    if (StyleFill(ref.attribute("idx").as_int(), color, f)) return true;
    f.visible = true;
    f.type = msoFillSolid;
    if (color) f.foreColor = *color;
    return true;
  }
  return false;
}

// The sheet and then each parent is tried, and the first background read wins; with none, a solid
// fill in the scheme's bg1, marked ppBackground.
void Reader::Background(const Sheet& sheet, detail::FillData& f) {
  for (const Sheet* s = &sheet; s; s = s->parent)
    if (ReadBackground(s->root.child("p:cSld").child("p:bg"), s->part, f)) return;
  f.visible = true;
  f.type = msoFillSolid;
  if (auto c = pal_.Scheme("bg1")) f.foreColor = {*c, ppBackground};
}

// Only noFill, solidFill and the width are read; another fill leaves visibility as it was.
void Reader::ReadLine(xml_node ln, detail::LineData& l) {
  if (!ln) return;
  if (ln.child("a:noFill")) l.visible = false;
  if (auto s = ln.child("a:solidFill")) {
    l.visible = true;
    if (auto c = pal_.Color(s)) l.foreColor = *c;
  }
  if (auto w = ln.attribute("w")) l.weight = Pt(w);
}

void Reader::StyleRefs(xml_node style, ppt::Shape::Data& d) {
  if (!style) return;
  // The theme's styles by index, in the reference's colour (their "phClr"); index 0 is none.
  if (auto f = style.child("a:fillRef"); f && f.attribute("idx").as_int() > 0) {
    auto color = pal_.Color(f);
    if (!StyleFill(f.attribute("idx").as_int(), color, d.fill)) {
      d.fill.visible = true;
      d.fill.type = msoFillSolid;
      if (color) d.fill.foreColor = *color;
    }
  }
  if (auto l = style.child("a:lnRef"); l && l.attribute("idx").as_int() > 0) {
    auto color = pal_.Color(l);
    d.line.visible = true;
    if (color) d.line.foreColor = *color;
    xml_node fmt = themeDoc_ ? themeDoc_->child("a:theme").child("a:themeElements").child("a:fmtScheme") : xml_node();
    int n = l.attribute("idx").as_int();
    // idx counts the a:ln entries from 1: idx 2 skips the first and reads the second. An index
    // past the list leaves the line visible in the reference's colour only.
    for (auto ln : fmt.child("a:lnStyleLst").children("a:ln")) {
      if (--n > 0) continue;
      WithPlaceholderColor(color, [&] {
        ReadLine(ln, d.line);
        return true;
      });
      break;
    }
  }
}

}  // namespace ppt::pptx
