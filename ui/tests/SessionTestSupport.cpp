/*
 * Implements the helpers the window tests share: reading a file's bytes, registering the objects a
 * session creates, opening a copy of a fixture deck as the active presentation, and the two ways
 * to close the main window.
 */
#include "ui/tests/SessionTestSupport.h"

#include <QTest>
#include <QWindow>
#include <fstream>
#include <iterator>

#include "controls/MvGraphicButton.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "platform/com/ObjectFactory.h"
#include "platform/ppt/Application.h"
#include "tags/Register.h"
#include "ui/PreviewPlayer.h"
#include "ui/Settings.h"
#include "ui/frmMain2.h"

namespace desk::session_tests {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A main window prepares the preview's player (a browser process of its own) only in the
// tests that preview from it.
[[maybe_unused]] const bool kNoPreviewPreparation = (SetPreviewPreparation(false), true);

// The running presentation program is forgotten last, so each test starts without one left by an
// earlier test.
void RegisterSessionObjects() {
  auto& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);
  ppt::Application::ResetRunning();
}

// copy_file throws when the copy already exists, so a folder takes each fixture once; settings
// load only after the globals are set, and the problems LoadUISettings returns are ignored.
fs::path OpenFixtureAsActive(const fs::path& folder, const std::string& fixture, bool readOnly, bool withMedia) {
  const fs::path fixtures = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures";
  const fs::path deck = folder / fs::path(fixture).filename();
  fs::copy_file(fixtures / fixture, deck);
  if (withMedia) fs::copy(fixtures / "media", folder / "media");
  gv_PPT_APPLICATION = ppt::Application::Running();
  gv_ACTIVE_PRESENTATION = gv_PPT_APPLICATION->Presentations()->Open(deck.string(), readOnly);
  gv_OFFICE_OBJECT_MODEL_VERSION = 10;
  LoadUISettings();
  return deck;
}

const std::vector<WayToClose>& WaysToClose() {
  // Built once and shared; closing through windowHandle needs the window to have been shown.
  static const std::vector<WayToClose> ways = {
      {"Exit", [](frmMain2& w) { QTest::mouseClick(w.cmdExitUI, Qt::LeftButton); }},
      {"title bar", [](frmMain2& w) { w.windowHandle()->close(); }},
  };
  return ways;
}

}  // namespace desk::session_tests
