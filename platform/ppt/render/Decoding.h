// What the program tells the pictures decoded apart (Decoder.h) from outside the renderer.
#pragma once

#include <functional>

namespace ppt::render {

// Asked, about every tenth of a second, by a thread waiting for a picture decoded apart (a JPEG
// XR, SVG, EMF or WMF) and before one is sent: true when pictures are no longer wanted (the
// conversion is being cancelled); the decoder is then ended and the picture is not read. It
// may let the user interface process its events. Returns the hook set before.
using StopHook = std::function<bool()>;
StopHook SetDecodingStopHook(StopHook hook);

}  // namespace ppt::render
