#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/facade/Startup.h"
#include "engine/facade/PptBridge.h"
#include "platform/com/ObjectFactory.h"
#include "controls/tests/XScreen.h"
#include "platform/player/PlayerView.h"
#include "platform/player/tests/PlayerChecks.h"
#include "tags/Register.h"
#include "ui/PreviewPlayer.h"
#include "ui/frmViewer.h"
#include "ui/frmViewerLogic.h"

using namespace desk;

namespace {

constexpr float kTwipsPerPixel = 15;

void ExpectSizes(const ViewerLayout& layout, float playerWidth, float playerHeight, float windowWidth,
                 float windowHeight, const char* what) {
  EXPECT_FLOAT_EQ(layout.playerWidth, playerWidth) << what;
  EXPECT_FLOAT_EQ(layout.playerHeight, playerHeight) << what;
  EXPECT_FLOAT_EQ(layout.windowWidth, windowWidth) << what;
  EXPECT_FLOAT_EQ(layout.windowHeight, windowHeight) << what;
}

TEST(ViewerGeometry, ThePlayerKeepsTheSlidesSizeWithinTheScreen) {
  const struct {
    const char* what;
    float screenWidthPx, screenHeightPx;  // at 15 twips a pixel
    float slideWidthPt, slideHeightPt;
    float playerWidth, playerHeight, windowWidth, windowHeight, left, top;
  } cases[] = {
      {"1024x768 screen", 1024, 768, 720, 540, 11520, 8640, 11640, 9735, 1860, 892.5f},
      {"800x600 screen: the height gives way", 800, 600, 720, 540, 11520, 7073, 11640, 8168, 180, 416},
      {"a small slide gets the minimums", 1024, 768, 200, 30, 4665, 600, 4785, 1695, 5287.5f, 4912.5f},
      {"a wide slide meets the screen's width", 1024, 768, 1000, 300, 15240, 4800, 15360, 5895, 0, 2812.5f},
      {"the screen wins over the minimums", 300, 150, 720, 540, 4380, 323, 4500, 1418, 0, 416},
  };
  for (const auto& c : cases) {
    frmViewerLogic logic(c.screenWidthPx * kTwipsPerPixel, c.screenHeightPx * kTwipsPerPixel);
    float height = 16 * c.slideHeightPt, width = 16 * c.slideWidthPt;
    const ViewerLayout layout = logic.ResizeForm(height, width, true);
    EXPECT_FLOAT_EQ(width, c.playerWidth) << c.what;
    EXPECT_FLOAT_EQ(height, c.playerHeight) << c.what;
    ExpectSizes(layout, c.playerWidth, c.playerHeight, c.windowWidth, c.windowHeight, c.what);
    ASSERT_TRUE(layout.windowLeft && layout.windowTop) << c.what;
    EXPECT_FLOAT_EQ(*layout.windowLeft, c.left) << c.what;
    EXPECT_FLOAT_EQ(*layout.windowTop, c.top) << c.what;
    EXPECT_FALSE(logic.Resizing()) << c.what;
  }
}

TEST(ViewerGeometry, MinimumsComeFromTheCloseButton) {
  frmViewerLogic logic(15360, 11520);
  EXPECT_EQ(logic.MinWindowWidth(), 4665);
  EXPECT_EQ(logic.MinPlayerWidth(), 4665);
  EXPECT_EQ(logic.MinPlayerHeight(), 600);
  EXPECT_EQ(logic.MinWindowHeight(), 1695);
  EXPECT_FLOAT_EQ(logic.FixedPart(), 1095);
  const ViewerLayout loaded = logic.LoadLayout();
  EXPECT_FLOAT_EQ(loaded.playerWidth, 11520);
  EXPECT_FLOAT_EQ(loaded.playerHeight, 8640);
  float height = 8640, width = 11520;
  EXPECT_FALSE(logic.ResizeForm(height, width, false).windowLeft);
}

TEST(ViewerGeometry, ResizingFollowsTheWindowAndSnapsToBothMinimums) {
  const struct {
    const char* what;
    float width, height;
    bool minimised;
    float windowWidth, windowHeight, playerWidth, playerHeight, buttonLeft, buttonTop;
  } cases[] = {
      {"as loaded", 11640, 9735, false, 11640, 9735, 11520, 8640, 5062.5f, 8700},
      {"maximised", 15360, 11520, false, 15360, 11520, 15240, 10425, 6922.5f, 10485},
      {"too narrow", 4000, 9735, false, 4665, 1695, 4545, 600, 1575, 660},
      {"too low", 11640, 1000, false, 4665, 1695, 4545, 600, 1575, 660},
      {"minimised", 11640, 9735, true, 4665, 1695, 4545, 600, 1575, 660},
      {"just the minimums", 4665, 1695, false, 4665, 1695, 4545, 600, 1575, 660},
  };
  const frmViewerLogic logic(15360, 11520);
  for (const auto& c : cases) {
    const ViewerLayout layout = logic.Resized(c.width, c.height, c.minimised);
    ExpectSizes(layout, c.playerWidth, c.playerHeight, c.windowWidth, c.windowHeight, c.what);
    ASSERT_TRUE(layout.buttonLeft && layout.buttonTop) << c.what;
    EXPECT_FLOAT_EQ(*layout.buttonLeft, c.buttonLeft) << c.what;
    EXPECT_FLOAT_EQ(*layout.buttonTop, c.buttonTop) << c.what;
  }
}

TEST(ViewerDecision, OnlyAMovieThatIsThereOpensTheWindow) {
  const struct {
    bool failed, available, exists;
    const char* message;
  } cases[] = {
      {true, true, true, kConversionFailedForViewing},
      {true, false, false, kConversionFailedForViewing},
      {false, false, false, "There is no converted file available for viewing."},
      {false, false, true, "There is no converted file available for viewing."},
      {false, true, false, "There is no converted file available for viewing."},
      {false, true, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecidePreview(c.failed, c.available, c.exists).message, c.message);
}

// ---- the window, offscreen -----------------------------------------------------------------

QRect Twips(const frmViewer& w, float left, float top, float width, float height) {
  const double t = w.TwipsPerPixel();
  return QRect(int(std::lround(left / t)), int(std::lround(top / t)), int(std::lround(width / t)),
               int(std::lround(height / t)));
}

TEST(ViewerWindow, LaysOutThePlayerAndTheCloseButtonAsTheLogicSays) {
  frmViewer viewer;
  EXPECT_EQ(viewer.windowTitle(), "Quillon Zodi Viewer");
  EXPECT_FALSE(viewer.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(viewer.windowFlags() & Qt::WindowMaximizeButtonHint);
  float height = 16 * 540, width = 16 * 720;
  viewer.ResizeForm(height, width, true);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  // Shown, the player keeps the size it was given.
  EXPECT_EQ(viewer.picMain->size(), Twips(viewer, 0, 0, width, height).size());
  const double t = viewer.TwipsPerPixel();
  const QSize screen = viewer.screen()->geometry().size();
  const QSize whole = viewer.size();
  const ViewerLayout expected = frmViewerLogic(float(screen.width() * t), float(screen.height() * t))
                                    .Resized(float(whole.width() * t), float(whole.height() * t), false);
  EXPECT_EQ(viewer.picMain->geometry(), Twips(viewer, 0, 0, expected.playerWidth, expected.playerHeight));
  EXPECT_EQ(viewer.swfMain->geometry(), QRect(QPoint(0, 0), viewer.picMain->size()));
  EXPECT_EQ(viewer.cmdAction0->pos(), Twips(viewer, *expected.buttonLeft, *expected.buttonTop, 0, 0).topLeft());
  EXPECT_EQ(viewer.cmdAction0->size(), Twips(viewer, 0, 0, 1455, 615).size());
  EXPECT_EQ(viewer.StatusBar1->geometry().bottom(), viewer.height() - 1);

  // Dragged narrower than the minimum: both minimums.
  viewer.resize(100, viewer.height());
  QApplication::processEvents();
  EXPECT_EQ(viewer.size(), Twips(viewer, 0, 0, 4665, 1695).size());
  EXPECT_EQ(viewer.picMain->size(), Twips(viewer, 0, 0, 4545, 600).size());

  // Maximised, the player fills the window but for the frame's width and the fixed part.
  viewer.showMaximized();
  QTest::qWait(50);
  ASSERT_GT(viewer.width(), Twips(viewer, 0, 0, 4665, 0).width());
  EXPECT_EQ(viewer.picMain->width(), int(std::lround((viewer.width() * t - 120) / t)));
  EXPECT_EQ(viewer.picMain->height(), int(std::lround((viewer.height() * t - 1095) / t)));
}

TEST(ViewerWindow, TheCloseButtonEndsTheModalDisplay) {
  frmViewer viewer;
  QTimer::singleShot(0, &viewer, [&] {
    (void)QTest::qWaitForWindowExposed(&viewer);
    QTest::mouseClick(viewer.cmdAction0, Qt::LeftButton);
  });
  EXPECT_EQ(viewer.exec(), QDialog::Accepted);
  EXPECT_FALSE(viewer.isVisible());
}

// ---- the movie of a converted deck in the player -------------------------------------------

// Converts a fixture deck in-process; the movie's path, empty when the conversion failed.
std::string ConvertFixture(const std::string& deck) {
  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::Startup startup;
  const std::string path = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + deck;
  if (!startup.Convert(path)) return {};
  return startup.SwfDir() + startup.ConversionFileName();
}

// The movie's stage inside the player: a 4:3 stage shown whole, centred.
QRect Stage(const QSize& player) {
  const int width = std::min(player.width(), player.height() * 4 / 3);
  const int height = width * 3 / 4;
  return QRect((player.width() - width) / 2, (player.height() - height) / 2, width, height);
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Polls the player's picture until the test holds, for as long as the player gets on
// (player_checks::WaitForPlayer); the failure says what the status bar said.
testing::AssertionResult WaitForPicture(frmViewer& viewer, const std::function<bool(const QImage&, const QRect&)>& test,
                                        const std::string& what = "the title slide") {
  testing::AssertionResult seen = player_checks::WaitForPlayer(viewer.swfMain, [&] {
    const QImage picture = viewer.swfMain->grab().toImage();
    return !picture.isNull() && test(picture, Stage(picture.size()));
  }, what);
  if (!seen) seen << " (status bar: \"" << viewer.StatusBar1->currentMessage().toStdString() << "\")";
  return seen;
}


QColor At(const QImage& picture, const QRect& stage, double fx, double fy) {
  return picture.pixelColor(stage.left() + int(stage.width() * fx), stage.top() + int(stage.height() * fy));
}

// The title slide: its gradient background near the top left corner, and the dark letters of
// the title box across the middle.
bool ShowsTitleSlide(const QImage& picture, const QRect& stage, const QImage& reference) {
  const QColor expected = reference.pixelColor(int(reference.width() * 0.05), int(reference.height() * 0.08));
  if (!Near(At(picture, stage, 0.05, 0.08), expected, 40)) return false;
  int dark = 0;
  for (int x = int(stage.width() * 0.3); x < int(stage.width() * 0.7); ++x) {
    for (int y = int(stage.height() * 0.35); y < int(stage.height() * 0.5); ++y) {
      if (picture.pixelColor(stage.left() + x, stage.top() + y).lightness() < 100) ++dark;
    }
  }
  return dark > 50;
}

// The title slide of basic.pptx in the preview.
testing::AssertionResult WaitForTitleSlide(frmViewer& viewer, const QImage& reference) {
  return WaitForPicture(viewer, [&](const QImage& p, const QRect& s) { return ShowsTitleSlide(p, s, reference); });
}

// A click on the right half of the stage, where the movie's button to the next slide lies.
void ClickRightHalf(frmViewer& viewer) {
  const QRect stage = Stage(viewer.swfMain->size());
  const QPoint click = stage.topLeft() + QPoint(stage.width() * 3 / 4, stage.height() / 2);
  QWidget* target = viewer.swfMain->childAt(click);
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(viewer.swfMain, click));
}

// A preview window for the movie, sized for a 720 x 540 point slide, shown.
std::unique_ptr<frmViewer> Preview(const std::string& movie) {
  auto viewer = std::make_unique<frmViewer>();
  float height = 16 * 540, width = 16 * 720;
  viewer->ResizeForm(height, width, true);
  viewer->SetMovie(movie);
  viewer->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  return viewer;
}

TEST(ViewerMovie, ShowsTheFirstSlideAndAClickOnTheRightHalfGoesOn) {
  const std::string movie = ConvertFixture("basic.pptx");
  ASSERT_FALSE(movie.empty());
  const QImage reference(QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/renders/basic-1.png");
  ASSERT_FALSE(reference.isNull());

  QElapsedTimer clock;
  clock.start();
  const auto viewer = Preview(movie);
  ASSERT_TRUE(WaitForTitleSlide(*viewer, reference));
  std::printf("preview: first slide on screen %lld ms after the window was made\n",
              static_cast<long long>(clock.elapsed()));
  EXPECT_EQ(viewer->swfMain->RefusedRequests(), 0);

  // The next slide has a solid light yellow background.
  ClickRightHalf(*viewer);
  EXPECT_TRUE(WaitForPicture(*viewer, [](const QImage& p, const QRect& s) {
    return Near(At(p, s, 0.03, 0.97), QColor(0xff, 0xf2, 0xcc), 24);
  }, "slide 2 after the click"));
}

TEST(ViewerMovie, ThePlayerPreparedWhileTheSessionIsIdleServesEveryPreview) {
  const std::string movie = ConvertFixture("basic.pptx");
  ASSERT_FALSE(movie.empty());
  const QImage reference(QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/renders/basic-1.png");
  const bool before = SetPreviewPreparation(true);
  {
    QWidget home;  // the main window's part: the player's home between previews
    home.show();
    const WId homeWindow = home.winId();
    PreparePreviewPlayerWhenIdle(home);
    QElapsedTimer clock;
    clock.start();
    while (!SessionPreviewPlayer() && clock.elapsed() < 5000) QTest::qWait(20);
    player::PlayerView* prepared = SessionPreviewPlayer();
    ASSERT_NE(prepared, nullptr);
    EXPECT_FALSE(prepared->isVisible());
    // A hidden page loads at a low priority: on a busy machine this takes its time.
    ASSERT_TRUE(player_checks::WaitForPlayer(prepared, [&] { return prepared->IsPrepared(); }, "the prepared player"));
    // The home keeps its window: input to it isn't lost while the player loads.
    EXPECT_EQ(home.winId(), homeWindow);
    EXPECT_FALSE(prepared->window() == &home);

    for (int preview = 0; preview < 2; ++preview) {
      SCOPED_TRACE("preview " + std::to_string(preview + 1));
      auto viewer = std::make_unique<frmViewer>();
      ASSERT_EQ(viewer->swfMain, prepared);
      float height = 16 * 540, width = 16 * 720;
      viewer->ResizeForm(height, width, true);
      viewer->SetMovie(movie);
      viewer->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
      // Until the first frame the window shows its own loading state, not a black player.
      if (!prepared->IsReady()) {
        EXPECT_TRUE(viewer->lblLoading->isVisible());
        const QImage waiting = viewer->picMain->grab().toImage();
        EXPECT_EQ(waiting.pixelColor(5, 5), QColor(Qt::white));
      }
      ASSERT_TRUE(WaitForTitleSlide(*viewer, reference));
      ASSERT_TRUE(player_checks::WaitForPlayer(prepared, [&] { return prepared->IsReady(); }, "the first frame"))
          << viewer->StatusBar1->currentMessage().toStdString();
      EXPECT_FALSE(viewer->lblLoading->isVisible());
      EXPECT_EQ(prepared->RefusedRequests(), 0);
      viewer.reset();
      // Back home, hidden, its page and emulator still loaded for the next preview.
      EXPECT_EQ(prepared->window()->parentWidget(), &home);
      EXPECT_FALSE(prepared->isVisible());
      EXPECT_TRUE(prepared->IsPrepared());
    }
  }
  EXPECT_EQ(SessionPreviewPlayer(), nullptr);  // it went with its home
  SetPreviewPreparation(before);
}

// What can become of the session's player before a preview: each time the preview shows its
// first slide all the same, in the session's player, and nothing of an earlier movie goes on.
TEST(ViewerMovie, EachPreviewGetsAWorkingPlayerWhateverBecameOfTheLastOne) {
  const std::string movie = ConvertFixture("basic.pptx");
  ASSERT_FALSE(movie.empty());
  const QImage reference(QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/renders/basic-1.png");
  const std::filesystem::path scratch = std::filesystem::path(QUILLON_TEST_SANDBOX) / "scratch";
  std::filesystem::create_directories(scratch);
  const std::string knocking = (scratch / "knocking.swf").string();
  {
    QFile file(QString::fromStdString(knocking));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(player_checks::KnockingMovie());
  }
  enum class Before { KilledWaiting, KilledPlaying, ClosedEarly, StalledThenClosedEarly, StoppedWaiting, SlowToLoad };
  const struct {
    const char* what;
    Before before;
  } cases[] = {
      {"its page's process was killed while it waited", Before::KilledWaiting},
      {"its page's process was killed during the last preview", Before::KilledPlaying},
      {"the last preview was closed before its first frame", Before::ClosedEarly},
      {"it stalled while preparing, and the preview that got a player in its place was closed "
       "before its first frame",
       Before::StalledThenClosedEarly},
      {"its page's process was stopped while it waited", Before::StoppedWaiting},
      // Longer than the page may leave a question unanswered: only a page that is quiet counts.
      {"its page is slow to load its emulator", Before::SlowToLoad},
  };
  const bool before = SetPreviewPreparation(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget home;
    home.show();
    const int slowBy = c.before == Before::SlowToLoad ? player::kPageAnswerMs + 3000 : 0;
    player::DelayEmulatorFilesForTests(slowBy);
    PreparePreviewPlayerWhenIdle(home);
    ASSERT_TRUE(player_checks::WaitFor([] { return SessionPreviewPlayer() != nullptr; }, 5000));
    player::PlayerView* first = SessionPreviewPlayer();
    player_checks::Halted halted;  // a page's process that the test stopped
    if (c.before == Before::StalledThenClosedEarly) {
      ASSERT_TRUE(player_checks::WaitForPlayer(first, [&] { return player_checks::PageProcess(*first) > 0; },
                                               "the page's process"));
      ASSERT_TRUE(halted.Stop(player_checks::PageProcess(*first)));
      ASSERT_FALSE(first->IsPrepared());
      // A page that stopped answering is given up, and a new player takes its place.
      ASSERT_TRUE(player_checks::WaitFor([&] { return SessionPreviewPlayer() != first; }, player::kPageAnswerMs + 20000));
    } else if (c.before == Before::SlowToLoad) {
      // Still loading after longer than a quiet page is given: the player stays the session's.
      QTest::qWait(slowBy - 1000);
      player::DelayEmulatorFilesForTests(0);
      EXPECT_FALSE(first->IsPrepared());
      EXPECT_EQ(SessionPreviewPlayer(), first) << "a player still loading was replaced";
    } else {
      // A hidden page loads at a low priority: on a busy machine this takes its time.
      ASSERT_TRUE(player_checks::WaitForPlayer(first, [&] { return first->IsPrepared(); }, "the prepared player"));
    }

    QPointer<player::PlayerView> closed;  // the player of a preview closed before its first frame
    int refused = 0;                      // its refused requests once it was closed
    if (c.before == Before::KilledWaiting || c.before == Before::KilledPlaying) {
      auto viewer = Preview(movie);
      ASSERT_TRUE(WaitForTitleSlide(*viewer, reference));
      if (c.before == Before::KilledPlaying) {
        ASSERT_EQ(::kill(pid_t(player_checks::PageProcess(*viewer->swfMain)), SIGKILL), 0);
        EXPECT_TRUE(player_checks::WaitFor([&] { return !viewer->StatusBar1->currentMessage().isEmpty(); }))
            << "the preview does not say that its movie ended";
      }
      viewer.reset();
      if (c.before == Before::KilledWaiting) {
        ASSERT_EQ(::kill(pid_t(player_checks::PageProcess(*first)), SIGKILL), 0);
        EXPECT_TRUE(player_checks::WaitFor([&] { return SessionPreviewPlayer() != first; }));
      }
    } else if (c.before == Before::StoppedWaiting) {
      ASSERT_TRUE(halted.Stop(player_checks::PageProcess(*first)));
      EXPECT_TRUE(player_checks::WaitFor([&] { return SessionPreviewPlayer() != first; }, player::kPageAnswerMs + 20000))
          << "a player whose page stopped answering still waits for the next preview";
    } else if (c.before == Before::ClosedEarly || c.before == Before::StalledThenClosedEarly) {
      // The movie knocks six times a second from its first frame on; the window closes before
      // that frame.
      auto viewer = std::make_unique<frmViewer>();
      viewer->SetMovie(knocking);
      viewer->show();
      if (c.before == Before::StalledThenClosedEarly) {
        EXPECT_NE(viewer->swfMain, first) << "the stalled player serves the preview";
      }
      ASSERT_FALSE(viewer->swfMain->IsReady());
      closed = viewer->swfMain;
      QTest::mouseClick(viewer->cmdAction0, Qt::LeftButton);
      viewer.reset();
      // Requests the page sent before the close may still be on their way, for longer on a busy
      // machine: they are in once none has come for a second. A movie that goes on never
      // leaves such a second.
      ASSERT_TRUE(closed);
      QElapsedTimer quiet;
      quiet.start();
      refused = closed->RefusedRequests();
      EXPECT_TRUE(player_checks::WaitFor([&] {
        if (closed->RefusedRequests() != refused) {
          refused = closed->RefusedRequests();
          quiet.restart();
        }
        return quiet.elapsed() >= 1000;
      })) << "the movie goes on in the hidden window";
      QTest::qWait(3000);
      EXPECT_EQ(closed->RefusedRequests(), refused) << "the movie goes on in the hidden window";
    }

    auto viewer = Preview(movie);
    EXPECT_EQ(viewer->swfMain, SessionPreviewPlayer());
    if (c.before == Before::SlowToLoad) {
      EXPECT_EQ(viewer->swfMain, first);
    }
    EXPECT_TRUE(WaitForTitleSlide(*viewer, reference));
    if (closed) {
      QTest::qWait(500);
      EXPECT_EQ(closed->RefusedRequests(), refused) << "the closed preview's movie plays again";
    }
    viewer.reset();
  }
  SetPreviewPreparation(before);
}

// The session's player stops answering just before a preview borrows it: the preview says
// that its movie can't be shown instead of loading for good.
TEST(ViewerMovie, APreviewWhosePlayerStopsAnsweringSaysSo) {
  const std::string movie = ConvertFixture("basic.pptx");
  ASSERT_FALSE(movie.empty());
  const bool before = SetPreviewPreparation(true);
  {
    QWidget home;
    home.show();
    PreparePreviewPlayerWhenIdle(home);
    ASSERT_TRUE(player_checks::WaitFor([] { return SessionPreviewPlayer() != nullptr; }, 5000));
    player::PlayerView* first = SessionPreviewPlayer();
    ASSERT_TRUE(player_checks::WaitForPlayer(first, [&] { return first->IsPrepared(); }, "the prepared player"));
    player_checks::Halted halted;
    ASSERT_TRUE(halted.Stop(player_checks::PageProcess(*first)));
    auto viewer = Preview(movie);
    ASSERT_EQ(viewer->swfMain, first);
    EXPECT_TRUE(player_checks::WaitFor([&] { return !viewer->StatusBar1->currentMessage().isEmpty(); },
                                       player::kPageAnswerMs + 20000));
    EXPECT_EQ(viewer->StatusBar1->currentMessage(), "The movie can't be shown: the player's page stopped answering");
    EXPECT_EQ(viewer->lblLoading->text(), "The movie can't be shown.");
    EXPECT_TRUE(viewer->lblLoading->isVisible());
    viewer.reset();
    // Given back, it makes way for a new player.
    EXPECT_NE(SessionPreviewPlayer(), first);
  }
  SetPreviewPreparation(before);
}

TEST(ViewerMovie, WhatTheMovieAsksOfItsPageShowsInTheStatusBar) {
  const std::string movie = ConvertFixture("quiz.pptx");
  ASSERT_FALSE(movie.empty());
  const auto viewer = Preview(movie);
  ASSERT_TRUE(player_checks::WaitForPlayer(viewer->swfMain, [&] { return viewer->swfMain->IsReady(); }, "the first frame"));
  // Entering the question slide tells the page which slide shows. Every message the status bar
  // shows is kept: under load a later slide's call can replace it before it is looked at.
  QStringList shown;
  QObject::connect(viewer->StatusBar1, &QStatusBar::messageChanged,
                   [&shown](const QString& text) { if (!text.isEmpty()) shown << text; });
  auto reached = [&shown] {
    for (const QString& text : shown) {
      if (text.contains("Slide_OnChange(2)")) return text;
    }
    return QString();
  };
  // One click at a time: the next only when this one has been answered or has had its time.
  // Each answer is a step of the player's; the clicks go on for as long as it gets on.
  qsizetype before = -1;
  QElapsedTimer wait;
  const auto answered = player_checks::WaitForPlayer(viewer->swfMain, [&] {
    if (!reached().isEmpty()) return true;
    if (before < 0 || shown.size() != before || wait.elapsed() >= 3000) {
      before = shown.size();
      ClickRightHalf(*viewer);
      wait.start();
    }
    return false;
  }, "the question slide's call");
  EXPECT_TRUE(answered) << shown.join(" | ").toStdString();
  const QString message = reached();
  EXPECT_TRUE(message.startsWith("javascript:")) << message.toStdString() << " of " << shown.join(" | ").toStdString();
  EXPECT_TRUE(message.contains("Slide_OnChange(2)")) << shown.join(" | ").toStdString();
}

// ---- on a real X screen -------------------------------------------------------------------

TEST(ViewerXScreen, RunsTheScreenTests) {
  if (widgets::testing::OnXScreen()) GTEST_SKIP() << "already on the X screen";
  const int status = widgets::testing::RunOnXScreen("ViewerOnXScreen.*");
  if (status == -1) GTEST_SKIP() << "Xvfb could not be started";
  EXPECT_EQ(status, 0);
}

// The X screen is 640 x 480 pixels: too low for the slide, so the player gives way in height
// and the window sits centred; the screen shows the title slide where the player is.
TEST(ViewerOnXScreen, TheSlideAsSeenOnTheScreen) {
  if (!widgets::testing::OnXScreen()) GTEST_SKIP() << "runs on the X screen only";
  const std::string movie = ConvertFixture("basic.pptx");
  ASSERT_FALSE(movie.empty());
  const QImage reference(QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/renders/basic-1.png");
  const auto viewer = Preview(movie);
  const double t = viewer->TwipsPerPixel();
  ASSERT_EQ(viewer->screen()->geometry().size(), QSize(640, 480));
  EXPECT_EQ(viewer->picMain->size(), Twips(*viewer, 0, 0, 9600 - 120, 7200 - 832 - 1095).size());
  EXPECT_EQ(viewer->size(), Twips(*viewer, 0, 0, 9600, 7200 - 832).size());
  EXPECT_EQ(viewer->frameGeometry().top(), int(std::lround(416 / t)));

  const auto screenPicture = [&] {
    const QRect player(viewer->swfMain->mapToGlobal(QPoint(0, 0)), viewer->swfMain->size());
    return viewer->screen()->grabWindow(0, player.x(), player.y(), player.width(), player.height()).toImage();
  };
  EXPECT_TRUE(player_checks::WaitForPlayer(viewer->swfMain, [&] {
    const QImage picture = screenPicture();
    return !picture.isNull() && ShowsTitleSlide(picture, Stage(picture.size()), reference);
  }, "the title slide on the screen")) << viewer->StatusBar1->currentMessage().toStdString();
}

}  // namespace
