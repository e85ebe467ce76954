// What the player's tests share: converting a fixture deck with the quillon program, waiting
// for the event loop and for a player, checking a picture of the first slides of basic.pptx,
// and small movies made byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/player/PlayerView.h"
#include "tests/Progress.h"

namespace player_checks {

// Runs the event loop until `done()` holds or `ms` milliseconds have passed.
template <class Done>
bool WaitFor(Done done, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// The process of the page that a player widget shows (0 while it has none).
inline qint64 PageProcess(const QWidget& player) {
  const auto* view = player.findChild<QWebEngineView*>();
  return view && view->page() ? view->page()->renderProcessPid() : 0;
}

// How long a player may take no step at all (a page process started, the page and emulator
// prepared, a first frame shown, a message from the movie) before a wait on it gives up.
inline constexpr int kPlayerStepMs = 300000;

// Runs the event loop until `done()` holds, for as long as the player gets on. Its page is
// asked every second and counts as ended once it leaves a question unanswered for
// player::kPageAnswerMs (or its process died): the wait gives up at once when the page ended,
// when the player failed or went away, or when it took no step for kPlayerStepMs. A wait for
// the ending or the failure itself sees it through `done()`, which is asked first.
template <class Done>
testing::AssertionResult WaitForPlayer(player::PlayerView* view, Done done, const std::string& what,
                                       int stepMs = kPlayerStepMs) {
  QPointer<player::PlayerView> alive(view);
  QString ended;  // why the player can't get there any more
  auto context = std::make_unique<QObject>();
  QElapsedTimer step;
  step.start();
  qint64 pid = 0;
  if (view) {
    const auto moved = [&step] { step.restart(); };
    QObject::connect(view, &player::PlayerView::prepared, context.get(), moved);
    QObject::connect(view, &player::PlayerView::ready, context.get(), moved);
    QObject::connect(view, &player::PlayerView::message, context.get(), moved);
    QObject::connect(view, &player::PlayerView::failed, context.get(),
                     [&ended](const QString& reason) { ended = "it failed: " + reason; });
    QObject::connect(view, &player::PlayerView::pageEnded, context.get(),
                     [&ended] { if (ended.isEmpty()) ended = "its page ended"; });
  }
  for (;;) {
    if (!alive) return testing::AssertionFailure() << what << ": the player went away";
    if (done()) return testing::AssertionSuccess();
    if (!ended.isEmpty()) return testing::AssertionFailure() << what << ": " << ended.toStdString();
    if (const qint64 now = PageProcess(*view); now != pid) {
      pid = now;
      step.restart();
    }
    if (step.elapsed() > stepMs) {
      return testing::AssertionFailure() << what << ": the player took no step for " << stepMs / 1000
                                         << " s (ready " << view->IsReady() << ", prepared "
                                         << view->IsPrepared() << ")";
    }
    QTest::qWait(20);
  }
}

// Waits for a started program to finish while it gets on (test_progress::WaitWhileRunning).
inline testing::AssertionResult WaitForProcess(QProcess& process, const std::string& what) {
  if (!process.waitForStarted()) return testing::AssertionFailure() << what << " did not start";
  return test_progress::WaitWhileRunning(
      pid_t(process.processId()), [&process] { return process.state() == QProcess::NotRunning; }, what,
      [&process] { process.waitForFinished(100); });
}

// Runs `quillon convert` with `arguments` in a settings and temporary folder of its own under
// `folder`, so conversions of parallel tests never share them. Returns the program's output
// when it fails, else an empty text.
inline QString Convert(const QString& quillon, const std::filesystem::path& folder,
                       const QStringList& arguments) {
  std::filesystem::create_directories(folder / "registry");
  std::filesystem::create_directories(folder / "tmp");
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUILLON_REGISTRY_DIR", QString::fromStdString((folder / "registry").string()));
  env.insert("TMPDIR", QString::fromStdString((folder / "tmp").string()));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(quillon, QStringList{"convert"} + arguments);
  const auto finished = WaitForProcess(process, "quillon convert");
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return "quillon convert failed: " + QString::fromStdString(finished ? "" : finished.message()) +
           QString::fromLocal8Bit(process.readAll());
  }
  return {};
}

// Stops a page's process (SIGSTOP) the way a hung renderer stands still; the process is let go
// and ended when the test leaves, however it leaves.
class Halted {
 public:
  Halted() = default;
  Halted(const Halted&) = delete;
  Halted& operator=(const Halted&) = delete;
  ~Halted() {
    if (pid_ <= 0) return;
    ::kill(pid_t(pid_), SIGCONT);
    ::kill(pid_t(pid_), SIGKILL);
  }
  bool Stop(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0) return false;
    pid_ = pid;
    return true;
  }
  qint64 Pid() const { return pid_; }

 private:
  qint64 pid_ = 0;
};

// Keeps a page's process from running, as a machine many times too busy does: its threads (and
// those they start) run at the idle scheduling class on one processor, beside a busy process of
// the test's own there, until Release gives them back their class and processors.
class KeptFromRunning {
 public:
  KeptFromRunning() = default;
  KeptFromRunning(const KeptFromRunning&) = delete;
  KeptFromRunning& operator=(const KeptFromRunning&) = delete;
  ~KeptFromRunning() { Release(); }
  // Whether a thread may leave the idle class again: only with the right to raise priorities
  // (root, or CAP_SYS_NICE).
  static bool CanRelease() {
    const pid_t probe = ::fork();
    if (probe == 0) {
      const sched_param priority{};
      const bool left = ::sched_setscheduler(0, SCHED_IDLE, &priority) == 0 &&
                        ::sched_setscheduler(0, SCHED_OTHER, &priority) == 0;
      std::_Exit(left ? 0 : 1);
    }
    int status = 1;
    return probe > 0 && test_progress::WaitForEnd(probe, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool Keep(qint64 pid) {
    if (pid <= 0 || ::sched_getaffinity(0, sizeof all_, &all_) != 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    busy_ = ::fork();
    if (busy_ == 0) {
      ::sched_setaffinity(0, sizeof one, &one);
      for (volatile unsigned spin = 0;;) {
        spin = spin + 1;
      }
    }
    pid_ = pid;
    return busy_ > 0 && Set(one, SCHED_IDLE);
  }
  void Release() {
    if (pid_ > 0) Set(all_, SCHED_OTHER);
    pid_ = 0;
    test_progress::EndProcess(busy_);
    busy_ = 0;
  }

 private:
  // Every thread of the page's process on `cpus` at `policy`: false when one can't be moved.
  bool Set(const cpu_set_t& cpus, int policy) {
    bool all = true;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      const pid_t thread = static_cast<pid_t>(std::stoi(task.path().filename().string()));
      const sched_param priority{};
      const bool moved =
          ::sched_setaffinity(thread, sizeof cpus, &cpus) == 0 && ::sched_setscheduler(thread, policy, &priority) == 0;
      all = moved && all;
    }
    return all && !error;
  }

  qint64 pid_ = 0;
  pid_t busy_ = 0;
  cpu_set_t all_{};
};

inline QString FixtureDeck(const char* name) {
  return QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline int CountNear(const QImage& image, QRect area, QRgb colour, int tolerance) {
  int count = 0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += Near(image.pixel(x, y), colour, tolerance);
  }
  return count;
}

// Slide 1 of basic.pptx at 720 x 540: a vertical gradient from white at the top to #9fc5e8 at
// the bottom, and the title "Basic deck" in #1f3864 in its box across the middle (y 167-283);
// nothing of the title's colour above the box.
inline bool ShowsBasicTitleSlide(const QImage& image) {
  if (image.width() < 720 || image.height() < 540) return false;
  return Near(image.pixel(30, 12), qRgb(0xff, 0xff, 0xff), 24) &&
         Near(image.pixel(30, 528), qRgb(0x9f, 0xc5, 0xe8), 24) &&
         CountNear(image, QRect(36, 167, 648, 116), qRgb(0x1f, 0x38, 0x64), 48) >= 150 &&
         CountNear(image, QRect(36, 40, 648, 110), qRgb(0x1f, 0x38, 0x64), 48) == 0;
}

// Slide 2 of basic.pptx: a plain #fff2cc background.
inline bool ShowsBasicBulletSlide(const QImage& image) {
  if (image.width() < 720 || image.height() < 540) return false;
  return Near(image.pixel(8, 8), qRgb(0xff, 0xf2, 0xcc), 16) &&
         Near(image.pixel(8, 530), qRgb(0xff, 0xf2, 0xcc), 16);
}

// A SWF 6 movie on a green stage of 720 x 540 at 12 frames a second: each frame runs its
// actions (raw action records, none when empty) and shows; after the last frame it starts over.
inline QByteArray MovieOfFrames(const QByteArrayList& frames) {
  QByteArray body;
  // The frame rectangle: 15 bits a field, 0..14400 twips by 0..10800 twips.
  const int fields[] = {0, 14400, 0, 10800};
  std::string bits = "01111";
  for (int f : fields) {
    for (int i = 14; i >= 0; --i) bits += ((f >> i) & 1) ? '1' : '0';
  }
  while (bits.size() % 8) bits += '0';
  for (size_t i = 0; i < bits.size(); i += 8) body += char(std::stoi(bits.substr(i, 8), nullptr, 2));
  body += QByteArray("\x00\x0C", 2);  // 12 frames a second
  body += char(frames.size() & 0xFF);
  body += char(frames.size() >> 8);
  auto tag = [&body](int code, const QByteArray& data) {
    const int head = code << 6 | 0x3F;
    body += char(head & 0xFF);
    body += char(head >> 8);
    for (int i = 0; i < 4; ++i) body += char((data.size() >> (8 * i)) & 0xFF);
    body += data;
  };
  tag(9, QByteArray("\x00\xA0\x00", 3));  // SetBackgroundColor
  for (const QByteArray& actions : frames) {
    if (!actions.isEmpty()) tag(12, actions + QByteArray(1, 0));  // DoAction: ..., End
    tag(1, {});                                                  // ShowFrame
  }
  tag(0, {});  // End
  QByteArray movie("FWS\x06", 4);
  const int size = 8 + body.size();
  for (int i = 0; i < 4; ++i) movie += char((size >> (8 * i)) & 0xFF);
  return movie + body;
}

// A movie of one frame that runs `actions` and stops.
inline QByteArray TinyMovie(const QByteArray& actions) {
  return MovieOfFrames({actions + QByteArray(1, 0x07)});  // ..., Stop
}

inline QByteArray Record(int code, const QByteArray& data) {
  QByteArray r;
  r += char(code);
  r += char(data.size() & 0xFF);
  r += char(data.size() >> 8);
  return r + data;
}

// getURL(url, target)
inline QByteArray GetUrl(const QByteArray& url, const QByteArray& target) {
  return Record(0x83, url + '\0' + target + '\0');
}

inline QByteArray Push(const QByteArray& text) { return Record(0x96, '\0' + text + '\0'); }

// A movie that never ends and asks for a movie from another machine six times a second: while
// it plays, the player it plays in counts refused requests.
inline QByteArray KnockingMovie() {
  return MovieOfFrames({GetUrl("http://example.invalid/knock.swf", "_level3"), {}});
}

}  // namespace player_checks
