// Text characters, line sub-runs and the text of shapes, read back from the movies they write.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/FlyIn.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "platform/fonts/FontService.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/fonts/FontService.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"
#include "tests/movie/MovieDir.h"

namespace core {
// Tests the converter's text routines by building small presentations, running one conversion call
// and decoding the movie it wrote. Each test starts with the engine and pipeline reset, a fresh
// converter whose events go to a RecordingClient, and a new movie handle, which TearDown deletes.
// Texts() writes the movie to a scratch file, pairs every DefineText glyph with its DefineFont2
// code point, and also refills placements and sprites, so those two fields are current only after
// a Texts() call. BoxAdvance finds the expected advance of a character by measuring it alone in a
// throwaway text box. SetUp sets gv_AddTextVersion to 3 and gv_CurrentSlideNumber to 1, and
// several tests change these and other engine globals.
extern int32_t gv_TextSprite;
}  // namespace core

namespace {

using core::Converter;
using facade_tests::RecordingClient;

// One text of the movie as read back: its characters and their advances (twips).
struct WrittenText {
  // Character id of the DefineText, compared with PlaceObject2 character ids and fly records.
  uint16_t id = 0;
  // One code point per glyph; '?' when no decoded font matches the record's font id.
  std::u32string text;
  // Parallel to text: advances[i] is the advance written for text[i].
  std::vector<int32_t> advances;
  int32_t x = 0, y = 0;  // twips of the matrix (y: the baseline)
  int32_t height = 0;    // twips
  // Colour of the last text record that set one.
  swf::Rgba color;
  // Bold flag of the last font a record selected.
  bool bold = false;
  std::string font;  // the name of its font
};

// Where the movie places characters, in order.
struct Placement {
  uint16_t depth = 0;
  uint16_t character = 0;
  // Instance name, or empty when the tag has none; fly-in text is named "Vok-" plus its character
  // id.
  std::string name;
};

// Fixture shared by every test below; the converter, client, placements and sprites are rebuilt by
// SetUp and Texts().
class TextTest : public testing::Test {
 protected:
  // Clears state a previous test left in the engine and pipeline before building the converter;
  // the client must exist before Advise registers it, and the ASSERT stops SetUp if no movie could
  // be made.
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    // Version 3 is the text call most cases expect; one test steps through other versions case by
    // case.
    core::gv_AddTextVersion = 3;
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    converter->MovieHandle = swf::CreateMovie(-1);
    ASSERT_GT(converter->MovieHandle, 0);
    // Measurements without a shape use this slide; AFailedMeasurement sets 2 to make them fail.
    core::gv_CurrentSlideNumber = 1;
  }
  // Some tests call TearDown and then SetUp themselves to get a fresh movie per case, and the zero
  // check keeps a zero handle from being deleted.
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
    // Puts back the text-call version that tests may have changed.
    core::gv_AddTextVersion = 3;
  }

  // A 20-point Arial record at (10, 20); weight, italic and underline keep TextRecord's defaults.
  // X 10 is written as 200 twips, as the first test checks.
  static swf::TextRecord Record(const std::string& text, int32_t size = 20) {
    swf::TextRecord r;
    r.Text = text;
    r.FontName = "Arial";
    r.Size = size;
    r.X = 10;
    r.Y = 20;
    return r;
  }

  // Every DefineText of the movie so far with its characters decoded through the fonts.
  std::vector<WrittenText> Texts() {
    // Writes at 720×540 and rate 12 everything added so far, always to the same scratch path, so
    // each call reads the whole movie again.
    const std::string path = facade_tests::ScratchFolder("text") + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    const swf::test::ReadMovie movie = swf::test::ReadMovieFile(path);
    std::vector<swf::test::ReadFont2> fonts;
    // Fonts are decoded first so that each text record can find its font by id.
    for (const auto& f : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineFont2)) {
      fonts.push_back(swf::test::DecodeFont2(f));
    }
    std::vector<WrittenText> out;
    for (const auto& raw : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineText)) {
      const swf::test::ReadText t = swf::test::DecodeText(raw);
      WrittenText w;
      w.id = t.id;
      w.x = t.matrix.translateX.Get();
      w.y = t.matrix.translateY.Get();
      // Declared outside the record loop so that a record without a font id keeps the font of an
      // earlier record.
      const swf::test::ReadFont2* font = nullptr;
      for (const auto& record : t.records) {
        for (const auto& f : fonts) {
          // If several fonts share an id, the last one wins.
          if (record.fontId && f.id == *record.fontId) font = &f;
        }
        // Height and colour change only when a record carries them, so the fields end up with the
        // last values set.
        if (record.height) w.height = *record.height;
        if (record.color) w.color = *record.color;
        if (font) w.bold = font->bold;
        if (font) w.font = font->name;
        for (const auto& g : record.glyphs) {
          // The glyph index points into the font's glyph table; at() throws on a bad index, which
          // fails the test.
          w.text.push_back(font ? font->glyphs.at(g.index).code : U'?');
          w.advances.push_back(g.advance);
        }
      }
      out.push_back(w);
    }
    // Sprites and placements come from the same read, so they describe the movie as it was written
    // by this call.
    sprites = swf::test::TagsOf<swf::DefineSprite>(movie.tags);
    placements.clear();
    for (const auto& p : swf::test::TagsOf<swf::PlaceObject2>(movie.tags)) {
      // PlaceObject2 tags without a character id are skipped.
      if (p.characterId) placements.push_back({p.depth, *p.characterId, p.name.value_or("")});
    }
    return out;
  }

  // The advance that a text box of the presentation gives `c` in `record`'s font, in twips.
  static int32_t BoxAdvance(const std::shared_ptr<ppt::Slide>& slide, const swf::TextRecord& record,
                            const std::string& c) {
    // The box is made on the given slide so the measurement matches what that slide would show; it
    // is deleted before returning.
    auto box = slide->Shapes()->AddTextbox(1, 1, 1, 100, 100);
    auto range = box->TextFrame()->TextRange();
    range->SetText(c);
    range->Font()->SetName(record.FontName);
    range->Font()->SetSize(static_cast<float>(record.Size));
    // A weight above 400 counts as bold, so 401 is the smallest weight that measures bold.
    range->Font()->SetBold(record.Weight > 400);
    range->Font()->SetItalic(record.Italic != 0);
    // Points to twips: BoundWidth × 20, rounded by CLng, e.g. 7.5 points gives 150.
    const int32_t twips = vb::CLng(range->Characters(1)->BoundWidth() * 20.0);
    box->Delete();
    return twips;
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::vector<Placement> placements;  // filled by Texts()
  std::vector<swf::DefineSprite> sprites;  // filled by Texts()
};

// ---- Text characters ---------------------------------------------------------------------

TEST_F(TextTest, CharacterAdvancesAreMeasuredOnTheShapesSlideAndTheBoxIsRemoved) {
  // The slide's only text box supplies the shape whose slide hosts the measuring box.
  auto pres = ppt::DeckBuilder().Slide().TextBox("x").Build();
  auto slide = pres->Slides()->Item(1);
  auto shape = slide->Shapes()->Item(1);
  swf::TextRecord plain = Record("Wil");
  swf::TextRecord bold = plain;
  bold.Weight = 401;
  swf::TextRecord underlined = plain;
  // -1 turns underline on; the advances must still match the plain record.
  underlined.Underline = -1;
  underlined.Text = "W";

  int32_t advance = 0, target = 0;
  // A target of 0 is replaced by the movie handle, so callers can pass 0 to mean the movie itself.
  const int16_t a = converter->CreateTextCharacter(plain, shape, nullptr, advance, target);
  EXPECT_EQ(target, converter->MovieHandle) << "target 0 becomes the movie";
  // Reset to 0; the third call then gets whatever the second call wrote back.
  target = 0;
  // No shape but a presentation: the measurement happens on the slide gv_CurrentSlideNumber names.
  const int16_t b = converter->CreateTextCharacter(bold, nullptr, pres, advance, target);
  const int16_t u = converter->CreateTextCharacter(underlined, shape, nullptr, advance, target);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_GT(u, 0);
  // All three calls measured on this slide, yet only the original text box remains.
  EXPECT_EQ(slide->Shapes()->Count(), 1) << "no scratch box is left";

  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, U"Wil");
  // Each expected value is measured with the letter on its own, so the converter must measure
  // character by character.
  EXPECT_EQ(texts[0].advances, (std::vector<int32_t>{BoxAdvance(slide, plain, "W"),
                                                     BoxAdvance(slide, plain, "i"),
                                                     BoxAdvance(slide, plain, "l")}));
  EXPECT_EQ(texts[1].advances.at(1), BoxAdvance(slide, bold, "i")) << "weight 401 measures bold";
  // Makes the bold check meaningful: the font must give a bold i a different width.
  EXPECT_NE(BoxAdvance(slide, bold, "i"), BoxAdvance(slide, plain, "i"));
  EXPECT_EQ(texts[2].advances, (std::vector<int32_t>{BoxAdvance(slide, plain, "W")}))
      << "underline does not change the advances";
  EXPECT_EQ(texts[0].x, 200);
}

// A nonzero advance passed in is used for the first character and the rest get 0, so no shape or
// slide is needed.
TEST_F(TextTest, AGivenAdvanceIsTheFirstCharactersAndNothingIsMeasured) {
  int32_t advance = 100, target = 0;
  // Without shape or presentation any measurement would fail.
  EXPECT_GT(converter->CreateTextCharacter(Record("abcde"), nullptr, nullptr, advance, target), 0);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  // 100 for 'a', then 0 for b to e.
  EXPECT_EQ(texts[0].advances, (std::vector<int32_t>{100, 0, 0, 0, 0}));

  // With advance 0 and neither shape nor presentation, nothing can be measured and the call
  // returns character 0.
  advance = 0;
  EXPECT_EQ(converter->CreateTextCharacter(Record("abcde"), nullptr, nullptr, advance, target), 0);
}

TEST_F(TextTest, TheTextCallFollowsTheSettingAndAnsiCallsLoseWhatTheCodePageLacks) {
  auto pres = ppt::DeckBuilder().Slide().Build();
  struct Case {
    int16_t version;
    std::string text;
    bool made;
    std::u32string written;
  };
  // Version 2 writes '?' for the private-use character that version 3 keeps, a character outside
  // the BMP becomes U+FFFD, and versions 0 and 4 make no character.
  const std::vector<Case> cases = {
      {3, "\xC3\xA9", true, U"\u00E9"},             // é
      {1, "\xC3\xA9", true, U"\u00E9"},
      {2, "a\xEF\x82\xB7", true, U"a?"},            // a, U+F0B7
      {3, "a\xEF\x82\xB7", true, U"a\uF0B7"},
      {3, "\xF0\x9F\x98\x80z", true, U"\uFFFDz"},  // two UTF-16 units (no SWF 6 glyph), z
      {0, "x", false, U""},
      {4, "x", false, U""},
  };
  std::vector<std::u32string> expected;
  // Only cases that made a character are expected in the movie, in the order of the calls.
  for (const Case& c : cases) {
    core::gv_AddTextVersion = c.version;
    int32_t advance = 0, target = 0;
    const int16_t id = converter->CreateTextCharacter(Record(c.text), nullptr, pres, advance, target);
    EXPECT_EQ(id > 0, c.made) << "version " << c.version;
    if (c.made) expected.push_back(c.written);
  }
  // Every measurement ran on the presentation's slide, yet none of its scratch boxes is left.
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 0);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, expected[i]) << i;
  // The character after one of two UTF-16 units keeps its own advance.
  const auto& emoji = texts[4];
  // The surrogate pair becomes a single glyph, so two characters have two advances.
  ASSERT_EQ(emoji.advances.size(), 2u);
  EXPECT_EQ(emoji.advances[1], BoxAdvance(pres->Slides()->Item(1), Record("z"), "z"));
}

TEST_F(TextTest, AFailedMeasurementGivesCharacterZeroAndLeavesNoScratchBox) {
  auto pres = ppt::DeckBuilder().Slide().Build();
  swf::TextRecord bad = Record("abc", 0);  // no font has size 0
  int32_t advance = 0, target = 0;
  // Size 0 fails the measurement: character 0, and the scratch box is still removed.
  EXPECT_EQ(converter->CreateTextCharacter(bad, nullptr, pres, advance, target), 0);
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 0);
  core::gv_CurrentSlideNumber = 2;  // no such slide
  EXPECT_EQ(converter->CreateTextCharacter(Record("abc"), nullptr, pres, advance, target), 0);
  EXPECT_TRUE(client->events.empty()) << "no event";
}

TEST_F(TextTest, FontsAreLookedUpExactly) {
  // An empty name in the list is ignored: the empty string is never reported as installed.
  core::gv_FontList = {"", "Arial", "DejaVu Sans"};
  EXPECT_TRUE(converter->IsFontInstalled("Arial"));
  EXPECT_TRUE(converter->IsFontInstalled("DejaVu Sans"));
  // Case and a trailing space both count; names are compared as they are.
  EXPECT_FALSE(converter->IsFontInstalled("arial"));
  EXPECT_FALSE(converter->IsFontInstalled("Arial "));
  EXPECT_FALSE(converter->IsFontInstalled(""));
  // Neither list holds a real name, so every lookup answers true.
  for (const auto& list : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    core::gv_FontList = list;  // no name in it: nothing can be told
    EXPECT_TRUE(converter->IsFontInstalled("Anything"));
  }
  // gv_FontList is global, so it is restored for later tests.
  core::ResetFontList();
}

TEST_F(TextTest, MaxFontSizeCountsVisibleCharactersRounded) {
  ppt::RunStyle small{.size = 10.5f};
  ppt::RunStyle large{.size = 12.0f};
  ppt::RunStyle half{.size = 12.5f};
  ppt::RunStyle big{.size = 30.0f};
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("ab", 36, 36, 600, 40, small)
                  .Run("cd", large)
                  .Run("\rxy", half)
                  .Run("\r  ", big)
                  .Build();
  auto text = pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange();
  EXPECT_EQ(converter->MaxFontSize(text->Lines(1)), 12);
  EXPECT_EQ(converter->MaxFontSize(text->Lines(2)), 12) << "12.5 rounds to even";
  EXPECT_EQ(converter->MaxFontSize(text->Lines(3)), 0) << "spaces only";
  EXPECT_TRUE(client->events.empty());
}

TEST_F(TextTest, LineHeightIsTheHeightOfOneAutoSizedCharacter) {
  ppt::RunStyle style{.font = "Times New Roman", .size = 10.0f, .bold = true, .italic = true};
  auto pres = ppt::DeckBuilder().Slide().TextBox("Ab", 36, 36, 300, 40, style).Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  // Character 2 is the 'b'.
  const float height = converter->MeasureLineHeight(shape->TextFrame()->TextRange()->Characters(2), shape);

  // The expected height comes from a shape-to-fit box holding "b" in the same font, size and bold;
  // italic is left off there, and the heights still have to match.
  auto box = pres->Slides()->Item(1)->Shapes()->AddTextbox(1, 1, 1, 100, 100);
  box->TextFrame()->TextRange()->SetText("b");
  box->TextFrame()->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
  box->TextFrame()->TextRange()->Font()->SetSize(10.0f);
  box->TextFrame()->TextRange()->Font()->SetName("Times New Roman");
  box->TextFrame()->TextRange()->Font()->SetBold(true);
  // A floor of 5 points keeps a failed measurement of 0 from passing.
  EXPECT_GT(height, 5.0f);
  EXPECT_FLOAT_EQ(height, box->TextFrame()->TextRange()->BoundHeight());
  box->Delete();
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 1);
  // A null range fails the measurement and gives 0.
  EXPECT_EQ(converter->MeasureLineHeight(nullptr, shape), 0.0f);
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 1) << "a failed measurement leaves no box";
}

// ---- Sub-runs -------------------------------------------------------------------------------

struct Piece {
  std::string text;
  ppt::RunStyle style;
};

// The first line of a text box made of `pieces`.
std::shared_ptr<ppt::TextRange> FirstLine(const std::vector<Piece>& pieces) {
  ppt::DeckBuilder deck;
  deck.Slide().TextBox("", 36, 36, 600, 40, pieces.at(0).style);
  for (const Piece& p : pieces) deck.Run(p.text, p.style);
  return deck.LastShape()->TextFrame()->TextRange()->Lines(1);
}

TEST_F(TextTest, LinesSplitIntoSubRunsOfEqualAttributesAndSingleTabs) {
  const ppt::RunStyle plain{.size = 12.0f};
  const ppt::RunStyle bold{.size = 12.0f, .bold = true};
  const ppt::RunStyle fractional{.size = 10.5f};
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    int16_t count;
    std::vector<std::pair<std::string, int16_t>> runs;  // text and start of runs 1, 2, ...
  };
  // Each tab is a sub-run of its own, and a change of bold, size, font or colour starts a new one.
  // A fractional size alone doesn't split. Leading spaces are dropped, whatever their font, and
  // the first run starts after them (3 after two spaces). A line of only spaces gives one empty
  // run starting one past its end (4 for three spaces). Spaces inside a run stay in it.
  const std::vector<Case> cases = {
      {"letter tab letter", {{"a\tb", plain}}, 3, {{"a", 1}, {"\t", 2}, {"b", 3}}},
      {"two leading tabs", {{"\t\tabc", plain}}, 3, {{"\t", 1}, {"\t", 2}, {"abc", 3}}},
      {"regular then bold", {{"aaaaa", plain}, {"bbbbb", bold}}, 2, {{"aaaaa", 1}, {"bbbbb", 6}}},
      {"fractional size", {{"abc", fractional}}, 1, {{"abc", 1}}},
      {"whole then half point", {{"ab", {.size = 10.0f}}, {"cd", fractional}}, 2, {{"ab", 1}, {"cd", 3}}},
      {"leading spaces before another font",
       {{"  ", {.font = "Arial"}}, {"X", {.font = "Courier New"}}, {"tail text", {.font = "Arial"}}},
       2, {{"X", 3}, {"tail text", 4}}},
      {"leading spaces in another font", {{"  ", {.font = "Courier New"}}, {"ab", plain}}, 1, {{"ab", 3}}},
      {"tab after leading spaces", {{"  \tab", plain}}, 2, {{"\t", 3}, {"ab", 4}}},
      {"spaces only", {{"   ", plain}}, 1, {{"", 4}}},
      {"leading spaces", {{"  ab", plain}}, 1, {{"ab", 3}}},
      {"two spaces inside", {{"ab  cd", plain}}, 1, {{"ab  cd", 1}}},
      {"colour change", {{"ab", plain}, {"cd", {.size = 12.0f, .color = 0xFF}}}, 2, {{"ab", 1}, {"cd", 3}}},
  };
  for (const Case& c : cases) {
    auto line = FirstLine(c.pieces);
    EXPECT_EQ(converter->ct_CountSubRuns(line), c.count) << c.name;
    for (size_t j = 0; j < c.runs.size(); ++j) {
      // Starts at -1 so the check proves the call wrote the start.
      int16_t start = -1;
      EXPECT_EQ(converter->ct_GetSubRun(static_cast<int16_t>(j + 1), line, start), c.runs[j].first)
          << c.name << " run " << j + 1;
      EXPECT_EQ(start, c.runs[j].second) << c.name << " run " << j + 1;
    }
    // -7 is a marker: indexes out of range (count + 1 and 0) return "" and must leave start as it
    // was.
    int16_t start = -7;
    EXPECT_EQ(converter->ct_GetSubRun(static_cast<int16_t>(c.runs.size() + 1), line, start), "") << c.name;
    EXPECT_EQ(converter->ct_GetSubRun(0, line, start), "") << c.name;
    EXPECT_EQ(start, -7) << c.name << ": no run, start kept";
  }
  // A null line gives a count of -1 and an error text from ct_GetSubRun.
  EXPECT_EQ(converter->ct_CountSubRuns(nullptr), -1);
  int16_t start = 0;
  EXPECT_EQ(converter->ct_GetSubRun(1, nullptr, start), "Invlalid condition in ct_GetSubRun");
}

TEST_F(TextTest, CleanTextAndVisibleCharacters) {
  struct Clean {
    std::string in, result, argumentAfter;
  };
  // ct_CleanText trims tabs, line breaks and vertical tabs from both ends and also rewrites its
  // argument, except for input of spaces only, where the argument is left as it was.
  for (const Clean& c : std::vector<Clean>{{"", "", ""},
                                           {"   ", "", "   "},
                                           {"ab\r\n", "ab", "ab"},
                                           {"\ta b\v", "a b", "a b"}}) {
    std::string text = c.in;
    EXPECT_EQ(converter->ct_CleanText(text), c.result) << c.in;
    EXPECT_EQ(text, c.argumentAfter) << c.in;
  }
  struct Visible {
    std::string text;
    bool visible;
  };
  // Whitespace alone is not visible; a no-break space counts as visible, and so does a character
  // the code page lacks, which maps to 63.
  for (const Visible& v : std::vector<Visible>{{"", false},
                                               {" \t\r", false},
                                               {"  x", true},
                                               {"\xC2\xA0", true},       // no-break space, 160
                                               {"\xEF\x82\xA7", true}}) {  // U+F0A7, not in the page: 63
    EXPECT_EQ(converter->HasVisibleChar(v.text), v.visible) << v.text;
  }
  EXPECT_EQ(Converter::AnsiCode("\xE2\x82\xAC"), 128);  // the euro sign
  // A character missing from the code page maps to 63.
  EXPECT_EQ(Converter::AnsiCode("\xEF\x82\xB7"), 63);

  // Paragraphs: " \t", then "x", then the empty one after the last return.
  auto pres = ppt::DeckBuilder().Slide().TextBox(" \t\rx\r").Build();
  auto range = pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange();
  EXPECT_FALSE(converter->ParagraphHasVisibleText(range->Paragraphs(1)));
  EXPECT_TRUE(converter->ParagraphHasVisibleText(range->Paragraphs(2)));
  EXPECT_FALSE(converter->ParagraphHasVisibleText(range->Paragraphs(3)));
  EXPECT_FALSE(converter->ParagraphHasVisibleText(nullptr));
}

TEST_F(TextTest, TabSplitterFindsEachTabAloneBetweenRegularRuns) {
  // Index 0, a missing index, missing text or empty text all return the string "False", not an
  // empty string.
  EXPECT_EQ(converter->sr_GetSubRun(0, "ab", nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(1, std::nullopt, nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(std::nullopt, "ab", nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(1, "", nullptr), "False");
  // Two tabs in a row are two runs; starts are 1-based character positions.
  const std::vector<std::pair<std::string, int16_t>> runs = {{"ab", 1}, {"\t", 3}, {"\t", 4}, {"c", 5}};
  for (size_t j = 0; j < runs.size(); ++j) {
    int16_t start = 0;
    // The index is passed as a double.
    EXPECT_EQ(converter->sr_GetSubRun(static_cast<double>(j + 1), "ab\t\tc", &start), runs[j].first);
    EXPECT_EQ(start, runs[j].second);
  }
  // Past the last run: an empty string, and start is left as it was.
  int16_t start = 9;
  EXPECT_EQ(converter->sr_GetSubRun(5, "ab\t\tc", &start), "");
  EXPECT_EQ(start, 9);
}

// ---- The text of shapes ---------------------------------------------------------------------

// The twips from a text's top to its baseline.
int32_t AscentTwips(const std::string& font, bool bold, int32_t size) {
  // Ascent at `size` points times 20, rounded: the offset the writer adds to a line's rounded top
  // to place the baseline in the matrix.
  auto face = fonts::FontService::Instance().Match(font, bold, false);
  return static_cast<int32_t>(std::lround(face->Metrics(size).ascent * 20));
}

TEST_F(TextTest, EachVisibleSubRunOfEachLineIsOneStaticTextAtItsFirstCharacter) {
  const ppt::RunStyle plain{.size = 18.0f};
  const ppt::RunStyle boldRed{.size = 18.0f, .bold = true, .color = 0x0000FF};
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("Hello  world\rone\t", 50, 100, 500, 80, plain)
                  .Run("two", boldRed)
                  .Run("\r   \r\t\t\r\xEF\x82\xA7 item", plain)  // spaces, tabs, a private-use bullet
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  EXPECT_TRUE(converter->ct_Convert_Text(shape));
  EXPECT_TRUE(client->events.empty());
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 1) << "no scratch box is left";

  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, U"Hello  world");
  EXPECT_GT(texts[0].advances.at(5), 50) << "a space has its width";
  EXPECT_EQ(texts[1].text, U"one");
  EXPECT_EQ(texts[2].text, U"two");
  EXPECT_EQ(texts[3].text, U"\uF0A7 item");
  auto lines = shape->TextFrame()->TextRange();
  struct Where {
    int32_t line, start;
  };
  const std::vector<Where> where = {{1, 1}, {2, 1}, {2, 5}, {5, 1}};
  for (size_t k = 0; k < where.size(); ++k) {
    auto c = lines->Lines(where[k].line)->Characters(where[k].start);
    // x is BoundLeft rounded to whole points, then × 20; y adds the ascent of the run's face to
    // the rounded top.
    EXPECT_EQ(texts[k].x, vb::CLng(c->BoundLeft()) * 20) << k;
    EXPECT_EQ(texts[k].y, vb::CLng(c->BoundTop()) * 20 + AscentTwips("Arial", k == 2, 18)) << k;
    // 18 points is 360 twips.
    EXPECT_EQ(texts[k].height, 360) << k;
  }
  // The style colour's low byte is red, so 0x0000FF is written as red.
  EXPECT_EQ(texts[2].color, (swf::Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(texts[2].bold);
  EXPECT_FALSE(texts[1].bold);

  ASSERT_EQ(placements.size(), 4u);
  for (size_t k = 0; k < placements.size(); ++k) {
    // Static texts take depths 1001 upward in order, which leaves gv_StaticTextDepth at the next
    // free depth, 1005.
    EXPECT_EQ(placements[k].depth, 1001 + k);
    EXPECT_EQ(placements[k].character, texts[k].id);
    EXPECT_EQ(placements[k].name, "");
  }
  EXPECT_EQ(core::gv_StaticTextDepth, 1005);
  // No animation, so no fly records.
  EXPECT_EQ(core::gv_FlyRecordCount, 0);
}

// A run of a right-to-left paragraph is ordered as the paragraph is: its Latin word after
// (right of) its Hebrew one, the text starting where the line does. An Arabic run is shaped:
// its glyphs' advances make up the word's width in the layout.
TEST_F(TextTest, RightToLeftParagraphsKeepTheirOrderAndShapedRunsTheirWidth) {
  const ppt::RunStyle plain{.size = 18.0f};
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("ab \xD7\x90\xD7\x91", 50, 100, 500, 40, plain)
                  .TextBox("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 50, 200, 500, 40, plain)
                  .Build();
  auto shapes = pres->Slides()->Item(1)->Shapes();
  for (int i = 1; i <= 2; ++i) {
    // The right-to-left direction is set before each shape is converted.
    shapes->Item(i)->TextFrame()->TextRange()->ParagraphFormat()->SetTextDirection(ppt::ppDirectionRightToLeft);
    auto shape = shapes->Item(i);
    EXPECT_TRUE(converter->ct_Convert_Text(shape));
  }
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The Hebrew letters come out reversed, with the Latin word after them, as the paragraph is
  // shown.
  EXPECT_EQ(texts[0].text, U"\u05D1\u05D0 ab");
  auto mixed = shapes->Item(1)->TextFrame()->TextRange();
  EXPECT_NEAR(texts[0].x, mixed->Characters(5, 1)->BoundLeft() * 20, 30) << "starts with bet, the leftmost";

  auto word = shapes->Item(2)->TextFrame()->TextRange();
  // Checked only when the face found for code point 0x0644 has that glyph; otherwise shaping can't
  // be compared.
  if (fonts::FontService::Instance().FaceFor(fonts::FontService::Instance().Match("Arial"), 0x0644)->HasGlyph(0x0644)) {
    EXPECT_EQ(texts[1].text.size(), 3u) << "lam-alef is one glyph";
    int32_t width = 0;
    // The summed glyph advances must match the word's laid-out width within 6 twips.
    for (int32_t a : texts[1].advances) width += a;
    EXPECT_NEAR(width, word->BoundWidth() * 20, 6);
    EXPECT_NEAR(texts[1].x, word->BoundLeft() * 20, 30);
  }
}

// A character the run's font lacks is drawn in the run's east-Asian or complex-script font
// where that font has it, as on the slide, even where fontconfig would offer another face
// first: the glyph's font in the movie is that face, its advance the slide's.
TEST_F(TextTest, ACharacterTheFontLacksTakesTheRunsEastAsianOrComplexScriptFont) {
  struct Case {
    const char* font;
    const char* text;
    char32_t cp;
    const char* eastAsian;
    const char* complexScript;
    const char* expected;  // the face's family
  };
  const std::vector<Case> cases = {
      {"Arial", "x\xE4\xB8\xAD", 0x4E2D, "WenQuanYi Micro Hei Mono", "", "WenQuanYi Micro Hei Mono"},
      {"Calibri", "x\xD7\x90", 0x05D0, "", "Liberation Serif", "Liberation Serif"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    fonts::FontService& service = fonts::FontService::Instance();
    ASSERT_NE(service.FaceFor(service.Match(k.font), k.cp)->Family(), k.expected)
        << "the preferred face is fontconfig's own choice: the case shows nothing";
    // A fresh movie per case, so Texts() sees only this case's text.
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
    converter->MovieHandle = swf::CreateMovie(-1);
    auto pres = ppt::DeckBuilder().Slide().TextBox(k.text, 50, 100, 500, 40, {.font = k.font}).Build();
    auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
    auto range = shape->TextFrame()->TextRange();
    range->Font()->SetNameFarEast(k.eastAsian);
    range->Font()->SetNameComplexScript(k.complexScript);
    EXPECT_TRUE(converter->ct_Convert_Text(shape));
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    // The first character, x, stays in the run's own font; the second one needs the other font.
    ASSERT_EQ(texts[0].text, U"x" + std::u32string(1, k.cp));
    EXPECT_EQ(texts[0].font, k.expected) << "the font of the last glyph";
    // The advance must be within 1 twip of the slide's width for that character.
    EXPECT_NEAR(texts[0].advances[1], range->Characters(2)->BoundWidth() * 20, 1);
  }
}

TEST_F(TextTest, ARunOfOneFontIsOneTextWhateverItsSizeAndLeadingSpaces) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    // Text and font of each object; the movie carries the installed stand-ins of the fonts.
    std::vector<std::pair<std::u32string, std::string>> texts;
  };
  // A half-point size keeps a run whole, a change of size between runs still gives two objects,
  // and leading blanks make no object.
  const std::vector<Case> cases = {
      {"a line at 10.5 points",
       {{"A line set at half points.", {.size = 10.5f}}},
       {{U"A line set at half points.", "Liberation Sans"}}},
      {"10 then 10.5 points",
       {{"ten ", {.size = 10.0f}}, {"and a half", {.size = 10.5f}}},
       {{U"ten ", "Liberation Sans"}, {U"and a half", "Liberation Sans"}}},
      {"leading blanks, then two fonts",
       {{"  ", {.font = "Arial"}}, {"X", {.font = "Courier New"}}, {"tail text", {.font = "Arial"}}},
       {{U"X", "Liberation Mono"}, {U"tail text", "Liberation Sans"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp gives each case a clean engine and a new movie.
    TearDown();
    SetUp();
    ppt::DeckBuilder deck;
    deck.Slide().TextBox("", 40, 60, 600, 80, c.pieces.at(0).style);
    for (const Piece& p : c.pieces) deck.Run(p.text, p.style);
    auto pres = deck.Build();
    auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
    ASSERT_TRUE(converter->ct_Convert_Text(shape));
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), c.texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
      EXPECT_EQ(texts[k].text, c.texts[k].first) << k;
      // The movie names the installed face the run's font resolved to, e.g. Arial gives Liberation
      // Sans.
      EXPECT_EQ(texts[k].font, c.texts[k].second) << k;
    }
  }
}

// Text that the program shrank to fit its box stays inside it in the movie too: each run sits
// on the baseline of its line in the slide picture (its lines set closer than single spacing,
// its sizes not whole points), the bottom of every line above the box's bottom (and the band
// under it), the last one, the link's, inside the box, which is the link's button.
TEST_F(TextTest, TextShrunkToFitStaysInsideItsBox) {
  auto app = std::make_shared<ppt::Application>();
  // The fixture is opened from the source tree.
  auto pres = app->Presentations()->Open(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/shrink.pptx", true,
                                         false, false);
  for (int32_t slide : {1, 2}) {
    SCOPED_TRACE(slide);
    TearDown();
    SetUp();
    // Measurements use the current slide, so it must follow the slide being converted.
    core::gv_CurrentSlideNumber = slide;
    auto body = pres->Slides()->Item(slide)->Shapes()->Item(2);
    ASSERT_TRUE(converter->ct_Convert_Text(body));
    const auto texts = Texts();
    ASSERT_FALSE(texts.empty());
    // Bottom of the box in twips.
    const int32_t bottom = vb::CLng((body->Top() + body->Height()) * 20.0);
    const auto layout = ppt::layout::LayoutOf(*body);
    const std::u32string chars = vb::DecodeUtf8(body->TextFrame()->TextRange()->Text());
    for (const WrittenText& t : texts) {
      if (t.text.size() > 1) {  // a run, not a bullet
        const size_t at = chars.find(t.text);
        ASSERT_NE(at, std::u32string::npos);
        // Baseline from the layout: the line of the run's first character, offset from the box's
        // top.
        const float baseline = body->Top() + layout->lines[static_cast<size_t>(layout->line[at])].baseline;
        // Within 20 twips, one point.
        EXPECT_NEAR(t.y, baseline * 20.0, 20.0) << std::string(t.text.begin(), t.text.end());
      }
      auto face = fonts::FontService::Instance().Match(t.font, t.bold, false);
      // Descent of the face at the written height converted back to points, e.g. 360 twips is 18
      // points.
      const auto descent = static_cast<int32_t>(std::lround(face->Metrics(t.height / 20.0).descent * 20));
      // Nothing may hang below the box.
      EXPECT_LE(t.y + descent, bottom) << std::string(t.text.begin(), t.text.end());
    }
    // The last text is the link, and it starts no further left than the box.
    EXPECT_EQ(texts.back().text, U"example.com/fitted");
    EXPECT_GE(texts.back().x, vb::CLng(body->Left() * 20.0));
  }
  pres->Close();
}

TEST_F(TextTest, SmallerRunsSitOnTheLinesBottomAndSuperscriptShrinks) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("", 40, 60, 600, 80, {.size = 18.0f})
                  .Run("Big", {.size = 18.0f})
                  .Run("small", {.size = 10.0f})
                  .Run("\rx", {.size = 24.0f, .superscript = true})
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  ASSERT_TRUE(converter->ct_Convert_Text(shape));
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  auto line = shape->TextFrame()->TextRange()->Lines(1);
  auto small = line->Characters(4);
  // Where the small run's top sits once moved to the line's bottom: line top plus line height
  // minus the run's own height, rounded to points.
  const int32_t smallTop = vb::CLng(line->BoundTop() + (line->BoundHeight() -
                                                         converter->MeasureLineHeight(small, shape)));
  EXPECT_EQ(texts[0].y, vb::CLng(line->Characters(1)->BoundTop()) * 20 + AscentTwips("Arial", false, 18));
  EXPECT_EQ(texts[1].text, U"small");
  EXPECT_EQ(texts[1].y, smallTop * 20 + AscentTwips("Arial", false, 10));
  EXPECT_GT(smallTop, vb::CLng(small->BoundTop())) << "moved down to the bottom";
  // A superscript shrinks 24 points to 16, two thirds, and 16 × 20 is 320 twips.
  EXPECT_EQ(texts[2].height, 16 * 20) << "24-point superscript gives 16";
  auto x = shape->TextFrame()->TextRange()->Lines(2)->Characters(1);
  EXPECT_EQ(texts[2].y, vb::CLng(x->BoundTop()) * 20 + AscentTwips("Arial", false, 16));
}

TEST_F(TextTest, ShapesWithoutTextOrRotatedOrVerticalProduceNothing) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("turned")
                  .Rotate(0.5f)
                  .TextBox("")
                  .Rectangle(10, 10, 50, 50)
                  .Picture(std::vector<uint8_t>{}, 10, 10, 5, 5)
                  .TextBox("upward")
                  .TextBox("downward")
                  .TextBox("stacked")
                  .Build();
  auto shapes = pres->Slides()->Item(1)->Shapes();
  // Text that does not run from left to right stays in the slide picture.
  shapes->Item(5)->TextFrame()->SetOrientation(ppt::msoTextOrientationUpward);
  shapes->Item(6)->TextFrame()->SetOrientation(ppt::msoTextOrientationDownward);
  shapes->Item(7)->TextFrame()->SetOrientation(ppt::msoTextOrientationVertical);
  // Shapes 1 to 4 are rotated, empty, a rectangle and a picture; 5 to 7 have text that doesn't run
  // left to right.
  for (int32_t i = 1; i <= shapes->Count(); ++i) {
    auto shape = shapes->Item(i);
    EXPECT_FALSE(converter->ct_Convert_Text(shape)) << i;
  }
  std::shared_ptr<ppt::Shape> none;
  // Only the null shape raises events; two, the count the full-band failure also gives.
  EXPECT_FALSE(converter->ct_Convert_Text(none));
  ASSERT_EQ(client->events.size(), 2u) << "only the missing shape is reported";
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(placements.empty());
}

TEST_F(TextTest, TheSlideCounterBoxIsKnownByItsFirstTag) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("1 of 3")
                  .ShapeTag("SLIDECOUNT", "1")
                  .TextBox("2 of 3")
                  .ShapeTag("OTHER", "x")
                  .ShapeTag("SLIDECOUNT", "1")
                  .Build();
  // Both boxes carry SLIDECOUNT, but only the first has it as its first tag, so it goes to 5001
  // and the other to the static band at 1001.
  auto first = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto second = pres->Slides()->Item(1)->Shapes()->Item(2);
  ASSERT_TRUE(converter->ct_Convert_Text(first));
  ASSERT_TRUE(converter->ct_Convert_Text(second));
  Texts();
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].depth, 5001);
  EXPECT_EQ(placements[1].depth, 1001);
}

TEST_F(TextTest, AFullBandRefusesAndTheFailureIsReportedOnce) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("a\tb\tc").Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  // "a\tb\tc" needs depths 2000 and 2001 for its two letters; the first is placed and the second
  // finds the band full.
  core::gv_StaticTextDepth = 2000;  // room for one more
  EXPECT_FALSE(converter->ct_Convert_Text(shape));
  // First an error naming the band, then the abend status.
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_NE(client->events[0].find("Error 0x00000006 The depth band StaticTextBand is full"), std::string::npos) << client->events[0];
  EXPECT_EQ(client->events[1], facade_tests::StatusText(core::SM_CONVERSION_ABEND, 0, 0));
  Texts();
  ASSERT_EQ(placements.size(), 1u) << "what was placed before the failure stays";
  EXPECT_EQ(placements[0].depth, 2000);
}

TEST_F(TextTest, TheSpritePathPutsTheSlidesTextIntoOneSprite) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("a\tb")
                  .TextBox("1 of 2")
                  .ShapeTag("SLIDECOUNT", "1")
                  .Build();
  auto text = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto counter = pres->Slides()->Item(1)->Shapes()->Item(2);
  // Asks for a new sprite; the first call starts it and clears the flag.
  core::gv_NewTextSprite = true;
  ASSERT_TRUE(converter->ct_Convert_Text_SPRITES(text));
  ASSERT_TRUE(converter->ct_Convert_Text_SPRITES(counter));
  EXPECT_FALSE(core::gv_NewTextSprite);
  ASSERT_GT(core::gv_TextSprite, 0);
  // "a\tb" gives two visible runs, placed at 200 and 201 inside the sprite, so the next free depth
  // is 202.
  EXPECT_EQ(core::gv_SpriteTextDepth, 202);
  // The test places the sprite itself at depth 1 so that its inner tags can be read.
  const int32_t sprite = swf::AddSprite(converter->MovieHandle, core::gv_TextSprite);
  swf::PlaceObject(converter->MovieHandle, sprite, 1);
  Texts();
  ASSERT_EQ(sprites.size(), 1u);
  const auto inside = swf::test::TagsOf<swf::PlaceObject2>(sprites[0].tags);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0].depth, 200);
  EXPECT_EQ(inside[1].depth, 201);
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].depth, 5001) << "the counter stays on the movie";
  EXPECT_EQ(placements[1].depth, 1);
  // The static band is not used on this path and stays at 1001.
  EXPECT_EQ(core::gv_StaticTextDepth, 1001);
}

// ---- For the movie checks ---------------------------------------------------------------------

// A slide's text in a real player: a large red bold I where the presentation lays it out, and
// a smaller blue run after a tab on the next line.
TEST_F(TextTest, MovieSlideTextShowsAtItsPlace) {
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks with --movie-dir";
  // Low byte red: 0x0000FF is red and 0xFF0000 is blue.
  const ppt::RunStyle red{.size = 120.0f, .bold = true, .color = 0x0000FF};
  const ppt::RunStyle blue{.size = 60.0f, .bold = true, .color = 0xFF0000};
  auto pres = ppt::DeckBuilder()
                  .Size(720, 540)
                  .Slide()
                  .TextBox("", 100, 80, 500, 300, red)
                  .Run("I", red)
                  .Run("\r\t", blue)
                  .Run("I", blue)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  ASSERT_TRUE(converter->ct_Convert_Text(shape));
  swf::NewFrame(converter->MovieHandle);
  swf::WriteMovie(converter->MovieHandle, dir + "/slide_text.swf", 720, 540, 12);

  // The centre of each I's stem on the stage.
  auto centre = [&](int32_t line, int32_t size) {
    auto c = shape->TextFrame()->TextRange()->Lines(line)->Characters(line == 1 ? 1 : 2);
    auto face = fonts::FontService::Instance().Match("Arial", true, false);
    const fonts::Bounds b = face->GlyphOutline(U'I').GetBounds();
    const double scale = static_cast<double>(size) / fonts::kEmUnits;
    const double baseline = vb::CLng(c->BoundTop()) + AscentTwips("Arial", true, size) / 20.0;
    return std::pair<int, int>{
        static_cast<int>(std::lround(vb::CLng(c->BoundLeft()) + (b.xMin + b.xMax) / 2 * scale)),
        static_cast<int>(std::lround(baseline + (b.yMin + b.yMax) / 2 * scale))};
  };
  const auto [rx, ry] = centre(1, 120);
  const auto [bx, by] = centre(2, 60);
  // Stem pixels take the run colours, and the pixels 40 and 30 points to their left are white.
  movie::Steps()
      .WaitFrames(2)
      .Pixel(rx, ry, "#ff0000")
      .Pixel(rx - 40, ry, "#ffffff")
      .Pixel(bx, by, "#0000ff")
      .Pixel(bx - 30, by, "#ffffff")
      .Write(dir + "/slide_text.steps.json");
}

TEST_F(TextTest, TheDebugSwitchShowsTheSizeReads) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("ab").Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  facade_tests::CapturedMessageBoxes boxes;
  core::gv_DebugOn_ConvertText = true;
  EXPECT_TRUE(converter->ct_Convert_Text(shape));
  core::gv_NewTextSprite = true;
  EXPECT_TRUE(converter->ct_Convert_Text_SPRITES(shape));
  core::gv_DebugOn_ConvertText = false;
  // Each path reports a start and a success message for its Font.Size read, each run of 18 points
  // read once.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "obtaining Font.Size in 'ct_Convert_Text'...",
                             "successfully obtained Font.Size on first try (=18",
                             "obtaining Font.Size in 'ct_Convert_Text_SPRITES'...",
                             "successfully obtained Font.Size on first try (=18"}));
}

TEST_F(TextTest, AnimatedTextFliesInUnderInstanceNamesWithOneFlyRecordPerRun) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("a\tb\tc").Animate(ppt::ppEffectFlyFromLeft).Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  // 7.2 fly frames become 7 in each record.
  core::gv_FlyFrames = 7.2f;
  double width = 0, height = 0;
  int32_t effect = 0;
  // PrepareFlyEffect fills width, height and effect; when it fails the test is skipped.
  if (!converter->PrepareFlyEffect(shape, width, height, effect)) {
    GTEST_SKIP() << "this build has no fly-in";
  }
  ASSERT_TRUE(converter->ct_Convert_Text(shape));
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  // The records sit at indexes 1 to 3; entry 0 of the four is not one of them.
  ASSERT_EQ(core::gv_FlyRecordCount, 3);
  ASSERT_EQ(core::gv_FlyRecords.size(), 4u);
  ASSERT_EQ(placements.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const core::FlyRecord& r = core::gv_FlyRecords[k + 1];
    EXPECT_EQ(r.CharacterId, texts[k].id);
    // Animated text uses depths from 2001, not the static band, which stays at 1001.
    EXPECT_EQ(r.Depth, static_cast<int32_t>(2001 + k));
    EXPECT_EQ(r.EntryEffect, shape->AnimationSettings()->EntryEffect());
    EXPECT_EQ(r.Frames, 7);
    EXPECT_EQ(r.Width, vb::CLng(width));
    EXPECT_EQ(r.Height, vb::CLng(height));
    const std::map<int32_t, int32_t> directions = {
        {ppt::ppEffectFlyFromLeft, core::fLeft}, {ppt::ppEffectFlyFromTop, core::fTop},
        {ppt::ppEffectFlyFromRight, core::fRight}, {ppt::ppEffectFlyFromBottom, core::fBottom}};
    // Each fly-from effect maps to its direction, and any other effect to fTop.
    EXPECT_EQ(r.Direction, directions.count(r.EntryEffect) ? directions.at(r.EntryEffect) : core::fTop);
    // The record's X is in points, the text's in twips.
    EXPECT_EQ(r.X * 20, texts[k].x);
    EXPECT_EQ(r.EffectHandle, 0);
    EXPECT_EQ(placements[k].depth, 2001 + k);
    EXPECT_EQ(placements[k].name, "Vok-" + std::to_string(texts[k].id));
  }
  EXPECT_EQ(core::gv_StaticTextDepth, 1001);
}

}  // namespace
