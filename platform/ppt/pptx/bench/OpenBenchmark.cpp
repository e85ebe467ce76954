// Opening a 120-slide .pptx: the four slides of basic.pptx repeated 30 times (every copy with
// its own slide part, relationships and entry in the slide list).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"

namespace {

std::string MakeDeck(int slides) {
  std::string path = (std::filesystem::temp_directory_path() / "quillon-bench-120.pptx").string();
  ppt::bench::WriteRepeatedDeck(std::string(QUILLON_FIXTURES) + "/basic.pptx", slides, path);
  return path;
}

void BM_Open120Slides(benchmark::State& state) {
  std::string path = MakeDeck(120);
  auto app = ppt::Application::Running();
  for (auto _ : state) {
    auto p = app->Presentations()->Open(path, true, false, false);
    if (p->Slides()->Count() != 120) state.SkipWithError("wrong slide count");
    p->Close();
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_Open120Slides)->Unit(benchmark::kMillisecond);

}  // namespace
