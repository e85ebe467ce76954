// Text styles of an Open XML deck: the values one level of a list style may set, merged from
// the presentation's default text style down to a run, and the theme that resolves colours
// and fonts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/ppt/Data.h"

namespace ppt::pptx {

struct Theme {
  std::map<std::string, int32_t> colors;  // "dk1", "lt1", "accent1" ... as RGB values
  std::string majorFont = "Arial", minorFont = "Arial";
  // The typefaces for east-Asian and complex-script text; "" where the theme names none, so
  // that the text takes whichever installed face has its characters.
  std::string majorEastAsian, minorEastAsian, majorComplexScript, minorComplexScript;
};

// The colour map of a master: "tx1" -> "dk1", "bg1" -> "lt1" ...
using ColorMap = std::map<std::string, std::string>;

struct Palette {
  const Theme* theme = nullptr;
  const ColorMap* map = nullptr;
  // The colour a theme's fill or line style takes where it says "phClr": the colour of the
  // reference (p:bgRef, a:fillRef ...) that uses the style.
  std::optional<detail::ColorData> phClr;
  // The colour of an element holding a colour choice (a:srgbClr, a:schemeClr ...) or nothing;
  // a scheme colour keeps its index in the model's scheme (also when lightened or darkened).
  std::optional<detail::ColorData> Color(pugi::xml_node holder) const;
  // Every colour choice of the holder in order (a:duotone holds two), those without a value left out.
  std::vector<detail::ColorData> Colors(pugi::xml_node holder) const;
  std::optional<int32_t> Scheme(const std::string& name) const;
  // The model's scheme index (PpColorSchemeIndex) of a scheme colour name, 0 for none.
  int32_t SchemeIndex(const std::string& name) const;
  // A typeface as the run gives it, with the theme's fonts in place of references to them:
  // "+mj-lt" the major Latin font, "+mn-ea" the minor east-Asian one, "+mj-cs" the major
  // complex-script one ... (an east-Asian or complex-script one may be "").
  std::string Font(const std::string& typeface) const;

 private:
  // The colour of one element; `isColor` false when the element is no colour choice.
  std::optional<detail::ColorData> ColorOf(pugi::xml_node c, bool& isColor) const;
};

struct RunStyle {
  std::optional<float> size;
  std::optional<bool> bold, italic, underline;
  std::optional<float> baseline;
  std::optional<detail::ColorData> color;
  std::optional<std::string> font;
  std::optional<std::string> eastAsianFont, complexFont;
  std::optional<std::string> caps;  // "all", "small" or "none"
  void Over(const RunStyle& o);
};

// A picture bullet's a:blip, with the part whose relationships find its picture.
struct BulletBlip {
  pugi::xml_node blip;
  std::string part;
};

// A bullet's size: a share of the text's size (a:buSzPct), or points (a:buSzPts).
struct BulletSize {
  float value = 1.0f;
  bool points = false;
};

struct ParaStyle {
  std::optional<int32_t> alignment;
  std::optional<bool> rtl;
  std::optional<int32_t> bulletKind;  // PpBulletType
  std::optional<int32_t> bulletChar;
  std::optional<int32_t> bulletStyle;
  std::optional<int32_t> bulletStart;
  std::optional<BulletSize> bulletSize;
  std::optional<BulletBlip> bulletBlip;
  std::optional<std::string> bulletFont;
  std::optional<detail::ColorData> bulletColor;
  std::optional<float> marL, indent;  // points
  std::optional<float> spaceBefore, spaceAfter, spaceWithin;
  RunStyle run;
  void Over(const ParaStyle& o);
};

struct ListStyle {
  std::array<ParaStyle, 9> levels;
  void Over(const ListStyle& o) {
    for (size_t i = 0; i < levels.size(); ++i) levels[i].Over(o.levels[i]);
  }
};

RunStyle ReadRun(pugi::xml_node rPr, const Palette& pal);
// Paragraph properties of the part `part` (the sheet or presentation that holds them).
ParaStyle ReadPara(pugi::xml_node pPr, const Palette& pal, const std::string& part);
// A list style element (a:lstStyle, p:titleStyle, p:defaultTextStyle ...) of the part `part`:
// a:defPPr applies to every level, a:lvlNpPr to its level.
ListStyle ReadList(pugi::xml_node list, const Palette& pal, const std::string& part);

}  // namespace ppt::pptx
