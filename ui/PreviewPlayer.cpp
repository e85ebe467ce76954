#include "ui/PreviewPlayer.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "platform/player/PlayerView.h"

namespace desk {

namespace {

struct Session {
  QPointer<QWidget> home;   // the main window, whose life the player shares
  QPointer<QWidget> stash;  // a hidden window of the home's where the player waits
  QPointer<player::PlayerView> view;
  bool lent = false;
  bool preparing = true;
};

Session& TheSession() {
  static Session session;
  return session;
}

}  // namespace

namespace {

void MakeAndPrepare(QWidget* home) {
  Session& session = TheSession();
  if (session.view || session.home != home) return;
  // The player waits in a hidden window of its own: a web view placed inside the main window
  // makes the toolkit make that window anew for its drawing surface, and input that comes
  // meanwhile (a double click on the hidden spot) is lost.
  auto* stash = new QWidget(home, Qt::Window);
  session.stash = stash;
  auto* view = new player::PlayerView(stash);
  view->hide();
  view->Prepare();
  session.view = view;
  session.lent = false;
}

// Starts the preparation once the window has been painted for the first time (or after a
// second, should no paint come), when nothing else waits.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget& home) : QObject(&home), home_(&home) {
    home.installEventFilter(this);
    QTimer::singleShot(1000, this, [this] { Start(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == home_ && event->type() == QEvent::Paint) {
      QTimer::singleShot(0, this, [this] { Start(); });
    }
    return false;
  }

 private:
  void Start() {
    if (!home_) return;
    home_->removeEventFilter(this);
    MakeAndPrepare(home_);
    home_ = nullptr;
    deleteLater();
  }
  QPointer<QWidget> home_;
};

}  // namespace

void PreparePreviewPlayerWhenIdle(QWidget& home) {
  Session& s = TheSession();
  if (!s.preparing) return;
  s.home = &home;
  new FirstPaint(home);
}

player::PlayerView* BorrowPreviewPlayer(QWidget* parent) {
  Session& s = TheSession();
  if (!s.view || s.lent) return new player::PlayerView(parent);
  s.lent = true;
  s.view->setParent(parent);
  s.view->show();
  return s.view;
}

void ReturnPreviewPlayer(player::PlayerView* view) {
  Session& s = TheSession();
  if (!view || view != s.view || !s.lent) return;
  s.lent = false;
  view->Stop();
  view->hide();
  if (s.stash) {
    view->setParent(s.stash);
  } else {
    delete view;
  }
}

player::PlayerView* SessionPreviewPlayer() { return TheSession().view; }

bool SetPreviewPreparation(bool on) { return std::exchange(TheSession().preparing, on); }

}  // namespace desk
