// The initial tasks of a conversion: the checks of the presentation, the stage size, the work
// files, the working copy and the new movie. The names of the work files live here.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// The working copy of the user's presentation, a name in gv_TempFolder ("" before the first
// conversion).
extern std::string gv_WorkCopyFileName;
// The view of the active window when the conversion began, put back by the restore.
extern int32_t gv_SavedViewType;

// Puts these variables back to their start values (tests).
void ResetInitialTasksState();

}  // namespace core
