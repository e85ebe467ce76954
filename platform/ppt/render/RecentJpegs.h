// The JPEG streams of the last pictures encoded, found again by their pixels: slides of one
// deck often draw the same picture (a background under blanked text, a repeated layout), and
// encoding the same pixels again gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ppt/render/SlideRenderer.h"

namespace ppt::render {

// The stream `encode` gives for the picture, taken from the pictures kept when the same size
// and pixels were encoded before (16 MB of pictures at most, the newest kept first).
std::vector<uint8_t> EncodedOnce(const Picture& picture,
                                 const std::function<std::vector<uint8_t>(const Picture&)>& encode);

}  // namespace ppt::render
