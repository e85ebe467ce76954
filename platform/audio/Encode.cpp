// MP3 encoding with libmp3lame, cut into frames.
#include "platform/audio/Audio.h"
#include "platform/audio/MpegHeader.h"

#include <lame/lame.h>

#include <algorithm>
#include <optional>

namespace audio {
namespace {

// The delay every MPEG layer 3 decoder adds (its synthesis filter bank), in samples.
constexpr int kDecoderDelay = 529;
// These are the frames handed to each encoder call. With 1152 samples per MPEG-1 layer 3 frame
// this is 16 frames' worth, or 18432 sample frames, and it sizes State::buffer to 18432 * 5 / 4 +
// 7200 = 30240 bytes.
constexpr int kChunkFrames = 1152 * 16;

}  // namespace

// Codes 0 to 3 map to the four rates. Any other code gives 0, which Begin, through Mp3Rate, takes
// as invalid.
int RateForCode(int code) {
  switch (code) {
    case 0: return 5512;
    case 1: return 11025;
    case 2: return 22050;
    case 3: return 44100;
    default: return 0;
  }
}

// This is the inverse of RateForCode: a rate outside the four, such as 48000, gives -1.
int CodeForRate(int rate) {
  for (int code = 0; code <= 3; ++code) {
    if (RateForCode(code) == rate) return code;
  }
  return -1;
}

// Code 0 is encoded at 11025, since 5512 is no MPEG audio rate. An invalid code still gives 0.
int Mp3Rate(const SoundSettings& settings) {
  const int rate = RateForCode(settings.sampleRateCode);
  return rate == 5512 ? 11025 : rate;
}

// A mono source, or stereoMode 3, gives mono output; every other case gives two channels.
int Mp3Channels(int sourceChannels, const SoundSettings& settings) {
  return sourceChannels == 1 || settings.stereoMode == 3 ? 1 : 2;
}

namespace {

// Interleaved frames of `from` channels as `to` channels, appended to `out`: mono to stereo
// repeats the channel, stereo to mono takes the mean, as ConvertChannels does.
void AppendChannels(std::span<const int16_t> in, int from, int to, std::vector<int16_t>& out) {
  // A trailing part frame is dropped: 5 stereo samples make 2 frames, so 4 samples are copied.
  // Stereo to mono shifts the sum right, so -3 and 0 give -2.
  const size_t frames = in.size() / static_cast<size_t>(from);
  if (from == to) {
    out.insert(out.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frames * from));
  } else if (to == 1) {
    for (size_t i = 0; i < frames; ++i) out.push_back(int16_t((int(in[2 * i]) + int(in[2 * i + 1])) >> 1));
  } else {
    for (size_t i = 0; i < frames; ++i) out.insert(out.end(), 2, in[i]);
  }
}

}  // namespace

// This is everything one encoding keeps between calls. Samples flow from carry through scratch and
// the optional resampler into chunk. Drain hands chunk to lame in runs, the bytes lame writes
// collect in pending, and Cut moves each complete frame into sound.
struct Mp3Encoder::State {
  lame_t lame = nullptr;
  int sourceChannels = 0, firstChannels = 0, channels = 0, rate = 0;
  std::optional<Resampler> resampler;
  std::vector<int16_t> carry;      // a sample frame a piece ended inside
  std::vector<int16_t> scratch[2];  // the piece converted
  std::vector<int16_t> chunk;      // what the encoder takes next, up to kChunkFrames
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kChunkFrames * 5 / 4 + 7200);
  std::vector<uint8_t> pending;    // encoded bytes not yet cut into frames
  Mp3Sound sound;

  // lame stays null when Begin fails before or at lame_init, so it is closed only if it was
  // opened.
  ~State() {
    if (lame) lame_close(lame);
  }

  // Cuts the whole frames off the encoded bytes.
  bool Cut() {
    // This walks pending header by header from its start, so pending must always begin at a frame
    // boundary. A frame not yet wholly written stops the walk and stays for the next call: with
    // 417-byte frames, 1000 pending bytes yield two frames and keep 166. Bytes that do not parse
    // as a header, or a zero length, return false.
    size_t at = 0;
    while (pending.size() - at >= 4) {
      std::optional<MpegHeader> h = ParseMpegHeader(std::span<const uint8_t>(pending).subspan(at));
      if (!h || h->frameBytes == 0) return false;
      if (h->frameBytes > pending.size() - at) break;
      sound.frames.push_back({std::vector<uint8_t>(pending.begin() + static_cast<std::ptrdiff_t>(at),
                                                   pending.begin() + static_cast<std::ptrdiff_t>(at + h->frameBytes)),
                              h->sampleCount});
      at += h->frameBytes;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

  // Encodes `n` frames of the chunk from `at`, as one call of the encoder.
  bool Encode(size_t at, int n) {
    // p addresses frame `at` of the interleaved chunk. In mono the same pointer is passed for both
    // channel arguments.
    short* p = chunk.data() + at * channels;
    const int written =
        channels == 2 ? lame_encode_buffer_interleaved(lame, p, n, buffer.data(), static_cast<int>(buffer.size()))
                      : lame_encode_buffer(lame, p, p, n, buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0) return false;
    // This counts sample frames per channel, not interleaved samples.
    sound.sampleCount += static_cast<uint64_t>(n);
    pending.insert(pending.end(), buffer.begin(), buffer.begin() + written);
    return Cut();
  }

  // Encodes the chunk's whole runs of kChunkFrames, and with `all` the rest too.
  bool Drain(bool all) {
    // With 40000 frames in chunk, two calls encode 36864 frames. Drain(false) keeps the other 3136
    // for later, while Drain(true) encodes them in a third call. Only what was encoded is erased.
    const size_t frames = chunk.size() / static_cast<size_t>(channels);
    size_t at = 0;
    for (; frames - at >= size_t{kChunkFrames}; at += kChunkFrames)
      if (!Encode(at, kChunkFrames)) return false;
    if (all && frames > at) {
      if (!Encode(at, static_cast<int>(frames - at))) return false;
      at = frames;
    }
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(at * channels));
    return true;
  }
};

// A channels of 0 keeps the source's channel count; 1 or 2 forces that count before the stereoMode
// rule applies.
Mp3Encoder::Mp3Encoder(const SoundSettings& settings, bool forStream, int channels)
    : settings_(settings), forStream_(forStream), channels_(channels) {}

Mp3Encoder::~Mp3Encoder() = default;

// This must succeed once before Samples, and a second call fails because s_ is already set. Rate
// code and bit rate are checked before any state is made, so a bad one leaves s_ empty.
bool Mp3Encoder::Begin(int sampleRate, int channels) {
  const int rate = Mp3Rate(settings_);
  if (rate == 0) {
    error_ = "sample rate code " + std::to_string(settings_.sampleRateCode) + " is not one of 0 to 3";
    return false;
  }
  if (settings_.bitRate < 8 || settings_.bitRate > 320) {
    error_ = "bit rate " + std::to_string(settings_.bitRate) + " kbit/s is out of range";
    return false;
  }
  if (s_ || channels < 1 || channels > 2 || sampleRate <= 0 || channels_ < 0 || channels_ > 2) {
    error_ = "sound holds no samples";
    return false;
  }
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.sourceChannels = channels;
  s.firstChannels = channels_ != 0 ? channels_ : channels;
  s.channels = Mp3Channels(s.firstChannels, settings_);
  s.rate = rate;
  // The resampler runs after channel conversion, so it works on the output channel count; for
  // example, a 48000 Hz source with code 3 is resampled to 44100.
  if (sampleRate != rate) s.resampler.emplace(sampleRate, rate, s.channels);
  s.lame = lame_init();
  if (!s.lame) {
    error_ = "MP3 encoder could not start";
    return false;
  }
  lame_t lame = s.lame;
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, s.channels);
  lame_set_mode(lame, s.channels == 1              ? MONO
                      : settings_.stereoMode == 1 ? JOINT_STEREO
                                                  : STEREO);
  // Constant bit rate with no VBR tag and no automatic ID3 tag keeps lame's output made only of
  // MPEG frames, which Cut needs. For a stream the bit reservoir is off, so no frame relies on
  // bytes in an earlier one.
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, settings_.bitRate);
  lame_set_quality(lame, settings_.highQuality ? 3 : 5);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  lame_set_disable_reservoir(lame, forStream_ ? 1 : 0);
  if (lame_init_params(lame) < 0) {
    error_ = "MP3 encoder refused the settings";
    return false;
  }
  return true;
}

bool Mp3Encoder::Samples(std::span<const int16_t> samples) {
  // This fails once any call has failed, since error_ then holds the first failure.
  if (!s_ || !error_.empty()) return false;
  State& s = *s_;
  // Whole frames only: the part of a frame a piece ends inside waits for the next piece.
  std::span<const int16_t> in = samples;
  // A leftover part frame goes first, so the new samples are appended to it and the whole is read
  // from carry. A stereo piece of 5 samples processes 4 and carries 1; a next piece of 7 makes 8,
  // and all are processed.
  if (!s.carry.empty()) {
    s.carry.insert(s.carry.end(), samples.begin(), samples.end());
    in = s.carry;
  }
  const size_t whole = in.size() / static_cast<size_t>(s.sourceChannels) * static_cast<size_t>(s.sourceChannels);
  std::vector<int16_t>& first = s.scratch[0];
  std::vector<int16_t>& second = s.scratch[1];
  first.clear();
  second.clear();
  // Conversion takes two steps: source to the forced count, then to the output count. A mono
  // source forced to 2 channels with stereoMode 3 is duplicated, then averaged back to mono.
  AppendChannels(in.first(whole), s.sourceChannels, s.firstChannels, first);
  AppendChannels(first, s.firstChannels, s.channels, second);
  if (s.resampler) {
    s.resampler->Add(second, s.chunk);
  } else {
    s.chunk.insert(s.chunk.end(), second.begin(), second.end());
  }
  // The rest is copied out before the swap because in may view carry itself.
  std::vector<int16_t> rest(in.begin() + static_cast<std::ptrdiff_t>(whole), in.end());
  s.carry.swap(rest);
  // Only whole runs of kChunkFrames are encoded here; the remainder waits for more samples or for
  // Finish.
  if (!s.Drain(false)) {
    error_ = "MP3 encoding failed";
    return false;
  }
  return true;
}

// The order matters: the resampler's held samples join chunk, all of chunk is encoded, then
// lame_encode_flush writes the last frames. Every frame must then be complete, so bytes left in
// pending count as damage.
Result<Mp3Sound> Mp3Encoder::Finish() {
  if (!error_.empty()) return Result<Mp3Sound>::Fail(error_);
  if (!s_) return Result<Mp3Sound>::Fail("sound holds no samples");
  State& s = *s_;
  if (s.resampler) s.resampler->Finish(s.chunk);
  if (s.sound.sampleCount == 0 && s.chunk.empty()) return Result<Mp3Sound>::Fail("sound holds no samples");
  if (!s.Drain(true)) return Result<Mp3Sound>::Fail("MP3 encoding failed");
  const int tail = lame_encode_flush(s.lame, s.buffer.data(), static_cast<int>(s.buffer.size()));
  if (tail < 0) return Result<Mp3Sound>::Fail("MP3 encoding failed");
  s.pending.insert(s.pending.end(), s.buffer.begin(), s.buffer.begin() + tail);
  if (!s.Cut() || !s.pending.empty()) return Result<Mp3Sound>::Fail("MP3 encoder wrote a damaged frame");
  Mp3Sound sound = std::move(s.sound);
  sound.sampleRate = lame_get_out_samplerate(s.lame);
  sound.channels = s.channels;
  // This is the count of leading decoded samples that come before the first source sample: lame's
  // own delay plus the decoder's.
  sound.seekSamples = lame_get_encoder_delay(s.lame) + kDecoderDelay;
  if (sound.frames.empty()) return Result<Mp3Sound>::Fail("MP3 encoder wrote no frames");
  return sound;
}

Result<Mp3Sound> EncodeMp3(const Pcm& source, const SoundSettings& settings, bool forStream) {
  Mp3Encoder encoder(settings, forStream);
  if (!encoder.Begin(source.sampleRate, source.channels)) return Result<Mp3Sound>::Fail(encoder.error());
  // Only FrameCount whole frames are read, so a trailing part frame in samples is ignored.
  const std::span<const int16_t> all = std::span<const int16_t>(source.samples)
                                           .first(static_cast<size_t>(source.FrameCount()) * source.channels);
  // Pieces of 65536 samples are even, so each holds whole frames in mono or stereo; 150000 stereo
  // samples go in as 65536, 65536 and 18928.
  const size_t piece = size_t{1} << 16;  // whole frames, mono or stereo
  for (size_t at = 0; at < all.size(); at += piece)
    if (!encoder.Samples(all.subspan(at, std::min(piece, all.size() - at))))
      return Result<Mp3Sound>::Fail(encoder.error());
  return encoder.Finish();
}

Result<Mp3Sound> LoadMp3(const std::string& path, const SoundSettings& settings, bool forStream, int channels) {
  Mp3Encoder encoder(settings, forStream, channels);
  Result<SourceInfo> decoded = DecodeFileTo(path, encoder);
  // The encoder's own error is checked first, so its message is reported over the decoder's
  // failure.
  if (!encoder.error().empty()) return Result<Mp3Sound>::Fail(encoder.error());
  if (!decoded) return Result<Mp3Sound>::Fail(decoded.error());
  return encoder.Finish();
}

}  // namespace audio
