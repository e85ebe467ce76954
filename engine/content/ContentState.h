// Start values of the slide-content state.
#pragma once

namespace core {

// Empties the placeholder cache, the fly-in list, the slide-sound queue and the stream list
// (the initial tasks, and tests).
void ResetContentState();

}  // namespace core
