/*
 * Runs one session of the interface from the host's call. The constructor copies the old colours
 * and clears the debug switches. Startup() then reaches the presentation program through its
 * automation object, checks that a presentation is open and not minimised, loads the settings and
 * holds the main window modally until it closes. Errors inside Startup are shown as a plain box of
 * number and description instead of being passed on, and both Startup's end and the destructor
 * drop the shared references in gv_PPT_APPLICATION and gv_ACTIVE_PRESENTATION.
 * InstallPlainMessageBoxes routes the platform's plain message boxes to Qt dialogs that understand
 * the classic button and icon codes.
 */
#include "ui/StarterClass.h"

#include <QMessageBox>
#include <memory>
#include <string>

#include "common/Utilities.h"
#include "engine/facade/PptBridge.h"
#include "platform/ppt/Application.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "ui/Settings.h"
#include "ui/TraceLog.h"
#include "ui/frmMain2.h"
#include "ui/frmMsgBox.h"

namespace desk {

namespace {

// Has no try and no title, so an error in showing the box reaches Startup's catch.
void DebugBox(const std::string& text) {
  if (gv_DISPLAY_ERRORS) win::MsgBox(text);
}

// The two early ends: the application message box with its defaults.
void EarlyEnd(const char* text) { frmMsgBox::ShowMessage(QString::fromUtf8(text)); }

}  // namespace

StarterClass::StarterClass() {
  // The result of the copy is ignored. Every debug switch then starts off for each new object, so
  // the host must set DebugLogOn or DisplayErrors after creating it.
  MigrateMachineSettings();
  gv_ENG_DEBUG_ON = false;
  gv_ENG_DEBUG_ON_CONVERT_TEXT = false;
  gv_ENG_DEBUG_ON_SLD = false;
  gv_DISPLAY_ERRORS = false;
  gv_DEBUG_LOG_ON = false;
}

StarterClass::~StarterClass() {
  gv_ACTIVE_PRESENTATION.reset();
  gv_PPT_APPLICATION.reset();
}

bool StarterClass::DebugLogOn() const { return gv_DEBUG_LOG_ON; }
void StarterClass::DebugLogOn(bool value) { gv_DEBUG_LOG_ON = value; }
bool StarterClass::DisplayErrors() const { return gv_DISPLAY_ERRORS; }
void StarterClass::DisplayErrors(bool value) { gv_DISPLAY_ERRORS = value; }

void StarterClass::Startup() {
  try {
    // The factory raises when the object can't be made; the null check below also turns an empty
    // application member into a raised error, and both cases end in the catch.
    gv_PPT_APPLICATION = com::CreateObjectOrRaise<core::PowerPointObject>("PowerPoint.Application")->application;
    if (!gv_PPT_APPLICATION) vb::Raise(vb::kCantCreateObject);
    gv_OFFICE_OBJECT_MODEL_VERSION = common::MajorVersion(gv_PPT_APPLICATION->Version());
    DebugBox("UI StarterClass: gv_OFFICE_OBJECT_MODEL_VERSION =" + std::to_string(gv_OFFICE_OBJECT_MODEL_VERSION));
    // Set once a check has told the user why the session can't go on; the later steps are skipped,
    // but the normal exit, including closing the trace log, still runs.
    bool early = false;
    if (gv_PPT_APPLICATION->Presentations()->Count() < 1) {
      EarlyEnd("You must have a open presentation to run the Quillon Zodi");
      early = true;
    }
    if (!early) {
      DebugBox("QuillonDesk.StarterClass.StartUp: About to set ActivePresentation object reference...");
      gv_ACTIVE_PRESENTATION = gv_PPT_APPLICATION->ActivePresentation();
      DebugBox("QuillonDesk.StarterClass.StartUp: Successfully set ActivePresentation object reference.");
      if (gv_PPT_APPLICATION->ActiveWindow()->WindowState() == ppt::ppWindowMinimized) {
        EarlyEnd("Your presentation must not be minimized to run the Quillon Zodi");
        early = true;
      }
    }
    if (!early) {
      // The list of unreadable settings is dropped here; each of them has already taken its
      // default.
      LoadUISettings();
      DebugBox("QuillonDesk.StarterClass.StartUp: Successfully read registry settings.");
      DebugBox("QuillonDesk.StarterClass.StartUp: About to issue modal form load...");
      {
        frmMain2 window;
        window.exec();
      }
      DebugBox("QuillonDesk.StarterClass.StartUp: Returned from modal form call...");
    }
    DebugBox("arrived in normal exit of QuillonDesk.StarterClass.StartUp");
    if (gv_DEBUG_LOG_ON) {
      WriteTraceLine("Closing log file normally from UI.");
      CloseTraceLog();
    }
  } catch (const vb::ErrObject& e) {
    win::MsgBox(std::to_string(e.Number) + e.Description);
  } catch (const std::exception& e) {
    win::MsgBox(std::to_string(vb::kInvalidProcedureCall) + e.what());
  }
  // Runs after either path, so the presentation program is no longer held once Startup returns;
  // anything thrown while releasing is swallowed, which keeps Startup from raising.
  try {
    gv_PPT_APPLICATION.reset();
    gv_ACTIVE_PRESENTATION.reset();
  } catch (...) {
  }
}

void RegisterQuillonDesk(com::ObjectFactory& factory) { factory.RegisterClass<StarterClass>(kProgIdStarterClass); }

void InstallPlainMessageBoxes() {
  win::SetMessageBoxHook([](const std::string& text, int buttons, const std::string& title) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(title.empty() ? "QuillonDesk" : title));
    box.setText(QString::fromStdString(text));
    using B = QMessageBox::StandardButton;
    struct Choice {
      B button;
      int answer;
    };
    std::vector<Choice> choices;
    // The low three bits pick the button set, each button paired with the answer it returns; any
    // other code, plain OK included, gives a single OK.
    switch (buttons & 7) {
      case win::vbOKCancel: choices = {{B::Ok, win::vbOK}, {B::Cancel, win::vbCancel}}; break;
      case win::vbAbortRetryIgnore:
        choices = {{B::Abort, win::vbAbort}, {B::Retry, win::vbRetry}, {B::Ignore, win::vbIgnore}};
        break;
      case win::vbYesNoCancel: choices = {{B::Yes, win::vbYes}, {B::No, win::vbNo}, {B::Cancel, win::vbCancel}}; break;
      case win::vbYesNo: choices = {{B::Yes, win::vbYes}, {B::No, win::vbNo}}; break;
      case win::vbRetryCancel: choices = {{B::Retry, win::vbRetry}, {B::Cancel, win::vbCancel}}; break;
      default: choices = {{B::Ok, win::vbOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const Choice& c : choices) set |= c.button;
    box.setStandardButtons(set);
    // Bits 0x70 pick the icon; any other value leaves the box without one.
    switch (buttons & 0x70) {
      case win::vbCritical: box.setIcon(QMessageBox::Critical); break;
      case win::vbQuestion: box.setIcon(QMessageBox::Question); break;
      case win::vbExclamation: box.setIcon(QMessageBox::Warning); break;
      case win::vbInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    // exec() returns the standard button that was pressed, which is matched against each choice.
    const int pressed = box.exec();
    for (const Choice& c : choices) {
      if (pressed == c.button) return c.answer;
    }
    // Closed without a button: the answer of Cancel where there is one, else the first.
    for (const Choice& c : choices) {
      if (c.answer == win::vbCancel) return c.answer;
    }
    // choices always holds at least one entry, because the default case gives OK.
    return choices.front().answer;
  });
}

}  // namespace desk
