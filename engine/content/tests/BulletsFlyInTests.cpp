// Bullets and fly-in animation, read back from the movies they write.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentState.h"
#include "engine/content/FlyIn.h"
#include "engine/content/Sound.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/DeckBuilder.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"
#include "tests/movie/MovieDir.h"

namespace {

using core::Converter;
using core::FlyRecord;
using facade_tests::RecordingClient;

// A text object of the movie as a viewer reads it.
struct ShownText {
  // Font name of the last glyph read for this text; every glyph overwrites it, so it stays empty
  // when the text has no glyphs.
  std::string font;
  // Every glyph's character code across all of the text's records, joined as UTF-8.
  std::string text;
};

// Each test gets freshly reset engine and pipeline globals, a new movie, and a converter whose
// events go to a recording client. The tests check those events, usually expecting none.
class ContentTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both resets come before any global is set. Depth counters and fly records are globals, so
    // without them values would carry over from the previous test.
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    // Errors and status messages from the converter land in client->events. Tests compare that
    // list against empty or against an exact sequence.
    converter->Events.Advise(client);
    converter->MovieHandle = swf::CreateMovie(-1);
    // ASSERT inside SetUp stops the test. Every later call needs a live movie handle.
    ASSERT_GT(converter->MovieHandle, 0);
    converter->StageWidth = 720;
    converter->StageHeight = 540;
    core::gv_PptMajorVersion = 10;
    // vb::CLng turns 7.2 into 7. That is the Frames value the fly tests expect.
    core::gv_FlyFrames = 7.2f;
    core::gv_AddTextVersion = 3;
    // Arial and Webdings are listed here. The bullet tests rely on an unlisted bullet font ("No
    // Such Font") drawing as the Webdings glyph.
    core::gv_FontList = {"", "Arial", "Liberation Sans", "Webdings"};
    core::gv_FontCount = 3;
  }
  void TearDown() override {
    // Tests that replace the movie store the new handle in MovieHandle, so only the current movie
    // is deleted here.
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
  }

  // Writes the current movie under the scratch folder and parses it back. Each case in a loop
  // passes its own name so files don't overwrite one another.
  swf::test::ReadMovie Written(const std::string& name = "movie") {
    const std::string path = facade_tests::ScratchFolder(name) + name + ".swf";
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    return swf::test::ReadMovieFile(path);
  }

  // Every text character of the movie by id: its font and its characters.
  static std::map<uint16_t, ShownText> Texts(const swf::test::ReadMovie& movie) {
    // First pass: every DefineFont2 by id. A text record names its font only by id, so the fonts
    // must be known before the texts are decoded.
    std::map<uint16_t, swf::test::ReadFont2> fonts;
    for (const auto& tag : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineFont2)) {
      const auto font = swf::test::DecodeFont2(tag);
      fonts[font.id] = font;
    }
    std::map<uint16_t, ShownText> out;
    // Second pass: each DefineText. A record without a fontId keeps the font of the record before
    // it, which is why `font` lives outside the record loop.
    for (const auto& tag : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineText)) {
      const auto text = swf::test::DecodeText(tag);
      ShownText shown;
      const swf::test::ReadFont2* font = nullptr;
      for (const auto& record : text.records) {
        if (record.fontId) font = &fonts.at(*record.fontId);
        for (const auto& glyph : record.glyphs) {
          shown.font = font->name;
          // Each glyph index is mapped through the font's glyph table to its character code. at()
          // throws, failing the test, if the index is outside the table.
          shown.text += vb::EncodeUtf8(static_cast<char32_t>(font->glyphs.at(glyph.index).code));
        }
      }
      // Keyed by character id, so PlaceObject2 tags can be resolved to their texts.
      out[text.id] = shown;
    }
    return out;
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
};

// ---- Bullets ---------------------------------------------------------------------------------

class Bullets : public ContentTest {
 protected:
  // `paragraph` is 1-based, as in the object model. The chain reaches the bullet format of that
  // paragraph in the shape's text frame.
  static std::shared_ptr<ppt::BulletFormat> BulletOf(const std::shared_ptr<ppt::Shape>& shape,
                                                     int32_t paragraph) {
    return shape->TextFrame()->TextRange()->Paragraphs(paragraph)->ParagraphFormat()->Bullet();
  }
  // A character bullet in the text's font.
  static void CharacterBullet(const std::shared_ptr<ppt::Shape>& shape, int32_t paragraph,
                              int32_t code, bool useTextFont = true) {
    // The bullet font is always set to Arial at 20 points. With useTextFont false, it is this
    // bullet font, not the text's, that the converter is told to use.
    auto bullet = BulletOf(shape, paragraph);
    bullet->SetType(ppt::ppBulletUnnumbered);
    bullet->SetCharacter(code);
    bullet->SetUseTextFont(useTextFont);
    bullet->Font()->SetName("Arial");
    bullet->Font()->SetSize(20);
  }

  // The bullets' texts placed at `depths`, in depth order.
  std::vector<ShownText> PlacedTexts(const swf::test::ReadMovie& movie) {
    // Walks PlaceObject2 tags in movie order. Tags without a character id only move or change an
    // existing object and are skipped. at() throws if a placed character is not a text.
    const auto texts = Texts(movie);
    std::vector<ShownText> out;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(movie.tags)) {
      if (!place.characterId) continue;
      // Appends to the member `depths` as a side effect. The list is never cleared, so it
      // accumulates across calls in one test.
      depths.push_back(place.depth);
      out.push_back(texts.at(*place.characterId));
    }
    return out;
  }

  // Placement depths collected by PlacedTexts, in placing order.
  std::vector<uint16_t> depths;
};

// Eight paragraphs, each a different bullet case. Only paragraph 1 shows its own character: it
// uses an installed font, the text's font, and a code Arial draws. Paragraphs 2–6 get the Webdings
// "=" fallback; 7 and 8 get nothing.
TEST_F(Bullets, OnlyACharacterBulletInTheTextsInstalledFontShowsItsOwnCharacter) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("Own\rNumbered\rPicture\rOther font\rNot installed\rPrivate use\r"
                           "   \rNo bullet",
                           40, 60, 500, 400)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  CharacterBullet(shape, 1, 0x2022);
  BulletOf(shape, 2)->SetType(ppt::ppBulletNumbered);
  BulletOf(shape, 3)->SetType(ppt::ppBulletPicture);
  CharacterBullet(shape, 4, 0x2022, false);
  CharacterBullet(shape, 5, 0x2022);
  // After CharacterBullet, so this overrides its Arial with a font name missing from gv_FontList.
  BulletOf(shape, 5)->Font()->SetName("No Such Font");
  CharacterBullet(shape, 6, 0xF0B7);  // a symbol font's bullet, which Arial does not draw
  CharacterBullet(shape, 7, 0x2022);  // a paragraph of spaces gets no bullet
  // Set so the test can see the conversion switch sizing to none. The failure test later shows it
  // stays as set when the conversion fails.
  shape->TextFrame()->SetAutoSize(ppt::ppAutoSizeShapeToFitText);

  bool fly = false;
  double width = 0, height = 0;
  EXPECT_TRUE(converter->ct_Convert_Bullets(shape, fly, width, height));
  EXPECT_EQ(shape->TextFrame()->AutoSize(), ppt::ppAutoSizeNone);
  EXPECT_TRUE(client->events.empty());

  const auto placed = PlacedTexts(Written());
  // Six placements: paragraph 7 holds only spaces and paragraph 8 has no bullet set.
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_EQ(placed[0].text, "\u2022");
  EXPECT_NE(placed[0].font, "Webdings");
  for (size_t i = 1; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].font, "Webdings") << "paragraph " << i + 1;
    EXPECT_EQ(placed[i].text, "=") << "paragraph " << i + 1;
  }
  // Static bullets take consecutive depths from 1001. gv_StaticTextDepth is left at the next free
  // depth, 1007, and nothing is added to the fly records because fly is false.
  EXPECT_EQ(depths, (std::vector<uint16_t>{1001, 1002, 1003, 1004, 1005, 1006}));
  EXPECT_EQ(core::gv_StaticTextDepth, 1007);
  EXPECT_EQ(core::gv_FlyRecordCount, 0);
}

TEST_F(Bullets, RecordsPutTheGlyphOnTheFirstLinesBaseline) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("x").Build();
  auto bullet = BulletOf(pres->Slides()->Item(1)->Shapes()->Item(1), 1);
  bullet->Font()->SetSize(20);
  bullet->Font()->SetBold(true);
  bullet->Font()->Color()->SetRGB(0x123456);
  bullet->SetCharacter(0x25A0);

  swf::TextRecord record;
  int32_t advance = -1;
  // advance starts at -1 so the test can tell it was written. With 24, x 50 and y 100, the default
  // glyph comes out as Webdings "=" at 12 points, lowered to y 110, with advance 100, bold as
  // weight 700, and alpha 255.
  converter->MakeDefaultBullet(record, 24, bullet, 50, 100, advance);
  EXPECT_EQ(record.Text, "=");
  EXPECT_EQ(record.FontName, "Webdings");
  EXPECT_EQ(record.Size, 12);
  EXPECT_EQ(record.X, 50);
  EXPECT_EQ(record.Y, 110);
  EXPECT_EQ(advance, 100);
  EXPECT_EQ(record.Color, 0x123456);
  EXPECT_EQ(record.Weight, 700);
  EXPECT_EQ(record.Alpha, 255);

  // The same record is reused, so these checks show MakeFormatBullet overwrites the fields the
  // default call set. The bullet keeps its own character at its own 20 points, lowered only to y
  // 104, with advance 0.
  converter->MakeFormatBullet(record, 24, bullet, 50, 100, advance);
  EXPECT_EQ(record.Text, "\u25A0");
  EXPECT_EQ(record.FontName, "Arial");
  EXPECT_EQ(record.Size, 20);
  EXPECT_EQ(record.Y, 104);
  EXPECT_EQ(advance, 0);
}

TEST_F(Bullets, AFlyingShapesBulletsFlyWithItsText) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("One\rTwo", 40, 60, 300, 100)
                  .Animate(ppt::ppEffectFlyFromBottom)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  CharacterBullet(shape, 1, 0x2022);
  CharacterBullet(shape, 2, 0x2022);
  bool fly = true;
  // 212.5 goes in and the fly record holds 212.
  double width = 0, height = 212.5;
  ASSERT_TRUE(converter->ct_Convert_Bullets(shape, fly, width, height));

  auto text = shape->TextFrame()->TextRange();
  // Fly records are 1-based: the vector holds an unused slot 0 plus one record per bullet, so two
  // bullets give size 3.
  ASSERT_EQ(core::gv_FlyRecordCount, 2);
  ASSERT_EQ(core::gv_FlyRecords.size(), 3u);
  for (int32_t i = 1; i <= 2; ++i) {
    const FlyRecord& r = core::gv_FlyRecords[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_GT(r.CharacterId, 0);
    // Flying bullets take the fly-text depths 2001 and 2002 instead of static ones. That is why
    // gv_StaticTextDepth is still 1001 at the end.
    EXPECT_EQ(r.Depth, 2000 + i);
    EXPECT_EQ(r.Direction, core::fBottom);
    EXPECT_EQ(r.Width, 0);
    EXPECT_EQ(r.Height, 212);
    EXPECT_EQ(r.Frames, 7);
    EXPECT_EQ(r.EntryEffect, 0);
    // The fly record holds the bullet's left edge and the line's top, not the glyph's place.
    auto first = text->Paragraphs(i)->Lines(1)->Characters(1);
    EXPECT_EQ(r.Y, vb::CLng(first->BoundTop()));
    const float margin = shape->TextFrame()->Ruler()->Levels()->Item(1)->FirstMargin();
    // Expected X is the box left (40), plus the ruler's first-level first margin, plus the frame's
    // left margin.
    EXPECT_EQ(r.X, vb::CLng(40 + margin + shape->TextFrame()->MarginLeft()));
  }
  EXPECT_EQ(core::gv_StaticTextDepth, 1001);
}

TEST_F(Bullets, OlderObjectModelsDrawOnlyAsciiCharactersLeftOfTheText) {
  // The object-model major version is lowered to 8 for this test only. SetUp restores 10 for the
  // others.
  core::gv_PptMajorVersion = 8;
  auto pres = ppt::DeckBuilder().Slide().TextBox("Ascii\rWide", 40, 60, 300, 100).Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  // With version 10, a bullet not using the text's font gave the fallback glyph. With version 8,
  // an ASCII character is drawn as itself even with useTextFont false.
  CharacterBullet(shape, 1, '*', false);
  CharacterBullet(shape, 2, 0x2022);
  bool fly = false;
  double width = 0, height = 0;
  ASSERT_TRUE(converter->ct_Convert_Bullets(shape, fly, width, height));
  const auto placed = PlacedTexts(Written());
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].text, "*");
  EXPECT_EQ(placed[1].text, "=") << "above 127 the fallback glyph, even in an installed font";
  EXPECT_EQ(placed[1].font, "Webdings");
}

// A right-to-left paragraph's bullet stands at the right, its right edge where the slide
// picture has it (the first margin in from the frame's right margin); a left-to-right one
// beside it stays at the left. Older object models keep their distance from the text, mirrored.
TEST_F(Bullets, ARightToLeftParagraphsBulletStandsRightOfItsText) {
  const int32_t left = 40;
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("\u05E9\u05DC\u05D5\u05DD\r\u05E2\u05D5\u05DC\u05DD\rLeft", left, 60, 500, 200)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto text = shape->TextFrame()->TextRange();
  text->Font()->SetName("Arial");
  text->Font()->SetSize(20);
  CharacterBullet(shape, 1, 0x2022);  // its own character, 20 points as the text
  BulletOf(shape, 2)->SetType(ppt::ppBulletNumbered);  // the fallback glyph, one em wide
  CharacterBullet(shape, 3, 0x2022);
  for (int32_t i : {1, 2}) text->Paragraphs(i)->ParagraphFormat()->SetTextDirection(ppt::ppDirectionRightToLeft);
  // The slide picture's bullets, before the conversion switches the frame's sizing off.
  const auto layout = ppt::layout::LayoutOf(*shape);
  const std::vector<ppt::layout::Bullet> pictured = layout->bullets;
  ASSERT_EQ(pictured.size(), 3u);
  ASSERT_TRUE(pictured[0].visible && pictured[1].visible && pictured[2].visible);

  struct Case {
    int32_t version;
    bool fly;
  } cases[] = {{10, false}, {10, true}, {8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << (c.fly ? ", flying" : ""));
    // Each case starts from reset globals and a new movie, so depths and fly records from the
    // previous case don't add up. The old movie is deleted before its handle is replaced.
    core::ResetPipelineState();
    core::gv_PptMajorVersion = c.version;
    swf::DeleteMovie(converter->MovieHandle);
    converter->MovieHandle = swf::CreateMovie(-1);
    bool fly = c.fly;
    double width = 500, height = 100;
    ASSERT_TRUE(converter->ct_Convert_Bullets(shape, fly, width, height));
    EXPECT_TRUE(client->events.empty());

    // Each placed bullet's left edge (its text's translation), in placing order.
    const auto movie = Written("rtl-bullets-" + std::to_string(c.version) + (c.fly ? "-fly" : ""));
    std::map<uint16_t, int32_t> lefts;
    for (const auto& tag : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineText)) {
      const auto t = swf::test::DecodeText(tag);
      // translateX is in twips. Dividing by 20 below gives points, truncated.
      lefts[t.id] = t.matrix.translateX.Get();
    }
    std::vector<int32_t> x;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(movie.tags)) {
      if (place.characterId) x.push_back(lefts.at(*place.characterId) / 20);
    }
    ASSERT_EQ(x.size(), 3u);
    if (c.version > 8) {
      // The character bullet where the picture has it; the one-em fallback glyph ends where
      // the picture's bullet ends; the left-to-right bullet at the first margin.
      EXPECT_NEAR(x[0], left + pictured[0].left, 1);
      // The numbered paragraph's fallback glyph is 12 points, one em wide. So x[1] + 12 is its
      // right edge, which must meet the right edge of the pictured bullet.
      EXPECT_NEAR(x[1] + 12, left + pictured[1].left + pictured[1].width, 1);
      EXPECT_NEAR(x[2], left + pictured[2].left, 1);
      // The box spans 500 points from left 40. A right-to-left bullet must lie in its right half.
      EXPECT_GT(x[1], left + 250);
    } else {
      // 24 points from the text's edge to the fallback glyph's far edge, on the text's side.
      for (int32_t i : {1, 2}) {
        auto first = text->Paragraphs(i)->Lines(1)->Characters(1);
        EXPECT_NEAR(x[static_cast<size_t>(i - 1)] + 12, first->BoundLeft() + first->BoundWidth() + 24, 1) << i;
      }
      // The left-to-right paragraph's bullet starts 24 points left of its first character.
      EXPECT_EQ(x[2], vb::CLng(text->Paragraphs(3)->Lines(1)->Characters(1)->BoundLeft()) - 24);
    }
    if (c.fly) {
      // A flying bullet flies from where it stands.
      ASSERT_EQ(core::gv_FlyRecordCount, 3);
      for (size_t i = 0; i < 2; ++i) EXPECT_EQ(core::gv_FlyRecords[i + 1].X, x[i]) << i + 1;
    }
  }
}

TEST_F(Bullets, AFailureIsReportedOnceAndTheBulletsBeforeItStay) {
  auto pres = ppt::DeckBuilder().Slide().TextBox("One\rTwo\rThree").Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  for (int32_t i = 1; i <= 3; ++i) CharacterBullet(shape, i, 0x2022);
  // With gv_StaticTextDepth at 2000, the first bullet is placed there and the second fails.
  // gv_StaticTextDepth ends at 2001, and the expected events show the failure is reported once.
  core::gv_StaticTextDepth = 2000;  // room for one more bullet only
  shape->TextFrame()->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
  bool fly = false;
  double width = 0, height = 0;
  EXPECT_FALSE(converter->ct_Convert_Bullets(shape, fly, width, height));
  ASSERT_EQ(client->events.size(), 2u);
  // rfind with position 0 only matches at the start, so this checks the event's prefix.
  EXPECT_EQ(client->events[0].rfind("Error 0x00000006 ", 0), 0u) << client->events[0];
  EXPECT_EQ(client->events[1],
            facade_tests::StatusText(core::SM_CONVERSION_ABEND, 0, 0));
  EXPECT_EQ(core::gv_StaticTextDepth, 2001);
  // A failed conversion leaves the frame's autosize as it was set before.
  EXPECT_EQ(shape->TextFrame()->AutoSize(), ppt::ppAutoSizeShapeToFitText);

  std::shared_ptr<ppt::Shape> none;
  client->events.clear();
  // A null shape also fails, with its own error code followed by the abend status.
  EXPECT_FALSE(converter->ct_Convert_Bullets(none, fly, width, height));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error 0x0000005B ", 0), 0u) << client->events[0];
}

TEST(NumberedBulletText, LabelsFollowTheStyleAndTheTables) {
  facade_tests::ResetEngine();
  Converter converter;
  // The tables are indexed from 1 with a blank entry 0. That gives 21 entries, so labels 1–20
  // exist.
  converter.UpperRomanNumerals = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X",
                                  "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX", "XX"};
  converter.LowerRomanNumerals = converter.UpperRomanNumerals;
  for (auto& s : converter.LowerRomanNumerals) {
    // Lowers each letter by its offset from 'A'. The Roman strings contain only capital letters
    // and entry 0 is empty, so this works for every entry.
    for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
  }
  converter.UpperLetters.assign(21, "");
  converter.LowerLetters.assign(21, "");
  for (int i = 1; i <= 20; ++i) {
    converter.UpperLetters[i] = std::string(1, static_cast<char>('A' + i - 1));
    converter.LowerLetters[i] = std::string(1, static_cast<char>('a' + i - 1));
  }
  auto pres = ppt::DeckBuilder().Slide().TextBox("x").Build();
  auto bullet = pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()
                    ->ParagraphFormat()->Bullet();
  // The model numbers a list's first paragraph with its start value.
  struct Case {
    int32_t style, start;
    std::string label;
  } cases[] = {
      {2, 3, "3)"},  {3, 3, "3."},    {7, 14, "XIV."}, {1, 2, "C."},  {9, 2, "c)"},
      {0, 1, "a."},  {6, 4, "vii."}, {5, 4, "4)"},    {7, 25, "25."},
  };
  for (const Case& c : cases) {
    bullet->SetStyle(c.style);
    bullet->SetStartValue(c.start);
    swf::TextRecord record;
    // Colour is preset to 7. The bullet uses the text colour by default, so MakeNumberedBulletText
    // must leave it unchanged.
    record.Color = 7;
    converter.MakeNumberedBulletText(record, bullet);
    EXPECT_EQ(record.Text, c.label) << "style " << c.style << " start " << c.start;
    EXPECT_EQ(record.Color, 7) << "the text's colour stays";
  }
  // Once the text colour is off, the bullet font's own colour replaces the record's.
  bullet->SetUseTextColor(false);
  bullet->Font()->Color()->SetRGB(0xFF);
  swf::TextRecord record;
  converter.MakeNumberedBulletText(record, bullet);
  EXPECT_EQ(record.Color, 0xFF);
}

// ---- Fly-in animation ------------------------------------------------------------------------

class FlyIn : public ContentTest {
 protected:
  // A text character placed at the next fly-text depth, with its fly record.
  FlyRecord Fly(const std::string& text, int32_t x, int32_t y, int32_t direction, int32_t width,
                int32_t height) {
    swf::TextRecord record;
    record.Text = text;
    record.FontName = "Arial";
    record.Size = 36;
    record.X = x;
    record.Y = y;
    record.Color = 0x0000FF;
    FlyRecord r;
    // AddText returns the new character's id, which the placement and the fly record both refer
    // to.
    r.CharacterId = swf::AddText(converter->MovieHandle, record);
    // NextDepth hands out consecutive fly-text depths. In a fresh state, the first and second
    // calls give 2001 and 2002, which the later tests assume.
    r.Depth = converter->NextDepth(core::DepthBand::FlyText);
    swf::PlaceObject(converter->MovieHandle, r.CharacterId, r.Depth);
    r.X = x;
    r.Y = y;
    r.Width = width;
    r.Height = height;
    r.Direction = direction;
    // Frames is derived from gv_FlyFrames the same way the converter's records get theirs.
    r.Frames = vb::CLng(core::gv_FlyFrames);
    // AddFlyRecord appends at the next 1-based slot and raises gv_FlyRecordCount.
    core::AddFlyRecord(r);
    return r;
  }

  // The translation (twips) that frame `frame` gives the object at `depth`, if it moves it.
  static std::optional<std::pair<int32_t, int32_t>> MoveAt(
      const std::vector<std::vector<swf::Tag>>& frames, size_t frame, uint16_t depth) {
    // If several PlaceObject2 tags at the depth carry a matrix, the last one wins. Placements
    // without a matrix don't count as moves, and nullopt means the frame doesn't move the object.
    std::optional<std::pair<int32_t, int32_t>> out;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(frames.at(frame))) {
      if (place.depth == depth && place.matrix) {
        out = std::make_pair(place.matrix->translateX.Get(), place.matrix->translateY.Get());
      }
    }
    return out;
  }
};

TEST_F(FlyIn, AnyEntryEffectBecomesAFlyFromTheDefaultSide) {
  struct Case {
    int32_t effect;
    int16_t defaultDirection;
    int32_t expected;
  } cases[] = {
      {ppt::ppEffectDissolve, 1, ppt::ppEffectFlyFromRight},
      {ppt::ppEffectDissolve, 0, ppt::ppEffectFlyFromLeft},
      {ppt::ppEffectDissolve, 3, ppt::ppEffectFlyFromBottom},
      {ppt::ppEffectDissolve, 2, ppt::ppEffectFlyFromTop},
      {ppt::ppEffectDissolve, 7, ppt::ppEffectFlyFromTop},
      {ppt::ppEffectFlyFromBottom, 0, ppt::ppEffectFlyFromBottom},
  };
  for (const Case& c : cases) {
    // The default direction maps 0 to left, 1 to right, 2 to top and 3 to bottom. An unmatched
    // value such as 7 ends as from-top, and an effect that already flies is kept as it is.
    core::gv_FlyDefaultDirection = c.defaultDirection;
    auto pres = ppt::DeckBuilder().Slide().TextBox("Text").Animate(c.effect).Build();
    auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
    double width = -1, height = -1;
    int32_t effect = 0;
    EXPECT_TRUE(converter->PrepareFlyEffect(shape, width, height, effect));
    EXPECT_EQ(effect, c.expected) << c.effect << " with default " << c.defaultDirection;
    // The chosen fly effect is also stored back into the shape's animation settings.
    EXPECT_EQ(shape->AnimationSettings()->EntryEffect(), c.expected) << "written back";
  }

  auto pres = ppt::DeckBuilder().Slide().TextBox("Still").Animate(ppt::ppEffectDissolve).Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  // A shape that doesn't animate is refused: the effect out-parameter is reset from 5 to 0 and the
  // shape's own effect is left alone.
  shape->AnimationSettings()->SetAnimate(false);
  double width = 0, height = 0;
  int32_t effect = 5;
  EXPECT_FALSE(converter->PrepareFlyEffect(shape, width, height, effect));
  EXPECT_EQ(effect, 0);
  EXPECT_EQ(shape->AnimationSettings()->EntryEffect(), ppt::ppEffectDissolve);
}

TEST_F(FlyIn, TheExtentIsTheWidestLineAcrossAndTheLowestLinesTopUpOrDown) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("Short\rA much longer line of text\rMid line", 40, 60, 500, 120)
                  .Animate(ppt::ppEffectFlyFromLeft)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto lines = shape->TextFrame()->TextRange()->Lines();
  ASSERT_EQ(lines->Count(), 3);
  const auto line = [&](int32_t i) { return shape->TextFrame()->TextRange()->Lines(i); };

  double width = 0, height = 0;
  int32_t effect = 0;
  ASSERT_TRUE(converter->PrepareFlyEffect(shape, width, height, effect));
  EXPECT_DOUBLE_EQ(width, line(2)->BoundWidth());
  EXPECT_EQ(height, 0);

  shape->AnimationSettings()->SetEntryEffect(ppt::ppEffectFlyFromBottom);
  // Flying from the bottom measures down: width is set to 0 and height becomes the top of the last
  // line. That is more than the first line's top.
  ASSERT_TRUE(converter->PrepareFlyEffect(shape, width, height, effect));
  EXPECT_EQ(width, 0);
  EXPECT_DOUBLE_EQ(height, line(3)->BoundTop());
  EXPECT_GT(height, line(1)->BoundTop());

  // A shape without a text frame measures nothing and keeps what it found.
  double spare = 9;
  auto picture = ppt::DeckBuilder().Slide().Rectangle(10, 10, 50, 50).Animate().Build();
  auto rectangle = picture->Slides()->Item(1)->Shapes()->Item(1);
  // Width and height still hold the bottom-fly results. On a rectangle, width ends at 0 and the
  // third argument is cleared from 9 to 0.
  converter->MeasureFlyExtent(rectangle, width, height, spare);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(spare, 0);
}

TEST_F(FlyIn, ASlideWithoutFlyRecordsWritesNothing) {
  std::shared_ptr<ppt::Presentation> none;
  // With no fly records, a null presentation is accepted. The call succeeds without adding frames
  // or actions.
  EXPECT_TRUE(converter->WriteFlyAnimationFrames(none));
  EXPECT_EQ(converter->FrameCount, 0);
  EXPECT_EQ(converter->ActionBuffer.ActionCount, 0);
}

TEST_F(FlyIn, AllRecordsMoveTogetherFromOffTheStageToTheirPlaces) {
  struct Case {
    int16_t rate;
    int32_t steps;
  } cases[] = {{12, 7}, {15, 9}, {24, 14}};
  const int32_t arrows = core::BandInfo(core::DepthBand::ArrowNav).Base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    core::ResetPipelineState();
    swf::DeleteMovie(converter->MovieHandle);
    converter->MovieHandle = swf::CreateMovie(-1);
    converter->FrameCount = 0;
    core::gv_FlyFrames = static_cast<float>(c.rate) * 0.6f;
    core::gv_CurrentSlideNumber = 1;
    core::gv_VisibleSlideCount = 3;
    core::gv_SlideStartFrame = 0;
    // Navigation on display in the first content frame.
    core::gv_ArrowNavDepth = arrows + 2;
    core::gv_ScreenNavDepth = 5012;
    Fly("Left", 100, 200, core::fLeft, 150, 0);
    Fly("Top", 300, 80, core::fTop, 0, 120);

    std::shared_ptr<ppt::Presentation> none;
    ASSERT_TRUE(converter->WriteFlyAnimationFrames(none));
    // One frame per step plus one more. The frame list read back below has one more entry again.
    EXPECT_EQ(converter->FrameCount, c.steps + 1);

    auto movie = Written("fly" + std::to_string(c.rate));
    // Dropping the background tag leaves frame 0 starting with the fly-in's own tags.
    movie.tags.erase(movie.tags.begin());  // the background colour
    const auto frames = swf::test::Frames(movie.tags);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.steps) + 2);
    const auto actions = swf::test::TagsOf<swf::DoAction>(frames[0]);
    ASSERT_EQ(actions.size(), 1u);
    // The first frame holds exactly one action, a Play.
    EXPECT_EQ(swf::test::Describe(actions[0].actions), std::vector<std::string>{"Play"});

    // Step 0 puts each text just beyond the edge it comes from.
    using Offset = std::optional<std::pair<int32_t, int32_t>>;
    // Step 0 starts the left flyer one full span beyond the left edge. At x 100 and width 150,
    // that is -(250 × 20) = -5000 twips across. The top flyer at y 80 and height 120 starts at
    // -4000 twips down.
    EXPECT_EQ(MoveAt(frames, 0, 2001), (Offset{{-(100 + 150) * 20, 0}}));
    EXPECT_EQ(MoveAt(frames, 0, 2002), (Offset{{0, -(80 + 120) * 20}}));
    for (size_t f = 1; f <= static_cast<size_t>(c.steps); ++f) {
      const Offset a = MoveAt(frames, f, 2001), b = MoveAt(frames, f, 2002);
      ASSERT_TRUE(a && b) << "frame " << f << ": both move in the same frames";
      // The left flyer's x grows at every step, and both flyers reach offset (0, 0) on the last
      // step's frame.
      EXPECT_GT(a->first, MoveAt(frames, f - 1, 2001)->first);
    }
    EXPECT_EQ(MoveAt(frames, static_cast<size_t>(c.steps), 2001), (Offset{{0, 0}}));
    EXPECT_EQ(MoveAt(frames, static_cast<size_t>(c.steps), 2002), (Offset{{0, 0}}));

    // No navigation while the text flies: the bands go in the second frame.
    std::vector<uint16_t> removed;
    for (const auto& r : swf::test::TagsOf<swf::RemoveObject2>(frames[1])) removed.push_back(r.depth);
    EXPECT_EQ(removed, (std::vector<uint16_t>{5011, static_cast<uint16_t>(arrows), static_cast<uint16_t>(arrows + 1)}));
  }
}

TEST_F(FlyIn, TheNavigationAfterTheFlyInFitsTheSlide) {
  struct Case {
    int16_t slide;
    core::NavAction left, right;
  } cases[] = {
      {1, {core::NA_GOTO_FRAME, 0, ""}, {core::NA_GOTO_LABEL, 0, "S2LS"}},
      {2, {core::NA_GOTO_LABEL, 0, "S1PS"}, {core::NA_GOTO_LABEL, 0, "S3LS"}},
      {3, {core::NA_GOTO_LABEL, 0, "S2PS"}, {core::NA_NONE, 0, ""}},
  };
  core::gv_VisibleSlideCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slide);
    core::ResetContentState();
    core::gv_CurrentSlideNumber = c.slide;
    // FrameCount equals the slide's start, so the fly-in begins on the slide's first content
    // frame.
    converter->FrameCount = core::gv_SlideStartFrame = 40 * c.slide;
    Fly("Text", 100, 100, core::fRight, 40, 0);
    std::shared_ptr<ppt::Presentation> none;
    ASSERT_TRUE(converter->WriteFlyAnimationFrames(none));
    // Only the first slide's left arrow is a frame jump, back to its own start. The other left and
    // right targets are labels of the neighbouring slides, and the last slide has no right target.
    const int32_t ownStart = c.left.Kind == core::NA_GOTO_FRAME ? core::gv_SlideStartFrame : 0;
    // Arrow and screen navigation are both rebuilt, with the same targets.
    for (const core::NavAction* nav : {&core::gv_ArrowNavLeft, &core::gv_ScreenNavLeft}) {
      EXPECT_EQ(nav->Kind, c.left.Kind);
      if (c.left.Kind == core::NA_GOTO_FRAME) {
        EXPECT_EQ(nav->Frame, ownStart);
      } else {
        EXPECT_EQ(nav->Label, c.left.Label);
      }
    }
    for (const core::NavAction* nav : {&core::gv_ArrowNavRight, &core::gv_ScreenNavRight}) {
      EXPECT_EQ(nav->Kind, c.right.Kind);
      if (c.right.Kind == core::NA_GOTO_LABEL) {
        EXPECT_EQ(nav->Label, c.right.Label);
      }
    }
  }

  // A slide whose sounds lead the navigation gets none rebuilt here.
  core::ResetContentState();
  // With gv_UseZrbLogic set and two slide sounds, the navigation labels set here must survive the
  // fly-in unchanged.
  core::gv_UseZrbLogic = true;
  core::gv_SlideSounds.resize(2);
  core::gv_ArrowNavLeft.Label = core::gv_ScreenNavLeft.Label = "untouched";
  Fly("Text", 100, 100, core::fRight, 40, 0);
  std::shared_ptr<ppt::Presentation> none;
  ASSERT_TRUE(converter->WriteFlyAnimationFrames(none));
  EXPECT_EQ(core::gv_ArrowNavLeft.Label, "untouched");
  EXPECT_EQ(core::gv_ScreenNavLeft.Label, "untouched");
}

TEST_F(FlyIn, ALaterFlyInReplacesTheNavigationOnDisplayInsteadOfStackingOverIt) {
  core::gv_CurrentSlideNumber = 2;
  core::gv_VisibleSlideCount = 3;
  core::gv_SlideStartFrame = 0;
  // FrameCount 5 is past the slide's start frame 0. This is the case where navigation is already
  // on screen when the text starts to fly.
  converter->FrameCount = 5;  // the text flies in after the slide's first content frame
  const int32_t arrows = core::BandInfo(core::DepthBand::ArrowNav).Base;
  // Next free arrow depth arrows + 3 means three arrow objects, at arrows to arrows + 2, are on
  // display.
  core::gv_ArrowNavDepth = arrows + 3;
  Fly("Text", 100, 100, core::fRight, 40, 0);
  std::shared_ptr<ppt::Presentation> none;
  ASSERT_TRUE(converter->WriteFlyAnimationFrames(none));
  auto movie = Written();
  movie.tags.erase(movie.tags.begin());
  const auto frames = swf::test::Frames(movie.tags);
  std::vector<std::pair<size_t, uint16_t>> removed;
  for (size_t f = 0; f < frames.size(); ++f) {
    for (const auto& r : swf::test::TagsOf<swf::RemoveObject2>(frames[f])) {
      // Depths above 5000 keep only the navigation bands. The fly text at 2001 is ignored.
      if (r.depth > 5000) removed.emplace_back(f, r.depth);
    }
  }
  // The navigation stays while the text flies and is replaced in the frame after it.
  const size_t last = frames.size() - 1;
  const auto depth = [&](int32_t i) { return static_cast<uint16_t>(arrows + i); };
  // All three arrow depths are removed together in the last frame only, so the old navigation
  // stays visible during the flight.
  EXPECT_EQ(removed, (std::vector<std::pair<size_t, uint16_t>>{{last, depth(0)}, {last, depth(1)}, {last, depth(2)}}));
  EXPECT_EQ(core::gv_ArrowNavLeft.Label, "S1PS");
}

TEST_F(FlyIn, ARecordTheLibraryRefusesFailsQuietlyAndLeavesItsTextInPlace) {
  Fly("Text", 100, 100, core::fRight, 40, 0);
  // Fly record 1 is the one Fly just added. Its side is set to 9, a direction with no matching
  // side.
  core::gv_FlyRecords[1].Direction = 9;  // no such side
  std::shared_ptr<ppt::Presentation> none;
  // The call returns false without posting any event. No RemoveObject2 is written, so the text
  // stays where Fly placed it.
  EXPECT_FALSE(converter->WriteFlyAnimationFrames(none));
  EXPECT_TRUE(client->events.empty());
  auto movie = Written();
  EXPECT_TRUE(swf::test::TagsOf<swf::RemoveObject2>(movie.tags).empty());
}

TEST_F(FlyIn, TheSpritePathFliesTheSlidesTextSpriteAsOneCharacter) {
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("One\rTwo", 40, 60, 300, 100)
                  .Animate(ppt::ppEffectFlyFromTop)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  for (int32_t i = 1; i <= 2; ++i) {
    shape->TextFrame()->TextRange()->Paragraphs(i)->ParagraphFormat()->Bullet()->SetType(
        ppt::ppBulletNumbered);
  }
  // gv_NewTextSprite asks the sprite path to start a new text sprite. The conversion clears the
  // flag once the sprite exists.
  core::gv_NewTextSprite = true;
  core::gv_CurrentSlideNumber = 1;
  core::gv_VisibleSlideCount = 2;
  bool fly = true;
  double width = 0, height = 90;
  ASSERT_TRUE(converter->ct_Convert_Bullets_SPRITES(shape, fly, width, height));
  EXPECT_NE(core::gv_TextSprite, 0);
  EXPECT_FALSE(core::gv_NewTextSprite);
  // Two numbered bullets advance the sprite depth counter to 202.
  EXPECT_EQ(core::gv_SpriteTextDepth, 202);
  // The sprite path adds no per-bullet fly records. It keeps a single gv_SpriteFly, whose Y is the
  // top of the last paragraph's first line.
  EXPECT_EQ(core::gv_FlyRecordCount, 0);
  EXPECT_EQ(core::gv_SpriteFly.Direction, core::fTop);
  EXPECT_EQ(core::gv_SpriteFly.Height, 90);
  EXPECT_EQ(core::gv_SpriteFly.Frames, 7);
  EXPECT_EQ(core::gv_SpriteFly.Y,
            vb::CLng(shape->TextFrame()->TextRange()->Paragraphs(2)->Lines(1)->BoundTop()));

  std::shared_ptr<ppt::Presentation> none;
  ASSERT_TRUE(converter->WriteFlyAnimationFrames_SPRITES(none));
  // Seven steps from gv_FlyFrames 7.2, plus one frame, gives 8. The text sprite handle is then
  // reset to 0.
  EXPECT_EQ(converter->FrameCount, 8);
  EXPECT_EQ(core::gv_TextSprite, 0);
  const auto movie = Written();
  const auto sprites = swf::test::TagsOf<swf::DefineSprite>(movie.tags);
  ASSERT_EQ(sprites.size(), 1u);
  // The one DefineSprite holds a placement for each bullet.
  EXPECT_EQ(swf::test::TagsOf<swf::PlaceObject2>(sprites[0].tags).size(), 2u) << "both bullets";
  EXPECT_TRUE(client->events.empty());
}

// ---- Played in a real player ----------------------------------------------------------------

TEST_F(FlyIn, MovieFlyInTextArrivesAtItsPlace) {
  // A bulleted, flying text shape converted as the slide loop does it, then stopped on its
  // last frame.
  auto pres = ppt::DeckBuilder()
                  .Slide()
                  .TextBox("MMMM", 200, 200, 400, 100, {"Arial", 60, true, false, false, false, 0x0000FF})
                  .Animate(ppt::ppEffectFlyFromLeft)
                  .Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto bullet = shape->TextFrame()->TextRange()->ParagraphFormat()->Bullet();
  bullet->SetType(ppt::ppBulletUnnumbered);
  bullet->Font()->SetSize(40);
  bullet->Font()->Color()->SetRGB(0x0000FF);
  auto first = shape->TextFrame()->TextRange()->Characters(1);
  // The text's first character position is measured before conversion. These are the places the
  // letters must end up at after the fly-in.
  const int32_t textLeft = vb::CLng(first->BoundLeft()), textTop = vb::CLng(first->BoundTop());
  core::gv_CurrentSlideNumber = 1;
  core::gv_VisibleSlideCount = 2;
  ASSERT_TRUE(converter->ct_Convert_Text(shape));
  // ct_Convert_Text makes one fly record for the bullet and one for the text. Record 1 is the
  // bullet, and its X is the bullet's final left edge.
  ASSERT_EQ(core::gv_FlyRecordCount, 2) << "the bullet and the text";
  const int32_t bulletLeft = core::gv_FlyRecords[1].X;

  std::shared_ptr<ppt::Presentation> none;
  ASSERT_TRUE(converter->WriteFlyAnimationFrames(none));
  // A Stop is buffered into an extra frame after the fly frames, so playback halts once the
  // animation ends.
  converter->BufferFrameAction(swf::ActionStop());
  converter->AddFrame("", 0, nullptr);
  EXPECT_TRUE(client->events.empty());

  const std::string dir = movie::MovieDir();
  // Without a movie directory, the file goes to scratch space and is only parsed. The player steps
  // are written only when a directory is given.
  const std::string path = (dir.empty() ? facade_tests::ScratchFolder("flymovie") : dir + "/") +
                           "fly_in.swf";
  swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
  EXPECT_NO_THROW(swf::test::ReadMovieFile(path));
  if (!dir.empty()) {
    // Once the fly-in is over the letters and the bullet stand at their places; nothing is
    // left where they flew past.
    movie::Steps()
        .WaitFrames(12)
        .Region(textLeft, textTop, 150, 70, 2)
        .Region(bulletLeft, textTop, textLeft - bulletLeft, 70, 2)
        .Pixel(100, textTop + 30, "#ffffff")
        .Pixel(700, textTop + 30, "#ffffff")
        .Screenshot("fly_in.png")
        .Write(dir + "/fly_in.steps.json");
  }
}

}  // namespace
