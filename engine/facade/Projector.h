// The self-running program writer: the player (the embedded quillon-player), then the movie
// unchanged, then the bytes 56 34 12 FA and the movie's length, least significant byte first.
#pragma once

#include <functional>
#include <string>

#include "platform/runtime/Vb.h"

namespace core {

// Writes OutFile from the movie. The program is written to a temporary file beside OutFile
// and renamed over it at the end, so a failure leaves no partial program and keeps an older
// one. A failure shows "Error in CreateProjector at Step <n> : <number> - <description>" in a
// critical message box and is not passed on.
void CreateProjector(const std::string& moviePath, const std::string& outFile);

// The player resource; tests replace it (an empty function restores the embedded player).
using PlayerResource = std::function<vb::Bytes()>;
PlayerResource SetPlayerResource(PlayerResource resource);

}  // namespace core
