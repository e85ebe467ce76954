#include "engine/pipeline/FramePlan.h"

namespace core {

std::vector<FramePlan> gv_FramePlan(1);
std::string gv_ConversionFileName;
std::string gv_ThumbnailFileName;
std::string gv_PackageFileName;
int16_t gv_PptMajorVersion = 0;

void ResetFramePlanState() {
  gv_FramePlan.assign(1, FramePlan{});
  gv_ConversionFileName.clear();
  gv_ThumbnailFileName.clear();
  gv_PackageFileName.clear();
  gv_PptMajorVersion = 0;
}

}  // namespace core
