// The entry class: one user session from the presentation program's side, its early ends,
// its debug boxes and its error box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/SimpleReg.h"
#include "common/tests/Sandbox.h"
#include "controls/MvGraphicButton.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "platform/ppt/Application.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"
#include "ui/Settings.h"
#include "ui/StarterClass.h"
#include "ui/TraceLog.h"
#include "ui/frmMain2.h"
#include "ui/frmMsgBox.h"

using namespace desk;
namespace fs = std::filesystem;

namespace {

// Registers every object a session creates, the starter class included, and swaps both kinds of
// message box for hooks that record the text and answer at once, so a whole session runs
// unattended; custom boxes are recorded with a "msg: " prefix, plain ones bare.
class Session : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    ResetUIState();
    auto& factory = com::ObjectFactory::Instance();
    core::RegisterPowerPointApplication(factory);
    ovra::RegisterOvraMarks(factory);
    core::RegisterQuillonCore(factory);
    RegisterQuillonDesk(factory);
    ppt::Application::ResetRunning();
    frmMsgBox::SetShowHook([this](frmMsgBox& box) {
      shown.push_back("msg: " + box.lblMessage->text().toStdString());
      QTest::mouseClick(box.cmdOne, Qt::LeftButton);
    });
    win::SetMessageBoxHook([this](const std::string& text, int, const std::string&) {
      shown.push_back(text);
      return win::vbOK;
    });
  }
  // The hooks capture this, so they are removed before the fixture goes away.
  void TearDown() override {
    frmMsgBox::SetShowHook({});
    win::SetMessageBoxHook({});
    ResetUIState();
    ppt::Application::ResetRunning();
  }

  // The deck is copied into the sandbox so the fixture stays unchanged, and it is opened only in
  // the running program, where the starter must find it.
  void OpenDeck() {
    const fs::path copy = scratch_ / "one.pptx";
    fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/one.pptx", copy);
    ppt::Application::Running()->Presentations()->Open(copy.string());
  }

  // Closes the main window with its Exit button as soon as it is up, noting what it showed.
  void ExitWhenShown() {
    // A zero-delay timer fires once an event loop spins, which here is the window's modal loop; if
    // no modal window is up by then, "no window" is recorded so the comparison fails.
    QTimer::singleShot(0, [this] {
      auto* window = qobject_cast<frmMain2*>(QApplication::activeModalWidget());
      if (!window) {
        shown.push_back("no window");
        return;
      }
      shown.push_back("window: " + window->txtPresentationName->text().toStdString() + " " +
                      window->txtSlideCount->text().toStdString());
      QTest::mouseClick(window->cmdExitUI, Qt::LeftButton);
    });
  }

  // Created by identifier through the factory, as the presentation program would create it.
  std::shared_ptr<StarterClass> Create() { return com::CreateObject<StarterClass>("QuillonDesk.StarterClass"); }

  std::vector<std::string> shown;
};

// With debug boxes on, each step's box is recorded in order, with the window's name and slide
// count in the middle; afterwards the program and presentation globals are cleared.
TEST_F(Session, ANormalSessionShowsTheWindowBetweenItsDebugBoxes) {
  OpenDeck();
  auto starter = Create();
  ASSERT_TRUE(starter);
  starter->DisplayErrors(true);
  ExitWhenShown();
  starter->Startup();
  const std::vector<std::string> expected = {
      "UI StarterClass: gv_OFFICE_OBJECT_MODEL_VERSION =10",
      "QuillonDesk.StarterClass.StartUp: About to set ActivePresentation object reference...",
      "QuillonDesk.StarterClass.StartUp: Successfully set ActivePresentation object reference.",
      "QuillonDesk.StarterClass.StartUp: Successfully read registry settings.",
      "QuillonDesk.StarterClass.StartUp: About to issue modal form load...",
      "window: one.pptx 1",
      "QuillonDesk.StarterClass.StartUp: Returned from modal form call...",
      "arrived in normal exit of QuillonDesk.StarterClass.StartUp",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(gv_PPT_APPLICATION);
  EXPECT_FALSE(gv_ACTIVE_PRESENTATION);
}

// One instance runs twice: with no presentation its message falls between the debug boxes, and
// with debug boxes off a minimised window gives only its message.
TEST_F(Session, EarlyEndsShowTheirMessageAndNoWindow) {
  // No presentation at all.
  auto starter = Create();
  starter->DisplayErrors(true);
  starter->Startup();
  EXPECT_EQ(shown, (std::vector<std::string>{"UI StarterClass: gv_OFFICE_OBJECT_MODEL_VERSION =10",
                                             "msg: You must have a open presentation to run the Quillon Zodi",
                                             "arrived in normal exit of QuillonDesk.StarterClass.StartUp"}));
  // A minimised presentation window.
  shown.clear();
  OpenDeck();
  ppt::Application::Running()->ActiveWindow()->SetWindowState(ppt::ppWindowMinimized);
  starter->DisplayErrors(false);
  starter->Startup();
  EXPECT_EQ(shown, (std::vector<std::string>{"msg: Your presentation must not be minimized to run the Quillon Zodi"}));
}

TEST_F(Session, TheMajorVersionIsTakenAndABadVersionEndsInTheErrorBox) {
  // The major version is the number before the first dot, and text without a dot gives -1; these
  // runs also record their early-end messages, so shown is cleared afterwards.
  const std::pair<std::string, int32_t> versions[] = {{"9.0", 9}, {"10.0", 10}, {"10", -1}};
  for (const auto& [text, major] : versions) {
    ppt::Application::Running()->SetVersion(text);
    Create()->Startup();
    EXPECT_EQ(gv_OFFICE_OBJECT_MODEL_VERSION, major) << text;
  }
  shown.clear();
  // A version that isn't a number ends in the error box alone, whose text starts with the error
  // number followed directly by its description.
  ppt::Application::Running()->SetVersion("ten.0");
  auto starter = Create();
  starter->DisplayErrors(true);
  starter->Startup();
  // The number and the description run together; no normal-exit box follows.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("13", 0), 0u) << shown[0];
  EXPECT_NE(shown[0], "13");
}

// An unreadable colour only falls back to its default of 255; the window still shows, and nothing
// else is recorded because a new instance has debug boxes off.
TEST_F(Session, ASettingThatCantBeReadNoLongerStopsTheSession) {
  OpenDeck();
  common::SimpleReg reg;
  reg.RegWrite(vb::Variant(std::string("blue")), kNavButtonColor, 1);
  ExitWhenShown();
  Create()->Startup();
  EXPECT_EQ(shown, (std::vector<std::string>{"window: one.pptx 1"}));
  EXPECT_EQ(gv_NAV_BUTTON_COLOR, 255);
}

// The debug switches live in process-wide globals, so one instance's setting is seen through
// another, and creating an instance turns them and the engine's debug flags off.
TEST_F(Session, TheDebugPropertiesAreProcessWideAndANewInstanceTurnsThemOff) {
  auto first = Create();
  auto second = Create();
  first->DebugLogOn(true);
  first->DisplayErrors(true);
  EXPECT_TRUE(second->DebugLogOn());
  EXPECT_TRUE(second->DisplayErrors());
  gv_ENG_DEBUG_ON = gv_ENG_DEBUG_ON_SLD = gv_ENG_DEBUG_ON_CONVERT_TEXT = true;
  auto third = Create();
  EXPECT_FALSE(first->DebugLogOn());
  EXPECT_FALSE(first->DisplayErrors());
  EXPECT_FALSE(gv_ENG_DEBUG_ON || gv_ENG_DEBUG_ON_SLD || gv_ENG_DEBUG_ON_CONVERT_TEXT);
}

}  // namespace

namespace {

// Drops trailing line ends, then returns the text after the last newline, or all of it when there
// is none, since npos plus one is zero: "a\r\nb\r\n" gives "b".
std::string LastLine(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Each round restarts the log, which replaces the file, so the last line read is that round's:
// version 10.0 with no presentation ends early and closes normally, while ten.0 ends in the error
// box and writes no closing line.
TEST_F(Session, TheLogEndsWithTheClosingLineAfterANormalOrEarlyEndOnly) {
  SetDeskDataFolder(scratch_.string());
  const fs::path log = scratch_ / "Debug.log";
  auto starter = Create();
  for (const char* version : {"10.0", "ten.0"}) {
    StartTraceLog();
    starter->DebugLogOn(true);
    ppt::Application::Running()->SetVersion(version);
    starter->Startup();  // no presentation: an early end, or the error box
    CloseTraceLog();
    const bool normal = std::string(version) == "10.0";
    EXPECT_EQ(LastLine(log) == "Closing log file normally from UI.", normal) << version;
  }
  SetDeskDataFolder({});
}

}  // namespace
