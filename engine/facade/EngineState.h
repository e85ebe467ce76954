// The engine's own process-wide variables: shared by every Startup object and the Converter,
// kept when a Startup object goes away.
#pragma once

#include <cstdint>
#include <string>

#include "engine/facade/Enums.h"

namespace core {

// Set by Startup::CancelConversion, cleared when Convert starts, tested by the driver.
extern bool gv_CancelConversion;
// The answer to the question just raised with InfoMsg.
extern eUserResponse gv_UserResponse;
// The private temporary folder with its trailing "/"; every work file is made there.
extern std::string gv_TempFolder;
// 2 for the NT platform (always here), 1 when the version query fails.
extern int32_t gv_OSPlatform;
// The engine's major, minor and revision numbers joined by ".".
extern std::string gv_EngVersion;
// True while a conversion runs in this process (a second one is refused, deleting the work
// files waits for its end).
extern bool gv_ConversionRunning;
// The deletion mode that DeleteTempFiles asked for while a conversion ran (-1: none); carried
// out when the conversion ends.
extern int32_t gv_PendingDeleteType;

// The engine's version numbers, set when the engine is built.
int32_t EngineVersionMajor();
int32_t EngineVersionMinor();
int32_t EngineVersionRevision();
// The default upload-page address, set when the engine is built.
std::string DefaultUploadURL();

// Puts every process-wide variable of the facade (these, the settings, the work-file list and
// the font list) back to its start value; for tests.
void ResetFacadeState();

}  // namespace core
