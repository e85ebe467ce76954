// The main window (offscreen): how long it goes without processing its events while it
// converts the 100-slide deck (the sample presentation's slides repeated), and how long it
// takes from its creation, the engine's included, to its first paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "controls/MvGraphicButton.h"
#include "platform/player/PlayerView.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"
#include "ui/Settings.h"
#include "ui/frmMain2.h"
#include "ui/PreviewPlayer.h"
#include "ui/frmMsgBox.h"
#include "ui/frmViewer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path BenchFolder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "quillon-window-bench";
    fs::create_directories(d / "registry");
    fs::create_directories(d / "tmp");
    return d;
  }();
  return dir;
}

void OpenDeck(const std::string& deck) {
  ppt::Application::ResetRunning();
  desk::gv_PPT_APPLICATION = ppt::Application::Running();
  desk::gv_ACTIVE_PRESENTATION = desk::gv_PPT_APPLICATION->Presentations()->Open(deck);
  desk::gv_OFFICE_OBJECT_MODEL_VERSION = 10;
  desk::LoadUISettings();
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The last status the engine raised, to tell where the longest gap lies.
class LastStatus : public core::EngineEvents {
 public:
  void StatusMsg(core::euStatusMsg code, int32_t, int32_t) override { last = code; }
  void InfoMsg(core::euInfoMsg, const vb::Variant&) override {}
  void ErrorMsg(int32_t, const std::string&) override {}
  int32_t last = 0;
};

void BM_WindowLongestTimeWithoutEventsWhileConverting100Slides(benchmark::State& state) {
  const std::string deck = (BenchFolder() / "deck-100.pptx").string();
  ppt::bench::WriteRepeatedDeck(std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx", 100, deck);
  double longest = 0, total = 0;
  int32_t longestAfter = 0;
  int64_t yields = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenDeck(deck);
    auto window = std::make_unique<desk::frmMain2>();
    window->PreviewAfterConversion = [](desk::frmMain2&) {};
    window->show();
    QCoreApplication::processEvents();
    auto status = std::make_shared<LastStatus>();
    window->oConverter->Events.Advise(status);
    Clock::time_point last{};
    bool running = false;
    // The window's own yield, timed: the gap is the time from the end of one pass of the
    // event loop to the start of the next.
    win::SetDoEventsHook([&] {
      const Clock::time_point now = Clock::now();
      const double gap = std::chrono::duration<double, std::milli>(now - last).count();
      if (running && gap > longest) {
        longest = gap;
        longestAfter = status->last - core::SM_BEGIN_CONVERSION;
      }
      QCoreApplication::processEvents();
      last = Clock::now();
      running = true;
      ++yields;
    });
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    window->picConvert_Click();
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.PauseTiming();
    if (desk::gv_CONVERSION_FAILED || !window->m_ConvertedFileAvailable) {
      state.SkipWithError("the conversion failed");
      break;
    }
    win::SetDoEventsHook({});
    window.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longest;
  // The status code (less SM_BEGIN_CONVERSION) raised last before the longest gap.
  state.counters["longest_after_status"] = longestAfter;
  state.counters["yields_per_conversion"] = static_cast<double>(yields) / static_cast<double>(state.iterations());
  state.counters["conversion_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WindowLongestTimeWithoutEventsWhileConverting100Slides)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowStartToFirstPaint(benchmark::State& state) {
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx";
  OpenDeck(deck);
  for (auto _ : state) {
    PaintWatch watch;
    auto window = std::make_unique<desk::frmMain2>();
    window->frmPanels->installEventFilter(&watch);
    window->show();
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    window.reset();
    OpenDeck(deck);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

// A left click on the widget, as the window system delivers it.
void Click(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// From the click on Preview to the movie's first slide drawn in the preview window, with the
// session's player prepared while the window was idle (1) and without it (0: each preview
// loads the player's page and the emulator's code first).
void BM_PreviewClickToFirstSlide(benchmark::State& state) {
  const bool prepared = state.range(0) != 0;
  desk::SetPreviewPreparation(prepared);
  OpenDeck(std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx");
  auto window = std::make_unique<desk::frmMain2>();
  window->PreviewAfterConversion = [](desk::frmMain2&) {};
  window->show();
  window->picConvert_Click();
  if (!window->m_ConvertedFileAvailable) {
    state.SkipWithError("the conversion failed");
    return;
  }
  if (prepared) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (!(desk::SessionPreviewPlayer() && desk::SessionPreviewPlayer()->IsPrepared()) && Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!desk::SessionPreviewPlayer() || !desk::SessionPreviewPlayer()->IsPrepared()) {
      state.SkipWithError("the player was not prepared");
      return;
    }
  }
  double longest = 0;
  for (auto _ : state) {
    Clock::time_point clicked;
    bool shown = false;
    // Inside the preview's modal loop: close the window as soon as its first slide is drawn.
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* viewer = qobject_cast<desk::frmViewer*>(QApplication::activeModalWidget());
      if (!viewer || !viewer->swfMain->IsReady()) return;
      if (!shown) {
        shown = true;
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - clicked).count());
      }
      viewer->accept();
    });
    poll.start();
    clicked = Clock::now();
    Click(window->cmdPreviewUI);
    poll.stop();
    if (!shown) {
      state.SkipWithError("the preview ended without its first slide");
      break;
    }
  }
  state.counters["slowest_ms"] = longest;
  window.reset();
  desk::SetPreviewPreparation(false);
}
BENCHMARK(BM_PreviewClickToFirstSlide)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  setenv("QUILLON_REGISTRY_DIR", (BenchFolder() / "registry").c_str(), 1);
  setenv("TMPDIR", (BenchFolder() / "tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  desk::PrepareViewerProcess();
  desk::SetPreviewPreparation(false);  // only the preview's benchmark prepares the player
  QApplication app(argc, argv);
  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);
  // Any message would wait for a person: answer it with its first button.
  desk::frmMsgBox::SetShowHook([](desk::frmMsgBox& box) { box.cmdOne->click(); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
