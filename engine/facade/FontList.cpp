/*
 * Builds the typeface-name list from the font service. InstalledFontList makes room for 300 names
 * and lets AddFontName fill slots from 1 upward until the list is full. It then trims the list to
 * the names it holds.
 */
#include "engine/facade/FontList.h"

#include <exception>

#include "platform/fonts/FontService.h"

namespace core {

std::vector<std::string> gv_FontList = {""};
int32_t gv_FontCount = 0;

namespace {
constexpr int32_t kRoom = 300;
}

int32_t AddFontName(const std::string& faceName) {
  if (gv_FontCount >= kRoom) return 0;
  ++gv_FontCount;
  // A name is cut at its first NUL. Without a NUL, find returns npos and the whole name is kept.
  std::string name = faceName.substr(0, faceName.find('\0'));
  gv_FontList[static_cast<size_t>(gv_FontCount)] = name;
  return 1;
}

void InstalledFontList() {
  // This gives slot 0 plus 300 name slots, so AddFontName's index never passes the end.
  gv_FontList.assign(kRoom + 1, "");
  gv_FontCount = 0;
  try {
    for (const std::string& family : fonts::FontService::Instance().Families()) {
      if (AddFontName(family) == 0) break;
    }
  } catch (const std::exception&) {
    // No font service: the list keeps what it has.
  }
  // For example, 42 names leave 43 entries: the empty slot 0 and the names at 1..42.
  gv_FontList.resize(static_cast<size_t>(gv_FontCount) + 1);
}

void ResetFontList() {
  gv_FontList.assign(1, "");
  gv_FontCount = 0;
}

}  // namespace core
