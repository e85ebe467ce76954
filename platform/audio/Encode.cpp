// MP3 encoding with libmp3lame, cut into frames.
#include "platform/audio/Audio.h"
#include "platform/audio/MpegHeader.h"

#include <lame/lame.h>

#include <algorithm>

namespace audio {
namespace {

// The delay every MPEG layer 3 decoder adds (its synthesis filter bank), in samples.
constexpr int kDecoderDelay = 529;
constexpr int kChunkFrames = 1152 * 16;

}  // namespace

int RateForCode(int code) {
  switch (code) {
    case 0: return 5512;
    case 1: return 11025;
    case 2: return 22050;
    case 3: return 44100;
    default: return 0;
  }
}

int CodeForRate(int rate) {
  for (int code = 0; code <= 3; ++code) {
    if (RateForCode(code) == rate) return code;
  }
  return -1;
}

int Mp3Rate(const SoundSettings& settings) {
  const int rate = RateForCode(settings.sampleRateCode);
  return rate == 5512 ? 11025 : rate;
}

int Mp3Channels(int sourceChannels, const SoundSettings& settings) {
  return sourceChannels == 1 || settings.stereoMode == 3 ? 1 : 2;
}

Result<Mp3Sound> EncodeMp3(const Pcm& source, const SoundSettings& settings, bool forStream) {
  const int rate = Mp3Rate(settings);
  if (rate == 0) {
    return Result<Mp3Sound>::Fail("sample rate code " + std::to_string(settings.sampleRateCode) +
                                  " is not one of 0 to 3");
  }
  if (settings.bitRate < 8 || settings.bitRate > 320) {
    return Result<Mp3Sound>::Fail("bit rate " + std::to_string(settings.bitRate) +
                                  " kbit/s is out of range");
  }
  if (source.channels < 1 || source.channels > 2 || source.FrameCount() == 0) {
    return Result<Mp3Sound>::Fail("sound holds no samples");
  }
  const int channels = Mp3Channels(source.channels, settings);
  // Converted copies only where the source differs from what is encoded.
  Pcm converted, resampled;
  const Pcm* input = &source;
  if (input->channels != channels) input = &(converted = ConvertChannels(*input, channels));
  if (input->sampleRate != rate) {
    input = &(resampled = Resample(*input, rate));
    converted = Pcm();  // what was resampled is no longer needed
  }
  const Pcm& pcm = *input;

  lame_t lame = lame_init();
  if (!lame) return Result<Mp3Sound>::Fail("MP3 encoder could not start");
  struct Closer {
    lame_t l;
    ~Closer() { lame_close(l); }
  } closer{lame};
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1              ? MONO
                      : settings.stereoMode == 1 ? JOINT_STEREO
                                                 : STEREO);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, settings.bitRate);
  lame_set_quality(lame, settings.highQuality ? 3 : 5);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  lame_set_disable_reservoir(lame, forStream ? 1 : 0);
  if (lame_init_params(lame) < 0) return Result<Mp3Sound>::Fail("MP3 encoder refused the settings");

  std::vector<uint8_t> stream;
  std::vector<unsigned char> buffer(kChunkFrames * 5 / 4 + 7200);
  const uint64_t frames = pcm.FrameCount();
  std::vector<int16_t> mono;
  for (uint64_t at = 0; at < frames; at += kChunkFrames) {
    const int n = static_cast<int>(std::min<uint64_t>(kChunkFrames, frames - at));
    const int16_t* p = pcm.samples.data() + at * channels;
    const int written =
        channels == 2
            ? lame_encode_buffer_interleaved(lame, const_cast<short*>(p), n, buffer.data(),
                                             static_cast<int>(buffer.size()))
            : lame_encode_buffer(lame, p, p, n, buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0) return Result<Mp3Sound>::Fail("MP3 encoding failed");
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + written);
  }
  const int tail = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0) return Result<Mp3Sound>::Fail("MP3 encoding failed");
  stream.insert(stream.end(), buffer.begin(), buffer.begin() + tail);

  Mp3Sound sound;
  sound.sampleRate = lame_get_out_samplerate(lame);
  sound.channels = channels;
  sound.sampleCount = frames;
  sound.seekSamples = lame_get_encoder_delay(lame) + kDecoderDelay;
  std::span<const uint8_t> rest(stream);
  while (!rest.empty()) {
    std::optional<MpegHeader> h = ParseMpegHeader(rest);
    if (!h || h->frameBytes > rest.size()) {
      return Result<Mp3Sound>::Fail("MP3 encoder wrote a damaged frame");
    }
    sound.frames.push_back({std::vector<uint8_t>(rest.begin(), rest.begin() + h->frameBytes),
                            h->sampleCount});
    rest = rest.subspan(h->frameBytes);
  }
  if (sound.frames.empty()) return Result<Mp3Sound>::Fail("MP3 encoder wrote no frames");
  return sound;
}

Result<Mp3Sound> LoadMp3(const std::string& path, const SoundSettings& settings, bool forStream) {
  Result<Pcm> pcm = DecodeFile(path);
  if (!pcm) return Result<Mp3Sound>::Fail(pcm.error());
  return EncodeMp3(pcm.value(), settings, forStream);
}

}  // namespace audio
