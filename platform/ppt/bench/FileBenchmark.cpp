// Open and save of a 500-slide deck with 20 shapes a slide.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ppt/Ppt.h"

namespace {

// Builds the path of a scratch folder under TMPDIR, or under /tmp when TMPDIR is unset, and
// creates it and its parents on each call so that the benchmarks can write into it.
std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "ppt-bench";
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::shared_ptr<ppt::Presentation> BigDeck() {
  ppt::DeckBuilder b;
  ppt::RunStyle bold;
  bold.bold = true;
  // Each of the 500 slides gets a title and 19 more shapes. The four with k % 4 == 3 (3, 7, 11,
  // 15) are rectangles and the other 15 are text boxes, which makes 20 shapes a slide.
  for (int s = 0; s < 500; ++s) {
    b.Slide().SlideTag("MARV_TAGS", "(SLIDE_TYPE=0;)").Title("Slide " + std::to_string(s + 1));
    for (int k = 0; k < 19; ++k) {
      if (k % 4 == 3) {
        b.Rectangle(10.0f * k, 20, 40, 30, ppt::RGB(k, s % 256, 7));
      } else {
        b.TextBox("Text of shape " + std::to_string(k) + " on slide " + std::to_string(s), 10, 30.0f * k, 300, 24)
            .Run(" bold part", bold)
            .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=" + std::to_string(k % 4) + ";)");
        // Only the text boxes with k = 0, 5 and 10 are animated, because k = 15 is a rectangle.
        if (k % 5 == 0) b.Animate(ppt::ppEffectFlyFromLeft);
      }
    }
  }
  return b.Build();
}

void BM_SaveAs(benchmark::State& state) {
  auto deck = BigDeck();
  std::string path = Folder() + "/save.qpr";
  for (auto _ : state) deck->SaveAs(path);
  // The counter reports the size of the file written by the last timed save.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  ppt::Application::ResetRunning();
}
BENCHMARK(BM_SaveAs)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  std::string path = Folder() + "/open.qpr";
  // The file is written once, before timing starts, so each iteration times only an open, a slide
  // count and a close.
  BigDeck()->SaveAs(path);
  auto app = ppt::Application::Running();
  for (auto _ : state) {
    auto p = app->Presentations()->Open(path);
    benchmark::DoNotOptimize(p->Slides()->Count());
    p->Close();
  }
  ppt::Application::ResetRunning();
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace
