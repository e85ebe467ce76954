// Slide backgrounds: everything on a slide that is not rebuilt as Flash objects reaches the
// movie as one JPEG picture per visible slide, exported after the slide's unrotated text has
// been blanked (that text becomes Flash text) and placed at the bottom of the display list.
#include <string>
#include <vector>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/ImagesSimilar.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {
namespace {

// The mismatch share that the similarity test allows between two backgrounds, in percent.
constexpr int16_t kBackgroundMismatchPercent = 1;

// Blanks the text that the slide loop converts as Flash text: every text frame with text that
// does not stay in the picture (rotated or vertical text stays).
void BlankFlashText(ppt::Slide& slide) {
  auto shapes = slide.Shapes();
  const int32_t count = shapes->Count();
  for (int32_t j = 1; j <= count; ++j) {
    auto shape = shapes->Item(j);
    if (!shape->HasTextFrame()) continue;
    auto frame = shape->TextFrame();
    if (frame->HasText() && !Converter::TextStaysInPicture(*shape)) frame->TextRange()->SetText("");
  }
}

// Removes the pasted copy left behind by a failed pass; a failure here changes nothing.
void DeleteQuietly(const std::shared_ptr<ppt::Slide>& slide) {
  try {
    if (slide && slide->IsAlive()) slide->Delete();
  } catch (const vb::ErrObject&) {
  }
}

}  // namespace

bool Converter::SnapshotSlideBackgrounds(std::shared_ptr<ppt::Presentation>& presentation) {
  std::shared_ptr<ppt::Slide> copy;
  try {
    if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "No presentation is set.");
    auto slides = presentation->Slides();
    const int32_t slideCount = slides->Count();
    // The trailing slide is already in the working copy; progress counts the user's slides.
    const int32_t progressScale = gv_ProcOpt_TrailingProfessionalSlide ? slideCount - 1 : slideCount;
    Events.Fire([&](EngineEvents& sink) {
      sink.StatusMsg(SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS, 0, progressScale);
    });

    // The pictures in the order drawn, each with the texts of the fields drawn into it.
    struct Exported {
      std::string path;
      std::vector<std::string> fields;
    };
    std::vector<Exported> exported;
    const UsersSlideNumbers numbers(presentation);
    size_t visible = 0;
    for (int32_t i = 1; i <= slideCount; ++i) {
      if (i <= progressScale) {
        Events.Fire([&](EngineEvents& sink) {
          sink.StatusMsg(SM_PROCESSING_SLIDE_BACKGROUNDS, i, progressScale);
        });
      }
      auto slide = slides->Item(i);
      if (slide->SlideShowTransition()->Hidden()) continue;
      ++visible;
      gv_BackgroundFiles.resize(visible + 1);

      // The copy goes in front of the slide, so that it has the slide's number, which the
      // fields of its text and its master's show.
      slide->Copy();
      copy = slides->Paste(i)->Item(1);
      UngroupSlideShapes(copy);
      BlankFlashText(*copy);

      std::string folder = gv_TempFolder;
      common::FileIO names;
      const std::string path = gv_TempFolder + names.GetTempName(folder, ".jpg") + ".jpg";
      copy->Export(path, "jpg", StageWidth, StageHeight);
      AddWorkFile(path);
      exported.push_back({path, copy->DrawnFieldTexts()});
      copy->Delete();
      copy.reset();
      // A stop asked meanwhile (the draw gives its pictures up when it is): no further slide is
      // drawn, nor the drawn ones compared; the driver's next test point takes the stop.
      if (gv_CancelConversion) return true;
    }
    // The pictures may still be being encoded and written while the next slides are drawn, so
    // they are compared once all are drawn, in the same order; a picture that could not be
    // written fails the step here. The sampled comparison can't tell a few changed digits from
    // noise, so a picture whose fields show other text than the last kept one's (its slide
    // number) is always kept.
    const Exported none;  // no path: never similar, so the first picture is kept
    const Exported* lastKept = &none;
    for (size_t k = 0; k < exported.size(); ++k) {
      const Exported& picture = exported[k];
      jobs::WaitForFile(picture.path);
      if (gv_BackgroundOptimization &&
          ImagesSimilar(lastKept->path, picture.path, gv_BgOptSampleSize, kBackgroundMismatchPercent) &&
          picture.fields == lastKept->fields) {
        gv_BackgroundFiles[k + 1].clear();  // the last kept picture stays on display
      } else {
        gv_BackgroundFiles[k + 1] = picture.path;
        lastKept = &picture;
      }
    }
    return true;
  } catch (const vb::ErrObject& error) {
    DeleteQuietly(copy);
    vb::Raise(EM_UNEXPECTED_ERROR, std::to_string(error.Number) + error.Description);
  }
  return false;
}

bool Converter::PlaceSlideBackground(int32_t ordinal) {
  try {
    if (ordinal < 1 || static_cast<size_t>(ordinal) >= gv_BackgroundFiles.size()) {
      vb::Raise(vb::kSubscriptOutOfRange,
                "Visible slide " + std::to_string(ordinal) + " has no background entry.");
    }
    const std::string& path = gv_BackgroundFiles[static_cast<size_t>(ordinal)];
    // An empty entry repeats the last kept picture, which is still on display.
    if (path.empty()) return false;

    swf::GraphicRecord record;
    record.FileName = path;
    const int16_t lossy = gv_JPGQuality == 100 ? 0 : 1;
    if (gv_DebugOn) {
      win::MsgBox(std::string(lossy == 0 ? "SWFAddGraphic2 Lossless " : "SWFAddGraphic2 Lossy ") + path);
    }
    const int32_t id = swf::AddGraphic2(MovieHandle, record, &lossy);
    swf::PlaceObject(MovieHandle, id, BackgroundDepth, 0, 0, 0, 0, "", 0);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    return false;
  }
}

void Converter::UngroupSlideShapes(std::shared_ptr<ppt::Slide>& slide) {
  // Each pass breaks what it finds; members that are groups themselves are broken by the next
  // pass. The passes end when one no longer adds shapes.
  auto shapeCount = [&]() -> int32_t {
    try {
      return slide ? slide->Shapes()->Count() : 0;
    } catch (const vb::ErrObject&) {
      return 0;
    }
  };
  int32_t previous = 0;
  while (previous < shapeCount()) {
    previous = shapeCount();
    for (int32_t j = 1; j <= previous; ++j) {
      try {
        auto shape = slide->Shapes()->Item(j);
        if (IsUngroupable(shape)) shape->Ungroup();
      } catch (const vb::ErrObject&) {
        // A shape that can't be broken stays as it is.
      }
    }
  }
}

bool Converter::IsUngroupable(std::shared_ptr<ppt::Shape>& shape) {
  try {
    if (!shape) return false;
    switch (shape->Type()) {
      case ppt::msoGroup:
      case ppt::msoEmbeddedOLEObject:
      case ppt::msoLinkedOLEObject:
      case ppt::msoTable:
        return true;
      default:
        return false;
    }
  } catch (const vb::ErrObject&) {
    return false;
  }
}

}  // namespace core
