// The movie's end: the closing "End of Slide Show" slide and writing the movie file.
#include <string>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

// Where the credit line of the closing slide and the click area over it lead.
const char* const kCreditLineAddress = "https://www.example.com/quillon/";
const char* const kCreditPageAddress = "https://www.example.com/quillon/about.html";
const char* const kCreditPageWindow = "Marveline";

namespace {

// White text, one line that the box fits, centred.
void StyleClosingText(ppt::Shape& box, const std::string& text, const char* font, float size) {
  auto frame = box.TextFrame();
  auto range = frame->TextRange();
  range->SetText(text);
  frame->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
  range->Characters(1, range->Length())->Font()->Color()->SetRGB(ppt::RGB(255, 255, 255));
  auto fontFormat = range->Font();
  fontFormat->SetName(font);
  fontFormat->SetSize(size);
  frame->SetWordWrap(false);
  range->ParagraphFormat()->SetAlignment(ppt::ppAlignCenter);
}

}  // namespace

bool Converter::AddEndOfShowSlide(std::shared_ptr<ppt::Presentation>& presentation,
                                  std::shared_ptr<ppt::Slide>& slide,
                                  std::shared_ptr<ppt::Shape>& shape) {
  try {
    if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "No presentation is set.");
    const float w = static_cast<float>(StageWidth);
    const float h = static_cast<float>(StageHeight);
    auto slides = presentation->Slides();
    slide = slides->Add(slides->Count() + 1, ppt::ppLayoutBlank);

    slide->SetFollowMasterBackground(false);
    auto fill = slide->Background()->Fill();
    fill->BackColor()->SetRGB(ppt::RGB(0, 0, 0));
    fill->ForeColor()->SetRGB(ppt::RGB(0, 0, 0));
    slide->SetDisplayMasterShapes(false);
    slide->ColorScheme()->Colors(ppt::ppBackground)->SetRGB(ppt::RGB(0, 0, 0));
    fill->Solid();

    shape = slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 0, 0, w, 0);
    StyleClosingText(*shape, "End of Slide Show", "Arial", 14);
    shape->TextFrame()->TextRange()->Font()->SetUnderline(false);
    shape->TextFrame()->TextRange()->Font()->SetBold(false);
    // The box fits its one line once wrapping is off: centred like the credit line, so the
    // caption stands in the middle of the top edge.
    shape->SetLeft((w - shape->Width()) / 2);

    shape = slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 0, h - 30, 0, 0);
    const std::string credit = "Powered By MARVELINE";
    StyleClosingText(*shape, credit, "Arial Black", 16);
    const int32_t length = static_cast<int32_t>(credit.size());
    shape->TextFrame()->TextRange()->Characters(length - 2, 3)->Font()->Color()->SetRGB(
        ppt::RGB(255, 0, 0));
    shape->SetLeft((w - shape->Width()) / 2);
    auto click = shape->ActionSettings()->Item(ppt::ppMouseClick);
    click->SetAction(ppt::ppActionHyperlink);
    click->Hyperlink()->SetAddress(kCreditLineAddress);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    return false;
  }
}

bool Converter::CloseOutMovie(std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    const int32_t w = StageWidth;
    const int32_t h = StageHeight;
    if (gv_ProcOpt_TrailingProfessionalSlide) {
      const int32_t action = swf::ActionGetURL(kCreditPageAddress, kCreditPageWindow);
      swf::TransparentButtonStopAudio(MovieHandle, CreditLinkDepth, vb::CLng(w * 0.33), h - 50,
                                      vb::CLng(w * 0.66), h, action);
    }
    BufferFrameAction(swf::ActionStop());
    if (gv_ShowFrameCount) {
      AddFrame("", -1, presentation);
    } else {
      AddFrame("", 0, nullptr);
    }
    BufferFrameAction(swf::ActionStopSounds());
    BufferFrameAction(-1);
    swf::WriteMovie(MovieHandle, gv_TempFolder + gv_ConversionFileName, w, h, gv_SWFFrameRate);
    // Released once: the handle is cleared so that no restore deletes it again.
    const int32_t movie = MovieHandle;
    MovieHandle = 0;
    swf::DeleteMovie(movie);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    return false;
  }
}

}  // namespace core
