// Converting a 100-slide deck end to end (the slides of the sample presentation repeated):
// time per slide and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "platform/com/ObjectFactory.h"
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

void BM_Convert100Slides(benchmark::State& state) {
  constexpr int kSlides = 100;
  const fs::path dir = fs::temp_directory_path() / "quillon-convert-bench";
  fs::create_directories(dir / "registry");
  setenv("QUILLON_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  const std::string deck = (dir / "deck-100.pptx").string();
  ppt::bench::WriteRepeatedDeck(std::string(QUILLON_SOURCE_ROOT) + "/examples/sample.pptx", kSlides, deck);

  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  auto startup = std::make_shared<core::Startup>();
  auto events = std::make_shared<Quiet>();
  startup->Events.Advise(events);
  core::gv_DeleteWorkFiles = true;
  for (auto _ : state) {
    if (!startup->Convert(deck) || events->failed) {
      state.SkipWithError("the conversion failed");
      break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["per_slide"] = benchmark::Counter(static_cast<double>(kSlides) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Convert100Slides)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
