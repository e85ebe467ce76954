#include "platform/fonts/FontService.h"

#include "platform/fonts/Bidi.h"
#include "platform/fonts/Shaper.h"
#include "platform/fonts/SymbolFont.h"
#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <thread>

// fontconfig keeps a few bytes of its parsed configuration until FcFini, which a process that
// shares fontconfig with other libraries must not call at exit: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

fonts::FontService& Service() { return fonts::FontService::Instance(); }

TEST(FontMatching, WindowsFamiliesResolveToMetricCompatibleFonts) {
  struct Case { const char* requested; const char* resolved; };
  for (Case c : {Case{"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"}, {"Calibri", "Carlito"},
                 {"Cambria", "Caladea"}, {"arial", "Liberation Sans"}}) {
    auto face = Service().Match(c.requested);
    ASSERT_TRUE(face) << c.requested;
    EXPECT_EQ(face->Family(), c.resolved) << c.requested;
    EXPECT_FALSE(face->IsBuiltin());
  }
}

TEST(FontMatching, ArialAdvancesAndMetricsAreThoseOfArial) {
  auto face = Service().Match("Arial");
  // Arial's "A" is 1366 of 2048 units wide.
  EXPECT_EQ(face->UnitsPerEm(), 2048);
  EXPECT_NEAR(face->Advance(U'A', 1000), 1366.0 * 1000 / 2048, 1e-6);
  EXPECT_DOUBLE_EQ(face->AdvanceUnits(U'A'), 1366);
  EXPECT_NEAR(face->AdvanceEm(U'A'), 683, 1e-9);
  const fonts::FontMetrics m = face->Metrics();
  EXPECT_EQ(m.ascent, 1854);
  EXPECT_EQ(m.descent, 434);
  EXPECT_DOUBLE_EQ(m.lineHeight, m.ascent + m.descent + m.leading);
  EXPECT_GT(m.underlinePosition, 0);
  EXPECT_GT(m.underlineThickness, 0);
  const fonts::FontMetrics pt = face->Metrics(20);
  EXPECT_NEAR(pt.ascent, 1854.0 * 20 / 2048, 1e-9);
}

TEST(FontMatching, BoldAndItalicAreFacesOfTheirOwn) {
  auto regular = Service().Match("Arial");
  auto bold = Service().Match("Arial", true, false);
  auto italic = Service().Match("Arial", false, true);
  auto both = Service().Match("Arial", true, true);
  EXPECT_FALSE(regular->Bold());
  EXPECT_TRUE(bold->Bold());
  EXPECT_FALSE(bold->Italic());
  EXPECT_TRUE(italic->Italic());
  EXPECT_TRUE(both->Bold() && both->Italic());
  std::set<std::string> files{regular->File(), bold->File(), italic->File(), both->File()};
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(bold->AdvanceUnits(U'A'), 1479);  // Arial Bold's "A"
  EXPECT_NE(regular->GlyphOutline(U'a').segments.size(), italic->GlyphOutline(U'a').segments.size());
}

TEST(FontMatching, AFamilyWithoutBoldOrItalicGetsThemSynthesised) {
  // OpenSymbol has one face only; fontconfig asks for synthetic bold and oblique.
  auto regular = Service().Match("OpenSymbol");
  if (regular->Family() != "OpenSymbol") GTEST_SKIP() << "OpenSymbol is not installed";
  auto bold = Service().Match("OpenSymbol", true, false);
  auto italic = Service().Match("OpenSymbol", false, true);
  EXPECT_EQ(bold->File(), regular->File());
  EXPECT_TRUE(bold->Bold());
  EXPECT_TRUE(italic->Italic());
  const char32_t bullet = U'\u2022';
  EXPECT_GT(bold->AdvanceUnits(bullet), regular->AdvanceUnits(bullet));
  EXPECT_EQ(italic->AdvanceUnits(bullet), regular->AdvanceUnits(bullet));
  const fonts::Bounds r = regular->GlyphOutline(bullet).GetBounds();
  const fonts::Bounds b = bold->GlyphOutline(bullet).GetBounds();
  const fonts::Bounds i = italic->GlyphOutline(bullet).GetBounds();
  EXPECT_GT(b.xMax - b.xMin, r.xMax - r.xMin);
  EXPECT_GT(i.xMax, r.xMax);  // slanted to the right above the baseline
}

TEST(FontMatching, OneFacePerFontSharedByEveryName) {
  EXPECT_EQ(Service().Match("Arial"), Service().Match("ARIAL"));
  EXPECT_EQ(Service().Match("Arial"), Service().Match("Liberation Sans"));
}

TEST(FontMatching, UnknownFamilyFallsBackToTheDefaultSansSerif) {
  auto unknown = Service().Match("No Such Family 4711");
  auto sans = Service().Match("sans-serif");
  EXPECT_EQ(unknown, sans);
  EXPECT_EQ(unknown->Family(), "DejaVu Sans");
  EXPECT_EQ(Service().Match(""), sans);
}

TEST(FontMeasuring, WidthsAreSumsOfAdvancesWithoutKerning) {
  auto face = Service().Match("Arial");
  // "AV" and "To" kern in Arial; here they are plain sums.
  for (const char* text : {"AV", "To", "Hello, world", "\xC3\xA9t\xC3\xA9"}) {
    double sum = 0;
    for (char32_t c : vb::DecodeUtf8(text)) sum += face->Advance(c, 18);
    EXPECT_NEAR(face->Measure(std::string_view(text), 18), sum, 1e-9) << text;
  }
  EXPECT_EQ(face->Measure(std::string_view(""), 12), 0);
}

TEST(FontMeasuring, MissingGlyphsUseTheMissingGlyphAdvance) {
  auto face = Service().Match("Arial");
  EXPECT_FALSE(face->HasGlyph(U'\U0001F600'));
  EXPECT_TRUE(face->HasGlyph(U'\u20AC'));
  EXPECT_GT(face->AdvanceUnits(U'\U0001F600'), 0);
}

// Characters the matched face lacks take a face that has them (the fonts of scripts/deps).
TEST(FontFallback, CharactersTheFaceLacksTakeAFaceThatHasThem) {
  auto calibri = Service().Match("Calibri");
  struct Case {
    char32_t cp;
    const char* script;
  };
  for (const Case& c : {Case{U'\u0627', "Arabic"}, Case{U'\u05D0', "Hebrew"}, Case{U'\u4E2D', "Chinese"},
                        Case{U'\u3042', "Japanese kana"}, Case{U'\uAC00', "Korean"}}) {
    SCOPED_TRACE(c.script);
    auto face = Service().FaceFor(calibri, c.cp);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->HasGlyph(c.cp)) << face->Family();
    EXPECT_EQ(face->Bold(), calibri->Bold());
    EXPECT_GT(face->GlyphOutline(c.cp).ContourCount(), 0) << face->Family();
  }
  // A character of the face, a space and a character no installed font has keep the face.
  EXPECT_EQ(Service().FaceFor(calibri, U'A'), calibri);
  EXPECT_EQ(Service().FaceFor(calibri, U' '), calibri);
  EXPECT_EQ(Service().FaceFor(calibri, U'\U0010FFFD'), calibri);
  // That character draws as the face's missing-glyph box, one box for the one code point.
  EXPECT_GT(calibri->GlyphOutline(U'\U0010FFFD').ContourCount(), 0);
  EXPECT_EQ(calibri->GlyphIndex(U'\U0010FFFD'), 0u);
  // A run's own east-Asian font is taken before fontconfig's choice when it has the character.
  auto mono = Service().Match("WenQuanYi Micro Hei Mono");
  if (mono->Family().find("Mono") == std::string::npos) GTEST_SKIP() << "no CJK monospace font";
  EXPECT_EQ(Service().FaceFor(calibri, U'\u4E2D', {"WenQuanYi Micro Hei Mono"}), mono);
  // A preferred family that isn't installed changes nothing: not fontconfig's default face
  // for whatever it has, but the same face as without it.
  for (const char* family : {"Courier New", "Times New Roman"}) {
    auto base = Service().Match(family);
    for (char32_t cp : {U'\u05D0', U'\u0627', U'\u4E2D'}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(static_cast<uint32_t>(cp)));
      EXPECT_EQ(Service().FaceFor(base, cp, {"No Such Family Installed"})->Family(), Service().FaceFor(base, cp)->Family());
    }
  }
  // Bold text falls back to a bold (or emboldened) face.
  auto bold = Service().FaceFor(Service().Match("Calibri", true), U'\u4E2D');
  EXPECT_TRUE(bold->Bold());
}

// Which texts take the shaper: complex scripts and combining marks; not plain Latin, Cyrillic,
// CJK or unpointed Hebrew, which keep one glyph per character.
TEST(Shaping, ComplexScriptsAndMarksNeedShaping) {
  struct Case {
    std::u32string text;
    bool shaped;
  };
  for (const Case& c : std::vector<Case>{{U"Hello, world", false},
                                         {U"\u041F\u0440\u0438\u0432\u0435\u0442 \u4E2D\u6587", false},
                                         {U"\u05E9\u05DC\u05D5\u05DD", false},
                                         {U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", true},
                                         {U"x\u0301", true},
                                         {U"\u0639\u0631\u0628\u064A", true},
                                         {U"\u0939\u093F\u0928\u094D\u0926\u0940", true}}) {
    EXPECT_EQ(fonts::NeedsShaping(c.text), c.shaped) << c.text.size();
  }
}

// What the shaper gives: Latin one glyph per character with the face's advances; Arabic letters
// joined (lam-alef one glyph) in visual order; a mark placed off its pen position; a Devanagari
// conjunct fewer glyphs than characters.
TEST(Shaping, GlyphsJoinLigateAndPlaceMarks) {
  auto latin = Service().Match("Arial");
  const std::u32string hello = U"Hello";
  const auto plain = fonts::Shape(*latin, hello, 0, hello.size(), false);
  ASSERT_EQ(plain.size(), hello.size());
  for (size_t i = 0; i < hello.size(); ++i) {
    EXPECT_EQ(plain[i].glyph, latin->GlyphIndex(hello[i]));
    EXPECT_DOUBLE_EQ(plain[i].advance, latin->AdvanceUnits(hello[i]));
    EXPECT_EQ(plain[i].cluster, i);
  }

  auto arabic = Service().Match("DejaVu Sans");
  if (!arabic->HasGlyph(U'\u0628')) GTEST_SKIP() << "no Arabic font";
  const std::u32string beit = U"\u0628\u064A\u062A";  // beh yeh teh
  const auto joined = fonts::Shape(*arabic, beit, 0, beit.size(), true);
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined.front().cluster, 2u);  // visual order: the last letter leftmost
  EXPECT_EQ(joined.back().cluster, 0u);
  EXPECT_NE(joined.back().glyph, arabic->GlyphIndex(U'\u0628'));  // beh in its initial form
  EXPECT_NE(joined.back().glyph, 0u);
  const std::u32string lamAlef = U"\u0644\u0627";
  EXPECT_EQ(fonts::Shape(*arabic, lamAlef, 0, 2, true).size(), 1u);
  // A run joins to the letters around it: beh alone, and beh followed by yeh.
  EXPECT_NE(fonts::Shape(*arabic, beit, 0, 1, true)[0].glyph, fonts::Shape(*arabic, U"\u0628", 0, 1, true)[0].glyph);

  struct MarkCase {
    const char* font;
    std::u32string text;  // a letter and its mark
  };
  for (const MarkCase& c : {MarkCase{"DejaVu Sans", U"\u0628\u064E"}, MarkCase{"DejaVu Sans", U"\u05D1\u05B8"},
                            MarkCase{"DejaVu Sans", U"x\u0301"}}) {
    SCOPED_TRACE(c.text.size());
    auto face = Service().Match(c.font);
    const bool rtl = c.text[0] >= 0x0590;
    const auto glyphs = fonts::Shape(*face, c.text, 0, c.text.size(), rtl);
    ASSERT_EQ(glyphs.size(), 2u);
    const fonts::ShapedGlyph& mark = rtl ? glyphs[0] : glyphs[1];
    EXPECT_TRUE(mark.xOffset != 0 || mark.yOffset != 0) << "mark at its pen position";
  }

  auto deva = Service().Match("Lohit Devanagari");
  if (!deva->HasGlyph(U'\u0915') || deva->Family() != "Lohit Devanagari") GTEST_SKIP() << "no Devanagari font";
  const std::u32string ksha = U"\u0915\u094D\u0937";  // ka virama ssa: one conjunct
  EXPECT_LT(fonts::Shape(*deva, ksha, 0, ksha.size(), false).size(), ksha.size());
  // The vowel sign i stands before the consonant it follows.
  const std::u32string ki = U"\u0915\u093F";
  const auto kiGlyphs = fonts::Shape(*deva, ki, 0, ki.size(), false);
  ASSERT_FALSE(kiGlyphs.empty());
  EXPECT_NE(kiGlyphs[0].glyph, deva->GlyphIndex(U'\u0915'));
}

// Levels and the visual order of a line: a right-to-left word in left-to-right text is
// reversed in place; in a right-to-left paragraph the Latin word keeps its order.
TEST(Bidi, LevelsAndVisualOrder) {
  const std::u32string text = U"ab \u05D0\u05D1 cd";
  auto ltr = fonts::BidiLevels(text, fonts::BaseDirection::LeftToRight);
  EXPECT_EQ(fonts::VisualOrder(ltr), (std::vector<int32_t>{0, 1, 2, 4, 3, 5, 6, 7}));
  auto rtl = fonts::BidiLevels(text, fonts::BaseDirection::RightToLeft);
  EXPECT_EQ(fonts::VisualOrder(rtl), (std::vector<int32_t>{6, 7, 5, 4, 3, 2, 0, 1}));
  EXPECT_EQ(fonts::BidiLevels(text, fonts::BaseDirection::FromText), ltr);
  EXPECT_TRUE(fonts::StartsRightToLeft(U"1 \u05D0b"));
  EXPECT_FALSE(fonts::HasRightToLeft(U"Latin \u0416 \u4E2D"));
}

TEST(FontOutlines, LettersHaveTheirContours) {
  auto face = Service().Match("Arial");
  struct Case { char32_t c; int contours; };
  for (Case c : {Case{U'O', 2}, {U'B', 3}, {U'l', 1}, {U'i', 2}, {U' ', 0}}) {
    fonts::Outline o = face->GlyphOutline(c.c);
    EXPECT_EQ(o.ContourCount(), c.contours) << static_cast<int>(c.c);
  }
  fonts::Outline o = face->GlyphOutline(U'O');
  // Closed contours, above the baseline (negative y), within the advance.
  fonts::Point start;
  for (size_t i = 0; i < o.segments.size(); ++i) {
    if (o.segments[i].kind == fonts::Segment::Kind::Move) {
      if (i > 0) {
        EXPECT_EQ(o.segments[i - 1].to, start);
      }
      start = o.segments[i].to;
    }
  }
  EXPECT_EQ(o.segments.back().to, start);
  fonts::Bounds b = o.GetBounds();
  EXPECT_LT(b.yMin, -600);
  EXPECT_GT(b.yMax, -30);
  EXPECT_GT(b.xMin, 0);
  EXPECT_LT(b.xMax, face->AdvanceEm(U'O'));
  EXPECT_TRUE(std::any_of(o.segments.begin(), o.segments.end(),
                          [](const auto& s) { return s.kind == fonts::Segment::Kind::Quad; }));
}

TEST(SymbolFont, WebdingsIsTheBuiltInSymbolFont) {
  for (const char* name : {"Webdings", "webdings", "WEBDINGS"}) {
    auto face = Service().Match(name, true, true);
    EXPECT_TRUE(face->IsBuiltin()) << name;
    EXPECT_EQ(face->Family(), "Webdings");
  }
}

TEST(SymbolFont, ArrowsPointLeftAndRightAndTheBulletExists) {
  auto face = Service().Match("Webdings");
  auto tip = [&](char32_t c) {
    fonts::Outline o = face->GlyphOutline(c);
    EXPECT_EQ(o.ContourCount(), 1);
    fonts::Bounds b = o.GetBounds();
    // The tip is the one vertex on the vertical middle; the base is the other side.
    int atLeft = 0, atRight = 0;
    for (const auto& s : o.segments) {
      if (s.kind == fonts::Segment::Kind::Move) continue;
      if (s.to.x == b.xMin) ++atLeft;
      if (s.to.x == b.xMax) ++atRight;
    }
    EXPECT_LT(b.yMax, 0);
    EXPECT_LT(b.xMax, face->AdvanceEm(c));
    return atLeft < atRight ? -1 : atLeft > atRight ? 1 : 0;
  };
  EXPECT_EQ(tip(U'3'), -1);  // one vertex at the left: points left
  EXPECT_EQ(tip(U'4'), 1);
  fonts::Outline bullet = face->GlyphOutline(U'=');
  EXPECT_EQ(bullet.ContourCount(), 1);
  fonts::Bounds b = bullet.GetBounds();
  EXPECT_NEAR(b.xMax - b.xMin, b.yMax - b.yMin, 1e-9);
  EXPECT_TRUE(face->HasGlyph(U'='));
  EXPECT_FALSE(face->HasGlyph(U'a'));
  EXPECT_GT(face->Metrics(12).ascent, 0);
  EXPECT_DOUBLE_EQ(face->Measure(std::string_view("34"), 28), 52);  // 26 points each at 28
}

TEST(FontFamilies, SortedUniqueWithWindowsStandIns) {
  std::vector<std::string> families = Service().Families();
  auto has = [&](const char* name) {
    return std::find(families.begin(), families.end(), name) != families.end();
  };
  for (const char* name : {"Arial", "Times New Roman", "Courier New", "Calibri", "Cambria",
                           "Liberation Sans", "Carlito", "DejaVu Sans", "Webdings"}) {
    EXPECT_TRUE(has(name)) << name;
  }
  EXPECT_FALSE(has("Georgia"));  // no metric-compatible font for it is installed
  EXPECT_FALSE(has(""));
  auto folded = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (size_t i = 1; i < families.size(); ++i) {
    EXPECT_LT(folded(families[i - 1]), folded(families[i])) << families[i];
  }
}

TEST(FontService, FacesCanBeUsedFromSeveralThreads) {
  auto face = Service().Match("Calibri");
  const double expected = face->Measure(std::string_view("The quick brown fox"), 11);
  std::vector<std::thread> threads;
  std::vector<double> results(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto f = Service().Match(t % 2 ? "Calibri" : "Carlito");
      for (int i = 0; i < 200; ++i) {
        results[t] = f->Measure(std::string_view("The quick brown fox"), 11);
        f->GlyphOutline(U'a' + static_cast<char32_t>(i % 26));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (double r : results) EXPECT_DOUBLE_EQ(r, expected);
}

}  // namespace
