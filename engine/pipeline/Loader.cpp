// The loading animation before every slide's content: a box with a text and a row of dots, in
// frames that jump on to the slide's content as soon as its last planned frame has loaded.
#include <array>
#include <memory>
#include <string>

#include "engine/facade/Settings.h"
#include "engine/content/TextRecords.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

namespace {

// A filled rectangle from (left, top) to (right, bottom), corners clockwise from the top left.
int32_t AddBox(int32_t movie, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t color, uint8_t alpha) {
  swf::PolygonRecord record;
  record.PointCount = 4;
  record.Reserved1 = 0;
  record.Reserved2 = 0;
  record.Color = color;
  record.Alpha = alpha;
  record.Filled = 1;
  const std::array<swf::PolygonPoint, 4> corners = {
      {{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
  return swf::AddPolygon(movie, record, corners);
}

// The loader's text measured in a text box on the first slide, which is deleted again also
// when the measuring fails.
void MeasureLoaderText(ppt::Presentation& presentation, const std::string& text, int32_t x,
                       int32_t y, int32_t& width, int32_t& height) {
  std::shared_ptr<ppt::Shape> box = presentation.Slides()->Item(1)->Shapes()->AddTextbox(
      ppt::msoTextOrientationHorizontal, static_cast<float>(x), static_cast<float>(y), 100, 100);
  try {
    auto frame = box->TextFrame();
    frame->SetAutoSize(ppt::ppAutoSizeShapeToFitText);
    frame->SetWordWrap(false);
    auto range = frame->TextRange();
    range->SetText(text);
    range->Font()->SetName("Arial");
    range->Font()->SetSize(24);
    width = vb::CLng(range->BoundWidth());
    height = vb::CLng(range->BoundHeight());
  } catch (const vb::ErrObject&) {
    try {
      box->Delete();
    } catch (const vb::ErrObject&) {
      // The first error is the one that counts.
    }
    throw;
  }
  box->Delete();
}

}  // namespace

void Converter::la_AddLoadingAnimation(int32_t& movie, std::shared_ptr<ppt::Presentation>& presentation,
                                       int16_t& waitFrame, int16_t& startFrame, int16_t& jumpFrame,
                                       std::string& jumpLabel, int16_t& depth, int16_t& dots,
                                       int16_t& dotSpacing, std::string& text, int32_t& x,
                                       int32_t& y, int32_t& textHeight, int32_t& colour) {
  gv_LoadingAnimDepth = depth;
  // Without a frame to wait for or to jump to, the frame after the loader serves.
  if (waitFrame == 0 || jumpFrame == 0) {
    const int16_t afterLoader = vb::CInt(static_cast<int32_t>(startFrame) + dots + 1);
    if (waitFrame == 0) waitFrame = afterLoader;
    if (jumpFrame == 0) jumpFrame = afterLoader;
  }

  if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "No presentation is set for the loader.");
  int32_t w = 0;
  int32_t h = 0;
  MeasureLoaderText(*presentation, text, x, y, w, h);
  textHeight = h;

  // A loader placed too near the stage's edge is centred across and put at a third down.
  const int32_t rowWidth = (dotSpacing + 5) * dots;
  if (x < 10) x = vb::CLng((StageWidth - rowWidth - w) / 2.0);
  if (y < 10) y = vb::CLng((StageHeight - h) / 3.0);

  // The box behind the text and the dots: white, slightly transparent.
  const int32_t right = x - 10 + rowWidth + w;
  const int32_t box = AddBox(movie, x - 10, y - 10, right, y + h + 10, 0xFFFFFF, 225);
  swf::PlaceObject(movie, box, NextDepth(DepthBand::LoadingAnim), 0, 0, 0, 0, "", 0);

  const swf::TextRecord record = PlainTextRecord(text, "Arial", 24, x, y, colour, 400);
  int32_t advance = 0;
  int32_t target = 0;
  const int32_t textId = CreateTextCharacter(record, nullptr, presentation, advance, target);
  const int32_t textDepth = NextDepth(DepthBand::LoadingAnim);
  // A text that could not be made is left out; the loader still works.
  if (textId > 0) swf::PlaceObject(MovieHandle, textId, textDepth, 0, 0, 0, 0, "", 0);

  // The first loader frame: while the slide has not loaded, only the jump is skipped and the
  // movie plays on.
  BufferFrameAction(swf::ActionWaitForFrame(waitFrame, 1));
  if (!jumpLabel.empty()) {
    BufferFrameAction(1, jumpLabel);
  } else {
    BufferFrameAction(swf::ActionGotoFrame(jumpFrame));
  }
  BufferFrameAction(swf::ActionPlay());

  // Each dot comes in the first of its five frames and stays.
  for (int32_t k = 1; k <= dots; ++k) {
    la_AddLoaderFrame(jumpLabel, waitFrame, jumpFrame, presentation);
    const int32_t dotLeft = x + w - 5 + k * dotSpacing;
    const int32_t dotTop = y + h - 10;
    const int32_t dot = AddBox(movie, dotLeft, dotTop, dotLeft + 5, dotTop + 5, colour, 255);
    swf::PlaceObject(movie, dot, NextDepth(DepthBand::LoadingAnim), 0, 0, 0, 0, "", 0);
    for (int frame = 0; frame < 4; ++frame) {
      la_AddLoaderFrame(jumpLabel, waitFrame, jumpFrame, presentation);
    }
  }

  // The last loader frame goes back to the first.
  BufferFrameAction(swf::ActionGotoFrame(startFrame));
  BufferFrameAction(swf::ActionPlay());
}

void Converter::la_AddLoaderFrame(std::string& jumpLabel, int16_t& waitFrame, int16_t& jumpFrame,
                                  std::shared_ptr<ppt::Presentation>& presentation) {
  AddFrame("", gv_ShowFrameCount ? int16_t{-1} : int16_t{0},
           gv_ShowFrameCount ? presentation : nullptr);
  // While the slide has not loaded, the jump and the Play are skipped: the movie goes on to
  // the next loader frame.
  BufferFrameAction(swf::ActionWaitForFrame(waitFrame, 2));
  if (!jumpLabel.empty()) {
    BufferFrameAction(1, jumpLabel);
  } else {
    BufferFrameAction(swf::ActionGotoFrame(jumpFrame));
  }
  BufferFrameAction(swf::ActionPlay());
}

}  // namespace core
