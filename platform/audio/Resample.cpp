// Channel conversion and band-limited resampling.
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace audio {
namespace {

constexpr int kZeroCrossings = 12;  // kernel half-width, in periods of the lower rate
constexpr int64_t kMaxPhases = 4096;

int16_t Clamp16(double v) {
  const long r = std::lround(v);
  return static_cast<int16_t>(std::clamp<long>(r, -32768, 32767));
}

}  // namespace

uint64_t ResampledLength(uint64_t frames, int fromRate, int toRate) {
  if (fromRate <= 0 || toRate <= 0) return 0;
  return (frames * uint64_t(toRate) + uint64_t(fromRate) - 1) / uint64_t(fromRate);
}

Pcm ConvertChannels(const Pcm& in, int channels) {
  if (in.channels == channels || in.channels < 1 || channels < 1 || channels > 2) return in;
  Pcm out;
  out.sampleRate = in.sampleRate;
  out.channels = channels;
  const size_t frames = static_cast<size_t>(in.FrameCount());
  out.samples.resize(frames * channels);
  if (channels == 1) {
    for (size_t i = 0; i < frames; ++i) {
      out.samples[i] = int16_t((int(in.samples[2 * i]) + int(in.samples[2 * i + 1])) >> 1);
    }
  } else {
    for (size_t i = 0; i < frames; ++i) out.samples[2 * i] = out.samples[2 * i + 1] = in.samples[i];
  }
  return out;
}

// Output frame j is the source at position j * from / to. The fractional part of that
// position takes one of `phases` values (exact when to / gcd(from, to) is small enough), and
// each phase has its own precomputed kernel: a sinc cut off at the lower rate's Nyquist
// frequency under a Blackman window, normalised to unit gain.
//
// Each channel is kept as floats of the source with `taps` zeros before it (and zeros after it
// once it has ended), so the kernel never needs an edge test; only the window that the next
// outputs reach is held.
struct Resampler::State {
  int channels = 1;
  int64_t step = 1, denominator = 1, phases = 1;
  int reach = 0, taps = 0;
  std::vector<float> kernels;
  std::vector<std::vector<float>> history;  // per channel, padded positions [start, start + size)
  int64_t start = 0;
  int64_t received = 0;  // source frames taken
  uint64_t next = 0;     // the next output frame
  bool passThrough = false;

  // Where output j's kernel starts in the padded source, and its kernel.
  int64_t First(uint64_t j, const float** kernel) const {
    const int64_t num = static_cast<int64_t>(j) * step;
    int64_t base = num / denominator;
    int64_t phase = num % denominator;
    if (phases != denominator) {
      phase = (phase * phases + denominator / 2) / denominator;
      if (phase == phases) {
        phase = 0;
        ++base;
      }
    }
    *kernel = &kernels[static_cast<size_t>(phase) * taps];
    return base - reach + 1 + taps;
  }

  // Output frames up to `limit`, while the source they reach is held (or, when ended, known).
  void Emit(uint64_t limit, bool ended, std::vector<int16_t>& out) {
    for (; next < limit; ++next) {
      const float* k = nullptr;
      const int64_t first = First(next, &k);
      if (!ended && first > received) break;
      for (int c = 0; c < channels; ++c) {
        std::vector<float>& h = history[static_cast<size_t>(c)];
        const int64_t need = first + taps - start;
        if (need > static_cast<int64_t>(h.size())) h.resize(static_cast<size_t>(need), 0.0f);
        const float* x = &h[static_cast<size_t>(first - start)];
        // Four running sums in a fixed order: fast, and the same result on every run.
        float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        int t = 0;
        for (; t + 4 <= taps; t += 4) {
          a0 += k[t] * x[t];
          a1 += k[t + 1] * x[t + 1];
          a2 += k[t + 2] * x[t + 2];
          a3 += k[t + 3] * x[t + 3];
        }
        for (; t < taps; ++t) a0 += k[t] * x[t];
        out.push_back(Clamp16((a0 + a1) + (a2 + a3)));
      }
    }
    // Drops what no later output reaches, in large steps.
    const float* k = nullptr;
    const int64_t keep = std::min<int64_t>(First(next, &k), start + static_cast<int64_t>(history[0].size()));
    if (keep - start >= (int64_t{1} << 15)) {
      for (auto& h : history) h.erase(h.begin(), h.begin() + (keep - start));
      start = keep;
    }
  }
};

Resampler::Resampler(int fromRate, int toRate, int channels) : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.channels = std::clamp(channels, 1, 2);
  s.history.resize(static_cast<size_t>(s.channels));
  s.passThrough = fromRate == toRate || fromRate <= 0 || toRate <= 0;
  if (s.passThrough) return;
  const int64_t from = fromRate, to = toRate;
  const int64_t g = std::gcd(from, to);
  s.step = from / g;
  s.denominator = to / g;  // position = j * step / denominator
  s.phases = std::min(s.denominator, kMaxPhases);
  const double cutoff = std::min(1.0, double(to) / double(from));
  const double halfWidth = kZeroCrossings / cutoff;  // in source samples
  s.reach = static_cast<int>(std::ceil(halfWidth));
  s.taps = 2 * s.reach;  // source samples base - reach + 1 .. base + reach
  const int taps = s.taps;
  s.kernels.resize(static_cast<size_t>(s.phases) * taps);
  for (int64_t p = 0; p < s.phases; ++p) {
    const double frac = double(p) / double(s.phases);
    float* k = &s.kernels[static_cast<size_t>(p) * taps];
    double sum = 0;
    for (int t = 0; t < taps; ++t) {
      const double x = (t - s.reach + 1) - frac;  // distance from the output position
      double w = 0;
      if (std::abs(x) < halfWidth) {
        const double arg = std::numbers::pi * cutoff * x;
        const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
        const double u = x / halfWidth;
        const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * u) +
                              0.08 * std::cos(2 * std::numbers::pi * u);
        w = sinc * window;
      }
      k[t] = static_cast<float>(w);
      sum += w;
    }
    for (int t = 0; t < taps; ++t) k[t] = static_cast<float>(k[t] / sum);
  }
  for (auto& h : s.history) h.assign(static_cast<size_t>(taps), 0.0f);
}

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

void Resampler::Add(std::span<const int16_t> samples, std::vector<int16_t>& out) {
  State& s = *s_;
  const size_t frames = samples.size() / static_cast<size_t>(s.channels);
  if (s.passThrough) {
    out.insert(out.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames * s.channels));
    return;
  }
  for (int c = 0; c < s.channels; ++c) {
    std::vector<float>& h = s.history[static_cast<size_t>(c)];
    // Positions past the source taken so far may hold the zeros of an output's reach.
    h.resize(static_cast<size_t>(s.received + s.taps - s.start));
    for (size_t i = 0; i < frames; ++i) h.push_back(static_cast<float>(samples[i * s.channels + c]));
  }
  s.received += static_cast<int64_t>(frames);
  s.Emit(UINT64_MAX, false, out);
}

void Resampler::Finish(std::vector<int16_t>& out) {
  State& s = *s_;
  if (s.passThrough) return;
  for (auto& h : s.history) h.resize(static_cast<size_t>(s.received + s.taps - s.start));
  const uint64_t total = (static_cast<uint64_t>(s.received) * uint64_t(s.denominator) + uint64_t(s.step) - 1) /
                         uint64_t(s.step);
  s.Emit(total, true, out);
}

Pcm Resample(const Pcm& in, int rate) {
  if (in.sampleRate == rate || rate <= 0 || in.sampleRate <= 0 || in.channels < 1) return in;
  Pcm out;
  out.sampleRate = rate;
  out.channels = in.channels;
  out.samples.reserve(static_cast<size_t>(ResampledLength(in.FrameCount(), in.sampleRate, rate)) * in.channels);
  Resampler resampler(in.sampleRate, rate, in.channels);
  const std::span<const int16_t> all = std::span<const int16_t>(in.samples).first(
      static_cast<size_t>(in.FrameCount()) * static_cast<size_t>(in.channels));
  const size_t piece = size_t{1} << 16;  // source samples a time, whole frames
  for (size_t at = 0; at < all.size(); at += piece)
    resampler.Add(all.subspan(at, std::min(piece, all.size() - at)), out.samples);
  resampler.Finish(out.samples);
  return out;
}

}  // namespace audio
