// Text layout of a shape's text frame: paragraphs broken into lines at the frame's width less
// its margins and indents, aligned, spaced and measured with the faces of platform/fonts. There
// is no kerning, so the advances of a line's characters add up to the differences of their
// left edges. Layouts are kept (see LayoutCache.h) and made again when the text, its formats,
// the frame's settings or the shape's size change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"

namespace fonts {
class Face;
}

namespace ppt {
class Shape;
}

namespace ppt::layout {

// One displayed line. Positions are in points from the shape's left and top edges.
struct Line {
  int32_t start = 0;    // 0-based index of its first character in the frame's text
  int32_t length = 0;   // its characters, the CR or VT that ends it included
  int32_t paragraph = 0;
  float left = 0;       // where its first character starts
  float width = 0;      // of its characters, trailing spaces and the line end left out
  float top = 0;
  float height = 0;
  float baseline = 0;
};

// The bullet that opens a paragraph's first line.
struct Bullet {
  bool visible = false;
  std::u32string text;  // the bullet character, or the number with its punctuation
  detail::FontData font;
  // A picture bullet's picture (its text is empty): it stands in a square as wide as the
  // bullet's size (font.size), the picture's shape kept.
  detail::Media picture;
  float left = 0;       // from the shape's left edge
  float width = 0;
};

// One glyph of shaped text, of the cluster of characters cluster .. clusterEnd - 1 that its
// cluster's glyphs show together. The cluster's first character has the cluster's advance, the
// others none; the glyphs are drawn one after the other from the cluster's left edge.
struct ShapedGlyph {
  uint32_t glyph = 0;   // its index in the run's face
  float advance = 0;    // points
  float dx = 0, dy = 0; // its offset from its pen position, points (dy upwards)
  int32_t cluster = 0, clusterEnd = 0;
};

// A stretch of one format, direction and face that the shaper set.
struct ShapedRun {
  std::shared_ptr<const fonts::Face> face;
  float size = 0;                    // the size its glyphs are set at
  int32_t start = 0, end = 0;        // its characters
  std::vector<ShapedGlyph> glyphs;   // in visual order
};

struct TextLayout {
  std::vector<float> x;        // per character: left edge from the shape's left edge
  std::vector<float> advance;  // per character: width (0 for CR and VT)
  std::vector<int32_t> line;   // per character: its line
  // Per character: its bidirectional embedding level (odd: right to left), by which x gives
  // the visual order; empty when every paragraph is left-to-right text in its own order.
  std::vector<uint8_t> level;
  // Shaped text (Arabic, Indic scripts, combining marks): its runs, and per character the
  // index of its run in `shaped` (-1 for a character drawn as itself); empty when none.
  std::vector<ShapedRun> shaped;
  std::vector<int32_t> shapedRun;
  std::vector<Line> lines;     // at least one
  std::vector<Bullet> bullets; // per paragraph
  float textWidth = 0;         // widest line, indents included, margins left out
  float textHeight = 0;        // all lines
  float fitWidth = 0;          // the shape's size that AutoSize gives
  float fitHeight = 0;
};

// The size a run's glyphs are set at: raised or lowered text (superscript, subscript) is set
// smaller, at two thirds of its font size, its baseline moved by its offset of the full size.
inline float GlyphSize(const detail::FontData& font) {
  return font.baselineOffset != 0 ? font.size * (2.0f / 3.0f) : font.size;
}

// The face for a font (cached; the same face serves measuring and drawing).
std::shared_ptr<const fonts::Face> FaceOf(const detail::FontData& font);

// The face that draws one character of a run in the font: the font's face, or for a character
// it lacks the face that the font service falls back to.
std::shared_ptr<const fonts::Face> FaceOf(const detail::FontData& font, char32_t cp);

// The layout of the shape's text frame. With AutoSize on, the shape is first made to fit its
// text (its height; with WordWrap off its width too), as the program does.
std::shared_ptr<const TextLayout> LayoutOf(Shape& shape);

// Makes an auto-sized shape fit its text; nothing for other shapes.
void FitShape(Shape& shape);

// Makes the text of a frame that shrinks its text to fit it (sizes already scaled as its file
// says) fit: when its lines still run past the frame's bottom in the faces found here, every
// size of the text is scaled by the largest factor, down to a quarter, with which they fit.
// Nothing for vertical text.
void ShrinkToFit(Shape& shape);

struct Box {
  float left = 0, top = 0, width = 0, height = 0;
};

// The bounds in slide points of characters start .. start + length - 1 (0-based): the union of
// the parts of the lines they lie on; an empty range gives the insertion point's line box. The
// frame's whole text (wholeText) also takes in the empty line after a CR or VT that ends it; a
// part of it, such as its last line before that empty one, does not.
Box RangeBounds(Shape& shape, int32_t start, int32_t length, bool wholeText = false);

// The lines that the range touches, each clipped to the range, as (start, length).
std::vector<std::pair<int32_t, int32_t>> LineSpans(Shape& shape, int32_t start, int32_t length);

}  // namespace ppt::layout
