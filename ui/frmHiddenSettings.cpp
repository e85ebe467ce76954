/*
 * Builds the service dialog's controls at fixed twip places and copies the logic's values into
 * them (ShowFields); a save copies them back (TakeFields) before the logic stores them. The five
 * debug boxes instead reach the logic directly through their toggled signals, so they take effect
 * with no save at all. The constructor opens the logic before it fills the fields, and it connects
 * the boxes last. Because the connections exist once construction ends, a later PresetDebugBoxes
 * call reaches the logic through them.
 */
#include "ui/frmHiddenSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/DialogTwips.h"
#include "ui/WindowFont.h"

namespace desk {

namespace {

// The style draws a frame's title above the frame's border: a frame's first line of controls
// sits this much lower, below the title.
constexpr int32_t kBelowTitle = 30;

// The label is placed by its corner only; the fitting passes (FitAllToText, FitBefore,
// FitRightColumn) decide its final size and place.
QLabel* Label(const char* text, QWidget* parent, int32_t left, int32_t top, bool bold = false) {
  auto* label = new QLabel(text, parent);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  PlaceTwips(label, left, top);
  return label;
}

QLineEdit* Edit(QWidget* parent, int32_t left, int32_t top, int32_t width, int32_t height) {
  auto* edit = new QLineEdit(parent);
  PlaceTwips(edit, left, top, width, height);
  return edit;
}

// The rule is 30 twips tall and centred on top, with 60 twips left free at each side. For the
// frames' width of 7965 it runs 7845 twips from x 60.
void Divider(QWidget* parent, int32_t top, int32_t width) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  PlaceTwips(line, 60, top - 15, width - 120, 30);
}

}  // namespace

frmHiddenSettings::frmHiddenSettings(QWidget* owner, HiddenSettingsLogic::Opener opener,
                                     HiddenSettingsLogic::MessageBox messageBox)
    : QDialog(owner), logic_(std::move(opener), std::move(messageBox)) {
  setWindowTitle("Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFixedSize(TwipsToPixels(HiddenSettingsLogic::kClientWidth, this),
               TwipsToPixels(HiddenSettingsLogic::kClientHeight, this));
  UseWindowFont(*this);
  BuildControls();
  FitAllToText(*this);
  // The settings are read before ShowFields, so the fields start with the loaded values.
  logic_.Open();
  ShowFields();

  connect(chkUI_DebugOn, &QCheckBox::toggled, this, [this](bool on) { logic_.SetDisplayErrors(on); });
  connect(chkUI_DebugLogOn, &QCheckBox::toggled, this, [this](bool on) { logic_.SetTraceLog(on); });
  connect(chkEngDebugOn, &QCheckBox::toggled, this, [this](bool on) { logic_.SetEngineDebug(on); });
  connect(chkEngDebugOn_ConvertText, &QCheckBox::toggled, this,
          [this](bool on) { logic_.SetEngineDebugConvertText(on); });
  connect(chkEngDebugOn_Slide, &QCheckBox::toggled, this, [this](bool on) { logic_.SetEngineDebugSlide(on); });
  connect(cmdDisplayLog, &QPushButton::clicked, this, [this] { logic_.ViewLogFile(); });
  // The index is captured by value: 0 saves to the registry, 1 saves to memory and 2 cancels
  // (Action).
  for (int index = 0; index < 3; ++index) {
    connect(cmdAction[index], &QPushButton::clicked, this, [this, index] { Action(index); });
  }
}

frmHiddenSettings::~frmHiddenSettings() = default;

void frmHiddenSettings::BuildControls() {
  Label("Windows Temp Directory:", this, 240, 210, true);
  txtTempDir = Edit(this, 240, 480, 7935, 285);

  fraUI = NewPlaced<QGroupBox>("UI module", this, 240, 840, 7965, 1665);
  // The label sits at 240 + 30 = 270 twips, below the frame's title.
  Label("Debug Enable", fraUI, 120, 240 + kBelowTitle);
  chkUI_DebugLogOn = NewPlaced<QCheckBox>("Enable Trace Log", fraUI, 120, 525);
  cmdDisplayLog = NewPlaced<QPushButton>("View Log File", fraUI, 2010, 480, 1515, 315);
  chkUI_DebugOn = NewPlaced<QCheckBox>("Enable Debug Display", fraUI, 120, 840);
  Divider(fraUI, 1320, 7965);

  fraEng = NewPlaced<QGroupBox>("Engine", this, 240, 2640, 7965, 2625);
  Label("Debug Enable", fraEng, 120, 240 + kBelowTitle);
  chkEngDebugOn = NewPlaced<QCheckBox>("Display 'Basic' activity", fraEng, 120, 480);
  chkEngDebugOn_ConvertText = NewPlaced<QCheckBox>("Display 'Text Conversion' activity", fraEng, 120, 720);
  chkEngDebugOn_Slide = NewPlaced<QCheckBox>("Display 'Slide Level' activity", fraEng, 120, 960);
  Divider(fraEng, 1320, 7965);
  chkDeleteWorkFiles = NewPlaced<QCheckBox>("Delete Work Files", fraEng, 120, 1560);
  chkSuppressTracking = NewPlaced<QCheckBox>("Suppress Tracking", fraEng, 120, 1800);
  chkTrailingProfessionalSlide = NewPlaced<QCheckBox>("Generate Last Slide", fraEng, 120, 2040);
  QLabel* lblFrameRate = Label("Frame Rate:", fraEng, 2640, 1575);
  cmbFrameRate = new QComboBox(fraEng);
  cmbFrameRate->setEditable(true);
  cmbFrameRate->setInsertPolicy(QComboBox::NoInsert);
  // The box is 915 twips wide (615 + 300).
  PlaceTwips(cmbFrameRate, 3840, 1515, 615 + 300, 315);
  QLabel* Label4 = Label("Preload Buffer%:", fraEng, 2640, 1920);
  txtMovieBufferPercent = Edit(fraEng, 3840, 1875, 615, 285);
  QLabel* Label5 = Label("Small Thumbs", fraEng, 4800, 1485);
  // Each thumbnail field is 645 twips wide (495 + 150).
  txtSmallThumbFactor = Edit(fraEng, 6000, 1440, 495 + 150, 285);
  QLabel* Label6 = Label("Medium Thumbs", fraEng, 4800, 1845);
  txtMediumThumbFactor = Edit(fraEng, 6000, 1800, 495 + 150, 285);
  QLabel* Label7 = Label("Large Thumbs", fraEng, 4800, 2205);
  txtLargeThumbFactor = Edit(fraEng, 6000, 2160, 495 + 150, 285);

  QLabel* lblUploadURL = Label("Upload URL", this, 240, 5445);
  txtUploadURL = Edit(this, 1200, 5400, 7005, 285);
  // Each label ends before the field it names, in the windows' font.
  FitBefore(lblFrameRate, cmbFrameRate);
  FitBefore(Label4, txtMovieBufferPercent);
  FitBefore(lblUploadURL, txtUploadURL);
  // Labels of one column keep one left edge.
  const int left = std::min(lblFrameRate->x(), Label4->x());
  for (QLabel* label : {lblFrameRate, Label4}) label->move(left, label->y());
  // The thumbnail labels stay clear of the frame rate's box beside them: their fields move
  // right where a label needs the room.
  FitRightColumn({{Label5, txtSmallThumbFactor}, {Label6, txtMediumThumbFactor}, {Label7, txtLargeThumbFactor}});

  struct ButtonPlace {
    const char* caption;
    const char* tip;
    int32_t left, width;
  };
  const ButtonPlace places[] = {
      {"Save to Registry", "These settings will remain in effect between runs of the converter.", 1320, 1665},
      {"Save to Memory", "These settings will remain in effect as long as the converter is running.", 3360, 1545},
      {"Cancel", "These settings will not be changed.", 5280, 1545},
  };
  for (int index = 0; index < 3; ++index) {
    cmdAction[index] = new QPushButton(places[index].caption, this);
    cmdAction[index]->setToolTip(places[index].tip);
    // No button becomes the Enter button just by taking the focus, so Enter always means the
    // default below.
    cmdAction[index]->setAutoDefault(false);
    PlaceTwips(cmdAction[index], places[index].left, 5880, places[index].width, 465);
  }
  cmdAction[1]->setDefault(true);  // Enter; Esc rejects, which is Cancel
}

void frmHiddenSettings::ShowFields() {
  chkSuppressTracking->setChecked(logic_.suppressTracking);
  chkTrailingProfessionalSlide->setChecked(logic_.genProSlide);
  chkDeleteWorkFiles->setChecked(logic_.deleteWorkFiles);
  // The list is cleared first, so a second call does not repeat the rates.
  cmbFrameRate->clear();
  for (int16_t rate : logic_.FrameRates()) cmbFrameRate->addItem(QString::number(rate));
  const int index = cmbFrameRate->findText(QString::fromStdString(logic_.frameRateText));
  cmbFrameRate->setCurrentIndex(index);
  if (index < 0) cmbFrameRate->setEditText({});
  txtSmallThumbFactor->setText(QString::fromStdString(logic_.smallThumbText));
  txtMediumThumbFactor->setText(QString::fromStdString(logic_.mediumThumbText));
  txtLargeThumbFactor->setText(QString::fromStdString(logic_.largeThumbText));
  txtMovieBufferPercent->setText(QString::fromStdString(logic_.movieBufferText));
  txtUploadURL->setText(QString::fromStdString(logic_.uploadURLText));
  txtTempDir->setText(QString::fromStdString(logic_.tempDirText));
}

// Neither the debug boxes, which act as they change, nor the temp directory field is read back, so
// edits to that field are not saved.
void frmHiddenSettings::TakeFields() {
  logic_.suppressTracking = chkSuppressTracking->isChecked();
  logic_.genProSlide = chkTrailingProfessionalSlide->isChecked();
  logic_.deleteWorkFiles = chkDeleteWorkFiles->isChecked();
  // In the editable box, currentText is whatever was typed; NoInsert keeps a typed rate out of the
  // list.
  logic_.frameRateText = cmbFrameRate->currentText().toStdString();
  logic_.movieBufferText = txtMovieBufferPercent->text().toStdString();
  logic_.smallThumbText = txtSmallThumbFactor->text().toStdString();
  logic_.mediumThumbText = txtMediumThumbFactor->text().toStdString();
  logic_.largeThumbText = txtLargeThumbFactor->text().toStdString();
  logic_.uploadURLText = txtUploadURL->text().toStdString();
}

// Cancel rejects before TakeFields, so nothing typed reaches the logic.
void frmHiddenSettings::Action(int index) {
  if (index == 2) {
    reject();
    return;
  }
  TakeFields();
  if (index == 0) {
    logic_.SaveToRegistry();
  } else {
    logic_.SaveToMemory();
  }
  // The dialog accepts only after the save call has returned.
  accept();
}

void frmHiddenSettings::PresetDebugBoxes(bool displayErrors, bool traceLog, bool engineDebug,
                                         bool engineDebugConvertText, bool engineDebugSlide) {
  chkUI_DebugOn->setChecked(displayErrors);
  {
    // With signals blocked, the trace log box only shows the state and SetTraceLog is not called.
    // The other four emit toggled only when their value changes, so a false leaves an unchecked
    // box untouched and sets nothing.
    const QSignalBlocker block(chkUI_DebugLogOn);
    chkUI_DebugLogOn->setChecked(traceLog);
  }
  chkEngDebugOn->setChecked(engineDebug);
  chkEngDebugOn_ConvertText->setChecked(engineDebugConvertText);
  chkEngDebugOn_Slide->setChecked(engineDebugSlide);
}

void frmHiddenSettings::showEvent(QShowEvent* event) {
  // placed_ limits the centring to the first show, so the window keeps its place if it is shown
  // again.
  if (!placed_) {
    placed_ = true;
    // Without a screen the window is not moved at all.
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (display) {
      const QRect area = display->geometry();
      const QSize frame = frameGeometry().size();
      // The centre is worked out in twips by CentreOnScreen and turned back into pixels. The
      // frame's size includes the title bar, so the whole window is centred, not only its client
      // area.
      const CentredPlace place =
          CentreOnScreen(PixelsToTwips(area.width(), this), PixelsToTwips(area.height(), this),
                         PixelsToTwips(frame.width(), this), PixelsToTwips(frame.height(), this));
      move(area.left() + TwipsToPixels(place.left, this), area.top() + TwipsToPixels(place.top, this));
    }
  }
  QDialog::showEvent(event);
}

}  // namespace desk
