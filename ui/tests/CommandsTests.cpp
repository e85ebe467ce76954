// The main window's buttons, its hidden spot and its keyboard entry, driven offscreen with
// QTest after a real conversion of a fixture deck; the save dialogs are answered by a presenter
// and every modal window by a watcher that records it and closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/Sandbox.h"
#include "controls/MvGraphicButton.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/Presentation.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"
#include "ui/CommonDialog.h"
#include "ui/SaveMovie.h"
#include "ui/Settings.h"
#include "ui/tests/SessionTestSupport.h"
#include "ui/TraceLog.h"
#include "ui/frmHiddenSettings.h"
#include "ui/frmMain2.h"
#include "ui/frmMsgBox.h"
#include "ui/frmViewer.h"
#include "ui/frmViewerLogic.h"

using namespace desk;
namespace fs = std::filesystem;

namespace {

// Answers every modal window that opens: records its class, lets the test look at it, and
// closes it (the test's action may close it itself).
class ModalWatcher {
 public:
  ModalWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      opened.push_back(dialog->metaObject()->className());
      if (inspect) inspect(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    timer_.start();
  }
  std::vector<std::string> opened;
  std::function<void(QDialog&)> inspect;

 private:
  QTimer timer_;
};

class Commands : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // A temporary folder of the test's own: an Exit sweeps every movie of the engine's folder,
    // and the tests of this program run side by side.
    previousTemp_ = std::getenv("TMPDIR");
    fs::create_directories(scratch_ / "tmp");
    ::setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
    ResetUIState();
    session_tests::RegisterSessionObjects();
    frmMsgBox::SetShowHook([this](frmMsgBox& box) {
      boxes.push_back(box.lblMessage->text().toStdString());
      box.cmdOne->click();
    });
    win::SetMessageBoxHook([this](const std::string& text, int, const std::string&) {
      plain.push_back(text);
      return win::vbOK;
    });
    CommonDialog::SetPresenter([this](const CommonDialog& d) -> std::optional<std::string> {
      dialogs.push_back(d);
      return answer;
    });
    deck = session_tests::OpenFixtureAsActive(scratch_, "one.pptx");
    window = std::make_unique<frmMain2>();
    window->PreviewAfterConversion = [](frmMain2&) {};
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    frmMsgBox::SetShowHook({});
    win::SetMessageBoxHook({});
    CommonDialog::SetPresenter({});
    CloseTraceLog();
    SetDeskDataFolder({});
    ResetUIState();
    ppt::Application::ResetRunning();
    ::setenv("TMPDIR", previousTemp_.c_str(), 1);
  }

  void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  void Convert() {
    Click(window->cmdConvertUI);
    ASSERT_TRUE(window->m_ConvertedFileAvailable) << (boxes.empty() ? "" : boxes.front());
    boxes.clear();
  }
  fs::path Movie() const { return gv_WINDOWS_TEMP_PATH + gv_SWF_FILENAME; }

  fs::path deck;
  std::unique_ptr<frmMain2> window;
  std::vector<std::string> boxes;
  std::vector<std::string> plain;
  std::vector<CommonDialog> dialogs;
  std::optional<std::string> answer;

 private:
  std::string previousTemp_;
};

TEST_F(Commands, BeforeAnyConversionTheSaveAndPreviewButtonsSayThereIsNoMovie) {
  ModalWatcher modals;
  Click(window->cmdSaveAsSWF);
  Click(window->cmdSaveAsEXE);
  Click(window->cmdPreviewUI);
  EXPECT_EQ(boxes, std::vector<std::string>(3, kNoConvertedFile));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(modals.opened.empty());
}

TEST_F(Commands, WhileConvertingEveryEntryButExitDoesNothing) {
  ModalWatcher modals;
  window->m_Converting = true;
  gv_ENG_DEBUG_ON = true;
  for (QWidget* button : std::vector<QWidget*>{window->cmdSaveAsSWF, window->cmdSaveAsEXE, window->cmdPreviewUI,
                                               window->cmdOptionsUI, window->cmdHelpUI}) {
    Click(button);
  }
  QTest::mouseDClick(window->picHiddenSettings, Qt::LeftButton);
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::qWait(50);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(modals.opened.empty());
  EXPECT_FALSE(window->oConverter->DebugOn());  // no dialog handed the flags over

  core::gv_CancelConversion = false;
  Click(window->cmdExitUI);
  EXPECT_TRUE(core::gv_CancelConversion);
  EXPECT_TRUE(window->isVisible());
  window->m_Converting = false;
}

TEST_F(Commands, SaveAsSwfCopiesTheMovieToTheRepairedPathAndSaveAsExeBuildsTheProgram) {
  Convert();
  const std::string movie = session_tests::ReadFile(Movie());
  ASSERT_FALSE(movie.empty());
  fs::create_directories(scratch_ / "out..put");
  answer = (scratch_ / "out..put/one..swf").string();
  Click(window->cmdSaveAsSWF);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].DialogTitle, "Save your converted Powerpoint as...");
  EXPECT_EQ(dialogs[0].FileName, OfferedFileName("one.pptx", ".swf"));
  EXPECT_EQ(dialogs[0].InitDir, scratch_.string());
  EXPECT_TRUE(dialogs[0].CancelError);
  EXPECT_EQ(session_tests::ReadFile(scratch_ / "out..put/one.swf"), movie);
  EXPECT_TRUE(boxes.empty());

  answer = (scratch_ / "out..put/one.exe").string();
  Click(window->cmdSaveAsEXE);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].DialogTitle, "Save Flash Projector File...");
  EXPECT_EQ(dialogs[1].InitDir, gv_ACTIVE_PRESENTATION->Path());
  const std::string program = session_tests::ReadFile(scratch_ / "out..put/one.exe");
  ASSERT_GT(program.size(), movie.size() + 8);
  EXPECT_EQ(program.substr(program.size() - 8 - movie.size(), movie.size()), movie);
  EXPECT_TRUE(plain.empty());

  // A program that can't be built says why.
  answer = (scratch_ / "missing/one.exe").string();
  Click(window->cmdSaveAsEXE);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NE(plain[0].find("Error in CreateProjector"), std::string::npos) << plain[0];
  EXPECT_NE(plain[0].find("No such file or directory"), std::string::npos) << plain[0];

  // A cancelled dialog does nothing.
  answer.reset();
  Click(window->cmdSaveAsSWF);
  Click(window->cmdSaveAsEXE);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(plain.size(), 1u);
  EXPECT_EQ(fs::exists(Movie()), true);
}

// Presses Return on every file dialog: as soon as it is shown, before it has been on the screen
// (the key meant for a window that was there before it), or once it has been painted.
class ReturnOnFileDialogs : public QObject {
 public:
  explicit ReturnOnFileDialogs(bool beforeItIsSeen) : early_(beforeItIsSeen) { qApp->installEventFilter(this); }
  ~ReturnOnFileDialogs() override { qApp->removeEventFilter(this); }
  int pressed = 0;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (dialog && event->type() == (early_ ? QEvent::Show : QEvent::Paint) && dialog != last_) {
      last_ = dialog;
      ++pressed;
      QCoreApplication::postEvent(dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
      QCoreApplication::postEvent(dialog, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    }
    return false;
  }

 private:
  bool early_;
  QObject* last_ = nullptr;
};

TEST_F(Commands, OnlyASaveDialogThatWasOnTheScreenWritesTheProgramAndAnUnseenOneSaysSo) {
  Convert();
  CommonDialog::SetPresenter({});  // the desktop's own dialog
  const fs::path offered = scratch_ / OfferedFileName("one.pptx", ".exe");
  {
    ReturnOnFileDialogs returnKey(true);
    Click(window->cmdSaveAsEXE);
    Click(window->cmdSaveAsSWF);
    EXPECT_EQ(returnKey.pressed, 2);
  }
  EXPECT_FALSE(fs::exists(offered));
  EXPECT_FALSE(fs::exists(scratch_ / OfferedFileName("one.pptx", ".swf")));
  // Each time the user is told that nothing was saved.
  EXPECT_EQ(boxes, std::vector<std::string>(2, kNothingSavedUnseenDialog));
  {
    ReturnOnFileDialogs returnKey(false);
    Click(window->cmdSaveAsEXE);
    EXPECT_EQ(returnKey.pressed, 1);
  }
  EXPECT_TRUE(fs::exists(offered));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(Commands, PreviewPlaysTheMovieAndAMovieGoneFromTheTemporaryFolderIsReported) {
  Convert();
  ModalWatcher modals;
  std::string played;
  QSize player;
  modals.inspect = [&](QDialog& dialog) {
    auto* viewer = qobject_cast<frmViewer*>(&dialog);
    ASSERT_NE(viewer, nullptr);
    played = viewer->Movie();
    player = viewer->picMain->size();
    Click(viewer->cmdAction0);
  };
  Click(window->cmdPreviewUI);
  EXPECT_EQ(modals.opened, std::vector<std::string>{"desk::frmViewer"});
  EXPECT_EQ(played, Movie().string());
  EXPECT_EQ(player.width() * 3, player.height() * 4) << "a 4:3 slide on a screen that holds it";
  EXPECT_TRUE(boxes.empty());

  fs::remove(Movie());
  Click(window->cmdPreviewUI);
  EXPECT_EQ(boxes, std::vector<std::string>{kNoConvertedFile});
  gv_CONVERSION_FAILED = true;
  Click(window->cmdPreviewUI);
  EXPECT_EQ(boxes.back(), kConversionFailedForViewing);
  EXPECT_EQ(modals.opened.size(), 1u);
}

TEST_F(Commands, OptionsAndHelpOpenTheirDialogs) {
  ModalWatcher modals;
  Click(window->cmdOptionsUI);
  Click(window->cmdHelpUI);
  EXPECT_EQ(modals.opened, (std::vector<std::string>{"desk::frmOptions", "desk::frmHelpAbout"}));
}

TEST_F(Commands, HiddenSettingsShowTheFlagsHandedToTheEngineByDoubleClickAndByKeyboard) {
  SetDeskDataFolder(scratch_.string());
  const struct {
    const char* entry;
    std::function<void(frmMain2&)> open;
  } entries[] = {
      {"double click", [](frmMain2& w) { QTest::mouseDClick(w.picHiddenSettings, Qt::LeftButton); }},
      {"Ctrl+Shift+P", [](frmMain2& w) { QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"Ctrl+Alt+Shift+P",
       [](frmMain2& w) {
         QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
       }},
      {"Ctrl+Shift+P let go all at once, Shift and Ctrl a moment before P",
       [](frmMain2& w) {
         QTest::keyPress(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
         QTest::keyRelease(&w, Qt::Key_Shift, Qt::ControlModifier);  // Shift, then Ctrl
         QTest::keyRelease(&w, Qt::Key_P);
       }},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.entry);
    // The trace log runs with a line in it; the interface's copies of the engine flags differ
    // from the engine's own.
    gv_DEBUG_LOG_ON = true;
    StartTraceLog();
    WriteTraceLine("a line before the dialog");
    gv_DISPLAY_ERRORS = true;
    gv_ENG_DEBUG_ON = true;
    gv_ENG_DEBUG_ON_SLD = false;
    gv_ENG_DEBUG_ON_CONVERT_TEXT = false;
    window->oConverter->DebugOn(false);
    window->oConverter->DebugOn_Sld(true);
    window->oConverter->DebugOn_ConvertText(false);

    ModalWatcher modals;
    std::vector<bool> shown;
    modals.inspect = [&](QDialog& dialog) {
      auto* settings = qobject_cast<frmHiddenSettings*>(&dialog);
      ASSERT_NE(settings, nullptr);
      for (QCheckBox* box : {settings->chkUI_DebugOn, settings->chkUI_DebugLogOn, settings->chkEngDebugOn,
                             settings->chkEngDebugOn_ConvertText, settings->chkEngDebugOn_Slide}) {
        shown.push_back(box->isChecked());
      }
      settings->cmdAction[2]->click();  // Cancel
    };
    e.open(*window);
    QTest::qWait(30);
    EXPECT_EQ(modals.opened, std::vector<std::string>{"desk::frmHiddenSettings"});
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false}));
    // Cancel hands the interface's copies over all the same.
    EXPECT_TRUE(window->oConverter->DebugOn());
    EXPECT_FALSE(window->oConverter->DebugOn_Sld());
    EXPECT_FALSE(window->oConverter->DebugOn_ConvertText());
    // Showing the log's state did not start it afresh.
    WriteTraceLine("a line after the dialog");
    CloseTraceLog();
    const std::string log = session_tests::ReadFile(GetTraceLogPath());
    EXPECT_NE(log.find("a line before the dialog"), std::string::npos);
    EXPECT_NE(log.find("a line after the dialog"), std::string::npos);
    EXPECT_TRUE(plain.empty());
  }
  window->oConverter->DebugOn(false);  // the engine's switches are the process's

  // Ctrl+P alone opens nothing.
  ModalWatcher modals;
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  QTest::qWait(30);
  EXPECT_TRUE(modals.opened.empty());
}

TEST_F(Commands, AnErrorInTheHiddenSettingsEntryIsShownWithItsNumber) {
  ModalWatcher modals;
  window->oConverter.reset();  // the engine the closing dialog hands the flags to is gone
  QTest::mouseDClick(window->picHiddenSettings, Qt::LeftButton);
  QTest::qWait(30);
  EXPECT_EQ(modals.opened, std::vector<std::string>{"desk::frmHiddenSettings"});
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.back(), "Error : 91" + vb::DefaultDescription(91));
}

TEST_F(Commands, ExitAndTheTitleBarDeleteTheWorkFilesOnlyWhenTheyCloseTheWindow) {
  for (const auto& way : session_tests::WaysToClose()) {
    for (bool deleteWorkFiles : {true, false}) {
      SCOPED_TRACE(std::string(way.way) + (deleteWorkFiles ? ", DeleteWorkFiles on" : ", DeleteWorkFiles off"));
      TearDown();
      SetUp();
      Convert();
      {
        ModalWatcher modals;  // the Options dialog leaves its slide picture in the work folder
        Click(window->cmdOptionsUI);
        ASSERT_EQ(modals.opened.size(), 1u);
      }
      const fs::path workFolder = gv_WINDOWS_TEMP_PATH;
      // The picture is written in the background.
      ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(workFolder / "snap.jpg"); }, 10000));
      gv_DELETE_WORK_FILES = deleteWorkFiles;
      // A close while the window converts only cancels: the files stay for the conversion.
      window->m_Converting = true;
      core::gv_CancelConversion = false;
      way.close(*window);
      EXPECT_TRUE(core::gv_CancelConversion);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(fs::exists(Movie()));
      window->m_Converting = false;
      way.close(*window);
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(fs::exists(Movie()), !deleteWorkFiles);
      // Deleting the work files leaves no work folder of the session behind.
      EXPECT_EQ(fs::exists(workFolder), !deleteWorkFiles);
    }
  }
}

}  // namespace
