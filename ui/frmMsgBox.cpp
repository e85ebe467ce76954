/*
 * A modal message box: MsgBoxLogic holds the layout in twips, the button mode, the message size
 * and the user's response. frmMsgBox is the Qt dialog that turns that layout into pixels, paints
 * the logo and information sign, and returns the response. Show re-runs logic_.Activate and
 * ApplyLayout and centres the box. It then runs the box modally, or hands the shown box to the
 * show hook when one is set. The box ends only through its buttons: Escape, reject and frame
 * closes are refused unless the application is closing down.
 */
#include "ui/frmMsgBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include "controls/Twips.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "ui/WindowFont.h"

namespace desk {

// ---- layout -------------------------------------------------------------------------------

void MsgBoxLogic::ApplyMsgSize() {
  // Normal and Audio set the message and client heights together and return early when the height
  // already matches; any other size keeps both but still recomputes the tops below.
  if (MsgSize_ == Normal) {
    if (lblMessage_.height == kNormalMessageHeight) return;
    lblMessage_.height = kNormalMessageHeight;
    clientHeight_ = kNormalClientHeight;
  } else if (MsgSize_ == Audio) {
    if (lblMessage_.height == kAudioMessageHeight) return;
    lblMessage_.height = kAudioMessageHeight;
    clientHeight_ = kAudioClientHeight;
  }
  // The button and logo tops hang from the message's bottom edge, so a taller message pushes them
  // down.
  const int32_t below = lblMessage_.top + lblMessage_.height;
  cmdOne_.top = below + 345;
  Picture1_.top = below + 165;
}

void MsgBoxLogic::ApplyButtons() {
  // Mode 0: one OK button at the message's left, centred vertically on the logo picture.
  if (Buttons_ == 0) {
    cmdOne_.left = lblMessage_.left;
    cmdOne_.top = Picture1_.top + vb::CInt((Picture1_.height - cmdOne_.height) / 2.0);
    cmdOneVisible_ = true;
    cmdOneText_ = "OK";
    cmdTwoVisible_ = false;
  } else if (Buttons_ == 1) {
    const int32_t below = lblMessage_.top + lblMessage_.height;
    const int32_t free = clientHeight_ - below;
    const int32_t gap = vb::CInt(vb::CInt(free - (cmdOne_.height + cmdTwo_.height)) / 3.0);
    cmdOne_.top = below + gap;
    cmdTwo_.top = below + 2 * gap + cmdOne_.height;
    cmdOne_.left = lblMessage_.left;
    cmdTwo_.left = lblMessage_.left;
    cmdOneVisible_ = true;
    cmdTwoVisible_ = true;
    cmdOneText_ = "OK";
    cmdTwoText_ = "Cancel";
  }
}

void MsgBoxLogic::cmdOne_Click() {
  // OK counts in either mode, while Cancel counts only in the two-button mode; other modes leave
  // UserResponse_ unchanged.
  if (Buttons_ == 0 || Buttons_ == 1) UserResponse_ = UserOK;
}

void MsgBoxLogic::cmdTwo_Click() {
  if (Buttons_ == 1) UserResponse_ = UserCancel;
}

// ---- artwork ------------------------------------------------------------------------------

namespace {

// The information sign: a white letter i on a blue disc.
QPixmap InformationSign(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(32, 88, 200));
  p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  p.setBrush(Qt::white);
  // One unit of a 32-unit design grid, so the dot and stem scale with the pixmap's size.
  const double u = size / 32.0;
  p.drawEllipse(QRectF(14 * u, 6 * u, 4.5 * u, 4.5 * u));
  p.drawRoundedRect(QRectF(14 * u, 13 * u, 4.5 * u, 13 * u), 1.5 * u, 1.5 * u);
  return pixmap;
}

// The product's logo: a mark of three rising bars above the product's name.
QPixmap Logo(const QSize& size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double h = size.height();
  const QColor brand(72, 113, 133);
  p.setPen(Qt::NoPen);
  p.setBrush(brand);
  // The bars are 0.12 of the height wide and spaced 1.4 bar widths apart. Each grows by 0.1 of the
  // height and stands on a line at 0.46 of the height; the name fills the lower half.
  const double bar = h * 0.12;
  for (int i = 0; i < 3; ++i) {
    const double barHeight = h * (0.18 + 0.1 * i);
    p.drawRect(QRectF(size.width() - h * 1.1 + i * bar * 1.4, h * 0.46 - barHeight, bar, barHeight));
  }
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(8, static_cast<int>(h * 0.36)));
  font.setBold(true);
  p.setFont(font);
  p.setPen(brand);
  p.drawText(QRectF(0, h * 0.5, size.width(), h * 0.5), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Quillon Zodi"));
  return pixmap;
}

frmMsgBox::ShowHook& Hook() {
  // A function-local static shared by every box, so the hook exists from the first call on.
  static frmMsgBox::ShowHook hook;
  return hook;
}

}  // namespace

// ---- the window ---------------------------------------------------------------------------

frmMsgBox::frmMsgBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Quillon Zodi Message"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  UseWindowFont(*this);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);

  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setAlignment(Qt::AlignCenter);
  lblMessage->setWordWrap(true);
  lblMessage->setFrameShape(QFrame::Box);
  lblMessage->setLineWidth(1);
  lblMessage->setAutoFillBackground(true);
  // The message's 9.75 point bold dialog font, in the windows' metrics.
  lblMessage->setFont(WindowFont(9.75, true));

  cmdOne = new QPushButton(this);
  cmdOne->setObjectName(QStringLiteral("cmdOne"));
  cmdTwo = new QPushButton(this);
  cmdTwo->setObjectName(QStringLiteral("cmdTwo"));
  cmdTwo->hide();
  Picture1 = new QLabel(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));

  // Each button records its response in the logic before the box ends, so Show reads it after exec
  // returns.
  connect(cmdOne, &QPushButton::clicked, this, [this] {
    logic_.cmdOne_Click();
    CloseByButton();
  });
  connect(cmdTwo, &QPushButton::clicked, this, [this] {
    logic_.cmdTwo_Click();
    CloseByButton();
  });
  ApplyLayout();
}

frmMsgBox::~frmMsgBox() = default;

int frmMsgBox::Px(int32_t twips) const { return widgets::TwipsToPixels(twips, widgets::DpiX(*this)); }

void frmMsgBox::ApplyLayout() {
  // The logic's geometry is in twips and is converted to pixels here; the pixmaps are redrawn at
  // each new size.
  setFixedSize(Px(MsgBoxLogic::kClientWidth), Px(logic_.ClientHeight()));
  lblMessage->setGeometry(widgets::ToPixels(logic_.lblMessage(), *this));
  cmdOne->setGeometry(widgets::ToPixels(logic_.cmdOne(), *this));
  cmdTwo->setGeometry(widgets::ToPixels(logic_.cmdTwo(), *this));
  cmdOne->setText(QString::fromLatin1(logic_.cmdOneText()));
  cmdTwo->setText(QString::fromLatin1(logic_.cmdTwoText()));
  cmdOne->setVisible(logic_.cmdOneVisible());
  cmdTwo->setVisible(logic_.cmdTwoVisible());
  const QRect picture = widgets::ToPixels(logic_.Picture1(), *this);
  Picture1->setGeometry(picture);
  Picture1->setPixmap(Logo(picture.size()));
  const QRect image = widgets::ToPixels(logic_.Image1(), *this);
  Image1->setGeometry(image);
  Image1->setPixmap(InformationSign(std::min(image.width(), image.height())));
}

bool frmMsgBox::event(QEvent* e) {
  // Each activation or show re-runs Activate and the layout, so the widgets follow whatever the
  // logic changed.
  if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
    logic_.Activate();
    ApplyLayout();
  }
  return QDialog::event(e);
}

void frmMsgBox::CloseByButton() {
  // The flag is raised only while done() and hide() run, so a close they cause is accepted and a
  // later frame close is refused again.
  closingByButton_ = true;
  done(QDialog::Accepted);
  hide();
  closingByButton_ = false;
}

// The box closes only through its buttons (or when the application ends).
void frmMsgBox::closeEvent(QCloseEvent* e) {
  if (closingByButton_ || QCoreApplication::closingDown()) {
    e->accept();
    return;
  }
  // Any other close is ignored and a notice box is shown instead.
  e->ignore();
  win::MsgBox(kMsgBoxCloseRefusal, win::vbOKOnly, "QuillonDesk");
}

void frmMsgBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();  // Escape would close a dialog; this one waits for a button
    return;
  }
  QDialog::keyPressEvent(e);
}

void frmMsgBox::reject() {
  // Only the buttons end the box.
}

int32_t frmMsgBox::Show(QWidget* owner) {
  logic_.Activate();
  ApplyLayout();
  // Centres on the owner's screen, or on the primary screen without an owner; with no screen the
  // position stays as it was.
  if (QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // With a hook set, the box is shown without a modal loop and the hook drives it. If the hook
  // leaves it open, it is ended through the button path, keeping the response the logic already
  // holds.
  if (Hook()) {
    show();
    // A copy is called, so the hook may replace itself through SetShowHook while it runs.
    ShowHook hook = Hook();
    hook(*this);
    if (isVisible()) CloseByButton();
    return UserResponse();
  }
  exec();
  return UserResponse();
}

frmMsgBox::ShowHook frmMsgBox::SetShowHook(ShowHook hook) {
  // Returns the previous hook so a caller can put it back.
  ShowHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

int32_t frmMsgBox::ShowMessage(const QString& text, int32_t size, int32_t buttons, QWidget* owner) {
  // A fresh box for each message: the size and buttons reach the logic before the text, and the
  // call blocks until a button ends the box or the hook returns.
  frmMsgBox box;
  box.MsgSize(size);
  box.Buttons(buttons);
  box.lblMessage->setText(text);
  return box.Show(owner);
}

}  // namespace desk
