/*
 * Builds the preview window: a player area holding a borrowed movie player with a loading label
 * over it, a close button with a painted face, and a status bar fed by the player's message and
 * failure signals. All geometry comes from frmViewerLogic in twips. Apply converts it to pixels
 * using the current screen's dpi and places each widget, with the logic's Resizing flag set so
 * that resize events caused by Apply do not loop back into LayOut. Resize and show events measure
 * the window in twips and ask the logic for a new layout, and the destructor gives the player
 * back.
 */
#include "ui/frmViewer.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <cmath>

#include "platform/player/PlayerView.h"
#include "ui/PreviewPlayer.h"
#include "ui/WindowFont.h"

namespace desk {

namespace {

constexpr double kTwipsPerInch = 1440;

// Falls back to the primary screen while the widget has no screen of its own.
QScreen* ScreenOf(const QWidget& widget) {
  QScreen* screen = widget.screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

// The close button's face: CLOSE over Flash Preview, dark on the button's light grey.
QPixmap CloseFace(QSize size) {
  // The upper 3/5 of the face holds CLOSE, bottom-aligned, and the rest holds the subtitle,
  // top-aligned. At a height of 30 px the band is 18 px and the fonts are 12 px and 7 px; the
  // floors of 8 and 6 px apply only to very small buttons.
  QPixmap face(size);
  face.fill(QColor(234, 234, 234));
  QPainter painter(&face);
  painter.setPen(QColor(72, 113, 133));
  QFont big("Arial");
  big.setBold(true);
  big.setPixelSize(std::max(8, size.height() * 2 / 5));
  painter.setFont(big);
  const QRect top(0, 0, size.width(), size.height() * 3 / 5);
  painter.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, "CLOSE");
  QFont small("Arial");
  small.setPixelSize(std::max(6, size.height() / 4));
  painter.setFont(small);
  painter.setPen(QColor(97, 97, 97));
  painter.drawText(QRect(0, top.bottom(), size.width(), size.height() - top.height()),
                   Qt::AlignHCenter | Qt::AlignTop, "Flash Preview");
  return face;
}

}  // namespace

void PrepareViewerProcess() { player::PrepareProcess(); }

frmViewer::frmViewer(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Quillon Zodi Viewer");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  UseWindowFont(*this);

  picMain = new QWidget(this);
  picMain->setObjectName("picMain");
  // Borrowed here and returned in the destructor through ReturnPreviewPlayer.
  swfMain = BorrowPreviewPlayer(picMain);
  swfMain->setObjectName("swfMain");
  // The window's own loading state over the player until the movie's first frame is drawn.
  lblLoading = new QLabel(QStringLiteral("Loading the movie..."), picMain);
  lblLoading->setObjectName("lblLoading");
  lblLoading->setAlignment(Qt::AlignCenter);
  lblLoading->setAutoFillBackground(true);
  QPalette loading = lblLoading->palette();
  loading.setColor(QPalette::Window, Qt::white);
  loading.setColor(QPalette::WindowText, QColor(72, 113, 133));
  lblLoading->setPalette(loading);
  lblLoading->setFont(WindowFont(9.75, true));
  lblLoading->raise();
  connect(swfMain, &player::PlayerView::ready, lblLoading, &QWidget::hide);

  cmdAction0 = new QPushButton(this);
  cmdAction0->setObjectName("cmdAction0");
  const QSize buttonSize(Pixels(frmViewerLogic::kButtonWidth), Pixels(frmViewerLogic::kButtonHeight));
  cmdAction0->setFixedSize(buttonSize);
  cmdAction0->setStyleSheet(
      "QPushButton { background: rgb(234, 234, 234); border: 1px solid rgb(160, 160, 160); }"
      "QPushButton:pressed { border: 2px inset rgb(160, 160, 160); }");
  // The icon is 4 px smaller each way than the button, leaving room for the button's border.
  cmdAction0->setIcon(CloseFace(buttonSize - QSize(4, 4)));
  cmdAction0->setIconSize(buttonSize - QSize(4, 4));
  cmdAction0->setAutoDefault(false);
  connect(cmdAction0, &QPushButton::clicked, this, &QDialog::accept);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(true);
  connect(swfMain, &player::PlayerView::message, StatusBar1, [this](const QString& text) { StatusBar1->showMessage(text); });
  // On failure the loading label stays over the player with a new text, and the reason goes to the
  // status bar.
  connect(swfMain, &player::PlayerView::failed, StatusBar1, [this](const QString& reason) {
    StatusBar1->showMessage(reason);
    lblLoading->setText(QStringLiteral("The movie can't be shown."));
  });

  const QSize screen = ScreenOf(*this)->geometry().size();
  // The logic works in twips, so the screen size is converted first: 1920 px at 96 dpi becomes
  // 28800 twips.
  logic_ = std::make_unique<frmViewerLogic>(static_cast<float>(screen.width() * TwipsPerPixel()),
                                            static_cast<float>(screen.height() * TwipsPerPixel()));
  Apply(logic_->LoadLayout());
}

frmViewer::~frmViewer() { ReturnPreviewPlayer(swfMain); }

double frmViewer::TwipsPerPixel() const {
  const double dpi = ScreenOf(*this)->logicalDotsPerInchY();
  // 1440 / dpi gives 15 at 96 dpi and 12 at 120 dpi; 15 is assumed when the screen reports no
  // positive dpi.
  return dpi > 0 ? kTwipsPerInch / dpi : 15.0;
}

// The result is rounded to the nearest pixel: 1000 twips at 15 twips per pixel is 66.67, which
// becomes 67.
int frmViewer::Pixels(float twips) const { return static_cast<int>(std::lround(twips / TwipsPerPixel())); }

void frmViewer::ResizeForm(float& SWFHeight, float& SWFWidth, bool CenterForm) {
  // The logic may change SWFHeight and SWFWidth through the references, and the caller sees the
  // values that were applied.
  Apply(logic_->ResizeForm(SWFHeight, SWFWidth, CenterForm));
}

void frmViewer::SetMovie(const std::string& moviePath) {
  movie_ = moviePath;
  swfMain->Play(QString::fromStdString(moviePath), kPreviewParameters);
}

void frmViewer::Apply(const ViewerLayout& layout) {
  // The previous flag is saved and restored rather than cleared, so a nested Apply leaves an outer
  // one still marked as resizing.
  const bool wasResizing = logic_->Resizing();
  logic_->SetResizing(true);
  const QRect player(0, 0, Pixels(layout.playerWidth), Pixels(layout.playerHeight));
  picMain->setGeometry(player);
  swfMain->setGeometry(0, 0, player.width(), player.height());
  lblLoading->setGeometry(0, 0, player.width(), player.height());
  // The window's sizes are those of its client area: the desktop's frame and title bar lie
  // outside it and are not known before the window is shown.
  const QSize client(Pixels(layout.windowWidth), Pixels(layout.windowHeight));
  // Resizing only when the size differs avoids a resize event that would change nothing.
  if (size() != client) resize(client);
  // The window moves only when the logic gives both coordinates, measured from the screen's
  // top-left corner.
  if (layout.windowLeft && layout.windowTop) {
    const QPoint origin = ScreenOf(*this)->geometry().topLeft();
    move(origin + QPoint(Pixels(*layout.windowLeft), Pixels(*layout.windowTop)));
  }
  if (layout.buttonLeft && layout.buttonTop) cmdAction0->move(Pixels(*layout.buttonLeft), Pixels(*layout.buttonTop));
  // The status bar is laid along the bottom after the resize, using the window's current height.
  const int barHeight = StatusBar1->sizeHint().height();
  StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);
  logic_->SetResizing(wasResizing);
}

void frmViewer::LayOut() {
  // Skipped while Apply is running, since its own resize would otherwise ask the logic for a
  // layout again.
  if (logic_->Resizing()) return;
  const double tpp = TwipsPerPixel();
  Apply(logic_->Resized(static_cast<float>(width() * tpp), static_cast<float>(height() * tpp), isMinimized()));
}

void frmViewer::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void frmViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LayOut();  // the first display counts as a change of size
}

}  // namespace desk
