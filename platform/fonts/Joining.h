// Arabic joining: the letters of Arabic text take their initial, medial, final or isolated
// forms (the presentation forms of Unicode, which the Arabic fonts carry) by their neighbours,
// and lam followed by alef becomes one ligature.
#pragma once

#include <string>
#include <string_view>

namespace fonts {

// Whether the text holds an Arabic letter that joining may change.
bool HasArabic(std::u32string_view text);

// The text with each Arabic letter replaced by its form (the same length, in logical order);
// the alef of a lam-alef ligature becomes U+0000, a character with nothing of its own to show.
std::u32string JoinedForms(std::u32string_view text);

}  // namespace fonts
