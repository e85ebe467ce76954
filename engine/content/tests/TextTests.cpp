// Text characters, line sub-runs and the text of shapes, read back from the movies they write.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/facade/FontList.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"

namespace {

using core::Converter;
using facade_tests::RecordingClient;

// One text of the movie as read back: its characters and their advances (twips).
struct WrittenText {
  uint16_t id = 0;
  std::u32string text;
  std::vector<int32_t> advances;
  int32_t x = 0;  // twips of the matrix
};

class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::gv_AddTextVersion = 3;
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    converter->MovieHandle = swf::CreateMovie(-1);
    ASSERT_GT(converter->MovieHandle, 0);
    core::gv_CurrentSlideNumber = 1;
  }
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
    core::gv_AddTextVersion = 3;
  }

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
    const std::string path = facade_tests::ScratchFolder("text") + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    const swf::test::ReadMovie movie = swf::test::ReadMovieFile(path);
    std::vector<swf::test::ReadFont2> fonts;
    for (const auto& f : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineFont2)) {
      fonts.push_back(swf::test::DecodeFont2(f));
    }
    std::vector<WrittenText> out;
    for (const auto& raw : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineText)) {
      const swf::test::ReadText t = swf::test::DecodeText(raw);
      WrittenText w;
      w.id = t.id;
      w.x = t.matrix.translateX.Get();
      const swf::test::ReadFont2* font = nullptr;
      for (const auto& record : t.records) {
        for (const auto& f : fonts) {
          if (record.fontId && f.id == *record.fontId) font = &f;
        }
        for (const auto& g : record.glyphs) {
          w.text.push_back(font ? font->glyphs.at(g.index).code : U'?');
          w.advances.push_back(g.advance);
        }
      }
      out.push_back(w);
    }
    return out;
  }

  // The advance that a text box of the presentation gives `c` in `record`'s font, in twips.
  static int32_t BoxAdvance(const std::shared_ptr<ppt::Slide>& slide, const swf::TextRecord& record,
                            const std::string& c) {
    auto box = slide->Shapes()->AddTextbox(1, 1, 1, 100, 100);
    auto range = box->TextFrame()->TextRange();
    range->SetText(c);
    range->Font()->SetName(record.FontName);
    range->Font()->SetSize(static_cast<float>(record.Size));
    range->Font()->SetBold(record.Weight > 400);
    range->Font()->SetItalic(record.Italic != 0);
    const int32_t twips = vb::CLng(range->Characters(1)->BoundWidth() * 20.0);
    box->Delete();
    return twips;
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
};

// ---- Text characters ---------------------------------------------------------------------

TEST_F(TextTest, CharacterAdvancesAreMeasuredOnTheShapesSlideAndTheBoxIsRemoved) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("x").Build();
  auto slide = pres->Slides()->Item(1);
  auto shape = slide->Shapes()->Item(1);
  swf::TextRecord plain = Record("Wil");
  swf::TextRecord bold = plain;
  bold.Weight = 401;
  swf::TextRecord underlined = plain;
  underlined.Underline = -1;
  underlined.Text = "W";

  int32_t advance = 0, target = 0;
  const int16_t a = converter->CreateTextCharacter(plain, shape, nullptr, advance, target);
  EXPECT_EQ(target, converter->MovieHandle) << "target 0 becomes the movie";
  target = 0;
  const int16_t b = converter->CreateTextCharacter(bold, nullptr, pres, advance, target);
  const int16_t u = converter->CreateTextCharacter(underlined, shape, nullptr, advance, target);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_GT(u, 0);
  EXPECT_EQ(slide->Shapes()->Count(), 1) << "no scratch box is left";

  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, U"Wil");
  EXPECT_EQ(texts[0].advances, (std::vector<int32_t>{BoxAdvance(slide, plain, "W"),
                                                     BoxAdvance(slide, plain, "i"),
                                                     BoxAdvance(slide, plain, "l")}));
  EXPECT_EQ(texts[1].advances.at(1), BoxAdvance(slide, bold, "i")) << "weight 401 measures bold";
  EXPECT_NE(BoxAdvance(slide, bold, "i"), BoxAdvance(slide, plain, "i"));
  EXPECT_EQ(texts[2].advances, (std::vector<int32_t>{BoxAdvance(slide, plain, "W")}))
      << "underline does not change the advances";
  EXPECT_EQ(texts[0].x, 200);
}

TEST_F(TextTest, AGivenAdvanceIsTheFirstCharactersAndNothingIsMeasured) {
  int32_t advance = 100, target = 0;
  // Without shape or presentation any measurement would fail.
  EXPECT_GT(converter->CreateTextCharacter(Record("abcde"), nullptr, nullptr, advance, target), 0);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].advances, (std::vector<int32_t>{100, 0, 0, 0, 0}));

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
  for (const Case& c : cases) {
    core::gv_AddTextVersion = c.version;
    int32_t advance = 0, target = 0;
    const int16_t id = converter->CreateTextCharacter(Record(c.text), nullptr, pres, advance, target);
    EXPECT_EQ(id > 0, c.made) << "version " << c.version;
    if (c.made) expected.push_back(c.written);
  }
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 0);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, expected[i]) << i;
  // The character after one of two UTF-16 units keeps its own advance.
  const auto& emoji = texts[4];
  ASSERT_EQ(emoji.advances.size(), 2u);
  EXPECT_EQ(emoji.advances[1], BoxAdvance(pres->Slides()->Item(1), Record("z"), "z"));
}

TEST_F(TextTest, AFailedMeasurementGivesCharacterZeroAndLeavesNoScratchBox) {
  auto pres = ppt::DeckBuilder().Slide().Build();
  swf::TextRecord bad = Record("abc", 0);  // no font has size 0
  int32_t advance = 0, target = 0;
  EXPECT_EQ(converter->CreateTextCharacter(bad, nullptr, pres, advance, target), 0);
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 0);
  core::gv_CurrentSlideNumber = 2;  // no such slide
  EXPECT_EQ(converter->CreateTextCharacter(Record("abc"), nullptr, pres, advance, target), 0);
  EXPECT_TRUE(client->events.empty()) << "no event";
}

TEST_F(TextTest, FontsAreLookedUpExactly) {
  core::gv_FontList = {"", "Arial", "DejaVu Sans"};
  EXPECT_TRUE(converter->IsFontInstalled("Arial"));
  EXPECT_TRUE(converter->IsFontInstalled("DejaVu Sans"));
  EXPECT_FALSE(converter->IsFontInstalled("arial"));
  EXPECT_FALSE(converter->IsFontInstalled("Arial "));
  EXPECT_FALSE(converter->IsFontInstalled(""));
  core::gv_FontList.clear();  // never filled: nothing can be told
  EXPECT_TRUE(converter->IsFontInstalled("Anything"));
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
  const float height = converter->MeasureLineHeight(shape->TextFrame()->TextRange()->Characters(2), shape);

  auto box = pres->Slides()->Item(1)->Shapes()->AddTextbox(1, 1, 1, 100, 100);
  box->TextFrame()->TextRange()->SetText("b");
  box->TextFrame()->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
  box->TextFrame()->TextRange()->Font()->SetSize(10.0f);
  box->TextFrame()->TextRange()->Font()->SetName("Times New Roman");
  box->TextFrame()->TextRange()->Font()->SetBold(true);
  EXPECT_GT(height, 5.0f);
  EXPECT_FLOAT_EQ(height, box->TextFrame()->TextRange()->BoundHeight());
  box->Delete();
  EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Count(), 1);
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
  const std::vector<Case> cases = {
      {"letter tab letter", {{"a\tb", plain}}, 3, {{"a", 1}, {"\t", 2}, {"b", 3}}},
      {"two leading tabs", {{"\t\tabc", plain}}, 3, {{"\t", 1}, {"\t", 2}, {"abc", 3}}},
      {"regular then bold", {{"aaaaa", plain}, {"bbbbb", bold}}, 2, {{"aaaaa", 1}, {"bbbbb", 6}}},
      {"fractional size", {{"abc", fractional}}, 3, {{"a", 1}, {"b", 2}, {"c", 3}}},
      {"spaces only", {{"   ", plain}}, 1, {{"", 4}}},
      {"leading spaces", {{"  ab", plain}}, 1, {{"ab", 3}}},
      {"two spaces inside", {{"ab  cd", plain}}, 1, {{"ab  cd", 1}}},
      {"colour change", {{"ab", plain}, {"cd", {.size = 12.0f, .color = 0xFF}}}, 2, {{"ab", 1}, {"cd", 3}}},
  };
  for (const Case& c : cases) {
    auto line = FirstLine(c.pieces);
    EXPECT_EQ(converter->ct_CountSubRuns(line), c.count) << c.name;
    for (size_t j = 0; j < c.runs.size(); ++j) {
      int16_t start = -1;
      EXPECT_EQ(converter->ct_GetSubRun(static_cast<int16_t>(j + 1), line, start), c.runs[j].first)
          << c.name << " run " << j + 1;
      EXPECT_EQ(start, c.runs[j].second) << c.name << " run " << j + 1;
    }
    int16_t start = -7;
    EXPECT_EQ(converter->ct_GetSubRun(static_cast<int16_t>(c.runs.size() + 1), line, start), "") << c.name;
    EXPECT_EQ(converter->ct_GetSubRun(0, line, start), "") << c.name;
    EXPECT_EQ(start, -7) << c.name << ": no run, start kept";
  }
  EXPECT_EQ(converter->ct_CountSubRuns(nullptr), -1);
  int16_t start = 0;
  EXPECT_EQ(converter->ct_GetSubRun(1, nullptr, start), "Invlalid condition in ct_GetSubRun");
}

TEST_F(TextTest, CleanTextAndVisibleCharacters) {
  struct Clean {
    std::string in, result, argumentAfter;
  };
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
  for (const Visible& v : std::vector<Visible>{{"", false},
                                               {" \t\r", false},
                                               {"  x", true},
                                               {"\xC2\xA0", true},       // no-break space, 160
                                               {"\xEF\x82\xA7", true}}) {  // U+F0A7, not in the page: 63
    EXPECT_EQ(converter->HasVisibleChar(v.text), v.visible) << v.text;
  }
  EXPECT_EQ(Converter::AnsiCode("\xE2\x82\xAC"), 128);  // the euro sign
  EXPECT_EQ(Converter::AnsiCode("\xEF\x82\xB7"), 63);

  auto pres = ppt::DeckBuilder().Slide().TextBox(" \t\rx\r").Build();
  auto range = pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange();
  EXPECT_FALSE(converter->ParagraphHasVisibleText(range->Paragraphs(1)));
  EXPECT_TRUE(converter->ParagraphHasVisibleText(range->Paragraphs(2)));
  EXPECT_FALSE(converter->ParagraphHasVisibleText(range->Paragraphs(3)));
  EXPECT_FALSE(converter->ParagraphHasVisibleText(nullptr));
}

TEST_F(TextTest, TabSplitterFindsEachTabAloneBetweenRegularRuns) {
  EXPECT_EQ(converter->sr_GetSubRun(0, "ab", nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(1, std::nullopt, nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(std::nullopt, "ab", nullptr), "False");
  EXPECT_EQ(converter->sr_GetSubRun(1, "", nullptr), "False");
  const std::vector<std::pair<std::string, int16_t>> runs = {{"ab", 1}, {"\t", 3}, {"\t", 4}, {"c", 5}};
  for (size_t j = 0; j < runs.size(); ++j) {
    int16_t start = 0;
    EXPECT_EQ(converter->sr_GetSubRun(static_cast<double>(j + 1), "ab\t\tc", &start), runs[j].first);
    EXPECT_EQ(start, runs[j].second);
  }
  int16_t start = 9;
  EXPECT_EQ(converter->sr_GetSubRun(5, "ab\t\tc", &start), "");
  EXPECT_EQ(start, 9);
}

}  // namespace
