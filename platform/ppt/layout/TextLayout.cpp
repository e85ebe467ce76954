#include "platform/ppt/layout/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/fonts/Bidi.h"
#include "platform/fonts/FontService.h"
#include "platform/fonts/Shaper.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/LayoutCache.h"

namespace ppt::layout {
namespace {

using detail::FontData;
using detail::TextBody;

constexpr float kTabStop = 72.0f;  // default tab stops every inch
// The bytes of layouts kept per thread: room for the text shapes of a deck of 500 slides, ten
// to a slide, of some 150 characters each (about 6 KB a layout), with the scratch boxes'.
constexpr size_t kCacheBytes = size_t{32} << 20;

bool IsLineEnd(char32_t c) { return c == U'\r' || c == U'\v'; }
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Measures the characters of one layout: faces and metrics per format, advances per format and
// code point.
class Measurer {
 public:
  explicit Measurer(const std::vector<FontData>& fonts) : fonts_(fonts), faces_(fonts.size()), metrics_(fonts.size()) {}
  const fonts::Face& Face(uint16_t f) {
    if (!faces_[f]) {
      faces_[f] = FaceOf(fonts_[f]);
      metrics_[f] = faces_[f]->Metrics(fonts_[f].size);
    }
    return *faces_[f];
  }
  const fonts::FontMetrics& Metrics(uint16_t f) {
    Face(f);
    return metrics_[f];
  }
  // The face that draws a character of a run in format f.
  const std::shared_ptr<const fonts::Face>& FaceFor(uint16_t f, char32_t c) {
    Face(f);
    const uint64_t key = (uint64_t{f} << 32) | c;
    auto it = charFaces_.find(key);
    if (it == charFaces_.end()) it = charFaces_.emplace(key, FaceOf(fonts_[f], c)).first;
    return it->second;
  }
  float Advance(uint16_t f, char32_t c) {
    if (IsLineEnd(c)) return 0;
    uint64_t key = (uint64_t{f} << 32) | c;
    auto it = advances_.find(key);
    if (it != advances_.end()) return it->second;
    return Measure(f, c, key);
  }

 private:
  // The advance of a character not measured yet. The format's own face for a character it
  // has; the fallback face for the others. (Kept out of line: Advance stays small.)
  [[gnu::noinline]] float Measure(uint16_t f, char32_t c, uint64_t key) {
    const fonts::Face& own = Face(f);
    const double size = GlyphSize(fonts_[f]);
    double units = 0;
    float a = fonts::IsDefaultIgnorable(c) ? 0.0f
              : own.AdvanceIfPresent(c, units)
                  ? static_cast<float>(units * size / own.UnitsPerEm())
                  : static_cast<float>(FaceOf(fonts_[f], c)->Advance(c, size));
    advances_.emplace(key, a);
    return a;
  }

  const std::vector<FontData>& fonts_;
  std::vector<std::shared_ptr<const fonts::Face>> faces_;
  std::vector<fonts::FontMetrics> metrics_;
  std::unordered_map<uint64_t, float> advances_;
  std::unordered_map<uint64_t, std::shared_ptr<const fonts::Face>> charFaces_;
};

std::u32string Roman(int32_t n, bool upper) {
  static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                      {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                      {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                      {1, "i"}};
  std::u32string out;
  if (n <= 0 || n > 3999) return U"0";
  for (auto [v, s] : table)
    while (n >= v) {
      for (const char* p = s; *p; ++p) out.push_back(upper ? std::toupper(*p) : *p);
      n -= v;
    }
  return out;
}

std::u32string Alpha(int32_t n, bool upper) {
  std::u32string out;
  if (n <= 0) return U"0";
  while (n > 0) {
    --n;
    out.insert(out.begin(), static_cast<char32_t>((upper ? 'A' : 'a') + n % 26));
    n /= 26;
  }
  return out;
}

std::u32string NumberText(int32_t style, int32_t n) {
  auto arabic = [&] {
    std::string s = std::to_string(n);
    return std::u32string(s.begin(), s.end());
  };
  switch (style) {
    case ppBulletAlphaLCPeriod: return Alpha(n, false) + U".";
    case ppBulletAlphaUCPeriod: return Alpha(n, true) + U".";
    case ppBulletArabicParenRight: return arabic() + U")";
    case ppBulletRomanLCParenBoth: return U"(" + Roman(n, false) + U")";
    case ppBulletRomanLCParenRight: return Roman(n, false) + U")";
    case ppBulletRomanLCPeriod: return Roman(n, false) + U".";
    case ppBulletRomanUCPeriod: return Roman(n, true) + U".";
    default: return arabic() + U".";
  }
}

// Shapes the paragraph chars[ps, pe): each stretch of one format, embedding level and face
// that needs it becomes a shaped run (a mark stays in the face of the letter it sits on), and
// its clusters' first characters take the clusters' advances.
void ShapeParagraph(const Inputs& in, Measurer& m, int32_t ps, int32_t pe, TextLayout& out,
                    std::vector<float>& advances) {
  const size_t n = in.chars.size();
  if (out.shapedRun.empty()) {
    out.shapedRun.assign(n, -1);
    advances.assign(n, 0.0f);
  }
  const std::u32string_view text(in.chars.data() + ps, static_cast<size_t>(pe - ps));
  auto level = [&](int32_t i) { return out.level.empty() ? 0 : out.level[static_cast<size_t>(i)]; };
  auto outside = [&](char32_t c) { return IsLineEnd(c) || c == U'\t'; };
  for (int32_t i = ps; i < pe;) {
    if (outside(in.chars[i])) {
      ++i;
      continue;
    }
    const uint16_t f = in.fmt[i];
    const std::shared_ptr<const fonts::Face> face = m.FaceFor(f, in.chars[i]);
    int32_t j = i + 1;
    for (; j < pe; ++j) {
      const char32_t c = in.chars[j];
      if (outside(c) || in.fmt[j] != f || level(j) != level(i)) break;
      if (!(fonts::StaysInRun(c) && face->HasGlyph(c)) && m.FaceFor(f, c) != face) break;
    }
    const std::u32string_view item = text.substr(static_cast<size_t>(i - ps), static_cast<size_t>(j - i));
    if (!fonts::NeedsShaping(item)) {
      i = j;
      continue;
    }
    ShapedRun run;
    run.face = face;
    run.size = GlyphSize(in.fonts[f]);
    run.start = i;
    run.end = j;
    const double scale = run.size / face->UnitsPerEm();
    const std::vector<fonts::ShapedGlyph> glyphs =
        fonts::Shape(*face, text, static_cast<size_t>(i - ps), static_cast<size_t>(j - i), level(i) % 2 == 1);
    // The clusters' first characters, ascending; each cluster ends where the next begins.
    std::vector<int32_t> starts;
    for (const fonts::ShapedGlyph& g : glyphs) starts.push_back(ps + static_cast<int32_t>(g.cluster));
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<double> clusterAdvance(starts.size(), 0.0);
    for (const fonts::ShapedGlyph& g : glyphs) {
      const int32_t cluster = ps + static_cast<int32_t>(g.cluster);
      const size_t k = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), cluster) - starts.begin());
      const int32_t end = k + 1 < starts.size() ? starts[k + 1] : j;
      run.glyphs.push_back({g.glyph, static_cast<float>(g.advance * scale), static_cast<float>(g.xOffset * scale),
                            static_cast<float>(g.yOffset * scale), cluster, end});
      clusterAdvance[k] += g.advance * scale;
    }
    const auto index = static_cast<int32_t>(out.shaped.size());
    for (int32_t k = i; k < j; ++k) out.shapedRun[static_cast<size_t>(k)] = index;
    // A cluster's first character takes its advance, the others (marks, the rest of a
    // ligature or conjunct) stand at its edge with none: a line never breaks inside a cluster,
    // and the first character's box is the cluster's in either direction.
    for (size_t k = 0; k < starts.size(); ++k) advances[static_cast<size_t>(starts[k])] = static_cast<float>(clusterAdvance[k]);
    out.shaped.push_back(std::move(run));
    i = j;
  }
}

std::shared_ptr<const TextLayout> Build(const Inputs& in) {
  auto out = std::make_shared<TextLayout>();
  const int32_t n = static_cast<int32_t>(in.chars.size());
  out->x.assign(n, 0.0f);
  out->advance.assign(n, 0.0f);
  out->line.assign(n, 0);
  Measurer m(in.fonts);
  const bool wrap = in.wordWrap;
  // With columns, lines are as wide as one column.
  const int32_t columns = std::clamp(in.columns, 1, 16);
  const float frameInner = std::max(0.0f, in.width - in.marginLeft - in.marginRight);
  const float spacing = columns > 1 ? std::min(in.columnSpacing, frameInner / columns) : 0.0f;
  const float inner = std::max(0.0f, (frameInner - spacing * (columns - 1)) / columns);

  // The paragraphs: [start, end) with the CR that ends each.
  std::vector<std::pair<int32_t, int32_t>> paras;
  for (int32_t s = 0;;) {
    int32_t e = s;
    while (e < n && in.chars[e] != U'\r') ++e;
    if (e < n) {
      paras.emplace_back(s, e + 1);
      s = e + 1;
    } else {
      paras.emplace_back(s, n);
      break;
    }
  }

  // Paragraphs holding right-to-left characters.
  std::vector<bool> paraRtlText(paras.size(), false);
  for (size_t p = 0; p < paras.size(); ++p) {
    auto [ps, pe] = paras[p];
    paraRtlText[p] = fonts::HasRightToLeft(std::u32string_view(in.chars.data() + ps, static_cast<size_t>(pe - ps)));
  }

  // Bidirectional text: the levels of the characters of the paragraphs that are right to left
  // or hold right-to-left characters (none for left-to-right text, which keeps its order).
  std::vector<bool> paraBidi(paras.size(), false);
  for (size_t p = 0; p < paras.size(); ++p) {
    auto [ps, pe] = paras[p];
    const bool rtl = in.paras[std::min(p, in.paras.size() - 1)].rightToLeft;
    const std::u32string_view text(in.chars.data() + ps, static_cast<size_t>(pe - ps));
    if (!rtl && !paraRtlText[p]) continue;
    paraBidi[p] = true;
    if (out->level.empty()) out->level.assign(n, 0);
    const std::vector<uint8_t> levels =
        fonts::BidiLevels(text, rtl ? fonts::BaseDirection::RightToLeft : fonts::BaseDirection::LeftToRight);
    std::copy(levels.begin(), levels.end(), out->level.begin() + ps);
  }

  // Shaped text, and the advances of its characters.
  std::vector<float> shapedAdvance;
  for (size_t p = 0; p < paras.size(); ++p) {
    auto [ps, pe] = paras[p];
    const std::u32string_view text(in.chars.data() + ps, static_cast<size_t>(pe - ps));
    if (fonts::NeedsShaping(text)) ShapeParagraph(in, m, ps, pe, *out, shapedAdvance);
  }

  const bool shaped = !out->shapedRun.empty();
  struct Pending {
    float indent;  // text start from the left margin
  };
  std::vector<Pending> pending;  // per line
  out->bullets.resize(paras.size());
  std::array<int32_t, 6> numbers{};  // per indent level: the running number of its list
  std::array<bool, 6> inList{};      // per indent level: a numbered list is running

  for (size_t p = 0; p < paras.size(); ++p) {
    auto [ps, pe] = paras[p];
    const detail::ParaFormat& pf = in.paras[std::min(p, in.paras.size() - 1)];
    int32_t level = std::clamp(pf.indentLevel, 1, 5);
    const detail::RulerLevelData& rl = in.levels[level - 1];
    uint16_t firstFmt = ps < n ? in.fmt[ps] : in.endFmt;
    const FontData& textFont = in.fonts[firstFmt];

    // The bullet, and where the first line's text starts.
    float firstIndent = rl.firstMargin;
    Bullet& bullet = out->bullets[p];
    const detail::BulletData& bd = pf.bullet;
    bool numbered = bd.visible && bd.type == ppBulletNumbered;
    // A paragraph ends the lists of deeper levels; a numbered one continues its level's list.
    for (int32_t k = level + 1; k <= 5; ++k) inList[k] = false;
    numbers[level] = inList[level] ? numbers[level] + 1 : bd.startValue;
    inList[level] = numbered;
    int32_t number = numbers[level];
    if (bd.visible && bd.type != ppBulletNone) {
      bullet.visible = true;
      bullet.font = bd.useTextFont ? textFont : bd.font;
      bullet.font.size = textFont.size * (bd.relativeSize > 0 ? bd.relativeSize : 1.0f);
      bullet.font.underline = false;
      if (bd.useTextColor) bullet.font.color = textFont.color;
      if (bd.type == ppBulletPicture) {
        bullet.picture = bd.picture;
        bullet.width = bullet.font.size;
      } else {
        bullet.text = numbered ? NumberText(bd.style, number)
                               : std::u32string(1, static_cast<char32_t>(bd.character > 0 ? bd.character : 8226));
        auto face = FaceOf(bullet.font);
        if (!numbered && !face->HasGlyph(bullet.text[0])) {
          // A bullet from a symbol font this machine lacks (or a private-use character of one):
          // show the ordinary round bullet in the text's font rather than a missing glyph.
          bullet.font.name = textFont.name;
          bullet.text = U"\u2022";
          face = FaceOf(bullet.font);
        }
        bullet.width = 0;
        for (char32_t c : bullet.text)
          bullet.width += static_cast<float>(FaceOf(bullet.font, c)->Advance(c, bullet.font.size));
      }
      bullet.left = in.marginLeft + rl.firstMargin;
      firstIndent = std::max(rl.leftMargin, rl.firstMargin + bullet.width);
    }

    // Lines: greedy breaking after spaces; a word wider than the line breaks between letters.
    int32_t pos = ps;
    bool first = true;
    while (true) {
      float indent = first ? firstIndent : rl.leftMargin;
      float avail = wrap ? std::max(0.0f, inner - indent) : std::numeric_limits<float>::infinity();
      int32_t start = pos, lastBreak = -1;
      float w = 0;
      bool hard = false;
      while (pos < pe) {
        char32_t c = in.chars[pos];
        if (IsLineEnd(c)) {
          out->advance[pos] = 0;
          ++pos;
          hard = c == U'\v';
          break;
        }
        float adv;
        if (c == U'\t') {
          float at = indent + w;
          adv = (std::floor(at / kTabStop) + 1) * kTabStop - at;
        } else if (shaped && out->shapedRun[static_cast<size_t>(pos)] >= 0) {
          adv = shapedAdvance[static_cast<size_t>(pos)];
        } else {
          adv = m.Advance(in.fmt[pos], c);
        }
        if (wrap && !IsSpace(c) && w + adv > avail && pos > start) {
          if (lastBreak > start) pos = lastBreak;
          break;
        }
        out->advance[pos] = adv;
        w += adv;
        ++pos;
        if (IsSpace(c)) lastBreak = pos;
      }
      Line line;
      line.start = start;
      line.length = pos - start;
      line.paragraph = static_cast<int32_t>(p);
      out->lines.push_back(line);
      pending.push_back({indent});
      first = false;
      if (hard) continue;           // a line break: the next line starts, even if empty
      if (pos >= pe) break;         // the paragraph's end
    }
  }

  // Widths (trailing spaces and the line end left out), heights and the text's extent.
  float y = in.marginTop;
  // Per line: how far its box starts above its place. A line set closer than single spacing
  // takes less room, but its box holds its letters: from their top, which reaches into the line
  // above, to the bottom of its room; so text placed at the top of its box, or on the bottom,
  // is set where its letters are drawn.
  std::vector<float> raise(out->lines.size(), 0.0f);
  int32_t prevPara = -1;
  for (size_t li = 0; li < out->lines.size(); ++li) {
    Line& line = out->lines[li];
    const detail::ParaFormat& pf = in.paras[std::min<size_t>(line.paragraph, in.paras.size() - 1)];
    int32_t end = line.start + line.length;
    int32_t visibleEnd = end;
    while (visibleEnd > line.start && (IsLineEnd(in.chars[visibleEnd - 1]) || in.chars[visibleEnd - 1] == U' '))
      --visibleEnd;
    float w = 0;
    for (int32_t i = line.start; i < visibleEnd; ++i) w += out->advance[i];
    line.width = w;
    out->textWidth = std::max(out->textWidth, pending[li].indent + w);

    double asc = 0, desc = 0, lead = 0;
    auto take = [&](uint16_t f) {
      const fonts::FontMetrics& fm = m.Metrics(f);
      asc = std::max(asc, fm.ascent);
      desc = std::max(desc, fm.descent);
      lead = std::max(lead, fm.leading);
    };
    if (line.length == 0) take(line.start < n ? in.fmt[line.start] : (n > 0 ? in.fmt[n - 1] : in.endFmt));
    for (int32_t i = line.start; i < end; ++i) take(in.fmt[i]);
    if (line.paragraph != prevPara && prevPara >= 0) {
      y += in.paras[std::min<size_t>(prevPara, in.paras.size() - 1)].spaceAfter;
      y += pf.spaceBefore;
    }
    prevPara = line.paragraph;
    float natural = static_cast<float>(asc + desc + lead);
    float within = pf.spaceWithin > 0 ? pf.spaceWithin : 1.0f;
    line.top = y;
    line.height = natural * within;
    line.baseline = y + (line.height - natural) + static_cast<float>(asc);
    raise[li] = std::max(0.0f, natural - line.height);
    y += line.height;
    for (int32_t i = line.start; i < end; ++i) out->line[i] = static_cast<int32_t>(li);
  }
  // Columns: a line that would pass the frame's bottom starts the next column at the top.
  std::vector<float> columnX(out->lines.size(), 0.0f);
  if (columns > 1) {
    const float room = in.height - in.marginTop - in.marginBottom;
    int32_t column = 0;
    float lift = 0, deepest = 0;
    for (size_t li = 0; li < out->lines.size(); ++li) {
      Line& line = out->lines[li];
      float top = line.top - lift;
      if (column + 1 < columns && top > in.marginTop && top + line.height - in.marginTop > room) {
        ++column;
        lift = line.top - in.marginTop;
      }
      line.top -= lift;
      line.baseline -= lift;
      columnX[li] = column * (inner + spacing);
      deepest = std::max(deepest, line.top + line.height);
      // A paragraph's bullet goes with its first line.
      if (li == 0 || out->lines[li - 1].paragraph != line.paragraph)
        out->bullets[static_cast<size_t>(line.paragraph)].left += columnX[li];
    }
    y = deepest;
  }
  out->textHeight = y - in.marginTop;
  out->fitHeight = out->textHeight + in.marginTop + in.marginBottom;
  out->fitWidth = wrap ? in.width : out->textWidth + in.marginLeft + in.marginRight;

  // The vertical anchor places the lines in a frame taller (or shorter) than its text.
  bool fits = in.autoSize == ppAutoSizeShapeToFitText && n > 0;
  float spare = (fits ? out->fitHeight : in.height) - out->fitHeight;
  float down = 0;
  if (in.verticalAnchor == msoAnchorMiddle) down = spare / 2;
  else if (in.verticalAnchor == msoAnchorBottom || in.verticalAnchor == msoAnchorBottomBaseLine) down = spare;
  for (size_t li = 0; li < out->lines.size(); ++li) {
    Line& line = out->lines[li];
    line.top += down - raise[li];
    line.height += raise[li];
    line.baseline += down;
  }

  // Alignment inside the width the frame ends up with. A right-to-left paragraph is the
  // left-to-right one mirrored: its indents and bullet on the right, its alignment as given.
  float boxInner = in.autoSize == ppAutoSizeShapeToFitText && !wrap ? out->textWidth : inner;
  for (size_t li = 0; li < out->lines.size(); ++li) {
    Line& line = out->lines[li];
    const detail::ParaFormat& pf = in.paras[std::min<size_t>(line.paragraph, in.paras.size() - 1)];
    const bool rtl = pf.rightToLeft;
    int32_t alignment = pf.alignment;
    if (rtl && alignment == ppAlignLeft) alignment = ppAlignRight;
    else if (rtl && alignment == ppAlignRight) alignment = ppAlignLeft;
    float indent = pending[li].indent;
    float room = std::max(0.0f, boxInner - indent) - line.width;
    float shift = 0;
    if (alignment == ppAlignCenter) shift = room / 2;
    else if (alignment == ppAlignRight) shift = room;
    if (!wrap && room < 0) shift = alignment == ppAlignCenter ? room / 2 : alignment == ppAlignRight ? room : 0;
    const float innerLeft = in.marginLeft + columnX[li];
    line.left = rtl ? innerLeft + boxInner - indent - shift - line.width : innerLeft + indent + shift;
    if (rtl && (li == 0 || out->lines[li - 1].paragraph != line.paragraph)) {
      Bullet& bullet = out->bullets[static_cast<size_t>(line.paragraph)];
      const float firstMargin = bullet.left - in.marginLeft - columnX[li];
      bullet.left = innerLeft + boxInner - firstMargin - bullet.width;
    }
    const int32_t end = line.start + line.length;
    if (!paraBidi[static_cast<size_t>(line.paragraph)]) {
      float x = line.left;
      for (int32_t i = line.start; i < end; ++i) {
        out->x[i] = x;
        x += out->advance[i];
      }
      continue;
    }
    // The line's characters in visual order from its left edge; trailing blanks and the line
    // end follow in the paragraph's direction.
    int32_t visibleEnd = end;
    while (visibleEnd > line.start && (IsLineEnd(in.chars[visibleEnd - 1]) || in.chars[visibleEnd - 1] == U' '))
      --visibleEnd;
    const std::vector<int32_t> order = fonts::VisualOrder(
        std::span<const uint8_t>(out->level.data() + line.start, static_cast<size_t>(visibleEnd - line.start)));
    float x = line.left;
    for (int32_t k : order) {
      out->x[line.start + k] = x;
      x += out->advance[line.start + k];
    }
    if (rtl) x = line.left;
    for (int32_t i = visibleEnd; i < end; ++i) {
      if (rtl) {
        x -= out->advance[i];
        out->x[i] = x;
      } else {
        out->x[i] = x;
        x += out->advance[i];
      }
    }
  }
  return out;
}

// A frame fits its text once it has some; a new, empty text box keeps the size it was given.
// (Applied on every use: a shape may share its layout with another, since deleted.)
void FitToText(Shape::Data& d, const TextLayout& layout) {
  if (d.text.autoSize == ppAutoSizeShapeToFitText && !d.text.body.chars.empty()) {
    d.height = layout.fitHeight;
    d.width = layout.fitWidth;
  }
}

}  // namespace

std::shared_ptr<const fonts::Face> FaceOf(const FontData& font) {
  thread_local std::unordered_map<std::string, std::shared_ptr<const fonts::Face>> faces;
  std::string key = font.name;
  key += font.bold ? "\x01" : "\x02";
  key += font.italic ? "\x01" : "\x02";
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  auto face = fonts::FontService::Instance().Match(font.name, font.bold, font.italic);
  faces.emplace(key, face);
  return face;
}

std::shared_ptr<const fonts::Face> FaceOf(const FontData& font, char32_t cp) {
  if (font.eastAsian.empty() && font.complexScript.empty()) {
    return fonts::FontService::Instance().FaceFor(FaceOf(font), cp);
  }
  return fonts::FontService::Instance().FaceFor(FaceOf(font), cp, {font.eastAsian, font.complexScript});
}

std::shared_ptr<const TextLayout> LayoutOf(Shape& shape) {
  shape.CheckAlive();
  thread_local LayoutCache cache(kCacheBytes);
  return cache.Get(&shape, shape.data(), Build, FitToText);
}

void FitShape(Shape& shape) {
  if (shape.data().hasTextFrame && shape.data().text.autoSize == ppAutoSizeShapeToFitText) LayoutOf(shape);
}

void ShrinkToFit(Shape& shape) {
  Shape::Data& d = shape.data();
  if (!d.hasTextFrame || d.text.orientation != msoTextOrientationHorizontal || d.text.body.chars.empty()) return;
  const float room = d.height - d.text.marginTop - d.text.marginBottom;
  auto fits = [&] { return LayoutOf(shape)->textHeight <= room; };
  if (fits()) return;
  const std::vector<detail::CharFormat> given = d.text.body.formats;
  auto scale = [&](float k) {
    for (size_t i = 0; i < given.size(); ++i) d.text.body.formats[i].font.size = given[i].font.size * k;
  };
  // The text fits at `fitting` (or nothing larger is tried), not at `over`.
  float fitting = 0.25f, over = 1.0f;
  while (over - fitting > 0.005f) {
    const float k = (fitting + over) / 2;
    scale(k);
    if (fits()) fitting = k;
    else over = k;
  }
  scale(fitting);
}

Box RangeBounds(Shape& shape, int32_t start, int32_t length, bool wholeText) {
  auto L = LayoutOf(shape);
  const Shape::Data& d = shape.data();
  const TextBody& b = d.text.body;
  const int32_t n = static_cast<int32_t>(b.chars.size());
  Box box;
  if (length <= 0) {
    const Line* line = &L->lines.back();
    float x = line->left;
    if (start < n) {
      line = &L->lines[L->line[start]];
      x = L->x[start];
    } else if (line->length > 0) {
      x = L->x[n - 1] + L->advance[n - 1];
    }
    return {d.left + x, d.top + line->top, 0, line->height};
  }
  int32_t end = std::min(start + length, n);
  float left = std::numeric_limits<float>::infinity(), right = -left, top = left, bottom = -left;
  for (int32_t li = L->line[start]; li <= L->line[end - 1]; ++li) {
    const Line& line = L->lines[li];
    int32_t a = std::max(start, line.start), z = std::min(end, line.start + line.length);
    if (z <= a) continue;
    int32_t zv = z;
    while (zv > a && IsLineEnd(b.chars[zv - 1])) --zv;
    float l = L->x[a], r = zv > a ? L->x[zv - 1] + L->advance[zv - 1] : L->x[a];
    if (!L->level.empty()) {  // reordered text: the characters' extent
      for (int32_t i = a; i < zv; ++i) {
        l = std::min(l, L->x[i]);
        r = std::max(r, L->x[i] + L->advance[i]);
      }
    }
    left = std::min(left, l);
    right = std::max(right, r);
    top = std::min(top, line.top);
    bottom = std::max(bottom, line.top + line.height);
  }
  // The whole of a text ending in CR or VT takes in the empty last line.
  if (wholeText && L->lines.back().length == 0) {
    const Line& last = L->lines.back();
    bottom = std::max(bottom, last.top + last.height);
  }
  box.left = d.left + left;
  box.top = d.top + top;
  box.width = right - left;
  box.height = bottom - top;
  return box;
}

std::vector<std::pair<int32_t, int32_t>> LineSpans(Shape& shape, int32_t start, int32_t length) {
  auto L = LayoutOf(shape);
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t end = start + length;
  for (const Line& line : L->lines) {
    int32_t a = std::max(start, line.start), z = std::min(end, line.start + line.length);
    if (z > a) {
      out.emplace_back(a, z - a);
    } else if (line.length == 0 && line.start >= start && line.start <= end &&
               (length > 0 ? line.start == end : line.start == start)) {
      out.emplace_back(line.start, 0);  // an empty line inside or closing the range
    }
  }
  if (out.empty()) out.emplace_back(start, 0);
  return out;
}

}  // namespace ppt::layout
