#include "platform/audio/Audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <numbers>

namespace {

// Ten minutes of 44.1 kHz stereo: a chord with a slow tremolo and a little noise.
const audio::Pcm& TenMinutes() {
  static const audio::Pcm pcm = [] {
    audio::Pcm p;
    p.sampleRate = 44100;
    p.channels = 2;
    const size_t frames = size_t(600) * 44100;
    p.samples.resize(frames * 2);
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
      const double t = double(i) / 44100;
      const double v = 0.25 * std::sin(2 * std::numbers::pi * 220 * t) +
                       0.15 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                       0.1 * std::sin(2 * std::numbers::pi * 329.6 * t) * std::sin(t);
      noise = noise * 1664525u + 1013904223u;
      const double n = (double(noise >> 16) / 65536.0 - 0.5) * 0.02;
      p.samples[2 * i] = int16_t(std::lround((v + n) * 32767));
      p.samples[2 * i + 1] = int16_t(std::lround((v - n) * 32767));
    }
    return p;
  }();
  return pcm;
}

// Encoding and splitting a 10-minute stream with the default sound settings (22050 Hz,
// 16 kbit/s, joint stereo, high quality) at 12 frames a second.
void BM_EncodeTenMinuteStream(benchmark::State& state) {
  const audio::Pcm& pcm = TenMinutes();
  const audio::SoundSettings settings{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1, true};
  for (auto _ : state) {
    auto sound = audio::EncodeMp3(pcm, settings, true);
    auto stream = audio::SplitMp3Stream(sound.value(), 12);
    benchmark::DoNotOptimize(stream.value().blocks.size());
  }
  // Seconds of sound per second of work.
  state.counters["x_real_time"] = benchmark::Counter(
      pcm.Duration() * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeTenMinuteStream)->Args({2, 16})->Args({3, 128})->Unit(benchmark::kMillisecond)
    ->Iterations(1);


// A file in the temporary folder, removed when the program ends.
struct TempFile {
  std::string path;
  TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ~TempFile() { std::remove(path.c_str()); }
};

// A 10-minute WAV file of TenMinutes.
const TempFile& TenMinuteWav() {
  static const TempFile wav = [] {
    const audio::Pcm& pcm = TenMinutes();
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                              'd', 'a', 't', 'a'};
    const uint32_t size = uint32_t(pcm.samples.size() * 2);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(size >> (8 * i)));
    const auto data = audio::ToPcm16LE(pcm);
    b.insert(b.end(), data.begin(), data.end());
    return TempFile("bench-10min.wav", b);
  }();
  return wav;
}

// The same sound as a 128 kbit/s MP3 file.
const TempFile& TenMinuteMp3() {
  static const TempFile mp3 = [] {
    const auto sound = audio::EncodeMp3(TenMinutes(), {3, 128, 1, true}).value();
    std::vector<uint8_t> b;
    for (const auto& f : sound.frames) b.insert(b.end(), f.bytes.begin(), f.bytes.end());
    return TempFile("bench-10min.mp3", b);
  }();
  return mp3;
}

// The frame plan's question, "how many blocks?", for a 10-minute WAV file and for the same
// sound as a 128 kbit/s MP3 file.
void BM_CountTenMinuteBlocks(benchmark::State& state) {
  const TempFile& wav = TenMinuteWav();
  const TempFile& mp3 = TenMinuteMp3();
  const std::string& path = state.range(0) ? mp3.path : wav.path;
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::CountMp3StreamBlocks(path, {}, 12).value());
  }
}
BENCHMARK(BM_CountTenMinuteBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


// A value of the process's status, in bytes.
uint64_t Status(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) << 10;
  return 0;
}

// A 10-minute WAV file (106 MB), and the 128 kbit/s MP3 file of it, made a stream as a movie's
// narration is: the time, and the most memory held beyond what the process held before (VmHWM;
// the sound is read a piece at a time).
void BM_StreamTenMinuteFile(benchmark::State& state) {
  const TempFile& file = state.range(0) ? TenMinuteMp3() : TenMinuteWav();
  double growth = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = Status("VmRSS:");
    auto stream = audio::LoadMp3Stream(file.path, {}, 12);
    benchmark::DoNotOptimize(stream.value().blocks.size());
    growth = double(Status("VmHWM:") - std::min(Status("VmHWM:"), before));
  }
  state.counters["x_real_time"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_growth_MB"] = growth / double(1 << 20);
}
BENCHMARK(BM_StreamTenMinuteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
