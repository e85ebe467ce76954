// Splitting a sound into one block per movie frame.
#include "platform/audio/Audio.h"

#include <algorithm>
#include <optional>

namespace audio {
namespace {

// First sample of block i: i * rate / fps, rounded down.
uint64_t BlockStart(uint64_t i, int rate, int frameRate) {
  // The floor keeps consecutive blocks adjacent, with no gap or overlap. At 22050 Hz and 12 fps,
  // block 1 starts at 1837 (1837.5 rounded down) and block 2 at 3675, so block lengths alternate
  // between 1837 and 1838.
  return i * uint64_t(rate) / uint64_t(frameRate);
}

// Every public entry point below checks this first, which also keeps the divisions by frameRate in
// BlockStart and Header away from zero.
bool ValidFrameRate(int frameRate) { return frameRate >= 1 && frameRate <= kMaxFrameRate; }

std::string FrameRateError(int frameRate) {
  return "frame rate " + std::to_string(frameRate) + " is out of range (1 to " +
         std::to_string(kMaxFrameRate) + ")";
}

// samplesPerFrame is rounded to the nearest sample: 22050 Hz at 12 fps gives (22050 + 6) / 12 =
// 1838. The blocks themselves use the floored starts of BlockStart. Both this value and
// latencySeek are narrowed by plain casts.
StreamHeader Header(int rate, int channels, int frameRate, int latency) {
  StreamHeader h;
  h.sampleRate = rate;
  h.channels = channels;
  h.samplesPerFrame = static_cast<uint16_t>((rate + frameRate / 2) / frameRate);
  h.latencySeek = static_cast<int16_t>(latency);
  return h;
}

}  // namespace

// This is the ceiling of sampleCount × frameRate / sampleRate, so a partial last movie frame still
// gets a block. 22050 samples at 22050 Hz and 12 fps give 12 blocks, and 22051 give 13; a
// nonpositive rate gives 0.
uint32_t StreamBlockCount(uint64_t sampleCount, int sampleRate, int frameRate) {
  if (sampleRate <= 0 || frameRate <= 0) return 0;
  return static_cast<uint32_t>((sampleCount * uint64_t(frameRate) + uint64_t(sampleRate) - 1) /
                               uint64_t(sampleRate));
}

// Each MP3 frame goes, whole and in order, into exactly one block, so joining the blocks' data
// gives the sound's bytes. Boundaries follow BlockStart shifted by the encoder delay, and a block
// may receive no frame at all.
Result<Mp3Stream> SplitMp3Stream(const Mp3Sound& sound, int frameRate) {
  if (!ValidFrameRate(frameRate)) return Result<Mp3Stream>::Fail(FrameRateError(frameRate));
  if (sound.frames.empty() || sound.sampleRate <= 0) {
    return Result<Mp3Stream>::Fail("sound holds no MP3 frames");
  }
  Mp3Stream stream;
  stream.header = Header(sound.sampleRate, sound.channels, frameRate, sound.seekSamples);
  // The count comes from the sound's decoded length, not from how many MP3 frames it has.
  const uint32_t count = StreamBlockCount(sound.sampleCount, sound.sampleRate, frameRate);
  stream.blocks.resize(count);

  // Decoded sample position where each MP3 frame begins.
  std::vector<uint64_t> frameStart(sound.frames.size() + 1, 0);
  for (size_t f = 0; f < sound.frames.size(); ++f) {
    frameStart[f + 1] = frameStart[f] + sound.frames[f].sampleCount;
  }
  // Decoded output begins with seekSamples of delay, so every block boundary is moved that far
  // into the decoded samples.
  const uint64_t delay = static_cast<uint64_t>(sound.seekSamples);
  size_t next = 0;  // first frame not yet in a block
  for (uint32_t i = 0; i < count; ++i) {
    Mp3StreamBlock& block = stream.blocks[i];
    const uint64_t start = BlockStart(i, sound.sampleRate, frameRate) + delay;
    const uint64_t end = BlockStart(i + 1, sound.sampleRate, frameRate) + delay;
    const size_t first = next;
    // The last block takes every remaining frame, including any that decode past the sound's end,
    // so no frame is dropped.
    if (i + 1 == count) {
      next = sound.frames.size();
    } else {
      // Frames that end by the block's end; the frame holding its last samples goes to the
      // next block, whose seekSamples then skips the part already played.
      while (next < sound.frames.size() && frameStart[next + 1] <= end) ++next;
    }
    uint32_t samples = 0;
    for (size_t f = first; f < next; ++f) {
      block.data.insert(block.data.end(), sound.frames[f].bytes.begin(),
                        sound.frames[f].bytes.end());
      samples += sound.frames[f].sampleCount;
    }
    block.frameCount = static_cast<uint32_t>(next - first);
    // The count saturates at 65535 rather than wrapping, because the field holds 16 bits.
    block.sampleCount = static_cast<uint16_t>(std::min<uint32_t>(samples, 0xFFFF));
    // A block that received no frame keeps the seekSamples it was created with.
    if (block.frameCount > 0) {
      // The block's sound begins at `start`, inside or after its first frame.
      const int64_t seek = int64_t(start) - int64_t(frameStart[first]);
      block.seekSamples = static_cast<int16_t>(std::clamp<int64_t>(seek, -32768, 32767));
    }
  }
  return stream;
}

Result<Mp3Stream> LoadMp3Stream(const std::string& path, const SoundSettings& settings,
                                int frameRate) {
  // The frame rate is checked before LoadMp3 runs, so a bad rate fails without decoding or
  // encoding anything.
  if (!ValidFrameRate(frameRate)) return Result<Mp3Stream>::Fail(FrameRateError(frameRate));
  Result<Mp3Sound> sound = LoadMp3(path, settings, true);
  if (!sound) return Result<Mp3Stream>::Fail(sound.error());
  return SplitMp3Stream(sound.value(), frameRate);
}

// Gives the block count without decoding or encoding: it checks the same settings, probes the
// source's length and rate, and scales that length to the MP3 rate.
Result<uint32_t> CountMp3StreamBlocks(const std::string& path, const SoundSettings& settings,
                                      int frameRate) {
  if (!ValidFrameRate(frameRate)) return Result<uint32_t>::Fail(FrameRateError(frameRate));
  const int rate = Mp3Rate(settings);
  if (rate == 0) return Result<uint32_t>::Fail("sample rate code is not one of 0 to 3");
  // Bit rates outside 8 to 320 kbit/s fail here, before the file is opened.
  if (settings.bitRate < 8 || settings.bitRate > 320) {
    return Result<uint32_t>::Fail("bit rate is out of range");
  }
  Result<SourceInfo> info = ProbeFile(path);
  if (!info) return Result<uint32_t>::Fail(info.error());
  // ResampledLength takes the same ceiling as the output total in Resampler::Finish, so this
  // length matches what resampling emits.
  const uint64_t samples = ResampledLength(info->frameCount, info->sampleRate, rate);
  return StreamBlockCount(samples, rate, frameRate);
}

// ---- Uncompressed -------------------------------------------------------------------------

namespace {

// Converts a sound's channels, then its rate, a piece at a time into one Pcm.
class PcmLoader final : public PcmSink {
 public:
  // out takes the target rate and channels up front; the source's layout is only learned in Begin.
  PcmLoader(int rate, int channels) {
    out.sampleRate = rate;
    out.channels = channels;
  }
  // A resampler is made only when the rates differ. It is built with the target channel count
  // because channels are converted before resampling. Returning false refuses sources with other
  // than 1 or 2 channels.
  bool Begin(int sampleRate, int channels) override {
    source = channels;
    if (sampleRate != out.sampleRate) resampler.emplace(sampleRate, out.sampleRate, out.channels);
    return channels >= 1 && channels <= 2;
  }
  // A piece may end partway through a frame, so samples collect in carry and only whole frames
  // pass on. For example, a stereo piece of 5 samples sends 4 and keeps 1 for the next call.
  bool Samples(std::span<const int16_t> samples) override {
    carry.samples.insert(carry.samples.end(), samples.begin(), samples.end());
    const size_t whole = carry.samples.size() / static_cast<size_t>(source) * static_cast<size_t>(source);
    const auto end = carry.samples.begin() + static_cast<std::ptrdiff_t>(whole);
    // The piece's rate stays 0 because only its samples are used after channel conversion.
    Pcm piece{0, source, std::vector<int16_t>(carry.samples.begin(), end)};
    carry.samples.erase(carry.samples.begin(), end);
    piece = ConvertChannels(piece, out.channels);
    if (resampler) {
      resampler->Add(piece.samples, out.samples);
    } else {
      out.samples.insert(out.samples.end(), piece.samples.begin(), piece.samples.end());
    }
    return true;
  }
  // Flushes the resampler's tail and moves the sound out, so it belongs after decoding has ended
  // and is called once.
  Pcm Finish() {
    if (resampler) resampler->Finish(out.samples);
    return std::move(out);
  }

 private:
  Pcm out;
  Pcm carry;
  // Starting at 1 keeps the division in Samples from being by zero.
  int source = 1;
  std::optional<Resampler> resampler;
};

}  // namespace

// The rate code and channel count are checked before any decoding. The loader is then handed to
// DecodeFileTo as its sink and is finished only if decoding succeeds.
Result<Pcm> LoadPcm(const std::string& path, int sampleRateCode, int channels) {
  const int rate = RateForCode(sampleRateCode);
  if (rate == 0) return Result<Pcm>::Fail("sample rate code is not one of 0 to 3");
  if (channels < 1 || channels > 2) return Result<Pcm>::Fail("channels must be 1 or 2");
  PcmLoader loader(rate, channels);
  Result<SourceInfo> info = DecodeFileTo(path, loader);
  if (!info) return Result<Pcm>::Fail(info.error());
  return loader.Finish();
}

// Two bytes per sample, low byte first: -2 becomes 0xFE, 0xFF.
std::vector<uint8_t> ToPcm16LE(const Pcm& pcm) {
  std::vector<uint8_t> out(pcm.samples.size() * 2);
  for (size_t i = 0; i < pcm.samples.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(pcm.samples[i]);
    out[2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

// Keeps the high byte and offsets it by 128 into unsigned 8 bits: 0 becomes 128, 32767 becomes 255
// and -32768 becomes 0.
std::vector<uint8_t> ToPcm8(const Pcm& pcm) {
  std::vector<uint8_t> out(pcm.samples.size());
  for (size_t i = 0; i < pcm.samples.size(); ++i) {
    out[i] = static_cast<uint8_t>((pcm.samples[i] >> 8) + 128);
  }
  return out;
}

// Cuts the samples at BlockStart boundaries into 16-bit little-endian blocks. The latency is 0
// because these samples carry no encoder delay.
Result<PcmStream> SplitPcmStream(const Pcm& pcm, int frameRate) {
  if (!ValidFrameRate(frameRate)) return Result<PcmStream>::Fail(FrameRateError(frameRate));
  if (pcm.FrameCount() == 0 || pcm.sampleRate <= 0) {
    return Result<PcmStream>::Fail("sound holds no samples");
  }
  PcmStream stream;
  stream.header = Header(pcm.sampleRate, pcm.channels, frameRate, 0);
  const uint64_t total = pcm.FrameCount();
  const uint32_t count = StreamBlockCount(total, pcm.sampleRate, frameRate);
  stream.blocks.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t start = BlockStart(i, pcm.sampleRate, frameRate);
    // The last block is cut at the sound's end. At 5512 Hz and 12 fps, block 0 holds 459 frames,
    // and the final block holds only what remains.
    const uint64_t end = std::min(total, BlockStart(i + 1, pcm.sampleRate, frameRate));
    PcmStreamBlock& block = stream.blocks[i];
    block.sampleCount = static_cast<uint16_t>(end - start);
    block.data.reserve(static_cast<size_t>(end - start) * pcm.channels * 2);
    // The bounds are in interleaved samples, so each block carries every channel of its frames.
    for (uint64_t s = start * pcm.channels; s < end * pcm.channels; ++s) {
      const uint16_t v = static_cast<uint16_t>(pcm.samples[s]);
      block.data.push_back(static_cast<uint8_t>(v & 0xFF));
      block.data.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return stream;
}

// Gives the count SplitPcmStream would reach after LoadPcm, from a probe alone. Channels play no
// part because blocks count frames.
Result<uint32_t> CountPcmStreamBlocks(const std::string& path, int sampleRateCode,
                                      int frameRate) {
  if (!ValidFrameRate(frameRate)) return Result<uint32_t>::Fail(FrameRateError(frameRate));
  const int rate = RateForCode(sampleRateCode);
  if (rate == 0) return Result<uint32_t>::Fail("sample rate code is not one of 0 to 3");
  Result<SourceInfo> info = ProbeFile(path);
  if (!info) return Result<uint32_t>::Fail(info.error());
  return StreamBlockCount(ResampledLength(info->frameCount, info->sampleRate, rate), rate,
                          frameRate);
}

}  // namespace audio
