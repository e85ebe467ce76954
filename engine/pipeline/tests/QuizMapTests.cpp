// Quiz-slide preparation, the frame-map file and the slide backgrounds, on small decks whose
// quiz tags are read and written by the real tag objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/Jpeg.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"
#include "tags/Ovra.h"
#include "tags/OvraSlide.h"
#include "tests/movie/MovieDir.h"

namespace {

using core::Converter;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// These slide-tag texts give the quiz slide kinds 1 to 3, the only kinds PrepareSlideShapes passes
// on to the quiz step. SHAPE_TYPE 3 and 4 mark the two feedback kinds, which the tests expect
// removed or kept depending on the slide's kind.
const std::string kQuestionSlide = "(SLIDE_TYPE=1;)";
const std::string kCorrectSlide = "(SLIDE_TYPE=2;)";
const std::string kWrongSlide = "(SLIDE_TYPE=3;)";
const std::string kShowIfCorrect = "(SHAPE_TYPE=3;)";
const std::string kShowIfIncorrect = "(SHAPE_TYPE=4;)";

// Builds a question shape tag with fields separated by ';' and closed by ')'. For example,
// QuestionTag(4, 0, 2) gives Q_NBR=4, Q_ATTEMPTS=2 and Q_REV_ST=0, and the question number 4 shows
// up in the map record checked further down.
std::string QuestionTag(int number, int reviewStart = 2, int attempts = 3) {
  return "(SHAPE_TYPE=1;Q_NBR=" + std::to_string(number) + ";Q_VER=2;Q_ATTEMPTS=" +
         std::to_string(attempts) + ";Q_TEXT=stored text;Q_REV_ST=" + std::to_string(reviewStart) +
         ";Q_REV_END=5;)";
}
// The choice text goes into C_QTEXT unescaped, so a text such as "SHAPE_TYPE=3" or "C_GUID={x}"
// tests that only the parsed field counts, not a substring. C_GUID is empty by default, which
// leaves the GUID for the conversion to assign.
std::string ChoiceTag(int number, bool correct, const std::string& text = "a choice",
                      const std::string& guid = "") {
  return "(SHAPE_TYPE=2;C_QNBR=" + std::to_string(number) + ";C_QVER=2;C_QTEXT=" + text +
         ";C_IS_CORRECT=" + (correct ? "True" : "False") + ";C_GUID=" + guid + ";)";
}

// Matches one upper-case hex GUID in braces, grouped 8-4-4-4-12. With regex_match the whole string
// must be exactly one GUID, with nothing around it.
const std::regex kGuid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");

// Keeps the slide's shape order, so comparisons check both which shapes survive and the order they
// are in.
std::vector<std::string> ShapeNames(const std::shared_ptr<ppt::Slide>& slide) {
  std::vector<std::string> names;
  for (auto shape : slide->Shapes()) names.push_back(shape->Name());
  return names;
}

// Follows the mouse-click action setting to its hyperlink address. A shape given no link reads
// back "", as the question shape does in the GUID test.
std::string ClickAddress(const std::shared_ptr<ppt::Shape>& shape) {
  return shape->ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->Address();
}

// Every test starts from freshly reset engine, pipeline and initial-task state, a new running
// application and new tag objects. Its scratch folder is "quizmap".
class QuizMap : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::ResetInitialTasksState();
    // The running application is reset before it is fetched, so each test works against a new
    // application object.
    ppt::Application::ResetRunning();
    app = ppt::Application::Running();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    // Once advised, every event the converter raises lands in client->events, and tests compare
    // those to exact texts. An empty list means nothing was reported.
    converter->Events.Advise(client);
    shapeTags = std::make_shared<ovra::Ovra>();
    slideTags = std::make_shared<ovra::OvraSlide>();
    folder = facade_tests::ScratchFolder("quizmap");
  }
  void TearDown() override {
    // Frees a movie that a test created with swf::CreateMovie. std::exchange zeroes the handle in
    // the same step, so the same movie is never deleted a second time.
    if (converter->MovieHandle != 0) swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
    ppt::Application::ResetRunning();
  }

  // Runs the slide loop's quiz step over every shape of a quiz slide, as the driver does.
  void PrepareSlideShapes(const std::shared_ptr<ppt::Slide>& slide, int32_t ordinal) {
    // The slide tag object is pointed at the slide and loads its tags before the type check. Any
    // slide whose type is not 1 to 3, including an untagged one, is left untouched.
    std::shared_ptr<ovra::IOvraSlide> tags = slideTags;
    tags->SetSlide(slide);
    tags->GetTags();
    if (tags->SlideType() < 1 || tags->SlideType() > 3) return;
    // The shapes are copied into a vector first because PrepareQuizShape deletes feedback shapes,
    // as the feedback-slide test shows, and the live collection would shift under the loop.
    std::vector<std::shared_ptr<ppt::Shape>> shapes;
    for (auto shape : slide->Shapes()) shapes.push_back(shape);
    // An ASSERT inside this void helper ends only the helper, not the test. The ordinal is the
    // visible slide number, and it reappears as the first argument of Choice_OnClick in the choice
    // click addresses.
    for (auto shape : shapes) ASSERT_TRUE(converter->PrepareQuizShape(shape, shapeTags, tags, ordinal));
  }

  // The frame-map file written by `write`, read back as bytes.
  std::string MapFileBytes(const std::function<void(std::shared_ptr<common::FileIO>&)>& write) {
    auto map = std::make_shared<common::FileIO>();
    const std::string path = folder + "map.txt";
    EXPECT_TRUE(map->CreateNewFile(path));
    write(map);
    map->CloseFile();
    vb::Bytes bytes = facade_tests::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }

  std::shared_ptr<ppt::Application> app;
  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::shared_ptr<ovra::IOvra> shapeTags;
  std::shared_ptr<ovra::IOvraSlide> slideTags;
  std::string folder;
};

// ---- Quiz slides ------------------------------------------------------------------------

TEST_F(QuizMap, QuizSlidesLoseTheFeedbackTheyMustNotShowAndQuestionsGetAGuid) {
  // Shapes are named s1, s2 and so on in tag order. The remaining list is compared by order
  // against slide 1 after the pass.
  struct Case {
    std::vector<std::string> tags;       // "" for an untagged shape
    std::vector<std::string> remaining;  // names after PrepareQuizSlides
  };
  // Case 1: a single show-if-correct shape between untagged ones goes. Case 2: two adjacent
  // feedback shapes both go, although the second moves into the first one's position when the
  // first is deleted. Case 3: every feedback shape goes, whatever lies between them.
  const std::vector<Case> cases = {
      {{"", kShowIfCorrect, ""}, {"s1", "s3"}},
      {{kShowIfCorrect, kShowIfIncorrect, ""}, {"s3"}},  // neighbours: the position is seen again
      {{kShowIfCorrect, "", kShowIfIncorrect, kShowIfCorrect}, {"s2"}},  // every one of them
      // Tag texts that merely hold the item elsewhere are no feedback shapes.
      {{ChoiceTag(1, false, "SHAPE_TYPE=3"), QuestionTag(1) + "SHAPE_TYPE=4"}, {"s1", "s2"}},
  };
  // Each case builds three slides: the question slide with the case's shapes, then a
  // correct-answer slide and a wrong-answer slide, each holding one feedback shape of each kind.
  for (const Case& c : cases) {
    ppt::DeckBuilder deck(app);
    deck.Slide().SlideTag("MARV_TAGS", kQuestionSlide);
    for (size_t i = 0; i < c.tags.size(); ++i) {
      deck.TextBox("shape").Name("s" + std::to_string(i + 1));
      if (!c.tags[i].empty()) deck.ShapeTag("MARV_TAGS", c.tags[i]);
    }
    deck.Slide().SlideTag("MARV_TAGS", kCorrectSlide)
        .TextBox("wrong").Name("wrong").ShapeTag("MARV_TAGS", kShowIfIncorrect)
        .TextBox("kept").Name("kept").ShapeTag("MARV_TAGS", kShowIfCorrect);
    deck.Slide().SlideTag("MARV_TAGS", kWrongSlide)
        .TextBox("kept").Name("kept").ShapeTag("MARV_TAGS", kShowIfIncorrect)
        .TextBox("right").Name("right").ShapeTag("MARV_TAGS", kShowIfCorrect);
    auto pres = deck.Build();
    // A single pass over the whole presentation strips feedback from the question slide, strips
    // the other kind's feedback from each feedback slide, and tags the question slide with
    // QUESTION_GUID.
    ASSERT_TRUE(converter->PrepareQuizSlides(pres, slideTags));
    EXPECT_EQ(ShapeNames(pres->Slides()->Item(1)), c.remaining);
    EXPECT_TRUE(std::regex_match(pres->Slides()->Item(1)->Tags()->Item("QUESTION_GUID"), kGuid));
    // Feedback slides keep the feedback of their own kind, and get no question GUID.
    EXPECT_EQ(ShapeNames(pres->Slides()->Item(2)), std::vector<std::string>{"kept"});
    EXPECT_EQ(ShapeNames(pres->Slides()->Item(3)), std::vector<std::string>{"kept"});
    EXPECT_EQ(pres->Slides()->Item(2)->Tags()->Item("QUESTION_GUID"), "");
  }
  // A successful pass reports nothing at all: no status and no error.
  EXPECT_TRUE(client->events.empty());
}

TEST_F(QuizMap, ChoicesOfAQuestionSlideGetNewGuidsAndClickAddressesEachConversion) {
  ppt::DeckBuilder deck(app);
  // A hidden slide and a plain slide come before the question slide, so its PowerPoint index is 3
  // while its visible ordinal is 2. "Yes" carries an extra tag ahead of MARV_TAGS, and its choice
  // text holds braces.
  deck.Slide().Hidden().Slide().Slide().SlideTag("MARV_TAGS", kQuestionSlide)
      .TextBox("Which?").ShapeTag("MARV_TAGS", QuestionTag(7))
      .TextBox("Yes").ShapeTag("Other", "x").ShapeTag("MARV_TAGS", ChoiceTag(7, true, "Yes {x}"))
      .TextBox("No").ShapeTag("MARV_TAGS", ChoiceTag(7, false))
      .TextBox("third feedback").ShapeTag("MARV_TAGS", kShowIfCorrect)
      .TextBox("fourth feedback").ShapeTag("MARV_TAGS", kShowIfIncorrect)
      .TextBox("fifth feedback").ShapeTag("MARV_TAGS", kShowIfIncorrect);
  auto pres = deck.Build();
  auto slide = pres->Slides()->Item(3);

  std::vector<std::string> seen;
  // The same deck is converted twice. Each run must mint fresh GUIDs, and all six collected (one
  // question and two choices per run) must be distinct.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(converter->PrepareQuizSlides(pres, slideTags));
    PrepareSlideShapes(slide, 2);  // PowerPoint's slide 3, the second visible one
    // Only the question, "Yes" and "No" remain, because all three feedback shapes were removed.
    ASSERT_EQ(slide->Shapes()->Count(), 3);  // every feedback shape is gone
    // The question number comes from Q_NBR=7 in the question shape's tag.
    EXPECT_EQ(converter->ActionBuffer.QuestionNumber, 7);
    const std::string question = slide->Tags()->Item("QUESTION_GUID");
    ASSERT_TRUE(std::regex_match(question, kGuid));
    seen.push_back(question);
    EXPECT_EQ(ClickAddress(slide->Shapes()->Item(1)), "");
    for (int j = 2; j <= 3; ++j) {
      auto choice = slide->Shapes()->Item(j);
      const std::string tag = choice->Tags()->Item("MARV_TAGS");
      std::smatch guid;
      // The GUID is taken from C_GUID as the last field before ";)", which the conversion writes.
      // Anchoring at the end keeps the "{x" inside the text "Yes {x}" from matching.
      ASSERT_TRUE(std::regex_search(tag, guid, std::regex("C_GUID=(\\{[^}]*\\});\\)$"))) << tag;
      ASSERT_TRUE(std::regex_match(guid[1].str(), kGuid));
      seen.push_back(guid[1]);
      // The address passes, in order, the visible ordinal (2), the slide's question GUID and this
      // choice's GUID, each GUID in single quotes.
      EXPECT_EQ(ClickAddress(choice), "javascript:if(window.Choice_OnClick!=null)Choice_OnClick(2, '" +
                                          question + "', '" + guid[1].str() + "');");
    }
    // Tag names read back in upper case. The other tag is still first after MARV_TAGS was
    // rewritten.
    EXPECT_EQ(slide->Shapes()->Item(2)->Tags()->Name(1), "OTHER");  // the tag kept its place
  }
  // unique returns end only when sorting left no two equal neighbours, which means every GUID was
  // distinct.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_TRUE(client->events.empty());
}

TEST_F(QuizMap, FeedbackSlidesKeepOnlyTheFeedbackOfTheirKind) {
  struct Case {
    std::string slideTag;
    std::vector<std::string> remaining;
  };
  // Correct slides keep the show-if-correct shape and wrong slides keep the show-if-incorrect one.
  // An untagged slide fails the type check in PrepareSlideShapes, so all three of its shapes stay.
  for (const Case& c : std::vector<Case>{{kCorrectSlide, {"choice", "correct"}},
                                         {kWrongSlide, {"choice", "incorrect"}},
                                         {"", {"choice", "correct", "incorrect"}}}) {
    ppt::DeckBuilder deck(app);
    deck.Slide();
    if (!c.slideTag.empty()) deck.SlideTag("MARV_TAGS", c.slideTag);
    // The choice carries an authored link, so the checks below can show that a choice on a
    // feedback slide or an untagged slide is left alone.
    deck.TextBox("c").Name("choice").ShapeTag("MARV_TAGS", ChoiceTag(1, true)).Link("https://example.com/")
        .TextBox("+").Name("correct").ShapeTag("MARV_TAGS", kShowIfCorrect)
        .TextBox("-").Name("incorrect").ShapeTag("MARV_TAGS", kShowIfIncorrect);
    auto slide = deck.LastSlide();
    PrepareSlideShapes(slide, 1);
    EXPECT_EQ(ShapeNames(slide), c.remaining) << c.slideTag;
    // A choice off a question slide keeps its link and its tag as authored.
    EXPECT_EQ(ClickAddress(slide->Shapes()->Item(1)), "https://example.com/");
    EXPECT_EQ(slide->Shapes()->Item(1)->Tags()->Item("MARV_TAGS"), ChoiceTag(1, true));
  }
}

// Null tag objects make each call fail. That produces four events for two calls: the first call
// reports its error and then the abend status, and the second reports its own error as the third
// event.
TEST_F(QuizMap, QuizStepsReportAMissingTagObjectOnceAndStop) {
  auto pres = ppt::DeckBuilder(app).Slide().TextBox("x").Build();
  std::shared_ptr<ovra::IOvraSlide> noSlideTags;
  std::shared_ptr<ovra::IOvra> noShapeTags;
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  EXPECT_FALSE(converter->PrepareQuizSlides(pres, noSlideTags));
  EXPECT_FALSE(converter->PrepareQuizShape(shape, noShapeTags, slideTags, 1));
  ASSERT_EQ(client->events.size(), 4u);
  EXPECT_EQ(client->events[0], "Error 0x0000005B No slide tag object is set.");
  EXPECT_EQ(client->events[1], StatusText(core::SM_CONVERSION_ABEND, 0, 0));
  EXPECT_EQ(client->events[2], "Error 0x0000005B No shape tag object is set.");
}

// ---- Frame-map file -----------------------------------------------------------------------

TEST_F(QuizMap, HeaderRecordCarriesAudioFinalExamAndFrameRate) {
  struct Case {
    bool audio, exam;
    int16_t rate;
    std::string expected;
  };
  // Fields are joined by '~' and the record ends with a backquote. For audio true, exam true and
  // rate 12, the record is "0~1~1~12~`". A false exam writes an empty field, whereas a false audio
  // writes 0.
  for (const Case& c : std::vector<Case>{{true, true, 12, "0~1~1~12~`"}, {false, false, 12, "0~0~~12~`"},
                                         {false, true, 30, "0~0~1~30~`"}}) {
    core::gv_PresentationHasAudio = c.audio;
    core::gv_IsFinalExam = c.exam;
    core::gv_SWFFrameRate = c.rate;
    EXPECT_EQ(MapFileBytes([&](auto& map) { EXPECT_TRUE(converter->WriteFirstMapRecord(map)); }),
              c.expected);
  }
  // A FileIO that was never opened makes the write raise EM_UNEXPECTED_ERROR. rfind(…, 0) == 0 is
  // a starts-with test on the description.
  std::shared_ptr<common::FileIO> closed = std::make_shared<common::FileIO>();
  try {
    converter->WriteFirstMapRecord(closed);
    ADD_FAILURE() << "a record that can't be written must raise";
  } catch (const vb::ErrObject& error) {
    EXPECT_EQ(error.Number, core::EM_UNEXPECTED_ERROR);
    EXPECT_EQ(error.Description.rfind("Unexpected error writing first record to Swf Map File 75", 0), 0u)
        << error.Description;
  }
}

TEST_F(QuizMap, SlideRecordWithoutQuizShapes) {
  core::gv_SlideStartFrame = 40;
  core::gv_SlideEndFrame = 75;
  core::gv_ConversionFileName = "kq123456.SWF";
  auto slide = ppt::DeckBuilder(app).Slide().Title("Agenda").TextBox("body").LastSlide();
  std::string bytes = MapFileBytes([&](auto& map) {
    converter->WriteSwfMapData(slide, shapeTags, map, 2, "", false, 0);
  });
  // Some numeric fields carry a leading space, as in " 2" and " 40". The picture name is built
  // from the slide number (Slide2.jpg), and the fourth field is the final argument, 0 here.
  EXPECT_EQ(bytes, " 2~ 40~ 75~ 0~Agenda~Slide2.jpg~~kq123456.SWF~~~0~~0~0~0~0~0~ 0~`");

  // With independent audio a slide with sound names its audio movie.
  core::gv_AudioType = ovra::AT_INDEPENDENT_AUDIO;
  // With independent audio and the sound flag set, the record adds "Slide3.swf", puts 81 in the
  // fourth field and sets a later flag field to 1.
  bytes = MapFileBytes([&](auto& map) {
    converter->WriteSwfMapData(slide, shapeTags, map, 3, "", true, 81);
  });
  EXPECT_EQ(bytes, " 3~ 40~ 75~ 81~Agenda~Slide3.jpg~~kq123456.SWF~Slide3.swf~~0~~0~0~0~1~0~ 0~`");
  EXPECT_TRUE(client->events.empty());
}

// The title keeps é as the single byte 0xE9 and doubles the apostrophe, but keeps its backquote.
// The question text loses its '~'. Choice texts come from the shapes, so "no guid" is written,
// while each GUID comes from the C_GUID field; the fake C_GUID inside a text therefore gives an
// empty GUID.
TEST_F(QuizMap, QuizSlideRecordCleansItsTextsAndFindsEveryChoiceGuid) {
  core::gv_SlideStartFrame = 5;
  core::gv_SlideEndFrame = 9;
  core::gv_ConversionFileName = "kq1.SWF";
  const std::string g1 = "{11111111-2222-3333-4444-555555555555}";
  const std::string g2 = "{AAAAAAAA-2222-3333-4444-555555555555}";
  auto slide = ppt::DeckBuilder(app)
                   .Slide()
                   .Placeholder(ppt::ppPlaceholderTitle, "It's caf\xC3\xA9`")
                   .Notes("Say #1\r\nthen caf\xC3\xA9 ~`\rend")
                   .TextBox("Pick ~one's")
                   .ShapeTag("MARV_TAGS", QuestionTag(4, 0, 2))
                   .TextBox("A {b}~")
                   .ShapeTag("MARV_TAGS", ChoiceTag(4, true, "A {b}~", g1))
                   .TextBox("no guid")
                   .ShapeTag("MARV_TAGS", ChoiceTag(4, false, "C_GUID={x}"))
                   .TextBox("B")
                   .ShapeTag("MARV_TAGS", ChoiceTag(4, true, "B", g2))
                   .LastSlide();
  std::string bytes = MapFileBytes([&](auto& map) {
    converter->WriteSwfMapData(slide, shapeTags, map, 1, "{Q}", false, 0);
  });
  EXPECT_TRUE(client->events.empty()) << client->events.front();
  // The model keeps a CR LF typed into a text as one CR; the lone CRs stay.
  const std::string cleanNotes = "Say 1\rthen caf  `\rend";
  EXPECT_EQ(bytes, std::string(" 1~ 5~ 9~ 0~It''s caf\xE9`~Slide1.jpg~") + cleanNotes +
                       "~kq1.SWF~~{Q}~ 4~Pick one''s~ 2~-1~ 4~0~ 2~ 3~"
                       "A {b}~" + g1 + "~no guid~~B~" + g2 + "~`");
}

// Without a shape tag object nothing reaches the file. The single error event names
// WriteSwfMapData.
TEST_F(QuizMap, SlideRecordThatFailsIsReportedAndNotWritten) {
  auto slide = ppt::DeckBuilder(app).Slide().Title("T").LastSlide();
  std::shared_ptr<ovra::IOvra> noTags;
  std::string bytes = MapFileBytes([&](auto& map) {
    converter->WriteSwfMapData(slide, noTags, map, 1, "", false, 0);
  });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(client->events, (std::vector<std::string>{"Error 0x0000005B WriteSwfMapData - No shape tag object is set."}));
}

// A centre title wins over a plain title. Among two plain titles the last one's text is used, a
// body placeholder gives "", and '~' is dropped, so "Centre~d" becomes "Centred".
TEST_F(QuizMap, TitlePrefersTheCentreTitle) {
  struct Case {
    std::vector<std::pair<int32_t, std::string>> placeholders;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{ppt::ppPlaceholderTitle, "Plain"}, {ppt::ppPlaceholderCenterTitle, "Centre~d"}}, "Centred"},
      {{{ppt::ppPlaceholderTitle, "First"}, {ppt::ppPlaceholderTitle, "Last\r\nline"}}, "Last line"},
      {{{ppt::ppPlaceholderBody, "Body"}}, ""},
  };
  for (const Case& c : cases) {
    ppt::DeckBuilder deck(app);
    deck.Slide().TextBox("not a placeholder");
    for (const auto& [type, text] : c.placeholders) deck.Placeholder(type, text);
    auto slide = deck.LastSlide();
    std::string title = converter->GetTitle(slide);
    // The model may keep CR LF as one paragraph break; a break must not reach the title.
    EXPECT_EQ(std::regex_replace(title, std::regex("\r"), " "), c.expected);
  }
}

// ---- Slide backgrounds ----------------------------------------------------------------------

class Backgrounds : public QuizMap {
 protected:
  // The stage is 160 by 120, the same size as the decks built here, so picture pixels line up with
  // slide points.
  void SetUp() override {
    QuizMap::SetUp();
    converter->SetStageWidth(160);
    converter->SetStageHeight(120);
    core::gv_BgOptSampleSize = 15;
  }
  // One slide per colour; a colour of -1 is a busy slide of many coloured rectangles.
  std::shared_ptr<ppt::Presentation> Deck(const std::vector<int32_t>& colours, int hiddenAt = 0) {
    // A busy slide is white with 48 rectangles, each 14 by 14, on a 20-point grid of 8 columns and
    // 6 rows (r % 8 across, r / 8 down). Each rectangle gets a different colour. hiddenAt is
    // 1-based, and 0 hides nothing.
    ppt::DeckBuilder deck(app);
    deck.Size(160, 120);
    for (size_t i = 0; i < colours.size(); ++i) {
      deck.Slide().BackgroundColor(colours[i] < 0 ? ppt::RGB(255, 255, 255) : colours[i]);
      if (colours[i] < 0) {
        for (int r = 0; r < 48; ++r) {
          deck.Rectangle(static_cast<float>(r % 8) * 20, static_cast<float>(r / 8) * 20, 14, 14,
                         ppt::RGB(r * 5, 255 - r * 5, (r * 37) % 256));
        }
      }
      if (static_cast<int>(i) + 1 == hiddenAt) deck.Hidden();
    }
    return deck.Build();
  }
};

TEST_F(Backgrounds, MatchingPicturesAreKeptOnceWhenOptimising) {
  const int32_t red = ppt::RGB(255, 0, 0), busy = -1;
  struct Case {
    bool optimise;
    std::vector<bool> ownPicture;  // per visible slide
  };
  // Visible slides are 1, 2, 4, 5 and 6: red, red, red, busy, busy. With optimisation, slides 2
  // and 4 match the last kept red picture and slide 6 matches busy slide 5. Without it, every
  // slide keeps its own picture.
  for (const Case& c : std::vector<Case>{{true, {true, false, false, true, false}},
                                         {false, {true, true, true, true, true}}}) {
    core::ResetPipelineState();
    core::ResetWorkFiles();
    client->events.clear();
    core::gv_BackgroundOptimization = c.optimise;
    core::gv_ProcOpt_TrailingProfessionalSlide = true;
    // Slide 3 is hidden; the last slide stands for the trailing slide.
    auto pres = Deck({red, red, busy, red, busy, busy}, 3);
    ASSERT_TRUE(converter->SnapshotSlideBackgrounds(pres));
    EXPECT_EQ(pres->Slides()->Count(), 6);  // every pasted copy is gone

    ASSERT_EQ(core::gv_BackgroundFiles.size(), 6u);
    // Entry 0 is left empty, and entries 1 to 5 belong to the visible slides in order.
    EXPECT_EQ(core::gv_BackgroundFiles[0], "");
    for (size_t k = 1; k <= 5; ++k) {
      const std::string& entry = core::gv_BackgroundFiles[k];
      EXPECT_EQ(!entry.empty(), c.ownPicture[k - 1]) << k;
      if (!entry.empty()) {
        EXPECT_EQ(entry.rfind(core::gv_TempFolder, 0), 0u);
        EXPECT_TRUE(entry.ends_with(".jpg"));
        EXPECT_TRUE(std::filesystem::file_size(entry) > 0);
      }
    }
    EXPECT_EQ(core::gv_WorkFiles.size(), 6u);  // each picture is a work file, also the matching
    // Progress is one begin status for 5 slides, then one status per visible slide, from 1 of 5 to
    // 5 of 5.
    std::vector<std::string> expected{StatusText(core::SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS, 0, 5)};
    for (int i = 1; i <= 5; ++i) expected.push_back(StatusText(core::SM_PROCESSING_SLIDE_BACKGROUNDS, i, 5));
    EXPECT_EQ(client->events, expected);
  }
}

TEST_F(Backgrounds, OnlyHorizontalUnrotatedTextIsBlankedInThePicture) {
  // Each call resets pipeline state and exports a fresh one-slide deck. The exported JPEG bytes
  // are compared with the export that has no text at all.
  auto exported = [&](float rotation, bool withText, int32_t orientation = ppt::msoTextOrientationHorizontal) {
    core::ResetPipelineState();
    ppt::DeckBuilder deck(app);
    deck.Size(160, 120).Slide().BackgroundColor(ppt::RGB(255, 255, 255));
    ppt::RunStyle big;
    big.size = 40;
    if (withText) {
      deck.TextBox("WWW", 10, 20, 140, 80, big).Rotate(rotation);
      deck.LastShape()->TextFrame()->SetOrientation(orientation);
    }
    auto pres = deck.Build();
    EXPECT_TRUE(converter->SnapshotSlideBackgrounds(pres));
    if (withText) {  // the working copy keeps its text
      EXPECT_EQ(pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), "WWW");
    }
    return facade_tests::ReadFile(core::gv_BackgroundFiles.at(1));
  };
  const vb::Bytes empty = exported(0, false);
  // Identical bytes mean the horizontal, unrotated text was blanked out of the picture. Rotated or
  // vertical text stays in the picture, so its bytes differ.
  EXPECT_EQ(exported(0, true), empty);
  EXPECT_NE(exported(30, true), empty);
  EXPECT_NE(exported(0, true, ppt::msoTextOrientationUpward), empty);
  EXPECT_NE(exported(0, true, ppt::msoTextOrientationVertical), empty);
}

// Three slides of a title only under the fields deck's master, whose pictures differ at most in
// what their fields show: a picture is merged only when its fields show the same text as the
// last kept one's. Only the fields that the picture really draws count: not those of a box that
// lies wholly off the slide (720 x 540), turned as it is drawn.
TEST_F(Backgrounds, PicturesWhoseFieldsShowOtherTextAreEachKept) {
  std::tm day{};  // the clock stands still: the date and time fields show one text throughout
  day.tm_year = 2025 - 1900;
  day.tm_mday = 1;
  day.tm_hour = 12;
  // SetClock returns the previous clock source, which is restored at the end of the test.
  const ppt::ClockSource clock = ppt::SetClock([day] { return day; });
  core::gv_BackgroundOptimization = true;
  struct Box {
    float left, top, rotation;  // of the master's "Number", made 120 x 24
  };
  struct Case {
    const char* where;
    std::string masterBox;    // the master's one text box left ("" none)
    bool showMasterShapes;
    float ownNumberRotation;  // a copy of "Number" on each slide at this rotation; negative: none
    bool eachKept;
    std::optional<Box> number = std::nullopt;  // none: where the deck has it
  };
  // A 120 by 24 box turns about its centre. At (300, -40) the centre is at y = -28, so turned
  // upright it spans y from -88 to 32 and reaches the slide. At (-110, 300) the centre is at x =
  // -50, so turned upright it spans x from -62 to -38 and lies wholly off the slide.
  for (const Case& c : std::vector<Case>{
           {"the master's slide number", "Number", true, -1, true},
           {"the master's date and time only", "Printed", true, -1, false},
           {"a master's slide number that the slides don't show", "Number", false, -1, false},
           {"the slide's own unrotated number, blanked for Flash text", "", true, 0, false},
           {"the slide's own number upside down, left in the picture", "", true, 180, true},
           {"the master's number left of the slide", "Number", true, -1, false, Box{-130, 300, 0}},
           {"the master's number right of the slide", "Number", true, -1, false, Box{730, 300, 0}},
           {"the master's number above the slide", "Number", true, -1, false, Box{300, -40, 0}},
           {"the master's number below the slide", "Number", true, -1, false, Box{300, 550, 0}},
           {"the master's number partly on the slide", "Number", true, -1, true, Box{-60, 300, 0}},
           {"the master's number above the slide, turned upright onto it", "Number", true, -1, true,
            Box{300, -40, 90}},
           {"the master's number reaching onto the slide, turned upright off it", "Number", true, -1, false,
            Box{-110, 300, 90}},
       }) {
    SCOPED_TRACE(c.where);
    core::ResetPipelineState();
    auto pres = facade_tests::OpenNumberedTitles();
    auto master = pres->SlideMaster()->Shapes();
    if (c.number) {
      auto number = master->Item("Number");
      number->SetWidth(120);
      number->SetHeight(24);
      number->SetLeft(c.number->left);
      number->SetTop(c.number->top);
      number->SetRotation(c.number->rotation);
    }
    // Copies of "Number" are pasted before the master's boxes are deleted, because the own-number
    // cases delete "Number" from the master afterwards.
    for (int32_t k = 1; k <= 3; ++k) {
      auto slide = pres->Slides()->Item(k);
      slide->SetDisplayMasterShapes(c.showMasterShapes);
      if (c.ownNumberRotation >= 0) {
        master->Item("Number")->Copy();
        slide->Shapes()->Paste()->Item(1)->SetRotation(c.ownNumberRotation);
      }
    }
    // Only the case's one box survives on the master. An empty name deletes all three boxes.
    for (const char* name : {"Slide of the walk", "Printed", "Number"})
      if (name != c.masterBox) master->Item(name)->Delete();

    ASSERT_TRUE(converter->SnapshotSlideBackgrounds(pres));
    // There is one unused entry plus three slides. The first slide always has a picture of its
    // own.
    ASSERT_EQ(core::gv_BackgroundFiles.size(), 4u);
    EXPECT_FALSE(core::gv_BackgroundFiles[1].empty());
    for (size_t k = 2; k <= 3; ++k) EXPECT_EQ(!core::gv_BackgroundFiles[k].empty(), c.eachKept) << k;
    // OpenNumberedTitles opens a new deck for each case, so each is closed before the next case.
    pres->Close();
  }
  ppt::SetClock(clock);
}

TEST_F(Backgrounds, FeedbackThatASlideMustNotShowIsNotInItsPicture) {
  const int32_t red = ppt::RGB(255, 0, 0), green = ppt::RGB(0, 160, 0);
  ppt::DeckBuilder deck(app);
  deck.Size(160, 120);
  // A question slide with three feedback shapes, a correct-answer slide with one of each kind.
  deck.Slide().SlideTag("MARV_TAGS", kQuestionSlide).BackgroundColor(ppt::RGB(255, 255, 255));
  // The rectangles sit at x = 10, 60 and 110 with width 40, so their centres are at x = 30, 80 and
  // 130 and y = 60. Those are the points sampled below.
  for (int k = 0; k < 3; ++k) {
    deck.Rectangle(10.0f + 50.0f * static_cast<float>(k), 40, 40, 40, red)
        .ShapeTag("MARV_TAGS", k == 1 ? kShowIfIncorrect : kShowIfCorrect);
  }
  deck.Slide().SlideTag("MARV_TAGS", kCorrectSlide).BackgroundColor(ppt::RGB(255, 255, 255))
      .Rectangle(10, 40, 40, 40, red).ShapeTag("MARV_TAGS", kShowIfIncorrect)
      .Rectangle(110, 40, 40, 40, green).ShapeTag("MARV_TAGS", kShowIfCorrect);
  auto pres = deck.Build();
  core::gv_BackgroundOptimization = false;
  ASSERT_TRUE(converter->PrepareQuizSlides(pres, slideTags));
  ASSERT_TRUE(converter->SnapshotSlideBackgrounds(pres));

  // The colour of the picture of visible slide n at the point (x, y) of the slide.
  auto pixel = [](int n, uint32_t x, uint32_t y) {
    swf::RgbPicture picture;
    std::string why;
    EXPECT_TRUE(swf::DecodeJpeg(facade_tests::ReadFile(core::gv_BackgroundFiles.at(static_cast<size_t>(n))),
                                &picture, &why))
        << why;
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    return std::array<int, 3>{picture.rgb.at(at), picture.rgb.at(at + 1), picture.rgb.at(at + 2)};
  };
  // JPEG is lossy, so colours are tested with margins rather than for exact values. Green is
  // RGB(0, 160, 0), hence the checks green > 100 and red < 80.
  auto isWhite = [](std::array<int, 3> c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; };
  for (uint32_t x : {30u, 80u, 130u}) EXPECT_TRUE(isWhite(pixel(1, x, 60))) << "question slide at " << x;
  EXPECT_TRUE(isWhite(pixel(2, 30, 60))) << "show-if-incorrect on a correct-answer slide";
  const std::array<int, 3> kept = pixel(2, 130, 60);
  EXPECT_TRUE(kept[1] > 100 && kept[0] < 80) << "the show-if-correct shape stays";
}

TEST_F(Backgrounds, GroupsTablesAndOleObjectsAreBrokenUntilNoneIsLeft) {
  ppt::DeckBuilder deck(app);
  // "a" and "b" are grouped, and that group is grouped again with "c". The 2 by 2 table breaks
  // into four cells, giving eight shapes in all.
  deck.Slide()
      .TextBox("a").TextBox("b").Group(2)
      .TextBox("c").Group(2)  // a group holding a group
      .Table(2, 2)
      .TextBox("plain");
  auto slide = deck.LastSlide();
  converter->UngroupSlideShapes(slide);
  std::vector<int32_t> types;
  for (auto shape : slide->Shapes()) {
    // No shape left after ungrouping may still report itself as ungroupable.
    EXPECT_FALSE(converter->IsUngroupable(shape)) << shape->Name();
    types.push_back(shape->Type());
  }
  EXPECT_EQ(types.size(), 8u);  // a, b, c, four cells, plain

  auto plainSlide = ppt::DeckBuilder(app).Slide().TextBox("x").Rectangle(1, 1, 5, 5).LastSlide();
  converter->UngroupSlideShapes(plainSlide);
  EXPECT_EQ(plainSlide->Shapes()->Count(), 2);

  // A null shape is not ungroupable. The OLE object reports that it is, yet ungrouping returns and
  // leaves it, so three shapes remain.
  std::shared_ptr<ppt::Shape> none;
  auto ole = plainSlide->Shapes()->AddOLEObject(1, 1, 10, 10, "Excel.Sheet");
  EXPECT_FALSE(converter->IsUngroupable(none));
  EXPECT_TRUE(converter->IsUngroupable(ole));
  converter->UngroupSlideShapes(plainSlide);  // an OLE object that can't be broken stays
  EXPECT_EQ(plainSlide->Shapes()->Count(), 3);
}

TEST_F(Backgrounds, PicturesArePlacedAtTheBackgroundDepthLosslessOnlyAtFullQuality) {
  auto pres = Deck({ppt::RGB(255, 0, 0), ppt::RGB(0, 0, 255)});
  core::gv_BackgroundOptimization = false;
  ASSERT_TRUE(converter->SnapshotSlideBackgrounds(pres));
  // Two visible slides give entries 1 and 2. The pushed "" becomes entry 3, and entry 4 does not
  // exist.
  core::gv_BackgroundFiles.push_back("");  // a slide that repeats the last kept picture
  converter->MovieHandle = swf::CreateMovie(-1);

  // Quality 100 places the picture as a lossless bitmap, and 99 places it as a JPEG, so the movie
  // holds exactly one tag of each kind.
  core::gv_JPGQuality = 100;
  EXPECT_TRUE(converter->PlaceSlideBackground(1));
  swf::NewFrame(converter->MovieHandle);
  core::gv_JPGQuality = 99;
  EXPECT_TRUE(converter->PlaceSlideBackground(2));
  swf::NewFrame(converter->MovieHandle);
  // An empty entry makes the call return false without raising an event. The three events so far
  // are the begin status and the two slide statuses.
  EXPECT_FALSE(converter->PlaceSlideBackground(3));
  EXPECT_TRUE(client->events.size() == 3u);  // the snapshot's progress only
  // A slide past the end of the list reports an error and one more event, which brings the total
  // to five.
  EXPECT_FALSE(converter->PlaceSlideBackground(4));
  ASSERT_EQ(client->events.size(), 5u);
  EXPECT_EQ(client->events[3], "Error 0x00000009 Visible slide 4 has no background entry.");

  const std::string path = folder + "bg.swf";
  swf::WriteMovie(converter->MovieHandle, path, 160, 120, 12);
  auto movie = swf::test::ReadMovieFile(path);
  EXPECT_EQ(swf::test::TagsOf<swf::DefineBitsLossless>(movie.tags).size(), 1u);
  EXPECT_EQ(swf::test::TagsOf<swf::DefineBitsJpeg2>(movie.tags).size(), 1u);
  auto placed = swf::test::TagsOf<swf::PlaceObject2>(movie.tags);
  ASSERT_EQ(placed.size(), 2u);
  for (const auto& p : placed) EXPECT_EQ(p.depth, core::BackgroundDepth);
}

TEST_F(Backgrounds, ASnapshotThatFailsRaisesOneUnexpectedError) {
  core::gv_BackgroundOptimization = true;
  core::gv_BgOptSampleSize = 0;  // the similarity test can't sample: division by zero
  // The two red slides match, so the second one reaches the similarity test and its sampling.
  auto second = Deck({ppt::RGB(255, 0, 0), ppt::RGB(255, 0, 0)});
  try {
    converter->SnapshotSlideBackgrounds(second);
    ADD_FAILURE() << "the pass must raise";
  } catch (const vb::ErrObject& error) {
    EXPECT_EQ(error.Number, core::EM_UNEXPECTED_ERROR);
    // The description must start with "11". rfind(…, 0) == 0 is a starts-with test.
    EXPECT_EQ(error.Description.rfind("11", 0), 0u) << error.Description;
  }
  EXPECT_EQ(second->Slides()->Count(), 2);  // the pasted copy went with the failure
}

// The background of a slide, shown by a player with the slide's colours.
TEST_F(Backgrounds, MovieShowsTheBackgroundPictureInTheSlidesColours) {
  const std::string dir = movie::MovieDir();
  ppt::DeckBuilder deck(app);
  // A red background with a blue rectangle filling the top-right quadrant, from 80 to 160 across
  // and 0 to 60 down.
  deck.Size(160, 120).Slide().BackgroundColor(ppt::RGB(200, 30, 30)).Rectangle(80, 0, 80, 60, ppt::RGB(20, 20, 220));
  auto pres = deck.Build();
  ASSERT_TRUE(converter->SnapshotSlideBackgrounds(pres));
  converter->MovieHandle = swf::CreateMovie(-1);
  // The movie's own background is white, so the sampled colours can only come from the placed
  // picture.
  swf::SetBackground(converter->MovieHandle, 0xFFFFFF);
  ASSERT_TRUE(converter->PlaceSlideBackground(1));
  swf::NewFrame(converter->MovieHandle);
  // Without a movie directory the file goes to the scratch folder, and only the single
  // PlaceObject2 is checked.
  const std::string path = (dir.empty() ? folder : dir + "/") + "background.swf";
  swf::WriteMovie(converter->MovieHandle, path, 160, 120, 12);
  EXPECT_EQ(swf::test::TagsOf<swf::PlaceObject2>(swf::test::ReadMovieFile(path).tags).size(), 1u);
  if (dir.empty()) return;
  // After two frames, (20, 90) and (20, 20) show the red of RGB(200, 30, 30) and (120, 30) shows
  // the blue of RGB(20, 20, 220), given in hex.
  movie::Steps()
      .WaitFrames(2)
      .Pixel(20, 90, "#c81e1e")
      .Pixel(120, 30, "#1414dc")
      .Pixel(20, 20, "#c81e1e")
      .Write(dir + "/background.steps.json");
}

}  // namespace
