#include "platform/fonts/FontService.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measuring the text of a large presentation: 10 000 characters in one face.
void BM_Measure10000Characters(benchmark::State& state) {
  auto face = fonts::FontService::Instance().Match("Arial");
  std::string text;
  while (text.size() < 10000) text += "The quick brown fox jumps over the lazy dog. ";
  text.resize(10000);
  for (auto _ : state) benchmark::DoNotOptimize(face->Measure(std::string_view(text), 18));
}
BENCHMARK(BM_Measure10000Characters);

// One advance at a time, as a layout that measures character by character does.
void BM_Advance10000Characters(benchmark::State& state) {
  auto face = fonts::FontService::Instance().Match("Times New Roman", true, false);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < 10000; ++i) sum += face->Advance(U'a' + static_cast<char32_t>(i % 26), 12);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Advance10000Characters);

}  // namespace
