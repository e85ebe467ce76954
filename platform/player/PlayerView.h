// The movie player: a web view that plays a SWF movie with the Ruffle Flash emulator. The page,
// Ruffle's files (carried inside the program) and the movie come from a URL scheme of the
// player's own; every other request and every navigation is refused and counted. Hyperlinks the
// movie opens (http, https, mailto) go to the desktop's browser; javascript: calls and
// FSCommands are reported through message() and never run.
#pragma once

#include <atomic>

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>
#include <QString>
#include <QWidget>

class QTimer;
class QWebEngineView;

namespace player {

// Call once before the QApplication exists: registers the player's URL scheme and sets the web
// engine's flags and environment (software rendering, no sandbox when running as root).
// The toolkit's and the web engine's own messages are kept off standard error from then on,
// but for critical ones, unless the environment variable QUILLON_WEB_ENGINE_LOG is set (to
// anything but "0"): WebEngineLogAsked.
void PrepareProcess();
bool WebEngineLogAsked();

// How long a page may leave the player's questions unanswered before it counts as hung. The
// player asks every second while a page is loaded; a page that is only slow (loading its
// emulator on a busy machine) answers in between. Time that the page's main thread (which runs
// its scripts) or the player's own thread spent waiting for a processor doesn't count: a
// machine too busy to let the page run keeps it from answering, not a hang.
inline constexpr int kPageAnswerMs = 10000;

// For tests: holds back the next reply of the emulator's own files by `ms` milliseconds, so a
// page takes that much longer to get ready and answers all the while.
void DelayEmulatorFilesForTests(int ms);

class PlayerPage;
class PlayerScheme;
class PlayerGuard;

class PlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerView(QWidget* parent = nullptr);
  ~PlayerView() override;

  // Plays the movie file. `parameters` ("name=value&name=value") become root variables of
  // the movie. Every outcome (ready, failed) is signalled from the event loop, never from
  // within the call.
  void Play(const QString& moviePath, const QString& parameters = {});
  // Plays a movie held in memory (the self-running program's own movie).
  void PlayData(const QByteArray& movie, const QString& parameters = {});
  // Loads the page and the emulator's code without a movie, so that a later Play shows its
  // first frame without waiting for them; prepared() tells when they are in. A Play before
  // then waits for the preparation. Nothing happens when a page is loaded or loading already.
  void Prepare();
  // Ends the movie that plays (its sound too), also one that has not shown its first frame yet,
  // and keeps the page and the emulator loaded (a page that was loading a movie of its own
  // gives way to a prepared one).
  void Stop();

  bool IsReady() const;         // the movie is playing
  bool IsPrepared() const;      // the page and the emulator are loaded
  int RefusedRequests() const;  // requests and navigations refused so far

 signals:
  void ready();                       // the first frame is on screen
  void prepared();                    // the page and the emulator are loaded
  // javascript: and FSCommand calls etc., for a status bar: "javascript:..." as the movie gave
  // it (only its first 40 characters when the movie opens it in its own window), and
  // "FSCommand <command> <arguments>".
  void message(const QString& text);
  void failed(const QString& reason);
  // The page's process ended (it crashed, or the system ended it), or the page stopped
  // answering (its process stopped, or stuck in a script): the movie is gone, and a movie that
  // had not failed yet fails. The next Play or Prepare loads the page anew.
  void pageEnded();

 private:
  friend class PlayerPage;
  friend class PlayerScheme;
  friend class PlayerGuard;

  void Restart();
  void PageEnded(const QString& reason);
  void Ask();  // asks the page for an answer; a page quiet for too long has ended
  void LoadPage(const QString& movieName, const QString& parameters);
  void PlayInPage();  // hands the current movie to the prepared page
  void Refuse();
  void OpenLink(const QString& address);
  void Report(const QString& json);
  void Fail(const QString& reason);
  void FailLater(const QString& reason);  // from the event loop, unless another Play came first

  QWebEngineView* view_ = nullptr;
  PlayerPage* page_ = nullptr;
  PlayerScheme* scheme_ = nullptr;
  QUrl pageUrl_;
  QString movieName_;  // the name the page asks for the current movie by
  QString parameters_;
  bool preparing_ = false;  // a page without a movie is loading its emulator
  bool prepared_ = false;   // the page has its emulator loaded: movies play in it
  int generation_ = 0;
  bool ready_ = false;
  bool failed_ = false;
  QTimer* asking_ = nullptr;
  QElapsedTimer quiet_;  // since the page's process last answered (or was first seen)
  qint64 keptWaitingAtQuiet_ = 0;  // KeptWaitingMs of the page and the player when quiet_ started
  qint64 askedPid_ = 0;  // the page's process that is being asked
  std::atomic<int> refused_{0};
};

}  // namespace player
