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
  // The lent player's page ended (its process ended, or it stopped answering): a new player
  // replaces it when it comes back.
  bool ended = false;
  bool preparing = true;
};

Session& TheSession() {
  static Session session;
  return session;
}

// Gives the session a new player in its hidden window, in place of the one it has (if any).
// `prepare`: loads its page and the emulator now; else the movie it is about to get loads them.
void MakePlayer(Session& s, bool prepare) {
  if (s.view) {
    QObject::disconnect(s.view, nullptr, s.stash, nullptr);
    s.view->deleteLater();  // its own signal may be what calls for the new one
  }
  auto* view = new player::PlayerView(s.stash);
  view->hide();
  QObject::connect(view, &player::PlayerView::pageEnded, s.stash, [view] {
    Session& session = TheSession();
    if (view != session.view) return;
    if (session.lent) {
      session.ended = true;
    } else {
      MakePlayer(session, true);
    }
  });
  if (prepare) view->Prepare();
  s.view = view;
  s.lent = false;
  s.ended = false;
}

// The player can serve a preview: its page lives (it may still be loading; the player itself
// tells when its page stops answering).
bool Works(const Session& s) { return !s.ended; }

void MakeAndPrepare(QWidget* home) {
  Session& session = TheSession();
  if (session.view || session.home != home) return;
  // The player waits in a hidden window of its own: a web view placed inside the main window
  // makes the toolkit make that window anew for its drawing surface, and input that comes
  // meanwhile (a double click on the hidden spot) is lost.
  session.stash = new QWidget(home, Qt::Window);
  MakePlayer(session, true);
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
  // A player whose page ended gives way to a new one, which loads the preview's movie itself.
  if (!Works(s)) MakePlayer(s, false);
  s.lent = true;
  s.view->setParent(parent);
  s.view->show();
  return s.view;
}

void ReturnPreviewPlayer(player::PlayerView* view) {
  Session& s = TheSession();
  if (!view || view != s.view || !s.lent) return;
  s.lent = false;
  view->hide();
  if (!s.stash) {
    delete view;
  } else if (Works(s)) {
    view->Stop();
    view->setParent(s.stash);
  } else {
    view->setParent(s.stash);
    MakePlayer(s, true);
  }
}

player::PlayerView* SessionPreviewPlayer() { return TheSession().view; }

bool SetPreviewPreparation(bool on) { return std::exchange(TheSession().preparing, on); }

}  // namespace desk
