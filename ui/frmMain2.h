// frmMain2: the main window of a user session. It owns the session's one engine object,
// shows the presentation's name and slide count, runs the conversion inside its own event
// loop, shows progress in two bars, and offers the commands that follow a conversion.
//
// The decisions (what the status codes show, the error texts, the display resets, the
// Convert animation, the settings handed to the engine) live in frmMain2Logic; this class
// turns Qt events into calls and the logic's changes into pixels.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "ui/CommonDialog.h"

class QLabel;
class QWidget;

namespace core {
class Startup;
}
namespace widgets {
class FaceAnimation;
class MvGraphicButton;
class MvShapeProgress;
}  // namespace widgets

namespace desk {

class frmMain2Logic;

class frmMain2 : public QDialog {
  Q_OBJECT

 public:
  // Creates the engine object (an error raised by its creation leaves the constructor), the
  // window and its controls, and takes the temporary folder from the engine.
  explicit frmMain2(QWidget* parent = nullptr);
  ~frmMain2() override;

  // ---- state other parts of the interface read ------------------------------------------
  // The session's engine; released when the window closes.
  std::shared_ptr<core::Startup> oConverter;
  // True while a conversion request runs: every command but Exit returns at once.
  bool m_Converting = false;
  // A conversion of this window succeeded (never cleared; gv_CONVERSION_FAILED tells a
  // later failure).
  bool m_ConvertedFileAvailable = false;
  // The window's one save dialog, shared by every command that asks for a file name.
  CommonDialog cdCommonDialog;

  // ---- controls --------------------------------------------------------------------------
  QWidget* frmPanels = nullptr;  // the white panel that holds everything the user sees
  QLabel* imgTitleBar = nullptr;
  widgets::MvGraphicButton* cmdOptionsUI = nullptr;
  widgets::MvGraphicButton* cmdHelpUI = nullptr;
  widgets::MvGraphicButton* cmdExitUI = nullptr;
  QLabel* txtPresentationName = nullptr;
  widgets::MvGraphicButton* cmdConvertUI = nullptr;
  widgets::MvGraphicButton* cmdSaveAsSWF = nullptr;
  widgets::MvGraphicButton* cmdSaveAsEXE = nullptr;
  QLabel* txtSlideCount = nullptr;
  QLabel* lblReduction = nullptr;
  QLabel* lblReductionPercent = nullptr;
  QWidget* picHiddenSettings = nullptr;  // white-on-white spot; a double click opens the hidden settings
  QLabel* lblPercentComplete = nullptr;
  QLabel* txtConvertingShape = nullptr;
  widgets::MvShapeProgress* pbShapesComplete = nullptr;
  QLabel* txtConvertingSlide = nullptr;
  widgets::MvShapeProgress* pbSlidesComplete = nullptr;
  widgets::MvGraphicButton* cmdPreviewUI = nullptr;
  QTimer tmrButton_Animation;

  // ---- procedures other parts call -------------------------------------------------------
  // Offers the save dialog while the presentation is unsaved; refreshes name and count.
  void EnsurePresentationSaved();
  // White background, the default mouse pointer.
  void ResetForm();
  // Clears the last conversion's display unless it says complete or cancelled.
  void ResetConversion();
  // "Conversion CANCELLED", both bars at 0, counters cleared.
  void ShowConversionCancelled();
  // Starts (True) or stops (False) the Convert button's animation.
  void AnimateConvertButton(bool start);
  // The conversion request (the Convert button's Click without the animation).
  void picConvert_Click();
  // Exit: cancels a running conversion (an Exit after that closes the window once the
  // conversion has returned); otherwise closes the window, which deletes the work files when
  // the settings say so.
  void ExitMainWindow();

  // A stop signal ends the program at once, whatever the window is doing (a conversion, a
  // dialog): the background writes are joined, what Exit deletes is deleted now, and the work
  // folder goes when nothing but its lock is left in it. The caller then ends the process
  // without returning here.
  void LeaveForStopSignal();

  // Shows one of the interface's own modal windows over this one and, once it has closed,
  // runs the window's activation (layout, the presentation check). Every modal window opened
  // from the main window goes through here. A window closed while the dialog was being made
  // (while the Options dialog drew its slide) closes now instead, and the dialog is not shown.
  int ShowModal(QDialog& dialog);
  // The activation: on the first show and after each of the interface's own modal windows.
  void Activate();

  // The engine's events (connected to oConverter on creation).
  void oConverter_StatusMsg(int32_t ipMessage, int32_t ipValue, int32_t ipScale);
  void oConverter_InfoMsg(int32_t ipMessage, const std::string& ipValue);
  void oConverter_ErrorMsg(int32_t ipNumber, const std::string& ipValue);

  // What a good conversion opens at its end: the preview window (tests replace it).
  std::function<void(frmMain2&)> PreviewAfterConversion;

  frmMain2Logic& Logic() { return *logic_; }
  // True while the Convert button's animation runs.
  bool AnimationRunning() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Every close of the window (Exit, the title bar): refused while converting, put off while a
  // draw waits for a picture (which is given up), otherwise the work files deleted as Exit
  // deletes them.
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class EventSink;
  class View;
  void BuildControls();
  void ConnectCommands();
  void AnimationTick();
  void Unload();
  // Asks the engine to stop the running conversion.
  void CancelConversion();
  void KeyDown(QKeyEvent* event);
  void KeyUp(QKeyEvent* event);
  // A new application message box; its answer, also handed to the engine when asked.
  int32_t Message(const std::string& text, int32_t size, int32_t buttons, bool answerEngine);
  // The whole list of what the last conversion left out, in a box of its own.
  void ShowAllLeftOut();
  // The stop hook outside a conversion: processes the window's events once while a draw waits
  // for a picture; true (stop) once the window was closed during the draw.
  bool AnswerDuringDraw();

  std::unique_ptr<View> view_;
  std::unique_ptr<frmMain2Logic> logic_;
  std::shared_ptr<EventSink> sink_;
  std::unique_ptr<widgets::FaceAnimation> animation_;
  std::unordered_map<int, int> shiftAtPress_;  // key -> the Shift, Ctrl and Alt bits held at its press
  std::function<void()> previousDoEvents_;
  std::function<bool()> previousDecodingStop_;
  bool cancelAsked_ = false;           // the running conversion was asked to stop
  bool closeAfterConversion_ = false;  // asked again: the window closes once it has returned
  bool drawing_ = false;         // the stop hook is processing events inside a draw
  bool closeAfterDraw_ = false;  // closed during that draw: it closes once the draw has returned
  bool shownOnce_ = false;
  bool unloaded_ = false;
};

}  // namespace desk
