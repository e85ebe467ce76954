// Shaping: the glyphs a face shows for a run of text in one script and direction, as its
// OpenType tables give them (joining forms and ligatures, marks placed on their letters, the
// reordering and conjuncts of Indic scripts). Text that needs none of this (Latin, Greek,
// Cyrillic or CJK text without combining marks) keeps one glyph per character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fonts {

class Face;

// Whether a text holds characters whose glyphs depend on their neighbours: letters of the
// Arabic, Syriac, Indic, South-East Asian and similar scripts, or combining marks in any
// script. False for every text below U+0300.
bool NeedsShaping(std::u32string_view text);

// Whether a character has nothing to show and no width: joiners, directional marks and
// controls, variation selectors, the byte order mark.
bool IsDefaultIgnorable(char32_t c);

// Whether a character stays in the run of the one before it when that run's face has its
// glyph, though the font service would draw it in another face: a combining mark or a joiner
// (it belongs to its letter) or a blank (a shaped run goes on across its words).
bool StaysInRun(char32_t c);

// One glyph of a shaped run, in the face's font units. The offsets move the glyph from its pen
// position (x to the right, y upwards); `cluster` is the index in the text of the first
// character the glyph shows (several glyphs may show one character, one glyph several).
struct ShapedGlyph {
  uint32_t glyph = 0;
  double advance = 0;
  double xOffset = 0;
  double yOffset = 0;
  uint32_t cluster = 0;
};

// The glyphs of text[start, start + length) in visual order (left to right: a right-to-left
// run's last character comes first). The rest of `text` is the context the run's ends join to.
// No kerning is applied, so a run's advances add up as its characters' would.
std::vector<ShapedGlyph> Shape(const Face& face, std::u32string_view text, size_t start, size_t length,
                               bool rightToLeft);

}  // namespace fonts

namespace fonts {

// The shaping tables of one face of a font file, read once; shared by every thread (shaping
// changes nothing in it).
class ShapingFont {
 public:
  // Null when the file cannot be read.
  static std::unique_ptr<ShapingFont> Open(const std::string& file, int index);
  ~ShapingFont();
  ShapingFont(const ShapingFont&) = delete;
  ShapingFont& operator=(const ShapingFont&) = delete;

  // As Shape, in the face's font units.
  std::vector<ShapedGlyph> Shape(std::u32string_view text, size_t start, size_t length, bool rightToLeft) const;

 private:
  explicit ShapingFont(void* font) : font_(font) {}
  void* font_;  // the shaper's font object
};

}  // namespace fonts
