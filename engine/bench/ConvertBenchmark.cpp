// Converting decks end to end (the slides of the sample presentation repeated): wall time and
// CPU time per slide (the CPU of every thread of the process) and the process's peak memory. A 100-slide deck alone; decks of 10, 100 and 500 slides, so that
// the cost per slide can be seen not to grow with the deck; and the time the office suite takes
// to render the same 100-slide deck to PDF (headless, fresh profile), as a yardstick, skipped
// when it is missing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "platform/com/ObjectFactory.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "tags/Register.h"

namespace {

namespace fs = std::filesystem;

class Quiet : public core::EngineEvents {
 public:
  void StatusMsg(core::euStatusMsg code, int32_t, int32_t) override {
    if (code == core::SM_CONVERSION_ABEND) failed = true;
  }
  void InfoMsg(core::euInfoMsg, const vb::Variant&) override {}
  void ErrorMsg(int32_t, const std::string&) override { failed = true; }
  bool failed = false;
};

fs::path BenchFolder() {
  const fs::path dir = fs::temp_directory_path() / "quillon-convert-bench";
  fs::create_directories(dir / "registry");
  return dir;
}

std::string Deck(int slides) {
  const std::string deck = (BenchFolder() / ("deck-" + std::to_string(slides) + ".pptx")).string();
  ppt::bench::WriteRepeatedDeck(std::string(QUILLON_SOURCE_ROOT) + "/examples/sample.pptx", slides, deck);
  return deck;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU time of the timed runs, kept apart from the benchmark's own clocks so that both
// are reported whichever one a case is timed by.
struct Clocks {
  double wall = 0, cpu = 0;
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart = 0;
  void Start() {
    wallStart = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuSeconds();
  }
  void Stop() {
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpu += ProcessCpuSeconds() - cpuStart;
  }
};

// Milliseconds per slide, wall and CPU; the peak memory of this process, or of the child
// processes for a case that runs another program.
void PerSlideCounters(benchmark::State& state, int slides, const Clocks& clocks, int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  const double runs = static_cast<double>(slides) * static_cast<double>(state.iterations());
  if (runs > 0) {
    state.counters["wall_ms_per_slide"] = clocks.wall * 1e3 / runs;
    state.counters["cpu_ms_per_slide"] = clocks.cpu * 1e3 / runs;
  }
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ConvertDeckOf(benchmark::State& state, int slides) {
  setenv("QUILLON_REGISTRY_DIR", (BenchFolder() / "registry").c_str(), 1);
  const std::string deck = Deck(slides);
  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  auto startup = std::make_shared<core::Startup>();
  auto events = std::make_shared<Quiet>();
  startup->Events.Advise(events);
  core::gv_DeleteWorkFiles = true;
  Clocks clocks;
  for (auto _ : state) {
    clocks.Start();
    const bool converted = startup->Convert(deck) && !events->failed;
    clocks.Stop();
    if (!converted) {
      state.SkipWithError("the conversion failed");
      break;
    }
  }
  PerSlideCounters(state, slides, clocks);
}

void BM_Convert100Slides(benchmark::State& state) { ConvertDeckOf(state, 100); }
BENCHMARK(BM_Convert100Slides)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void BM_ConvertDeck(benchmark::State& state) { ConvertDeckOf(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_ConvertDeck)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

// The 100-slide deck without worker threads, as on a single core.
void BM_Convert100SlidesOneWorker(benchmark::State& state) {
  const int workers = jobs::Workers();
  jobs::SetWorkers(1);
  ConvertDeckOf(state, 100);
  jobs::SetWorkers(workers);
}
BENCHMARK(BM_Convert100SlidesOneWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The office suite's PDF render of the 100-slide deck; every run with a fresh profile.
void BM_OfficePdf100Slides(benchmark::State& state) {
  constexpr int kSlides = 100;
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("soffice is not installed");
    return;
  }
  const std::string deck = Deck(kSlides);
  const fs::path out = BenchFolder() / "pdf";
  int run = 0;
  Clocks clocks;
  for (auto _ : state) {
    const fs::path profile = BenchFolder() / ("profile-" + std::to_string(run++));
    fs::remove_all(profile);
    const std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                                " --headless --convert-to pdf --outdir '" + out.string() + "' '" + deck +
                                "' >/dev/null 2>&1";
    clocks.Start();
    const int status = std::system(command.c_str());
    clocks.Stop();
    if (status != 0) {
      state.SkipWithError("soffice failed");
      break;
    }
    state.PauseTiming();
    fs::remove_all(profile);
    state.ResumeTiming();
  }
  // The office suite works in child processes: their CPU and memory, not this process's.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  clocks.cpu = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
               static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1e-6;
  PerSlideCounters(state, kSlides, clocks, RUSAGE_CHILDREN);
}
BENCHMARK(BM_OfficePdf100Slides)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
