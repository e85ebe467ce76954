// The installed typeface names, collected once when the engine object is created, so that the
// text conversion can tell whether a font named in a presentation exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// Index 0 stays empty; the names stand at 1 to gv_FontCount (at most 300 of them).
extern std::vector<std::string> gv_FontList;
extern int32_t gv_FontCount;

// Fills the list from the installed families of the font service.
void InstalledFontList();
// Adds one name while the list is built; returns 1 to go on, 0 once the list is full.
int32_t AddFontName(const std::string& faceName);

void ResetFontList();

}  // namespace core
