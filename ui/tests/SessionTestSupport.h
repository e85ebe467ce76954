// What the window tests share: a file's bytes, a fixture deck opened as the active
// presentation of a fresh presentation program, as the add-on's session finds it, and the ways
// a person closes the main window.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace desk {
class frmMain2;
}

namespace desk::session_tests {

std::string ReadFile(const std::filesystem::path& path);

// Registers the objects a session creates by identifier (the presentation program, the tag
// objects, the engine) and forgets any running presentation program.
void RegisterSessionObjects();

// Copies the fixture deck into the folder (with the fixtures' media folder when asked), opens
// the copy as the active presentation and loads the interface's settings. Returns the copy.
std::filesystem::path OpenFixtureAsActive(const std::filesystem::path& folder, const std::string& fixture,
                                          bool readOnly = false, bool withMedia = false);

// Exit clicked, and the window manager's close (the title bar's button, Alt+F4).
struct WayToClose {
  const char* way;
  std::function<void(frmMain2&)> close;
};
const std::vector<WayToClose>& WaysToClose();

}  // namespace desk::session_tests
