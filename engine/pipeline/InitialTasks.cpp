#include "engine/pipeline/InitialTasks.h"

#include "platform/ppt/Enums.h"

namespace core {

std::string gv_WorkCopyFileName;
int32_t gv_SavedViewType = ppt::ppViewNormal;

void ResetInitialTasksState() {
  gv_WorkCopyFileName.clear();
  gv_SavedViewType = ppt::ppViewNormal;
}

}  // namespace core
