/*
 * Builds the preferences dialog's controls at fixed twip positions, loads the opening state into
 * OptionsLogic and copies it into the controls with their signals blocked, then connects each
 * control so that a user change reaches the logic first and the affected part of the preview is
 * redrawn. The slide preview is read from the snapshot file when MakeSnapshot succeeds, and its
 * size in twips is passed to the logic's Open. Colours come from a replaceable chooser kept in a
 * function-local static; an empty chooser falls back to the standard colour dialog. Only OK calls
 * the logic's Ok before closing, and Enter and Escape are swallowed.
 */
#include "ui/frmOptions.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <utility>

#include "ui/DialogTwips.h"
#include "ui/WindowFont.h"

namespace desk {

namespace {

// QColorDialog returns an invalid colour when the user cancels, which becomes nullopt; any other
// colour is turned back into the BGR integer the logic stores.
std::optional<int32_t> StandardColorDialog(QWidget* parent, int32_t initial) {
  const QColor chosen = QColorDialog::getColor(ColorFromBgr(initial), parent);
  if (!chosen.isValid()) return std::nullopt;
  return BgrFromColor(chosen);
}

// A function-local static, so it exists on first use from any caller. It starts empty, and the
// click handler treats empty as "use the standard dialog".
frmOptions::ColorChooser& Chooser() {
  static frmOptions::ColorChooser chooser;
  return chooser;
}

// The style draws a frame's title above the frame's border, not across it: each frame's
// controls sit lower, below the title, and the frame grows to hold them.
constexpr int32_t kQualityDown = 90;         // the JPG Quality frame's controls, and its height
constexpr int32_t kOptionsDown = 60;         // the option buttons of the two lower frames
// Both lower frames grow by the same 165 so their bottoms stay level: 2310 + 855 + 165 and 2400 +
// 765 + 165 both end at 3330 twips.
constexpr int32_t kOptionFramesTaller = 165; // those two frames, which keep one bottom edge

// The range comes from the caller. The small and large steps are what the arrow keys and Page
// Up/Down move, and ticks are drawn every 5 units below the groove.
QSlider* Slider(QWidget* parent, int minimum, int maximum, int small, int large) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(minimum, maximum);
  slider->setSingleStep(small);
  slider->setPageStep(large);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(5);
  return slider;
}

}  // namespace

// ---- the arrows ------------------------------------------------------------------------------

NavArrowsLabel::NavArrowsLabel(QWidget* parent) : QWidget(parent) {
  // Only the triangles are painted, so the white preview picture shows through around them.
  setAttribute(Qt::WA_TranslucentBackground);
}

// Only a repaint is needed, because the colour does not change the widget's size.
void NavArrowsLabel::SetColor(int32_t bgr) {
  color_ = bgr;
  update();
}

// updateGeometry and adjustSize make the widget take the new sizeHint straight away instead of
// keeping its old size.
void NavArrowsLabel::SetPointSize(double points) {
  points_ = points;
  updateGeometry();
  adjustSize();
}

// One em in pixels is points × logical dpi / 72. At 14 pt and 96 dpi that is 18.67, rounded to 19,
// so the hint is 38 × 19, one em per arrow.
QSize NavArrowsLabel::sizeHint() const {
  const int em = static_cast<int>(std::lround(points_ * logicalDpiY() / 72.0));
  return {2 * em, em};
}

void NavArrowsLabel::paintEvent(QPaintEvent*) {
  // The symbol font's triangles, in its 1024 units per em: tip and base at 128 and 896 across,
  // 384 either side of the middle, which lies 435 below the top of the em.
  const double em = height();
  // Font units are scaled by the widget's actual height, not by points_, so the arrows fill
  // whatever height the widget ends up with.
  const auto u = [em](double units) { return units * em / 1024.0; };
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ColorFromBgr(color_));
  // Glyph 0 points left, with its tip at 128 and base at 896. Glyph 1 starts one em to the right
  // with the two swapped. At an em of 19 px the tip sits about 2.4 px in, the base about 16.6 px
  // in, and the triangle is about 14.3 px tall around a middle near 8.1 px.
  for (int glyph = 0; glyph < 2; ++glyph) {
    const bool left = glyph == 0;
    const double x0 = glyph * em;
    const double tip = x0 + u(left ? 128 : 896);
    const double base = x0 + u(left ? 896 : 128);
    QPainterPath path;
    path.moveTo(tip, u(435));
    path.lineTo(base, u(435 - 384));
    path.lineTo(base, u(435 + 384));
    path.closeSubpath();
    painter.drawPath(path);
  }
}

// ---- the dialog --------------------------------------------------------------------------------

frmOptions::ColorChooser frmOptions::SetColorChooser(ColorChooser chooser) {
  // std::exchange stores the new chooser and hands back the previous one, so a test can put it
  // back afterwards.
  return std::exchange(Chooser(), std::move(chooser));
}

// The order matters. The font is set before the controls are built and fitted to their text, and
// the counter's width is measured only after that, before ShowState reads the logic's places.
frmOptions::frmOptions(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Set User Preferences");
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFixedSize(TwipsToPixels(OptionsLogic::kClientSize.width, this),
               TwipsToPixels(OptionsLogic::kClientSize.height, this));
  UseWindowFont(*this);
  BuildControls();
  FitAllToText(*this);

  // Stays empty when no snapshot is made or the file does not load, and the logic's Open receives
  // that empty value.
  std::optional<TwipSize> picture;
  if (OptionsLogic::MakeSnapshot()) {
    QPixmap pixmap(QString::fromStdString(OptionsLogic::SnapshotPath()));
    if (!pixmap.isNull()) {
      picSlide->setPixmap(pixmap);
      // The pixmap's pixel size becomes twips through the fixed 96-dpi factor, not this screen's,
      // so the preview size does not depend on the monitor.
      picture = TwipSize{pixmap.width() * kTwipsPerPixelAt96, pixmap.height() * kTwipsPerPixelAt96};
    }
  }
  logic_.Open(picture);
  // The counter's real text width, converted to twips, is handed to the logic before any places
  // are shown.
  logic_.SetCounterWidth(PixelsToTwips(lblSlideCounter->sizeHint().width(), this));
  ShowState();

  // Each check box updates the logic and then shows or hides its part of the preview to match.
  connect(chkNavButtons, &QCheckBox::toggled, this, [this](bool on) {
    logic_.SetNavButtons(on);
    lblNavButtons->setVisible(on);
  });
  connect(chkSlideCounter, &QCheckBox::toggled, this, [this](bool on) {
    logic_.SetSlideCounter(on);
    lblSlideCounter->setVisible(on);
  });
  // A cancelled choice reaches ChooseColor as nullopt. ShowColors then repaints both the counter
  // and the arrows, since both colours are read back from the logic.
  connect(btnSelectColor, &QPushButton::clicked, this, [this] {
    const ColorChooser& chooser = Chooser();
    const int32_t initial = logic_.CounterColor();
    logic_.ChooseColor(chooser ? chooser(this, initial) : StandardColorDialog(this, initial));
    ShowColors();
  });
  // The label shows the logic's JpgQualityText rather than the raw slider value.
  connect(sldJPG_Quality, &QSlider::valueChanged, this, [this](int value) {
    logic_.SetJpgQuality(value);
    lblJPG_Quality->setText(QString::fromStdString(logic_.JpgQualityText()));
  });
  for (auto [button, code] : CornerOptions()) {
    // The code is copied into the lambda by name because C++17 does not let a lambda capture a
    // structured binding directly.
    connect(button, &QRadioButton::toggled, this, [this, code = code](bool on) { CornerClicked(code, on); });
  }
  for (auto [button, code] : FlyOptions()) {
    // Switching options fires toggled twice, once off and once on. Only the button being turned on
    // is passed to the logic.
    connect(button, &QRadioButton::toggled, this, [this, code = code](bool on) {
      if (on) logic_.SelectFly(code);
    });
  }
  // Ok runs before accept, so the settings are written before the dialog's exec returns.
  connect(OKButton, &QPushButton::clicked, this, [this] {
    logic_.Ok();
    accept();
  });
  // Cancel closes without calling the logic, so nothing is written.
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

frmOptions::~frmOptions() = default;

std::array<std::pair<QRadioButton*, int16_t>, 4> frmOptions::CornerOptions() const {
  return {{{optRightBottom, NSP_BOTTOM_RIGHT}, {optLeftBottom, NSP_BOTTOM_LEFT}, {optLeftTop, NSP_TOP_LEFT},
           {optRightTop, NSP_TOP_RIGHT}}};
}

std::array<std::pair<QRadioButton*, int16_t>, 4> frmOptions::FlyOptions() const {
  return {{{optLeft, FD_LEFT}, {optRight, FD_RIGHT}, {optTop, FD_TOP}, {optBottom, FD_BOTTOM}}};
}

void frmOptions::BuildControls() {
  picSlide = new QLabel(this);
  picSlide->setAutoFillBackground(true);
  QPalette white = picSlide->palette();
  white.setColor(QPalette::Window, Qt::white);
  picSlide->setPalette(white);
  picSlide->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The counter and arrows are children of picSlide, so their twip places are relative to the
  // picture, not the window.
  lblSlideCounter = new QLabel("1/35", picSlide);
  lblSlideCounter->setFont(WindowFont(9));
  lblSlideCounter->setAttribute(Qt::WA_TranslucentBackground);
  lblNavButtons = new NavArrowsLabel(picSlide);
  lblNavButtons->SetPointSize(14);

  Label1 = new QLabel("Add built-in navigation arrows and slide counter to your converted presentations.", this);
  Label1->setWordWrap(true);
  // The text wraps before the vertical line that divides the window.
  PlaceTwips(Label1, 3090, 75, 5235 - 45 - 3090, 615);
  chkNavButtons = NewPlaced<QCheckBox>("Show &Navigation Buttons", this, 3090, 960, 2130, 195 + 60);
  chkSlideCounter = NewPlaced<QCheckBox>("Show &Slide Counter", this, 3090, 1290, 1770, 195 + 60);
  btnSelectColor = NewPlaced<QPushButton>("Choose &Colors...", this, 3090, 1710, 1380, 345);

  fraJPG_Quality = NewPlaced<QGroupBox>("JPG Quality", this, 5580, 105, 2505, 945 + kQualityDown);
  // Arrow keys move the quality by 5 and Page Up/Down by 20.
  sldJPG_Quality = Slider(fraJPG_Quality, OptionsLogic::kJpgQualityMin, OptionsLogic::kJpgQualityMax, 5, 20);
  PlaceTwips(sldJPG_Quality, 180, 480 + kQualityDown, 2085, 345);
  NewPlaced<QLabel>("Low", fraJPG_Quality, 90, 300 + kQualityDown);
  NewPlaced<QLabel>("High", fraJPG_Quality, 2085, 300 + kQualityDown);
  lblJPG_Quality = new QLabel("15", fraJPG_Quality);
  lblJPG_Quality->setAlignment(Qt::AlignCenter);
  // The label is widened by 60 twips on each side while its centre stays put: 1665 to 1965 and
  // 1605 to 2025 are both centred on 1815.
  PlaceTwips(lblJPG_Quality, 1665 - 60, 180 + kQualityDown, 300 + 120, 225);

  fraNavPosition = NewPlaced<QGroupBox>("  Nav / Slide   Number Position  ", this, 255, 2310, 2550,
                                        855 + kOptionFramesTaller);
  optLeftTop = NewPlaced<QRadioButton>("Top Left", fraNavPosition, 75, 270 + kOptionsDown);
  optRightTop = NewPlaced<QRadioButton>("Top Right", fraNavPosition, 1275, 255 + kOptionsDown);
  optLeftBottom = NewPlaced<QRadioButton>("Bottom Left", fraNavPosition, 75, 540 + kOptionsDown);
  optRightBottom = NewPlaced<QRadioButton>("Bottom Right", fraNavPosition, 1275, 525 + kOptionsDown);

  fraFlyDefault = NewPlaced<QGroupBox>("  Fly animation default  ", this, 3120, 2400, 1935, 765 + kOptionFramesTaller);
  optLeft = NewPlaced<QRadioButton>("Left", fraFlyDefault, 165, 240 + kOptionsDown);
  optRight = NewPlaced<QRadioButton>("Right", fraFlyDefault, 1110, 210 + kOptionsDown);
  optBottom = NewPlaced<QRadioButton>("Bottom", fraFlyDefault, 165, 510 + kOptionsDown);
  optTop = NewPlaced<QRadioButton>("Top", fraFlyDefault, 1110, 495 + kOptionsDown);
  // Each option's text ends before the next column, in the windows' font.
  FitColumns(fraNavPosition, {{optLeftTop, optRightTop}, {optLeftBottom, optRightBottom}});
  FitColumns(fraFlyDefault, {{optLeft, optRight}, {optBottom, optTop}});

  OKButton = NewPlaced<QPushButton>("&OK", this, 2888, 3810, 1335, 345);
  CancelButton = NewPlaced<QPushButton>("&Cancel", this, 4358, 3810, 1335, 345);
  // With no default or auto-default button, Enter clicks nothing; keyPressEvent then also stops
  // Enter and Escape from reaching QDialog.
  for (QPushButton* button : {OKButton, CancelButton, btnSelectColor}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // The line that divides the window, drawn on its background beneath every control. (A short
  // line across the top of "Show Navigation Buttons" is left out: it is meant to lie hidden
  // behind that check box, and a check box here lets the window's background show through.)
  auto* vertical = new QFrame(this);
  vertical->setFrameShape(QFrame::VLine);
  vertical->setFrameShadow(QFrame::Sunken);
  // The line is 30 twips wide and centred on x = 5250, running from 195 to 3465. lower() puts it
  // beneath every sibling control.
  PlaceTwips(vertical, 5250 - 15, 195, 30, 3465 - 195);
  vertical->lower();
}

void frmOptions::ShowState() {
  // Signals stay blocked while the opening state is shown: it is the logic's already.
  const QSignalBlocker blockNav(chkNavButtons), blockCounter(chkSlideCounter), blockSlider(sldJPG_Quality);
  chkNavButtons->setChecked(logic_.NavButtons());
  chkSlideCounter->setChecked(logic_.SlideCounter());
  lblNavButtons->setVisible(logic_.NavButtons());
  lblSlideCounter->setVisible(logic_.SlideCounter());
  ShowColors();
  sldJPG_Quality->setValue(logic_.JpgQuality());
  lblJPG_Quality->setText(QString::fromStdString(logic_.JpgQualityText()));
  for (auto [button, code] : CornerOptions()) {
    // Each radio button gets its own blocker; otherwise toggled would call CornerClicked or
    // SelectFly while the opening state is being shown.
    const QSignalBlocker block(button);
    button->setChecked(logic_.Corner() == code);
  }
  for (auto [button, code] : FlyOptions()) {
    const QSignalBlocker block(button);
    button->setChecked(logic_.Fly() == code);
  }
  // The picture is resized to the logic's PictureSize at the fixed place before the counter and
  // arrows are positioned inside it.
  const TwipSize picture = logic_.PictureSize();
  PlaceTwips(picSlide, OptionsLogic::kPicturePlace.left, OptionsLogic::kPicturePlace.top, picture.width,
             picture.height);
  ShowPreviewPlaces();
  lblSlideCounter->raise();
  lblNavButtons->raise();
}

void frmOptions::ShowColors() {
  SetTextColor(lblSlideCounter, logic_.CounterColor());
  lblNavButtons->SetColor(logic_.NavColor());
}

void frmOptions::ShowPreviewPlaces() {
  PlaceTwips(lblSlideCounter, logic_.CounterPlace().left, logic_.CounterPlace().top);
  PlaceTwips(lblNavButtons, logic_.ArrowsPlace().left, logic_.ArrowsPlace().top);
}

// The toggle-off signal from the previously chosen corner is ignored, so each change selects and
// repositions only once.
void frmOptions::CornerClicked(int16_t corner, bool checked) {
  if (!checked) return;
  logic_.SelectCorner(corner);
  ShowPreviewPlaces();
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
  // Neither button is the default or the cancel button: Enter and Esc press nothing.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    // All other keys get QDialog's usual handling.
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace desk
