#include "engine/pipeline/FramePlan.h"

namespace core {

std::vector<FramePlan> gv_FramePlan(1);
std::string gv_ConversionFileName;
std::string gv_ThumbnailFileName;
std::string gv_PackageFileName;
int16_t gv_PptMajorVersion = 0;
int16_t gv_VisibleSlideCount = 0;
int16_t gv_SlideCount = 0;
bool gv_PresentationHasAudio = false;

void ResetFramePlanState() {
  gv_FramePlan.assign(1, FramePlan{});
  gv_ConversionFileName.clear();
  gv_ThumbnailFileName.clear();
  gv_PackageFileName.clear();
  gv_PptMajorVersion = 0;
  gv_VisibleSlideCount = 0;
  gv_SlideCount = 0;
  gv_PresentationHasAudio = false;
}

}  // namespace core

#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"

namespace core {

bool Converter::BuildFramePlan(std::shared_ptr<ppt::Presentation>& presentation,
                               std::shared_ptr<ppt::Slide>& slideVar,
                               std::shared_ptr<ppt::Shape>& shapeVar) {
  // Stand-in until the frame plan is built: the slide counts and the trailing slide only.
  gv_FramePlan.assign(1, FramePlan{});
  gv_SlideCount = static_cast<int16_t>(presentation->Slides()->Count());
  if (gv_ProcOpt_TrailingProfessionalSlide) AddEndOfShowSlide(presentation, slideVar, shapeVar);
  gv_VisibleSlideCount = 0;
  for (auto slide : presentation->Slides()) {
    if (slide->SlideShowTransition()->Hidden() != ppt::msoTrue) ++gv_VisibleSlideCount;
  }
  gv_FramePlan.resize(static_cast<size_t>(gv_VisibleSlideCount) + 1);
  return true;
}

}  // namespace core
