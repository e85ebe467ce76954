#include <gtest/gtest.h>
#include <signal.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/player/PlayerView.h"
#include "platform/player/tests/PlayerChecks.h"

namespace fs = std::filesystem;
using namespace player_checks;

// The scheme and the web engine's flags must be set before the test main makes its
// QApplication.
static const bool prepared = (player::PrepareProcess(), true);

namespace {

fs::path Scratch(const std::string& name) {
  fs::path dir = fs::path(QUILLON_TEST_SANDBOX) / "scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Catches the addresses the player hands to the desktop's browser (and any other scheme that
// the web engine might hand on by itself).
class Desktop : public QObject {
  static constexpr const char* kSchemes[] = {"http", "https", "mailto", "ssh", "file"};

  Q_OBJECT

 public:
  Desktop() {
    for (const char* scheme : kSchemes) {
      QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
  }
  ~Desktop() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList opened;

 public slots:
  void Open(const QUrl& url) { opened << url.toString(); }
};

// getURL2("FSCommand:" + command, the value of the root variable `variable`)
QByteArray FsCommandWithVariable(const QByteArray& command, const QByteArray& variable) {
  return Push("FSCommand:" + command) + Push(variable) + QByteArray(1, 0x1C) +
         Record(0x9A, QByteArray(1, 0));
}

}  // namespace

TEST(PlayerView, ShowsTheFirstSlideAndAClickInTheRightHalfMovesOn) {
  fs::path dir = Scratch("basic");
  const QString movie = QString::fromStdString((dir / "basic.swf").string());
  ASSERT_EQ(Convert(QUILLON_PATH, dir, {FixtureDeck("basic.pptx"), "-o", movie}), QString());

  player::PlayerView view;
  view.resize(720, 540);
  view.show();
  QSignalSpy ready(&view, &player::PlayerView::ready);
  QSignalSpy failed(&view, &player::PlayerView::failed);
  QElapsedTimer clock;
  clock.start();
  view.Play(movie, "notrack=1");
  ASSERT_TRUE(WaitForPlayer(&view, [&] { return view.IsReady(); }, "the first frame"));
  EXPECT_TRUE(view.IsReady());
  // For the record (not limits): how long the player took to be ready and to show the slide.
  testing::Test::RecordProperty("play_to_ready_ms", static_cast<int>(clock.elapsed()));
  ASSERT_TRUE(WaitForPlayer(&view, [&] { return ShowsBasicTitleSlide(view.grab().toImage()); }, "the title slide"));
  testing::Test::RecordProperty("play_to_first_slide_ms", static_cast<int>(clock.elapsed()));

  QWidget* stage = view.findChild<QWebEngineView*>()->focusProxy();
  ASSERT_NE(stage, nullptr);
  QTest::mouseMove(stage, QPoint(540, 270));
  QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(540, 270));
  EXPECT_TRUE(WaitForPlayer(&view, [&] { return ShowsBasicBulletSlide(view.grab().toImage()); },
                            "slide 2 after the click"));
  // Nothing the slide movie asks for is refused: the player answers its progress movie.
  EXPECT_EQ(view.RefusedRequests(), 0);

  // Played again, the movie starts over at its first slide.
  clock.restart();
  view.Play(movie, "notrack=1");
  EXPECT_FALSE(view.IsReady());
  ASSERT_TRUE(WaitForPlayer(&view, [&] { return ready.count() > 1; }, "the first frame played again"));
  EXPECT_TRUE(WaitForPlayer(&view, [&] { return ShowsBasicTitleSlide(view.grab().toImage()); },
                            "the title slide played again"));
  testing::Test::RecordProperty("replay_to_first_slide_ms", static_cast<int>(clock.elapsed()));
}

TEST(PlayerView, WhatTheMovieAsksForIsRefusedReportedOrHandedToTheDesktop) {
  struct Case {
    const char* name;
    QByteArray actions;
    QString parameters;
    int refused;
    QStringList desktop;
    QString message;
  } cases[] = {
      {"a movie from another machine", GetUrl("http://example.invalid/clip.swf", "_level3"), {},
       1, {}, {}},
      {"variables from another machine",
       Push("http://example.invalid/stats") + Push("_level2") + Record(0x9A, QByteArray(1, 2)),
       {}, 1, {}, {}},
      {"a link to a new window", GetUrl("https://example.invalid/page?a=1", "_blank"), {}, 1,
       {"https://example.invalid/page?a=1"}, {}},
      {"a link in the movie's own window", GetUrl("http://example.invalid/here", "_self"), {}, 1,
       {"http://example.invalid/here"}, {}},
      {"a mail link", GetUrl("mailto:someone@example.invalid", ""), {}, 1,
       {"mailto:someone@example.invalid"}, {}},
      {"another scheme", GetUrl("ssh://example.invalid/", ""), {}, 1, {}, {}},
      {"a file on this machine", GetUrl("file:///etc/passwd", "_blank"), {}, 1, {}, {}},
      {"a script call", GetUrl("javascript:NextSlide(2)", ""), {}, 1, {},
       "javascript:NextSlide(2)"},
      {"a script call for another window", GetUrl("javascript:alert(1)", "_blank"), {}, 1, {},
       "javascript:alert(1)"},
      {"an FSCommand", GetUrl("FSCommand:quit", "now"), {}, 0, {}, "FSCommand quit now"},
      {"parameters become root variables", FsCommandWithVariable("param", "notrack"),
       "notrack=1&other=2", 0, {}, "FSCommand param 1"},
  };
  Desktop desktop;
  player::PlayerView view;
  view.resize(720, 540);
  view.show();
  fs::path dir = Scratch("tiny");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case ends with an FSCommand, so the frame's actions are known to have run.
    const QByteArray movie = TinyMovie(c.actions + GetUrl("FSCommand:done", ""));
    const QString path = QString::fromStdString((dir / "tiny.swf").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(movie);
    file.close();

    desktop.opened.clear();
    QSignalSpy messages(&view, &player::PlayerView::message);
    QSignalSpy failed(&view, &player::PlayerView::failed);
    const int before = view.RefusedRequests();
    view.Play(path, c.parameters);
    auto seen = [&] {
      QStringList texts;
      for (const auto& m : messages) texts << m.first().toString();
      return texts;
    };
    ASSERT_TRUE(WaitForPlayer(&view, [&] {
      return (seen().contains("FSCommand done ") && view.RefusedRequests() - before >= c.refused &&
              desktop.opened.size() >= c.desktop.size()) ||
             failed.count() > 0;
    }, "the movie's last FSCommand")) << seen().join(" | ").toStdString();
    ASSERT_EQ(failed.count(), 0) << failed.first().first().toString().toStdString();
    EXPECT_EQ(view.RefusedRequests() - before, c.refused);
    EXPECT_EQ(desktop.opened, c.desktop);
    // Reports of refused scripts may come after the frame's last FSCommand.
    QStringList expected = {"FSCommand done "};
    if (!c.message.isEmpty()) expected << c.message;
    QStringList got = seen();
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    // The stage is drawn: the movie's green background.
    EXPECT_TRUE(WaitForPlayer(&view, [&] { return Near(view.grab().toImage().pixel(360, 270), qRgb(0, 0xA0, 0), 8); },
                              "the green stage"));
  }
}

TEST(PlayerView, ReportsWhatCannotBePlayed) {
  fs::path dir = Scratch("bad");
  const QString notAMovie = QString::fromStdString((dir / "notes.swf").string());
  QFile file(notAMovie);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("plain text, not a movie");
  file.close();
  const QString missing = QString::fromStdString((dir / "missing.swf").string());

  player::PlayerView view;
  for (const QString& path : {missing, notAMovie}) {
    QSignalSpy failed(&view, &player::PlayerView::failed);
    view.Play(path);
    ASSERT_TRUE(WaitForPlayer(&view, [&] { return failed.count() > 0; }, "the failure")) << path.toStdString();
    EXPECT_FALSE(view.IsReady());
  }
}

// However a movie ends before the next one (stopped before its first frame, or its page's
// process killed), nothing of it goes on, and the next movie plays in the same player.
TEST(PlayerView, NothingOfAnEndedMovieGoesOnAndTheNextOnePlays) {
  fs::path dir = Scratch("ended");
  const auto write = [&dir](const char* name, const QByteArray& bytes) {
    const QString path = QString::fromStdString((dir / name).string());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  };
  const QString knocking = write("knocking.swf", KnockingMovie());
  const QString next = write("next.swf", TinyMovie(GetUrl("FSCommand:done", "")));
  enum class End { KillPage, StopInOwnPage, StopInPreparedPage };
  const struct {
    const char* name;
    End end;
  } cases[] = {
      // First: it tells how long a new player takes to start the movie.
      {"its page's process killed while it plays", End::KillPage},
      {"stopped before its first frame, in the page that loads it", End::StopInOwnPage},
      {"stopped before its first frame, in a prepared page", End::StopInPreparedPage},
  };
  qint64 startMs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player::PlayerView view;
    view.resize(720, 540);
    view.show();
    QSignalSpy failed(&view, &player::PlayerView::failed);
    QSignalSpy ended(&view, &player::PlayerView::pageEnded);
    if (c.end == End::StopInPreparedPage) {
      view.Prepare();
      ASSERT_TRUE(WaitForPlayer(&view, [&] { return view.IsPrepared(); }, "the prepared page"));
    }
    QElapsedTimer clock;
    clock.start();
    view.Play(knocking);
    if (c.end == End::KillPage) {
      ASSERT_TRUE(WaitForPlayer(&view, [&] { return view.RefusedRequests() > 0; }, "the movie's first knock"));
      startMs = clock.elapsed();
      ASSERT_GT(PageProcess(view), 0);
      ASSERT_EQ(::kill(pid_t(PageProcess(view)), SIGKILL), 0);
      EXPECT_TRUE(WaitForPlayer(&view, [&] { return ended.count() > 0; }, "the page's end"));
      EXPECT_EQ(failed.count(), 1) << "the movie that played does not fail";
    } else {
      view.Stop();
    }
    // A request may be on its way as the movie ends; after that the movie is watched for
    // twice as long as a new player took to start it.
    QTest::qWait(300);
    const int refused = view.RefusedRequests();
    QTest::qWait(int(std::max<qint64>(2000, 2 * startMs)));
    EXPECT_EQ(view.RefusedRequests(), refused) << "the ended movie goes on";
    EXPECT_FALSE(view.IsReady());

    QSignalSpy messages(&view, &player::PlayerView::message);
    view.Play(next);
    EXPECT_TRUE(WaitForPlayer(&view, [&] { return messages.count() > 0; }, "the next movie's FSCommand") &&
                messages.first().first().toString() == "FSCommand done ")
        << "the next movie does not play";
    EXPECT_TRUE(WaitForPlayer(&view, [&] { return Near(view.grab().toImage().pixel(360, 270), qRgb(0, 0xA0, 0), 8); },
                              "the next movie's green stage"));
  }
}

// The page is judged by whether it answers, not by how long it takes: a page whose process
// stopped ends its movie with a reason; one that is slow to load its emulator, or kept from
// running by a busy machine, for longer than a quiet page is given, plays.
TEST(PlayerView, APageThatStopsAnsweringEndsAndOneThatIsOnlySlowPlays) {
  fs::path dir = Scratch("answers");
  const QString movie = QString::fromStdString((dir / "basic.swf").string());
  ASSERT_EQ(Convert(QUILLON_PATH, dir, {FixtureDeck("basic.pptx"), "-o", movie}), QString());
  const struct {
    const char* what;
    bool stop;     // the page's process is stopped as soon as it is there
    int slowByMs;  // the emulator's first file comes this much later
    int keptMs;    // the page's process is kept from running this long as soon as it is there
  } cases[] = {
      {"stopped", true, 0, 0},
      {"slow", false, player::kPageAnswerMs + 3000, 0},
      {"kept from running", false, 0, player::kPageAnswerMs + 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player::DelayEmulatorFilesForTests(c.slowByMs);
    player::PlayerView view;
    view.resize(720, 540);
    view.show();
    QSignalSpy ready(&view, &player::PlayerView::ready);
    QSignalSpy failed(&view, &player::PlayerView::failed);
    QSignalSpy ended(&view, &player::PlayerView::pageEnded);
    view.Play(movie, "notrack=1");
    Halted halted;
    if (c.stop || c.keptMs > 0) {
      ASSERT_TRUE(WaitForPlayer(&view, [&] { return PageProcess(view) > 0; }, "the page's process"));
    }
    if (c.stop) {
      ASSERT_TRUE(halted.Stop(PageProcess(view)));
    }
    if (c.keptMs > 0) {
      if (!KeptFromRunning::CanRelease()) {
        GTEST_SKIP() << "a page kept from running could not be let go here: no right to raise priorities";
      }
      KeptFromRunning kept;
      ASSERT_TRUE(kept.Keep(PageProcess(view))) << "the page's threads can't be moved";
      QTest::qWait(c.keptMs);
    }
    // The stopped page is found out by the player's own questions, not by this wait.
    ASSERT_TRUE(WaitForPlayer(&view, [&] { return ready.count() > 0 || failed.count() > 0; }, "the first frame or the failure"));
    player::DelayEmulatorFilesForTests(0);
    if (c.stop) {
      ASSERT_EQ(failed.count(), 1);
      EXPECT_EQ(failed.first().first().toString(), "The movie can't be shown: the player's page stopped answering");
      EXPECT_EQ(ended.count(), 1);
      EXPECT_FALSE(view.IsPrepared());
    } else {
      ASSERT_EQ(failed.count(), 0) << failed.first().first().toString().toStdString();
      EXPECT_EQ(ended.count(), 0);
      EXPECT_TRUE(WaitForPlayer(&view, [&] { return ShowsBasicTitleSlide(view.grab().toImage()); }, "the title slide"));
    }
  }
}

TEST(SelfRunningProgram, ShowsTheFirstSlideWhenStarted) {
  fs::path dir = Scratch("program");
  const QString movie = QString::fromStdString((dir / "basic.swf").string());
  const fs::path written = dir / "Basic deck";
  ASSERT_EQ(Convert(QUILLON_PATH, dir,
                    {FixtureDeck("basic.pptx"), "-o", movie, "--exe",
                     QString::fromStdString(written.string())}),
            QString());
  // Alone in a folder of its own: it needs no file beside it.
  fs::create_directories(dir / "alone");
  const fs::path program = dir / "alone" / "Basic deck";
  fs::rename(written, program);
  const QString shot = QString::fromStdString((dir / "shot.png").string());

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(QString::fromStdString(dir.string()));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromStdString(program.string()), {"--screenshot=" + shot});
  ASSERT_TRUE(WaitForProcess(process, "the self-running program"));
  ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
  QImage image(shot);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(ShowsBasicTitleSlide(image)) << "the picture does not show the title slide";
}

#include "PlayerViewTests.moc"
