// Text characters: DefineFont2 fonts with glyph outlines, DefineText / DefineText2 lines.
//
// Fonts. A movie holds one font character per face (family and style) of the font service. Its
// id is given out when the face is first used, and its glyph table grows as text is added: a
// code point takes the next glyph index the first time a text of the movie uses it, and keeps
// it. The DefineFont2 tag itself is a late definition of the movie (Movie::DefineLate): every
// WriteMovie writes it, with every glyph so far, ahead of the first frame, so that it precedes
// every text that uses it. Text added to a sprite finds its movie's font when AddSprite adds
// the sprite (an attach hook); its DefineText is written then.
//
// Outlines come from the font service in 1024 units per em, y downwards with the baseline at
// 0: the em square of DefineFont2, written as they are (rounded to whole units).
#include "platform/fonts/Bidi.h"
#include "platform/fonts/FontService.h"
#include "platform/fonts/Shaper.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/Serializer.h"
#include "platform/swf/Shapes.h"
#include "platform/swf/Timeline.h"
#include "platform/swf/ToFlash.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace swf {
namespace internal {

namespace {

constexpr int kMaxGlyphsPerRecord = 255;
constexpr int kMaxSize = 3276;  // text height is a 16-bit twips value

// One glyph of a movie font: its shape record bytes, advance and bounds in em units.
struct Glyph {
  char32_t code = 0;
  std::vector<uint8_t> shape;
  int16_t advance = 0;
  Rect bounds;
};

int16_t Clamp16(double v) {
  return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// The SHAPE of a glyph: one fill style, no line style, edges between rounded points.
std::vector<uint8_t> GlyphShape(const fonts::Outline& outline) {
  std::vector<uint8_t> out;
  BitWriter bits(out);
  bits.Unsigned(1, 4);  // fill bits
  bits.Unsigned(0, 4);  // line bits
  bool first = true;
  int32_t px = 0, py = 0;
  auto round = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  auto edge = [&bits](bool straight, std::initializer_list<int32_t> deltas) {
    int n = 2;
    for (int32_t d : deltas) n = std::max(n, SignedBits(d));
    bits.Unsigned(1, 1);
    bits.Unsigned(straight ? 1 : 0, 1);
    bits.Unsigned(static_cast<uint32_t>(n - 2), 4);
    if (straight) bits.Unsigned(1, 1);  // a general line: both deltas
    for (int32_t d : deltas) bits.Signed(d, n);
  };
  for (const fonts::Segment& s : outline.segments) {
    const int32_t x = round(s.to.x), y = round(s.to.y);
    switch (s.kind) {
      case fonts::Segment::Kind::Move: {
        const int n = std::max({1, SignedBits(x), SignedBits(y)});
        bits.Unsigned(0, 1);                  // a style change
        bits.Unsigned(0, 2);                  // no new styles, no line style
        bits.Unsigned(0, 1);                  // fill style 1 unchanged
        bits.Unsigned(first ? 1 : 0, 1);      // fill style 0 (the glyph's fill) on the first
        bits.Unsigned(1, 1);                  // move to
        bits.Unsigned(static_cast<uint32_t>(n), 5);
        bits.Signed(x, n);
        bits.Signed(y, n);
        if (first) bits.Unsigned(1, 1);
        first = false;
        break;
      }
      case fonts::Segment::Kind::Line:
        if (x != px || y != py) edge(true, {x - px, y - py});
        break;
      case fonts::Segment::Kind::Quad: {
        const int32_t cx = round(s.control.x), cy = round(s.control.y);
        if (x != px || y != py || cx != px || cy != py) edge(false, {cx - px, cy - py, x - cx, y - cy});
        break;
      }
    }
    px = x;
    py = y;
  }
  bits.Unsigned(0, 6);  // end of shape
  bits.Flush();
  return out;
}

}  // namespace

class MovieFont {
 public:
  MovieFont(std::shared_ptr<const fonts::Face> face, uint16_t id) : face_(std::move(face)), id_(id) {}

  uint16_t Id() const { return id_; }
  const fonts::Face& Face() const { return *face_; }
  const std::shared_ptr<const fonts::Face>& SharedFace() const { return face_; }

  uint16_t GlyphIndex(char32_t cp) {
    auto it = index_.find(cp);
    if (it != index_.end()) return it->second;
    const uint16_t index = Add(cp, face_->GlyphOutline(cp), face_->AdvanceEm(cp));
    index_.emplace(cp, index);
    return index;
  }

  // A glyph by its index in the face (as shaping gives it), moved by (dx, dy) em units (y
  // downwards): a mark placed on its letter is a glyph of its own. `code` is the character it
  // shows (the first of its cluster).
  uint16_t ShapedGlyphIndex(uint32_t glyph, int32_t dx, int32_t dy, char32_t code, double advanceEm) {
    const auto key = std::make_tuple(glyph, dx, dy);
    auto it = shapedIndex_.find(key);
    if (it != shapedIndex_.end()) return it->second;
    fonts::Outline outline = face_->OutlineOfGlyph(glyph);
    for (fonts::Segment& s : outline.segments) {
      s.to = {s.to.x + dx, s.to.y + dy};
      s.control = {s.control.x + dx, s.control.y + dy};
    }
    const uint16_t index = Add(code, outline, advanceEm);
    shapedIndex_.emplace(key, index);
    return index;
  }
  const Glyph& At(uint16_t index) const { return glyphs_[index]; }

  Tag Definition(uint16_t id) const {
    std::vector<uint8_t> shapes;
    std::vector<uint32_t> offsets;
    for (const Glyph& g : glyphs_) {
      offsets.push_back(static_cast<uint32_t>(shapes.size()));
      shapes.insert(shapes.end(), g.shape.begin(), g.shape.end());
    }
    const size_t n = glyphs_.size();
    const bool wideOffsets = (n + 1) * 2 + shapes.size() > 0xFFFF;
    const uint32_t tableSize = static_cast<uint32_t>((n + 1) * (wideOffsets ? 4 : 2));

    RawTag tag{TagCode::DefineFont2, {}};
    ByteWriter w(tag.body);
    w.U16(id);
    const fonts::FontMetrics m = face_->Metrics();
    const double scale = double(fonts::kEmUnits) / face_->UnitsPerEm();
    w.U8(0x80 | (wideOffsets ? 0x08 : 0) | 0x04 | (face_->Italic() ? 0x02 : 0) |
         (face_->Bold() ? 0x01 : 0));  // layout, wide codes
    w.U8(0);                             // no language
    std::string name = face_->Family().substr(0, 255);
    w.U8(static_cast<uint32_t>(name.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    w.U16(static_cast<uint32_t>(n));
    auto offset = [&](uint32_t v) { wideOffsets ? w.U32(v) : w.U16(v); };
    for (uint32_t o : offsets) offset(tableSize + o);
    offset(tableSize + static_cast<uint32_t>(shapes.size()));  // the code table
    w.Bytes(shapes);
    for (const Glyph& g : glyphs_) w.U16(g.code > 0xFFFF ? 0xFFFD : static_cast<uint32_t>(g.code));
    w.U16(static_cast<uint16_t>(Clamp16(m.ascent * scale)));
    w.U16(static_cast<uint16_t>(Clamp16(m.descent * scale)));
    w.U16(static_cast<uint16_t>(Clamp16(m.leading * scale)));
    for (const Glyph& g : glyphs_) w.U16(static_cast<uint16_t>(g.advance));
    for (const Glyph& g : glyphs_) WriteRect(tag.body, g.bounds);
    w.U16(0);  // no kerning pairs
    return tag;
  }

 private:
  // A new glyph of the font.
  uint16_t Add(char32_t code, const fonts::Outline& outline, double advanceEm) {
    if (glyphs_.size() >= 65535) LimitReached("a font can hold at most 65535 glyphs");
    Glyph g;
    g.code = code;
    g.shape = GlyphShape(outline);
    g.advance = Clamp16(advanceEm);
    const fonts::Bounds b = outline.GetBounds();
    if (!b.empty) {
      g.bounds = Rect{Twips(static_cast<int32_t>(std::floor(b.xMin))),
                      Twips(static_cast<int32_t>(std::ceil(b.xMax))),
                      Twips(static_cast<int32_t>(std::floor(b.yMin))),
                      Twips(static_cast<int32_t>(std::ceil(b.yMax)))};
    }
    const uint16_t index = static_cast<uint16_t>(glyphs_.size());
    glyphs_.push_back(std::move(g));
    return index;
  }
  std::shared_ptr<const fonts::Face> face_;
  uint16_t id_;
  std::vector<Glyph> glyphs_;
  std::unordered_map<char32_t, uint16_t> index_;
  std::map<std::tuple<uint32_t, int32_t, int32_t>, uint16_t> shapedIndex_;
};

struct MovieFonts {
  // By face and style, and the faces already matched by request.
  std::map<const fonts::Face*, std::shared_ptr<MovieFont>> byFace;
  std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<MovieFont>> byRequest;
};

namespace {

std::shared_ptr<MovieFont> FontOfFace(Movie& movie, const std::shared_ptr<const fonts::Face>& face);

std::shared_ptr<MovieFont> FontFor(Movie& movie, const std::string& family, bool bold,
                                   bool italic) {
  if (!movie.fonts) movie.fonts = std::make_shared<MovieFonts>();
  MovieFonts& fonts = *movie.fonts;
  auto key = std::make_tuple(family, bold, italic);
  auto it = fonts.byRequest.find(key);
  if (it != fonts.byRequest.end()) return it->second;
  std::shared_ptr<MovieFont> font = FontOfFace(movie, fonts::FontService::Instance().Match(family, bold, italic));
  fonts.byRequest.emplace(key, font);
  return font;
}

// The movie's font for a face, defined on first use.
std::shared_ptr<MovieFont> FontOfFace(Movie& movie, const std::shared_ptr<const fonts::Face>& face) {
  if (!movie.fonts) movie.fonts = std::make_shared<MovieFonts>();
  std::shared_ptr<MovieFont>& font = movie.fonts->byFace[face.get()];
  if (!font) {
    std::weak_ptr<MovieFonts> owner = movie.fonts;
    const fonts::Face* faceKey = face.get();
    const int32_t id = movie.DefineLate([owner, faceKey](uint16_t fontId) -> Tag {
      auto f = owner.lock();
      return f->byFace.at(faceKey)->Definition(fontId);
    });
    font = std::make_shared<MovieFont>(face, static_cast<uint16_t>(id));
  }
  return font;
}

// A text waiting for its font: the code points with their advances in twips.
struct TextJob {
  std::u32string text;
  std::vector<int32_t> advances;  // twips, one per code point
  std::string family;
  std::vector<std::string> fallbacks;  // families tried first for characters `family` lacks
  bool bold = false, italic = false, underline = false;
  int32_t size = 12;
  Twips x, y;
  Rgba color;
  bool alpha = false;
  // Per code point of shaped text: the face and glyph shown, its offset from its pen position
  // and its advance in em units (no face: the code point's own glyph); empty when none is.
  struct Shaped {
    std::shared_ptr<const fonts::Face> face;
    uint32_t glyph = 0;
    int32_t dx = 0, dy = 0;
    double advanceEm = 0;
  };
  std::vector<Shaped> shaped;
  // Filled once the movie is known.
  std::shared_ptr<MovieFont> font;                     // the text's own font
  std::vector<std::shared_ptr<MovieFont>> glyphFonts;  // per code point: the font of its glyph
  std::vector<uint16_t> glyphs;
  Twips ascent, descent, width;

  void Attach(Movie& movie) {
    font = FontFor(movie, family, bold, italic);
    glyphs.resize(text.size());
    glyphFonts.assign(text.size(), font);
    // A character the face lacks takes its glyph from the face the font service falls back to,
    // a font of the movie of its own.
    std::shared_ptr<const fonts::Face> base = font->SharedFace();
    for (size_t i = 0; i < text.size(); ++i) {
      if (!shaped.empty() && shaped[i].face) {
        const Shaped& g = shaped[i];
        glyphFonts[i] = FontOfFace(movie, g.face);
        glyphs[i] = glyphFonts[i]->ShapedGlyphIndex(g.glyph, g.dx, g.dy, text[i], g.advanceEm);
        continue;
      }
      auto face = fonts::FontService::Instance().FaceFor(base, text[i], fallbacks);
      if (face != base) glyphFonts[i] = FontOfFace(movie, face);
      glyphs[i] = glyphFonts[i]->GlyphIndex(text[i]);
    }
    const fonts::FontMetrics m = font->Face().Metrics(size);
    ascent = Twips(static_cast<int32_t>(std::lround(m.ascent * kTwipsPerPoint)));
    descent = Twips(static_cast<int32_t>(std::lround(m.descent * kTwipsPerPoint)));
  }

  Tag Text(uint16_t id) const {
    RawTag tag{alpha ? TagCode::DefineText2 : TagCode::DefineText, {}};
    const Twips baseline = y + ascent;
    // Bounds: the line box, widened by the glyphs' own extents.
    const double scale = double(size) * kTwipsPerPoint / fonts::kEmUnits;
    int64_t pen = 0, xMin = 0, xMax = 0, yMin = -ascent.Get(), yMax = descent.Get();
    uint32_t maxGlyph = 0;
    int32_t maxAdvance = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Glyph& g = glyphFonts[i]->At(glyphs[i]);
      if (g.bounds != Rect{}) {
        xMin = std::min<int64_t>(xMin, pen + std::lround(g.bounds.xMin.Get() * scale));
        xMax = std::max<int64_t>(xMax, pen + std::lround(g.bounds.xMax.Get() * scale));
        yMin = std::min<int64_t>(yMin, std::lround(g.bounds.yMin.Get() * scale));
        yMax = std::max<int64_t>(yMax, std::lround(g.bounds.yMax.Get() * scale));
      }
      pen += advances[i];
      xMin = std::min<int64_t>(xMin, pen);
      xMax = std::max<int64_t>(xMax, pen);
      maxGlyph = std::max<uint32_t>(maxGlyph, glyphs[i]);
      maxAdvance = std::max({maxAdvance, advances[i], -advances[i]});
    }
    if (xMin < -32768 || xMax > 32767) {
      LimitReached("the text is wider than " + std::to_string(32767 / kTwipsPerPoint) + " points");
    }
    ByteWriter w(tag.body);
    w.U16(id);
    WriteRect(tag.body, Rect{Twips(x.Get() + static_cast<int32_t>(xMin)),
                             Twips(x.Get() + static_cast<int32_t>(xMax)),
                             Twips(baseline.Get() + static_cast<int32_t>(yMin)),
                             Twips(baseline.Get() + static_cast<int32_t>(yMax))});
    WriteMatrix(tag.body, MatrixRecord::Translate(x, baseline));
    const int glyphBits = std::max(1, UnsignedBits(maxGlyph));
    const int advanceBits = std::max(2, SignedBits(maxAdvance));
    w.U8(static_cast<uint32_t>(glyphBits));
    w.U8(static_cast<uint32_t>(advanceBits));
    pen = 0;
    for (size_t start = 0; start < glyphs.size();) {
      // A record holds glyphs of one font, at most kMaxGlyphsPerRecord of them.
      size_t count = 1;
      while (count < kMaxGlyphsPerRecord && start + count < glyphs.size() &&
             glyphFonts[start + count] == glyphFonts[start]) {
        ++count;
      }
      const bool firstRecord = start == 0;
      const bool newFont = firstRecord || glyphFonts[start] != glyphFonts[start - 1];
      // The first record sets font, colour and both offsets; the next ones restate the x
      // offset where the pen stands, and the font (with the height) where it changes.
      w.U8(0x80 | (newFont ? 0x08 : 0) | (firstRecord ? 0x04 | 0x02 : 0) | 0x01);
      if (newFont) w.U16(glyphFonts[start]->Id());
      if (firstRecord) {
        w.U8(color.r);
        w.U8(color.g);
        w.U8(color.b);
        if (alpha) w.U8(color.a);
      }
      w.U16(static_cast<uint16_t>(static_cast<int16_t>(pen)));
      if (firstRecord) w.U16(0);
      if (newFont) w.U16(static_cast<uint32_t>(size * kTwipsPerPoint));
      w.U8(static_cast<uint32_t>(count));
      {
        BitWriter bits(tag.body);
        for (size_t i = start; i < start + count; ++i) {
          bits.Unsigned(glyphs[i], glyphBits);
          bits.Signed(advances[i], advanceBits);
          pen += advances[i];
        }
      }
      start += count;
    }
    w.U8(0);
    return tag;
  }

  // The underline bar: from the pen's start to its end, under the baseline.
  DefineShape Bar(uint16_t id) const {
    const fonts::FontMetrics m = font->Face().Metrics(size);
    const int32_t thickness = std::max(20, static_cast<int32_t>(std::lround(m.underlineThickness * kTwipsPerPoint)));
    const int32_t centre = (y + ascent).Get() + static_cast<int32_t>(std::lround(m.underlinePosition * kTwipsPerPoint));
    int64_t w = 0;
    for (int32_t a : advances) w += a;
    w = std::clamp<int64_t>(w, -32767, 32767);
    FillStyle fill;
    fill.color = color;
    DefineShape shape = RectangleShape(3, x, Twips(centre - thickness / 2),
                                       x + Twips(static_cast<int32_t>(w)),
                                       Twips(centre - thickness / 2 + thickness), fill);
    shape.id = id;
    return shape;
  }
};

int32_t AddTextJob(int32_t target, std::shared_ptr<TextJob> job) {
  Timeline& t = GetTarget(target);
  auto* movie = dynamic_cast<Movie*>(&t);
  if (movie) job->Attach(*movie);
  const int32_t text = t.Define([job](uint16_t id, const CharacterResolver&) { return job->Text(id); });
  int32_t result = text;
  if (job->underline) {
    const int32_t bar = t.Define([job](uint16_t id, const CharacterResolver&) { return Tag(job->Bar(id)); });
    // The text and its bar are one character: a button that shows both in every state and has
    // no hit area, so it never takes a click. (Players keep a sprite placed on a later frame
    // when the movie goes back to an earlier one; a button goes with its frames.)
    result = t.Define([text, bar](uint16_t id, const CharacterResolver& resolve) {
      DefineButton2 b;
      b.id = id;
      const uint8_t shown = kButtonUp | kButtonOver | kButtonDown;
      b.records.push_back(ButtonRecord{shown, resolve(text), 1, {}});
      b.records.push_back(ButtonRecord{shown, resolve(bar), 2, {}});
      return Tag(std::move(b));
    });
  }
  if (!movie) static_cast<Sprite&>(t).attachHooks.push_back([job](Movie& m) { job->Attach(m); });
  return result;
}

std::shared_ptr<TextJob> MakeJob(std::u32string text, const std::string& fontName, int32_t size,
                                 int32_t x, int32_t y, int32_t color, uint8_t alpha,
                                 int32_t italic, int32_t underline, int32_t weight,
                                 const std::vector<std::string>& fallbacks) {
  if (size < 1 || size > kMaxSize) {
    BadArgument("font size " + std::to_string(size) + " is outside 1.." + std::to_string(kMaxSize));
  }
  auto job = std::make_shared<TextJob>();
  job->text = std::move(text);
  job->family = MovieText(fontName);
  for (const std::string& f : fallbacks) job->fallbacks.push_back(MovieText(f));
  job->size = size;
  job->x = PointsToTwips(x, "x");
  job->y = PointsToTwips(y, "y");
  job->color = ColorFromVb(color, alpha);
  job->alpha = alpha < 255;
  job->italic = italic != 0;
  job->underline = underline != 0;
  job->bold = weight > 400;
  return job;
}

// Advances for the characters: the given ones in twips, the font's for the rest.
void FillAdvances(TextJob& job, std::span<const int32_t> given) {
  job.advances.assign(job.text.size(), 0);
  std::shared_ptr<const fonts::Face> face;
  for (size_t i = 0; i < job.text.size(); ++i) {
    if (i < given.size()) {
      if (given[i] < -32768 || given[i] > 32767) {
        LimitReached("a character advance of " + std::to_string(given[i]) + " twips is beyond the format's 32767");
      }
      job.advances[i] = given[i];
      continue;
    }
    if (!face) face = fonts::FontService::Instance().Match(job.family, job.bold, job.italic);
    auto glyphFace = fonts::FontService::Instance().FaceFor(face, job.text[i], job.fallbacks);
    job.advances[i] = static_cast<int32_t>(std::lround(glyphFace->Advance(job.text[i], job.size) * kTwipsPerPoint));
  }
}

// The text in the order it is shown, shaped where it needs it. A leading directional mark
// (U+200F right to left, U+200E left to right) gives the direction of the paragraph the text
// comes from and leaves the text; without one the first strong character gives it. A stretch of
// one direction and face that needs shaping (Arabic, Indic scripts, combining marks) becomes the
// shaper's glyphs with their own advances (the given ones are those of its characters standing
// alone); right-to-left text goes into visual order. The text stays placed by its first
// character: x moves by the advances that now stand before it.
void Arrange(TextJob& job) {
  fonts::BaseDirection base = fonts::BaseDirection::FromText;
  if (!job.text.empty() && (job.text[0] == 0x200F || job.text[0] == 0x200E)) {
    base = job.text[0] == 0x200F ? fonts::BaseDirection::RightToLeft : fonts::BaseDirection::LeftToRight;
    job.text.erase(0, 1);
    job.advances.erase(job.advances.begin());
  }
  const bool bidi = base == fonts::BaseDirection::RightToLeft || fonts::HasRightToLeft(job.text);
  const bool shape = fonts::NeedsShaping(job.text);
  if (!bidi && !shape) return;
  const std::u32string& text = job.text;
  const size_t n = text.size();
  const std::vector<uint8_t> levels = bidi ? fonts::BidiLevels(text, base) : std::vector<uint8_t>(n, 0);
  // The text's clusters in logical order: a character of its own, or the glyphs of a shaped
  // cluster in their visual order.
  struct Unit {
    size_t first = 0;
    std::u32string codes;
    std::vector<int32_t> advances;
    std::vector<TextJob::Shaped> shaped;
  };
  std::vector<Unit> units;
  std::vector<uint8_t> unitLevels;
  fonts::FontService& service = fonts::FontService::Instance();
  const std::shared_ptr<const fonts::Face> face = service.Match(job.family, job.bold, job.italic);
  for (size_t i = 0; i < n;) {
    const std::shared_ptr<const fonts::Face> glyphFace = service.FaceFor(face, text[i], job.fallbacks);
    size_t j = i + 1;
    for (; j < n && levels[j] == levels[i]; ++j) {
      const char32_t c = text[j];
      if (!(fonts::StaysInRun(c) && glyphFace->HasGlyph(c)) && service.FaceFor(face, c, job.fallbacks) != glyphFace) break;
    }
    if (!shape || !fonts::NeedsShaping(std::u32string_view(text).substr(i, j - i))) {
      for (size_t k = i; k < j; ++k) {
        units.push_back({k, {text[k]}, {job.advances[k]}, {TextJob::Shaped{}}});
        unitLevels.push_back(levels[k]);
      }
      i = j;
      continue;
    }
    const bool rtl = levels[i] % 2 == 1;
    const std::vector<fonts::ShapedGlyph> glyphs = fonts::Shape(*glyphFace, text, i, j - i, rtl);
    const double toEm = double(fonts::kEmUnits) / glyphFace->UnitsPerEm();
    const double toTwips = double(job.size) * kTwipsPerPoint / glyphFace->UnitsPerEm();
    std::vector<Unit> clusters;
    for (const fonts::ShapedGlyph& g : glyphs) {
      if (clusters.empty() || clusters.back().first != g.cluster) clusters.push_back({g.cluster, {}, {}, {}});
      Unit& u = clusters.back();
      u.codes.push_back(text[g.cluster]);
      u.advances.push_back(static_cast<int32_t>(std::lround(g.advance * toTwips)));
      u.shaped.push_back({glyphFace, g.glyph, static_cast<int32_t>(std::lround(g.xOffset * toEm)),
                          static_cast<int32_t>(std::lround(-g.yOffset * toEm)), g.advance * toEm});
    }
    if (rtl) std::reverse(clusters.begin(), clusters.end());
    for (Unit& u : clusters) {
      units.push_back(std::move(u));
      unitLevels.push_back(levels[i]);
    }
    i = j;
  }
  std::u32string shown;
  std::vector<int32_t> advances;
  std::vector<TextJob::Shaped> shaped;
  int64_t before = 0;
  bool firstSeen = false;
  for (int32_t k : fonts::VisualOrder(unitLevels)) {
    const Unit& u = units[static_cast<size_t>(k)];
    if (u.first == 0) firstSeen = true;
    for (size_t g = 0; g < u.codes.size(); ++g) {
      if (!firstSeen) before += u.advances[g];
      shown.push_back(u.codes[g]);
      advances.push_back(u.advances[g]);
      shaped.push_back(u.shaped[g]);
    }
  }
  job.text = std::move(shown);
  job.advances = std::move(advances);
  if (shape) job.shaped = std::move(shaped);
  job.x = Twips(static_cast<int32_t>(std::clamp<int64_t>(job.x.Get() - before, INT32_MIN, INT32_MAX)));
}

}  // namespace
}  // namespace internal

using namespace internal;

int32_t AddText(int32_t target, const TextRecord& r) {
  GetTarget(target);
  auto job = MakeJob(vb::DecodeUtf8(MovieText(r.Text)), r.FontName, r.Size, r.X, r.Y, r.Color,
                     r.Alpha, r.Italic, r.Underline, r.Weight, r.FallbackFonts);
  FillAdvances(*job, {});
  Arrange(*job);
  return AddTextJob(target, job);
}

int32_t AddText2(int32_t target, const TextRecord& r, std::span<const AdvanceEntry> advances) {
  GetTarget(target);
  auto job = MakeJob(vb::DecodeUtf8(MovieText(r.Text)), r.FontName, r.Size, r.X, r.Y, r.Color,
                     r.Alpha, r.Italic, r.Underline, r.Weight, r.FallbackFonts);
  std::vector<int32_t> given;
  for (size_t i = 0; i < advances.size() && i < job->text.size(); ++i) given.push_back(advances[i].Advance);
  FillAdvances(*job, given);
  Arrange(*job);
  return AddTextJob(target, job);
}

int32_t AddText3(int32_t target, const char16_t* text, const std::string& fontName, int32_t size,
                 int32_t x, int32_t y, int32_t color, int32_t alpha, int32_t italic,
                 int32_t underline, int32_t /*reserved1*/, int32_t weight, int32_t /*reserved2*/,
                 std::span<const AdvanceEntry> advances,
                 const std::vector<std::string>& fallbackFonts) {
  GetTarget(target);
  if (text == nullptr) BadArgument("no text was given");
  // Code points from the UTF-16 units; a pair's two advances add up, a lone surrogate is
  // U+FFFD with its own advance.
  std::u32string points;
  std::vector<int32_t> given;
  size_t unit = 0;
  auto advanceOf = [&](size_t i) -> std::optional<int32_t> {
    if (i < advances.size()) return advances[i].Advance;
    return std::nullopt;
  };
  bool allGiven = true;
  for (const char16_t* p = text; *p != 0; ++p, ++unit) {
    char32_t cp = *p;
    std::optional<int32_t> adv = advanceOf(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      const std::optional<int32_t> second = advanceOf(unit + 1);
      if (adv && second) adv = *adv + *second;
      ++p;
      ++unit;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    points.push_back(cp);
    if (!adv) allGiven = false;
    if (allGiven) given.push_back(*adv);
  }
  auto job = MakeJob(std::move(points), fontName, size, x, y, color,
                     static_cast<uint8_t>(alpha & 0xFF), italic, underline, weight, fallbackFonts);
  FillAdvances(*job, given);
  Arrange(*job);
  return AddTextJob(target, job);
}

}  // namespace swf
