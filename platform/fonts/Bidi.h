// The bidirectional ordering of text (Arabic, Hebrew and other right-to-left scripts among
// left-to-right text): embedding levels per character by the Unicode bidirectional algorithm,
// and the visual order of a line from them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fonts {

// Whether the text holds a character of a right-to-left script or a directional control, so
// that its order may differ from its visual order (false for Latin, Cyrillic, CJK text).
bool HasRightToLeft(std::u32string_view text);

enum class BaseDirection { LeftToRight, RightToLeft, FromText };

// The embedding level of each character of a paragraph (odd: right to left). FromText takes
// the direction of the first strong character (left to right when there is none).
std::vector<uint8_t> BidiLevels(std::u32string_view paragraph, BaseDirection base);

// The direction FromText resolves to for the text.
bool StartsRightToLeft(std::u32string_view text);

// The visual order of one line, left to right, as indices into `levels` (the line's
// characters' levels): each run of characters at a level or above is reversed, from the
// highest level down to the lowest odd one.
std::vector<int32_t> VisualOrder(std::span<const uint8_t> levels);

}  // namespace fonts
