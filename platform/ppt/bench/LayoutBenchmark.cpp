// The text layout of a text box holding Latin text: paragraphs broken into lines, aligned and
// measured (each iteration lays the text out anew at another width).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"

namespace {

void BM_LayoutLatinText(benchmark::State& state) {
  auto p = ppt::Application::Running()->Presentations()->Add(false);
  auto slide = p->Slides()->Add(1, ppt::ppLayoutBlank);
  auto box = slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 20, 20, 400, 300);
  std::string text;
  for (int para = 0; para < 8; ++para) {
    if (para > 0) text += "\r";
    text += "Paragraph " + std::to_string(para) +
            " holds words of ordinary English text, set in one font, wrapped at the width of its box "
            "and aligned as the paragraph says, as slides usually have it.";
  }
  box->TextFrame()->TextRange()->SetText(text);
  box->TextFrame()->TextRange()->Paragraphs(2, 1)->ParagraphFormat()->SetAlignment(ppt::ppAlignCenter);
  float width = 400;
  int64_t characters = 0;
  for (auto _ : state) {
    width = width == 400 ? 401 : 400;
    box->SetWidth(width);
    auto layout = ppt::layout::LayoutOf(*box);
    benchmark::DoNotOptimize(layout->lines.size());
    characters += static_cast<int64_t>(layout->x.size());
  }
  state.SetItemsProcessed(characters);
  p->Close();
  ppt::Application::ResetRunning();
}
BENCHMARK(BM_LayoutLatinText)->Unit(benchmark::kMicrosecond);

}  // namespace
