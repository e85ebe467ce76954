// Speed of slide pictures and text layout.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/render/SlideRenderer.h"

namespace {

using namespace ppt;

std::string Words(size_t chars) {
  static const char* words[] = {"slide", "movie", "text", "layout", "quick", "brown", "fox", "jumps"};
  std::string s;
  for (size_t i = 0; s.size() < chars; ++i) {
    s += words[i % 8];
    s += (i % 23 == 22) ? "\r" : " ";
  }
  s.resize(chars);
  return s;
}

// A 720 x 540 slide with 20 shapes: 10 autoshapes (one rotated) and 10 text boxes holding 500
// characters in all, written as a JPEG of the slide's size.
void BM_ExportSlide(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  for (int i = 0; i < 10; ++i) {
    int32_t types[] = {msoShapeRectangle, msoShapeOval, msoShapeRoundedRectangle, msoShapeIsoscelesTriangle,
                       msoShapeRightArrow};
    auto s = slide->Shapes()->AddShape(types[i % 5], 20.0f + 60 * i, 20, 50, 80);
    s->Fill()->ForeColor()->SetRGB(RGB(20 * i, 100, 200));
    if (i == 3) s->SetRotation(30);
  }
  for (int i = 0; i < 10; ++i) {
    auto t = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 20.0f + (i % 2) * 350, 120.0f + 40 * (i / 2), 330, 40);
    t->TextFrame()->TextRange()->SetText(Words(50));
  }
  std::string path = "/tmp/quillon-render-benchmark.jpg";
  for (auto _ : state) slide->Export(path, "JPG", 720, 540);
  std::remove(path.c_str());
  Application::ResetRunning();
}
BENCHMARK(BM_ExportSlide)->Unit(benchmark::kMillisecond);

// Layout of 10 000 characters in one text frame, made again after each change of its text.
void BM_Layout10000(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  auto t = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 20, 20, 680, 500);
  std::string text = Words(10000);
  auto range = t->TextFrame()->TextRange();
  bool flip = false;
  for (auto _ : state) {
    text[0] = flip ? 'a' : 'b';  // a change, so that the cached layout is not reused
    flip = !flip;
    range->SetText(text);
    benchmark::DoNotOptimize(layout::LayoutOf(*t));
  }
  Application::ResetRunning();
}
BENCHMARK(BM_Layout10000)->Unit(benchmark::kMillisecond);

// The measuring loop of the text conversion: one character at a time in a scratch text box.
void BM_ScratchBoxCharacter(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  auto box = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 1, 1, 100, 100);
  auto range = box->TextFrame()->TextRange();
  const char* letters[] = {"a", "b", "c", "W"};
  int i = 0;
  for (auto _ : state) {
    range->SetText(letters[i++ & 3]);
    benchmark::DoNotOptimize(range->Characters(1)->BoundWidth());
  }
  Application::ResetRunning();
}
BENCHMARK(BM_ScratchBoxCharacter);

}  // namespace
