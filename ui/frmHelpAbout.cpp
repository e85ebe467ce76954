/*
 * Builds the about dialog's widgets and hands every mouse press to HelpAboutLogic: a press on the
 * bare background or on one of two credit labels. After each press it redraws what the logic now
 * says, which is the window's width after a background press and the heading's text and colours
 * after a label press. The constructor's order matters. The font comes first, so the controls are
 * built and fitted in it. ShowWidth and ShowCredits then run last, so the first view already
 * matches the logic's state.
 */
#include "ui/frmHelpAbout.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/DialogTwips.h"
#include "ui/Settings.h"
#include "ui/WindowFont.h"

namespace desk {

namespace {

// Any button other than right or left, the middle one or an extra button, is reported as Middle.
PressButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::RightButton: return PressButton::Right;
    case Qt::LeftButton: return PressButton::Left;
    default: return PressButton::Middle;
  }
}

// The three flags are given in the order Shift, Ctrl, Alt.
PressKeys KeysOf(const QMouseEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers();
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

// The whole notice; BuildControls later pads its front with blanks so "Warning:" can sit over its
// first line.
constexpr const char* kNotice =
    "This program is protected by copyright law and international treaties. "
    "Copying or distributing it, or any part of it, without permission is not allowed.";

// The credits panel, from the top: left, top, text; index 2 is the heading.
struct Credit {
  int32_t left, top;
  const char* text;
};
// Indexed in step with the credits array: the loop in BuildControls reads as many entries as
// credits holds (8), so both must keep one count.
constexpr Credit kCredits[] = {
    {6270, 150, "Quillon Zodi was made by the Quillon team."},
    {6270, 375, "Thanks to everyone who tried the early versions."},
    {6285, 915, "Support Staff"},
    {6270, 1185, "Product design"},
    {6270, 1425, "Engineering"},
    {6270, 1665, "Testing"},
    {6270, 1905, "Documentation"},
    {6270, 2145, "Customer support"},
};

}  // namespace

// The callback runs only when one is set, but the press is accepted either way, so it never
// reaches the dialog's own mousePressEvent.
void PressLabel::mousePressEvent(QMouseEvent* event) {
  if (pressed) pressed(ButtonOf(event), KeysOf(event));
  event->accept();
}

frmHelpAbout::frmHelpAbout(QWidget* owner, HelpAboutLogic::Opener opener)
    : QDialog(owner), logic_(std::move(opener)) {
  setWindowTitle("Quillon Zodi");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  UseWindowFont(*this);
  BuildControls();
  FitAllToText(*this);
  ShowWidth();
  ShowCredits();
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdOnline, &QPushButton::clicked, this, [this] { logic_.OnlineHelp(); });
}

frmHelpAbout::~frmHelpAbout() = default;

void frmHelpAbout::BuildControls() {
  lblVersion = new QLabel("Quillon Zodi", this);
  QFont title = lblVersion->font();
  title.setPointSize(title.pointSize() * 2);
  title.setBold(true);
  lblVersion->setFont(title);
  lblVersion->setToolTip(QString::fromStdString(HelpAboutLogic::VersionTip(UIVersion())));
  PlaceTwips(lblVersion, 450, 135);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  PlaceTwips(divider, 435, 1905, 4995, 150);

  Label1 = new QLabel(kNotice, this);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTwips(Label1, 405, 2370, 5445, 780);
  Label2 = new QLabel("Warning:", this);
  SetTextColor(Label2, HelpAboutLogic::kDarkRed);
  PlaceTwips(Label2, 390, 2355);
  // The notice's first line leaves room for "Warning:" and a blank in front of it, in the
  // window's font.
  const QString notice = QString::fromUtf8(kNotice).trimmed();
  const QFontMetrics metrics = Label1->fontMetrics();
  // The room is the width from the notice's left edge to the end of "Warning: ". For example,
  // Label2 at x 26, a width of 50 and Label1 at x 27 give 49 pixels; with a blank 3 pixels wide,
  // (49 + 2) / 3 = 17 blanks, rounded up so the text never starts under the word.
  const int room = Label2->x() + metrics.horizontalAdvance(Label2->text() + ' ') - Label1->x();
  const int blank = std::max(1, metrics.horizontalAdvance(' '));
  Label1->setText(QString((room + blank - 1) / blank, ' ') + notice);

  cmdOK = new QPushButton("&OK", this);
  PlaceTwips(cmdOK, 742, 3495, 1110, 390);
  cmdOK->setDefault(true);
  cmdOnline = new QPushButton("Online &Help", this);
  PlaceTwips(cmdOnline, 2527, 3495, 1110, 390);

  for (size_t i = 0; i < credits.size(); ++i) {
    // Only the second line and the heading become PressLabels, the only credits that answer a
    // press.
    QLabel* label = (i == 1 || i == 2) ? new PressLabel(kCredits[i].text, this) : new QLabel(kCredits[i].text, this);
    PlaceTwips(label, kCredits[i].left, kCredits[i].top);
    credits[i] = label;
  }
  // These casts hold because indices 1 and 2 were created as PressLabel just above.
  Label4 = static_cast<PressLabel*>(credits[1]);
  Label10 = static_cast<PressLabel*>(credits[2]);
  QFont heading = Label10->font();
  heading.setBold(true);
  heading.setUnderline(true);
  Label10->setFont(heading);
  // A press may change the heading's text or either colour in the logic, so ShowCredits applies
  // them again at once.
  Label4->pressed = [this](PressButton button, PressKeys keys) {
    logic_.SecondCreditPressed(button, keys);
    ShowCredits();
  };
  Label10->pressed = [this](PressButton button, PressKeys keys) {
    logic_.HeadingPressed(button, keys);
    ShowCredits();
  };
}

void frmHelpAbout::ShowWidth() {
  // The logic's widths include the borders; the client area is that much narrower.
  const int32_t borders = HelpAboutLogic::kNarrowWidth - HelpAboutLogic::kClientWidth;
  // The logic's width, less the borders, gives the fixed client width; the height is always
  // kClientHeight.
  setFixedSize(TwipsToPixels(logic_.Width() - borders, this), TwipsToPixels(HelpAboutLogic::kClientHeight, this));
  update();
}

void frmHelpAbout::ShowCredits() {
  Label10->setText(QString::fromStdString(logic_.HeadingText()));
  // The heading is resized to its new text, so a longer one is not cut off.
  Label10->adjustSize();
  SetTextColor(Label10, logic_.HeadingColor());
  SetTextColor(Label4, logic_.SecondCreditColor());
}

void frmHelpAbout::mousePressEvent(QMouseEvent* event) {
  // Only a press on the background itself; one on a label of the window is the label's.
  if (childAt(event->position().toPoint()) == nullptr) {
    logic_.BackgroundPressed(ButtonOf(event), KeysOf(event));
    ShowWidth();
  }
  QDialog::mousePressEvent(event);
}

}  // namespace desk
