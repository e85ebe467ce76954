// Saving the user's presentation from the main window: the program writes only its own format,
// so the name offered carries that format's extension, and a name that would put the program's
// format where another format's file is (or is expected to be) is refused.
#pragma once

#include <string>

namespace desk {

// The extension of the program's own presentation format.
inline constexpr const char* kOwnPresentationExtension = ".ppt";

// The presentation extension a file name ends in (".pptx", ".ppt", ... in lower case), or "".
std::string PresentationExtension(const std::string& fileName);

// The name the save dialog offers for the presentation's file name: its presentation extension
// replaced by the program's own; a name without one gets the program's extension added.
std::string OwnFormatSaveName(const std::string& fileName);

// Why the presentation can't be saved as `path`, as a message for the user; "" when it can.
// Refused: a name ending in the extension of a format the program doesn't write (.pptx, ...),
// and an existing file that isn't in the program's own format.
std::string OwnFormatSaveRefusal(const std::string& path);

}  // namespace desk
