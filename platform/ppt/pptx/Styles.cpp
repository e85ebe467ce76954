/*
 * Turns DrawingML colour, font and text-style elements into model values. A colour element goes
 * through Palette::ColorOf: sRGB, system and preset colours are read directly, scheme names go
 * through the colour map and theme (or the placeholder colour), and Modify then applies the
 * element's child changes in document order. ReadRun, ReadPara and ReadList fill optional fields
 * only for what an element sets. Over then lays a more specific style on a general one, so callers
 * can stack styles from the master down. The palette's theme, map and phClr must be set before any
 * of these read colours or theme fonts.
 */
#include "platform/ppt/pptx/Styles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ppt/Enums.h"
#include "platform/runtime/Vb.h"

namespace ppt::pptx {

namespace {

// Copies only a set value, so a field the more specific style leaves unset keeps the inherited
// one.
template <class T>
void Take(std::optional<T>& a, const std::optional<T>& b) {
  if (b) a = b;
}

// Parses RRGGBB hex: "FF8000" gives red 255, green 128, blue 0; text that is not hex parses as 0,
// black.
int32_t Hex(const char* s) {
  long v = std::strtol(s, nullptr, 16);
  int32_t r = static_cast<int32_t>((v >> 16) & 255), g = static_cast<int32_t>((v >> 8) & 255),
          b = static_cast<int32_t>(v & 255);
  return RGB(r, g, b);
}

// A colour's red, green and blue from 0 to 1, and the same as hue (0-1, a full turn),
// saturation and luminance.
struct Rgb {
  double r, g, b;
};
struct Hsl {
  double h, s, l;
};

// Standard RGB to HSL: pure green (0,1,0) has max 1 and min 0, so l 0.5, s 1, and h (0-0)/1+2 = 2,
// divided by 6 to give 1/3.
Hsl ToHsl(const Rgb& c) {
  double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  Hsl o{0, 0, (mx + mn) / 2};
  // Greys have no hue or saturation, and dividing by d = 0 is avoided.
  if (mx == mn) return o;
  double d = mx - mn;
  o.s = o.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // Adding 6 when green is below blue keeps the hue non-negative before it is divided into a turn.
  if (mx == c.r) o.h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
  else if (mx == c.g) o.h = (c.b - c.r) / d + 2;
  else o.h = (c.r - c.g) / d + 4;
  o.h /= 6;
  return o;
}

// Inverse of ToHsl: h 0, s 1, l 0.5 gives q 1, p 0; red at t 1/3 is q = 1, green at t 0 is p = 0,
// blue at t -1/3 wraps to 2/3 and is p = 0, so (1,0,0).
Rgb ToRgb(const Hsl& c) {
  if (c.s == 0) return {c.l, c.l, c.l};
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s, p = 2 * c.l - q;
  return {hue(p, q, c.h + 1.0 / 3), hue(p, q, c.h), hue(p, q, c.h - 1.0 / 3)};
}

// The changes of a colour's luminance, saturation or hue: which part, scaled ('*'), moved ('+')
// or set ('=').
struct HslChange {
  const char* name;
  // Pointer to the HSL member (h, s or l) that the change touches.
  double Hsl::*part;
  char how;
};

// Nullptr for any name outside the nine, so Modify tries its other branches.
const HslChange* HslChangeOf(const std::string& name) {
  static const HslChange kChanges[] = {
      {"a:lumMod", &Hsl::l, '*'}, {"a:lumOff", &Hsl::l, '+'}, {"a:lum", &Hsl::l, '='},
      {"a:satMod", &Hsl::s, '*'}, {"a:satOff", &Hsl::s, '+'}, {"a:sat", &Hsl::s, '='},
      {"a:hueMod", &Hsl::h, '*'}, {"a:hueOff", &Hsl::h, '+'}, {"a:hue", &Hsl::h, '='}};
  for (const HslChange& c : kChanges)
    if (name == c.name) return &c;
  return nullptr;
}

// Tints and shades work on linear light; the display's values are taken as gamma 2.3.
constexpr double kGamma = 2.3;
// Both clamp first so pow never sees a negative base; shade 50% on full red takes 1 to linear 1,
// times 0.5, back to 0.5^(1/2.3) ≈ 0.74, which is 189.
double Linear(double v) { return std::pow(std::clamp(v, 0.0, 1.0), kGamma); }
double Display(double v) { return std::pow(std::clamp(v, 0.0, 1.0), 1 / kGamma); }

// Applies a colour element's changes in their order: tint and shade in linear light,
// luminance, saturation and hue in HSL (alpha is the fill's transparency, not the colour's).
int32_t Modify(int32_t rgb, pugi::xml_node clr) {
  // The packed value keeps red in the low byte.
  Rgb c{(rgb & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, ((rgb >> 16) & 255) / 255.0};
  // Each HSL change converts to HSL and back on its own, so changes compose in order; the hue
  // wraps into [0,1) and saturation and luminance are clamped to 0..1.
  auto inHsl = [&](auto change) {
    Hsl h = ToHsl(c);
    change(h);
    h.h -= std::floor(h.h);
    h.s = std::clamp(h.s, 0.0, 1.0);
    h.l = std::clamp(h.l, 0.0, 1.0);
    c = ToRgb(h);
  };
  for (auto m : clr.children()) {
    std::string n = m.name();
    // Percentages are in thousandths of a percent: val 75000 gives 0.75.
    double v = m.attribute("val").as_double() / 100000.0;
    // Hue values: val 5400000 is 90 degrees, a quarter turn.
    double turn = m.attribute("val").as_double() / 60000.0 / 360.0;  // angles: 60000ths of a degree
    if (n == "a:shade") {
      // Shade 0 gives black, 1 leaves the colour.
      v = std::clamp(v, 0.0, 1.0);
      c = {Display(Linear(c.r) * v), Display(Linear(c.g) * v), Display(Linear(c.b) * v)};
    } else if (n == "a:tint") {
      v = std::clamp(v, 0.0, 1.0);
      // Moves toward white in linear light: tint 1 leaves the colour, tint 0 gives white.
      auto tint = [&](double x) { return Display(1 - (1 - Linear(x)) * v); };
      c = {tint(c.r), tint(c.g), tint(c.b)};
    } else if (const HslChange* change = HslChangeOf(n)) {
      // Hue offsets and values are angles; the rest are fractions.
      double by = change->part == &Hsl::h && change->how != '*' ? turn : v;
      // lumMod 75000 on luminance 0.8 gives 0.6; lumOff 10000 then adds 0.1; hueMod scales by the
      // plain fraction.
      inHsl([&](Hsl& h) {
        double& x = h.*(change->part);
        x = change->how == '*' ? x * by : change->how == '+' ? x + by : by;
      });
    } else if (n == "a:comp") {
      inHsl([&](Hsl& h) { h.h += 0.5; });
    } else if (n == "a:inv") {
      c = {1 - c.r, 1 - c.g, 1 - c.b};
    } else if (n == "a:gray") {
      // Luma weights of the well-known Rec. 601 form; elements not named here, such as alpha, are
      // passed over.
      double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      c = {y, y, y};
    }
  }
  // Rounds each channel to 0..255 after clamping.
  auto to8 = [](double x) { return static_cast<int32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
  return RGB(to8(c.r), to8(c.g), to8(c.b));
}

}  // namespace

// Nothing without a theme, or when the resolved name is not among the theme's colours.
std::optional<int32_t> Palette::Scheme(const std::string& name) const {
  if (!theme) return std::nullopt;
  std::string n = name;
  // The colour map renames first, e.g. bg1 to lt1 as the map gives.
  if (map) {
    auto it = map->find(n);
    if (it != map->end()) n = it->second;
  }
  // Fallback aliases for names the map leaves as they are.
  if (n == "tx1") n = "dk1";
  if (n == "bg1") n = "lt1";
  if (n == "tx2") n = "dk2";
  if (n == "bg2") n = "lt2";
  auto it = theme->colors.find(n);
  if (it == theme->colors.end()) return std::nullopt;
  return it->second;
}

// 0 means no scheme index: slot 0 is empty and is returned for names not found.
int32_t Palette::SchemeIndex(const std::string& name) const {
  // The model's scheme holds, by index, the colours of these names (see the importer).
  static const char* names[] = {"", "bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "hlink", "folHlink"};
  for (int32_t i = 1; i <= 8; ++i)
    if (name == names[i]) return i;
  // A theme colour named directly (dk1, lt1 ...) is the index whose name the map sends there.
  if (map)
    for (int32_t i = 1; i <= 4; ++i) {
      auto it = map->find(names[i]);
      if (it != map->end() && it->second == name) return i;
    }
  return 0;
}

// isColor tells whether the element is a colour element at all, even when it resolves to nothing,
// so Color stops at it while passing over other children.
std::optional<detail::ColorData> Palette::ColorOf(pugi::xml_node c, bool& isColor) const {
  std::string n = c.name();
  std::optional<int32_t> v;
  int32_t index = 0;
  isColor = true;
  if (n == "a:srgbClr") v = Hex(c.attribute("val").as_string());
  else if (n == "a:sysClr") v = Hex(c.attribute("lastClr").as_string("000000"));
  else if (n == "a:schemeClr" && std::strcmp(c.attribute("val").as_string(), "phClr") == 0) {
    // phClr stands for the colour set by WithPlaceholderColor; with none set the colour is
    // unresolved.
    if (!phClr) return std::nullopt;
    v = phClr->rgb;
    index = phClr->schemeColor;
  } else if (n == "a:schemeClr") {
    v = Scheme(c.attribute("val").as_string());
    index = SchemeIndex(c.attribute("val").as_string());
  }
  else if (n == "a:prstClr") {
    std::string p = c.attribute("val").as_string();
    static const std::map<std::string, int32_t> named = {
        {"black", RGB(0, 0, 0)},     {"white", RGB(255, 255, 255)}, {"red", RGB(255, 0, 0)},
        {"green", RGB(0, 128, 0)},   {"blue", RGB(0, 0, 255)},      {"yellow", RGB(255, 255, 0)},
        {"gray", RGB(128, 128, 128)}};
    auto it = named.find(p);
    if (it != named.end()) v = it->second;
  } else {
    isColor = false;
    return std::nullopt;
  }
  // The scheme index is kept unchanged even though modifiers alter the RGB.
  if (v) return detail::ColorData{Modify(*v, c), index};
  return std::nullopt;
}

// The first colour child decides, even when it resolves to nothing.
std::optional<detail::ColorData> Palette::Color(pugi::xml_node holder) const {
  for (auto c : holder.children()) {
    bool isColor = false;
    auto v = ColorOf(c, isColor);
    if (isColor) return v;
  }
  return std::nullopt;
}

// Unresolved colour children are skipped rather than stopping the list.
std::vector<detail::ColorData> Palette::Colors(pugi::xml_node holder) const {
  std::vector<detail::ColorData> out;
  for (auto c : holder.children()) {
    bool isColor = false;
    if (auto v = ColorOf(c, isColor)) out.push_back(*v);
  }
  return out;
}

std::string Palette::Font(const std::string& typeface) const {
  // Only "+mj…" and "+mn…" are theme references; other names, and all names without a theme, pass
  // through unchanged.
  if (!theme || typeface.size() < 3 || typeface[0] != '+') return typeface;
  const bool major = typeface.compare(0, 3, "+mj") == 0;
  if (!major && typeface.compare(0, 3, "+mn") != 0) return typeface;
  const std::string_view script = std::string_view(typeface).substr(3);
  // "+mj-ea" gives the major east-Asian font, "+mn-cs" the minor complex-script one.
  if (script == "-ea") return major ? theme->majorEastAsian : theme->minorEastAsian;
  if (script == "-cs") return major ? theme->majorComplexScript : theme->minorComplexScript;
  return major ? theme->majorFont : theme->minorFont;  // "-lt", and what else names the theme
}

// Fields set in o win over this style's.
void RunStyle::Over(const RunStyle& o) {
  Take(size, o.size);
  Take(bold, o.bold);
  Take(italic, o.italic);
  Take(underline, o.underline);
  Take(baseline, o.baseline);
  Take(color, o.color);
  Take(font, o.font);
  Take(eastAsianFont, o.eastAsianFont);
  Take(complexFont, o.complexFont);
  Take(caps, o.caps);
}

void ParaStyle::Over(const ParaStyle& o) {
  Take(alignment, o.alignment);
  Take(rtl, o.rtl);
  Take(bulletKind, o.bulletKind);
  Take(bulletChar, o.bulletChar);
  Take(bulletStyle, o.bulletStyle);
  Take(bulletStart, o.bulletStart);
  Take(bulletSize, o.bulletSize);
  Take(bulletBlip, o.bulletBlip);
  Take(bulletFont, o.bulletFont);
  Take(bulletColor, o.bulletColor);
  Take(marL, o.marL);
  Take(indent, o.indent);
  Take(spaceBefore, o.spaceBefore);
  Take(spaceAfter, o.spaceAfter);
  Take(spaceWithin, o.spaceWithin);
  // The paragraph's default run style is layered the same way.
  run.Over(o.run);
}

RunStyle ReadRun(pugi::xml_node rPr, const Palette& pal) {
  RunStyle s;
  if (!rPr) return s;
  // Size is in hundredths of a point: 2400 gives 24.
  if (auto a = rPr.attribute("sz")) s.size = a.as_float() / 100.0f;
  if (auto a = rPr.attribute("b")) s.bold = a.as_bool();
  if (auto a = rPr.attribute("i")) s.italic = a.as_bool();
  // Any underline kind other than "none" counts as underlined.
  if (auto a = rPr.attribute("u")) s.underline = std::strcmp(a.as_string(), "none") != 0;
  // Baseline in thousandths of a percent: 30000 gives 0.3.
  if (auto a = rPr.attribute("baseline")) s.baseline = a.as_float() / 100000.0f;
  if (auto a = rPr.attribute("cap")) s.caps = a.as_string();
  if (auto f = rPr.child("a:solidFill")) s.color = pal.Color(f);
  // Read after solidFill, so a gradient's colour wins when both are present.
  if (auto g = rPr.child("a:gradFill")) {
    // Text is drawn in one colour: a gradient's takes the colour it starts with.
    pugi::xml_node first;
    // The stop with the lowest position; of equal positions the first met is kept.
    for (auto gs : g.child("a:gsLst").children("a:gs"))
      if (!first || gs.attribute("pos").as_int() < first.attribute("pos").as_int()) first = gs;
    if (first) s.color = pal.Color(first);
  }
  if (auto l = rPr.child("a:latin"); l && l.attribute("typeface")) {
    // A Latin font that resolves to none (a reference to a theme's empty east-Asian font)
    // leaves the inherited one.
    if (std::string name = pal.Font(l.attribute("typeface").as_string()); !name.empty()) s.font = name;
  }
  // Unlike the Latin font, east-Asian and complex-script fonts are set even when the name resolves
  // to empty.
  if (auto l = rPr.child("a:ea"); l && l.attribute("typeface"))
    s.eastAsianFont = pal.Font(l.attribute("typeface").as_string());
  if (auto l = rPr.child("a:cs"); l && l.attribute("typeface"))
    s.complexFont = pal.Font(l.attribute("typeface").as_string());
  return s;
}

namespace {

// Unknown numbering schemes fall back to arabic with a period.
int32_t AutoNumStyle(const std::string& scheme) {
  static const std::map<std::string, int32_t> styles = {
      {"alphaLcPeriod", ppBulletAlphaLCPeriod},      {"alphaUcPeriod", ppBulletAlphaUCPeriod},
      {"arabicParenR", ppBulletArabicParenRight},    {"arabicPeriod", ppBulletArabicPeriod},
      {"romanLcParenBoth", ppBulletRomanLCParenBoth}, {"romanLcParenR", ppBulletRomanLCParenRight},
      {"romanLcPeriod", ppBulletRomanLCPeriod},      {"romanUcPeriod", ppBulletRomanUCPeriod}};
  auto it = styles.find(scheme);
  return it == styles.end() ? ppBulletArabicPeriod : it->second;
}

std::optional<float> Spacing(pugi::xml_node n) {
  if (!n) return std::nullopt;
  // Only point spacing (hundredths of a point) is read; percentage spacing gives nothing.
  if (auto p = n.child("a:spcPts")) return p.attribute("val").as_float() / 100.0f;
  return std::nullopt;
}

}  // namespace

ParaStyle ReadPara(pugi::xml_node pPr, const Palette& pal, const std::string& part) {
  ParaStyle s;
  if (!pPr) return s;
  if (auto a = pPr.attribute("algn")) {
    std::string v = a.as_string();
    // "l" and any unknown value give left alignment.
    s.alignment = v == "ctr" ? ppAlignCenter : v == "r" ? ppAlignRight : v == "just" ? ppAlignJustify
                : v == "dist" ? ppAlignDistribute : ppAlignLeft;
  }
  if (auto a = pPr.attribute("rtl")) s.rtl = a.as_bool();
  // EMU to points: 457200 gives 36.
  if (auto a = pPr.attribute("marL")) s.marL = a.as_float() / 12700.0f;
  if (auto a = pPr.attribute("indent")) s.indent = a.as_float() / 12700.0f;
  if (pPr.child("a:buNone")) s.bulletKind = ppBulletNone;
  if (auto c = pPr.child("a:buChar")) {
    s.bulletKind = ppBulletUnnumbered;
    std::u32string chars = vb::DecodeUtf8(c.attribute("char").as_string());
    // First code point of the bullet text; empty text gives code point 8226.
    s.bulletChar = chars.empty() ? 8226 : static_cast<int32_t>(chars[0]);
  }
  // When several bullet kinds appear, the one read last (picture, then numbered, then character)
  // wins.
  if (auto n = pPr.child("a:buAutoNum")) {
    s.bulletKind = ppBulletNumbered;
    s.bulletStyle = AutoNumStyle(n.attribute("type").as_string());
    s.bulletStart = n.attribute("startAt").as_int(1);
  }
  if (auto b = pPr.child("a:buBlip")) {
    s.bulletKind = ppBulletPicture;
    s.bulletBlip = BulletBlip{b.child("a:blip"), part};
  }
  // Percent size is a fraction (100000 is 1.0) with false; point size is in hundredths with true;
  // buSzTx, read last, resets the size to follow the text.
  if (auto z = pPr.child("a:buSzPct")) s.bulletSize = BulletSize{z.attribute("val").as_float() / 100000.0f, false};
  if (auto z = pPr.child("a:buSzPts")) s.bulletSize = BulletSize{z.attribute("val").as_float() / 100.0f, true};
  if (pPr.child("a:buSzTx")) s.bulletSize = BulletSize{};
  if (auto f = pPr.child("a:buFont")) {
    // A bullet font resolving to empty keeps the inherited one.
    if (std::string name = pal.Font(f.attribute("typeface").as_string()); !name.empty()) s.bulletFont = name;
  }
  if (auto c = pPr.child("a:buClr")) s.bulletColor = pal.Color(c);
  s.spaceBefore = Spacing(pPr.child("a:spcBef"));
  s.spaceAfter = Spacing(pPr.child("a:spcAft"));
  // Only percentage line spacing is read: 90000 gives 0.9.
  if (auto l = pPr.child("a:lnSpc"); l && l.child("a:spcPct"))
    s.spaceWithin = l.child("a:spcPct").attribute("val").as_float() / 100000.0f;
  s.run = ReadRun(pPr.child("a:defRPr"), pal);
  return s;
}

ListStyle ReadList(pugi::xml_node list, const Palette& pal, const std::string& part) {
  ListStyle l;
  if (!list) return l;
  // defPPr seeds every level first, then each lvl1pPr to lvl9pPr is laid over levels 0 to 8.
  if (auto d = list.child("a:defPPr")) {
    ParaStyle def = ReadPara(d, pal, part);
    for (auto& lv : l.levels) lv = def;
  }
  for (int i = 0; i < 9; ++i) {
    auto n = list.child(("a:lvl" + std::to_string(i + 1) + "pPr").c_str());
    if (n) l.levels[static_cast<size_t>(i)].Over(ReadPara(n, pal, part));
  }
  return l;
}

}  // namespace ppt::pptx
