// The main window's decisions, without a screen: what each status shows, the error texts, the
// display resets and the size reduction.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "common/tests/Sandbox.h"
#include "engine/facade/Enums.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "ui/Settings.h"
#include "ui/frmMain2Logic.h"
#include "ui/tests/SessionTestSupport.h"

using namespace desk;
using namespace core;

namespace {

// A view that keeps what it is told.
struct FakeView : MainView {
  // The last text set for each label. Caption checks count before at, so reading a label never set
  // returns "" and leaves the map unchanged; the tests' own caption[...] reads do insert.
  std::map<Label, std::string> caption;
  std::map<Label, bool> shown;
  std::map<Label, std::string> tip;
  // Both bars start at 0..100 at 0, the start the status table assumes. So an expected Maximum of
  // 100 or a value of 0 means the event left that bar alone.
  std::map<Bar, int16_t> maximum{{ShapeBar, 100}, {SlideBar, 100}};
  std::map<Bar, int32_t> value{{ShapeBar, 0}, {SlideBar, 0}};
  std::map<Bar, bool> barShown;
  // Each RefreshNow call in order, repeats kept.
  std::vector<Label> refreshed;

  void SetCaption(Label l, const std::string& t) override { caption[l] = t; }
  std::string Caption(Label l) const override { return caption.count(l) ? caption.at(l) : ""; }
  void SetShown(Label l, bool s) override { shown[l] = s; }
  void SetTip(Label l, const std::string& t) override { tip[l] = t; }
  void RefreshNow(Label l) override { refreshed.push_back(l); }
  void SetBarMaximum(Bar b, int16_t m) override { maximum[b] = m; }
  void SetBarValue(Bar b, int32_t v) override { value[b] = v; }
  void SetBarShown(Bar b, bool s) override { barShown[b] = s; }
};

using L = MainView::Label;
using B = MainView::Bar;

// Every case gets a fresh view and logic, so no state carries from one row to the next. Any
// expected "7", 100 or 0 in a row shows that StatusMsg did not touch that counter or bar.
TEST(MainLogic, EachStatusShowsItsPhaseCountersAndBars) {
  struct Case {
    int32_t code, value, scale;
    std::string phase;                       // "" = left alone
    // Compared against the view's string captions. An expected "" means the event cleared that
    // counter, not that it left it alone.
    std::optional<std::string> shape, slide;  // the counters after the event
    // These are 16-bit like the view's Maximum, so the row with scale 32768 checks that the
    // Maximum stays 100 rather than being set to a wrapped value.
    int16_t shapeMax, slideMax;
    int32_t shapeValue, slideValue;
    // The identifier StatusMsg reports for tracing. It is empty for events that report none, and
    // "Unknown Status" both for SM_MESSAGE and for a code outside the enumeration such as 12345.
    std::string trace;
  };
  // Start: both bars 0..100 at 0, phase "Percent Complete", counters "7".
  const Case cases[] = {
      {SM_BEGIN_CONVERSION, 0, 4, "Converting Presentation...", "1", "1", 0, 0, 0, 0, "SM_BEGIN_CONVERSION"},
      {SM_PERFORMING_INITIAL_TASKS, 30, 100, "Performing Initial Tasks...", "7", "7", 100, 100, 30, 0, ""},
      {SM_BEGIN_PROCESSING_MASTER_SLIDES, 5, 9, "Processing Slide Master Elements...", "", "7", 1, 100, 0, 0, ""},
      {SM_PROCESS_TITLE_MASTER_SHAPE, 2, 3, "Processing Title Master Elements...", "2", "7", 3, 100, 2, 0, ""},
      {SM_PROCESSING_SLIDE_BACKGROUNDS, 3, 12, "Percent Complete", "3", "7", 12, 100, 3, 0, ""},
      {SM_BEGIN_SLIDE, 2, 12, "Percent Complete", "1", "2", 100, 12, 0, 2, "SM_BEGIN_SLIDE"},
      // A scale beyond a 16-bit Maximum leaves the Maximum; the value is still set.
      {SM_BEGIN_SLIDE, 5, 32768, "Percent Complete", "1", "5", 100, 100, 0, 5, "SM_BEGIN_SLIDE"},
      // Begin shape moves the Maximum only, end shape the value only.
      {SM_BEGIN_SHAPE, 4, 6, "Percent Complete", "4", "7", 6, 100, 0, 0, "SM_BEGIN_SHAPE"},
      {SM_END_SHAPE, 4, 6, "Percent Complete", "7", "7", 100, 100, 4, 0, "SM_END_SHAPE"},
      {SM_END_SLIDE, 3, 12, "Percent Complete", "7", "7", 100, 100, 0, 3, "SM_END_SLIDE"},
      {SM_BEGIN_WRITING_MOVIE, 0, 0, "Creating Flash file...", "7", "7", 100, 100, 0, 0, "SM_BEGIN_WRITING_MOVIE"},
      {SM_END_CONVERSION, 0, 0, "Conversion Complete", "7", "7", 100, 100, 0, 0, "SM_END_CONVERSION"},
      {SM_CANCEL_GRACEFULLY, 0, 0, "Conversion CANCELLED", "", "", 100, 100, 0, 0, ""},
      {SM_MESSAGE, 1, 2, "Percent Complete", "7", "7", 100, 100, 0, 0, "Unknown Status"},
      {12345, 1, 2, "Percent Complete", "7", "7", 100, 100, 0, 0, "Unknown Status"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its code's offset from SM_BEGIN_CONVERSION and its scale, so the
    // two SM_BEGIN_SLIDE rows (scale 12 and 32768) are told apart.
    SCOPED_TRACE(std::to_string(c.code - SM_BEGIN_CONVERSION) + " " + std::to_string(c.scale));
    FakeView view;
    view.caption[L::PercentComplete] = "Percent Complete";
    view.caption[L::ConvertingShape] = view.caption[L::ConvertingSlide] = "7";
    frmMain2Logic logic(view);
    const StatusOutcome out = logic.StatusMsg(c.code, c.value, c.scale);
    EXPECT_EQ(view.caption[L::PercentComplete], c.phase);
    EXPECT_EQ(view.caption[L::ConvertingShape], c.shape);
    EXPECT_EQ(view.caption[L::ConvertingSlide], c.slide);
    EXPECT_EQ(view.maximum[B::ShapeBar], c.shapeMax);
    EXPECT_EQ(view.maximum[B::SlideBar], c.slideMax);
    EXPECT_EQ(view.value[B::ShapeBar], c.shapeValue);
    EXPECT_EQ(view.value[B::SlideBar], c.slideValue);
    EXPECT_EQ(out.traceIdentifier, c.trace);
    // No event in this table aborts; only SM_CONVERSION_ABEND does, in its own test below.
    EXPECT_FALSE(out.aborted);
  }
}

// One logic sees three events in turn, so a later event must show again what an earlier one hid.
TEST(MainLogic, ThePhasesShowOnlyTheirCountersAndBars) {
  FakeView view;
  frmMain2Logic logic(view);
  // Initial tasks show only the shape bar: both counters and the slide bar are hidden.
  logic.StatusMsg(SM_PERFORMING_INITIAL_TASKS, 10, 100);
  EXPECT_FALSE(view.shown[L::ConvertingSlide]);
  EXPECT_FALSE(view.shown[L::ConvertingShape]);
  EXPECT_FALSE(view.barShown[B::SlideBar]);
  EXPECT_TRUE(view.barShown[B::ShapeBar]);
  // SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS, distinct from the SM_PROCESSING_SLIDE_BACKGROUNDS row
  // above, brings the shape counter back but keeps the slide bar hidden.
  logic.StatusMsg(SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS, 0, 3);
  EXPECT_TRUE(view.shown[L::ConvertingShape]);
  EXPECT_FALSE(view.barShown[B::SlideBar]);
  // The start of a conversion shows all three labels and both bars again.
  logic.StatusMsg(SM_BEGIN_CONVERSION, 0, 3);
  for (L l : {L::ConvertingShape, L::ConvertingSlide, L::PercentComplete}) EXPECT_TRUE(view.shown[l]);
  for (B b : {B::ShapeBar, B::SlideBar}) EXPECT_TRUE(view.barShown[b]);
}

TEST(MainLogic, AConversionTheUserStoppedNeverShowsComplete) {
  FakeView view;
  frmMain2Logic logic(view);
  // The cancel comes after the reset. The reset begins a request, and the cancel then marks that
  // request as stopped.
  logic.ResetForRequest();
  logic.CancelRequested();
  // Both end events go to the same cancelled logic, so the first end must not clear the cancel for
  // the second.
  for (int32_t end : {SM_END_RESTORING_PRESENTATION, SM_END_CONVERSION}) {
    // The phase is set back before each end, so the test shows that the end itself writes
    // "Conversion CANCELLED" rather than an earlier text surviving.
    view.caption[L::PercentComplete] = "Converting Presentation...";
    logic.StatusMsg(end, 0, 0);
    EXPECT_EQ(view.caption[L::PercentComplete], "Conversion CANCELLED") << end;
  }
  // The next request that runs to its end is complete again.
  logic.ResetForRequest();
  // Only ResetForRequest clears the cancel: after it, the same end event shows "Conversion
  // Complete".
  logic.StatusMsg(SM_END_CONVERSION, 0, 0);
  EXPECT_EQ(view.caption[L::PercentComplete], "Conversion Complete");
}

TEST(MainLogic, AnAbortMarksTheConversionFailedAndAsksForTheNotice) {
  // The flag is a global shared with other tests, so it is cleared first. That way the check below
  // shows that this call set it.
  gv_CONVERSION_FAILED = false;
  FakeView view;
  frmMain2Logic logic(view);
  const StatusOutcome out = logic.StatusMsg(SM_CONVERSION_ABEND, 0, 0);
  // aborted tells the caller to show the failure notice. The logic itself only sets the global
  // flag.
  EXPECT_TRUE(out.aborted);
  EXPECT_TRUE(gv_CONVERSION_FAILED);
  EXPECT_EQ(out.traceIdentifier, "SM_CONVERSION_ABEND");
}

TEST(MainLogic, ErrorCodesHaveTheirTexts) {
  // Expected text per code. nullopt means ErrorText gives no text at all, as for EM_LEAVE_ROUTINE.
  // A code not listed, such as 91, falls back to "Unexpected Error - <code>, <engine text>", the
  // same form the EM_UNEXPECTED_ERROR row shows with its own code.
  const std::pair<int32_t, std::optional<std::string>> cases[] = {
      {EM_PRESENTATION_MISSING, "You must have a open presentation to run the Quillon Zodi."},
      {EM_PRESENTATION_READONLY, "Presentation is read-only, cannot convert."},
      {EM_PRESENTATION_EMPTY, "Presentation is empty, nothing to convert."},
      {EM_PRESENTATION_UNSAVED, "Presentation unsaved."},
      {EM_PRESENTATION_INVALID_TYPE, "Presentation is of invalid type."},
      {EM_CANNOT_SAVE, "Converter is unable to save your presentation."},
      {EM_DISK_FULL, "Converter is unable to save your presentation - your disk is full."},
      {EM_TAG_INVALID, "Invalid tag encountered."},
      {EM_TAG_ANSWER_MISSING, "Answer tag is missing."},
      {EM_TAG_QUESTION_MISSING, "Question is missing."},
      {EM_LEAVE_ROUTINE, std::nullopt},
      {EM_MOVIE_CREATION_FAILED, "Converter unable to create flash movie..."},
      {EM_UNEXPECTED_ERROR, "Unexpected Error - -2147220890, the text"},
      {EM_SYSTEM_COMMUNICATION_ERROR, "Error obtaining information from your operating system."},
      {EM_FRAME_LIMIT_EXCEEDED, "the text"},
      {EM_USER_CANCEL, "The conversion process has been stopped."},
      {91, "Unexpected Error - 91, the text"},
  };
  // ErrorText is static; its second argument is the engine's text. EM_FRAME_LIMIT_EXCEEDED passes
  // that text through unchanged.
  for (const auto& [code, text] : cases) EXPECT_EQ(frmMain2Logic::ErrorText(code, "the text"), text) << code;
  // Only these two information messages ask the user a question; IM_HIDDEN_SLIDE is only told.
  EXPECT_TRUE(frmMain2Logic::IsQuestion(IM_LINKED_FILE_INACCESSIBLE));
  EXPECT_TRUE(frmMain2Logic::IsQuestion(IM_INVALID_AUDIO_FILE));
  EXPECT_FALSE(frmMain2Logic::IsQuestion(IM_HIDDEN_SLIDE));
}

TEST(MainLogic, TheResetKeepsACompleteOrCancelledDisplayAndClearsAnyOther) {
  // The phase text alone decides. A complete, cancelled or untouched display is kept whole; any
  // other phase, including an empty one, clears it.
  const std::pair<std::string, bool> cases[] = {
      {"Conversion Complete", true}, {"Conversion CANCELLED", true}, {"Percent Complete", true},
      {"Creating Flash file...", false}, {"", false}};
  for (const auto& [phase, kept] : cases) {
    FakeView view;
    // Every other caption is "x" and the shape bar is at 3, so a clear shows up as "" and 0.
    for (L l : {L::PresentationName, L::SlideCount, L::ConvertingShape, L::ConvertingSlide, L::ReductionPercent})
      view.caption[l] = "x";
    view.caption[L::PercentComplete] = phase;
    view.value[B::ShapeBar] = 3;
    // A temporary logic is enough: ResetConversion reads the current phase from the view and
    // writes the result back to it.
    frmMain2Logic(view).ResetConversion();
    EXPECT_EQ(view.caption[L::PresentationName], kept ? "x" : "") << phase;
    EXPECT_EQ(view.caption[L::ReductionPercent], kept ? "x" : "") << phase;
    EXPECT_EQ(view.value[B::ShapeBar], kept ? 3 : 0) << phase;
  }
}

// Each picture the notes say was left out counts once, however many slides show it; notes of
// other things (a chart, a sound) count for none.
TEST(MainLogic, ThePicturesLeftOutAreCountedOnceEach) {
  const struct {
    std::vector<std::string> notes;
    int pictures;
  } cases[] = {
      {{}, 0},
      {{"slide 1: the picture \"ppt/media/a.svg\" is not shown: its SVG takes too long to draw",
        "slide 4: the picture \"ppt/media/a.svg\" is not shown: its SVG takes too long to draw",
        "slides 2, 3: the picture \"ppt/media/b.png\" is not shown: it can't be read"},
       2},
      {{"slide 3: picture not found: ppt/slides/NULL", "linked picture not readable: ../notes.txt",
        "a picture is not shown: it is empty", "the picture of a bullet is missing and is not shown"},
       4},
      {{"slide 2: chart not drawn: a radar chart", "the sound \"ding\" can't be played: it is empty",
        "the movie \"clip\" is shown as its picture only"},
       0},
      // Pictures without a name on one layout are not one picture because the layout's name
      // is the note's first quoted text.
      {{"a picture of the layout \"Title\" is not shown: it is empty",
        "a picture of the layout \"Title\" is not shown: its PNG data is damaged",
        "the picture \"ppt/media/c.png\" of the layout \"Title\" is not shown: it can't be read"},
       3},
  };
  for (const auto& c : cases) {
    // PicturesLeftOut is static and counts from the notes alone. The second half of the loop
    // checks what the view then shows.
    EXPECT_EQ(frmMain2Logic::PicturesLeftOut(c.notes), c.pictures) << testing::PrintToString(c.notes);
    FakeView view;
    frmMain2Logic logic(view);
    // ShowPicturesLeftOut appends the count to the phase already shown, so the phase is preset to
    // the completed text.
    view.caption[L::PercentComplete] = "Conversion Complete";
    logic.ShowPicturesLeftOut(c.notes, "/home/u/.local/state/quillon/Debug.log");
    EXPECT_EQ(view.caption[L::PercentComplete],
              c.pictures == 0 ? "Conversion Complete"
                              : "Conversion Complete: " + std::to_string(c.pictures) + " pictures left out (see the trace log)");
    // A tip is set only when something was left out; with nothing left out the tip stays empty.
    EXPECT_EQ(view.tip[L::PercentComplete].empty(), c.pictures == 0);
    // The words say where the log is.
    if (c.pictures > 0) {
      EXPECT_NE(view.tip[L::PercentComplete].find("/home/u/.local/state/quillon/Debug.log"), std::string::npos);
    }
  }
}

// The tip lists each picture once with the slides that lack it, as many lines as the screen
// shows; the rest is a click away.
TEST(MainLogic, TheTipListsEachPictureOnceWithItsSlidesAsFarAsTheScreenShows) {
  const std::string why = "it is a JPEG XR of 400 x 300 pixels whose data is damaged or cut short";
  std::vector<std::string> notes;
  for (int slide = 1; slide <= 45; ++slide)
    notes.push_back("slide " + std::to_string(slide) + ": the picture \"ppt/media/logo.png\" is not shown: " + why);
  // Forty-five notes of one picture on consecutive slides collapse to one line, with the range
  // "1-45" and the reason once.
  EXPECT_EQ(frmMain2Logic::LeftOutLines(notes), std::vector<std::string>{"ppt/media/logo.png: slides 1-45 (" + why + ")"});
  const struct {
    std::vector<std::string> notes;
    std::vector<std::string> lines;
  } cases[] = {
      {{"slide 2: the picture \"ppt/media/a.svg\" is not shown: its SVG takes too long to draw",
        "slide 4: the picture \"ppt/media/a.svg\" is not shown: its SVG takes too long to draw",
        "slide 5: the picture \"ppt/media/a.svg\" is not shown: its SVG takes too long to draw",
        "slide 3: picture not found: ppt/slides/NULL", "slide 2: chart not drawn: a radar chart",
        "slide 7: chart not drawn: a radar chart", "a picture is not shown: it is empty",
        "the picture \"ppt/media/m.png\" of the slide master is not shown: it can't be read",
        "slide 9: the picture \"ppt/media/m.png\" is not shown: it can't be read"},
       {"ppt/media/a.svg: slides 2, 4-5 (its SVG takes too long to draw)", "ppt/slides/NULL: slide 3 (picture not found)",
        "slides 2, 7: chart not drawn: a radar chart", "a picture (it is empty)",
        "ppt/media/m.png: slide 9, the slide master (it can't be read)"}},
  };
  // Consecutive slides join as a range and the others are separated by commas: a.svg on slides 2,
  // 4 and 5 gives "slides 2, 4-5". Notes other than pictures (the chart) merge their slides into
  // one line. A picture without a name or a slide becomes "a picture (it is empty)". A master
  // picture and the same file on slide 9 share a line.
  for (const auto& c : cases) EXPECT_EQ(frmMain2Logic::LeftOutLines(c.notes), c.lines);

  // 100 pictures: the tip holds what the screen shows, and says where the rest is.
  notes.clear();
  // A hundred distinct pictures make one line each, more lines than the tip may hold.
  for (int slide = 1; slide <= 100; ++slide)
    notes.push_back("slide " + std::to_string(slide) + ": the picture \"ppt/media/p" + std::to_string(slide) +
                    ".png\" is not shown: it can't be read");
  // Run once without a log path and once with one; the log line must appear only for the non-empty
  // path.
  for (const std::string& log : {std::string(), std::string("/var/q/Debug.log")}) {
    FakeView view;
    frmMain2Logic logic(view);
    logic.ShowPicturesLeftOut(notes, log);
    const std::string& tip = view.tip[L::PercentComplete];
    // The newlines plus one give the tip's line count, which must stay within the view's TipLines.
    EXPECT_LE(std::count(tip.begin(), tip.end(), '\n') + 1, view.TipLines()) << tip;
    EXPECT_NE(tip.find("ppt/media/p1.png: slide 1 (it can't be read)\n"), std::string::npos) << tip;
    EXPECT_NE(tip.find("more: click here for all of them"), std::string::npos) << tip;
    // The log path goes after a blank line, as "\n\nThe trace log: <path>", and only when a path
    // was given.
    EXPECT_EQ(tip.find("\n\nThe trace log: /var/q/Debug.log") != std::string::npos, !log.empty()) << tip;
    // AllLeftOut keeps the full list for the click: all 100 lines, down to p100.png.
    const std::string& all = logic.AllLeftOut();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n') + 1, 100);
    EXPECT_NE(all.find("ppt/media/p100.png: slide 100 (it can't be read)"), std::string::npos);
    // The next request starts without them.
    logic.ResetForRequest();
    EXPECT_TRUE(logic.AllLeftOut().empty());
  }
  // A list that fits has nothing more to show.
  FakeView view;
  frmMain2Logic logic(view);
  // The first 27 notes fit the tip, so nothing is kept for a click and no "more" line appears.
  logic.ShowPicturesLeftOut(std::vector<std::string>(notes.begin(), notes.begin() + 27), "");
  EXPECT_TRUE(logic.AllLeftOut().empty());
  EXPECT_EQ(view.tip[L::PercentComplete].find("more"), std::string::npos);
}

TEST(MainLogic, TheSizeReductionShowsOnlyWhatWasComputed) {
  // The computed value is the movie's size as a percent of the deck's, and the shown figure is 100
  // minus it: "37" gives "63%" and "0" gives "100%". A value of 100 or more is no reduction, and
  // text that is not a number shows nothing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"37", "63%"}, {"99", "1%"}, {"0", "100%"}, {"100", std::nullopt}, {"250", std::nullopt},
      // A size that could not be computed is not a reduction of 100 %.
      {"", std::nullopt}, {"x", std::nullopt}};
  for (const auto& [computed, shown] : cases) {
    FakeView view;
    // The caption is preset to "old", so the hidden cases also show that its text is cleared to
    // "".
    view.caption[L::ReductionPercent] = "old";
    frmMain2Logic(view).ShowSizeReduction(computed);
    EXPECT_EQ(view.shown[L::Reduction], shown.has_value()) << computed;
    EXPECT_EQ(view.shown[L::ReductionPercent], shown.has_value()) << computed;
    EXPECT_EQ(view.caption[L::ReductionPercent], shown.value_or("")) << computed;
  }
}

}  // namespace

namespace {

using EngineSettings = common::testing::Sandbox;

// Each setting the request hands over, the value it is given here and where the engine keeps
// what it received. The values differ from each other and from the defaults, so a setting
// handed to another property, or not at all, shows.
struct Handover {
  // The property's name, used only to label failures.
  const char* property;
  // true writes the row's own value, false the other one.
  std::function<void(bool one)> set;          // the interface's setting: its own value, or the other
  std::function<bool(bool one)> engineHas;    // the engine holds that value
};

// T is the interface global's type and U the engine's. Both are captured by reference, so the
// lambdas act on the live globals each time they run. engineHas converts the expected value to U
// before comparing, for example an int16_t 2 against the engine's field.
template <class T, class U>
Handover Row(const char* property, T& setting, U& engine, T value, T other) {
  return {property, [&setting, value, other](bool one) { setting = one ? value : other; },
          [&engine, value, other](bool one) { return engine == static_cast<U>(one ? value : other); }};
}

}  // namespace

TEST_F(EngineSettings, TheRequestHandsEachSettingToItsOwnProperty) {
  // The session's objects are registered before the engine is built.
  desk::session_tests::RegisterSessionObjects();
  core::Startup engine;
  const std::string url = "https://upload.example/quillon/", otherUrl = "https://other.example/";
  const Handover rows[] = {
      Row("Activate_Arrow_Navigation", gv_INCLUDE_NAV_BUTTONS, core::gv_IncludeNavButtons, true, false),
      Row("Activate_Slide_Counter", gv_INCLUDE_SLIDE_COUNTER, core::gv_IncludeSlideCounter, true, false),
      Row("Navigation_Arrows_Color", gv_NAV_BUTTON_COLOR, core::gv_NavButtonColor, int32_t{0x123456}, int32_t{0x010203}),
      Row("Slide_Counter_Color", gv_SLIDE_COUNTER_COLOR, core::gv_SlideCounterColor, int32_t{0x654321}, int32_t{0x030201}),
      Row("BackgroundOptimization", gv_BACKGROUND_OPTIMIZATION, core::gv_BackgroundOptimization, true, false),
      Row("NavAndSlideNbrPosition", gv_NAV_AND_SLIDE_NUMBER_POSITION, core::gv_NavAndSlideNumberPosition, int16_t{2}, int16_t{1}),
      Row("FlyDefaultDirection", gv_FLY_DEFAULT_DIRECTION, core::gv_FlyDefaultDirection, int16_t{3}, int16_t{0}),
      Row("BackgroundOptimizationSampleSize", gv_BG_OPT_SAMPLE_SIZE, core::gv_BgOptSampleSize, int16_t{37}, int16_t{23}),
      Row("JPG_Quality", gv_JPG_QUALITY, core::gv_JPGQuality, int32_t{61}, int32_t{44}),
      Row("MovieBufferPercent", gv_MOVIE_BUFFER_PERCENT, core::gv_MovieBufferPercent, int16_t{17}, int16_t{29}),
      Row("SuppressTracking", gv_SUPPRESS_TRACKING, core::gv_SuppressTracking, true, false),
      Row("TrailingProfessionalSlide", gv_GEN_PRO_SLIDE, core::gv_ProcOpt_TrailingProfessionalSlide, true, false),
      Row("ProcOpt_DeleteTempFiles", gv_DELETE_WORK_FILES, core::gv_DeleteWorkFiles, true, false),
      Row("FramesPerSecond", gv_SWF_FRAME_RATE, core::gv_SWFFrameRate, int16_t{24}, int16_t{7}),
      Row("BaseUploadURL", gv_BASE_UPLOAD_URL, core::gv_UploadURL, url, otherUrl),
  };
  // Each row in turn has its own value, every other row the other one: a value handed to the
  // wrong property shows on both.
  for (const Handover& changed : rows) {
    SCOPED_TRACE(changed.property);
    // Exactly one row holds its own value and every other row holds its other one. If the handover
    // sent one property's value to another property, the receiving row would see the wrong value
    // and its check below would fail.
    for (const Handover& row : rows) row.set(&row == &changed);
    // HandSettingsTo returns the engine's version, which must match what the engine reports
    // itself.
    EXPECT_EQ(frmMain2Logic::HandSettingsTo(engine), engine.EngVersion());
    for (const Handover& row : rows) EXPECT_TRUE(row.engineHas(&row == &changed)) << row.property;
    // The interface's version is handed over on each pass as well.
    EXPECT_EQ(core::gv_UI_Version, UIVersion());
  }
  // Restores the interface globals this test changed, for the tests that follow.
  ResetUIState();
}
