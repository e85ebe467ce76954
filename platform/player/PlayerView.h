// The movie player: a web view that plays a SWF movie with the Ruffle Flash emulator. The page,
// Ruffle's files (carried inside the program) and the movie come from a URL scheme of the
// player's own; every other request and every navigation is refused and counted. Hyperlinks the
// movie opens (http, https, mailto) go to the desktop's browser; javascript: calls and
// FSCommands are reported through message() and never run.
#pragma once

#include <atomic>

#include <QByteArray>
#include <QUrl>
#include <QString>
#include <QWidget>

class QWebEngineView;

namespace player {

// Call once before the QApplication exists: registers the player's URL scheme and sets the web
// engine's flags and environment (software rendering, no sandbox when running as root).
void PrepareProcess();

class PlayerPage;
class PlayerScheme;
class PlayerGuard;

class PlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerView(QWidget* parent = nullptr);
  ~PlayerView() override;

  // Plays the movie file. `parameters` ("name=value&name=value") become root variables of
  // the movie.
  void Play(const QString& moviePath, const QString& parameters = {});
  // Plays a movie held in memory (the self-running program's own movie).
  void PlayData(const QByteArray& movie, const QString& parameters = {});

  bool IsReady() const;         // the movie is playing
  int RefusedRequests() const;  // requests and navigations refused so far

 signals:
  void ready();                       // the first frame is on screen
  // "javascript:..." addresses as the movie gave them, "FSCommand <command> <arguments>".
  void message(const QString& text);  // javascript: and FSCommand calls etc., for a status bar
  void failed(const QString& reason);

 private:
  friend class PlayerPage;
  friend class PlayerScheme;
  friend class PlayerGuard;

  void Refuse();
  void OpenLink(const QString& address);
  void Report(const QString& json);
  void Fail(const QString& reason);

  QWebEngineView* view_ = nullptr;
  PlayerPage* page_ = nullptr;
  PlayerScheme* scheme_ = nullptr;
  QUrl pageUrl_;
  int generation_ = 0;
  bool ready_ = false;
  bool failed_ = false;
  std::atomic<int> refused_{0};
};

}  // namespace player
