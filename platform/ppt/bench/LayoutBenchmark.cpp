// The text layout of a text box: paragraphs broken into lines, aligned and measured (each
// iteration lays the text out anew at another width); Latin text, and text the shaper sets.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"

namespace {

// Lays out eight paragraphs, each its number between `before` and `after`, anew at another
// width each iteration.
void LayOut(benchmark::State& state, const std::string& before, const std::string& after, bool rightToLeft) {
  // One blank slide holds a single 400 by 300 text box at (20, 20). Every iteration lays out this
  // box.
  auto p = ppt::Application::Running()->Presentations()->Add(false);
  auto slide = p->Slides()->Add(1, ppt::ppLayoutBlank);
  auto box = slide->Shapes()->AddTextbox(ppt::msoTextOrientationHorizontal, 20, 20, 400, 300);
  std::string text;
  for (int para = 0; para < 8; ++para) {
    // A "\r" ends each paragraph but the last, so the eight paragraphs are joined by seven
    // separators. Build splits paragraphs at this character.
    if (para > 0) text += "\r";
    text += before + std::to_string(para) + after;
  }
  box->TextFrame()->TextRange()->SetText(text);
  // One paragraph is centred while the rest keep their alignment, so the alignment pass computes a
  // non-zero shift for some lines.
  box->TextFrame()->TextRange()->Paragraphs(2, 1)->ParagraphFormat()->SetAlignment(ppt::ppAlignCenter);
  // The direction is set on the format of the whole range, so every paragraph is right to left.
  // This makes Build compute bidirectional levels and mirror the lines.
  if (rightToLeft) box->TextFrame()->TextRange()->ParagraphFormat()->SetTextDirection(ppt::ppDirectionRightToLeft);
  float width = 400;
  int64_t characters = 0;
  for (auto _ : state) {
    // The width alternates between 400 and 401. Each call therefore finds the shape at a size
    // other than the one its last layout was given at, and the cache cannot take the shape's own
    // entry.
    width = width == 400 ? 401 : 400;
    box->SetWidth(width);
    auto layout = ppt::layout::LayoutOf(*box);
    benchmark::DoNotOptimize(layout->lines.size());
    // Build sizes x to the number of characters, so items per second counts characters laid out.
    characters += static_cast<int64_t>(layout->x.size());
  }
  state.SetItemsProcessed(characters);
  // The presentation is closed and the running application reset only after timing ends.
  p->Close();
  ppt::Application::ResetRunning();
}

void BM_LayoutLatinText(benchmark::State& state) {
  // The paragraphs are plain left-to-right text in a single font, so no shaping and no reordering
  // take place.
  LayOut(state, "Paragraph ",
         " holds words of ordinary English text, set in one font, wrapped at the width of its box "
         "and aligned as the paragraph says, as slides usually have it.",
         false);
}
BENCHMARK(BM_LayoutLatinText)->Unit(benchmark::kMicrosecond);

// Text that the shaper sets: pointed Arabic (right to left) and Devanagari.
void BM_LayoutArabicText(benchmark::State& state) {
  // Each paragraph is its number, a space and the Arabic text, with the paragraph direction set to
  // right to left.
  LayOut(state, "", " "
         "\xD9\x85\xD9\x8E\xD8\xB1\xD9\x92\xD8\xAD\xD9\x8E\xD8\xA8\xD9\x8B\xD8\xA7 "
         "\xD8\xA8\xD9\x90\xD8\xA7\xD9\x84\xD9\x92\xD8\xB9\xD9\x8E\xD8\xA7\xD9\x84\xD9\x8E\xD9\x85\xD9\x90 "
         "\xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A "
         "\xD9\x84\xD9\x84\xD8\xAA\xD8\xAC\xD8\xB1\xD8\xA8\xD8\xA9 \xD9\x81\xD9\x8A "
         "\xD8\xB3\xD8\xB7\xD9\x88\xD8\xB1 \xD9\x83\xD8\xAB\xD9\x8A\xD8\xB1\xD8\xA9 "
         "\xD9\x85\xD9\x86 \xD8\xA7\xD9\x84\xD9\x86\xD8\xB5 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
         true);
}
BENCHMARK(BM_LayoutArabicText)->Unit(benchmark::kMicrosecond);

void BM_LayoutDevanagariText(benchmark::State& state) {
  // The paragraph direction stays left to right, but the script still goes through the shaper.
  LayOut(state, "", " "
         "\xE0\xA4\xAF\xE0\xA4\xB9 \xE0\xA4\xAA\xE0\xA4\xB0\xE0\xA5\x80\xE0\xA4\x95\xE0\xA5\x8D"
         "\xE0\xA4\xB7\xE0\xA4\xA3 \xE0\xA4\x95\xE0\xA5\x87 \xE0\xA4\xB2\xE0\xA4\xBF\xE0\xA4\x8F "
         "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
         "\xE0\xA4\xAA\xE0\xA4\xBE\xE0\xA4\xA0 \xE0\xA4\xB9\xE0\xA5\x88, \xE0\xA4\x9C\xE0\xA5\x8B "
         "\xE0\xA4\x95\xE0\xA4\x88 \xE0\xA4\xAA\xE0\xA4\x82\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xA4"
         "\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA5\x8B\xE0\xA4\x82 \xE0\xA4\xAE\xE0\xA5\x87\xE0\xA4\x82 "
         "\xE0\xA4\xAC\xE0\xA4\x82\xE0\xA4\x9F\xE0\xA4\xA4\xE0\xA4\xBE \xE0\xA4\xB9\xE0\xA5\x88\xE0\xA5\xA4",
         false);
}
BENCHMARK(BM_LayoutDevanagariText)->Unit(benchmark::kMicrosecond);

}  // namespace
