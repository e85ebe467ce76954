// Sound for the movie: WAV and MP3 files decoded to PCM, resampled to the movie's sound rates,
// encoded to MP3 frames with their sample counts, and split into one block per movie frame for
// streamed sound. A file is decoded, resampled and encoded a piece at a time, so that what is
// held while it is made is its encoded sound, not its samples. Everything is deterministic: the
// same file and settings give the same bytes, however the pieces fall.
//
// Errors are results, never exceptions or crashes: a missing, empty, truncated or garbage file,
// a WAV of an unsupported format or with absurd header values gives a Result holding a clear
// message. Nothing allocates more than the file's own size calls for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace audio {

// The value of a call, or the reason it has none.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts to its result
  static Result Fail(std::string message) {
    Result r;
    r.error_ = std::move(message);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

// Decoded sound: interleaved signed 16-bit samples, one to two channels.
struct Pcm {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;

  uint64_t FrameCount() const { return channels > 0 ? samples.size() / channels : 0; }
  double Duration() const { return sampleRate > 0 ? double(FrameCount()) / sampleRate : 0; }
};

// ---- Input --------------------------------------------------------------------------------

enum class SourceFormat { Wav, Mp3 };

// What a file holds, found without keeping its samples.
struct SourceInfo {
  SourceFormat format = SourceFormat::Wav;
  int sampleRate = 0;
  int channels = 0;
  uint64_t frameCount = 0;  // samples per channel
};

// The format is found from the content ("RIFF"/"WAVE" or MPEG audio, with or without an ID3
// tag), not from the file name; a sound of another format is refused by its name. WAV, mono or stereo: PCM of 8 to 32 bits, floats, A-law, mu-law,
// MS and IMA ADPCM and GSM (through libsndfile), MPEG audio (through libmpg123). MP3 (also MPEG layer
// 1 and 2): decoded with libmpg123, ID3 tags skipped, encoder delay and padding removed when
// the file records them.
Result<Pcm> DecodeFile(const std::string& path);
Result<Pcm> DecodeMemory(std::span<const uint8_t> data);
Result<SourceInfo> ProbeFile(const std::string& path);  // a WAV from its header only

// Takes a decoded sound a piece at a time: Begin once with its rate and channels, then its
// interleaved samples in order (a piece may end inside a sample frame). False stops the
// decoding.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  virtual bool Begin(int sampleRate, int channels) = 0;
  virtual bool Samples(std::span<const int16_t> samples) = 0;
};
// A file decoded as DecodeFile does, its samples handed to `sink` a block at a time as they
// are read, so that what is held does not grow with the sound's length.
Result<SourceInfo> DecodeFileTo(const std::string& path, PcmSink& sink);
Result<SourceInfo> ProbeMemory(std::span<const uint8_t> data);
// A plain WAV probed from its first bytes `head` and its whole length `size`, its header up to
// its data chunk's in the head; fails for anything else (read it whole to know).
Result<SourceInfo> ProbeWavHead(std::span<const uint8_t> head, uint64_t size);

// A sound of a format other than WAV and MP3, told from its first bytes (ID3 tags skipped):
// MP4 and M4A (its "ftyp" box), raw AAC (ADTS, ADIF), ASF (WMA), Ogg (Vorbis, Opus, FLAC), FLAC,
// AIFF, AU, CAF, AMR and MIDI. Such a sound is not decoded here: the decoders refuse it by
// this name ("it is an AAC (M4A) sound, not a WAV or MP3 file").
struct OtherFormat {
  std::string name;        // as the notes say it: "an AAC (M4A) sound"
  bool soundOnly = false;  // false for a container that may hold a movie (MP4, ASF, Ogg, AVI)
};
// None for WAV and MP3 (or what is neither and of no format known here).
std::optional<OtherFormat> OtherSoundFormat(std::span<const uint8_t> head);

// Files above this size are refused before they are read.
inline constexpr uint64_t kMaxFileBytes = 512ull << 20;
// Decoded sounds above this many samples (all channels) are refused.
inline constexpr uint64_t kMaxSamples = 1ull << 28;

// ---- Conversion ---------------------------------------------------------------------------

// Mono to stereo repeats the channel; stereo to mono takes the mean of the two.
Pcm ConvertChannels(const Pcm& in, int channels);
// Windowed-sinc resampling (band-limited to the lower of the two rates); the result has
// ResampledLength(in.FrameCount(), in.sampleRate, rate) frames.
Pcm Resample(const Pcm& in, int rate);
uint64_t ResampledLength(uint64_t frames, int fromRate, int toRate);  // ceil(frames * to / from)

// Resample a piece at a time: the same samples as Resample of the whole, holding a window of
// the source.
class Resampler {
 public:
  Resampler(int fromRate, int toRate, int channels);
  ~Resampler();
  Resampler(Resampler&&) noexcept;
  Resampler& operator=(Resampler&&) noexcept;
  // Takes whole frames of interleaved source and appends to `out` the frames now known.
  void Add(std::span<const int16_t> samples, std::vector<int16_t>& out);
  // The source has ended: appends the rest.
  void Finish(std::vector<int16_t>& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// ---- Settings -----------------------------------------------------------------------------

// The movie's sound rates by their code: 0 5512, 1 11025, 2 22050, 3 44100; 0 for another code.
int RateForCode(int code);
int CodeForRate(int rate);  // -1 for a rate that has no code

// The sound settings a sound record carries.
struct SoundSettings {
  int sampleRateCode = 2;  // see RateForCode; MP3 has no 5512 Hz, code 0 encodes at 11025 Hz
  int bitRate = 16;        // kbit/s; the encoder takes the nearest bit rate MP3 allows
  int stereoMode = 1;      // 0 stereo, 1 joint stereo, 2 stereo (dual channel), 3 mono
  // The encoder's near-best quality (3) or its standard one (5). Quality 2 would add a search
  // that makes 44.1 kHz stereo encode slower than fifty times real time.
  bool highQuality = true;
};

// The rate MP3 data for these settings is encoded at; 0 when the rate code is invalid.
int Mp3Rate(const SoundSettings& settings);
// Channels of the encoded sound: 1 for a mono source or stereo mode 3, else 2.
int Mp3Channels(int sourceChannels, const SoundSettings& settings);

// ---- MP3 ----------------------------------------------------------------------------------

struct Mp3Frame {
  std::vector<uint8_t> bytes;  // one whole MPEG audio frame, header included
  uint32_t sampleCount = 0;    // samples per channel it decodes to (576 or 1152)
};

struct Mp3Sound {
  int sampleRate = 0;
  int channels = 0;
  uint64_t sampleCount = 0;  // samples per channel of the sound itself (without delay)
  int seekSamples = 0;       // decoded samples before the sound begins (encoder + decoder delay)
  std::vector<Mp3Frame> frames;
};

// Encodes at the settings' rate (resampling and converting channels first), constant bit rate,
// no tag frames. `forStream` makes every frame self-contained (no bit reservoir), so that a
// player that starts a stream at any block decodes it cleanly. LoadMp3 reads the file a piece
// at a time, its channels converted to `channels` first when it is given.
Result<Mp3Sound> EncodeMp3(const Pcm& pcm, const SoundSettings& settings, bool forStream = false);
Result<Mp3Sound> LoadMp3(const std::string& path, const SoundSettings& settings,
                         bool forStream = false, int channels = 0);

// EncodeMp3 fed a piece at a time: converts each piece's channels (to `channels` first when it
// is given, then to what is encoded), resamples it and encodes it as it comes, so that only the
// MP3 frames grow with the sound's length. The frames are those of EncodeMp3 of the whole.
class Mp3Encoder final : public PcmSink {
 public:
  Mp3Encoder(const SoundSettings& settings, bool forStream, int channels = 0);
  ~Mp3Encoder() override;
  bool Begin(int sampleRate, int channels) override;
  bool Samples(std::span<const int16_t> samples) override;
  Result<Mp3Sound> Finish();
  const std::string& error() const { return error_; }  // why Begin or Samples said false

 private:
  struct State;
  std::unique_ptr<State> s_;
  SoundSettings settings_;
  bool forStream_;
  int channels_;
  std::string error_;
};

// ---- Streams ------------------------------------------------------------------------------

// What a stream header carries.
struct StreamHeader {
  int sampleRate = 0;
  int channels = 0;
  uint16_t samplesPerFrame = 0;  // rate / frame rate, rounded: the average block length
  int16_t latencySeek = 0;       // MP3: samples to skip at the start of the stream
};

// One block per movie frame. Block i plays the samples [i * rate / fps, (i + 1) * rate / fps)
// (whole samples, rounded down) of the sound; the number of blocks is
// ceil(sampleCount * fps / rate), so a stream depends only on the file, the settings and the
// frame rate. An MP3 block holds the frames that end by its end (in decoded samples, the
// delay counted); a frame that straddles a block's end goes to the next block, whose
// seekSamples tells how many of its first frame's decoded samples come before the block's own
// first sample (the first block: the whole delay). The last block holds every remaining frame.
// A block of a low rate at a high frame rate may hold no frame at all.
struct Mp3StreamBlock {
  uint16_t sampleCount = 0;  // decoded samples per channel in this block's frames
  int16_t seekSamples = 0;
  uint32_t frameCount = 0;
  std::vector<uint8_t> data;  // the frames, one after the other
};

struct Mp3Stream {
  StreamHeader header;
  std::vector<Mp3StreamBlock> blocks;
};

// Raw blocks: 16-bit little-endian samples, interleaved.
struct PcmStreamBlock {
  uint16_t sampleCount = 0;
  std::vector<uint8_t> data;
};

struct PcmStream {
  StreamHeader header;
  std::vector<PcmStreamBlock> blocks;
};

inline constexpr int kMaxFrameRate = 120;

uint32_t StreamBlockCount(uint64_t sampleCount, int sampleRate, int frameRate);

Result<Mp3Stream> SplitMp3Stream(const Mp3Sound& sound, int frameRate);
Result<Mp3Stream> LoadMp3Stream(const std::string& path, const SoundSettings& settings,
                                int frameRate);
// The block count of LoadMp3Stream without encoding (a WAV is not even decoded).
Result<uint32_t> CountMp3StreamBlocks(const std::string& path, const SoundSettings& settings,
                                      int frameRate);

// ---- Uncompressed -------------------------------------------------------------------------

// Decoded, converted to the channels and resampled to the rate of the code (0 to 3).
Result<Pcm> LoadPcm(const std::string& path, int sampleRateCode, int channels);
std::vector<uint8_t> ToPcm16LE(const Pcm& pcm);
std::vector<uint8_t> ToPcm8(const Pcm& pcm);  // unsigned 8-bit, 128 silence

Result<PcmStream> SplitPcmStream(const Pcm& pcm, int frameRate);
Result<uint32_t> CountPcmStreamBlocks(const std::string& path, int sampleRateCode, int frameRate);

}  // namespace audio
