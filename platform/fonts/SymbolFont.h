// The small built-in symbol font that stands in for "Webdings": the navigation arrows and the
// fallback bullet are drawn with it. Its glyphs and metrics are defined in code, 1024 units
// per em:
//   "3"  a filled triangle pointing left  (previous slide)
//   "4"  a filled triangle pointing right (next slide)
//   "="  a filled round bullet
//   " "  an empty glyph
// Every other code point has no glyph (an empty outline with the width of a space).
#pragma once

#include "platform/fonts/Font.h"

#include <memory>

namespace fonts {

inline constexpr std::string_view kSymbolFamily = "Webdings";

std::shared_ptr<const Face> MakeSymbolFace();

}  // namespace fonts
