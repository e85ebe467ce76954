/*
 * Finds and loads fonts: fontconfig picks a font file for a family and style, and FreeType loads
 * it into a FreeTypeFace that caches glyph indices, advances and outlines under its own mutex.
 * FontService::Match caches faces by folded family and style, and Impl::Load caches them by file,
 * face index and synthetic bold or slant. FaceFor chooses a fallback face for a character the base
 * face lacks: a preferred family first, then a face already used for that base, then fontconfig's
 * coverage search. Results are kept per base face and preference list. Impl's mutex guards these
 * caches and the fontconfig calls.
 */
#include "platform/fonts/FontService.h"

#include "platform/fonts/Shaper.h"
#include "platform/fonts/SymbolFont.h"
#include "platform/runtime/Vb.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace fonts {
namespace {

// Shear of a synthetic italic (FreeType's own oblique slant, about 12 degrees).
constexpr double kObliqueShear = 0.2126;

// Lowercases ASCII letters only; UTF-8 bytes of other letters are left as they are, so keys match
// case-insensitively only on ASCII.
std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A face loaded by FreeType from a font file. FreeType objects are not thread-safe, so every
// use of the FT_Face holds the face's mutex; advances and outlines are cached per face.
class FreeTypeFace final : public Face {
 public:
  // Takes ownership of face, released by FT_Done_Face in the destructor.
  FreeTypeFace(FT_Face face, std::string family, std::string style, std::string file, int index,
               bool bold, bool italic, bool embolden, bool oblique)
      : Face(std::move(family), std::move(style), std::move(file), index, bold, italic),
        face_(face),
        units_(face->units_per_EM > 0 ? face->units_per_EM : 1000),
        emboldenStrength_(embolden ? units_ / 24.0 : 0),
        oblique_(oblique),
        lowAdvances_(kLowCount, -1.0f),
        lowPresent_(kLowCount, -1) {
    SelectCharmap();
    metrics_ = ReadMetrics();
  }

  ~FreeTypeFace() override { FT_Done_Face(face_); }

  int UnitsPerEm() const override { return units_; }
  FontMetrics Metrics() const override { return metrics_; }

  uint32_t GlyphIndex(char32_t cp) const override {
    std::lock_guard lock(mutex_);
    return GlyphIndexLocked(cp);
  }

  double AdvanceUnits(char32_t cp) const override {
    std::lock_guard lock(mutex_);
    return AdvanceLocked(cp);
  }

  bool AdvanceIfPresent(char32_t cp, double& units) const override {
    std::lock_guard lock(mutex_);
    // Low code points remember whether the glyph exists; higher ones ask FreeType each time,
    // though their advances are still cached.
    if (cp < kLowCount) {
      int8_t& known = lowPresent_[cp];
      if (known < 0) known = GlyphIndexLocked(cp) != 0 ? 1 : 0;
      if (known == 0) return false;
    } else if (GlyphIndexLocked(cp) == 0) {
      return false;
    }
    // The *Locked helpers expect mutex_ to be held already; std::mutex is not recursive, so they
    // must never lock it themselves.
    units = AdvanceLocked(cp);
    return true;
  }

  Outline GlyphOutline(char32_t cp) const override {
    std::lock_guard lock(mutex_);
    return OutlineLocked(GlyphIndexLocked(cp));
  }

  Outline OutlineOfGlyph(uint32_t glyph) const override {
    std::lock_guard lock(mutex_);
    return OutlineLocked(glyph);
  }

  std::vector<ShapedGlyph> ShapeRun(std::u32string_view text, size_t start, size_t length,
                                    bool rightToLeft) const override {
    // Opens the shaping font once, on first use; when Open gives null, the base class's
    // per-character shaping is used for every run.
    std::call_once(shapingOpened_, [this] { shaping_ = ShapingFont::Open(File(), Index()); });
    if (!shaping_) return Face::ShapeRun(text, start, length, rightToLeft);
    std::vector<ShapedGlyph> glyphs = shaping_->Shape(text, start, length, rightToLeft);
    if (emboldenStrength_ > 0) {
      for (ShapedGlyph& g : glyphs) {
        // Widens shaped advances the same way LoadAdvance does, so shaped and measured widths
        // agree; zero-advance glyphs stay zero.
        if (g.advance > 0) g.advance += emboldenStrength_;
      }
    }
    return glyphs;
  }

 private:
  Outline OutlineLocked(uint32_t glyph) const {
    // Cached by glyph index, including empty outlines from failed loads; each caller gets its own
    // copy.
    auto it = outlines_.find(glyph);
    if (it != outlines_.end()) return it->second;
    Outline o = LoadOutline(glyph);
    outlines_.emplace(glyph, o);
    return o;
  }

 protected:
  double SumAdvanceUnits(std::u32string_view text) const override {
    std::lock_guard lock(mutex_);
    double sum = 0;
    for (char32_t c : text) sum += AdvanceLocked(c);
    return sum;
  }

 private:
  static constexpr char32_t kLowCount = 0x3000;  // code points kept in a flat table

  void SelectCharmap() {
    // FT_Select_Charmap returns 0 on success. Unicode is tried first, then the Microsoft symbol
    // map, else the first charmap of whatever encoding.
    if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) == 0) return;
    if (FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL) == 0) {
      symbolCharmap_ = true;
      return;
    }
    if (face_->num_charmaps > 0) FT_Set_Charmap(face_, face_->charmaps[0]);
  }

  // Works in font units. Example: hhea ascent 1854, descent 434, gap 67 with Windows ascent 1854,
  // descent 500: the Windows box is 66 units taller, so leading becomes 67 - 66 = 1.
  FontMetrics ReadMetrics() const {
    FontMetrics m;
    const double hheaAscent = face_->ascender;
    const double hheaDescent = -static_cast<double>(face_->descender);
    double lineGap = 0;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    if (hhea) lineGap = hhea->Line_Gap;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      // The Windows ascent and descent: metric-compatible fonts match their originals here.
      m.ascent = os2->usWinAscent;
      m.descent = os2->usWinDescent;
      m.leading = std::max(0.0, lineGap - ((m.ascent + m.descent) - (hheaAscent + hheaDescent)));
    } else {
      m.ascent = hheaAscent;
      m.descent = hheaDescent;
      m.leading = std::max(0.0, lineGap);
    }
    // When neither table gives a height, the em is split 80/20 between ascent and descent.
    if (m.ascent + m.descent <= 0) {
      m.ascent = units_ * 0.8;
      m.descent = units_ * 0.2;
    }
    m.lineHeight = m.ascent + m.descent + m.leading;
    // FreeType gives the underline position negative below the baseline; negating it makes it a
    // downward distance.
    m.underlinePosition = -static_cast<double>(face_->underline_position);
    m.underlineThickness = face_->underline_thickness;
    // Without a thickness, both values are replaced; at 1000 units per em, thickness 50 and
    // position 100.
    if (m.underlineThickness <= 0) {
      m.underlineThickness = units_ / 20.0;
      m.underlinePosition = units_ / 10.0;
    }
    return m;
  }

  uint32_t GlyphIndexLocked(char32_t cp) const {
    uint32_t glyph = FT_Get_Char_Index(face_, cp);
    // A symbol font maps its characters into the private area at U+F020..U+F0FF.
    if (glyph == 0 && symbolCharmap_ && cp < 0x100) glyph = FT_Get_Char_Index(face_, 0xF000 + cp);
    return glyph;
  }

  double AdvanceLocked(char32_t cp) const {
    if (cp < kLowCount) {
      float& slot = lowAdvances_[cp];
      // The advance is loaded even when the glyph index is 0, so a missing character gets the
      // missing glyph's advance, cached like any other.
      if (slot < 0) slot = static_cast<float>(LoadAdvance(GlyphIndexLocked(cp)));
      return slot;
    }
    auto it = highAdvances_.find(cp);
    if (it != highAdvances_.end()) return it->second;
    const double a = LoadAdvance(GlyphIndexLocked(cp));
    highAdvances_.emplace(cp, a);
    return a;
  }

  double LoadAdvance(uint32_t glyph) const {
    FT_Fixed advance = 0;
    // Unscaled and unhinted, so the value is in font units; an error counts as zero width.
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) {
      return 0;
    }
    double a = static_cast<double>(advance);
    // Only positive advances are widened, matching the shaped path.
    if (a > 0) a += emboldenStrength_;
    return a;
  }

  Outline LoadOutline(uint32_t glyph) const {
    Outline result;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0 ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      // Bitmap-only glyphs and failed loads give an empty outline.
      return result;
    }
    FT_Outline& outline = face_->glyph->outline;
    if (emboldenStrength_ > 0) {
      // Emboldened in font units before scaling, by the rounded strength.
      FT_Outline_Embolden(&outline, static_cast<FT_Pos>(std::lround(emboldenStrength_)));
    }
    // Example: a 2048-unit face gives scale 1024/2048 = 0.5.
    Decomposer d{result, static_cast<double>(kEmUnits) / units_, oblique_};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::MoveTo;
    funcs.line_to = &Decomposer::LineTo;
    funcs.conic_to = &Decomposer::ConicTo;
    funcs.cubic_to = &Decomposer::CubicTo;
    // A decompose error discards the partial result rather than returning half a glyph.
    if (FT_Outline_Decompose(&outline, &funcs, &d) != 0) return {};
    // MoveTo only closes the previous contour, so the last one is closed here.
    d.Close();
    return result;
  }

  // Turns FreeType's outline into closed contours of lines and quadratic curves, scaled to
  // kEmUnits per em and flipped so that y grows downwards.
  struct Decomposer {
    Outline& out;
    double scale;
    bool oblique;
    Point start;
    Point current;
    bool open = false;

    Point Map(const FT_Vector* v) const {
      double x = static_cast<double>(v->x);
      const double y = static_cast<double>(v->y);
      // The shear is applied in font units before y is flipped: points above the baseline move
      // right.
      if (oblique) x += y * kObliqueShear;
      return {x * scale, -y * scale};
    }
    void Close() {
      // Adds a closing line only when the contour does not already end at its start.
      if (open && !(current == start)) out.segments.push_back({Segment::Kind::Line, {}, start});
      open = false;
    }
    void Quad(Point c, Point to) {
      out.segments.push_back({Segment::Kind::Quad, c, to});
      current = to;
    }
    static int MoveTo(const FT_Vector* to, void* user) {
      auto* d = static_cast<Decomposer*>(user);
      d->Close();
      d->start = d->current = d->Map(to);
      d->out.segments.push_back({Segment::Kind::Move, {}, d->start});
      d->open = true;
      return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
      auto* d = static_cast<Decomposer*>(user);
      d->current = d->Map(to);
      d->out.segments.push_back({Segment::Kind::Line, {}, d->current});
      return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
      auto* d = static_cast<Decomposer*>(user);
      d->Quad(d->Map(control), d->Map(to));
      return 0;
    }
    // A cubic curve becomes four quadratic ones: split at t = 1/4, 1/2, 3/4 and approximate
    // each piece by the quadratic whose control point is the mean of the cubic's mid points.
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to,
                       void* user) {
      auto* d = static_cast<Decomposer*>(user);
      // p0 is the end of the previous segment, the point the cubic starts from.
      const Point p0 = d->current, p1 = d->Map(c1), p2 = d->Map(c2), p3 = d->Map(to);
      auto at = [&](double t) {
        const double u = 1 - t;
        return Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
      };
      auto derivative = [&](double t) {
        const double u = 1 - t;
        return Point{3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x)),
                     3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y))};
      };
      constexpr int kPieces = 4;
      for (int i = 0; i < kPieces; ++i) {
        const double t0 = static_cast<double>(i) / kPieces, t1 = static_cast<double>(i + 1) / kPieces;
        const double h = t1 - t0;
        // The last piece ends exactly at p3, so rounding in at(1) leaves no gap before the next
        // segment.
        const Point a = at(t0), b = i + 1 == kPieces ? p3 : at(t1);
        const Point da = derivative(t0), db = derivative(t1);
        // The piece as a cubic has controls a + da*h/3 and b - db*h/3.
        const Point q1{a.x + da.x * h / 3, a.y + da.y * h / 3};
        const Point q2{b.x - db.x * h / 3, b.y - db.y * h / 3};
        // Example: when the cubic is exactly a quadratic with control c, q1 = a + 2/3(c - a) and
        // q2 = b + 2/3(c - b). Then 3(q1 + q2) - a - b = 4c, and the formula gives c back.
        const Point control{(3 * (q1.x + q2.x) - a.x - b.x) / 4, (3 * (q1.y + q2.y) - a.y - b.y) / 4};
        d->Quad(control, b);
      }
      return 0;
    }
  };

  FT_Face face_;
  int units_;
  // Font units added to each positive advance and used for outline emboldening; 0 means no
  // synthetic bold.
  double emboldenStrength_;
  bool oblique_;
  // Set only when the Unicode charmap is missing and the symbol charmap was selected.
  bool symbolCharmap_ = false;
  FontMetrics metrics_;
  mutable std::mutex mutex_;
  // Filled lazily under mutex_, like the other mutable caches below.
  mutable std::vector<float> lowAdvances_;
  mutable std::vector<int8_t> lowPresent_;  // per low code point: -1 unknown, 0 no glyph, 1 glyph
  mutable std::unordered_map<char32_t, double> highAdvances_;
  mutable std::unordered_map<uint32_t, Outline> outlines_;
  mutable std::once_flag shapingOpened_;
  mutable std::unique_ptr<ShapingFont> shaping_;
};

// What fontconfig answered for one request.
struct MatchedFont {
  std::string file;
  int index = 0;
  std::string family;
  std::string style;
  // Stay at regular and roman when fontconfig's answer does not carry a weight or slant.
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  // Set when fontconfig asks for synthetic bold or slant, and only for a bold or italic request.
  bool embolden = false;
  bool oblique = false;
};

// The Windows families and the metric-compatible families that stand in for them.
struct StandIn {
  const char* windowsFamily;
  std::vector<std::string> compatible;
};
const std::vector<StandIn>& StandIns() {
  static const std::vector<StandIn> table = {
      {"Arial", {"Liberation Sans", "Arimo"}},
      {"Arial Narrow", {"Liberation Sans Narrow"}},
      {"Times New Roman", {"Liberation Serif", "Tinos"}},
      {"Courier New", {"Liberation Mono", "Cousine"}},
      {"Calibri", {"Carlito"}},
      {"Cambria", {"Caladea"}},
      {"Georgia", {"Gelasio"}},
  };
  return table;
}

// Whether a matched family is the one asked for, or an installed stand-in for that Windows family.
bool IsFamilyOrStandIn(const std::string& matched, const std::string& asked) {
  if (vb::EqualsNoCase(matched, asked)) return true;
  for (const StandIn& s : StandIns()) {
    if (!vb::EqualsNoCase(s.windowsFamily, asked)) continue;
    for (const std::string& c : s.compatible) {
      if (vb::EqualsNoCase(matched, c)) return true;
    }
  }
  return false;
}

std::string PatternString(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  // Takes the first value; a missing property gives an empty string.
  if (FcPatternGetString(p, object, 0, &value) == FcResultMatch && value) {
    return reinterpret_cast<const char*>(value);
  }
  return {};
}

// The file, face and style of a font fontconfig answered with.
void ReadFont(FcPattern* font, MatchedFont& out) {
  out.file = PatternString(font, FC_FILE);
  out.family = PatternString(font, FC_FAMILY);
  out.style = PatternString(font, FC_STYLE);
  // Index, weight and slant keep their previous values when the font does not report them.
  FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
  FcPatternGetInteger(font, FC_WEIGHT, 0, &out.weight);
  FcPatternGetInteger(font, FC_SLANT, 0, &out.slant);
}

}  // namespace

// The caches hold shared_ptrs, so a returned face outlives later lookups. The symbol face does not
// come from fontconfig or FreeType.
struct FontService::Impl {
  std::mutex mutex;
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  std::shared_ptr<const Face> symbol = MakeSymbolFace();
  std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<const Face>> byRequest;
  // Keyed by file and face index together with the synthetic flags, so one file can yield separate
  // plain and emboldened faces.
  std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<const Face>> byFile;
  // Fallback faces: per base face and preferred families, the character's face and the faces
  // used so far (in the order they were first used).
  struct Fallbacks {
    std::unordered_map<char32_t, std::shared_ptr<const Face>> byChar;
    std::vector<std::shared_ptr<const Face>> used;
  };
  // Keyed by the base face's address and its folded preference list.
  std::map<std::pair<const Face*, std::string>, Fallbacks> fallbacks;

  Impl() {
    // A failed init leaves the handle null; Load then returns null and FcMatch false, rather than
    // raising here.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    if (FcInit()) config = FcConfigReference(nullptr);
  }
  ~Impl() {
    // The caches are cleared first, so faces held only here call FT_Done_Face before the library
    // is released.
    fallbacks.clear();
    byRequest.clear();
    byFile.clear();
    if (library) FT_Done_FreeType(library);
    if (config) FcConfigDestroy(config);
  }

  bool FcMatch(std::string_view family, bool bold, bool italic, MatchedFont& out) {
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    const std::string name(family);
    // With no family in the pattern, fontconfig answers with its default font for the style.
    if (!name.empty()) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration and default substitution must run before FcFontMatch for a normal match.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    ReadFont(match, out);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
      out.embolden = embolden && bold;
    }
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
      out.oblique = italic && matrix->xy != 0;
    }
    FcPatternDestroy(match);
    // A match counts only with a file path.
    return !out.file.empty();
  }

  // The first font of fontconfig's sorted list for the families and the face's style that has
  // the character; nullptr when no installed font has it.
  std::shared_ptr<const Face> FcCovering(char32_t cp, const std::vector<std::string>& families,
                                         const Face& base) {
    if (!config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    for (const std::string& f : families) {
      if (!f.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
    }
    // The base face's family goes after the preferred ones, so they rank first in the sort.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(base.Family().c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, base.Bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, base.Italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, cp);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Untrimmed sort: every candidate is listed in ranked order and checked here for the
    // character.
    FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    std::shared_ptr<const Face> found;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
      FcPattern* font = set->fonts[i];
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, cp)) {
        continue;
      }
      MatchedFont m;
      ReadFont(font, m);
      if (m.file.empty()) continue;
      // The family's face in the base face's style (bold or italic synthesised where it has
      // none), else the font as listed.
      MatchedFont styled;
      std::shared_ptr<const Face> face;
      if (FcMatch(m.family, base.Bold(), base.Italic(), styled)) face = Load(styled);
      // Tries the family's styled match first; if that face lacks the character (fontconfig may
      // pick another family), the font is loaded as listed.
      if (!face || !face->HasGlyph(cp)) face = Load(m);
      if (face && face->HasGlyph(cp)) found = face;
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return found;
  }

  std::shared_ptr<const Face> Load(const MatchedFont& m) {
    auto key = std::make_tuple(m.file, m.index, m.embolden, m.oblique);
    // The cache is checked before the library, so cached faces are still returned when FreeType
    // failed to start.
    if (auto it = byFile.find(key); it != byFile.end()) return it->second;
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, m.file.c_str(), m.index, &face) != 0 || !face) return nullptr;
    // Only scalable fonts are used; bitmap fonts are released and rejected.
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      return nullptr;
    }
    const bool bold = m.weight >= FC_WEIGHT_BOLD || m.embolden;
    const bool italic = m.slant != FC_SLANT_ROMAN || m.oblique;
    auto loaded = std::make_shared<FreeTypeFace>(face, m.family, m.style, m.file, m.index, bold,
                                                 italic, m.embolden, m.oblique);
    byFile.emplace(key, loaded);
    return loaded;
  }
};

FontService::FontService() : impl_(std::make_unique<Impl>()) {}
FontService::~FontService() = default;

FontService& FontService::Instance() {
  // A function-local static, built on first call.
  static FontService service;
  return service;
}

std::shared_ptr<const Face> FontService::Match(std::string_view family, bool bold, bool italic) {
  // The symbol family is answered before locking and ignores bold and italic.
  if (vb::EqualsNoCase(family, kSymbolFamily)) return impl_->symbol;
  std::lock_guard lock(impl_->mutex);
  // The folded family lets "arial" and "Arial" share one entry.
  auto key = std::make_tuple(FoldCase(family), bold, italic);
  if (auto it = impl_->byRequest.find(key); it != impl_->byRequest.end()) return it->second;
  MatchedFont m;
  std::shared_ptr<const Face> face;
  if (impl_->FcMatch(family, bold, italic, m)) face = impl_->Load(m);
  // A matched file that FreeType cannot use: try the default face for the style.
  if (!face && !family.empty() && impl_->FcMatch("sans-serif", bold, italic, m)) {
    face = impl_->Load(m);
  }
  // Failures are not cached, so the next request for the family tries fontconfig again.
  if (!face) vb::Raise(vb::kFileNotFound, "No usable font found for \"" + std::string(family) + "\"");
  impl_->byRequest.emplace(key, face);
  return face;
}

std::shared_ptr<const Face> FontService::FaceFor(const std::shared_ptr<const Face>& face, char32_t cp,
                                                 const std::vector<std::string>& preferred) {
  // No fallback is sought for control characters, the space, the no-break space, a null or
  // built-in face, or a face that already has the glyph.
  if (!face || cp <= U' ' || cp == 0xA0 || face->IsBuiltin() || face->HasGlyph(cp)) return face;
  if (IsDefaultIgnorable(cp)) return face;  // no ink of its own
  std::string key;
  // Example: {"Arial", "MS Gothic"} gives "arial\nms gothic\n". The same names in another order
  // make another key.
  for (const std::string& p : preferred) key += FoldCase(p) + '\n';
  std::lock_guard lock(impl_->mutex);
  // operator[] creates the entry on first use for this face and list.
  Impl::Fallbacks& f = impl_->fallbacks[{face.get(), key}];
  if (auto it = f.byChar.find(cp); it != f.byChar.end()) return it->second;
  std::shared_ptr<const Face> found;
  // A preferred family that has the character comes first, then a face already taken. A
  // preferred family that isn't installed is passed over here (fontconfig would answer with its
  // default face): the coverage search below still tries it first, as fontconfig's aliases see it.
  for (const std::string& p : preferred) {
    MatchedFont m;
    if (p.empty() || !impl_->FcMatch(p, face->Bold(), face->Italic(), m) || !IsFamilyOrStandIn(m.family, p))
      continue;
    auto candidate = impl_->Load(m);
    if (candidate && candidate->HasGlyph(cp)) {
      found = candidate;
      break;
    }
  }
  // Faces used before for this key are tried in the order they were first used.
  for (size_t i = 0; !found && i < f.used.size(); ++i) {
    if (f.used[i]->HasGlyph(cp)) found = f.used[i];
  }
  if (!found) found = impl_->FcCovering(cp, preferred, *face);
  if (!found) {
    // Not added to used, but cached in byChar, so the search runs once per character and key.
    found = face;  // no installed font has it: the face's missing glyph
  } else if (std::find(f.used.begin(), f.used.end(), found) == f.used.end()) {
    f.used.push_back(found);
  }
  f.byChar.emplace(cp, found);
  return found;
}

std::vector<std::string> FontService::Families() {
  // Deduplicated by folded name; the first spelling seen is the one listed.
  std::set<std::string> seen;  // folded names
  std::vector<std::string> families;
  auto add = [&](const std::string& name) {
    if (!name.empty() && seen.insert(FoldCase(name)).second) families.push_back(name);
  };
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->config) {
      FcPattern* pattern = FcPatternCreate();
      FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
      // An empty pattern lists every installed font, with only the family property.
      FcFontSet* set = pattern && objects ? FcFontList(impl_->config, pattern, objects) : nullptr;
      if (set) {
        // Only the first family value of each font is read.
        for (int i = 0; i < set->nfont; ++i) add(PatternString(set->fonts[i], FC_FAMILY));
        FcFontSetDestroy(set);
      }
      if (objects) FcObjectSetDestroy(objects);
      if (pattern) FcPatternDestroy(pattern);
    }
    for (const StandIn& s : StandIns()) {
      MatchedFont m;
      if (!impl_->FcMatch(s.windowsFamily, false, false, m)) continue;
      for (const std::string& c : s.compatible) {
        if (vb::EqualsNoCase(m.family, c)) add(s.windowsFamily);
      }
    }
  }
  add(std::string(kSymbolFamily));
  std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
    const std::string fa = FoldCase(a), fb = FoldCase(b);
    // Sorted by folded name; ties fall back to byte order, so "Arial" sorts before "arial".
    return fa != fb ? fa < fb : a < b;
  });
  return families;
}

}  // namespace fonts
