/*
 * Turns engine status events, errors and conversion results into changes on a MainView, so the
 * window only forwards calls and holds no logic of its own. StatusMsg maps each status code to
 * captions, label and bar visibility, bar scales and a trace identifier. The cancelRequested_
 * flag, set by CancelRequested and cleared by ResetForRequest, turns the end of a conversion into
 * the cancelled display. After a conversion, ShowPicturesLeftOut parses the engine's notes with
 * Read and groups them per picture to fill the phase label's tip, keeping the full list in
 * leftOut_ when the tip is cut short. The static helpers for error text, question codes and engine
 * settings touch no window state.
 */
#include "ui/frmMain2Logic.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "engine/facade/Enums.h"
#include "engine/facade/Startup.h"
#include "platform/runtime/Vb.h"
#include "ui/Settings.h"

namespace desk {

namespace {

using L = MainView::Label;
using B = MainView::Bar;

// True when the scale fits the bars' 16-bit Maximum; 40000 or -40000 fails, so the caller keeps
// the old Maximum instead of setting a truncated one.
bool FitsMaximum(int32_t scale) {
  return scale >= std::numeric_limits<int16_t>::min() && scale <= std::numeric_limits<int16_t>::max();
}

}  // namespace

// Sets a counter label and repaints it at once, since status calls arrive while the window may not
// reach its event loop.
void frmMain2Logic::Counter(MainView::Label label, const std::string& text) {
  view_.SetCaption(label, text);
  view_.RefreshNow(label);
}

// The value is set even when the scale is out of range, and is then measured against whatever
// Maximum the bar already had.
void frmMain2Logic::Bar(MainView::Bar bar, int32_t scale, int32_t value) {
  if (FitsMaximum(scale)) view_.SetBarMaximum(bar, static_cast<int16_t>(scale));
  view_.SetBarValue(bar, value);
}

// Several codes set no traceIdentifier and leave it empty; unknown codes get "Unknown Status", and
// aborted is set only for SM_CONVERSION_ABEND.
StatusOutcome frmMain2Logic::StatusMsg(int32_t code, int32_t value, int32_t scale) {
  using namespace core;
  // The value as counter text, used by the shape and slide counter cases.
  const std::string v = std::to_string(value);
  // Sets the phase text; now repaints it at once, which the master-slide phases skip.
  auto phase = [&](const char* text, bool now) {
    view_.SetCaption(L::PercentComplete, text);
    if (now) view_.RefreshNow(L::PercentComplete);
  };
  // Shows or hides the slide counter together with the slide bar, and the shape counter; each case
  // sets the shape bar's visibility itself.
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
      // Both bars restart from an empty scale so the previous conversion's progress does not show.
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
    // Per-shape progress in the background and slide-master phases: the shape counter shows the
    // value and the shape bar follows it at the given scale.
    case SM_PROCESSING_SLIDE_BACKGROUNDS:
    case SM_PROCESS_SLIDE_MASTER_SHAPE:
      Counter(L::ConvertingShape, v);
      Bar(B::ShapeBar, scale, value);
      break;
    case SM_BEGIN_PROCESSING_MASTER_SLIDES:
      phase("Processing Slide Master Elements...", false);
      view_.SetCaption(L::ConvertingShape, "");
      // A Maximum of 1 at value 0 shows an empty bar until a master shape sets its own scale.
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
      // A new slide restarts the shape count at 1 and empties the shape bar while the slide bar
      // moves to value against scale.
      Counter(L::ConvertingSlide, v);
      Counter(L::ConvertingShape, "1");
      Bar(B::SlideBar, scale, value);
      view_.SetBarValue(B::ShapeBar, 0);
      out.traceIdentifier = "SM_BEGIN_SLIDE";
      break;
    case SM_BEGIN_SHAPE:
      Counter(L::ConvertingShape, v);
      // Only the shape bar's scale changes here; SM_END_SHAPE moves its value, so the bar fills as
      // each shape finishes.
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
    // Both codes reach this display, so with cancelRequested_ set neither can show "Conversion
    // Complete".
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
      // The failure is recorded in a global flag that outlives this call; the display is left to
      // the caller, which reads aborted.
      gv_CONVERSION_FAILED = true;
      out.aborted = true;
      out.traceIdentifier = "SM_CONVERSION_ABEND";
      break;
    case SM_CANCEL_GRACEFULLY:
      // Shows the cancelled display at once without touching cancelRequested_.
      ShowConversionCancelled();
      break;
    default:
      out.traceIdentifier = "Unknown Status";
      break;
  }
  return out;
}

void frmMain2Logic::ShowConversionCancelled() {
  // Both bars are emptied but left shown, and the counters are cleared and repainted at once so
  // the cancelled state appears while the engine is still busy.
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
  // Compared in upper case so "Conversion Complete" and "Conversion CANCELLED" both match; either
  // keeps the finished display in place.
  const std::string phase = vb::UCase(view_.Caption(L::PercentComplete));
  if (phase.find("CANCELLED") != std::string::npos || phase.find("COMPLETE") != std::string::npos) return;
  // Clears every label's caption except Reduction, then empties and shows both bars.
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
  // Clearing the flag lets a new conversion end as complete again; the reduction stays hidden
  // until ShowSizeReduction decides, and the old tip and full left-out list are dropped.
  cancelRequested_ = false;
  view_.SetBarValue(B::ShapeBar, 0);
  view_.SetBarValue(B::SlideBar, 0);
  view_.SetCaption(L::ConvertingSlide, "0");
  view_.SetCaption(L::ConvertingShape, "0");
  view_.SetShown(L::Reduction, false);
  view_.SetShown(L::ReductionPercent, false);
  view_.SetTip(L::PercentComplete, "");
  leftOut_.clear();
}

void frmMain2Logic::ShowSizeReduction(const std::string& percentOfPresentation) {
  // Parses the trimmed text as an integer: "37" shows "63%", while "", "37%" or "100" hide both
  // reduction labels and clear the percent.
  const std::string text = vb::Trim(percentOfPresentation);
  int64_t percent = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
  // The whole text must be a number; trailing characters such as a percent sign count as not
  // computed.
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

namespace {

// One note taken apart: the slides it is of, the picture it speaks of and what it
// says of it.
struct ReadNote {
  std::vector<int32_t> slides;  // none for a note of no slide
  bool picture = false;  // a note of a picture left out
  std::string name;      // the picture's name, part or file; empty when it has none
  std::string where;     // the layout or master it is of: `the layout "Title"`; else empty
  std::string why;       // what the note says of it
  std::string text;      // the note without its slide
};

// Splits a leading slide list off the note, then looks for the picture wording. Example: "slides
// 2, 3: the picture "logo" is not shown: it can't be read" gives slides {2, 3}, name "logo" and
// why "it can't be read".
ReadNote Read(const std::string& note) {
  ReadNote read;
  read.text = note;
  // "slide 3: ", "slides 2, 3: ".
  const size_t colon = note.find(": ");
  // Length of the "slide " or "slides " prefix, or 0 when the note starts with neither, which
  // skips the slide list.
  const size_t first = note.rfind("slide ", 0) == 0 ? 6 : note.rfind("slides ", 0) == 0 ? 7 : 0;
  if (first > 0 && colon != std::string::npos) {
    std::vector<int32_t> slides;
    // Reads numbers separated by ", " up to the colon. The slides and shortened text are kept only
    // when the list ends exactly at the colon, so "slide 3x: ..." keeps the whole note as text and
    // no slides.
    for (const char* at = note.data() + first; at < note.data() + colon;) {
      int32_t slide = 0;
      const auto [end, ec] = std::from_chars(at, note.data() + colon, slide);
      if (ec != std::errc()) break;
      slides.push_back(slide);
      at = end;
      if (at < note.data() + colon && note.compare(static_cast<size_t>(at - note.data()), 2, ", ") != 0) break;
      if (at == note.data() + colon) {
        read.slides = slides;
        read.text = note.substr(colon + 2);
      }
      // Steps over ", "; after the last number this passes the colon and ends the loop.
      at += 2;
    }
  }
  // The note's own text speaks of the picture first: "the picture "NAME" is not shown: ...",
  // "a picture is not shown: ...", "picture not found: PART", "linked picture not readable:
  // FILE"; of a layout's or master's picture, "... of the layout "LAYOUT" is not shown: ...".
  const std::string& text = read.text;
  // Adds up the length of any of the leading words "the ", "a " and "linked " before "picture ",
  // checked in that order.
  size_t word = 0;
  for (const char* lead : {"the ", "a ", "linked "})
    if (text.compare(word, std::strlen(lead), lead) == 0) word += std::strlen(lead);
  // Without "picture " after those words, the note is about something else: its text is the reason
  // and picture stays false.
  if (text.compare(word, 8, "picture ") != 0) {
    read.why = text;
    return read;
  }
  read.picture = true;
  std::string rest = text.substr(word + 8);
  // A quoted name follows only "the picture "; the text after the closing quote, less one space,
  // goes on to the where and why parsing.
  if (text.compare(0, word, "the ") == 0 && !rest.empty() && rest[0] == '"' && rest.find('"', 1) != std::string::npos) {
    const size_t close = rest.find('"', 1);
    read.name = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (rest.rfind(" ", 0) == 0) rest.erase(0, 1);
  } else if (text.compare(0, word, "a ") != 0 && rest.find(": ") != std::string::npos) {
    // "not found: PART": the part is the name, the words before it the reason.
    const size_t named = rest.find(": ");
    read.name = rest.substr(named + 2);
    // why keeps the note's own words up to the colon: "linked picture not readable: clip.png"
    // gives why "linked picture not readable" and name "clip.png".
    read.why = text.substr(0, word + 8 + named);
    return read;
  }
  // "of the layout "X" is not shown: WHY", "is not shown: WHY", or words of its own.
  if (rest.rfind("of the ", 0) == 0) {
    const size_t shown = rest.find(" is not shown");
    read.where = rest.substr(3, shown == std::string::npos ? std::string::npos : shown - 3);
    rest = shown == std::string::npos ? "" : rest.substr(shown + 1);
  }
  constexpr std::string_view kNotShown = "is not shown: ";
  // Drops the "is not shown: " lead when present, else keeps the rest as it stands.
  read.why = rest.rfind(kNotShown, 0) == 0 ? rest.substr(kNotShown.size()) : rest;
  return read;
}

// What counts as one picture: its name; a picture without one, once for each thing said of it
// (the layout or master it is of, and why).
std::string PictureKey(const ReadNote& note) {
  // The newlines keep where and why apart, so nameless pictures that differ in either count
  // separately.
  return note.name.empty() ? "\n" + note.where + "\n" + note.why : note.name;
}

// "slide 3", "slides 1-45", "slides 2, 4-6".
std::string SlidesText(const std::set<int32_t>& slides) {
  // Walks the sorted set, extending a run while each next slide is one more than the last: {2, 4,
  // 5, 6} gives "slides 2, 4-6" and {3} gives "slide 3".
  std::string text;
  for (auto it = slides.begin(); it != slides.end();) {
    const int32_t first = *it;
    int32_t last = first;
    for (++it; it != slides.end() && *it == last + 1; ++it) last = *it;
    text += (text.empty() ? "" : ", ") + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "");
  }
  return (slides.size() == 1 ? "slide " : "slides ") + text;
}

}  // namespace

int frmMain2Logic::PicturesLeftOut(const std::vector<std::string>& notes) {
  // Counts distinct picture keys, so a named picture on 45 slides counts once; other notes are
  // ignored and an empty list gives 0.
  std::set<std::string> pictures;
  for (const std::string& note : notes) {
    const ReadNote read = Read(note);
    if (read.picture) pictures.insert(PictureKey(read));
  }
  return static_cast<int>(pictures.size());
}

std::vector<std::string> frmMain2Logic::LeftOutLines(const std::vector<std::string>& notes) {
  // Each picture once, in the order met, with every slide and design that lacks it.
  struct Line {
    std::string name, why;
    std::set<int32_t> slides;
    std::vector<std::string> wheres;
  };
  // lines keeps first-met order; index maps each key to its position so later notes of the same
  // picture merge into one entry.
  std::vector<Line> lines;
  std::map<std::string, size_t> index;
  for (const std::string& note : notes) {
    const ReadNote read = Read(note);
    // Other notes are keyed by their text after the slide list, so identical notes from different
    // slides merge.
    const std::string key = read.picture ? PictureKey(read) : "\n\n" + read.text;
    auto [at, added] = index.emplace(key, lines.size());
    // A picture without a name is listed as "a picture"; other notes get an empty name, which
    // selects the plain format below.
    if (added) lines.push_back({read.picture ? (read.name.empty() ? "a picture" : read.name) : "", read.why, {}, {}});
    Line& line = lines[at->second];
    // Slide numbers below 1 are dropped; the set sorts and removes repeats from the rest.
    for (const int32_t slide : read.slides)
      if (slide > 0) line.slides.insert(slide);
    // Each layout or master is added once, in the order met.
    if (!read.where.empty() && std::find(line.wheres.begin(), line.wheres.end(), read.where) == line.wheres.end())
      line.wheres.push_back(read.where);
  }
  std::vector<std::string> texts;
  for (const Line& line : lines) {
    // Places are the slide ranges followed by any layouts or masters, separated by commas.
    std::string places = line.slides.empty() ? "" : SlidesText(line.slides);
    for (const std::string& where : line.wheres) places += (places.empty() ? "" : ", ") + where;
    if (line.name.empty()) {
      // Another thing the conversion left out, as the log has it.
      texts.push_back((places.empty() ? "" : places + ": ") + line.why);
    } else {
      // For example "logo.png: slides 1-3, the layout "Title" (it can't be read)"; the brackets
      // are left out when there is no reason.
      texts.push_back(line.name + (places.empty() ? "" : ": " + places) + (line.why.empty() ? "" : " (" + line.why + ")"));
    }
  }
  return texts;
}

void frmMain2Logic::ShowPicturesLeftOut(const std::vector<std::string>& notes, const std::string& traceLog) {
  // With no pictures the caption stays as it was and the tip is set empty, which clears any
  // earlier one.
  const int count = PicturesLeftOut(notes);
  const bool traced = !traceLog.empty();
  std::string tip;
  // Cleared first so AllLeftOut holds text only when this call cut the tip short.
  leftOut_.clear();
  if (count > 0) {
    view_.SetCaption(L::PercentComplete, "Conversion Complete: " + std::to_string(count) +
                                             (count == 1 ? " picture" : " pictures") + " left out (" +
                                             (traced ? "see the trace log" : "point here for which") + ")");
    const std::vector<std::string> lines = LeftOutLines(notes);
    // As many lines as the screen shows, with room for the last two.
    const size_t room = static_cast<size_t>(std::max(view_.TipLines() - 3, 3));
    // Up to room + 1 lines are all shown, since a "more" line would only take the last line's
    // place; past that, room lines are shown. With room 27, 28 lines all show and 29 show 27 plus
    // "... and 2 more".
    const size_t shown = lines.size() <= room + 1 ? lines.size() : room;
    for (size_t i = 0; i < shown; ++i) tip += (tip.empty() ? "" : "\n") + lines[i];
    if (shown < lines.size()) {
      tip += "\n... and " + std::to_string(lines.size() - shown) + " more: click here for all of them";
      // The full list is stored only in this cut-short case, for the click that shows all of them.
      for (const std::string& line : lines) leftOut_ += (leftOut_.empty() ? "" : "\n") + line;
    }
    // Added only when a trace log path was given.
    if (traced) tip += "\n\nThe trace log: " + traceLog;
  }
  view_.SetTip(L::PercentComplete, tip);
}

// EM_FRAME_LIMIT_EXCEEDED passes the engine's own description through, and unknown numbers show
// both the number and the description.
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
  // Only these two codes count as questions; every other info code is a plain notice.
  return infoCode == core::IM_LINKED_FILE_INACCESSIBLE || infoCode == core::IM_INVALID_AUDIO_FILE;
}

std::string frmMain2Logic::HandSettingsTo(core::Startup& engine) {
  // Each global setting goes to the engine in this fixed order; the version is read after
  // UI_Version is handed over and before the rest, then returned.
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
