// One font face as the text layout and the movie writer see it: metrics, advances, the
// code point to glyph mapping and glyph outlines. Faces come from the font service
// (FontService.h); the same face object serves measuring and drawing, so measured text and
// drawn text agree. There is no kerning: the width of a text is the sum of its advances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fonts {

struct ShapedGlyph;

// Outlines are given in this many units per em (the em square of a movie's font glyphs).
inline constexpr int kEmUnits = 1024;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// One piece of an outline. Coordinates have y growing downwards with the baseline at y = 0,
// so the body of a capital letter has negative y; x = 0 is the glyph's origin.
struct Segment {
  enum class Kind { Move, Line, Quad };
  Kind kind = Kind::Move;
  Point control;  // the off-curve point of a Quad
  Point to;
};

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty = true;
};

// A glyph outline: contours, each starting with a Move and closed explicitly (its last
// segment ends where its Move began). Cubic curves are approximated by quadratic ones.
struct Outline {
  std::vector<Segment> segments;

  int ContourCount() const;
  Bounds GetBounds() const;  // over on-curve and control points
};

// Vertical metrics. Every value is a positive distance except where noted.
struct FontMetrics {
  double ascent = 0;              // baseline to the top of the line box
  double descent = 0;             // baseline to the bottom of the line box
  double leading = 0;             // extra space between lines (external leading)
  double lineHeight = 0;          // ascent + descent + leading
  double underlinePosition = 0;   // baseline to the centre of the underline, downwards
  double underlineThickness = 0;
};

class Face {
 public:
  virtual ~Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  const std::string& Family() const { return family_; }  // e.g. "Liberation Sans"
  const std::string& Style() const { return style_; }    // e.g. "Bold Italic"
  const std::string& File() const { return file_; }      // empty for the built-in font
  int Index() const { return index_; }                   // face index within the file
  bool Bold() const { return bold_; }
  bool Italic() const { return italic_; }
  bool IsBuiltin() const { return file_.empty(); }

  virtual int UnitsPerEm() const = 0;

  // Metrics in font units, and in points for a font size in points.
  virtual FontMetrics Metrics() const = 0;
  FontMetrics Metrics(double sizePt) const;

  // 0 when the face has no glyph for the code point (the face's "missing" glyph is used).
  virtual uint32_t GlyphIndex(char32_t cp) const = 0;
  bool HasGlyph(char32_t cp) const { return GlyphIndex(cp) != 0; }

  // The advance in font units of the code point's glyph, in `units`; false (and `units` left
  // alone) when the face has no glyph for it. One call for both, for the text layout.
  virtual bool AdvanceIfPresent(char32_t cp, double& units) const;

  // Advance widths: font units, kEmUnits per em, points for a size.
  virtual double AdvanceUnits(char32_t cp) const = 0;
  double AdvanceEm(char32_t cp) const { return AdvanceUnits(cp) * kEmUnits / UnitsPerEm(); }
  double Advance(char32_t cp, double sizePt) const {
    return AdvanceUnits(cp) * sizePt / UnitsPerEm();
  }

  // Width of a text in points (sum of the advances), the text in UTF-8 or as code points.
  double Measure(std::string_view utf8, double sizePt) const;
  double Measure(std::u32string_view text, double sizePt) const;

  // The outline of the code point's glyph, kEmUnits per em (empty for a space).
  virtual Outline GlyphOutline(char32_t cp) const = 0;

  // The outline of a glyph by its index in the face (as shaping gives it), kEmUnits per em;
  // empty for a face without indexed glyphs of its own.
  virtual Outline OutlineOfGlyph(uint32_t glyph) const;

  // The shaped glyphs of text[start, start + length) (Shaper.h), in font units. A face without
  // shaping tables gives one glyph per character with its own advance.
  virtual std::vector<ShapedGlyph> ShapeRun(std::u32string_view text, size_t start, size_t length,
                                            bool rightToLeft) const;

 protected:
  Face(std::string family, std::string style, std::string file, int index, bool bold,
       bool italic);
  // Sum of the advances in font units; one call for a whole text, so that an
  // implementation takes its lock once.
  virtual double SumAdvanceUnits(std::u32string_view text) const;

 private:
  std::string family_;
  std::string style_;
  std::string file_;
  int index_ = 0;
  bool bold_ = false;
  bool italic_ = false;
};

}  // namespace fonts
