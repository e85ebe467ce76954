// The text record of a plain one-line text the engine writes of its own (the loader's text,
// the navigation glyphs, the frame number): upright, not underlined, opaque.
#pragma once

#include <cstdint>
#include <string>

#include "platform/swf/ToFlash.h"

namespace core {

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
