/*
 * Joins the main window to the save, preview and dialog commands. SaveState copies the window's
 * flags and the session variables into a SaveMovieState. SaveServices wraps the window's common
 * dialog, message box and engine in callbacks for the SaveMovie routines. The dialogs run modally
 * through the window's ShowModal, and every command but the save routines returns at once while
 * m_Converting is set. Engine raises kObjectVariableNotSet when no converter exists, and the
 * callers catch it.
 */
#include "ui/MainCommands.h"

#include <QLabel>
#include <string>

#include "common/FileIO.h"
#include "engine/facade/Startup.h"
#include "platform/ppt/Presentation.h"
#include "platform/win/Hooks.h"
#include "ui/SaveMovie.h"
#include "ui/Settings.h"
#include "ui/frmHelpAbout.h"
#include "ui/frmHiddenSettings.h"
#include "ui/frmMain2.h"
#include "ui/frmMsgBox.h"
#include "ui/frmOptions.h"
#include "ui/frmViewer.h"
#include "ui/frmViewerLogic.h"

namespace desk {

namespace {

// A new application message box with one OK button, over the main window.
void Message(frmMain2& window, const std::string& text) {
  frmMsgBox::ShowMessage(QString::fromStdString(text), Normal, 0, &window);
  // Activate gives focus back to the main window once the message is dismissed.
  window.Activate();
}

core::Startup& Engine(frmMain2& window) {
  if (!window.oConverter) vb::Raise(vb::kObjectVariableNotSet);
  return *window.oConverter;
}

SaveMovieState SaveState(frmMain2& window) {
  SaveMovieState state;
  state.converting = window.m_Converting;
  state.convertedFileAvailable = window.m_ConvertedFileAvailable;
  state.conversionFailed = gv_CONVERSION_FAILED;
  state.tempPath = gv_WINDOWS_TEMP_PATH;
  state.swfFileName = gv_SWF_FILENAME;
  state.presentationPath = gv_PRESENTATION_PATH;
  state.presentationCaption = window.txtPresentationName ? window.txtPresentationName->text().toStdString() : "";
  // Read lazily, so a missing presentation raises only if the save routine asks for its path.
  state.activePresentationPath = [] {
    if (!gv_ACTIVE_PRESENTATION) vb::Raise(vb::kObjectVariableNotSet);
    return gv_ACTIVE_PRESENTATION->Path();
  };
  return state;
}

SaveMovieServices SaveServices(frmMain2& window) {
  SaveMovieServices services;
  // The window's single common dialog is reset from the setup on each call, so no earlier choice
  // carries over. A cancel gives nullopt, and any other dialog error propagates.
  services.showSave = [&window](const SaveDialogSetup& setup) -> std::optional<std::string> {
    CommonDialog& dialog = window.cdCommonDialog;
    dialog.CancelError = setup.CancelError;
    dialog.DefaultExt = setup.DefaultExt;
    dialog.DialogTitle = setup.DialogTitle;
    dialog.FileName = setup.FileName;
    dialog.InitDir = setup.InitDir;
    dialog.Filter = setup.Filter;
    dialog.Flags = setup.Flags;
    dialog.Owner = &window;
    try {
      dialog.ShowSave();
    } catch (const vb::ErrObject& error) {
      if (error.Number == cdlCancel) return std::nullopt;
      throw;
    }
    return dialog.FileName;
  };
  services.message = [&window](const std::string& text) { Message(window, text); };
  // The converter is looked up at each call rather than when the services are built, so a
  // converter released in between raises then.
  services.swfDir = [&window] { return Engine(window).SwfDir(); };
  services.saveAsExe = [&window](const std::string& outFile) { Engine(window).SaveAsExe(outFile); };
  return services;
}

}  // namespace

void SaveMovieAsSwf(frmMain2& window) { SaveMovieAsSwf(SaveState(window), SaveServices(window)); }

void SaveMovieAsExe(frmMain2& window) {
  try {
    SaveMovieAsExe(SaveState(window), SaveServices(window));
  } catch (const vb::ErrObject&) {
    // No engine any more (the window is closing): there is nothing to build from.
  }
}

void PreviewMovie(frmMain2& window) {
  if (window.m_Converting) return;
  ShowPreview(window);
  window.ResetForm();
}

void ShowPreview(frmMain2& window) {
  const std::string movie = gv_WINDOWS_TEMP_PATH + gv_SWF_FILENAME;
  common::FileIO file;
  // A movie counts as present only when a file name is set and that file exists in the temp
  // folder.
  const PreviewDecision decision = DecidePreview(gv_CONVERSION_FAILED, window.m_ConvertedFileAvailable,
                                                 !gv_SWF_FILENAME.empty() && file.FileExists(movie));
  if (!decision.message.empty()) {
    Message(window, decision.message);
    return;
  }
  frmViewer viewer(&window);
  // Without an active presentation, a 720 by 540 point slide is assumed, and the sizes are
  // converted from points to twips.
  float height = 540, width = 720;
  if (gv_ACTIVE_PRESENTATION) {
    const auto setup = gv_ACTIVE_PRESENTATION->PageSetup();
    height = setup->SlideHeight();
    width = setup->SlideWidth();
  }
  float playerHeight = frmViewerLogic::kTwipsPerPoint * height;
  float playerWidth = frmViewerLogic::kTwipsPerPoint * width;
  viewer.ResizeForm(playerHeight, playerWidth, true);
  viewer.SetMovie(movie);
  window.ShowModal(viewer);
}

void ShowOptionsDialog(frmMain2& window) {
  if (window.m_Converting) return;
  frmOptions options(&window);
  window.ShowModal(options);
}

void ShowAboutBox(frmMain2& window) {
  if (window.m_Converting) return;
  frmHelpAbout about(&window);
  window.ShowModal(about);
}

void OpenHiddenSettings(frmMain2& window) {
  if (window.m_Converting) return;
  try {
    // The dialog is scoped to the try, so it is destroyed before the catch runs.
    frmHiddenSettings settings(&window);
    // The boxes show the values that are handed to the engine when the dialog closes, and
    // showing the trace log's state leaves an open log (and its lines) alone.
    settings.PresetDebugBoxes(gv_DISPLAY_ERRORS, gv_DEBUG_LOG_ON, gv_ENG_DEBUG_ON, gv_ENG_DEBUG_ON_CONVERT_TEXT,
                              gv_ENG_DEBUG_ON_SLD);
    // The engine switches are pushed only after the modal dialog returns, so they carry whatever
    // the user left checked. If the converter is gone, Engine raises and the error is shown in a
    // message box.
    window.ShowModal(settings);
    core::Startup& engine = Engine(window);
    engine.DebugOn(gv_ENG_DEBUG_ON);
    engine.DebugOn_Sld(gv_ENG_DEBUG_ON_SLD);
    engine.DebugOn_ConvertText(gv_ENG_DEBUG_ON_CONVERT_TEXT);
  } catch (const vb::ErrObject& error) {
    win::MsgBox("Error : " + std::to_string(error.Number) + error.Description);
  }
}

void HiddenSettingsKeyUp(frmMain2& window, int keyCode, int shift) {
  // These are bit masks. Shift 3 (Shift+Ctrl) and 7 (with Alt) both match, while 1 or 2 alone does
  // not.
  constexpr int kShift = 1, kCtrl = 2;
  if (window.m_Converting) return;
  // The keyboard entry is the double click's: the same boxes filled, the same flags handed on.
  if (keyCode == Qt::Key_P && (shift & kShift) && (shift & kCtrl)) OpenHiddenSettings(window);
}

}  // namespace desk
