/*
 * Decides which text needs shaping and shapes runs of it with HarfBuzz. ShapingFont::Open reads
 * one face of a font file into a HarfBuzz font scaled to font units and frozen. ShapingFont::Shape
 * hands HarfBuzz the whole text as context but shapes only the run, turning off kerning, and
 * copies each glyph's index, advance, offsets and cluster out. The free Shape just forwards to the
 * face's ShapeRun.
 */
#include "platform/fonts/Shaper.h"

#include "platform/fonts/Font.h"

#include <hb.h>

#include <algorithm>

namespace fonts {
namespace {

// The header stores the font as void* so that it need not include hb.h; this casts it back.
hb_font_t* Hb(void* font) { return static_cast<hb_font_t*>(font); }

// Scripts whose letters change with their neighbours: Arabic, Syriac, Thaana, NKo, Samaritan,
// Mandaic; the Indic scripts; Thai, Lao, Tibetan, Myanmar; Khmer, Mongolian and the scripts up
// to Vedic; the Indic-like blocks of the BMP's upper half and above it.
bool IsComplexScript(char32_t c) {
  return (c >= 0x0600 && c < 0x10A0) || (c >= 0x1700 && c < 0x1D00) || (c >= 0xA800 && c < 0xAB00) ||
         (c >= 0x10A00 && c < 0x10B00) || (c >= 0x11000 && c < 0x11D00) || (c >= 0x1E900 && c < 0x1E960);
}

bool IsMark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool NeedsShaping(std::u32string_view text) {
  // Most text has nothing from U+0300 on: one quick pass tells.
  char32_t highest = 0;
  for (char32_t c : text) highest = std::max(highest, c);
  // Both tests below require c >= 0x0300, so a text whose highest code point is lower cannot pass
  // them.
  if (highest < 0x0300) return false;
  return std::any_of(text.begin(), text.end(),
                     [](char32_t c) { return c >= 0x0300 && (IsComplexScript(c) || IsMark(c)); });
}

bool IsDefaultIgnorable(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool StaysInRun(char32_t c) {
  // Space and no-break space stay in the run; the joiners and the mark lookup are only reached
  // from U+0300 on, so ASCII letters never query HarfBuzz.
  return c == U' ' || c == 0xA0 || (c >= 0x0300 && (c == 0x200C || c == 0x200D || IsMark(c)));
}

std::vector<ShapedGlyph> Shape(const Face& face, std::u32string_view text, size_t start, size_t length,
                               bool rightToLeft) {
  return face.ShapeRun(text, start, length, rightToLeft);
}

std::unique_ptr<ShapingFont> ShapingFont::Open(const std::string& file, int index) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (!blob) return nullptr;
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  // The face holds its own reference to the blob, and the font to the face, so both are released
  // here.
  hb_blob_destroy(blob);
  hb_font_t* font = hb_font_create(face);
  const int units = static_cast<int>(hb_face_get_upem(face));
  hb_face_destroy(face);
  // With the scale equal to the units per em, positions come out in font units: Arial's "A"
  // advances 1366 of 2048.
  hb_font_set_scale(font, units, units);  // positions in font units
  // The font is shared by every thread, so it is made read-only before use.
  hb_font_make_immutable(font);
  return std::unique_ptr<ShapingFont>(new ShapingFont(font));
}

ShapingFont::~ShapingFont() { hb_font_destroy(Hb(font_)); }

std::vector<ShapedGlyph> ShapingFont::Shape(std::u32string_view text, size_t start, size_t length,
                                            bool rightToLeft) const {
  std::vector<ShapedGlyph> out;
  // An empty run or one past the end gives no glyphs, e.g. start 3 and length 2 in a 4-character
  // text.
  if (length == 0 || start + length > text.size()) return out;
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole text is added as context while only [start, start + length) is shaped, so cluster
  // values are indices into the whole text.
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(start), static_cast<int>(length));
  hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Fills in the script and language from the text; the direction set just before is kept.
  hb_buffer_guess_segment_properties(buffer);
  // Widths add up without kerning, as everywhere else in the text.
  static const hb_feature_t kNoKerning{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START,
                                       HB_FEATURE_GLOBAL_END};
  hb_shape(Hb(font_), buffer, &kNoKerning, 1);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({info[i].codepoint, static_cast<double>(pos[i].x_advance), static_cast<double>(pos[i].x_offset),
                   static_cast<double>(pos[i].y_offset), info[i].cluster});
  }
  hb_buffer_destroy(buffer);
  return out;
}

}  // namespace fonts
