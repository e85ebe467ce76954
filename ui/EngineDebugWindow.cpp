/*
 * A tool window that puts the engine's debug commands behind buttons and shows each line the
 * engine reports as a row of a list. The constructor builds the widgets and gives EngineDebugLogic
 * a callback into AddLine, so every clicked command can add rows while it runs. Only one window is
 * made for the whole process. It is created the first time the debug-form hook runs, hidden
 * instead of closed, and deleted when the application quits.
 */
#include "ui/EngineDebugWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "engine/facade/Startup.h"
#include "ui/DialogTwips.h"
#include "ui/WindowFont.h"

namespace desk {

namespace {

// A function-local static, so it exists only from its first use. Because it is a QPointer, it
// turns null once the window is deleted, and the hook then builds a new one.
QPointer<EngineDebugWindow>& Instance() {
  static QPointer<EngineDebugWindow> window;
  return window;
}

}  // namespace

// The logic reports through AddLine on this widget, so the logic must never outlive the window.
// Owning it through logic_ ensures it does not.
EngineDebugWindow::EngineDebugWindow(EngineDebugLogic::Opener open, QWidget* parent)
    : QWidget(parent, Qt::Window),
      logic_(std::make_unique<EngineDebugLogic>([this](const std::string& line) { AddLine(line); },
                                                std::move(open))) {
  setWindowTitle("Ovra Converter");
  setFont(QFont("Courier New", 8));
  resize(TwipsToPixels(EngineDebugLogic::kWindowWidth, this), TwipsToPixels(EngineDebugLogic::kWindowHeight, this));

  const char* captions[] = {"Convert", "Upload", "View SWF"};
  const QFont buttonFont = WindowFont(8);
  for (int index = 0; index < 3; ++index) {
    cmdAction[index] = new QPushButton(captions[index], this);
    cmdAction[index]->setFont(buttonFont);
    // The buttons stack at 600-twip steps from 120: Convert at top 120, Upload at 720, View SWF at
    // 1320. Test sits apart at 3000.
    PlaceTwips(cmdAction[index], 120, 120 + 600 * index, 1215, 495);
  }
  cmdtest = new QPushButton("Test", this);
  cmdtest->setFont(WindowFont(8));
  PlaceTwips(cmdtest, 120, 3000, 1215, 495);
  lstResults = new QListWidget(this);
  lstResults->setUniformItemSizes(true);
  PlaceTwips(lstResults, EngineDebugLogic::kListLeft, EngineDebugLogic::kListTop,
             EngineDebugLogic::kListSize.width, EngineDebugLogic::kListSize.height);

  connect(cmdAction[0], &QPushButton::clicked, this, [this] { logic_->Convert(); });
  connect(cmdAction[1], &QPushButton::clicked, this, [this] { logic_->Upload(); });
  connect(cmdAction[2], &QPushButton::clicked, this, [this] { logic_->ViewSwf(); });
  connect(cmdtest, &QPushButton::clicked, this, [this] { logic_->Test(); });
}

EngineDebugWindow::~EngineDebugWindow() = default;

// Selecting the last row scrolls it into view. repaint and processEvents let the row appear while
// a long engine call still holds the event loop, which also lets other queued events run inside
// that call.
void EngineDebugWindow::AddLine(const std::string& line) {
  lstResults->addItem(QString::fromStdString(line));
  lstResults->setCurrentRow(lstResults->count() - 1);
  lstResults->repaint();
  QCoreApplication::processEvents();
}

void EngineDebugWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both sizes are compared in twips, and the list is resized only when ResizedList's answer
  // differs from its current size.
  const ListSize current{PixelsToTwips(lstResults->width(), this), PixelsToTwips(lstResults->height(), this)};
  const ListSize size = ResizedList(isMinimized(), PixelsToTwips(width(), this), PixelsToTwips(height(), this),
                                    PixelsToTwips(lstResults->x(), this), PixelsToTwips(lstResults->y(), this),
                                    current);
  if (size != current) lstResults->resize(TwipsToPixels(size.width, this), TwipsToPixels(size.height, this));
}

void EngineDebugWindow::closeEvent(QCloseEvent* event) {
  // The window is kept (hidden) so that a conversion it runs never loses its window.
  hide();
  // Ignoring the event stops Qt from closing and destroying the widget.
  event->ignore();
}

void InstallEngineDebugWindow() {
  core::SetDebugFormHook([] {
    // Without a widget application (a conversion from the command line) there is no window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QPointer<EngineDebugWindow>& window = Instance();
    if (!window) {
      window = new EngineDebugWindow();
      // The window has no parent, so nothing else deletes it. It is deleted once the application
      // is about to quit.
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
    }
    window->show();
    window->raise();
  });
}

// Null before the first show and after the window has been deleted.
EngineDebugWindow* TheEngineDebugWindow() { return Instance().data(); }

}  // namespace desk
