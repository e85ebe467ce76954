// Text records: the plain one-line texts the engine writes of its own, and the fallback fonts
// a run's record carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ppt/Text.h"
#include "platform/swf/ToFlash.h"

namespace core {

// The families the movie tries first for characters a run's font lacks: its east-Asian font,
// then its complex-script font, as the slide's own text layout tries them; none when neither is
// named.
inline std::vector<std::string> FallbackFontsOf(const ppt::Font& font) {
  std::string eastAsian = font.NameFarEast(), complexScript = font.NameComplexScript();
  if (eastAsian.empty() && complexScript.empty()) return {};
  return {std::move(eastAsian), std::move(complexScript)};
}

// Gives `font` (a scratch box's) the fallback fonts of `record`, so that it measures the
// characters in the faces the movie draws them in.
inline void SetFallbackFonts(ppt::Font& font, const swf::TextRecord& record) {
  const std::vector<std::string>& f = record.FallbackFonts;
  font.SetNameFarEast(f.size() > 0 ? f[0] : std::string());
  font.SetNameComplexScript(f.size() > 1 ? f[1] : std::string());
}

// The text record of a plain one-line text the engine writes of its own (the loader's text,
// the navigation glyphs, the frame number): upright, not underlined, opaque.
inline swf::TextRecord PlainTextRecord(const std::string& text, const std::string& font,
                                       int32_t size, int32_t x, int32_t y, int32_t colour,
                                       int32_t weight) {
  swf::TextRecord record;
  record.Text = text;
  record.FontName = font;
  record.Size = size;
  record.X = x;
  record.Y = y;
  record.Color = colour;
  record.Alpha = 255;
  record.Italic = 0;
  record.Underline = 0;
  record.Reserved1 = 0;
  record.Weight = weight;
  record.Reserved2 = 0;
  return record;
}

}  // namespace core
