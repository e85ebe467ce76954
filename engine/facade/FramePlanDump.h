// The debug dump of the frame plan: the whole of gv_FramePlan as the text file "SwfMap.txt".
#pragma once

#include <string>

namespace core {

// Writes "SwfMap.txt" in the folder that holds the engine library. True when written.
bool DumpFramePlan();
// The same into another folder (ends with or without "/").
bool DumpFramePlanTo(const std::string& folder);
// The dump's text for the plan as it stands, lines ended by CR LF; `created` is the date and
// time the banner shows.
std::string FramePlanText(const std::string& created);
// The folder of the engine library, without a trailing "/".
std::string EngineLibraryFolder();

}  // namespace core
