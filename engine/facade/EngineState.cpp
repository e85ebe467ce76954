/*
 * Defines the facade's process-wide variables with their start values, the version and
 * upload-address accessors fixed at build time, and the failure report that turns a run-time error
 * into events. It also holds the reset that returns these variables, the settings, the work-file
 * list and the font list to their start values.
 */
#include "engine/facade/EngineState.h"

#include "engine/facade/BuildConfig.h"
#include "engine/facade/EngineEvents.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"

namespace core {

bool gv_CancelConversion = false;
eUserResponse gv_UserResponse = UserUnset;
std::string gv_TempFolder;
int32_t gv_OSPlatform = 0;
std::string gv_EngVersion;
bool gv_ConversionRunning = false;
int32_t gv_PendingDeleteType = -1;

int32_t EngineVersionMajor() { return QUILLON_ENGINE_VERSION_MAJOR; }
int32_t EngineVersionMinor() { return QUILLON_ENGINE_VERSION_MINOR; }
int32_t EngineVersionRevision() { return QUILLON_ENGINE_VERSION_REVISION; }
std::string DefaultUploadURL() { return QUILLON_UPLOAD_URL; }

void ReportFailure(EngineEventSource& events, const vb::ErrObject& error) {
  // EM_LEAVE_ROUTINE fires no event. Any other number fires ErrorMsg with its number and
  // description, then StatusMsg with SM_CONVERSION_ABEND.
  if (error.Number == EM_LEAVE_ROUTINE) return;
  events.Fire([&](EngineEvents& e) { e.ErrorMsg(error.Number, error.Description); });
  events.Fire([](EngineEvents& e) { e.StatusMsg(SM_CONVERSION_ABEND, 0, 0); });
}

void ResetFacadeState() {
  gv_CancelConversion = false;
  gv_UserResponse = UserUnset;
  gv_TempFolder.clear();
  gv_OSPlatform = 0;
  gv_EngVersion.clear();
  gv_ConversionRunning = false;
  gv_PendingDeleteType = -1;
  // The values above match the definitions at the top, so after a reset the state is the same as
  // at process start.
  ResetSettings();
  ResetWorkFiles();
  ResetFontList();
}

}  // namespace core
