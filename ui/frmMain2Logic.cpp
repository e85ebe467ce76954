#include "ui/frmMain2Logic.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <set>

#include "engine/facade/Enums.h"
#include "engine/facade/Startup.h"
#include "platform/runtime/Vb.h"
#include "ui/Settings.h"

namespace desk {

namespace {

using L = MainView::Label;
using B = MainView::Bar;

bool FitsMaximum(int32_t scale) {
  return scale >= std::numeric_limits<int16_t>::min() && scale <= std::numeric_limits<int16_t>::max();
}

}  // namespace

void frmMain2Logic::Counter(MainView::Label label, const std::string& text) {
  view_.SetCaption(label, text);
  view_.RefreshNow(label);
}

void frmMain2Logic::Bar(MainView::Bar bar, int32_t scale, int32_t value) {
  if (FitsMaximum(scale)) view_.SetBarMaximum(bar, static_cast<int16_t>(scale));
  view_.SetBarValue(bar, value);
}

StatusOutcome frmMain2Logic::StatusMsg(int32_t code, int32_t value, int32_t scale) {
  using namespace core;
  const std::string v = std::to_string(value);
  auto phase = [&](const char* text, bool now) {
    view_.SetCaption(L::PercentComplete, text);
    if (now) view_.RefreshNow(L::PercentComplete);
  };
  auto counters = [&](bool slide, bool shape) {
    view_.SetShown(L::ConvertingSlide, slide);
    view_.SetBarShown(B::SlideBar, slide);
    view_.SetShown(L::ConvertingShape, shape);
  };
  StatusOutcome out;
  switch (code) {
    case SM_BEGIN_CONVERSION:
      phase("Converting Presentation...", true);
      Counter(L::ConvertingSlide, "1");
      Counter(L::ConvertingShape, "1");
      for (B bar : {B::ShapeBar, B::SlideBar}) {
        view_.SetBarMaximum(bar, 0);
        view_.SetBarValue(bar, 0);
      }
      counters(true, true);
      view_.SetBarShown(B::ShapeBar, true);
      view_.SetShown(L::PercentComplete, true);
      out.traceIdentifier = "SM_BEGIN_CONVERSION";
      break;
    case SM_PERFORMING_INITIAL_TASKS:
      phase("Performing Initial Tasks...", true);
      Bar(B::ShapeBar, scale, value);
      counters(false, false);
      view_.SetBarShown(B::ShapeBar, true);
      break;
    case SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS:
      phase("Processing Slide Backgrounds...", true);
      Bar(B::ShapeBar, scale, value);
      counters(false, true);
      view_.SetBarShown(B::ShapeBar, true);
      break;
    case SM_PROCESSING_SLIDE_BACKGROUNDS:
    case SM_PROCESS_SLIDE_MASTER_SHAPE:
      Counter(L::ConvertingShape, v);
      Bar(B::ShapeBar, scale, value);
      break;
    case SM_BEGIN_PROCESSING_MASTER_SLIDES:
      phase("Processing Slide Master Elements...", false);
      view_.SetCaption(L::ConvertingShape, "");
      view_.SetBarMaximum(B::ShapeBar, 1);
      view_.SetBarValue(B::ShapeBar, 0);
      view_.SetShown(L::PercentComplete, true);
      counters(false, true);
      view_.SetBarShown(B::ShapeBar, true);
      break;
    case SM_PROCESS_TITLE_MASTER_SHAPE:
      phase("Processing Title Master Elements...", false);
      Counter(L::ConvertingShape, v);
      Bar(B::ShapeBar, scale, value);
      break;
    case SM_BEGIN_SLIDE:
      Counter(L::ConvertingSlide, v);
      Counter(L::ConvertingShape, "1");
      Bar(B::SlideBar, scale, value);
      view_.SetBarValue(B::ShapeBar, 0);
      out.traceIdentifier = "SM_BEGIN_SLIDE";
      break;
    case SM_BEGIN_SHAPE:
      Counter(L::ConvertingShape, v);
      if (FitsMaximum(scale)) view_.SetBarMaximum(B::ShapeBar, static_cast<int16_t>(scale));
      out.traceIdentifier = "SM_BEGIN_SHAPE";
      break;
    case SM_END_SHAPE:
      view_.SetBarValue(B::ShapeBar, value);
      out.traceIdentifier = "SM_END_SHAPE";
      break;
    case SM_END_SLIDE:
      view_.SetBarValue(B::SlideBar, value);
      out.traceIdentifier = "SM_END_SLIDE";
      break;
    case SM_BEGIN_WRITING_MOVIE:
      phase("Creating Flash file...", true);
      out.traceIdentifier = "SM_BEGIN_WRITING_MOVIE";
      break;
    case SM_END_WRITING_MOVIE:
      phase("Flash file created...", true);
      out.traceIdentifier = "SM_END_WRITING_MOVIE";
      break;
    case SM_PERFORMING_FINAL_PROCESSES:
      phase("Performing final processes...", true);
      out.traceIdentifier = "SM_PERFORMING_FINAL_PROCESSES";
      break;
    case SM_BEGIN_RESTORING_PRESENTATION:
      out.traceIdentifier = "SM_BEGIN_RESTORING_PRESENTATION";
      break;
    case SM_END_RESTORING_PRESENTATION:
    case SM_END_CONVERSION:
      // The engine ends a stopped conversion too with its restore; the user asked to stop it.
      if (cancelRequested_) {
        ShowConversionCancelled();
      } else {
        phase("Conversion Complete", false);
      }
      out.traceIdentifier = code == SM_END_CONVERSION ? "SM_END_CONVERSION" : "SM_END_RESTORING_PRESENTATION";
      break;
    case SM_CONVERSION_ABEND:
      gv_CONVERSION_FAILED = true;
      out.aborted = true;
      out.traceIdentifier = "SM_CONVERSION_ABEND";
      break;
    case SM_CANCEL_GRACEFULLY:
      ShowConversionCancelled();
      break;
    default:
      out.traceIdentifier = "Unknown Status";
      break;
  }
  return out;
}

void frmMain2Logic::ShowConversionCancelled() {
  view_.SetCaption(L::PercentComplete, "Conversion CANCELLED");
  view_.RefreshNow(L::PercentComplete);
  for (B bar : {B::ShapeBar, B::SlideBar}) view_.SetBarValue(bar, 0);
  view_.SetCaption(L::ConvertingSlide, "");
  view_.SetCaption(L::ConvertingShape, "");
  for (B bar : {B::ShapeBar, B::SlideBar}) view_.SetBarShown(bar, true);
  view_.RefreshNow(L::ConvertingSlide);
  view_.RefreshNow(L::ConvertingShape);
}

void frmMain2Logic::ResetConversion() {
  const std::string phase = vb::UCase(view_.Caption(L::PercentComplete));
  if (phase.find("CANCELLED") != std::string::npos || phase.find("COMPLETE") != std::string::npos) return;
  for (L label : {L::PercentComplete, L::PresentationName, L::SlideCount, L::ConvertingShape, L::ConvertingSlide,
                  L::ReductionPercent}) {
    view_.SetCaption(label, "");
  }
  for (B bar : {B::ShapeBar, B::SlideBar}) {
    view_.SetBarValue(bar, 0);
    view_.SetBarShown(bar, true);
  }
  view_.RefreshNow(L::ConvertingShape);
  view_.RefreshNow(L::ConvertingSlide);
}

void frmMain2Logic::ResetForRequest() {
  cancelRequested_ = false;
  view_.SetBarValue(B::ShapeBar, 0);
  view_.SetBarValue(B::SlideBar, 0);
  view_.SetCaption(L::ConvertingSlide, "0");
  view_.SetCaption(L::ConvertingShape, "0");
  view_.SetShown(L::Reduction, false);
  view_.SetShown(L::ReductionPercent, false);
  view_.SetTip(L::PercentComplete, "");
}

void frmMain2Logic::ShowSizeReduction(const std::string& percentOfPresentation) {
  const std::string text = vb::Trim(percentOfPresentation);
  int64_t percent = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
  const bool computed = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  if (!computed || percent > 99) {
    view_.SetShown(L::Reduction, false);
    view_.SetShown(L::ReductionPercent, false);
    view_.SetCaption(L::ReductionPercent, "");
    return;
  }
  view_.SetShown(L::Reduction, true);
  view_.SetShown(L::ReductionPercent, true);
  view_.SetCaption(L::ReductionPercent, std::to_string(100 - percent) + "%");
}

int frmMain2Logic::PicturesLeftOut(const std::vector<std::string>& notes) {
  std::set<std::string> pictures;
  for (const std::string& note : notes) {
    // "slide N: " before the note's own text, which speaks of the picture first: "the picture
    // "NAME" is not shown: ...", "a picture is not shown: ...", "picture not found: PART",
    // "linked picture not readable: FILE".
    const size_t colon = note.rfind("slide", 0) == 0 ? note.find(": ") : std::string::npos;
    const std::string text = colon == std::string::npos ? note : note.substr(colon + 2);
    size_t word = 0;
    for (const char* lead : {"the ", "a ", "linked "})
      if (text.compare(word, std::strlen(lead), lead) == 0) word += std::strlen(lead);
    if (text.compare(word, 8, "picture ") != 0) continue;
    // The picture's name, else the part or file it names, else its reason.
    const size_t open = text.find('"'), close = open == std::string::npos ? open : text.find('"', open + 1);
    const size_t named = text.find(": ");
    pictures.insert(close != std::string::npos    ? text.substr(open, close - open + 1)
                    : named != std::string::npos ? text.substr(named + 2)
                                                  : text);
  }
  return static_cast<int>(pictures.size());
}

void frmMain2Logic::ShowPicturesLeftOut(const std::vector<std::string>& notes, const std::string& traceLog) {
  const int count = PicturesLeftOut(notes);
  const bool traced = !traceLog.empty();
  std::string tip;
  if (count > 0) {
    view_.SetCaption(L::PercentComplete, "Conversion Complete: " + std::to_string(count) +
                                             (count == 1 ? " picture" : " pictures") + " left out (" +
                                             (traced ? "see the trace log" : "point here for which") + ")");
    for (const std::string& note : notes) tip += (tip.empty() ? "" : "\n") + note;
    if (traced) tip += "\n\nThe trace log: " + traceLog;
  }
  view_.SetTip(L::PercentComplete, tip);
}

std::optional<std::string> frmMain2Logic::ErrorText(int32_t number, const std::string& description) {
  using namespace core;
  switch (number) {
    case EM_PRESENTATION_MISSING: return "You must have a open presentation to run the Quillon Zodi.";
    case EM_PRESENTATION_READONLY: return "Presentation is read-only, cannot convert.";
    case EM_PRESENTATION_EMPTY: return "Presentation is empty, nothing to convert.";
    case EM_PRESENTATION_UNSAVED: return "Presentation unsaved.";
    case EM_PRESENTATION_INVALID_TYPE: return "Presentation is of invalid type.";
    case EM_CANNOT_SAVE: return "Converter is unable to save your presentation.";
    case EM_DISK_FULL: return "Converter is unable to save your presentation - your disk is full.";
    case EM_TAG_INVALID: return "Invalid tag encountered.";
    case EM_TAG_ANSWER_MISSING: return "Answer tag is missing.";
    case EM_TAG_QUESTION_MISSING: return "Question is missing.";
    case EM_LEAVE_ROUTINE: return std::nullopt;
    case EM_MOVIE_CREATION_FAILED: return "Converter unable to create flash movie...";
    case EM_SYSTEM_COMMUNICATION_ERROR: return "Error obtaining information from your operating system.";
    case EM_FRAME_LIMIT_EXCEEDED: return description;
    case EM_USER_CANCEL: return "The conversion process has been stopped.";
    default: return "Unexpected Error - " + std::to_string(number) + ", " + description;
  }
}

bool frmMain2Logic::IsQuestion(int32_t infoCode) {
  return infoCode == core::IM_LINKED_FILE_INACCESSIBLE || infoCode == core::IM_INVALID_AUDIO_FILE;
}

std::string frmMain2Logic::HandSettingsTo(core::Startup& engine) {
  engine.Activate_Arrow_Navigation(gv_INCLUDE_NAV_BUTTONS);
  engine.Activate_Slide_Counter(gv_INCLUDE_SLIDE_COUNTER);
  engine.Navigation_Arrows_Color(gv_NAV_BUTTON_COLOR);
  engine.Slide_Counter_Color(gv_SLIDE_COUNTER_COLOR);
  engine.BackgroundOptimization(gv_BACKGROUND_OPTIMIZATION);
  engine.NavAndSlideNbrPosition(gv_NAV_AND_SLIDE_NUMBER_POSITION);
  engine.FlyDefaultDirection(gv_FLY_DEFAULT_DIRECTION);
  engine.BackgroundOptimizationSampleSize(gv_BG_OPT_SAMPLE_SIZE);
  engine.JPG_Quality(gv_JPG_QUALITY);
  engine.MovieBufferPercent(gv_MOVIE_BUFFER_PERCENT);
  engine.UI_Version(UIVersion());
  const std::string version = engine.EngVersion();
  engine.SuppressTracking(gv_SUPPRESS_TRACKING);
  engine.TrailingProfessionalSlide(gv_GEN_PRO_SLIDE);
  engine.ProcOpt_DeleteTempFiles(gv_DELETE_WORK_FILES);
  engine.FramesPerSecond(gv_SWF_FRAME_RATE);
  engine.BaseUploadURL(gv_BASE_UPLOAD_URL);
  return version;
}

}  // namespace desk
