// Text and sound of the movie library, read back from the written files.
#include "platform/fonts/FontService.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/tests/SoundFixture.h"
#include "platform/swf/tests/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <cmath>
#include <random>
#include <set>

namespace swf::test {
namespace {

// Each advance goes in with a zero second field, and the table ends with a default entry. That
// matches the hand-built table below: 301 entries for 300 characters, the last set to {}.
std::vector<AdvanceEntry> Advances(std::initializer_list<int32_t> values) {
  std::vector<AdvanceEntry> out;
  for (int32_t v : values) out.push_back(AdvanceEntry{v, 0});
  out.push_back(AdvanceEntry{});
  return out;
}

// The defaults are what the tests below read back: size 20 gives a height of 400 twips, and (10,
// 30) gives a translate of (200, 600 + ascent).
TextRecord Record(const std::string& text, const std::string& font = "Liberation Sans",
                  int32_t size = 20, int32_t x = 10, int32_t y = 30, int32_t color = 0x0000FF) {
  TextRecord r;
  r.Text = text;
  r.FontName = font;
  r.Size = size;
  r.X = x;
  r.Y = y;
  r.Color = color;
  return r;
}

// The movie's DefineFont2 fonts by id.
std::map<uint16_t, ReadFont2> FontsById(const ReadMovie& read) {
  // Keyed by id so that a text record's fontId can be looked up directly. A second font with the
  // same id would replace the first.
  std::map<uint16_t, ReadFont2> fonts;
  for (const auto& tag : RawTagsOf(read.tags, TagCode::DefineFont2)) {
    ReadFont2 f = DecodeFont2(tag);
    fonts[f.id] = f;
  }
  return fonts;
}

// Returns tags.size() when no raw tag of `code` is found at or after `from`. A missing tag
// therefore compares as coming after every present one.
size_t IndexOf(const std::vector<Tag>& tags, TagCode code, size_t from = 0) {
  for (size_t i = from; i < tags.size(); ++i) {
    if (const auto* r = std::get_if<RawTag>(&tags[i]); r && r->code == code) return i;
  }
  return tags.size();
}

// The movie holds three texts: two from AddText2 with explicit advances, and one bold text from
// AddText with the font's own advances. Only the first is placed.
TEST(Text, FontAndTextDecodeWithAdvancesColourAndBaseline) {
  const auto dir = TestDir("text");
  const int32_t movie = CreateMovie(-1);
  const auto adv = Advances({200, 150, 175});
  const int32_t a = AddText2(movie, Record("Aba", "Liberation Sans", 20, 10, 30, 0x302010), adv);
  const int32_t b = AddText2(movie, Record("ab", "Liberation Sans", 40, 50, 60), Advances({1, 2}));
  TextRecord bold = Record("A");
  bold.Weight = 700;
  const int32_t c = AddText(movie, bold);
  PlaceObject(movie, a, 1);
  NewFrame(movie);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);

  const auto fonts = RawTagsOf(read.tags, TagCode::DefineFont2);
  // Regular and bold Liberation Sans are two faces, so there are two DefineFont2 tags. All three
  // texts share them.
  ASSERT_EQ(fonts.size(), 2u) << "one font per face and style";
  const ReadFont2 regular = DecodeFont2(fonts[0]);
  const ReadFont2 boldFont = DecodeFont2(fonts[1]);
  EXPECT_EQ(regular.name, "Liberation Sans");
  EXPECT_FALSE(regular.bold);
  EXPECT_TRUE(boldFont.bold);
  ASSERT_EQ(regular.glyphs.size(), 3u);  // A, b, a in order of first use
  EXPECT_EQ(regular.glyphs[0].code, 'A');
  EXPECT_EQ(regular.glyphs[1].code, 'b');
  EXPECT_EQ(regular.glyphs[2].code, 'a');
  for (const ReadGlyph& g : regular.glyphs) {
    EXPECT_GE(g.contours, 1);
    EXPECT_GT(g.edges, 3);
    // Each contour's point list starts and ends on the same point, so every outline is closed.
    for (const auto& contour : g.points) EXPECT_EQ(contour.front(), contour.back()) << "closed";
  }
  auto face = fonts::FontService::Instance().Match("Liberation Sans");
  // Glyph advances are in em units, so they compare with AdvanceEm to within one unit of rounding.
  EXPECT_NEAR(regular.glyphs[0].advance, face->AdvanceEm('A'), 1);
  // The em-unit y axis points down, so the top of a capital A has a negative yMin.
  EXPECT_LT(regular.glyphs[0].bounds.yMin.Get(), -600) << "a capital rises above the baseline";
  // The fonts precede the frames and every text.
  EXPECT_LT(IndexOf(read.tags, TagCode::DefineFont2), IndexOf(read.tags, TagCode::DefineText));

  const auto texts = RawTagsOf(read.tags, TagCode::DefineText);
  ASSERT_EQ(texts.size(), 3u);
  const ReadText t = DecodeText(texts[0]);
  EXPECT_EQ(t.id, a);
  ASSERT_EQ(t.records.size(), 1u);
  const ReadTextRecord& r = t.records[0];
  EXPECT_EQ(r.fontId, regular.id);
  // The colour 0x302010 reads back as red 0x10, green 0x20, blue 0x30: the low byte is red. An
  // alpha of 255 comes from the default.
  EXPECT_EQ(r.color, (Rgba{0x10, 0x20, 0x30, 255}));
  // The height in twips is the point size times 20: 20 * 20 = 400.
  EXPECT_EQ(r.height, 400);
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_EQ(r.glyphs[0].advance, 200);
  EXPECT_EQ(r.glyphs[1].advance, 150);
  EXPECT_EQ(r.glyphs[2].advance, 175);
  // Glyph indices follow first use in the font (A = 0, b = 1, a = 2), not the order of the string.
  EXPECT_EQ(r.glyphs[0].index, 0u);
  EXPECT_EQ(r.glyphs[2].index, 2u);
  const int32_t ascent = static_cast<int32_t>(std::lround(face->Metrics(20).ascent * 20));
  // x = 10 points is 200 twips.
  EXPECT_EQ(t.matrix.translateX.Get(), 200);
  EXPECT_EQ(t.matrix.translateY.Get(), 600 + ascent) << "baseline at the top plus the ascent";
  EXPECT_LE(t.bounds.yMin.Get(), 600 + 5);
  // The bounds reach at least the pen start plus the three advances: 200 + 200 + 150 + 175 = 725.
  EXPECT_GE(t.bounds.xMax.Get(), 200 + 525);

  const ReadText second = DecodeText(texts[1]);
  EXPECT_EQ(second.id, b);
  // The second text, "ab", reuses the font's existing glyphs: a keeps index 2 and b keeps index 1.
  // No new glyphs are added.
  EXPECT_EQ(second.records[0].glyphs[0].index, 2u) << "a keeps its glyph";
  EXPECT_EQ(second.records[0].glyphs[1].index, 1u);
  const ReadText third = DecodeText(texts[2]);
  EXPECT_EQ(third.id, c);
  EXPECT_EQ(third.records[0].fontId, boldFont.id);
  const auto boldFace = fonts::FontService::Instance().Match("Liberation Sans", true);
  // AddText measures each character in the bold face at its size. Points are converted to twips
  // (times 20) and rounded.
  EXPECT_EQ(third.records[0].glyphs[0].advance, std::lround(boldFace->Advance('A', 20) * 20))
      << "AddText takes the font's advances";
}

// 300 glyphs of 100 twips each must be split into records of at most 255 glyphs.
TEST(Text, LongTextSplitsIntoRecordsOf255Glyphs) {
  const auto dir = TestDir("text-long");
  const int32_t movie = CreateMovie(-1);
  // One repeated character, so the font ends up with a single glyph (checked at the end).
  const std::string text(300, 'x');
  std::vector<AdvanceEntry> adv(301, AdvanceEntry{100, 0});
  adv.back() = {};
  AddText2(movie, Record(text, "Liberation Serif", 10), adv);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const ReadText t = DecodeText(RawTagsOf(read.tags, TagCode::DefineText).at(0));
  ASSERT_EQ(t.records.size(), 2u);
  EXPECT_EQ(t.records[0].glyphs.size(), 255u);
  EXPECT_EQ(t.records[1].glyphs.size(), 45u);
  // The second record starts where the first left the pen: 255 glyphs * 100 twips = 25500.
  EXPECT_EQ(t.records[1].xOffset, 255 * 100);
  // The second record stays in the same font, so it carries no font change.
  EXPECT_FALSE(t.records[1].fontId.has_value());
  EXPECT_EQ(DecodeFont2(RawTagsOf(read.tags, TagCode::DefineFont2).at(0)).glyphs.size(), 1u);
}

TEST(Text, Utf16AlphaAndUnderline) {
  const auto dir = TestDir("text-utf16");
  const int32_t movie = CreateMovie(-1);
  // "é" and U+1F600 (a surrogate pair: its two advances add up).
  const char16_t text[] = {0x00E9, 0xD83D, 0xDE00, 0};
  const auto adv = Advances({120, 30, 40});
  // Alpha 0x180 and underline -1. DefineText2 is checked because the text record carries an alpha
  // colour.
  const int32_t t3 = AddText3(movie, text, "DejaVu Sans", 24, 5, 6, 0x00FF00, 0x180, 0, -1, 0, 400,
                              0, adv);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);

  const ReadText t = DecodeText(RawTagsOf(read.tags, TagCode::DefineText2).at(0));
  ASSERT_EQ(t.records[0].glyphs.size(), 2u);
  EXPECT_EQ(t.records[0].glyphs[0].advance, 120);
  EXPECT_EQ(t.records[0].glyphs[1].advance, 70);
  // Only the low byte of 0x180 is kept, so alpha is 0x80.
  EXPECT_EQ(t.records[0].color, (Rgba{0, 255, 0, 0x80})) << "alpha is the low 8 bits";
  const ReadFont2 font = DecodeFont2(RawTagsOf(read.tags, TagCode::DefineFont2).at(0));
  EXPECT_EQ(font.glyphs.at(0).code, 0xE9);

  // Underlined: one character showing the text and a bar under its baseline, as wide as the
  // text: a button that shows both in every state, with no hit area and no action, so that it
  // takes no click (and, unlike a sprite, leaves with its frames when the movie goes back).
  EXPECT_TRUE(TagsOf<DefineSprite>(read.tags).empty());
  const auto buttons = TagsOf<DefineButton2>(read.tags);
  ASSERT_EQ(buttons.size(), 1u);
  // With an underline, the id returned is the button's, not the text's. The button holds the text
  // as its first record and the bar shape as its second.
  EXPECT_EQ(buttons[0].id, t3);
  EXPECT_TRUE(buttons[0].actions.empty());
  const auto& places = buttons[0].records;
  ASSERT_EQ(places.size(), 2u);
  for (const auto& record : places) EXPECT_EQ(record.states, kButtonUp | kButtonOver | kButtonDown);
  EXPECT_EQ(places[0].characterId, t.id);
  const auto shapes = TagsOf<DefineShape>(read.tags);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(places[1].characterId, shapes[0].id);
  const int32_t baseline = t.matrix.translateY.Get();
  // The bar lies below the baseline (y grows downward), within a quarter of the 24-point size: 24
  // * 20 / 4 = 120 twips.
  EXPECT_GT(shapes[0].bounds.yMin.Get(), baseline);
  EXPECT_LT(shapes[0].bounds.yMax.Get(), baseline + 24 * 20 / 4);
  // The bar starts at x = 5 points = 100 twips. Its width is the whole advance, 120 + 70 = 190.
  EXPECT_EQ(shapes[0].bounds.xMin.Get(), 100);
  EXPECT_EQ(shapes[0].bounds.xMax.Get(), 100 + 190);
}

// Hebrew letters in a Latin text: in visual order, the text still placed by its first
// character; a Chinese letter the font lacks: a glyph of a font that has it, in a record that
// switches to that font and back.
TEST(Text, RightToLeftInVisualOrderAndFallbackFonts) {
  const auto dir = TestDir("text-scripts");
  const int32_t movie = CreateMovie(-1);
  // alef, bet, gimel (a right-to-left text), at x = 5 points.
  const char16_t hebrew[] = {0x05D0, 0x05D1, 0x05D2, 0};
  // The Hebrew characters are given in logical order with advances 100, 200, 300, at x = 5 points.
  AddText3(movie, hebrew, "Liberation Sans", 24, 5, 6, 0, 0xFF, 0, 0, 0, 400, 0, Advances({100, 200, 300}));
  // "a", U+4E2D, "b" in a font without CJK glyphs.
  const char16_t mixed[] = {u'a', 0x4E2D, u'b', 0};
  // The middle character is one that Liberation Sans lacks. It must come from another font in its
  // own record.
  AddText3(movie, mixed, "Liberation Sans", 24, 5, 40, 0, 0xFF, 0, 0, 0, 400, 0, Advances({10, 20, 30}));
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);

  const std::map<uint16_t, ReadFont2> fonts = FontsById(read);
  const auto texts = RawTagsOf(read.tags, TagCode::DefineText);
  ASSERT_EQ(texts.size(), 2u);
  const ReadText h = DecodeText(texts[0]);
  ASSERT_EQ(h.records.size(), 1u);
  const ReadTextRecord& hr = h.records[0];
  std::vector<uint16_t> codes;
  std::vector<int32_t> advances;
  for (const ReadTextGlyph& g : hr.glyphs) {
    // Each glyph's character code is found through the record's font and the glyph index.
    codes.push_back(fonts.at(*hr.fontId).glyphs.at(g.index).code);
    advances.push_back(g.advance);
  }
  // Visual order: gimel, bet, alef. The advances are reversed with them.
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x05D2, 0x05D1, 0x05D0}));
  EXPECT_EQ(advances, (std::vector<int32_t>{300, 200, 100}));
  // Alef (the first character) keeps its place at 5 points: the text starts 500 twips left.
  EXPECT_EQ(h.matrix.translateX.Get() + *hr.xOffset, 100 - 500);

  const ReadText m = DecodeText(texts[1]);
  // The text switches from Latin to the fallback font and back, giving three records.
  ASSERT_EQ(m.records.size(), 3u);
  const uint16_t latin = *m.records[0].fontId;
  ASSERT_TRUE(m.records[1].fontId.has_value());
  const uint16_t cjk = *m.records[1].fontId;
  EXPECT_NE(cjk, latin);
  EXPECT_EQ(m.records[2].fontId, latin);
  // The fallback record keeps the same height, so the CJK glyph is drawn at the text's size.
  EXPECT_EQ(m.records[1].height, m.records[0].height);
  // The pen after "a" (10) and the CJK letter (20) is 30 twips.
  EXPECT_EQ(m.records[2].xOffset, 30);  // the pen after "a" and the CJK letter
  const ReadGlyph& zhong = fonts.at(cjk).glyphs.at(m.records[1].glyphs.at(0).index);
  EXPECT_EQ(zhong.code, 0x4E2D);
  EXPECT_GT(zhong.contours, 0);
}

// A character the text's font lacks comes from the first of its fallback fonts that has it,
// where fontconfig would offer another face first: measured, shaped and embedded in that face.
TEST(Text, FallbackFontsComeBeforeFontconfigsChoice) {
  // `cp` is used only to ask the font service which face it would pick for that character in
  // Carlito. That lets the test prove the fallback list overrides the pick.
  struct Case {
    std::string text;
    char32_t cp;  // its first character, for fontconfig's own choice
    std::vector<std::string> fallbacks;
    std::string expected;  // the family of every glyph's font
    bool shaped;           // advances from the shaper, not the characters'
  };
  const std::vector<Case> cases = {
      {"\xD7\x90\xD7\x91", 0x05D0, {"", "Liberation Serif"}, "Liberation Serif", false},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 0x0633, {"DejaVu Sans Mono"}, "DejaVu Sans Mono", true},
  };
  fonts::FontService& service = fonts::FontService::Instance();
  const auto dir = TestDir("text-fallbacks");
  const int32_t movie = CreateMovie(-1);
  for (const Case& k : cases) {
    // If the service's own face were already the expected one, the case could not tell the
    // fallback list from the default choice.
    ASSERT_NE(service.FaceFor(service.Match("Carlito"), k.cp)->Family(), k.expected)
        << "the fallback is fontconfig's own choice: the case shows nothing";
    TextRecord r = Record(k.text, "Carlito");
    r.FallbackFonts = k.fallbacks;
    AddText(movie, r);
  }
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const std::map<uint16_t, ReadFont2> fonts = FontsById(read);
  const auto texts = RawTagsOf(read.tags, TagCode::DefineText);
  // AddText is called once per case, so there is one DefineText per case, in case order.
  ASSERT_EQ(texts.size(), cases.size());
  for (size_t t = 0; t < cases.size(); ++t) {
    const Case& k = cases[t];
    SCOPED_TRACE(k.expected);
    const auto face = service.Match(k.expected);
    size_t glyphs = 0;
    for (const ReadTextRecord& r : DecodeText(texts[t]).records) {
      const ReadFont2& font = fonts.at(*r.fontId);
      // Every record of the text, not only the fallback ones, must name the expected family. A
      // mismatch on any glyph fails the case.
      EXPECT_EQ(font.name, k.expected);
      for (const ReadTextGlyph& g : r.glyphs) {
        const char32_t c = font.glyphs.at(g.index).code;
        if (!k.shaped) {
          // Unshaped text takes the face's advance for each character at 20 points, in twips:
          // advance * 20, rounded.
          EXPECT_EQ(g.advance, std::lround(face->Advance(c, 20) * 20)) << uint32_t(c);
        }
        ++glyphs;
      }
    }
    EXPECT_GT(glyphs, 0u);
  }
}

// Shaped text: an Arabic word's glyphs in visual order with the shaper's advances (lam-alef
// one glyph, the given advances of the letters standing alone set aside); a mark a glyph of its
// own, drawn above its letter; a leading right-to-left mark makes the text's direction right to
// left (the Latin word then follows the Hebrew one) and leaves the text.
TEST(Text, ShapedGlyphsAndTheParagraphDirection) {
  auto arabicFace = fonts::FontService::Instance().Match("DejaVu Sans");
  // All the checks below need an Arabic-capable face, so the test is skipped without one.
  if (!arabicFace->HasGlyph(0x0644)) GTEST_SKIP() << "no Arabic font";
  const auto dir = TestDir("text-shaped");
  const int32_t movie = CreateMovie(-1);
  const char16_t salaam[] = {0x0633, 0x0644, 0x0627, 0x0645, 0};  // seen lam alef meem
  // The four advances of 100 are given but expected to be ignored: shaped glyphs take the shaper's
  // advances.
  AddText3(movie, salaam, "DejaVu Sans", 24, 5, 6, 0, 0xFF, 0, 0, 0, 400, 0, Advances({100, 100, 100, 100}));
  const char16_t marked[] = {0x0628, 0x064E, 0};  // beh fatha
  AddText3(movie, marked, "DejaVu Sans", 24, 5, 40, 0, 0xFF, 0, 0, 0, 400, 0, Advances({100, 100}));
  struct Direction {
    std::u16string text;
    std::vector<uint16_t> codes;
  };
  // The same characters in both entries. The leading right-to-left mark flips the paragraph
  // direction, so the Latin run follows the Hebrew run. The mark itself makes no glyph (five codes
  // for six characters).
  const std::vector<Direction> directions = {
      {u"ab \u05D0\u05D1", {u'a', u'b', u' ', 0x05D1, 0x05D0}},
      {u"\u200Fab \u05D0\u05D1", {0x05D1, 0x05D0, u' ', u'a', u'b'}},
  };
  for (const Direction& d : directions) {
    // An empty advance list is passed. The shaped path's advances come from the shaper.
    AddText3(movie, d.text.c_str(), "DejaVu Sans", 24, 5, 80, 0, 0xFF, 0, 0, 0, 400, 0, {});
  }
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const std::map<uint16_t, ReadFont2> fonts = FontsById(read);
  const auto texts = RawTagsOf(read.tags, TagCode::DefineText);
  // Salaam, the marked beh, and the two direction texts make four texts.
  ASSERT_EQ(texts.size(), 4u);
  auto glyphsOf = [&](size_t text) {
    std::vector<std::pair<ReadGlyph, int32_t>> out;  // glyph, advance in twips
    for (const ReadTextRecord& r : DecodeText(texts[text]).records) {
      for (const ReadTextGlyph& g : r.glyphs) out.emplace_back(fonts.at(*r.fontId).glyphs.at(g.index), g.advance);
    }
    return out;
  };
  const auto word = glyphsOf(0);
  // Four letters give three glyphs because lam and alef shape into one ligature.
  ASSERT_EQ(word.size(), 3u);
  EXPECT_EQ(word[0].first.code, 0x0645);
  EXPECT_EQ(word[1].first.code, 0x0644);  // the ligature, shown for lam
  EXPECT_EQ(word[2].first.code, 0x0633);
  // Each advance is the glyph's em-unit advance scaled to 24 points in twips. For example, 1024 em
  // units becomes 24 * 20 = 480 twips.
  for (const auto& [glyph, advance] : word) EXPECT_EQ(advance, std::lround(glyph.advance * 24 * 20 / 1024.0));
  // Confirms the passed advance of 100 was not used.
  EXPECT_NE(word[0].second, 100);

  const auto mark = glyphsOf(1);
  ASSERT_EQ(mark.size(), 2u);
  const ReadGlyph& fatha = mark[0].first;  // visual order: the mark, then beh (one cluster)
  EXPECT_EQ(fatha.code, 0x0628);
  EXPECT_GT(fatha.contours, 0);
  // The mark's glyph advances the pen by zero, so it is drawn at the same pen position as beh.
  EXPECT_EQ(mark[0].second, 0);
  // Drawn at beh's pen position, the fatha lies over beh, above the baseline.
  EXPECT_LT(fatha.bounds.yMax.Get(), 0);
  const ReadGlyph& beh = mark[1].first;
  EXPECT_LT(fatha.bounds.xMin.Get(), beh.bounds.xMax.Get());
  EXPECT_GT(fatha.bounds.xMax.Get(), beh.bounds.xMin.Get());
  // The mark's box overlaps beh's horizontally and lies wholly above it.
  EXPECT_LT(fatha.bounds.yMax.Get(), beh.bounds.yMin.Get());

  for (size_t k = 0; k < directions.size(); ++k) {
    std::vector<uint16_t> codes;
    for (const auto& g : glyphsOf(2 + k)) codes.push_back(g.first.code);
    // k indexes the direction texts, added after the two Arabic texts, hence 2 + k.
    EXPECT_EQ(codes, directions[k].codes) << k;
  }
}

TEST(Text, TextInASpriteUsesTheMovieFont) {
  const auto dir = TestDir("text-sprite");
  const int32_t movie = CreateMovie(-1);
  // The movie's text uses a and b first. The sprite's "bc" then reuses b and adds c to the same
  // font.
  AddText(movie, Record("ab"));
  const int32_t sprite = CreateSprite();
  PlaceObject(sprite, AddText(sprite, Record("bc")), 1);
  NewFrame(sprite);
  AddSprite(movie, sprite);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const auto fonts = RawTagsOf(read.tags, TagCode::DefineFont2);
  // Sprite text does not get its own DefineFont2. One font serves both.
  ASSERT_EQ(fonts.size(), 1u);
  const ReadFont2 font = DecodeFont2(fonts[0]);
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_EQ(font.glyphs[2].code, 'c');
  // The sprite's text is the second DefineText. Its glyphs map b to index 1 and c to index 2.
  const ReadText t = DecodeText(RawTagsOf(read.tags, TagCode::DefineText).at(1));
  EXPECT_EQ(t.records[0].fontId, font.id);
  EXPECT_EQ(t.records[0].glyphs[0].index, 1u);
  EXPECT_EQ(t.records[0].glyphs[1].index, 2u);
  // The sprite's own PlaceObject2 refers to that text's id.
  EXPECT_EQ(TagsOf<PlaceObject2>(TagsOf<DefineSprite>(read.tags).at(0).tags).at(0).characterId, t.id);
}

TEST(Text, SymbolFontArrowsAndBullet) {
  const auto dir = TestDir("text-symbols");
  const int32_t movie = CreateMovie(-1);
  // Weight 0 is passed for the symbol font. Three characters give three glyphs.
  TextRecord arrows = Record("34=", "Webdings", 24);
  arrows.Weight = 0;
  AddText(movie, arrows);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const ReadFont2 font = DecodeFont2(RawTagsOf(read.tags, TagCode::DefineFont2).at(0));
  EXPECT_EQ(font.name, "Webdings");
  ASSERT_EQ(font.glyphs.size(), 3u);
  // The triangles: three corners (four points with the closing one); left points left.
  for (int i = 0; i < 2; ++i) {
    // The first two glyphs each have a single contour of three corners plus the closing point.
    ASSERT_EQ(font.glyphs[i].points.size(), 1u);
    EXPECT_EQ(font.glyphs[i].points[0].size(), 4u);
  }
  // Finds the smallest x (left) or largest x (right) among a glyph's first-contour points.
  auto tip = [](const ReadGlyph& g, bool left) {
    int32_t best = left ? INT32_MAX : INT32_MIN;
    for (auto [x, y] : g.points[0]) best = left ? std::min(best, x) : std::max(best, x);
    return best;
  };
  // The leftmost point of the first arrow is its box's left edge, so it points left. The second
  // arrow's rightmost point is its box's right edge.
  EXPECT_EQ(tip(font.glyphs[0], true), font.glyphs[0].bounds.xMin.Get());
  EXPECT_EQ(tip(font.glyphs[1], false), font.glyphs[1].bounds.xMax.Get());
  EXPECT_GE(font.glyphs[2].contours, 1);
}

TEST(Text, BadArgumentsRaiseAndAddNothing) {
  const int32_t movie = CreateMovie(-1);
  // Returns the error number thrown by `call`, or 0 if it returned normally.
  auto number = [](auto call) {
    try {
      call();
    } catch (const vb::ErrObject& e) {
      return static_cast<int>(e.Number);
    }
    return 0;
  };
  // Sizes 0 and 4000, colour -1, an unknown movie id and a null text each raise error 5.
  EXPECT_EQ(number([&] { AddText(movie, Record("a", "Liberation Sans", 0)); }), 5);
  EXPECT_EQ(number([&] { AddText(movie, Record("a", "Liberation Sans", 4000)); }), 5);
  EXPECT_EQ(number([&] { AddText(movie, Record("a", "Liberation Sans", 12, 0, 0, -1)); }), 5);
  EXPECT_EQ(number([&] { AddText(movie + 1000, Record("a")); }), 5);
  EXPECT_EQ(number([&] {
              AddText3(movie, nullptr, "Arial", 12, 0, 0, 0, 255, 0, 0, 0, 400, 0, {});
            }), 5);
  std::vector<AdvanceEntry> wide(200, AdvanceEntry{30000, 0});
  // 200 advances of 30000 twips and a single advance of INT32_MIN each raise error 6.
  EXPECT_EQ(number([&] { AddText2(movie, Record(std::string(199, 'w')), wide); }), 6);
  const auto huge = Advances({INT32_MIN});
  EXPECT_EQ(number([&] { AddText2(movie, Record("w"), huge); }), 6);
  const int32_t ok = AddText(movie, Record("a"));
  // If any failed call had taken a character id, this first good text would get a later id than 2.
  EXPECT_EQ(ok, 2) << "the failed calls used no text id (1 is the font's)";
  DeleteMovie(movie);
}

// ---- Sound ---------------------------------------------------------------------------------

SoundRecord Sound(const std::string& file, int32_t frameRate = 12) {
  // Only the file and frame rate are set. Other fields keep the SoundRecord defaults, which the
  // tests below treat as 22050 Hz MP3.
  SoundRecord r;
  r.FileName = file;
  r.FrameRate = frameRate;
  return r;
}

TEST(Sound, UnusableFilesGiveZeroAndAddNothing) {
  const auto dir = TestDir("sound-bad");
  const auto wav = SineWav(22050, 1, 16, 0.5);
  const auto mp3 = SineMp3(22050, 1, 0.5);
  auto cut = [](const std::vector<uint8_t>& b, size_t n) {
    return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(n));
  };
  std::mt19937 random(11);
  std::vector<uint8_t> noise(4000);
  for (auto& v : noise) v = static_cast<uint8_t>(random());
  std::vector<uint8_t> badFormat = wav;
  // Byte 20 of a canonical WAV header is the low byte of the format code. 3 marks float samples.
  badFormat[20] = 3;  // float samples
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"WAV header cut", cut(wav, 20)},
      {"WAV without samples", cut(wav, 44)},
      {"WAV of float samples", badFormat},
      {"MP3 header alone", cut(mp3, 4)},
      {"MP3 cut in its first frame", cut(mp3, 40)},
      {"random bytes", noise},
      {"text", {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'}},
      {"zeros", std::vector<uint8_t>(5000, 0)},
  };
  const int32_t movie = CreateMovie(-1);
  for (const auto& [what, bytes] : cases) {
    // Every case reuses one path. Each write replaces the previous bytes before the three adders
    // try them.
    const std::string path = (dir / "bad.wav").string();
    WriteBytesTo(path, bytes);
    EXPECT_EQ(AddSound(movie, Sound(path)), 0) << what;
    EXPECT_EQ(AddMP3SoundStreamHeader(movie, Sound(path)), 0) << what;
    EXPECT_EQ(AddPCMSoundStreamHeader(movie, Sound(path)), 0) << what;
  }
  EXPECT_EQ(AddSound(movie, Sound((dir / "missing.mp3").string())), 0);
  const std::string good = (dir / "good.wav").string();
  WriteBytesTo(good, wav);
  SoundRecord badRate = Sound(good);
  // 7 is outside the sample-rate codes these tests use (1 to 3), and AddSound returns 0 for it.
  badRate.SampleRate = 7;
  EXPECT_EQ(AddSound(movie, badRate), 0);
  // A stream header needs a frame rate to size its blocks. 0 gives no stream.
  EXPECT_EQ(AddMP3SoundStreamHeader(movie, Sound(good, 0)), 0) << "no frame rate";
  EXPECT_EQ(AddMP3SoundStreamBlock(movie, 0), 0);
  const ReadMovie read = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  // None of the failed calls left a tag behind, so the written movie has no raw tags at all.
  EXPECT_TRUE(TagsOf<RawTag>(read.tags).empty());
}

TEST(Sound, PlacedEventSoundStartsInItsFrame) {
  const auto dir = TestDir("sound-event");
  // Inputs of three rates, widths and channel counts. Each is converted to one MP3 DefineSound at
  // 22050 Hz.
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    bool stereo;
  } inputs[] = {
      {"mono8.wav", SineWav(11025, 1, 8, 0.4), false},
      {"stereo16.wav", SineWav(44100, 2, 16, 0.4), true},
      {"mono.mp3", SineMp3(22050, 1, 0.4), false},
  };
  for (const auto& in : inputs) {
    const std::string path = (dir / in.name).string();
    WriteBytesTo(path, in.bytes);
    const int32_t movie = CreateMovie(-1);
    // Frame 0 stays empty so that the StartSound must land in frame 1, where the sound is placed.
    NewFrame(movie);
    // Frame rate 0 is accepted here. An event sound, unlike a stream, is not split per frame.
    const int32_t sound = AddSound(movie, Sound(path, 0));
    ASSERT_GT(sound, 0) << in.name;
    PlaceObject(movie, sound, 101);
    NewFrame(movie);
    const ReadMovie read = WriteAndRead(movie, dir);
    DeleteMovie(movie);
    const ReadSound s = DecodeSound(RawTagsOf(read.tags, TagCode::DefineSound).at(0));
    EXPECT_EQ(s.id, sound);
    EXPECT_EQ(s.format, 2) << "MP3";
    EXPECT_EQ(s.rateCode, 2) << "22050 Hz by the default settings";
    EXPECT_EQ(s.stereo, in.stereo) << in.name;
    // 0.4 s * 22050 = 8820 samples, with room for the MP3 fixture's extra padding samples.
    EXPECT_NEAR(s.sampleCount, 0.4 * 22050, 2000) << in.name;  // the fixture MP3 keeps its padding
    const auto frames = Frames(read.tags);
    // Two ShowFrames give two frames plus the empty tail after the last one.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(DecodeStartSound(RawTagsOf(frames[1], TagCode::StartSound).at(0)), sound);
    EXPECT_TRUE(TagsOf<PlaceObject2>(frames[1]).empty()) << "a sound takes no depth";
  }
}

// Adds a stream to the target, one block per frame; returns the number of blocks.
int Stream(int32_t target, int32_t stream) {
  // Each call must return the running block number, 1, 2, ... A return of 0 means the stream is
  // used up. Each block gets a frame of its own.
  int blocks = 0;
  for (int32_t r; (r = AddMP3SoundStreamBlock(target, stream)) != 0;) {
    EXPECT_EQ(r, blocks + 1);
    ++blocks;
    NewFrame(target);
  }
  return blocks;
}

TEST(Sound, StreamBlockCountIsTheSameInAnyMovie) {
  const auto dir = TestDir("sound-stream");
  const std::string wav = (dir / "tone.wav").string(), mp3 = (dir / "tone.mp3").string();
  WriteBytesTo(wav, SineWav(44100, 1, 16, 2.3));
  WriteBytesTo(mp3, SineMp3(44100, 2, 2.3));
  for (const std::string& file : {wav, mp3}) {
    const SoundRecord record = Sound(file, 15);
    audio::SoundSettings settings;
    // The expected count comes from the same counter the library exposes. A file of 2.3 s at 15
    // frames per second is not a whole number of frames.
    const uint32_t expected = audio::CountMp3StreamBlocks(file, settings, 15).value();

    // In a movie after other frames, and in a sprite of another movie.
    const int32_t first = CreateMovie(-1);
    NewFrame(first);
    NewFrame(first);
    // The header is added after two frames, so its first block belongs to the third frame
    // (frames[2]).
    const int32_t s1 = AddMP3SoundStreamHeader(first, record);
    ASSERT_GT(s1, 0);
    EXPECT_EQ(Stream(first, s1), static_cast<int>(expected)) << file;
    // After the last block the stream id no longer yields blocks. 5 - 5 is 0.
    EXPECT_EQ(AddMP3SoundStreamBlock(first, s1), 5 - 5) << "the used-up stream is gone";
    const ReadMovie a = WriteAndRead(first, dir, 720, 540, 15);
    DeleteMovie(first);

    const int32_t second = CreateMovie(-1);
    const int32_t sprite = CreateSprite();
    const int32_t s2 = AddMP3SoundStreamHeader(sprite, record);
    // A stream made for the sprite throws when fed to another movie.
    EXPECT_THROW(AddMP3SoundStreamBlock(second, s2), vb::ErrObject) << "another target";
    EXPECT_EQ(Stream(sprite, s2), static_cast<int>(expected));
    PlaceObject(second, AddSprite(second, sprite), 201);
    NewFrame(second);
    const ReadMovie b = WriteAndRead(second, dir, 720, 540, 15);
    DeleteMovie(second);

    const ReadStreamHead head = DecodeStreamHead(RawTagsOf(a.tags, TagCode::SoundStreamHead2).at(0));
    EXPECT_EQ(head.format, 2);
    EXPECT_EQ(head.rateCode, 2);
    EXPECT_TRUE(head.stereo) << "streams are stereo unless the mode is mono";
    // 22050 Hz at 15 frames per second is 22050 / 15 = 1470 samples per frame.
    EXPECT_EQ(head.samplesPerFrame, 1470);
    const auto frames = Frames(a.tags);
    // frames[0] and frames[1] are the two empty frames before the header. frames[1] must have no
    // block.
    EXPECT_EQ(RawTagsOf(frames[1], TagCode::SoundStreamBlock).size(), 0u);
    EXPECT_EQ(RawTagsOf(frames[2], TagCode::SoundStreamBlock).size(), 1u) << "first block with its head";
    EXPECT_EQ(RawTagsOf(a.tags, TagCode::SoundStreamBlock).size(), expected);
    const auto sprites = TagsOf<DefineSprite>(b.tags);
    ASSERT_EQ(sprites.size(), 1u);
    // Inside a sprite, the head and every block go in the sprite's own tags, with the same count
    // as in the movie.
    EXPECT_EQ(RawTagsOf(sprites[0].tags, TagCode::SoundStreamBlock).size(), expected);
    EXPECT_EQ(RawTagsOf(sprites[0].tags, TagCode::SoundStreamHead2).size(), 1u);
  }
}

// The process's most memory held since `reset`, against what it held then (VmHWM, set back
// through clear_refs); none where the kernel can't set it back.
class PeakMemory {
 public:
  // Writing "5" to clear_refs resets the kernel's peak-resident mark. measured_ records whether
  // that write succeeded. before_ is the resident size at that moment.
  PeakMemory() : measured_(static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5")), before_(Status("VmRSS:")) {}
  std::optional<uint64_t> Growth() const {
    // The peak as of now. Status gives 0 when the line is absent.
    const uint64_t peak = Status("VmHWM:");
    if (!measured_ || peak == 0) return std::nullopt;
    // Reports no growth rather than wrapping when the peak is below the starting size.
    return peak - std::min(peak, before_);
  }

 private:
  static uint64_t Status(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) << 10;
    return 0;
  }
  bool measured_;
  uint64_t before_;
};

// A long stereo narration (made here, sparse: its samples silence) streams into the movie with
// the memory held growing far less than the sound's size: it is never held whole.
TEST(Sound, LongNarrationStreamsWithoutBeingHeldWhole) {
  const auto dir = TestDir("sound-long");
  const std::string wav = (dir / "narration.wav").string();
  const uint32_t frames = 44100 * 240;  // four minutes of 44.1 kHz stereo: 42 MB
  // A zero-length sine gives just the WAV header. Its size fields are then patched for the long
  // data.
  std::vector<uint8_t> head = SineWav(44100, 2, 16, 0);
  for (int k = 0; k < 4; ++k) {
    // The RIFF size at byte 4 (36 + data) and the data size at byte 40, written little-endian,
    // byte by byte. 10,584,000 frames * 4 bytes = 42,336,000 bytes.
    head[4 + k] = static_cast<uint8_t>((36 + uint64_t{frames} * 4) >> (8 * k));
    head[40 + k] = static_cast<uint8_t>((uint64_t{frames} * 4) >> (8 * k));
  }
  WriteBytesTo(wav, head);
  // Extending the file fills the data with zeros without writing them, so it is cheap to make and
  // plays as silence.
  std::filesystem::resize_file(wav, head.size() + uint64_t{frames} * 4);
  const SoundRecord record = Sound(wav, 12);
  const uint32_t expected = audio::CountMp3StreamBlocks(wav, audio::SoundSettings{}, 12).value();

  const PeakMemory peak;
  const int32_t movie = CreateMovie(-1);
  const int32_t stream = AddMP3SoundStreamHeader(movie, record);
  ASSERT_GT(stream, 0);
  EXPECT_EQ(Stream(movie, stream), static_cast<int>(expected));
  if (const std::optional<uint64_t> growth = peak.Growth()) {
    // The limit is 12 MiB, against the roughly 40 MiB of samples, so holding the whole sound would
    // fail it.
    EXPECT_LT(*growth, uint64_t{12} << 20)
        << *growth << " bytes held for a sound of " << (uint64_t{frames} * 4 >> 20) << " MB";
  }
  DeleteMovie(movie);
  // The large file is removed so it does not stay in the temporary directory.
  std::filesystem::remove(wav);
}

TEST(Sound, PcmStreamHasRawBlocksPerFrame) {
  const auto dir = TestDir("sound-pcm");
  const std::string wav = (dir / "tone.wav").string();
  WriteBytesTo(wav, SineWav(11025, 2, 8, 1.0));
  SoundRecord record = Sound(wav, 10);
  // Rate code 1, as read back from the head: 11025 Hz, matching the input WAV.
  record.SampleRate = 1;
  const int32_t movie = CreateMovie(-1);
  const int32_t stream = AddPCMSoundStreamHeader(movie, record);
  ASSERT_GT(stream, 0);
  int blocks = 0;
  while (AddPCMSoundStreamBlock(movie, stream) != 0) {
    ++blocks;
    NewFrame(movie);
  }
  // One second at 10 frames per second gives 10 blocks.
  EXPECT_EQ(blocks, 10);
  const ReadMovie read = WriteAndRead(movie, dir, 720, 540, 10);
  DeleteMovie(movie);
  const ReadStreamHead head = DecodeStreamHead(RawTagsOf(read.tags, TagCode::SoundStreamHead2).at(0));
  EXPECT_EQ(head.format, 3) << "uncompressed, little-endian";
  EXPECT_EQ(head.rateCode, 1);
  // 11025 / 10 = 1102.5, written as 1103 samples per frame.
  EXPECT_EQ(head.samplesPerFrame, 1103);
  const auto blocksRead = RawTagsOf(read.tags, TagCode::SoundStreamBlock);
  ASSERT_EQ(blocksRead.size(), 10u);
  // The first block holds 1102 sample frames, stereo, two bytes per sample: 4408 bytes, although
  // the input WAV is 8-bit.
  EXPECT_EQ(blocksRead[0].body.size(), 1102u * 2 * 2);
}

}  // namespace
}  // namespace swf::test
