// The master-slide step (master text onto the slides, headers and footers as text boxes) and
// the hyperlink buttons, on small decks; the buttons read back from the movies they write.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/ContentState.h"
#include "engine/content/Masters.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/DeckBuilder.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"
#include "tests/movie/MovieDir.h"

namespace {

using core::Converter;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// Fixture for the master-slide and link tests. It clears engine, pipeline and content state before
// each test, so globals such as gv_PlaceholderCache start empty. It then subscribes a
// RecordingClient to the Converter, so each test can compare the exact status and error strings a
// step emitted.
class ContentTest : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::ResetContentState();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    // The subscription has to be in place before any converter call, because several tests compare
    // client->events in full, starting from the very first message.
    converter->Events.Advise(client);
  }

  // rfind with position 0 is a prefix test, so only events that begin with "Error" are kept; an
  // event merely containing the word elsewhere is not.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& e : client->events) {
      if (e.rfind("Error", 0) == 0) out.push_back(e);
    }
    return out;
  }
  int Abends() const {
    int n = 0;
    // Each comparison yields a bool that adds as 0 or 1, so the count is the number of events
    // exactly equal to the abend status with zero progress arguments.
    for (const auto& e : client->events) n += e == StatusText(core::SM_CONVERSION_ABEND, 0, 0);
    return n;
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
};

// ---- Master slides ------------------------------------------------------------------------

std::vector<std::string> Texts(const std::shared_ptr<ppt::SlideBase>& slide) {
  std::vector<std::string> out;
  // Shapes without a text frame, such as lines, are skipped, so the list holds only text-bearing
  // shapes in the order Shapes() yields them.
  for (auto shape : slide->Shapes()) {
    if (shape->HasTextFrame()) out.push_back(shape->TextFrame()->TextRange()->Text());
  }
  return out;
}

std::shared_ptr<ppt::Shape> AddText(const std::shared_ptr<ppt::SlideBase>& slide, const std::string& text) {
  // The position and size are fixed because the tests using this helper look only at the text,
  // never at where the box sits.
  auto box = slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 10, 10, 200, 30);
  box->TextFrame()->TextRange()->SetText(text);
  return box;
}

std::shared_ptr<ppt::Shape> Placeholder(const std::shared_ptr<ppt::SlideBase>& master, int32_t type) {
  // Returns the first placeholder of the requested type, or nullptr. Callers that dereference the
  // result directly depend on the deck builder having created that placeholder on the master.
  for (auto shape : master->Shapes()) {
    if (shape->Type() == ppt::msoPlaceholder && shape->PlaceholderFormat()->Type() == type) return shape;
  }
  return nullptr;
}

using Master = ContentTest;

// Checks which master shapes ms_ShapeHasText treats as real text. The table shows that empty text,
// blank text, asterisk-only text, prompt text and the field-like texts are left on the master,
// while "Footer" with a capital and " * " count. A # with a character on each side is taken as a
// field, but one at the end is not.
TEST_F(Master, ShapeHasTextLeavesPromptsFieldsAndFillersOnTheMaster) {
  auto pres = ppt::DeckBuilder().Slide().Build();
  auto master = pres->SlideMaster();
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"Company", true},        {"", false},          {"Click to edit", false},
      {"the date/time", false}, {"my footer", false}, {"Footer", true},  // case-sensitive
      {"<#>", false},           {"a#b", false},       {"ab#", true},
      {"\u00e9#\u00e9", false},  // three characters, six bytes
      {"   ", false},           {"***", false},       {" * ", true},
  };
  for (const auto& c : cases) {
    // Every case adds another box to the same master, but the call judges only the shape it is
    // given, so earlier boxes cannot change a later result.
    auto shape = AddText(master, c.text);
    EXPECT_EQ(converter->ms_ShapeHasText(shape, "SlideMaster"), c.expected) << '"' << c.text << '"';
  }
  // Shapes whose text frame holds nothing, here a plain rectangle and a line, are never counted as
  // text.
  auto rectangle = master->Shapes()->AddShape(ppt::msoShapeRectangle, 0, 0, 10, 10);
  EXPECT_FALSE(converter->ms_ShapeHasText(rectangle, "SlideMaster"));
  auto line = master->Shapes()->AddLine(0, 0, 10, 10);
  EXPECT_FALSE(converter->ms_ShapeHasText(line, "SlideMaster"));
}

TEST_F(Master, TextShapesMoveFromEachMasterToItsSlidesWithProgressToTheTotal) {
  auto pres = ppt::DeckBuilder().Slide(ppt::ppLayoutTitle).Slide().Slide().Build();
  pres->AddTitleMaster();
  auto slideMaster = pres->SlideMaster();
  AddText(slideMaster, "Company");
  AddText(slideMaster, "Click to add text");
  auto logo = slideMaster->Shapes()->AddShape(ppt::msoShapeRectangle, 0, 0, 10, 10);
  logo->TextFrame()->TextRange()->SetText("Logo");
  slideMaster->Shapes()->AddShape(ppt::msoShapeOval, 0, 0, 10, 10);  // no text: stays
  AddText(pres->TitleMaster(), "Welcome");
  // This count is taken before the conversion, so the check below proves that exactly two shapes
  // left the master, "Company" and "Logo". The prompt box and the textless oval stay behind.
  const int masterShapes = slideMaster->Shapes()->Count();

  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));

  // Slide 1 has the title layout, so it takes the title master's "Welcome" and none of the slide
  // master's text.
  EXPECT_EQ(Texts(pres->Slides()->Item(1)), (std::vector<std::string>{"Welcome"}));
  for (int b : {2, 3}) {
    EXPECT_EQ(Texts(pres->Slides()->Item(b)), (std::vector<std::string>{"Company", "Logo"})) << b;
  }
  EXPECT_EQ(slideMaster->Shapes()->Count(), masterShapes - 2);
  // The title master starts with two placeholders; after its "Welcome" box moves off, only those
  // two remain.
  EXPECT_EQ(pres->TitleMaster()->Shapes()->Count(), 2);  // its two placeholders

  // Total: three slides and three text shapes; every step counted, none twice.
  std::vector<std::string> expected{StatusText(core::SM_BEGIN_PROCESSING_MASTER_SLIDES, 0, 0)};
  // The progress counter runs 1 through 6 against a total of 6 and ends exactly at the total.
  for (int done = 1; done <= 6; ++done) {
    expected.push_back(StatusText(core::SM_PROCESS_SLIDE_MASTER_SHAPE, done, 6));
  }
  EXPECT_EQ(client->events, expected);
}

// When no master carries text, the total is just the slide count, so two slides give the begin
// message followed by 1 of 2 and 2 of 2.
TEST_F(Master, AMasterWithoutTextShapesCountsTheSlidesOnly) {
  auto pres = ppt::DeckBuilder().Slide().Slide().Build();
  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));
  EXPECT_EQ(client->events, (std::vector<std::string>{
                                StatusText(core::SM_BEGIN_PROCESSING_MASTER_SLIDES, 0, 0),
                                StatusText(core::SM_PROCESS_SLIDE_MASTER_SHAPE, 1, 2),
                                StatusText(core::SM_PROCESS_SLIDE_MASTER_SHAPE, 2, 2)}));
}

// A snapshot of one generated text box: its text, left, top, width and font attributes as read
// back from the slide. Bold is stored as a bool because Font()->Bold() reports a nonzero value for
// true.
struct BoxSeen {
  std::string text;
  float left, top, width;
  std::string font;
  float size;
  bool bold;
  int32_t color;
};

std::vector<BoxSeen> Boxes(const std::shared_ptr<ppt::Slide>& slide) {
  std::vector<BoxSeen> out;
  // Every shape's text frame is read without a HasTextFrame check. This helper is therefore used
  // only on slides that start empty and receive only the generated boxes.
  for (auto shape : slide->Shapes()) {
    auto range = shape->TextFrame()->TextRange();
    auto font = range->Font();
    out.push_back({range->Text(), shape->Left(), shape->Top(), shape->Width(), font->Name(),
                   font->Size(), font->Bold() != 0, font->Color()->RGB()});
  }
  return out;
}

TEST_F(Master, HeadersAndFootersBecomeTextBoxesShapedLikeTheMastersPlaceholders) {
  // With this option on, the last slide is treated as the closing slide: it gets no boxes and is
  // not stepped during the pass.
  core::gv_ProcOpt_TrailingProfessionalSlide = true;
  auto pres = ppt::DeckBuilder()
                  .FirstSlideNumber(5)
                  .Slide(ppt::ppLayoutTitle).Slide().Slide().Slide()  // the last one: the closing slide
                  .Footer("Acme")
                  .Build();
  pres->AddTitleMaster();
  auto master = pres->SlideMaster();
  auto footer = Placeholder(master, ppt::ppPlaceholderFooter);
  auto footerFont = footer->TextFrame()->TextRange()->Font();
  footerFont->SetName("Courier New");
  footerFont->SetSize(10.5f);  // halves go to even: 10
  footerFont->SetBold(true);
  footerFont->Color()->SetRGB(ppt::RGB(200, 0, 0));
  // Turning title-slide display off on the master is what keeps slide 1, which has the title
  // layout, free of boxes.
  master->HeadersFooters()->SetDisplayOnTitleSlide(false);
  for (int b = 1; b <= 4; ++b) {
    auto hf = pres->Slides()->Item(b)->HeadersFooters();
    hf->SlideNumber()->SetVisible(true);
    hf->DateAndTime()->SetVisible(true);
    // Only slide 3 takes its date from the format. Slide 2 shows the fixed text set just below,
    // and slides 1 and 4 receive no boxes at all.
    hf->DateAndTime()->SetUseFormat(b == 3);
    hf->DateAndTime()->SetFormat(ppt::ppDateTimedMMMMyyyy);
  }
  pres->Slides()->Item(2)->HeadersFooters()->DateAndTime()->SetText("Fixed day");

  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));

  EXPECT_TRUE(Boxes(pres->Slides()->Item(1)).empty());  // a title slide, not shown there
  EXPECT_TRUE(Boxes(pres->Slides()->Item(4)).empty());  // the closing slide
  // The boxes are expected in footer, date, slide-number order, which is the order the indices
  // below rely on.
  const auto second = Boxes(pres->Slides()->Item(2));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].text, "Acme");
  EXPECT_FLOAT_EQ(second[0].left, footer->Left());
  EXPECT_FLOAT_EQ(second[0].top, footer->Top());
  EXPECT_FLOAT_EQ(second[0].width, footer->Width());
  EXPECT_EQ(second[0].font, "Courier New");
  EXPECT_EQ(second[0].size, 10.0f);
  EXPECT_TRUE(second[0].bold);
  EXPECT_EQ(second[0].color, ppt::RGB(200, 0, 0));
  EXPECT_EQ(second[1].text, "Fixed day");
  EXPECT_FLOAT_EQ(second[1].left, Placeholder(master, ppt::ppPlaceholderDate)->Left());
  // Numbering starts at 5 (FirstSlideNumber), so the second slide shows 5 + 2 - 1 = 6.
  EXPECT_EQ(second[2].text, "6");
  EXPECT_FLOAT_EQ(second[2].left, Placeholder(master, ppt::ppPlaceholderSlideNumber)->Left());
  // A date in a format, without text of its own; slide 3's number is 7.
  const auto third = Boxes(pres->Slides()->Item(3));
  ASSERT_EQ(third.size(), 3u);
  // Only the length is checked, not the digits, so the assertion holds whatever day the conversion
  // formats.
  EXPECT_EQ(third[1].text.size(), 6u) << third[1].text;
  EXPECT_EQ(third[2].text, "7");

  // Display is off everywhere afterwards; progress: four slides, the closing one not stepped
  // in the pass but the total reached at the end.
  auto mhf = master->HeadersFooters();
  // All four flags are tested in one OR, so any single flag still on, on the master or on any
  // slide, fails the assertion.
  EXPECT_FALSE(mhf->Footer()->Visible() || mhf->DateAndTime()->Visible() ||
               mhf->SlideNumber()->Visible() || mhf->DisplayOnTitleSlide());
  for (int b = 1; b <= 4; ++b) {
    auto hf = pres->Slides()->Item(b)->HeadersFooters();
    EXPECT_FALSE(hf->Footer()->Visible() || hf->DateAndTime()->Visible() || hf->SlideNumber()->Visible()) << b;
  }
  // The begin message plus four progress steps make five events. Although slide 4 is skipped
  // during the pass, the last step still reads 4 of 4.
  EXPECT_EQ(client->events.back(), StatusText(core::SM_PROCESS_SLIDE_MASTER_SHAPE, 4, 4));
  EXPECT_EQ(client->events.size(), 5u);
}

// BuildFramePlan renumbers the working copy from 1, as the assertion after it shows. The boxes
// must still show the user's numbers, counted from 5.
TEST_F(Master, SlideNumberBoxesShowTheUsersNumbersAfterThePlanRenumbered) {
  core::gv_ProcOpt_TrailingProfessionalSlide = false;
  std::shared_ptr<ppt::Presentation> pres =
      ppt::DeckBuilder().FirstSlideNumber(5).Slide().Slide().Slide().Hidden().Slide().Build();
  for (int b = 1; b <= 4; ++b) pres->Slides()->Item(b)->HeadersFooters()->SlideNumber()->SetVisible(true);
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> shape;
  // The slide and shape arguments go in empty; only the plan's effect on the deck matters here.
  ASSERT_TRUE(converter->BuildFramePlan(pres, slide, shape));
  ASSERT_EQ(pres->PageSetup()->FirstSlideNumber(), 1) << "the working copy is numbered from 1";
  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));
  const std::vector<std::string> expected = {"5", "6", "7", "8"};
  for (int b = 1; b <= 4; ++b) {
    const auto boxes = Boxes(pres->Slides()->Item(b));
    ASSERT_EQ(boxes.size(), 1u) << b;
    EXPECT_EQ(boxes[0].text, expected[static_cast<size_t>(b - 1)]) << b;
  }
}

TEST_F(Master, MissingOrEmptyFieldsAddNoBoxAndNoMessage) {
  // An empty footer text combines with the two conditions set below, so each of the three fields
  // has nothing to show.
  auto pres = ppt::DeckBuilder().Slide().Slide().Footer("").Build();
  Placeholder(pres->SlideMaster(), ppt::ppPlaceholderSlideNumber)->Delete();
  for (auto slide : pres->Slides()) {
    auto hf = slide->HeadersFooters();
    hf->SlideNumber()->SetVisible(true);  // the master has no slide-number placeholder
    hf->DateAndTime()->SetVisible(true);  // neither a format nor a text
  }
  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));
  // No field produced a box, so every slide keeps zero shapes, and no error was reported.
  for (auto slide : pres->Slides()) EXPECT_EQ(slide->Shapes()->Count(), 0);
  EXPECT_TRUE(Errors().empty());
  // The cache keeps one unused entry ahead of the real records. That is why a size of 1 means no
  // lookup was stored here, and why a single lookup in the next test makes it 2.
  EXPECT_EQ(core::gv_PlaceholderCache.size(), 1u);  // nothing entered
}

TEST_F(Master, APlaceholderIsReadOnceAndMixedFontsLeaveTheBoxItsOwn) {
  auto pres = ppt::DeckBuilder().Slide().Build();
  auto footer = Placeholder(pres->SlideMaster(), ppt::ppPlaceholderFooter);
  auto range = footer->TextFrame()->TextRange();
  range->SetText("ab");
  // Characters takes a 1-based start and a length. The first character gets size 30 and the second
  // a different font name, so the range as a whole has a mixed size and a mixed name.
  range->Characters(1, 1)->Font()->SetSize(30);
  range->Characters(2, 1)->Font()->SetName("Courier New");

  const core::PlaceholderRecord first = converter->ms_GetPlaceholder(ppt::ppPlaceholderFooter, pres);
  EXPECT_EQ(first.Type, ppt::ppPlaceholderFooter);
  // Mixed values are recorded as 0 and an empty name, not as either character's value.
  EXPECT_EQ(first.Size, 0);
  EXPECT_EQ(first.FontName, "");
  footer->SetLeft(first.Left + 50);
  // The second lookup returns the cached Left even though the placeholder moved 50 points, so each
  // type is read from the master only once.
  EXPECT_EQ(converter->ms_GetPlaceholder(ppt::ppPlaceholderFooter, pres).Left, first.Left);
  EXPECT_EQ(core::gv_PlaceholderCache.size(), 2u);

  auto slide = pres->Slides()->Item(1);
  EXPECT_TRUE(converter->ms_AddMasterShape(first, slide, "Acme"));
  // A default-constructed record is refused: the call returns false and adds nothing, as the count
  // of 1 below confirms.
  EXPECT_FALSE(converter->ms_AddMasterShape(core::PlaceholderRecord{}, slide, "none"));
  ASSERT_EQ(slide->Shapes()->Count(), 1);
  auto font = slide->Shapes()->Item(1)->TextFrame()->TextRange()->Font();
  // The record's size 0 and empty name were not applied, so the new box keeps a positive size and
  // a font name of its own.
  EXPECT_GT(font->Size(), 0.0f);
  EXPECT_FALSE(font->Name().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Master, TheFooterBoxKeepsThePlaceholdersEastAsianAndComplexScriptFonts) {
  // A footer in Japanese or Hebrew draws with the fonts its placeholder names for them.
  auto pres = ppt::DeckBuilder().Slide().Build();
  auto font = Placeholder(pres->SlideMaster(), ppt::ppPlaceholderFooter)->TextFrame()->TextRange()->Font();
  font->SetNameFarEast("WenQuanYi Micro Hei Mono");
  font->SetNameComplexScript("Liberation Serif");
  // The record is taken after the two names are set, so it carries them into ms_AddMasterShape.
  const core::PlaceholderRecord record = converter->ms_GetPlaceholder(ppt::ppPlaceholderFooter, pres);
  auto slide = pres->Slides()->Item(1);
  ASSERT_TRUE(converter->ms_AddMasterShape(record, slide, "\u65E5\u672C \u05E9\u05DC\u05D5\u05DD"));
  auto boxFont = slide->Shapes()->Item(1)->TextFrame()->TextRange()->Font();
  EXPECT_EQ(boxFont->NameFarEast(), "WenQuanYi Micro Hei Mono");
  EXPECT_EQ(boxFont->NameComplexScript(), "Liberation Serif");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Master, DateFormatsByCode) {
  // tm_mon is zero-based (2 is March) and tm_year counts from 1900. tm_wday is set by hand to 2
  // (Tuesday) to agree with 5 March 2024, because the struct is passed as it stands.
  std::tm day{};
  day.tm_year = 2024 - 1900;
  day.tm_mon = 2;
  day.tm_mday = 5;
  day.tm_wday = 2;
  const struct {
    int32_t format;
    const char* text;
  } cases[] = {
      {ppt::ppDateTimeMdyy, "3/5/24"},
      {ppt::ppDateTimeMMMMdyyyy, "March 5, 2024"},
      {ppt::ppDateTimeddddMMMMddyyyy, "Tuesday, March 05, 2024"},
      {ppt::ppDateTimedMMMMyyyy, "030524"},
      {ppt::ppDateTimeHmm, "030524"},
  };
  // The first three codes spell the date out. The last two codes both give the same six digits:
  // month, day and two-digit year, each zero-padded.
  for (const auto& c : cases) EXPECT_EQ(core::FormatHeaderDate(c.format, day, "C"), c.text) << c.format;
}

TEST_F(Master, ATitleSlideIsOnlyOneWhoseMasterIsNamedTitleMaster) {
  // Both slides use the title layout. A master named "Title Master" exists and display on title
  // slides is off, yet both slides get the footer box, so the layout alone does not exclude a
  // slide.
  auto pres = ppt::DeckBuilder().Slide(ppt::ppLayoutTitle).Slide(ppt::ppLayoutTitle).Footer("Acme").Build();
  pres->AddTitleMaster()->SetName("Title Master");
  pres->SlideMaster()->HeadersFooters()->SetDisplayOnTitleSlide(false);
  ASSERT_TRUE(converter->ms_ConvertMasterSlides(pres));
  for (auto slide : pres->Slides()) EXPECT_EQ(Texts(slide), (std::vector<std::string>{"Acme"}));
}

// A presentation outside any application: its shapes can't go through the clipboard.
TEST_F(Master, ACopyThatFailsIsReportedOnceAndEndsTheStepOnlyForTheSlideMaster) {
  // The same failure is run twice. When the failing shape is on the slide master,
  // ms_ConvertMasterSlides returns false and the step ends. When it is on the title master, it
  // returns true. Either way, exactly one error naming ms_PropagateShape and one abend are
  // reported.
  for (const bool onSlideMaster : {true, false}) {
    SCOPED_TRACE(onSlideMaster ? "slide master" : "title master");
    client->events.clear();
    // State is reset inside the loop so the second run starts without the first run's events or
    // cached placeholders.
    core::ResetContentState();
    auto pres = std::make_shared<ppt::Presentation>();
    pres->Slides()->AddEmpty(1, ppt::ppLayoutBlank);
    pres->AddTitleMaster();
    // The two masters have different types, so each is converted to shared_ptr<SlideBase> so that
    // the conditional operator has one common type.
    AddText(onSlideMaster ? std::shared_ptr<ppt::SlideBase>(pres->SlideMaster())
                          : std::shared_ptr<ppt::SlideBase>(pres->TitleMaster()),
            "Company");
    EXPECT_EQ(converter->ms_ConvertMasterSlides(pres), !onSlideMaster);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Error in Conversion Engine (ms_PropagateShape)\r\n"), std::string::npos);
    EXPECT_EQ(Abends(), 1);
    // The title master's shape is gone whether or not it was copied.
    EXPECT_EQ(pres->TitleMaster()->Shapes()->Count(), 2);
    // Each presentation is closed before the next iteration builds its own.
    pres->Close();
  }
}

TEST_F(Master, PropagateMasterShapesCountsEachMasterOnItsOwnAndReturnsFalse) {
  auto pres = ppt::DeckBuilder().Slide(ppt::ppLayoutTitle).Slide().Footer("Acme").Build();
  pres->AddTitleMaster();
  AddText(pres->SlideMaster(), "Company");
  AddText(pres->TitleMaster(), "Welcome");
  // Called on its own, this step counts each master separately at 1 of 1, sends no begin message
  // and returns false. Slide 1 takes the title master's text and slide 2 the slide master's.
  EXPECT_FALSE(converter->ms_PropagateMasterShapes(pres));
  // Each slide keeps its footer placeholder and gets no footer box.
  EXPECT_EQ(Texts(pres->Slides()->Item(1)), (std::vector<std::string>{"Acme", "Welcome"}));
  EXPECT_EQ(Texts(pres->Slides()->Item(2)), (std::vector<std::string>{"Acme", "Company"}));
  EXPECT_EQ(client->events, (std::vector<std::string>{
                                StatusText(core::SM_PROCESS_SLIDE_MASTER_SHAPE, 1, 1),
                                StatusText(core::SM_PROCESS_TITLE_MASTER_SHAPE, 1, 1)}));
}

// ---- Hyperlink buttons ----------------------------------------------------------------------

struct ButtonSeen {
  // Depth at which the button was placed, the bounds of its hit shape, and text descriptions of
  // its click actions.
  uint16_t depth;
  int32_t left, top, right, bottom;  // points
  std::vector<std::string> actions;
};

// Adds to the base fixture a reset of the depth band counters, so gv_HyperlinkDepth starts at 5031
// in each test, and a fresh movie that TearDown deletes.
class Links : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    core::ResetBandCounters();
    converter->MovieHandle = swf::CreateMovie(-1);
    // A positive handle is required; TearDown deletes the movie only when the handle is nonzero.
    ASSERT_GT(converter->MovieHandle, 0);
  }
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
  }

  std::vector<ButtonSeen> Buttons() {
    // Closes the open frame so the pending button placements become part of the written movie.
    converter->AddFrame("", 0, nullptr);
    const std::string path = facade_tests::ScratchFolder("links") + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    const auto tags = swf::test::ReadMovieFile(path).tags;
    std::vector<ButtonSeen> out;
    // Each placement is matched to the button it places. The button's first record then gives the
    // shape whose bounds are used as the button's rectangle.
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(tags)) {
      for (const auto& button : swf::test::TagsOf<swf::DefineButton2>(tags)) {
        // Placements without a character id place nothing new and are skipped.
        if (!place.characterId || button.id != *place.characterId) continue;
        ButtonSeen seen{place.depth, 0, 0, 0, 0, {}};
        for (const auto& shape : swf::test::TagsOf<swf::DefineShape>(tags)) {
          if (shape.id != button.records.at(0).characterId) continue;
          // Bounds are stored in twips, 20 per point. Integer division truncates, so 2010 twips
          // gives 100 points.
          seen.left = shape.bounds.xMin.Get() / 20, seen.right = shape.bounds.xMax.Get() / 20;
          seen.top = shape.bounds.yMin.Get() / 20, seen.bottom = shape.bounds.yMax.Get() / 20;
        }
        // Only the button's first action record is described; the expected lists show it holds the
        // click actions.
        seen.actions = swf::test::Describe(button.actions.at(0).actions);
        out.push_back(seen);
      }
    }
    return out;
  }
};

std::vector<std::string> Opens(const std::string& url, const std::string& window) {
  // A link button first stops all sounds, then calls GetUrl with the address and a target window.
  return {"StopSounds", "GetUrl " + url + " | " + window};
}

TEST_F(Links, ShapeAndTextLinksBecomeButtonsOverTheShapeInConsecutiveDepths) {
  ppt::DeckBuilder deck;
  // The right edge is 100.5 + 200 = 300.5 and the bottom is 40 + 50.5 = 90.5, so three of the four
  // edges fall on halves for the rounding check below.
  deck.Rectangle(100.5f, 40, 200, 50.5f).Link("http://example.com/a");
  auto page = deck.LastShape();
  deck.TextBox("Run the quiz", 10, 300, 120, 30);
  auto text = deck.LastShape();
  text->TextFrame()->TextRange()->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->SetAddress(
      "javascript:go(1)");
  // This shape has a link on the shape and another on its text. Its button uses the shape's
  // "JavaScript:stop()", so the shape link wins.
  deck.Rectangle(400, 400, 50, 50).Link("JavaScript:stop()");
  auto both = deck.LastShape();
  both->TextFrame()->TextRange()->SetText("text link loses");
  both->TextFrame()->TextRange()->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->SetAddress(
      "http://example.com/text");
  // A link on a few words of the text: the text as a whole has mixed actions.
  deck.TextBox("Text link: example.com/run and more", 10, 400, 300, 30);
  auto words = deck.LastShape();
  // Characters(12, 15) starts after the 11 characters of "Text link: " and covers the 15
  // characters of "example.com/run". The button still covers the whole shape.
  words->TextFrame()->TextRange()->Characters(12, 15)->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->SetAddress(
      "https://example.com/run");

  // Each call returns true. Four buttons move the next free depth from 5031 to 5035.
  for (auto shape : {page, text, both, words}) EXPECT_TRUE(converter->AddHyperlinkButton(shape));
  EXPECT_EQ(core::gv_HyperlinkDepth, 5035);
  const auto buttons = Buttons();
  ASSERT_EQ(buttons.size(), 4u);
  auto rectangle = [](const ButtonSeen& b) { return std::vector<int32_t>({b.left, b.top, b.right, b.bottom}); };
  auto shapeRectangle = [](const std::shared_ptr<ppt::Shape>& s) {
    return std::vector<int32_t>({vb::CLng(s->Left()), vb::CLng(s->Top()), vb::CLng(s->Left() + s->Width()),
                                 vb::CLng(s->Top() + s->Height())});
  };
  EXPECT_EQ(buttons[0].depth, 5031);
  EXPECT_EQ(rectangle(buttons[0]), std::vector<int32_t>({100, 40, 300, 90}));  // 100.5 and 90.5 go to even
  // Web addresses use the address itself as the window name, while javascript: links in either
  // letter case open in "_self".
  EXPECT_EQ(buttons[0].actions, Opens("http://example.com/a", "http://example.com/a"));
  EXPECT_EQ(buttons[1].depth, 5032);
  EXPECT_EQ(rectangle(buttons[1]), shapeRectangle(text));
  // The text's link is used when the shape has none, and the button spans the whole text box.
  EXPECT_EQ(buttons[1].actions, Opens("javascript:go(1)", "_self"));
  EXPECT_EQ(buttons[2].depth, 5033);
  EXPECT_EQ(buttons[2].actions, Opens("JavaScript:stop()", "_self"));
  EXPECT_EQ(buttons[3].depth, 5034);
  EXPECT_EQ(rectangle(buttons[3]), shapeRectangle(words));
  EXPECT_EQ(buttons[3].actions, Opens("https://example.com/run", "https://example.com/run"));
  EXPECT_TRUE(Errors().empty());
}

// Only the first four addresses get a button. For every other address the call still returns true
// and reports no error, but the depth does not move.
TEST_F(Links, OnlyLinksThatAWebPageMayFollowGetAButton) {
  const struct {
    const char* address;
    bool button;
  } cases[] = {
      {"https://example.com/x?a=b:c", true},
      {"ftp://example.com/file", true},
      {"mailto:someone@example.com", true},
      {"notes/page2.html", true},
      {"FSCommand:quit", false},
      {"fscommand:exec", false},
      {"asfunction:_root.go", false},
      {"file:///etc/passwd", false},
      {"C:\\Documents\\plan.doc", false},
      {"\\\\server\\share\\plan.doc", false},
      {"//server/share/plan.doc", false},
      {"vbscript:msgbox(1)", false},
      {"data:text/html,<script>1</script>", false},
      {"event:press", false},
      {"_level1", false},
      {" javascript:go()", false},
      {"http://example.com/\x01", false},
  };
  ppt::DeckBuilder deck;
  for (const auto& c : cases) {
    deck.Rectangle(0, 0, 10, 10).Link(c.address);
    auto shape = deck.LastShape();
    // The depth step is measured per case, so each address's outcome is checked apart from the
    // ones before it.
    const int32_t before = core::gv_HyperlinkDepth;
    EXPECT_TRUE(converter->AddHyperlinkButton(shape));
    EXPECT_EQ(core::gv_HyperlinkDepth - before, c.button ? 1 : 0) << c.address;
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Links, ShapesWithoutAUsableLinkGetNoButton) {
  ppt::DeckBuilder deck;
  deck.Rectangle(0, 0, 10, 10);
  auto plain = deck.LastShape();
  deck.Rectangle(0, 0, 10, 10);
  auto subOnly = deck.LastShape();
  // This shape has a hyperlink action with only a sub-address (a slide within the deck), which
  // gives no button.
  subOnly->ActionSettings()->Item(ppt::ppMouseClick)->SetAction(ppt::ppActionHyperlink);
  subOnly->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->SetSubAddress("3");
  // Two rectangles are grouped, and the link is set on the group as the last shape.
  deck.Rectangle(0, 0, 10, 10).Rectangle(20, 0, 10, 10).Group(2).Link("http://example.com/");
  auto group = deck.LastShape();
  deck.Rectangle(0, 0, 10, 10).Link("http://example.com/");
  auto hoverOnly = deck.LastShape();
  hoverOnly->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->Delete();
  hoverOnly->ActionSettings()->Item(ppt::ppMouseOver)->Hyperlink()->SetAddress("http://example.com/");

  EXPECT_TRUE(converter->AddHyperlinkButton(plain));
  EXPECT_TRUE(converter->AddHyperlinkButton(subOnly));
  // Of these four shapes, only the group is refused with false; the others return true without a
  // button, leaving the depth at its starting 5031.
  EXPECT_FALSE(converter->AddHyperlinkButton(group));
  EXPECT_TRUE(converter->AddHyperlinkButton(hoverOnly));
  EXPECT_EQ(core::gv_HyperlinkDepth, 5031);
  EXPECT_TRUE(Buttons().empty());
}

TEST_F(Links, AFullBandRefusesTheButtonWithOneReport) {
  const auto& band = core::BandInfo(core::DepthBand::Hyperlink);
  // Setting the depth to the band's limit makes the next button not fit.
  core::gv_HyperlinkDepth = band.Limit;
  ppt::DeckBuilder deck;
  deck.Rectangle(0, 0, 10, 10).Link("http://example.com/");
  auto shape = deck.LastShape();
  EXPECT_FALSE(converter->AddHyperlinkButton(shape));
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Abends(), 1);
  // A refused button reports one error with an abend and leaves the depth where it was.
  EXPECT_EQ(core::gv_HyperlinkDepth, band.Limit);
  EXPECT_TRUE(Buttons().empty());
}

// In the player: clicking the button runs its JavaScript link in the hosting page.
TEST_F(Links, MovieClickRunsTheLinkInThePage) {
  const std::string dir = movie::MovieDir();
  // Without a movie directory the test is skipped. Otherwise it writes a movie and a steps file
  // for a separate player run.
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks";
  ppt::DeckBuilder deck;
  deck.Rectangle(100, 100, 200, 100).Link("javascript:window.__quillon.traces.push('clicked')");
  auto shape = deck.LastShape();
  ASSERT_TRUE(converter->AddHyperlinkButton(shape));
  // The stop action keeps playback on the button's frame.
  converter->BufferFrameAction(swf::ActionStop());
  converter->AddFrame("", 0, nullptr);
  swf::WriteMovie(converter->MovieHandle, dir + "/hyperlink.swf", 720, 540, 12);
  // The click point (200, 150) lies inside the rectangle spanning 100 to 300 across and 100 to 200
  // down.
  movie::Steps().WaitFrames(2).Click(200, 150).Trace("clicked").Write(dir + "/hyperlink.steps.json");
}

}  // namespace
