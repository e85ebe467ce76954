// The upload-page address: the base address of the settings followed by a query that names the
// package and the movie and tells the page the slide size, the platform, the distribution
// channel and the versions. Every query value is percent-encoded (UTF-8), so that a name with
// "&", "#" or "=" can't add or change query keys.
#pragma once

#include <string>

namespace core {

// The name part: the presentation's name without a final ".ppt" (lower case only).
std::string UploadName(const std::string& presentationName);
// The whole address from the process-wide variables and the presentation's facts.
// The slide's size is the presentation's single-precision value, each written as the shortest
// decimal text that reads back as that single (405.3, 540), with a point as the separator.
std::string ComposeUploadURL(const std::string& presentationName, float slideHeight,
                             float slideWidth);
// That text of one single-precision value.
std::string SingleText(float value);
// A query value: letters, digits, "-", ".", "_", "~", "/" and ":" stay, every other byte of
// its UTF-8 text becomes %XX.
std::string EncodeQueryValue(const std::string& value);

}  // namespace core
