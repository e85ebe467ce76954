// The main window's decisions, without a screen: what each status shows, the error texts, the
// display resets and the size reduction.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/facade/Enums.h"
#include "ui/Settings.h"
#include "ui/frmMain2Logic.h"

using namespace desk;
using namespace core;

namespace {

// A view that keeps what it is told.
struct FakeView : MainView {
  std::map<Label, std::string> caption;
  std::map<Label, bool> shown;
  std::map<Bar, int16_t> maximum{{ShapeBar, 100}, {SlideBar, 100}};
  std::map<Bar, int32_t> value{{ShapeBar, 0}, {SlideBar, 0}};
  std::map<Bar, bool> barShown;
  std::vector<Label> refreshed;

  void SetCaption(Label l, const std::string& t) override { caption[l] = t; }
  std::string Caption(Label l) const override { return caption.count(l) ? caption.at(l) : ""; }
  void SetShown(Label l, bool s) override { shown[l] = s; }
  void RefreshNow(Label l) override { refreshed.push_back(l); }
  void SetBarMaximum(Bar b, int16_t m) override { maximum[b] = m; }
  void SetBarValue(Bar b, int32_t v) override { value[b] = v; }
  void SetBarShown(Bar b, bool s) override { barShown[b] = s; }
};

using L = MainView::Label;
using B = MainView::Bar;

TEST(MainLogic, EachStatusShowsItsPhaseCountersAndBars) {
  struct Case {
    int32_t code, value, scale;
    std::string phase;                       // "" = left alone
    std::optional<std::string> shape, slide;  // the counters after the event
    int16_t shapeMax, slideMax;
    int32_t shapeValue, slideValue;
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
    EXPECT_FALSE(out.aborted);
  }
}

TEST(MainLogic, ThePhasesShowOnlyTheirCountersAndBars) {
  FakeView view;
  frmMain2Logic logic(view);
  logic.StatusMsg(SM_PERFORMING_INITIAL_TASKS, 10, 100);
  EXPECT_FALSE(view.shown[L::ConvertingSlide]);
  EXPECT_FALSE(view.shown[L::ConvertingShape]);
  EXPECT_FALSE(view.barShown[B::SlideBar]);
  EXPECT_TRUE(view.barShown[B::ShapeBar]);
  logic.StatusMsg(SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS, 0, 3);
  EXPECT_TRUE(view.shown[L::ConvertingShape]);
  EXPECT_FALSE(view.barShown[B::SlideBar]);
  logic.StatusMsg(SM_BEGIN_CONVERSION, 0, 3);
  for (L l : {L::ConvertingShape, L::ConvertingSlide, L::PercentComplete}) EXPECT_TRUE(view.shown[l]);
  for (B b : {B::ShapeBar, B::SlideBar}) EXPECT_TRUE(view.barShown[b]);
}

TEST(MainLogic, AnAbortMarksTheConversionFailedAndAsksForTheNotice) {
  gv_CONVERSION_FAILED = false;
  FakeView view;
  frmMain2Logic logic(view);
  const StatusOutcome out = logic.StatusMsg(SM_CONVERSION_ABEND, 0, 0);
  EXPECT_TRUE(out.aborted);
  EXPECT_TRUE(gv_CONVERSION_FAILED);
  EXPECT_EQ(out.traceIdentifier, "SM_CONVERSION_ABEND");
}

TEST(MainLogic, ErrorCodesHaveTheirTexts) {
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
  for (const auto& [code, text] : cases) EXPECT_EQ(frmMain2Logic::ErrorText(code, "the text"), text) << code;
  EXPECT_TRUE(frmMain2Logic::IsQuestion(IM_LINKED_FILE_INACCESSIBLE));
  EXPECT_TRUE(frmMain2Logic::IsQuestion(IM_INVALID_AUDIO_FILE));
  EXPECT_FALSE(frmMain2Logic::IsQuestion(IM_HIDDEN_SLIDE));
}

TEST(MainLogic, TheResetKeepsACompleteOrCancelledDisplayAndClearsAnyOther) {
  const std::pair<std::string, bool> cases[] = {
      {"Conversion Complete", true}, {"Conversion CANCELLED", true}, {"Percent Complete", true},
      {"Creating Flash file...", false}, {"", false}};
  for (const auto& [phase, kept] : cases) {
    FakeView view;
    for (L l : {L::PresentationName, L::SlideCount, L::ConvertingShape, L::ConvertingSlide, L::ReductionPercent})
      view.caption[l] = "x";
    view.caption[L::PercentComplete] = phase;
    view.value[B::ShapeBar] = 3;
    frmMain2Logic(view).ResetConversion();
    EXPECT_EQ(view.caption[L::PresentationName], kept ? "x" : "") << phase;
    EXPECT_EQ(view.caption[L::ReductionPercent], kept ? "x" : "") << phase;
    EXPECT_EQ(view.value[B::ShapeBar], kept ? 3 : 0) << phase;
  }
}

TEST(MainLogic, TheSizeReductionShowsOnlyWhatWasComputed) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"37", "63%"}, {"99", "1%"}, {"0", "100%"}, {"100", std::nullopt}, {"250", std::nullopt},
      // A size that could not be computed is not a reduction of 100 %.
      {"", std::nullopt}, {"x", std::nullopt}};
  for (const auto& [computed, shown] : cases) {
    FakeView view;
    view.caption[L::ReductionPercent] = "old";
    frmMain2Logic(view).ShowSizeReduction(computed);
    EXPECT_EQ(view.shown[L::Reduction], shown.has_value()) << computed;
    EXPECT_EQ(view.shown[L::ReductionPercent], shown.has_value()) << computed;
    EXPECT_EQ(view.caption[L::ReductionPercent], shown.value_or("")) << computed;
  }
}

}  // namespace
