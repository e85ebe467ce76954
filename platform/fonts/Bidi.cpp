/*
 * Wraps FriBidi to give right-to-left text the order it is shown in. HasRightToLeft is a cheap
 * test of whether the bidirectional work is needed at all. BidiLevels classifies each character
 * and its brackets, then asks FriBidi for embedding levels under the chosen paragraph direction.
 * VisualOrder turns one line's levels into a left-to-right sequence of character indices by
 * reversing runs.
 */
#include "platform/fonts/Bidi.h"

#include <fribidi.h>

#include <algorithm>

namespace fonts {

bool HasRightToLeft(std::u32string_view text) {
  // Most text has nothing from U+0590 on: one quick pass tells.
  char32_t highest = 0;
  for (char32_t c : text) highest = std::max(highest, c);
  if (highest < 0x0590) return false;
  for (char32_t c : text) {
    if (c < 0x0590) continue;
    // Hebrew, Arabic, Syriac, Thaana, NKo, ... up to the Indic scripts; the presentation forms;
    // the right-to-left blocks above the basic plane; the directional marks and controls.
    if ((c >= 0x0590 && c < 0x0900) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00) ||
        (c >= 0x10800 && c < 0x11000) || (c >= 0x1E800 && c < 0x1F000) || c == 0x200F ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> BidiLevels(std::u32string_view paragraph, BaseDirection base) {
  const auto n = static_cast<FriBidiStrIndex>(paragraph.size());
  // Prefilled with the base level: 1 for RightToLeft, 0 otherwise (FromText included). Empty input
  // or a failed FriBidi call therefore returns uniform levels.
  std::vector<uint8_t> out(paragraph.size(), base == BaseDirection::RightToLeft ? 1 : 0);
  if (n == 0) return out;
  // FriBidiChar is a 32-bit code point like char32_t, so the UTF-32 buffer is passed as is.
  const auto* chars = reinterpret_cast<const FriBidiChar*>(paragraph.data());
  std::vector<FriBidiCharType> types(paragraph.size());
  std::vector<FriBidiBracketType> brackets(paragraph.size());
  std::vector<FriBidiLevel> levels(paragraph.size());
  fribidi_get_bidi_types(chars, n, types.data());
  // The bracket classification reads the types filled by the previous call, so the two calls must
  // stay in this order.
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  FriBidiParType direction = base == BaseDirection::RightToLeft  ? FRIBIDI_PAR_RTL
                             : base == BaseDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                  : FRIBIDI_PAR_ON;
  // direction is in and out: with FRIBIDI_PAR_ON FriBidi resolves it from the text.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0) {
    return out;  // out of memory: the text stays in its order
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(levels[i]);
  return out;
}

bool StartsRightToLeft(std::u32string_view text) {
  for (char32_t c : text) {
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    // Only strong letters decide; digits, punctuation and spaces are skipped, and text without
    // letters counts as left to right.
    if (FRIBIDI_IS_LETTER(t)) return FRIBIDI_IS_RTL(t);
  }
  return false;
}

std::vector<int32_t> VisualOrder(std::span<const uint8_t> levels) {
  std::vector<int32_t> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  if (levels.empty()) return order;
  const uint8_t highest = *std::max_element(levels.begin(), levels.end());
  // Stays 255 when no level is odd; the loop condition then stops at once and the order stays the
  // identity.
  uint8_t lowestOdd = 255;
  for (uint8_t l : levels) {
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  }
  // Example: levels [0,1,1,2,2,0]. At level 2, positions 3..4 reverse to [0,1,2,4,3,5]. At level
  // 1, positions 1..4 reverse to [0,3,4,2,1,5].
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < levels.size();) {
      // Levels are looked up through order, because earlier passes have already permuted it.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < levels.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace fonts
