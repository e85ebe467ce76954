#include "ui/frmMain2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <vector>

#include "controls/MvGraphicButton.h"
#include "controls/MvShapeProgress.h"
#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "ui/Artwork.h"
#include "ui/DialogTwips.h"
#include "ui/MainCommands.h"
#include "ui/OptionsLogic.h"
#include "ui/PresentationSave.h"
#include "ui/PreviewPlayer.h"
#include "ui/Settings.h"
#include "ui/TraceLog.h"
#include "ui/WindowFont.h"
#include "ui/frmMain2Logic.h"
#include "ui/frmMsgBox.h"

namespace desk {

namespace {

constexpr int32_t kPanelWidth = 9000;
constexpr int32_t kPanelHeight = 4770;
constexpr int32_t kConvertWidth = 2505;
constexpr int32_t kConvertHeight = 1395;
const QColor kBandColor(72, 113, 133);
const QColor kAreaColor(235, 243, 245);

// A plain message box while the debug display is on, then the same text as a trace line.
void DebugBox(const std::string& text) {
  if (gv_DISPLAY_ERRORS) win::MsgBox(text);
}
void DebugAndTrace(const std::string& text) {
  DebugBox(text);
  WriteTraceLine(text);
}

// The error's number and description, whatever was thrown.
std::pair<int32_t, std::string> Described(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const vb::ErrObject& e) {
    return {e.Number, e.Description};
  } catch (const std::exception& e) {
    return {vb::kInvalidProcedureCall, e.what()};
  } catch (...) {
    return {vb::kInvalidProcedureCall, "unknown error"};
  }
}

// The white panel: the band under the title, the rules and the progress area are drawn on it.
class Panel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    auto px = [this](int32_t twips) { return TwipsToPixels(twips, this); };
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(px(0), px(705), px(9060), px(300)), kBandColor);
    p.setPen(kBandColor);
    p.drawLine(px(330), px(1350), px(8670), px(1350));
    p.fillRect(QRect(px(0), px(3495), px(9045), px(1470)), kAreaColor);
    p.setPen(QColor(71, 112, 130));
    p.drawLine(px(0), px(3510), px(9045), px(3510));
  }
};

template <class Label = QLabel>
Label* MakeLabel(QWidget* parent, const char* text, double points, bool bold, int32_t left, int32_t top,
                 int32_t width, int32_t height, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new Label(QString::fromUtf8(text), parent);
  label->setFont(WindowFont(points, bold));
  label->setAlignment(align);
  PlaceTwips(label, left, top, width, height);
  // A text keeps its place but is never cut off where the font runs wider than the one the
  // layout was drawn for.
  FitToText(label);
  return label;
}

void SetColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Window, kAreaColor);
  label->setPalette(palette);
}

widgets::Picture Face(const QImage& image, int32_t width, int32_t height) {
  return widgets::Picture::FromImage(image, width, height);
}

// The Shift (1), Ctrl (2) and Alt (4) bits of a key event.
int ShiftBits(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Holds the user's input (clicks, keys, the wheel, shortcuts) to one button and what lies in
// it; a window's own share of an event passes, for it hands the event on to its widget.
class OnlyExitTakesInput : public QObject {
 public:
  explicit OnlyExitTakesInput(QWidget* exit) : exit_(exit) {}

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
        break;
      default:
        return false;
    }
    if (qobject_cast<QWindow*>(receiver) != nullptr) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget == nullptr || (widget != exit_ && !exit_->isAncestorOf(widget));
  }

 private:
  QWidget* exit_;
};

}  // namespace

// ---- the view: the logic's changes on the widgets ------------------------------------------

class frmMain2::View : public MainView {
 public:
  explicit View(frmMain2& window) : w_(window) {}

  QLabel* LabelOf(Label label) const {
    switch (label) {
      case PercentComplete: return w_.lblPercentComplete;
      case PresentationName: return w_.txtPresentationName;
      case SlideCount: return w_.txtSlideCount;
      case ConvertingShape: return w_.txtConvertingShape;
      case ConvertingSlide: return w_.txtConvertingSlide;
      case Reduction: return w_.lblReduction;
      case ReductionPercent: return w_.lblReductionPercent;
    }
    return nullptr;
  }
  widgets::MvShapeProgress* BarOf(Bar bar) const {
    return bar == ShapeBar ? w_.pbShapesComplete : w_.pbSlidesComplete;
  }

  void SetCaption(Label label, const std::string& text) override {
    LabelOf(label)->setText(QString::fromStdString(text));
  }
  std::string Caption(Label label) const override { return LabelOf(label)->text().toStdString(); }
  void SetShown(Label label, bool shown) override { LabelOf(label)->setVisible(shown); }
  void SetTip(Label label, const std::string& text) override { LabelOf(label)->setToolTip(QString::fromStdString(text)); }
  int TipLines() const override {
    const QScreen* screen = w_.screen();
    const int height = screen ? screen->availableGeometry().height() : 768;
    return std::max(5, height / std::max(1, QFontMetrics(QToolTip::font()).lineSpacing()) - 2);
  }
  void RefreshNow(Label label) override {
    QLabel* l = LabelOf(label);
    if (l->isVisible()) l->repaint();
  }
  void SetBarMaximum(Bar bar, int16_t maximum) override { BarOf(bar)->Maximum(maximum); }
  void SetBarValue(Bar bar, int32_t value) override { BarOf(bar)->Value(value); }
  void SetBarShown(Bar bar, bool shown) override { BarOf(bar)->setVisible(shown); }

 private:
  frmMain2& w_;
};

// ---- the engine's events ------------------------------------------------------------------

class frmMain2::EventSink : public core::EngineEvents {
 public:
  explicit EventSink(frmMain2& window) : w_(window) {}
  void StatusMsg(core::euStatusMsg ipMessage, int32_t ipValue, int32_t ipScale) override {
    w_.oConverter_StatusMsg(ipMessage, ipValue, ipScale);
  }
  void InfoMsg(core::euInfoMsg ipMessage, const vb::Variant& ipValue) override {
    std::string text;
    try {
      text = ipValue.ToString();
    } catch (const vb::ErrObject&) {
    }
    w_.oConverter_InfoMsg(ipMessage, text);
  }
  void ErrorMsg(int32_t ipNumber, const std::string& ipValue) override { w_.oConverter_ErrorMsg(ipNumber, ipValue); }

 private:
  frmMain2& w_;
};

// ---- creation -------------------------------------------------------------------------------

frmMain2::frmMain2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  // Initialize: the engine first; a failure to create it leaves the constructor.
  oConverter = std::make_shared<core::Startup>();
  sink_ = std::make_shared<EventSink>(*this);
  oConverter->Events.Advise(sink_);
  gv_WINDOWS_TEMP_PATH = oConverter->SwfDir();
  // The engine yields to this window's event loop between its steps, shapes and slides.
  previousDoEvents_ = win::SetDoEventsHook([] { QCoreApplication::processEvents(); });
  // While a picture is decoded apart or a large one read on this thread, the readers ask this
  // hook about every tenth of a second, and the window answers: in a conversion its Cancel
  // gives the picture up, outside one (the Options dialog drawing slide 1) Exit and the title
  // bar's close do (AnswerDuringDraw).
  previousDecodingStop_ = ppt::render::SetDecodingStopHook([this] {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    if (!core::gv_ConversionRunning) return AnswerDuringDraw();
    win::DoEvents();
    return core::gv_CancelConversion;
  });
  PreviewAfterConversion = [](frmMain2& window) { ShowPreview(window); };

  setWindowTitle("Quillon Zodi");
  setWindowIcon(QIcon(QPixmap::fromImage(artwork::WindowIcon())));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  cdCommonDialog.Owner = this;

  // The tip of what a conversion left out shows also while another window has the focus, or
  // none has it (no window manager).
  setAttribute(Qt::WA_AlwaysShowToolTips);
  view_ = std::make_unique<View>(*this);
  logic_ = std::make_unique<frmMain2Logic>(*view_);
  UseWindowFont(*this);
  BuildControls();
  ConnectCommands();

  tmrButton_Animation.setInterval(100);
  tmrButton_Animation.setSingleShot(false);
  connect(&tmrButton_Animation, &QTimer::timeout, this, [this] { AnimationTick(); });

  // Load.
  ResetForm();
  const int w = TwipsToPixels(kPanelWidth, this), h = TwipsToPixels(kPanelHeight, this);
  setFixedSize(w, h);
  // The preview's player loads while the window waits for the user.
  PreparePreviewPlayerWhenIdle(*this);
}

frmMain2::~frmMain2() {
  tmrButton_Animation.stop();
  Unload();
  win::SetDoEventsHook(previousDoEvents_);
  ppt::render::SetDecodingStopHook(previousDecodingStop_);
}

void frmMain2::BuildControls() {
  frmPanels = new Panel(this);
  PlaceTwips(frmPanels, 0, 0, kPanelWidth, kPanelHeight);
  QWidget* p = frmPanels;
  const double dpi = p->logicalDpiX();

  imgTitleBar = new QLabel(p);
  PlaceTwips(imgTitleBar, 0, 0, 9000, 735);
  imgTitleBar->setPixmap(QPixmap::fromImage(artwork::TitleBar(9000, 735, dpi)));

  auto button = [&](artwork::Face face, int32_t left, int32_t top, int32_t width, int32_t height) {
    auto* b = new widgets::MvGraphicButton(p);
    b->Pic_Down(Face(artwork::ButtonFace(face, true, width, height, dpi), width, height));
    b->Pic_Normal(Face(artwork::ButtonFace(face, false, width, height, dpi), width, height));
    PlaceTwips(b, left, top, width, height);
    b->installEventFilter(this);
    return b;
  };
  cmdOptionsUI = button(artwork::Face::Options, 6225, 735, 1140, 240);
  cmdHelpUI = button(artwork::Face::Help, 7365, 735, 840, 240);
  cmdExitUI = button(artwork::Face::Exit, 8205, 735, 795, 240);

  MakeLabel(p, "File name:", 9, false, 180, 1095, 1005, 240, Qt::AlignRight | Qt::AlignTop);
  txtPresentationName = MakeLabel<ElidingLabel>(p, "", 9, true, 1230, 1095, 7410, 255);
  const QColor step(72, 113, 133), grey(97, 97, 97);
  SetColor(MakeLabel(p, "STEP 1", 14.25, true, 345, 1560, 1560, 375), step);
  SetColor(MakeLabel(p, "STEP 2", 14.25, true, 3060, 1560, 1560, 375), step);
  SetColor(MakeLabel(p, "Convert to Flash", 9, false, 330, 1860, 2175, 210), grey);
  SetColor(MakeLabel(p, "Choose Output Options:", 9, false, 3060, 1875, 2175, 210), grey);

  cmdConvertUI = new widgets::MvGraphicButton(p);
  cmdConvertUI->Pic_Down(Face(artwork::ConvertFace(1, kConvertWidth, kConvertHeight, dpi), kConvertWidth, kConvertHeight));
  cmdConvertUI->Pic_Focus(Face(artwork::ConvertFace(2, kConvertWidth, kConvertHeight, dpi), kConvertWidth, kConvertHeight));
  cmdConvertUI->Pic_Normal(Face(artwork::ConvertFace(0, kConvertWidth, kConvertHeight, dpi), kConvertWidth, kConvertHeight));
  PlaceTwips(cmdConvertUI, 315, 2115, kConvertWidth, kConvertHeight);
  cmdConvertUI->installEventFilter(this);
  std::vector<widgets::Picture> frames;
  for (int i = 0; i < artwork::kConvertFrames; ++i) {
    frames.push_back(Face(artwork::ConvertFrame(i, kConvertWidth, kConvertHeight, dpi), kConvertWidth, kConvertHeight));
  }
  animation_ = std::make_unique<widgets::FaceAnimation>(
      std::move(frames), widgets::FaceAnimation::Faces{cmdConvertUI->Pic_Normal(), cmdConvertUI->Pic_Down(),
                                                       cmdConvertUI->Pic_Focus()});

  cmdSaveAsSWF = button(artwork::Face::SaveAsSwf, 3060, 2115, 2760, 540);
  cmdSaveAsEXE = button(artwork::Face::SaveAsExe, 3060, 2700, 2760, 540);
  MakeLabel(p, "Number of slides:", 9, false, 6240, 2190, 1590, 240);
  txtSlideCount = MakeLabel(p, "", 9, true, 8025, 2175, 945, 210);
  lblReduction = MakeLabel(p, "File size reduced:", 9, false, 6240, 2460, 1590, 240);
  lblReductionPercent = MakeLabel(p, "", 9, true, 8025, 2445, 750, 210);
  lblReduction->hide();
  lblReductionPercent->hide();

  picHiddenSettings = new QWidget(p);
  picHiddenSettings->setAutoFillBackground(true);
  QPalette white = picHiddenSettings->palette();
  white.setColor(QPalette::Window, Qt::white);
  picHiddenSettings->setPalette(white);
  PlaceTwips(picHiddenSettings, 0, 3330, 180, 165);
  picHiddenSettings->installEventFilter(this);

  // The phase text is centred over the bars (3240 + 2385 / 2), with room for the longest phase
  // across the progress area's free row.
  lblPercentComplete = MakeLabel(p, "Percent Complete", 9.75, true, 705, 3690, 2 * (3240 + 2385 / 2 - 705), 270,
                                 Qt::AlignHCenter | Qt::AlignTop);
  lblPercentComplete->setAutoFillBackground(true);
  SetColor(lblPercentComplete, Qt::black);
  // A click shows the whole list of what was left out where its tip has no room for it.
  lblPercentComplete->installEventFilter(this);
  MakeLabel(p, "Converting Shape:", 9, false, 705, 4020, 1590, 240, Qt::AlignRight | Qt::AlignTop);
  // The counters take the room up to the "0%" beside them: three digits, as many as a movie's
  // slides (its frame limit allows fewer than a thousand) and a slide's shapes need.
  txtConvertingShape = MakeLabel(p, "", 9, true, 2355, 4020, 2745 - 2355, 210);
  MakeLabel(p, "0%", 9, false, 2745, 4020, 345, 210);
  pbShapesComplete = new widgets::MvShapeProgress(p);
  PlaceTwips(pbShapesComplete, 3240, 4020, 2370, 255);
  MakeLabel(p, "100%", 8.25, false, 5745, 4020, 390, 210);
  MakeLabel(p, "Converting Slide:", 9, false, 705, 4320, 1590, 240, Qt::AlignRight | Qt::AlignTop);
  txtConvertingSlide = MakeLabel(p, "", 9, true, 2355, 4320, 2745 - 2355, 210);
  MakeLabel(p, "0%", 9, false, 2745, 4320, 345, 210);
  pbSlidesComplete = new widgets::MvShapeProgress(p);
  PlaceTwips(pbSlidesComplete, 3240, 4320, 2370, 255);
  MakeLabel(p, "100%", 8.25, false, 5745, 4320, 390, 210);
  cmdPreviewUI = button(artwork::Face::Preview, 6375, 4065, 1800, 405);
  frmPanels->installEventFilter(this);
}

void frmMain2::ConnectCommands() {
  using widgets::MvGraphicButton;
  connect(cmdConvertUI, &MvGraphicButton::Click, this, [this] {
    // A click while converting leaves the running request and its animation alone.
    if (m_Converting) return;
    AnimateConvertButton(true);
    picConvert_Click();
    AnimateConvertButton(false);
  });
  connect(cmdSaveAsSWF, &MvGraphicButton::Click, this, [this] { SaveMovieAsSwf(*this); });
  connect(cmdSaveAsEXE, &MvGraphicButton::Click, this, [this] { SaveMovieAsExe(*this); });
  connect(cmdPreviewUI, &MvGraphicButton::Click, this, [this] { PreviewMovie(*this); });
  connect(cmdOptionsUI, &MvGraphicButton::Click, this, [this] { ShowOptionsDialog(*this); });
  connect(cmdHelpUI, &MvGraphicButton::Click, this, [this] { ShowAboutBox(*this); });
  connect(cmdExitUI, &MvGraphicButton::Click, this, [this] { ExitMainWindow(); });
}

// ---- window events --------------------------------------------------------------------------

void frmMain2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  Activate();
}

void frmMain2::Activate() {
  if (m_Converting) return;
  try {
    frmPanels->move(0, 0);
    setFixedSize(frmPanels->size());
    ResetForm();
    if (gv_ACTIVE_PRESENTATION) {
      if (!gv_ACTIVE_PRESENTATION->Saved()) EnsurePresentationSaved();
      txtPresentationName->setText(QString::fromStdString(gv_ACTIVE_PRESENTATION->Name()));
      txtSlideCount->setText(QString::number(gv_ACTIVE_PRESENTATION->Slides()->Count()));
    }
    activateWindow();
    setFocus();
  } catch (...) {
    // A presentation that went away leaves the labels as they were.
  }
}

int frmMain2::ShowModal(QDialog& dialog) {
  // Closed while the dialog was being made (the Options dialog's slide drawn): the window
  // closes instead of showing it.
  if (closeAfterDraw_) {
    closeAfterDraw_ = false;
    close();
    return QDialog::Rejected;
  }
  const int result = dialog.exec();
  Activate();
  return result;
}

void frmMain2::closeEvent(QCloseEvent* event) {
  if (m_Converting) {
    CancelConversion();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void frmMain2::reject() {
  if (m_Converting) {
    CancelConversion();
    return;
  }
  if (drawing_) {
    // The picture the draw waits for is given up and the window closes once the draw has
    // returned (ShowModal).
    closeAfterDraw_ = true;
    return;
  }
  // Every way of closing the window ends here (Exit, the title bar, the window manager's
  // close): each leaves as Exit does, the work files deleted when the settings say so.
  const bool deleteWorkFiles = gv_DELETE_WORK_FILES && oConverter;
  if (deleteWorkFiles) {
    oConverter->DeleteTempFiles(core::DeleteAllFiles);
    // The Options dialog's slide picture lives in the work folder too.
    common::FileIO().DeleteFile(OptionsLogic::SnapshotPath());
  }
  Unload();
  QDialog::reject();
  // The session's work folder goes with its files, once the engine is gone.
  if (deleteWorkFiles) core::ReleaseWorkFolder();
}

void frmMain2::ShowAllLeftOut() {
  QDialog list(this);
  list.setWindowTitle(QStringLiteral("Left out of the movie"));
  auto* text = new QPlainTextEdit(QString::fromStdString(logic_->AllLeftOut()), &list);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &list);
  connect(buttons, &QDialogButtonBox::accepted, &list, &QDialog::accept);
  auto* layout = new QVBoxLayout(&list);
  layout->addWidget(text);
  layout->addWidget(buttons);
  if (QScreen* screen = this->screen()) list.resize(width(), std::min(screen->availableGeometry().height() * 2 / 3, 600));
  ShowModal(list);
}

void frmMain2::LeaveForStopSignal() {
  try {
    jobs::Discard();
    if (gv_DELETE_WORK_FILES && oConverter) {
      oConverter->DeleteTempFiles(core::DeleteAllFiles);
      common::FileIO().DeleteFile(OptionsLogic::SnapshotPath());
    }
  } catch (...) {
    // What can't be deleted stays for the next run's sweep.
  }
  core::ReleaseWorkFolder();
}

void frmMain2::KeyDown(QKeyEvent* event) {
  if (!event->isAutoRepeat()) shiftAtPress_[event->key()] = ShiftBits(*event);
}

void frmMain2::keyPressEvent(QKeyEvent* event) {
  KeyDown(event);
  // Escape is an ordinary key here: the window closes through Exit or its title bar only, and
  // a conversion stops only through them.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void frmMain2::keyReleaseEvent(QKeyEvent* event) {
  KeyUp(event);
  QDialog::keyReleaseEvent(event);
}

void frmMain2::KeyUp(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  // A chord is let go all at once, often Shift and Ctrl a moment before the key itself: the
  // keys held down with it count as well as those still held at its release.
  int shift = ShiftBits(*event);
  if (const auto pressed = shiftAtPress_.find(event->key()); pressed != shiftAtPress_.end()) {
    shift |= pressed->second;
    shiftAtPress_.erase(pressed);
  }
  HiddenSettingsKeyUp(*this, event->key(), shift);
}

bool frmMain2::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the window sees a key before the button that has the focus. A button keeps
  // the keys it gets, so none of them reaches the window's own handlers as well; the window
  // itself, when it has the focus, sees them there.
  if (qobject_cast<widgets::MvGraphicButton*>(watched) != nullptr) {
    if (event->type() == QEvent::KeyPress) KeyDown(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) KeyUp(static_cast<QKeyEvent*>(event));
  }
  if (watched == lblPercentComplete && event->type() == QEvent::MouseButtonRelease && !m_Converting &&
      !logic_->AllLeftOut().empty()) {
    ShowAllLeftOut();
    return true;
  }
  if (watched == picHiddenSettings && event->type() == QEvent::MouseButtonDblClick) {
    OpenHiddenSettings(*this);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The window's draws outside a conversion (slide 1 for the Options dialog) stay on this thread
// and the window answers from inside them, rather than drawing on a worker while the event loop
// runs: the presentation's objects and the pictures kept for it are used from this thread only,
// so a draw elsewhere would race with every look at the presentation the window takes
// meanwhile, and would need a second way of being stopped and of showing its dialog late. This
// way a conversion and a draw are stopped alike. Two rules make it safe: while a draw waits, the
// user's input reaches only the Exit button (any other click or key could start another draw
// inside this one), and a close during it makes the hook answer "stop" from then on, so the
// draw gives its pictures up (neither noted nor kept as unreadable) and returns at once.
bool frmMain2::AnswerDuringDraw() {
  if (closeAfterDraw_ || drawing_) return closeAfterDraw_;
  OnlyExitTakesInput onlyExit(cmdExitUI);
  QCoreApplication::instance()->installEventFilter(&onlyExit);
  drawing_ = true;
  win::DoEvents();
  drawing_ = false;
  QCoreApplication::instance()->removeEventFilter(&onlyExit);
  return closeAfterDraw_;
}

void frmMain2::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  try {
    tmrButton_Animation.stop();
    oConverter.reset();
    gv_PPT_APPLICATION.reset();
    gv_ACTIVE_PRESENTATION.reset();
  } catch (...) {
  }
}

// ---- procedures -----------------------------------------------------------------------------

void frmMain2::ResetForm() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void frmMain2::EnsurePresentationSaved() {
  auto& pres = gv_ACTIVE_PRESENTATION;
  if (pres && !pres->Saved()) {
    try {
      for (;;) {
        cdCommonDialog.CancelError = true;
        cdCommonDialog.DefaultExt = "ppt";
        cdCommonDialog.DialogTitle = "Please save your Powerpoint before continuing...";
        common::FileIO names;
        // The program writes only its own format: the name offered carries its extension.
        cdCommonDialog.FileName = OwnFormatSaveName(names.GetFileName(pres->FullName()));
        cdCommonDialog.InitDir = pres->Path();
        cdCommonDialog.Filter = "PowerPoint Files (*.ppt)";
        cdCommonDialog.Flags = cdlOFNOverwritePrompt;
        cdCommonDialog.ShowSave();
        if (!cdCommonDialog.FileName.empty()) {
          // Never the program's format over a file of another format (the user's .pptx).
          const std::string refusal = OwnFormatSaveRefusal(cdCommonDialog.FileName);
          if (refusal.empty()) {
            pres->SaveAs(cdCommonDialog.FileName);
          } else {
            win::MsgBox(refusal);
          }
          break;
        }
        const int answer = win::MsgBox(
            "You will loose your changes unless you save now\r\n\r\nDo you Want to Save your presentation now?",
            win::vbYesNoCancel, "Save Now?");
        if (answer != win::vbYes) break;
      }
    } catch (...) {
      // A cancelled dialog or a failed save: the presentation stays as it is.
    }
  }
  try {
    if (pres) {
      txtPresentationName->setText(QString::fromStdString(pres->Name()));
      txtSlideCount->setText(QString::number(pres->Slides()->Count()));
    }
  } catch (...) {
  }
  ResetForm();
}

void frmMain2::ResetConversion() {
  try {
    logic_->ResetConversion();
  } catch (...) {
    const auto [number, description] = Described(std::current_exception());
    win::MsgBox("Error in ResetConversion(): " + std::to_string(number) + description);
  }
}

void frmMain2::ShowConversionCancelled() { logic_->ShowConversionCancelled(); }

void frmMain2::AnimateConvertButton(bool start) {
  if (start) {
    tmrButton_Animation.start(100);
    animation_->Start(*cmdConvertUI);
  } else {
    tmrButton_Animation.stop();
    animation_->Stop(*cmdConvertUI);
  }
}

void frmMain2::AnimationTick() {
  tmrButton_Animation.stop();
  animation_->Step(*cmdConvertUI);
  tmrButton_Animation.start(100);
}

bool frmMain2::AnimationRunning() const { return tmrButton_Animation.isActive(); }

void frmMain2::picConvert_Click() {
  if (m_Converting) return;
  try {
    auto& pres = gv_ACTIVE_PRESENTATION;
    if (!pres) vb::Raise(vb::kObjectVariableNotSet);
    if (!pres->Saved()) EnsurePresentationSaved();
    logic_->ResetForRequest();
    cancelAsked_ = closeAfterConversion_ = false;

    gv_PRESENTATION_NAME = pres->Name() + (gv_OFFICE_OBJECT_MODEL_VERSION > 8 ? "" : ".ppt");
    gv_PRESENTATION_PATH = pres->Path();
    WriteTraceLine("Object Model=" + std::to_string(gv_OFFICE_OBJECT_MODEL_VERSION));
    WriteTraceLine("PresentationName=" + gv_PRESENTATION_NAME);
    WriteTraceLine("PresentationPath=" + gv_PRESENTATION_PATH);
    gv_SLIDE_COUNT = pres->Slides()->Count();
    txtPresentationName->setText(QString::fromStdString(gv_PRESENTATION_NAME));
    txtSlideCount->setText(QString::number(gv_SLIDE_COUNT));
    pbSlidesComplete->Maximum(static_cast<int16_t>(gv_SLIDE_COUNT + 1));

    m_Converting = true;
    WriteTraceLine("Preparing to call Eng from UI...");
    gv_ENG_VERSION = frmMain2Logic::HandSettingsTo(*oConverter);
    gv_SWF_FILENAME.clear();
    gv_THUMBNAIL_FILENAME.clear();
    gv_UPLOAD_PAGE_URL.clear();
    gv_CONVERSION_FAILED = false;
    // Kept for the call: an Exit during it releases the window's reference only afterwards.
    const std::shared_ptr<core::Startup> engine = oConverter;
    engine->SetPPT_Ref();
    // What the conversion could not open or draw goes to the trace log, as the engine's
    // notices do, once it has ended: its draws note every slide that lacks a picture, also one
    // found unreadable before (by the Options dialog's picture of slide 1), and the deck opened
    // again at its end notes what its opening finds.
    std::vector<ppt::Presentation::Note> found;
    bool ok = false;
    {
      const ppt::NoteJournal journal(ppt::Application::Running());
      ok = engine->Convert("");
      found = journal.Notes();
    }
    std::vector<std::string> notes;
    for (const ppt::Presentation::Note& note : found) {
      notes.push_back((note.slide > 0 ? "slide " + std::to_string(note.slide) + ": " : "") + note.text);
      WriteTraceLine("Note from QuillonCore: " + notes.back());
    }
    QApplication::beep();
    DebugBox("Returned to UI from Eng");
    WriteTraceLine("UI_picConvert_Click: Returned from Eng.Convert call...");
    if (gv_PPT_APPLICATION) gv_ACTIVE_PRESENTATION = gv_PPT_APPLICATION->ActivePresentation();

    if (!gv_CONVERSION_FAILED && ok) {
      gv_SWF_FILENAME = engine->ConversionFileName();
      gv_THUMBNAIL_FILENAME = engine->ThumbnailFileName();
      DebugBox("Preparing to reference UploadURL from UI");
      WriteTraceLine("Preparing to reference UploadURL");
      gv_UPLOAD_PAGE_URL = engine->UploadURL();
      DebugAndTrace("Just referenced 'UploadURL' from Eng and got " + gv_UPLOAD_PAGE_URL);
      DebugAndTrace("UI: gv_SWF_FILENAME=" + gv_SWF_FILENAME);
      m_ConvertedFileAvailable = true;
      logic_->ShowSizeReduction(CalcSizeReduction());
      logic_->ShowPicturesLeftOut(notes, gv_DEBUG_LOG_ON && gv_TRACE_LOG_OPEN ? gv_TRACE_LOG_PATH : "");
      if (PreviewAfterConversion) PreviewAfterConversion(*this);
    }
    DebugAndTrace("Preparing to 'ResetForm' in UI");
    ResetForm();
    ResetConversion();
    DebugAndTrace("Just returned from 'ResetForm' in UI");
    m_Converting = false;
  } catch (...) {
    const auto [number, description] = Described(std::current_exception());
    DebugAndTrace("Hit ErrTrap in 'picConvert_Click'. Err=" + std::to_string(number) + description);
    m_Converting = false;
  }
  // An Exit (or close) after the stop was asked for is obeyed now that nothing runs.
  if (closeAfterConversion_) {
    closeAfterConversion_ = false;
    close();
  }
}

void frmMain2::ExitMainWindow() {
  if (m_Converting) {
    // The conversion winds down; the window stays open for the next Exit, which deletes the
    // work files once nothing uses them any more.
    CancelConversion();
    return;
  }
  // Closing deletes the work files when the settings say so (reject()).
  close();
}

void frmMain2::CancelConversion() {
  // Asked again once the stop is under way (the engine still winding down, its notice of the
  // stop answered or not): the user means to leave, and the window closes as soon as the
  // conversion has returned.
  if (cancelAsked_) closeAfterConversion_ = true;
  cancelAsked_ = true;
  if (oConverter) oConverter->CancelConversion();
  logic_->CancelRequested();
}

int32_t frmMain2::Message(const std::string& text, int32_t size, int32_t buttons, bool answerEngine) {
  frmMsgBox box;
  box.UserResponse(UserUnset);
  box.MsgSize(size);
  box.Buttons(buttons);
  box.lblMessage->setText(QString::fromStdString(text));
  const int32_t answer = box.Show(nullptr);
  if (answerEngine && oConverter) oConverter->UserResponse(answer);
  Activate();
  return answer;
}

void frmMain2::oConverter_StatusMsg(int32_t ipMessage, int32_t ipValue, int32_t ipScale) {
  StatusOutcome outcome;
  try {
    outcome = logic_->StatusMsg(ipMessage, ipValue, ipScale);
    if (outcome.aborted) {
      Message("Program has detected an error. Hit OK to cancel conversion.", Normal, 0, false);
      logic_->ShowConversionCancelled();
    }
  } catch (...) {
    // A failing display change loses only itself.
  }
  // A status without a name of its own (the progress within a phase) says nothing in the log.
  if (!outcome.traceIdentifier.empty()) WriteTraceLine("Status Event from QuillonCore: " + outcome.traceIdentifier);
}

void frmMain2::oConverter_InfoMsg(int32_t ipMessage, const std::string& ipValue) {
  if (frmMain2Logic::IsQuestion(ipMessage)) {
    Message(ipValue, Audio, 1, true);
    QCoreApplication::processEvents();
  }
  WriteTraceLine("Error Event from QuillonCore: " + std::to_string(ipMessage));
}

void frmMain2::oConverter_ErrorMsg(int32_t ipNumber, const std::string& ipValue) {
  const std::optional<std::string> text = frmMain2Logic::ErrorText(ipNumber, ipValue);
  if (text) {
    const bool frameLimit = ipNumber == core::EM_FRAME_LIMIT_EXCEEDED;
    Message(*text, frameLimit ? Audio : Normal, 0, frameLimit);
    gv_CONVERSION_FAILED = true;
  }
  QCoreApplication::processEvents();
  WriteTraceLine("Error Event from QuillonCore: " + text.value_or(""));
}

}  // namespace desk
