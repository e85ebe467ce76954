// frmHiddenSettings ("Settings"): the service window for the diagnostic switches, the trace
// log and the engine settings the Options dialog doesn't offer. Modal, centred on the screen.
// "Save to Memory" (Enter) keeps the edits for the session, "Save to Registry" also writes
// them to the settings key, "Cancel" (Esc) and the title bar's close keep nothing; the debug
// boxes act the moment they change, whichever way the window closes.
//
// The behaviour lives in HiddenSettingsLogic; this class turns events into calls.
#pragma once

#include <QDialog>
#include <array>

#include "ui/HiddenSettingsLogic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

class frmHiddenSettings : public QDialog {
  Q_OBJECT

 public:
  explicit frmHiddenSettings(QWidget* owner = nullptr, HiddenSettingsLogic::Opener opener = {},
                             HiddenSettingsLogic::MessageBox messageBox = {});
  ~frmHiddenSettings() override;

  // Shows the current debug state in the five debug boxes before the window is shown (the
  // main window's double-click entry). A flag box shown checked sets its flag as a click
  // would; one left unchecked changes nothing. The trace log box only shows the state: an
  // open log is not restarted, so its lines stay for "View Log File".
  void PresetDebugBoxes(bool displayErrors, bool traceLog, bool engineDebug,
                        bool engineDebugConvertText, bool engineDebugSlide);

  HiddenSettingsLogic& Logic() { return logic_; }

  // ---- controls ----------------------------------------------------------------------------
  QLineEdit* txtTempDir = nullptr;
  QGroupBox* fraUI = nullptr;
  QCheckBox* chkUI_DebugLogOn = nullptr;
  QPushButton* cmdDisplayLog = nullptr;
  QCheckBox* chkUI_DebugOn = nullptr;
  QGroupBox* fraEng = nullptr;
  QCheckBox* chkEngDebugOn = nullptr;
  QCheckBox* chkEngDebugOn_ConvertText = nullptr;
  QCheckBox* chkEngDebugOn_Slide = nullptr;
  QCheckBox* chkDeleteWorkFiles = nullptr;
  QCheckBox* chkSuppressTracking = nullptr;
  QCheckBox* chkTrailingProfessionalSlide = nullptr;
  QComboBox* cmbFrameRate = nullptr;
  QLineEdit* txtMovieBufferPercent = nullptr;
  QLineEdit* txtSmallThumbFactor = nullptr;
  QLineEdit* txtMediumThumbFactor = nullptr;
  QLineEdit* txtLargeThumbFactor = nullptr;
  QLineEdit* txtUploadURL = nullptr;
  std::array<QPushButton*, 3> cmdAction{};  // "Save to Registry", "Save to Memory", "Cancel"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void ShowFields();
  void TakeFields();
  void Action(int index);

  HiddenSettingsLogic logic_;
  bool placed_ = false;
};

}  // namespace desk
