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

#include "engine/pipeline/Converter.h"

namespace core {

bool Converter::BuildFramePlan(std::shared_ptr<ppt::Presentation>& /*presentation*/,
                               std::shared_ptr<ppt::Slide>& /*slideVar*/,
                               std::shared_ptr<ppt::Shape>& /*shapeVar*/) {
  // The pre-pass comes with the frame plan; until then every plan is accepted, empty.
  gv_FramePlan.assign(1, FramePlan{});
  return true;
}

}  // namespace core
