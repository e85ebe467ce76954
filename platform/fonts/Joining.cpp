#include "platform/fonts/Joining.h"

#include <cstdint>

namespace fonts {
namespace {

// A letter's forms: the isolated one and how many follow it (isolated, final, initial, medial
// in that order): 1 joins with nothing, 2 joins only with the letter before it, 4 with both.
struct Forms {
  char16_t isolated;
  uint8_t count;
};

// U+0621 .. U+064A; zero for the code points without forms.
constexpr Forms kForms[] = {
    {0xFE80, 1}, {0xFE81, 2}, {0xFE83, 2}, {0xFE85, 2}, {0xFE87, 2}, {0xFE89, 4}, {0xFE8D, 2},  // 0621-0627
    {0xFE8F, 4}, {0xFE93, 2}, {0xFE95, 4}, {0xFE99, 4}, {0xFE9D, 4}, {0xFEA1, 4}, {0xFEA5, 4},  // 0628-062E
    {0xFEA9, 2}, {0xFEAB, 2}, {0xFEAD, 2}, {0xFEAF, 2}, {0xFEB1, 4}, {0xFEB5, 4}, {0xFEB9, 4},  // 062F-0635
    {0xFEBD, 4}, {0xFEC1, 4}, {0xFEC5, 4}, {0xFEC9, 4}, {0xFECD, 4},                            // 0636-063A
    {0, 0},      {0, 0},      {0, 0},      {0, 0},      {0, 0},                                 // 063B-063F
    {0, 0},                                                                                     // 0640 tatweel
    {0xFED1, 4}, {0xFED5, 4}, {0xFED9, 4}, {0xFEDD, 4}, {0xFEE1, 4}, {0xFEE5, 4}, {0xFEE9, 4},  // 0641-0647
    {0xFEED, 2}, {0xFEEF, 2}, {0xFEF1, 4},                                                      // 0648-064A
};

constexpr char32_t kTatweel = 0x0640;
constexpr char32_t kLam = 0x0644;

const Forms* FormsOf(char32_t c) {
  if (c < 0x0621 || c > 0x064A) return nullptr;
  const Forms& f = kForms[c - 0x0621];
  return f.count ? &f : nullptr;
}

// Marks sit on their letter and let it join across them.
bool IsTransparent(char32_t c) {
  return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06ED);
}

bool JoinsForward(char32_t c) {  // joins with the letter after it
  if (c == kTatweel) return true;
  const Forms* f = FormsOf(c);
  return f && f->count == 4;
}

bool JoinsBackward(char32_t c) {  // joins with the letter before it
  if (c == kTatweel) return true;
  const Forms* f = FormsOf(c);
  return f && f->count >= 2;
}

// The lam-alef ligature for the alef, isolated (its final form follows it); 0 for other letters.
char32_t LamAlef(char32_t alef) {
  switch (alef) {
    case 0x0622: return 0xFEF5;
    case 0x0623: return 0xFEF7;
    case 0x0625: return 0xFEF9;
    case 0x0627: return 0xFEFB;
    default: return 0;
  }
}

}  // namespace

bool HasArabic(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x0621 && c <= 0x064A) return true;
  }
  return false;
}

std::u32string JoinedForms(std::u32string_view text) {
  std::u32string out(text);
  const size_t n = text.size();
  auto neighbour = [&](size_t i, int step) -> char32_t {
    for (size_t k = i; step < 0 ? k-- > 0 : ++k < n;) {
      if (!IsTransparent(text[k])) return text[k];
    }
    return 0;
  };
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    const Forms* f = FormsOf(c);
    if (!f || out[i] == 0) continue;
    const bool before = JoinsBackward(c) && JoinsForward(neighbour(i, -1));
    // Lam and the alef after it (marks between them allowed) become the ligature.
    if (c == kLam) {
      size_t k = i + 1;
      while (k < n && IsTransparent(text[k])) ++k;
      if (k < n && LamAlef(text[k]) != 0) {
        out[i] = LamAlef(text[k]) + (before ? 1 : 0);
        out[k] = 0;
        continue;
      }
    }
    const bool after = f->count == 4 && JoinsBackward(neighbour(i, +1));
    int form = 0;  // isolated
    if (f->count == 2) form = before ? 1 : 0;
    if (f->count == 4) form = before ? (after ? 3 : 1) : (after ? 2 : 0);
    out[i] = static_cast<char32_t>(f->isolated + form);
  }
  return out;
}

}  // namespace fonts
