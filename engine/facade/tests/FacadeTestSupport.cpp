/*
 * Supplies the helpers the facade tests share. A static object, built as the program starts, gives
 * the process a registry folder and a temporary folder of its own by rewriting environment
 * variables. RecordingClient turns each of its three engine callbacks into one line of text. That
 * text is formatted by the same Hex and StatusText that tests use for their expected lines. The
 * rest writes and reads scratch files, swallows message boxes while an object lives, resets engine
 * state, and registers or removes the objects the engine creates by identifier.
 */
#include "engine/facade/tests/FacadeTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/com/ObjectFactory.h"
#include "platform/ppt/Ppt.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"
#include "tags/Register.h"

namespace fs = std::filesystem;

namespace facade_tests {
namespace {

// Every test process gets a registry and a temporary folder of its own, so that tests that
// clear the settings key or the temporary folder can run in parallel. A child process that a
// test starts inherits its parent's folders.
struct IsolatedFolders {
  IsolatedFolders() {
    // The marker set below reaches child processes through the environment, so a child keeps its
    // parent's folders instead of making fresh ones.
    if (std::getenv("QUILLON_FACADE_TESTS_ISOLATED")) return;
    fs::path base;
    if (const char* registry = std::getenv("QUILLON_REGISTRY_DIR"); registry && *registry) {
      // QUILLON_REGISTRY_DIR=/x/reg puts the private folders under /x/isolated/<pid>.
      base = fs::path(registry).parent_path() / "isolated";
    } else {
      base = fs::temp_directory_path() / ("facade-tests-" + std::to_string(getuid()));
    }
    base /= std::to_string(getpid());
    // Clears anything an earlier process with the same id left behind.
    fs::remove_all(base);
    fs::create_directories(base / "registry");
    fs::create_directories(base / "tmp");
    setenv("QUILLON_REGISTRY_DIR", (base / "registry").c_str(), 1);
    // fs::temp_directory_path reads TMPDIR, so ScratchFolder and other temporary files land in
    // base/tmp from here on.
    setenv("TMPDIR", (base / "tmp").c_str(), 1);
    setenv("QUILLON_FACADE_TESTS_ISOLATED", "1", 1);
  }
} isolatedFolders;

}  // namespace

std::string Hex(int32_t code) {
  char text[16];
  // Prints the bits as unsigned: -1 gives "0xFFFFFFFF" and 255 gives "0x000000FF".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
  return text;
}

std::string StatusText(core::euStatusMsg code, int32_t value, int32_t scale) {
  return "Status " + Hex(code) + " " + std::to_string(value) + " " + std::to_string(scale);
}

void RecordingClient::StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) {
  // The event is stored before onStatus runs, so the callback already finds it at the end of
  // events.
  events.push_back(StatusText(code, value, scale));
  if (onStatus) onStatus(code);
}

void RecordingClient::InfoMsg(core::euInfoMsg code, const vb::Variant& value) {
  events.push_back("Info " + Hex(code) + " " + value.ToString());
  if (onInfo) onInfo(code, value.ToString());
}

void RecordingClient::ErrorMsg(int32_t number, const std::string& description) {
  events.push_back("Error " + Hex(number) + " " + description);
}

std::string ScratchFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / "facade-tests" / name;
  // Deleting first means a second call with the same name returns an empty folder.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + "/";
}

void WriteFile(const std::string& path, const vb::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

vb::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return vb::Bytes(std::istreambuf_iterator<char>(in), {});
}

CapturedMessageBoxes::CapturedMessageBoxes() {
  // Every box is answered with vbOK without being shown; only its text is kept.
  win::SetMessageBoxHook([this](const std::string& text, int, const std::string&) {
    texts.push_back(text);
    return win::vbOK;
  });
}

// The hook captures this, so it is cleared before the object goes away.
CapturedMessageBoxes::~CapturedMessageBoxes() { win::SetMessageBoxHook({}); }

void ResetEngine() {
  core::ResetFacadeState();
  core::ResetFramePlanState();
  core::gv_TempFolder = core::WorkFolder();
}

void RegisterEngineObjects() {
  ppt::Application::ResetRunning();
  core::RegisterPowerPointApplication(com::ObjectFactory::Instance());
  ovra::RegisterOvraMarks(com::ObjectFactory::Instance());
}

void UnregisterEngineObjects() {
  for (const char* id : {"PowerPoint.Application", "OvraMarks.Ovra", "OvraMarks.OvraSlide", "OvraMarks.OvraPres"}) {
    com::ObjectFactory::Instance().Unregister(id);
  }
  ppt::Application::ResetRunning();
}

std::shared_ptr<ppt::Presentation> OpenNumberedTitles() {
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/fields.pptx";
  auto pres = ppt::Application::Running()->Presentations()->Open(deck, true, false, false);
  // Slide 4 goes first, which leaves slides 1 to 3 at their indices for the loop.
  pres->Slides()->Item(4)->Delete();
  for (int32_t k = 1; k <= 3; ++k) pres->Slides()->Item(k)->Shapes()->Item(2)->Delete();  // the body
  auto number = pres->SlideMaster()->Shapes()->Item("Number");
  number->SetTop(510);
  number->SetHeight(24);
  number->TextFrame()->TextRange()->Font()->SetSize(18);
  return pres;
}

}  // namespace facade_tests
