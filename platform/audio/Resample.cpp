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
Pcm Resample(const Pcm& in, int rate) {
  if (in.sampleRate == rate || rate <= 0 || in.sampleRate <= 0 || in.channels < 1) return in;
  const int64_t from = in.sampleRate, to = rate;
  const int64_t g = std::gcd(from, to);
  const int64_t step = from / g, denominator = to / g;  // position = j * step / denominator
  const int64_t phases = std::min(denominator, kMaxPhases);
  const double cutoff = std::min(1.0, double(to) / double(from));
  const double halfWidth = kZeroCrossings / cutoff;  // in source samples
  const int reach = static_cast<int>(std::ceil(halfWidth));
  const int taps = 2 * reach;  // source samples base - reach + 1 .. base + reach

  std::vector<float> kernels(static_cast<size_t>(phases) * taps);
  for (int64_t p = 0; p < phases; ++p) {
    const double frac = double(p) / double(phases);
    float* k = &kernels[static_cast<size_t>(p) * taps];
    double sum = 0;
    for (int t = 0; t < taps; ++t) {
      const double x = (t - reach + 1) - frac;  // distance from the output position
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

  const int channels = in.channels;
  const int64_t inFrames = static_cast<int64_t>(in.FrameCount());
  const uint64_t outFrames = ResampledLength(static_cast<uint64_t>(inFrames), in.sampleRate, rate);
  Pcm out;
  out.sampleRate = rate;
  out.channels = channels;
  out.samples.resize(static_cast<size_t>(outFrames) * channels);
  // Each channel as floats with `taps` zeros on either side, so the kernel never needs an
  // edge test: a window of it at a time, so that a long sound is not held again as floats.
  constexpr int64_t kWindow = int64_t{1} << 16;  // source frames a window holds beyond its taps
  std::vector<float> padded(static_cast<size_t>(kWindow + 4 * taps));
  int64_t padStart = 0, padEnd = 0;  // the padded positions the window holds, [start, end)
  auto window = [&](int c, int64_t at) {
    padStart = at;
    padEnd = std::min<int64_t>(at + static_cast<int64_t>(padded.size()), inFrames + 2 * taps);
    for (int64_t p = padStart; p < padEnd; ++p) {
      const int64_t i = p - taps;
      padded[static_cast<size_t>(p - padStart)] =
          i >= 0 && i < inFrames ? static_cast<float>(in.samples[static_cast<size_t>(i * channels + c)]) : 0.0f;
    }
  };
  for (int c = 0; c < channels; ++c) {
    window(c, 0);
    for (uint64_t j = 0; j < outFrames; ++j) {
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
      const float* k = &kernels[static_cast<size_t>(phase) * taps];
      const int64_t first = base - reach + 1 + taps;
      if (first < padStart || first + taps > padEnd) window(c, first);
      const float* x = &padded[static_cast<size_t>(first - padStart)];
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
      out.samples[static_cast<size_t>(j) * channels + c] = Clamp16((a0 + a1) + (a2 + a3));
    }
  }
  return out;
}

}  // namespace audio
