// The master-slide step: the text that the masters would draw on the slides becomes real shapes
// of each slide, so that the slide loop meets it as ordinary slide text. Text shapes of the
// slide master and the title master move onto the slides of that master; each slide's footer,
// date and slide number become text boxes shaped like the slide master's placeholders; header
// and footer display is then switched off everywhere. Runs on the working copy only.
#include "engine/content/Masters.h"

#include <cctype>
#include <ctime>
#include <string>
#include <utility>

#include "engine/facade/Enums.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace core {

namespace {

// Only text boxes and autoshapes are moved off the masters; placeholders and every other shape
// type stay where they are, and the footer, date and slide-number placeholders are rebuilt later
// as text boxes.
bool IsMasterTextShapeType(int32_t type) { return type == ppt::msoTextBox || type == ppt::msoAutoShape; }

// Each char goes through unsigned char before tolower, so bytes above 127 are passed in range;
// used to compare a slide's master name without regard to case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Raises kObjectVariableNotSet with "<what> is not set." for an empty pointer and otherwise hands
// the pointer back, so checks can sit inside a call chain; the caller's trap catches the raise.
template <class T>
std::shared_ptr<T> Need(std::shared_ptr<T> object, const char* what) {
  if (!object) vb::Raise(vb::kObjectVariableNotSet, std::string(what) + " is not set.");
  return object;
}

// Keeps the last two decimal digits with a leading zero; for example 3 gives "03" and 2024 gives
// "24". Callers pass only non-negative values.
std::string TwoDigits(int value) {
  value %= 100;
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

// The conversion's clock is the presentation program's, which its date fields read too.
TodaySource SetTodaySource(TodaySource source) { return ppt::SetClock(std::move(source)); }

// Three format codes go to the presentation library's locale-aware formatting; every other code is
// built by hand from digits, with no separators and no locale.
std::string FormatHeaderDate(int32_t format, const std::tm& date, const char* localeName) {
  switch (format) {
    case ppt::ppDateTimeMdyy:            // "m/d/yy"
    case ppt::ppDateTimeMMMMdyyyy:       // "MMMM d, yyyy"
    case ppt::ppDateTimeddddMMMMddyyyy:  // "dddd, MMMM dd, yyyy"
      return ppt::FormatDateTime(format, date, localeName);
    // For example, 7 March 2024 gives TwoDigits(3) + TwoDigits(7) + TwoDigits(2024), which is
    // "030724".
    default:  // "mmddyy"
      return TwoDigits(date.tm_mon + 1) + TwoDigits(date.tm_mday) + TwoDigits(date.tm_year + 1900);
  }
}

// Progress runs to a total of slides plus movable master text shapes, so 10 slides and 3 such
// shapes give 13 steps. Each move and each slide adds one step, and the loop at the end tops up
// any steps left over.
bool Converter::ms_ConvertMasterSlides(std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    Events.Fire([](EngineEvents& e) { e.StatusMsg(SM_BEGIN_PROCESSING_MASTER_SLIDES, 0, 0); });
    auto pres = Need(presentation, "The presentation");
    auto slides = pres->Slides();
    const int16_t slideCount = vb::CInt(slides->Count());
    int16_t total = slideCount;
    int16_t done = 0;
    // Captures done and total by reference. It passes copies to the event, so a handler always
    // sees the count as it stood at that step.
    auto step = [&] {
      done = static_cast<int16_t>(done + 1);
      const int32_t value = done, scale = total;
      Events.Fire([&](EngineEvents& e) { e.StatusMsg(SM_PROCESS_SLIDE_MASTER_SHAPE, value, scale); });
    };

    // The masters to empty, in this order, with the name their slides carry.
    struct MasterPass {
      std::shared_ptr<ppt::Master> master;
      std::string name;
    };
    // The slide master is processed first, then the title master if the presentation has one.
    std::vector<MasterPass> masters{{pres->SlideMaster(), "SlideMaster"}};
    if (pres->HasTitleMaster()) masters.push_back({pres->TitleMaster(), "TitleMaster"});

    // Counting pass only. It uses the same test as the move loop, so every shape counted here is
    // moved below.
    for (auto& pass : masters) {
      auto shapes = pass.master->Shapes();
      for (int32_t k = 1; k <= shapes->Count(); ++k) {
        auto shape = shapes->Item(k);
        if (IsMasterTextShapeType(shape->Type()) && ms_ShapeHasText(shape, pass.name)) {
          total = static_cast<int16_t>(total + 1);
        }
      }
    }

    for (auto& pass : masters) {
      const bool slideMaster = pass.name == "SlideMaster";
      auto shapes = pass.master->Shapes();
      // Each moved shape is deleted from the master, so the scan starts again from the first.
      for (bool moved = true; moved;) {
        moved = false;
        for (int32_t k = 1; k <= shapes->Count(); ++k) {
          auto shape = shapes->Item(k);
          if (!IsMasterTextShapeType(shape->Type()) || !ms_ShapeHasText(shape, pass.name)) continue;
          step();
          const bool copied = ms_PropagateShape(pres, shape, pass.name);
          // A slide-master shape that could not be copied ends the step (already reported);
          // the title master's are deleted whether or not the copy succeeded.
          if (slideMaster && !copied) vb::Raise(EM_LEAVE_ROUTINE);
          shape->Delete();
          moved = true;
          break;
        }
      }
    }

    // The footer, date and slide number that each slide shows become text boxes.
    auto masterFooters = pres->SlideMaster()->HeadersFooters();
    for (int32_t b = 1; b <= slideCount; ++b) {
      // The closing slide of the show, added by the frame plan, gets none.
      if (gv_ProcOpt_TrailingProfessionalSlide && b == slideCount) break;
      auto slide = slides->Item(b);
      // A slide counts as a title slide when its master's name, lower-cased, is "titlemaster".
      // Such slides get fields only if the slide master's settings show them on title slides.
      const bool titleSlide = Lower(Need(slide->Master(), "The slide's master")->Name()) == "titlemaster";
      if (!titleSlide || masterFooters->DisplayOnTitleSlide()) {
        auto footers = slide->HeadersFooters();
        auto footer = footers->Footer();
        if (footer->Visible() && !footer->Text().empty()) {
          ms_AddMasterShape(ms_GetPlaceholder(ppt::ppPlaceholderFooter, pres), slide, footer->Text());
        }
        auto date = footers->DateAndTime();
        if (date->Visible()) {
          // With UseFormat, the text is today's date from ppt::Now, which follows the clock set
          // through SetTodaySource. Without it, a fixed date text is used, and only when it is not
          // empty.
          if (date->UseFormat()) {
            const std::string text = FormatHeaderDate(date->Format(), ppt::Now());
            ms_AddMasterShape(ms_GetPlaceholder(ppt::ppPlaceholderDate, pres), slide, text);
          } else if (!date->Text().empty()) {
            ms_AddMasterShape(ms_GetPlaceholder(ppt::ppPlaceholderDate, pres), slide, date->Text());
          }
        }
        if (footers->SlideNumber()->Visible()) {
          // For example, slide 3 with gv_SlideNumberOffset 1 shows "4".
          ms_AddMasterShape(ms_GetPlaceholder(ppt::ppPlaceholderSlideNumber, pres), slide,
                            std::to_string(slide->SlideNumber() + gv_SlideNumberOffset));
        }
      }
      // Every slide in the loop takes a step, even one that got no fields. The trailing slide
      // skipped by the break is made up by the top-up loop.
      step();
    }

    // Display is switched off once the text boxes carry the fields, so the fields are not shown a
    // second time by the master or the slides. This runs for every slide, the trailing one
    // included.
    masterFooters->DateAndTime()->SetVisible(false);
    masterFooters->Footer()->SetVisible(false);
    masterFooters->SlideNumber()->SetVisible(false);
    masterFooters->SetDisplayOnTitleSlide(false);
    for (int32_t b = 1; b <= slideCount; ++b) {
      auto footers = slides->Item(b)->HeadersFooters();
      footers->DateAndTime()->SetVisible(false);
      footers->Footer()->SetVisible(false);
      footers->SlideNumber()->SetVisible(false);
    }

    // The progress always ends at its total.
    while (done < total) step();
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

// Copies the master shape once and pastes it onto each slide whose master name matches masterName
// exactly, case included. A failure is reported with the routine's name put before the
// description, and the method returns false.
bool Converter::ms_PropagateShape(std::shared_ptr<ppt::Presentation>& presentation,
                                  std::shared_ptr<ppt::Shape>& masterShape,
                                  const std::string& masterName) {
  try {
    auto pres = Need(presentation, "The presentation");
    Need(masterShape, "The master shape")->Copy();
    auto slides = pres->Slides();
    for (int32_t b = 1; b <= slides->Count(); ++b) {
      auto slide = slides->Item(b);
      if (Need(slide->Master(), "The slide's master")->Name() == masterName) slide->Shapes()->Paste();
    }
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(vb::ErrObject(
        error.Number, "Error in Conversion Engine (ms_PropagateShape)\r\n" + error.Description));
  }
  return false;
}

// The second parameter is not read. Text is rejected when it is empty, contains a prompt or field
// word, is three characters long with '#' as the middle one, or is made only of spaces or only of
// asterisks.
bool Converter::ms_ShapeHasText(std::shared_ptr<ppt::Shape>& masterShape, const std::string&) {
  auto shape = Need(masterShape, "The master shape");
  if (!shape->HasTextFrame()) return false;
  auto frame = shape->TextFrame();
  if (!frame->HasText()) return false;
  const std::string text = frame->TextRange()->Text();
  if (text.empty()) return false;
  // Prompt texts and the masters' own field placeholders.
  for (const char* prompt : {"Click to ", "date/time", "footer"}) {
    if (text.find(prompt) != std::string::npos) return false;
  }
  // vb::Mid is 1-based, so position 2 is the middle character of a three-character text.
  if (vb::Len(text) == 3 && vb::Mid(text, 2, 1) == "#") return false;
  if (text.find_first_not_of(' ') == std::string::npos) return false;
  if (text.find_first_not_of('*') == std::string::npos) return false;
  return true;
}

// Looks first in the cache from index 1. On a miss, the first slide-master placeholder of that
// type is read, appended to the cache and returned. When none exists, or an error is reported, the
// result is a default record of Type 100000, which is not cached, so a later call scans again.
PlaceholderRecord Converter::ms_GetPlaceholder(int32_t placeholderType,
                                               std::shared_ptr<ppt::Presentation>& presentation) {
  PlaceholderRecord result;
  try {
    for (size_t i = 1; i < gv_PlaceholderCache.size(); ++i) {
      if (gv_PlaceholderCache[i].Type == placeholderType) return gv_PlaceholderCache[i];
    }
    auto shapes = Need(presentation, "The presentation")->SlideMaster()->Shapes();
    for (int32_t k = 1; k <= shapes->Count(); ++k) {
      auto shape = shapes->Item(k);
      if (shape->Type() != ppt::msoPlaceholder ||
          shape->PlaceholderFormat()->Type() != placeholderType) {
        continue;
      }
      PlaceholderRecord entry;
      entry.Type = shape->PlaceholderFormat()->Type();
      entry.Left = shape->Left();
      entry.Top = shape->Top();
      entry.Width = shape->Width();
      entry.Height = shape->Height();
      auto font = shape->TextFrame()->TextRange()->Font();
      entry.FontName = font->Name();
      entry.FontNameFarEast = font->NameFarEast();
      entry.FontNameComplexScript = font->NameComplexScript();
      entry.Color = font->Color()->RGB();
      entry.Size = vb::CInt(font->Size());
      // Font flags are tri-state numbers, so any nonzero value counts as set.
      entry.Bold = font->Bold() != 0;
      entry.Italic = font->Italic() != 0;
      gv_PlaceholderCache.push_back(entry);
      return entry;
    }
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    result = PlaceholderRecord{};
  }
  return result;
}

bool Converter::ms_AddMasterShape(const PlaceholderRecord& placeholder,
                                  std::shared_ptr<ppt::Slide>& slide, const std::string& text) {
  try {
    // A record for a missing placeholder (Type 100000) or for any type other than footer, date or
    // slide number adds nothing. The method returns false without a report.
    if (!ms_IsFooterPlaceholder(placeholder.Type)) return false;
    // The box is created at an arbitrary 100 by 100 and then given the placeholder's position and
    // size.
    auto box = Need(slide, "The slide")->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 0, 0,
                                                              100, 100);
    box->SetLeft(placeholder.Left);
    box->SetTop(placeholder.Top);
    box->SetWidth(placeholder.Width);
    box->SetHeight(placeholder.Height);
    auto range = box->TextFrame()->TextRange();
    range->SetText(text);
    auto font = range->Font();
    // A placeholder whose text mixes fonts or sizes gives no name or size: the box keeps its own.
    if (!placeholder.FontName.empty()) font->SetName(placeholder.FontName);
    if (!placeholder.FontNameFarEast.empty()) font->SetNameFarEast(placeholder.FontNameFarEast);
    if (!placeholder.FontNameComplexScript.empty()) font->SetNameComplexScript(placeholder.FontNameComplexScript);
    if (placeholder.Size >= 1) font->SetSize(placeholder.Size);
    // Colour, bold and italic are always applied, unlike the name and size above.
    font->Color()->SetRGB(placeholder.Color);
    font->SetBold(placeholder.Bold);
    font->SetItalic(placeholder.Italic);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(vb::ErrObject(
        error.Number, "Error in Conversion Engine (ms_AddMasterShape)\r\n" + error.Description));
  }
  return false;
}

bool Converter::ms_IsFooterPlaceholder(int32_t placeholderType) {
  return placeholderType == ppt::ppPlaceholderSlideNumber ||
         placeholderType == ppt::ppPlaceholderFooter || placeholderType == ppt::ppPlaceholderDate;
}

// Unlike ms_ConvertMasterSlides, this method has no trap, so a raise from Need or the presentation
// calls reaches the caller. Each master gets its own status code and its own count, and the method
// returns false in every case.
bool Converter::ms_PropagateMasterShapes(std::shared_ptr<ppt::Presentation>& presentation) {
  auto pres = Need(presentation, "The presentation");
  struct MasterPass {
    std::shared_ptr<ppt::Master> master;
    std::string name;
    euStatusMsg code;
  };
  std::vector<MasterPass> masters{{pres->SlideMaster(), "SlideMaster", SM_PROCESS_SLIDE_MASTER_SHAPE}};
  if (pres->HasTitleMaster()) {
    masters.push_back({pres->TitleMaster(), "TitleMaster", SM_PROCESS_TITLE_MASTER_SHAPE});
  }
  for (auto& pass : masters) {
    auto shapes = pass.master->Shapes();
    int16_t total = 0;
    for (int32_t k = 1; k <= shapes->Count(); ++k) {
      auto shape = shapes->Item(k);
      if (IsMasterTextShapeType(shape->Type()) && ms_ShapeHasText(shape, pass.name)) {
        total = static_cast<int16_t>(total + 1);
      }
    }
    int16_t done = 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (int32_t k = 1; k <= shapes->Count(); ++k) {
        auto shape = shapes->Item(k);
        if (!IsMasterTextShapeType(shape->Type()) || !ms_ShapeHasText(shape, pass.name)) continue;
        done = static_cast<int16_t>(done + 1);
        const int32_t value = done, scale = total;
        const euStatusMsg code = pass.code;
        Events.Fire([&](EngineEvents& e) { e.StatusMsg(code, value, scale); });
        // The result of the copy is not checked; the master shape is deleted either way.
        ms_PropagateShape(pres, shape, pass.name);
        shape->Delete();
        moved = true;
        break;
      }
    }
  }
  return false;
}

}  // namespace core
