/*
 * Checks that InstalledFontList copies up to 300 families from the font service into the global
 * list, starting at index 1. Also checks that AddFontName stores names until 300 are held, strips
 * trailing NULs and keeps repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/facade/FontList.h"
#include "platform/fonts/FontService.h"

using namespace core;

TEST(FontList, HoldsTheInstalledFamiliesFromIndexOne) {
  InstalledFontList();
  auto families = fonts::FontService::Instance().Families();
  size_t expected = std::min<size_t>(families.size(), 300);
  ASSERT_EQ(gv_FontList.size(), expected + 1);
  EXPECT_EQ(gv_FontCount, static_cast<int32_t>(expected));
  EXPECT_EQ(gv_FontList[0], "");
  EXPECT_TRUE(std::equal(gv_FontList.begin() + 1, gv_FontList.end(), families.begin()));
  EXPECT_NE(std::find(gv_FontList.begin(), gv_FontList.end(), "Webdings"), gv_FontList.end());
}

TEST(FontList, KeepsTheFirst300NamesWithoutTheirNuls) {
  // Slots 1 to 300 take names; AddFontName answers 1 when it stores one and 0 once 300 are held.
  gv_FontList.assign(301, "");
  gv_FontCount = 0;
  EXPECT_EQ(AddFontName(std::string("Arial\0\0\0", 8)), 1);
  EXPECT_EQ(AddFontName("Arial"), 1);  // a repeated name is stored again
  for (int i = 2; i < 300; ++i) EXPECT_EQ(AddFontName("F" + std::to_string(i)), 1);
  EXPECT_EQ(AddFontName("one too many"), 0);
  EXPECT_EQ(gv_FontCount, 300);
  EXPECT_EQ(gv_FontList[1], "Arial");
  EXPECT_EQ(gv_FontList[2], "Arial");
  // Arial twice fills slots 1 and 2, so F2 to F299 end in slots 3 to 300.
  EXPECT_EQ(gv_FontList[300], "F299");
  ResetFontList();
}
