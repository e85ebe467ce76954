// Text and sound into a movie: 10 000 text records (with their fonts) written as one movie, and
// a 10-minute sound encoded into a stream of one block per frame. The stream reports how many
// times faster than real time it encodes ("x_realtime"; the target is at least 50).
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SoundFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Dir() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / "swf-text-sound-benchmark";
  fs::create_directories(dir);
  return dir;
}

// 10 000 lines of 30 characters in three faces, 20 to a frame, as a slide's text runs arrive.
void BM_TenThousandTextRecords(benchmark::State& state) {
  const fs::path out = Dir() / "text.swf";
  const char16_t* lines[] = {u"The quick brown fox jumps over", u"Quarterly results: 12% growth",
                             u"\u00c9t\u00e9 \u2013 na\u00efve caf\u00e9 r\u00e9sum\u00e9 d\u00e9j\u00e0 vu!"};
  const char* families[] = {"Liberation Sans", "Liberation Serif", "DejaVu Sans"};
  std::vector<swf::AdvanceEntry> advances(31, swf::AdvanceEntry{180, 0});
  advances.back() = {};
  for (auto _ : state) {
    const int32_t movie = swf::CreateMovie(-1);
    for (int i = 0; i < 10000; ++i) {
      const int k = i % 3;
      const int32_t id = swf::AddText3(movie, lines[k], families[k], 12 + i % 20, 20, 10 + (i % 20) * 25,
                                       0x202020 * k, 255, 0, i % 7 == 0, 0, i % 2 ? 700 : 400, 0,
                                       advances);
      swf::PlaceObject(movie, id, 1 + i % 20);
      if (i % 20 == 19) swf::NewFrame(movie);
    }
    swf::WriteMovie(movie, out.string(), 720, 540, 12);
    swf::DeleteMovie(movie);
  }
  state.counters["records_per_s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["file_kB"] = static_cast<double>(fs::file_size(out)) / 1024;
}
BENCHMARK(BM_TenThousandTextRecords)->Unit(benchmark::kMillisecond);

// A 10-minute WAV streamed at 12 frames a second: args are the WAV's rate, its channels, and
// the stream's rate code and bit rate.
void BM_TenMinuteStream(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
  const fs::path wav = Dir() / ("ten-minutes-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
  if (!fs::exists(wav)) swf::test::WriteBytesTo(wav.string(), swf::test::SineWav(rate, channels, 16, 600.0, 330));
  swf::SoundRecord record;
  record.FileName = wav.string();
  record.FrameRate = 12;
  record.SampleRate = static_cast<int32_t>(state.range(2));
  record.BitRate = static_cast<int32_t>(state.range(3));
  int blocks = 0;
  for (auto _ : state) {
    const int32_t movie = swf::CreateMovie(-1);
    const int32_t stream = swf::AddMP3SoundStreamHeader(movie, record);
    if (stream == 0) {
      state.SkipWithError("the stream could not be made");
      break;
    }
    blocks = 0;
    while (swf::AddMP3SoundStreamBlock(movie, stream) != 0) {
      ++blocks;
      swf::NewFrame(movie);
    }
    swf::DeleteMovie(movie);
  }
  state.counters["blocks"] = blocks;
  state.counters["x_realtime"] = benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenMinuteStream)
    ->Args({22050, 1, 2, 16})   // the engine's default settings
    ->Args({44100, 2, 3, 128})  // CD sound at the highest settings
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
