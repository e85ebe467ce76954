// SVG (librsvg), EMF (libemf2svg, then librsvg) and WMF (libwmf) pictures, drawn at the size
// they are shown at.
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ppt/render/PictureRead.h"

namespace ppt::render::read {

namespace {

// Its own size for a picture that gives none.
constexpr double kDefaultSide = 96;

int32_t Side(double v) { return static_cast<int32_t>(std::clamp<double>(std::lround(v), 1, kMaxSide)); }

// The largest font, in its own units, of text drawn at a scale of at most 1. Text of size s
// drawn at a scale of k (the most its units are stretched) is given fonts of s k and of s k k
// pixels (and of no less than s), and FreeType makes no font of more than 65535 pixels. A font it
// refuses is not that text's loss alone: cairo keeps its face of the font file in error, and
// every font of that file made before (at the sizes of the pictures drawn earlier) then draws
// nothing, and fails the picture it is in. librsvg itself aborts the program at about two million.
constexpr double kLargestFont = 65535;

// A linear map of the plane, of a document's units to those they are drawn in: x' = xx x + xy y,
// y' = yx x + yy y.
struct Linear {
  double xx = 1, yx = 0, xy = 0, yy = 1;
  // This map after `inner`.
  Linear Of(const Linear& inner) const {
    return {xx * inner.xx + xy * inner.yx, yx * inner.xx + yy * inner.yx, xx * inner.xy + xy * inner.yy, yx * inner.xy + yy * inner.yy};
  }
  // The most it stretches a length (its largest singular value).
  double Stretch() const {
    const double t = xx * xx + yx * yx + xy * xy + yy * yy, d = xx * yy - xy * yx;
    return std::sqrt((t + std::sqrt(std::max(0.0, t * t - 4 * d * d))) / 2);
  }
};

// The largest font, in the units of text drawn through `m`; none (infinite) when its stretch
// isn't a number.
double LargestFont(const Linear& m) {
  const double k = std::max(1.0, m.Stretch());
  return std::isfinite(k) ? kLargestFont / (k * k) : HUGE_VAL;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names that differ only in the case of their letters, as CSS takes its names and units.
bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return Letter(c) ? static_cast<char>(c | 0x20) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// librsvg's size, in pixels, of the text of an element that gives none; and the pixels an inch
// it draws at (a CSS pixel, 1/96 inch, as browsers draw), by which it takes the units of a font
// size and the keywords of absolute sizes.
constexpr double kDefaultFont = 12;
constexpr double kInch = 96;

// The first of svg[at, end) that isn't a space (nor, in CSS, a comment).
size_t SkipBlank(std::string_view svg, size_t at, size_t end, bool css) {
  for (;;) {
    while (at < end && Space(svg[at])) ++at;
    if (!css || at + 1 >= end || svg[at] != '/' || svg[at + 1] != '*') return at;
    const size_t close = svg.find("*/", at + 2);
    at = close == std::string_view::npos || close + 2 > end ? end : close + 2;
  }
}

// A font size as written in svg[start, end): pixels (a number of px, pt, pc, in, cm or mm, or of
// no unit; or a keyword of an absolute size), a factor of the parent's size (em, ex, %,
// "larger", "smaller"), the parent's size ("inherit"), a negative number (which can't be drawn),
// a size not followed here (kUnknown: of a font shorthand this doesn't read), or something else,
// which librsvg leaves out.
struct FontSize {
  enum Kind { kNone, kPixels, kFactor, kInherit, kNegative, kUnknown } kind = kNone;
  double value = 0;
  size_t start = 0, end = 0;
  bool important = false;  // a declaration of CSS marked "!important"
};

// The size in svg[at, end): a number and its unit, or a keyword, then nothing but spaces (or, in
// a declaration of CSS, "!important"), as librsvg reads it.
FontSize ReadSize(std::string_view svg, size_t at, size_t end, bool css) {
  FontSize f;
  at = SkipBlank(svg, at, end, css);
  f.start = at;
  auto ends = [&](size_t after) {
    after = SkipBlank(svg, after, end, css);
    if (after == end) return true;
    if (!css || svg[after] != '!') return false;
    const size_t word = SkipBlank(svg, after + 1, end, css);
    after = word;
    while (after < end && Letter(svg[after])) ++after;
    const bool important = SameName(svg.substr(word, after - word), "important");
    after = SkipBlank(svg, after, end, css);
    return f.important = important && after == end;
  };
  size_t word = at;
  while (word < end && (Letter(svg[word]) || svg[word] == '-')) ++word;
  if (word > at) {
    const std::string_view name = svg.substr(at, word - at);
    // librsvg's "medium" is 12 points; each step of the others 1.2 times the one before.
    static constexpr struct {
      std::string_view name;
      int step;
    } kAbsolute[] = {{"xx-small", -3}, {"x-small", -2}, {"small", -1}, {"medium", 0}, {"large", 1}, {"x-large", 2}, {"xx-large", 3}};
    f.end = word;
    if (!ends(word)) return f;
    const auto* absolute =
        std::find_if(std::begin(kAbsolute), std::end(kAbsolute), [&](const auto& k) { return SameName(name, k.name); });
    if (SameName(name, "larger")) f.kind = FontSize::kFactor, f.value = 1.2;
    else if (SameName(name, "smaller")) f.kind = FontSize::kFactor, f.value = 1 / 1.2;
    else if (SameName(name, "inherit")) f.kind = FontSize::kInherit;
    else if (absolute != std::end(kAbsolute)) f.kind = FontSize::kPixels, f.value = 12 * std::pow(1.2, absolute->step) * kInch / 72;
    return f;
  }
  if (at < end && svg[at] == '+') ++at;
  const size_t digits = at + (at < end && svg[at] == '-');
  if (digits >= end || !((svg[digits] >= '0' && svg[digits] <= '9') || svg[digits] == '.')) return f;
  double value = 0;
  const auto read = std::from_chars(svg.data() + at, svg.data() + end, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond what a double holds: too small to matter (a negative exponent), or too large.
    const std::string_view number = svg.substr(at, static_cast<size_t>(read.ptr - svg.data()) - at);
    const size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') return f;
    value = svg[at] == '-' ? -1 : HUGE_VAL;
  } else if (read.ec != std::errc()) {
    return f;
  }
  const size_t unit = static_cast<size_t>(read.ptr - svg.data());
  size_t after = unit;
  if (after < end && svg[after] == '%') {
    ++after;
  } else {
    while (after < end && Letter(svg[after])) ++after;
  }
  // Pixels of each unit, at librsvg's pixels an inch; the parent's size of each relative one
  // (librsvg takes an ex for half an em).
  static constexpr struct {
    std::string_view name;
    double value;
    FontSize::Kind kind;
  } kUnits[] = {{"", 1, FontSize::kPixels},           {"px", 1, FontSize::kPixels},         {"pt", kInch / 72, FontSize::kPixels},
                {"pc", kInch / 6, FontSize::kPixels}, {"in", kInch, FontSize::kPixels},     {"cm", kInch / 2.54, FontSize::kPixels},
                {"mm", kInch / 25.4, FontSize::kPixels}, {"em", 1, FontSize::kFactor},      {"ex", 0.5, FontSize::kFactor},
                {"%", 0.01, FontSize::kFactor}};
  const auto* known = std::find_if(std::begin(kUnits), std::end(kUnits),
                                   [&](const auto& u) { return SameName(u.name, svg.substr(unit, after - unit)); });
  if (known == std::end(kUnits) || !ends(after)) return f;
  f.end = after;
  f.kind = value < 0 ? FontSize::kNegative : known->kind;
  f.value = value * known->value;
  return f;
}

// The size in svg[at, end) as ReadSize finds it; one that isn't a size spans the whole value
// (up to "!important").
FontSize ReadFontSize(std::string_view svg, size_t at, size_t end, bool css) {
  FontSize f = ReadSize(svg, at, end, css);
  if (f.kind == FontSize::kNone) {
    f.end = std::min(svg.find('!', f.start), end);
    while (f.end > f.start && Space(svg[f.end - 1])) --f.end;
  }
  return f;
}

// The numbers of list v, separated by spaces or commas, as many as `count` holds (and no more);
// false when it isn't such a list.
template <size_t N>
bool ReadNumbers(std::string_view v, std::array<double, N>& numbers, size_t& count) {
  count = 0;
  for (size_t at = 0;;) {
    while (at < v.size() && (Space(v[at]) || v[at] == ',')) ++at;
    if (at == v.size()) return true;
    if (count == N) return false;
    if (v[at] == '+') ++at;
    const auto read = std::from_chars(v.data() + at, v.data() + v.size(), numbers[count++]);
    if (read.ec != std::errc() || !std::isfinite(numbers[count - 1])) return false;
    at = static_cast<size_t>(read.ptr - v.data());
    if (at < v.size() && !Space(v[at]) && v[at] != ',' && v[at] != '-' && v[at] != '+' && v[at] != '.') return false;
  }
}

// How a view box of bw x bh units is stretched over a viewport of w x h by `aspect` (the value
// of preserveAspectRatio): as it is ("none"), to the smaller ratio (meet, the default; also for
// a value librsvg doesn't read) or to the larger (slice).
Linear Fit(double w, double h, double bw, double bh, std::string_view aspect) {
  const double sx = w / bw, sy = h / bh;
  std::array<std::string_view, 4> words;
  size_t count = 0;
  for (size_t at = 0; at < aspect.size() && count < words.size();) {
    while (at < aspect.size() && Space(aspect[at])) ++at;
    const size_t from = at;
    while (at < aspect.size() && !Space(aspect[at])) ++at;
    if (at > from) words[count++] = aspect.substr(from, at - from);
  }
  static constexpr std::string_view kAligns[] = {"none",     "xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid",
                                                 "xMidYMid", "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};
  const size_t word = count > 0 && words[0] == "defer" ? 1 : 0;
  const bool read = word < count && std::find(std::begin(kAligns), std::end(kAligns), words[word]) != std::end(kAligns) &&
                    count <= word + 2 && (count == word + 1 || words[word + 1] == "meet" || words[word + 1] == "slice");
  if (read && words[word] == "none") return {sx, 0, 0, sy};
  const double k = read && count == word + 2 && words[word + 1] == "slice" ? std::max(sx, sy) : std::min(sx, sy);
  return {k, 0, 0, k};
}

// The linear part of transform list t (of a transform attribute), as librsvg reads it; false
// when it isn't read here.
bool ReadTransform(std::string_view t, Linear& m) {
  m = {};
  for (size_t at = 0;;) {
    while (at < t.size() && (Space(t[at]) || t[at] == ',')) ++at;
    if (at == t.size()) return true;
    const size_t name = at;
    while (at < t.size() && Letter(t[at])) ++at;
    const std::string_view function = t.substr(name, at - name);
    while (at < t.size() && Space(t[at])) ++at;
    const size_t close = t.find(')', at);
    if (at == t.size() || t[at] != '(' || close == std::string_view::npos) return false;
    std::array<double, 6> v;
    size_t n = 0;
    if (!ReadNumbers(t.substr(at + 1, close - at - 1), v, n)) return false;
    at = close + 1;
    constexpr double kDegree = 3.14159265358979323846 / 180;
    Linear f;
    if (function == "matrix" && n == 6) f = {v[0], v[1], v[2], v[3]};
    else if (function == "translate" && (n == 1 || n == 2)) f = {};
    else if (function == "scale" && (n == 1 || n == 2)) f = {v[0], 0, 0, n == 2 ? v[1] : v[0]};
    else if (function == "rotate" && (n == 1 || n == 3))
      f = {std::cos(v[0] * kDegree), std::sin(v[0] * kDegree), -std::sin(v[0] * kDegree), std::cos(v[0] * kDegree)};
    else if (function == "skewX" && n == 1) f = {1, 0, std::tan(v[0] * kDegree), 1};
    else if (function == "skewY" && n == 1) f = {1, std::tan(v[0] * kDegree), 0, 1};
    else return false;
    m = m.Of(f);
  }
}

// The size of a font shorthand of CSS in svg[at, end), as librsvg reads it: its style, variant,
// weight and stretch (in any order), then its size (the size's own span), an optional line
// height after a "/", then its family, which must be given. A value of no family is left out; one
// that doesn't read so (a system font, a size of no unit) is not followed (kUnknown).
FontSize ReadShorthand(std::string_view svg, size_t at, size_t end) {
  FontSize f;
  // "!important" at its end.
  size_t stop = end;
  if (const size_t bang = svg.substr(0, end).find('!', at); bang != std::string_view::npos) {
    const size_t word = SkipBlank(svg, bang + 1, end, true);
    size_t after = word;
    while (after < end && Letter(svg[after])) ++after;
    if (!SameName(svg.substr(word, after - word), "important") || SkipBlank(svg, after, end, true) != end) return f;
    f.important = true, stop = bang;
  }
  auto token = [&](size_t from) {
    size_t to = from;
    while (to < stop && !Space(svg[to]) && svg[to] != '/' && svg[to] != ',' && svg[to] != '"' && svg[to] != '\'') ++to;
    return to;
  };
  static constexpr std::string_view kBefore[] = {
      "normal",         "italic",          "oblique",   "small-caps",     "bold",     "bolder",        "lighter",
      "ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "expanded", "semi-expanded", "extra-expanded",
      "ultra-expanded"};
  for (at = SkipBlank(svg, at, stop, true); at < stop; at = SkipBlank(svg, at, stop, true)) {
    const size_t to = token(at);
    const std::string_view word = svg.substr(at, to - at);
    if (std::any_of(std::begin(kBefore), std::end(kBefore), [&](std::string_view k) { return SameName(word, k); })) {
      at = to;
      continue;
    }
    double weight = 0;
    const auto read = std::from_chars(word.data(), word.data() + word.size(), weight);
    if (read.ec == std::errc() && read.ptr == word.data() + word.size() && weight >= 1 && weight <= 1000) {
      at = to;
      continue;
    }
    FontSize size = ReadSize(svg, at, to, true);
    const bool unitless = read.ec == std::errc() && read.ptr == word.data() + word.size();
    const bool sized = (size.kind == FontSize::kPixels || size.kind == FontSize::kFactor) && (!unitless || weight == 0) && to > at;
    if (!sized) {
      f.kind = FontSize::kUnknown;
      return f;
    }
    // Its line height, then its family.
    size_t next = SkipBlank(svg, to, stop, true);
    if (next < stop && svg[next] == '/') next = token(SkipBlank(svg, next + 1, stop, true));
    if (SkipBlank(svg, next, stop, true) >= stop) return f;
    size.important = f.important;
    return size;
  }
  return f;
}

// Brings the font sizes of an SVG document within the largest font of the scale each is drawn
// at, changing only those that librsvg would take beyond it: those given in a font-size
// attribute, in a font-size or font declaration of a style attribute or of a style sheet's rule,
// computed as librsvg computes them (the style sheets' rules matched to the elements, the
// declarations taken in the order of CSS, sizes relative to the parent's from the size
// inherited, through the nesting of the elements and into what a <use> draws).
// - The scale is followed through the transforms, the view boxes of inner <svg> elements and of
//   <symbol>s and <svg>s drawn by a <use>; what the document keeps to be drawn by a <use>
//   (<defs>, <symbol>) is taken at the scale of the <use>s that draw it, and not at all when
//   none does.
// - A size beyond its largest font becomes that many pixels (a rule's, the least of those of the
//   elements it applies to); a negative one, which can't be drawn, the parent's.
// - A rule whose selector isn't followed here (of attributes, pseudo-classes, siblings, or
//   inside an at-rule) is taken to apply to any element it may apply to.
// - Text of no size given anywhere takes librsvg's own, which may be beyond its largest font:
//   then that text element is given its largest font.
// - What isn't followed here is left as it is, and so are the sizes that depend on it: text
//   drawn at a scale not followed (a transform of CSS, a clip path, mask, pattern or marker),
//   sizes relative to a size not followed (of a font shorthand not read here, of what a <use>
//   draws at several sizes), what uses that don't settle draw.
// The text, the comments and everything else are left as they are.
class FontMender {
 public:
  // Of a document whose units are drawn through `outer`, over a viewport of vw x vh of them.
  FontMender(std::string_view svg, const Linear& outer, double vw, double vh) : svg_(svg), outer_(outer), vw_(vw), vh_(vh) {}

  // The mended document; empty when nothing is changed.
  std::string Mend() {
    // The rules of the style sheets, then the mending, again while it finds more rules to mend
    // or more of what the <use>s draw (which change the sizes found before them).
    Scan(Pass::kSheets);
    for (int uses = 0;;) {
      Scan(Pass::kMend);
      if (!settled_ && !SameUses(uses_, nextUses_)) {
        if (++uses > kUsePasses) {
          // Uses that don't settle (of a use drawn in itself): what they draw is not followed.
          nextUses_.merge(uses_);
          for (auto& [id, c] : nextUses_) c.where = std::max(c.where, kLost);
          settled_ = true;
        }
        uses_ = std::move(nextUses_);
        again_ = true;
      }
      nextUses_.clear();
      if (!again_) break;
    }
    if (!mended_) return {};
    out_.append(svg_.substr(copied_));
    return out_;
  }

 private:
  // The passes that follow uses into uses (a <use> of a <symbol> of a <use>...), at most.
  static constexpr int kUsePasses = 8;

  enum class Pass { kSheets, kMend };

  // A compound selector: a type (empty for any), an id (empty for none) and classes; whether it
  // is to be the parent of the one after it, else an ancestor.
  struct Compound {
    std::string_view type, id;
    std::vector<std::string_view> classes;
    bool parent = false;
  };
  // A selector, its compounds the outermost first; `exact` when it is followed whole (else it
  // is taken in more widely, as applying to any element it may apply to).
  struct Selector {
    std::vector<Compound> compounds;
    bool exact = true;
    int specificity = 0;
  };
  // A style sheet's rule that gives a font size: the declaration that takes effect among its
  // own, and whether it is to be mended.
  struct Rule {
    std::vector<Selector> selectors;
    FontSize size;
    bool mend = false;
    double least = HUGE_VAL;  // the largest font of the elements it applies to, the least of them
    bool transform = false;  // it gives a transform too
  };
  // Where an element is drawn: as the units of its parent's are drawn in, `m` (by `kShown`), in
  // units not followed here (kLost), or not at all (kHidden).
  enum Where { kShown, kLost, kHidden };
  // What an element takes from its parent (or from the <use> that draws it): where it is drawn,
  // its parent's size (NaN when not followed) and whether that is librsvg's own (it and its
  // ancestors give none); the size of its viewport, in its parent's units; for what a <use>
  // draws, the use's width and height (NaN when it gives none).
  struct Context {
    Linear m;
    Where where = kShown;
    double size = kDefaultFont;
    bool byDefault = true;
    double vw = 0, vh = 0, useW = NAN, useH = NAN;
  };
  // An element open: what its selectors match, what it takes from its parent and then its own
  // size, its units, and the largest font in them (infinite where it isn't shown at a scale
  // followed).
  struct Open {
    std::string_view name, id, classes;
    Context c;
    double largest = HUGE_VAL;
  };

  static bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
  static bool Same(const Context& a, const Context& b) {
    return Same(a.m.xx, b.m.xx) && Same(a.m.yx, b.m.yx) && Same(a.m.xy, b.m.xy) && Same(a.m.yy, b.m.yy) && a.where == b.where &&
           Same(a.size, b.size) && a.byDefault == b.byDefault && Same(a.vw, b.vw) && Same(a.vh, b.vh) && Same(a.useW, b.useW) &&
           Same(a.useH, b.useH);
  }
  using Uses = std::map<std::string_view, Context>;
  static bool SameUses(const Uses& a, const Uses& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first && Same(x.second, y.second); });
  }

  // What an element drawn in both a and b takes: the larger stretch of the two (the same both
  // ways), and what isn't the same in both not followed.
  static Context Combine(const Context& a, const Context& b) {
    if (a.where == kHidden) return b;
    if (b.where == kHidden) return a;
    Context c = a;
    if (b.where == kLost) c.where = kLost;
    if (!(Same(a.m.xx, b.m.xx) && Same(a.m.yx, b.m.yx) && Same(a.m.xy, b.m.xy) && Same(a.m.yy, b.m.yy))) {
      const double k = std::max(a.m.Stretch(), b.m.Stretch());
      c.m = {k, 0, 0, k};
    }
    if (!Same(a.size, b.size)) c.size = NAN;
    c.byDefault = a.byDefault && b.byDefault;
    if (!Same(a.vw, b.vw) || !Same(a.vh, b.vh)) c.vw = c.vh = NAN;
    if (!Same(a.useW, b.useW) || !Same(a.useH, b.useH)) c.where = kLost;
    return c;
  }

  void Replace(size_t from, size_t to, std::string_view with) {
    out_.append(svg_.substr(copied_, from - copied_)).append(with);
    copied_ = to;
    mended_ = true;
  }

  // A largest font in pixels, as CSS writes them (rounded down).
  static std::string Largest(double largest) {
    char number[40];
    auto written = std::to_chars(number, number + sizeof number - 2, largest * (1 - 1e-5), std::chars_format::general, 6);
    *written.ptr++ = 'p', *written.ptr++ = 'x';
    return std::string(number, static_cast<size_t>(written.ptr - number));
  }

  // Whether size `f` of an element whose parent's is `parent` and whose largest font is
  // `largest` is to be mended (not when it isn't followed).
  static bool Beyond(const FontSize& f, double parent, double largest) {
    if (f.kind == FontSize::kNegative) return true;
    if (f.kind == FontSize::kPixels) return !(f.value <= largest);
    return f.kind == FontSize::kFactor && !std::isnan(parent) && !(parent * f.value <= largest);
  }

  // The size that `f` gives an element whose parent's is `parent`, once mended to `largest`.
  static double SizeOf(const FontSize& f, double parent, bool mended, double largest) {
    if (f.kind == FontSize::kNegative || f.kind == FontSize::kInherit) return parent;
    if (f.kind == FontSize::kUnknown) return NAN;
    if (mended) return largest;
    return f.kind == FontSize::kPixels ? f.value : parent * f.value;
  }

  // Calls `fn` with each font-size and font declaration of CSS in svg[begin, end), comments left
  // out; sets `transformed` when a transform is declared there.
  template <typename Fn>
  void Declarations(size_t begin, size_t end, Fn&& fn, bool* transformed = nullptr) const {
    for (size_t at = begin; at < end; ++at) {
      if (svg_.compare(at, 2, "/*") == 0) {
        at = std::min(SkipTo(at + 2, "*/"), end) - 1;
        continue;
      }
      if (!Letter(svg_[at]) || (at > begin && !Space(svg_[at - 1]) && svg_[at - 1] != ';' && svg_[at - 1] != '{' && svg_[at - 1] != '/'))
        continue;
      size_t name = at;
      while (name < end && (Letter(svg_[name]) || svg_[name] == '-')) ++name;
      const std::string_view property = svg_.substr(at, name - at);
      const size_t colon = SkipBlank(svg_, name, end, true);
      if (colon == end || svg_[colon] != ':') {
        at = name - 1;
        continue;
      }
      size_t stop = colon + 1;
      while (stop < end && svg_[stop] != ';' && svg_[stop] != '}')
        stop = svg_.compare(stop, 2, "/*") == 0 ? std::min(SkipTo(stop + 2, "*/"), end) : stop + 1;
      if (SameName(property, "font-size")) fn(ReadFontSize(svg_, colon + 1, stop, true));
      else if (SameName(property, "font")) fn(ReadShorthand(svg_, colon + 1, stop));
      else if (SameName(property, "transform") && transformed) *transformed = true;
      at = stop - 1;
    }
  }

  // The declaration that takes effect of a block whose declaration before is `taken`: the
  // last of those marked important, else the last (of those that librsvg reads).
  static void Take(FontSize& taken, const FontSize& f) {
    if (f.kind != FontSize::kNone && (f.important || !taken.important)) taken = f;
  }

  // The selector in `s`: compounds of types, ids and classes joined as descendants or children.
  // A sibling's combinator leaves out what comes before it; an attribute, a pseudo-class, a
  // namespace or an escape makes it a selector of any element. Either is no longer exact.
  static Selector ReadSelector(std::string_view s) {
    Selector selector;
    Compound compound;
    bool started = false, parent = false;
    auto name = [&](size_t& at) {
      const size_t from = at;
      while (at < s.size() && (Letter(s[at]) || (s[at] >= '0' && s[at] <= '9') || s[at] == '-' || s[at] == '_' ||
                               static_cast<unsigned char>(s[at]) >= 0x80))
        ++at;
      return s.substr(from, at - from);
    };
    auto close = [&] {
      if (!started) return;
      compound.parent = parent;
      selector.compounds.push_back(std::move(compound));
      compound = {}, started = parent = false;
    };
    for (size_t at = 0; at < s.size();) {
      const char c = s[at];
      if (Space(c) || s.compare(at, 2, "/*") == 0) {
        close();
        at = c == '/' ? s.find("*/", at + 2) : at + 1;
        at = at == std::string_view::npos ? s.size() : at + (c == '/' ? 2 : 0);
      } else if (c == '>') {
        close();
        parent = !selector.compounds.empty(), ++at;
      } else if (c == '+' || c == '~') {
        selector.compounds.clear(), compound = {}, started = parent = false;
        selector.exact = false, ++at;
      } else if (c == '*' || c == '#' || c == '.' || Letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
        started = true;
        if (c == '*') {
          ++at;
        } else if (c == '#' || c == '.') {
          ++at;
          const std::string_view n = name(at);
          if (n.empty()) return {{Compound{}}, false, 0};
          if (c == '#') compound.id = n, selector.specificity += 10000;
          else compound.classes.push_back(n), selector.specificity += 100;
        } else {
          compound.type = name(at), selector.specificity += 1;
        }
      } else {
        return {{Compound{}}, false, 0};
      }
    }
    close();
    if (selector.compounds.empty()) return {{Compound{}}, false, 0};
    return selector;
  }

  // Reads the rules of style sheet text svg[begin, end) that give a font size; those inside an
  // at-rule, whose conditions aren't followed, as applying to any element (`anywhere`).
  void ReadSheet(size_t begin, size_t end, bool anywhere) {
    for (size_t at = begin; at < end;) {
      if (Space(svg_[at])) {
        ++at;
        continue;
      }
      if (svg_.compare(at, 2, "/*") == 0) {
        at = SkipTo(at + 2, "*/");
        continue;
      }
      if (svg_.compare(at, 4, "<!--") == 0 || svg_.compare(at, 3, "-->") == 0) {
        at += svg_[at] == '<' ? 4 : 3;
        continue;
      }
      // Its selectors, up to its block (an at-rule of no block ends at its semicolon).
      size_t open = at;
      while (open < end && svg_[open] != '{' && svg_[open] != ';')
        open = svg_.compare(open, 2, "/*") == 0 ? SkipTo(open + 2, "*/") : open + 1;
      if (open >= end) break;
      if (svg_[open] == ';') {
        at = open + 1;
        continue;
      }
      size_t close = open + 1;
      for (int depth = 1; close < end; ++close) {
        if (svg_.compare(close, 2, "/*") == 0) close = std::min(SkipTo(close + 2, "*/"), end) - 1;
        else if (svg_[close] == '{') ++depth;
        else if (svg_[close] == '}' && --depth == 0) break;
      }
      close = std::min(close, end);
      if (svg_[at] == '@') {
        ReadSheet(open + 1, close, true);
      } else {
        Rule rule;
        Declarations(open + 1, close, [&](const FontSize& f) { Take(rule.size, f); }, &rule.transform);
        if (rule.size.kind != FontSize::kNone || rule.transform) {
          const std::string_view selectors = svg_.substr(at, open - at);
          int depth = 0;
          size_t from = 0;
          for (size_t i = 0; i <= selectors.size(); ++i) {
            if (i < selectors.size() && (selectors[i] == '(' || selectors[i] == '[')) ++depth;
            if (i < selectors.size() && (selectors[i] == ')' || selectors[i] == ']')) --depth;
            if (i == selectors.size() || (selectors[i] == ',' && depth <= 0)) {
              rule.selectors.push_back(anywhere ? Selector{{Compound{}}, false, 0} : ReadSelector(selectors.substr(from, i - from)));
              from = i + 1;
            }
          }
          rules_.push_back(std::move(rule));
        }
      }
      at = close + 1;
    }
  }

  // Whether compound `c` matches open element `e`.
  bool Matches(const Compound& c, const Open& e) const {
    if ((!c.type.empty() && c.type != e.name) || (!c.id.empty() && c.id != e.id)) return false;
    return std::all_of(c.classes.begin(), c.classes.end(), [&](std::string_view name) {
      for (size_t at = 0; at < e.classes.size();) {
        while (at < e.classes.size() && Space(e.classes[at])) ++at;
        size_t stop = at;
        while (stop < e.classes.size() && !Space(e.classes[stop])) ++stop;
        if (stop > at && e.classes.substr(at, stop - at) == name) return true;
        at = stop;
      }
      return false;
    });
  }

  // Whether the compounds of `s` up to its `last` match with that one at open element `at`; if
  // not, whether an ancestor further up may still match (as browsers match, which look no
  // further than that, so that a selector of many descendants takes no time of its own).
  enum class Match { kYes, kFurtherUp, kNever };
  Match Matches(const Selector& s, size_t last, size_t at) const {
    if (!Matches(s.compounds[last], open_[at])) return Match::kFurtherUp;
    if (last == 0) return Match::kYes;
    for (size_t up = at; up-- > 0;) {
      const Match m = Matches(s, last - 1, up);
      if (m != Match::kFurtherUp) return m;
      if (s.compounds[last].parent) return m;
    }
    return Match::kNever;
  }

  // A viewport's width or height given in svg[v.first, v.second), in units of which `whole` is
  // 100 % ("auto" too); NaN when not read here (and `where` then lost).
  double Length(std::pair<size_t, size_t> v, double whole, Where& where) const {
    const FontSize f = ReadSize(svg_, v.first, v.second, false);
    double length = NAN;
    if (f.kind == FontSize::kPixels && f.start < v.second && !Letter(svg_[f.start])) length = f.value;
    else if (f.kind == FontSize::kFactor && svg_[f.end - 1] == '%') length = f.value * whole;
    else if (f.kind == FontSize::kNegative) length = f.value;
    else if (f.kind == FontSize::kNone && svg_.substr(f.start, f.end - f.start) == "auto") length = whole;
    if (std::isnan(length)) where = std::max(where, kLost);
    return length;
  }

  // The viewport of an <svg> or a <symbol> whose context is `c` (of the <use> that draws it, when
  // one does): its width and height (the <use>'s, else its own, else all of its parent's; the
  // outermost's are the document's own size), and its view box stretched over it.
  void Viewport(Context& c, bool outermost, std::pair<size_t, size_t> width, std::pair<size_t, size_t> height, bool boxed,
                std::string_view viewBox, std::string_view aspect) const {
    if (c.where == kHidden) return;
    auto side = [&](double use, std::pair<size_t, size_t> given, double whole) {
      if (!std::isnan(use)) return use;
      return given.first < given.second ? Length(given, whole, c.where) : whole;
    };
    const double w = outermost ? vw_ : side(c.useW, width, c.vw), h = outermost ? vh_ : side(c.useH, height, c.vh);
    if (std::isnan(w) || std::isnan(h)) {
      c.where = std::max(c.where, kLost);
      return;
    }
    if (!(w > 0 && h > 0)) {
      c.where = kHidden;  // librsvg draws nothing of it
      return;
    }
    std::array<double, 4> box;
    size_t count = 0;
    if (boxed && ReadNumbers(viewBox, box, count) && count == 4) {
      if (!(box[2] > 0 && box[3] > 0)) {
        c.where = std::max(c.where, kLost);
        return;
      }
      c.m = c.m.Of(Fit(w, h, box[2], box[3], aspect));
      c.vw = box[2], c.vh = box[3];
    } else {
      c.vw = w, c.vh = h;
    }
  }

  // The rules that match the element just opened (the last of `open_`), and those that may.
  void MatchRules() {
    matched_.clear();
    const size_t at = open_.size() - 1;
    for (size_t r = 0; r < rules_.size(); ++r) {
      int specificity = -1;
      bool maybe = false;
      for (const Selector& s : rules_[r].selectors)
        if (Matches(s, s.compounds.size() - 1, at) == Match::kYes) {
          if (s.exact) specificity = std::max(specificity, s.specificity);
          else maybe = true;
        }
      if (specificity >= 0 || maybe) matched_.push_back({r, specificity < 0, specificity});
    }
  }

  // The size of the element just opened (the last of `open_`, its context taken) whose
  // font-size attribute is `attribute` (`sized` when it gives one) and style attribute
  // svg[style, styleEnd), its name ending at `nameEnd`; mends them, and marks the rules to mend.
  void Size(const FontSize& attribute, bool sized, size_t nameEnd, size_t style, size_t styleEnd) {
    const size_t at = open_.size() - 1;
    const double parent = open_[at].c.size, largest = open_[at].largest;
    const bool parentByDefault = open_[at].c.byDefault;
    const FontSize own = attribute;
    FontSize styled;
    // The declaration that takes effect, as CSS orders them: the attribute, the rules (by their
    // selectors' weight, then their order), the style attribute, then those marked important.
    // (Its order: the rule's, of a rule's.)
    struct Taken {
      int level = -1, specificity = 0;
      size_t order = 0;
      double size = 0;
      FontSize::Kind kind = FontSize::kNone;
    } taken;
    auto offer = [&](const FontSize& f, int level, int specificity, size_t order, double size) {
      if (std::tie(level, specificity, order) > std::tie(taken.level, taken.specificity, taken.order))
        taken = {level, specificity, order, size, f.kind};
    };
    if (own.kind != FontSize::kNone) offer(own, 0, 0, 0, SizeOf(own, parent, Beyond(own, parent, largest), largest));
    if (style < styleEnd) {
      Declarations(style, styleEnd, [&](const FontSize& f) {
        Take(styled, f);
        if (Beyond(f, parent, largest)) edits_.emplace_back(f, f.kind == FontSize::kNegative ? "inherit" : Largest(largest));
      });
    }
    if (styled.kind != FontSize::kNone)
      offer(styled, styled.important ? 4 : 2, 0, 0, SizeOf(styled, parent, Beyond(styled, parent, largest), largest));
    // The rules that match, and those that may.
    for (const auto& [r, maybe, specificity] : matched_) {
      Rule& rule = rules_[r];
      if (rule.size.kind == FontSize::kNone) continue;
      // Mended, it is to be within the largest font of every element it applies to.
      if (largest < rule.least) {
        rule.least = largest;
        again_ = again_ || rule.mend;
      }
      if (!maybe) offer(rule.size, rule.size.important ? 3 : 1, specificity, r, SizeOf(rule.size, parent, rule.mend, rule.least));
    }
    double size = taken.level >= 0 ? taken.size : parent;
    for (const auto& [r, maybe, specificity] : matched_) {
      Rule& rule = rules_[r];
      if (rule.size.kind == FontSize::kNone || (!maybe && (taken.level % 2 != 1 || taken.order != r))) continue;
      if (!rule.mend && Beyond(rule.size, parent, largest)) {
        rule.mend = again_ = true;
        if (!maybe) size = SizeOf(rule.size, parent, true, rule.least);
      }
      if (maybe) {
        const double may = SizeOf(rule.size, parent, rule.mend, rule.least);
        size = std::isnan(size) || std::isnan(may) ? NAN : std::max(size, may);
      }
    }
    Open& e = open_[at];
    e.c.size = size;
    e.c.byDefault = parentByDefault && (taken.kind == FontSize::kNone || taken.kind == FontSize::kInherit || taken.kind == FontSize::kNegative);
    if (e.c.byDefault && e.name == "text" && !(kDefaultFont <= largest) && taken.level <= 0) {
      // Text of librsvg's own size beyond what can be drawn: given its largest font, in its
      // font-size attribute or in one added.
      if (sized) edits_.emplace_back(attribute, Largest(largest));
      else edits_.emplace_back(FontSize{FontSize::kNone, 0, nameEnd, nameEnd}, " font-size=\"" + Largest(largest) + "\"");
      e.c.size = largest, e.c.byDefault = false;
    } else if (attribute.kind != FontSize::kNone && Beyond(attribute, parent, largest)) {
      edits_.emplace_back(attribute, attribute.kind == FontSize::kNegative ? "inherit" : Largest(largest));
    }
  }

  size_t SkipTo(size_t at, std::string_view mark) const {
    const size_t found = svg_.find(mark, at);
    return found == std::string_view::npos ? svg_.size() : found + mark.size();
  }

  // Style sheet text svg[begin, end): its rules read, or those to mend mended.
  void Sheet(size_t begin, size_t end) {
    if (pass_ == Pass::kSheets) return ReadSheet(begin, end, false);
    for (; nextRule_ < rules_.size() && rules_[nextRule_].size.start < end; ++nextRule_) {
      const FontSize& f = rules_[nextRule_].size;
      if (rules_[nextRule_].mend && f.start >= begin)
        Replace(f.start, f.end, f.kind == FontSize::kNegative ? "inherit" : Largest(rules_[nextRule_].least));
    }
  }

  void Scan(Pass pass) {
    pass_ = pass;
    again_ = false;
    open_.clear();
    out_.clear();
    copied_ = nextRule_ = 0;
    mended_ = false;
    bool sheet = false;  // in a style element
    for (size_t at = 0; at < svg_.size();) {
      if (svg_[at] != '<') {
        const size_t next = std::min(svg_.find('<', at), svg_.size());
        if (sheet) Sheet(at, next);
        at = next;
      } else if (svg_.compare(at, 4, "<!--") == 0) {
        at = SkipTo(at + 4, "-->");
      } else if (svg_.compare(at, 9, "<![CDATA[") == 0) {
        const size_t end = SkipTo(at + 9, "]]>");
        if (sheet) Sheet(at + 9, svg_.compare(end - 3, 3, "]]>") == 0 ? end - 3 : end);
        at = end;
      } else if (svg_.compare(at, 2, "<?") == 0) {
        at = SkipTo(at + 2, "?>");
      } else if (svg_.compare(at, 2, "<!") == 0) {
        // A document type, its declarations in brackets.
        const size_t close = std::min(svg_.find('>', at), svg_.size()), open = svg_.find('[', at);
        at = open < close ? SkipTo(SkipTo(open, "]"), ">") : std::min(close + 1, svg_.size());
      } else {
        // A tag: its name (without a prefix), then its attributes.
        const bool closing = svg_.compare(at, 2, "</") == 0;
        size_t name = at + 1 + closing, nameEnd = name;
        while (nameEnd < svg_.size() && !Space(svg_[nameEnd]) && svg_[nameEnd] != '>' && svg_[nameEnd] != '/') ++nameEnd;
        std::string_view element = svg_.substr(name, nameEnd - name);
        if (const size_t colon = element.rfind(':'); colon != std::string_view::npos) element.remove_prefix(colon + 1);
        at = nameEnd;
        bool empty = false;
        FontSize attribute;
        bool sized = false;  // a font-size attribute given
        size_t style = 0, styleEnd = 0;
        std::string_view id, classes, viewBox, aspect, transform, href;
        bool boxed = false, transformed = false;  // a view box, a transform given
        std::pair<size_t, size_t> width, height;  // their values (empty when not given)
        while (at < svg_.size() && svg_[at] != '>') {
          if (svg_[at] == '/') {
            empty = true, ++at;
            continue;
          }
          if (Space(svg_[at])) {
            ++at;
            continue;
          }
          const size_t attributeAt = at;
          while (at < svg_.size() && svg_[at] != '=' && svg_[at] != '>' && svg_[at] != '/' && !Space(svg_[at])) ++at;
          const std::string_view attributeName = svg_.substr(attributeAt, at - attributeAt);
          while (at < svg_.size() && Space(svg_[at])) ++at;
          if (at == svg_.size() || svg_[at] != '=') continue;
          ++at;
          while (at < svg_.size() && Space(svg_[at])) ++at;
          if (at == svg_.size() || (svg_[at] != '"' && svg_[at] != '\'')) continue;
          const size_t value = at + 1, valueEnd = std::min(svg_.find(svg_[at], value), svg_.size());
          if (attributeName == "font-size") attribute = ReadFontSize(svg_, value, valueEnd, false), sized = true;
          else if (attributeName == "style") style = value, styleEnd = valueEnd;
          else if (attributeName == "id") id = svg_.substr(value, valueEnd - value);
          else if (attributeName == "class") classes = svg_.substr(value, valueEnd - value);
          else if (attributeName == "viewBox") viewBox = svg_.substr(value, valueEnd - value), boxed = true;
          else if (attributeName == "preserveAspectRatio") aspect = svg_.substr(value, valueEnd - value);
          else if (attributeName == "transform") transform = svg_.substr(value, valueEnd - value), transformed = true;
          else if (attributeName == "width") width = {value, valueEnd};
          else if (attributeName == "height") height = {value, valueEnd};
          else if (attributeName == "href" || attributeName.ends_with(":href")) href = svg_.substr(value, valueEnd - value);
          at = std::min(valueEnd + 1, svg_.size());
          empty = false;
        }
        at = std::min(at + 1, svg_.size());
        if (element == "style") sheet = !closing && !empty;
        if (pass_ == Pass::kSheets) continue;
        if (closing) {
          if (!open_.empty()) open_.pop_back();
          continue;
        }
        // What it takes from its parent, or from the <use>s that draw it.
        Open e{element, id, classes};
        const bool outermost = open_.empty();
        e.c = outermost ? Context{outer_, kShown, kDefaultFont, true, vw_, vh_} : open_.back().c;
        e.c.useW = e.c.useH = NAN;
        const auto use = id.empty() ? uses_.end() : uses_.find(id);
        if (use != uses_.end()) e.c = e.c.where == kHidden || element == "symbol" ? use->second : Combine(e.c, use->second);
        if (element == "defs" || (element == "symbol" && use == uses_.end())) e.c.where = kHidden;
        if (e.c.where == kShown && (element == "clipPath" || element == "mask" || element == "pattern" || element == "marker"))
          e.c.where = kLost;
        // Its transform, then its viewport's view box.
        Linear t;
        bool styleTransform = false;
        if (style < styleEnd) Declarations(style, styleEnd, [](const FontSize&) {}, &styleTransform);
        if (styleTransform || (transformed && !ReadTransform(transform, t))) e.c.where = std::max(e.c.where, kLost);
        e.c.m = e.c.m.Of(t);
        if (element == "svg" || element == "symbol") Viewport(e.c, outermost, width, height, boxed, viewBox, aspect);
        open_.push_back(e);
        MatchRules();
        for (const Matched& m : matched_)
          if (rules_[m.rule].transform) open_.back().c.where = std::max(open_.back().c.where, kLost);
        open_.back().largest = open_.back().c.where == kShown ? LargestFont(open_.back().c.m) : HUGE_VAL;
        edits_.clear();
        Size(attribute, sized, nameEnd, style, styleEnd);
        // What a <use> draws takes its size and units (with its own width and height).
        const Context& drawn = open_.back().c;
        if (element == "use" && href.size() > 1 && href[0] == '#' && drawn.where != kHidden) {
          Context c = drawn;
          c.useW = width.first < width.second ? Length(width, c.vw, c.where) : NAN;
          c.useH = height.first < height.second ? Length(height, c.vh, c.where) : NAN;
          const std::string_view target = href.substr(1);
          const auto [before, added] = nextUses_.try_emplace(target, c);
          if (!added) before->second = Combine(before->second, c);
        }
        std::sort(edits_.begin(), edits_.end(), [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
        for (const auto& [f, with] : edits_) Replace(f.start, f.end, with);
        if (empty) open_.pop_back();
      }
    }
  }

  const std::string_view svg_;
  const Linear outer_;
  const double vw_, vh_;
  Pass pass_ = Pass::kSheets;
  std::vector<Rule> rules_;
  size_t nextRule_ = 0;  // the first rule whose declaration the mending hasn't passed
  std::vector<Open> open_;  // the elements open, the outermost first
  struct Matched {
    size_t rule;
    bool maybe;
    int specificity;
  };
  std::vector<Matched> matched_;  // the rules that match an element (or may)
  std::vector<std::pair<FontSize, std::string>> edits_;  // of a tag
  // What the <use>s draw, by its id: as the last pass found, and as this one finds; whether it
  // is no longer followed further.
  Uses uses_, nextUses_;
  bool settled_ = false;
  bool again_ = false;  // the last pass found more to mend
  std::string out_;
  size_t copied_ = 0;  // the bytes before are in `out_`
  bool mended_ = false;
};

std::string MendFonts(std::string_view svg, const Linear& outer, double vw, double vh) {
  return FontMender(svg, outer, vw, vh).Mend();
}

// Draws an SVG document stretched over the picture: its own size w x h (pixels, 0 to take the
// document's) drawn at the size shown.
DecodedPicture DrawSvg(const char* data, size_t length, double w, double h, const ShownFn& shown,
                       const std::string& kind, std::string& problem) {
  GError* error = nullptr;
  using Handle = std::unique_ptr<RsvgHandle, void (*)(RsvgHandle*)>;
  auto read = [&](const char* bytes, size_t count) {
    // No base address: the document can't reach files or the network.
    Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes), count, &error),
                  [](RsvgHandle* r) { g_object_unref(r); });
    if (error) g_error_free(error), error = nullptr;
    if (!handle) problem = "its " + kind + " can't be read";
    else rsvg_handle_set_dpi(handle.get(), kInch);
    return handle;
  };
  Handle owner = read(data, length);
  if (!owner) return {};
  double sw = 0, sh = 0;
  gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
  RsvgLength lw, lh;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(owner.get(), &hasW, &lw, &hasH, &lh, &hasBox, &box);
  hasBox = hasBox && box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height);
  if (!rsvg_handle_get_intrinsic_size_in_pixels(owner.get(), &sw, &sh)) {
    sw = hasBox ? box.width : kDefaultSide;
    sh = hasBox ? box.height : kDefaultSide;
  }
  if (!(sw > 0 && sh > 0 && std::isfinite(sw) && std::isfinite(sh))) sw = sh = kDefaultSide;
  if (w <= 0 || h <= 0) w = sw, h = sh;
  const PixelSize size = DrawSize(w, h, shown);
  // Its fonts within what can be drawn at the scale it is drawn at: of the viewport (its own size
  // stretched over the size drawn), then of what the document does within it.
  const Linear outer{static_cast<double>(size.width) / sw, 0, 0, static_cast<double>(size.height) / sh};
  const std::string mended = MendFonts(std::string_view(data, length), outer, sw, sh);
  if (!mended.empty()) {
    owner.reset();  // one document held at a time
    if (!(owner = read(mended.data(), mended.size()))) return {};
  }
  RsvgHandle* handle = owner.get();
  Surface surface = NewSurface(true, size.width, size.height);
  if (!surface) {
    problem = "its " + kind + " is too large to draw";
    return {};
  }
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, static_cast<double>(size.width) / sw, static_cast<double>(size.height) / sh);
  const RsvgRectangle viewport = {0, 0, sw, sh};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  if (!drawn) {
    problem = "its " + kind + " can't be drawn";
    return {};
  }
  cairo_surface_flush(surface.get());
  return {std::move(surface), Side(w), Side(h)};
}

// Mends what the converter writes that can't be read or drawn. It writes a picture's text as it
// is, in "<![CDATA[...]]></text>": a "]]>" in the text would end its section early, and U+FFFE
// and U+FFFF are characters that XML doesn't hold; either leaves a document that can't be read.
// The first is split over two sections, the others become U+FFFD.
void MendDocument(std::string& svg) {
  static constexpr std::string_view kOpen = "<![CDATA[", kClose = "]]></text>", kSplit = "]]]]><![CDATA[>";
  for (size_t at = svg.find(kOpen); at != std::string::npos; at = svg.find(kOpen, at)) {
    at += kOpen.size();
    size_t end = svg.find(kClose, at);
    if (end == std::string::npos) break;
    for (; at < end; ++at)
      if (svg.compare(at, 3, "]]>") == 0) {
        svg.replace(at, 3, kSplit);
        at += kSplit.size() - 1, end += kSplit.size() - 3;
      } else if (svg.compare(at, 2, "\xEF\xBF") == 0 && at + 2 < end && (svg[at + 2] == '\xBE' || svg[at + 2] == '\xBF')) {
        svg[at + 2] = '\xBD';
      }
    at = end + kClose.size();
  }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t i) {
  return uint32_t{b[i]} | (uint32_t{b[i + 1]} << 8) | (uint32_t{b[i + 2]} << 16) | (uint32_t{b[i + 3]} << 24);
}

// Appends an EMF record: its type, its size, its values (kept to what 32 bits hold).
void PutRecord(std::vector<uint8_t>& out, uint32_t type, std::initializer_list<int64_t> values) {
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put(type);
  put(static_cast<uint32_t>(8 + 4 * values.size()));
  for (int64_t v : values) put(static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))));
}

// The EMF as the converter is to read it; empty when that is the picture's own.
// - The text of an ExtTextOut record that gives glyph numbers (ETO_GLYPH_INDEX) is left out: the
//   converter reads it through the font files it finds, then shuts fontconfig down for the whole
//   program (FcFini), under everything else that draws text; and the glyph numbers are those of
//   a font that is rarely the one found.
// - The converter takes an ExcludeClipRect for an IntersectClipRect, clipping to the rectangle
//   excluded: each becomes a clip path, the plane around the picture with the rectangle cut out.
//   Like all the converter's clips, it takes the place of the clip before it.
// - It writes a Rectangle, Ellipse or RoundRect in a path into the path's own element, a
//   document that can't be read: there each becomes the polygon or Bezier curves of its outline.
std::vector<uint8_t> ForConverter(const std::vector<uint8_t>& bytes) {
  constexpr uint32_t kPolyBezier = 2, kPolygon = 3, kPolyPolygon = 8, kExcludeClipRect = 29, kEllipse = 42,
                     kRectangle = 43, kRoundRect = 44, kBeginPath = 59, kEndPath = 60, kSelectClipPath = 67,
                     kAbortPath = 68, kExtTextOutA = 83, kExtTextOutW = 84, kRgnCopy = 5, kGlyphIndex = 0x10;
  // Far enough around the rectangle to hold the picture, near enough to draw in 24.8 fixed point.
  constexpr int64_t kAround = 1 << 16;
  std::vector<uint8_t> out;
  size_t copied = 0;  // the bytes before are in `out`
  uint32_t added = 0;  // records
  bool edited = false, inPath = false;
  auto copyTo = [&](size_t at) {
    if (at <= copied) return;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    copied = at;
  };
  // Record by record as the converter goes, which reads a record's fields whatever size it gives.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t type = Le32(bytes, at), size = Le32(bytes, at + 4);
    if (size == 0 || size > bytes.size() - at) break;
    auto value = [&](size_t i) { return int64_t{static_cast<int32_t>(Le32(bytes, at + i))}; };
    inPath = type == kBeginPath || (inPath && type != kEndPath && type != kAbortPath);
    const bool shape = inPath && (type == kRectangle || type == kEllipse || type == kRoundRect);
    if ((type == kExtTextOutA || type == kExtTextOutW) && at + 56 <= bytes.size() && (Le32(bytes, at + 52) & kGlyphIndex)) {
      // No characters (their count at 44), no glyph numbers (in the options at 52).
      copyTo(at + 56);
      const size_t here = out.size() - (copied - at);
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(here + 44), 4, uint8_t{0});
      out[here + 52] &= static_cast<uint8_t>(~kGlyphIndex);
      edited = true;
    } else if ((type == kExcludeClipRect || shape) && at >= copied && at + 24 <= bytes.size()) {
      copyTo(at);
      copied = at + size;
      edited = true;
      int64_t l = value(8), t = value(12), r = value(16), b = value(20);
      if (type == kExcludeClipRect) {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        const int64_t L = l - kAround, T = t - kAround, R = r + kAround, B = b + kAround;
        // Two polygons of four points: around, then the rectangle the other way round.
        PutRecord(out, kBeginPath, {});
        PutRecord(out, kPolyPolygon, {L, T, R, B, 2, 8, 4, 4, L, T, R, T, R, B, L, B, l, t, l, b, r, b, r, t});
        PutRecord(out, kEndPath, {});
        PutRecord(out, kSelectClipPath, {kRgnCopy});
        added += 3;
      } else if (type == kRectangle) {
        PutRecord(out, kPolygon, {l, t, r, b, 4, l, t, r, t, r, b, l, b});
      } else {
        // Quarters of an ellipse of 2w x 2h at the corners, joined by straight lines (as curves).
        int64_t w = (r - l) / 2, h = (b - t) / 2;
        if (type == kRoundRect && at + 32 <= bytes.size()) w = std::min(w, value(24) / 2), h = std::min(h, value(28) / 2);
        const int64_t kw = std::llround(static_cast<double>(w) * 0.5523), kh = std::llround(static_cast<double>(h) * 0.5523);
        PutRecord(out, kPolyBezier,
                  {l, t, r, b, 25, l + w, t,                                                   // bounds, count, start
                   l + w, t, r - w, t, r - w, t, r - w + kw, t, r, t + h - kh, r, t + h,       // top, top right
                   r, t + h, r, b - h, r, b - h, r, b - h + kh, r - w + kw, b, r - w, b,       // right, bottom right
                   r - w, b, l + w, b, l + w, b, l + w - kw, b, l, b - h + kh, l, b - h,       // bottom, bottom left
                   l, b - h, l, t + h, l, t + h, l, t + h - kh, l + w - kw, t, l + w, t});     // left, top left
      }
    }
    at += size;
  }
  if (!edited) return {};
  copyTo(bytes.size());
  // The header's size of the whole and its count of records.
  const int64_t grown = static_cast<int64_t>(out.size()) - static_cast<int64_t>(bytes.size());
  const uint32_t whole = static_cast<uint32_t>(Le32(bytes, 48) + grown), records = Le32(bytes, 52) + added;
  for (int k = 0; k < 4; ++k) {
    out[48 + k] = static_cast<uint8_t>(whole >> (8 * k));
    out[52 + k] = static_cast<uint8_t>(records >> (8 * k));
  }
  return out;
}

}  // namespace

DecodedPicture DecodeSvg(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  return DrawSvg(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0, 0, shown, "SVG", problem);
}

DecodedPicture DecodeEmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  if (bytes.size() < 88) {
    problem = "its EMF header can't be read";
    return {};
  }
  // Its own size: the frame (hundredths of a millimetre) at 96 pixels an inch, else its bounds.
  auto at = [&](size_t i) { return static_cast<int32_t>(Le32(bytes, i)); };
  double w = (static_cast<double>(at(32)) - at(24)) * 96 / 2540, h = (static_cast<double>(at(36)) - at(28)) * 96 / 2540;
  if (!(w >= 1 && h >= 1)) w = static_cast<double>(at(16)) - at(8) + 1, h = static_cast<double>(at(20)) - at(12) + 1;
  if (!(w >= 1 && h >= 1)) w = h = kDefaultSide;
  // Converted at the size it is drawn at, so that it is drawn at a scale of 1: no larger, where a
  // font is made at the square of the scale (see kLargestFont).
  const PixelSize drawn = DrawSize(w, h, shown);
  const std::vector<uint8_t> edited = ForConverter(bytes);
  const std::vector<uint8_t>& emf = edited.empty() ? bytes : edited;
  char* svg = nullptr;
  size_t length = 0;
  {
    // The converter keeps state of its own between records; one conversion at a time.
    static std::mutex converting;
    std::lock_guard<std::mutex> lock(converting);
    generatorOptions options{};
    // No prefix: its elements are plain SVG in the default namespace. With one, it closes its
    // clip paths without it, a document that can't be read.
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.imgWidth = static_cast<double>(drawn.width);
    options.imgHeight = static_cast<double>(drawn.height);
    // It writes its numbers with printf: in the C locale, whatever locale the program runs in.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t before = uselocale(c);
    const int converted =
        emf2svg(const_cast<char*>(reinterpret_cast<const char*>(emf.data())), emf.size(), &svg, &length, &options);
    uselocale(before);
    if (!converted || !svg) {
      std::free(svg);
      problem = "its EMF can't be read";
      return {};
    }
  }
  std::unique_ptr<char, void (*)(void*)> owner(svg, std::free);
  std::string document(svg, length);
  MendDocument(document);
  return DrawSvg(document.data(), document.size(), w, h, shown, "EMF", problem);
}

DecodedPicture DecodeWmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  problem = "its WMF can't be read";
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* api = nullptr;
  static std::mutex playing;  // the player's fonts are set up once for all
  std::lock_guard<std::mutex> lock(playing);
  if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG, &options) !=
      wmf_E_None)
    return {};
  std::unique_ptr<wmfAPI, void (*)(wmfAPI*)> owner(api, [](wmfAPI* a) { wmf_api_destroy(a); });
  wmfD_Rect box;
  unsigned int w = 0, h = 0;
  // The player only reads the bytes.
  if (wmf_mem_open(api, const_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size())) != wmf_E_None ||
      wmf_scan(api, 0, &box) != wmf_E_None || wmf_display_size(api, &w, &h, 96, 96) != wmf_E_None)
    return {};
  if (w == 0 || h == 0) w = h = static_cast<unsigned int>(kDefaultSide);
  const PixelSize size = DrawSize(w, h, shown);
  wmf_gd_t* device = WMF_GD_GetData(api);
  device->type = wmf_gd_image;
  device->width = static_cast<unsigned int>(size.width);
  device->height = static_cast<unsigned int>(size.height);
  device->bbox = box;
  if (wmf_play(api, 0, &box) != wmf_E_None || !device->gd_image) return {};
  const int* pixels = wmf_gd_image_pixels(device->gd_image);
  Surface surface = NewSurface(true, size.width, size.height);
  if (!pixels || !surface) return {};
  // The player's pixels: 7 bits of transparency (0 opaque), then red, green and blue.
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int64_t y = 0; y < size.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int64_t x = 0; x < size.width; ++x) {
      const auto p = static_cast<uint32_t>(pixels[y * size.width + x]);
      const uint32_t clear = (p >> 24) & 127, a = clear == 0 ? 255 : (127 - clear) * 255 / 127;
      row[x] = Argb(a, (p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  problem.clear();
  return {std::move(surface), Side(w), Side(h)};
}

}  // namespace ppt::render::read
