// Reading sound files: WAV by walking its RIFF chunks (plain PCM read here, other codecs through
// libsndfile, MP3 data through libmpg123), MP3 through libmpg123. Each decoder reads its file a
// block at a time and hands its samples on as it goes.
#include "platform/audio/Audio.h"
#include "platform/audio/MpegHeader.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace audio {
namespace {

using Bytes = std::span<const uint8_t>;

uint16_t U16(Bytes b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(Bytes b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}
bool Is(Bytes b, size_t at, const char* id) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, id, 4) == 0;
}

// ---- WAV ----------------------------------------------------------------------------------

// WAV format tags.
constexpr uint16_t kWavPcm = 1, kWavAdpcm = 2, kWavFloat = 3, kWavALaw = 6, kWavMuLaw = 7,
                   kWavImaAdpcm = 0x11, kWavGsm = 0x31, kWavMpeg = 0x50, kWavMp3 = 0x55;

struct WavLayout {
  uint16_t tag = kWavPcm;
  int sampleRate = 0;
  int channels = 0;
  int bits = 0;
  size_t dataOffset = 0;
  uint64_t dataLength = 0;
  uint64_t frameCount = 0;  // for plain 8- and 16-bit PCM; the codecs count their own
  // Read here (8- or 16-bit PCM), by the MP3 decoder, or by libsndfile.
  bool Plain() const { return tag == kWavPcm && (bits == 8 || bits == 16); }
  bool Mpeg() const { return tag == kWavMp3 || tag == kWavMpeg; }
};

// Random access to the bytes of a sound, in memory or in a file, so that a WAV file's chunks
// can be walked without reading its samples, and a file decoded without being held.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  virtual bool Read(uint64_t at, size_t n, uint8_t* out) const = 0;
};

// Bytes in memory; with `size`, the head of a file of that size, its bytes past the head unknown.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(Bytes b) : b_(b), size_(b.size()) {}
  MemorySource(Bytes b, uint64_t size) : b_(b), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t at, size_t n, uint8_t* out) const override {
    if (at > b_.size() || n > b_.size() - at) return false;
    std::memcpy(out, b_.data() + at, n);
    return true;
  }

 private:
  Bytes b_;
  uint64_t size_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(const std::string& path, uint64_t size) : in_(path, std::ios::binary), size_(size) {}
  bool ok() const { return static_cast<bool>(in_); }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t at, size_t n, uint8_t* out) const override {
    if (at > size_ || n > size_ - at) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)));
  }

 private:
  mutable std::ifstream in_;
  uint64_t size_;
};

Result<WavLayout> ParseWav(const ByteSource& src) {
  uint8_t head[12];
  if (!src.Read(0, 12, head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return Result<WavLayout>::Fail("not a WAV file (no RIFF/WAVE header)");
  }
  const uint64_t size = src.Size();
  std::optional<std::vector<uint8_t>> fmtBytes;  // the format chunk's first bytes
  std::optional<std::pair<uint64_t, uint32_t>> data;  // offset, length
  uint64_t at = 12;
  // Walk the chunks by the file's real length; the RIFF size field is often wrong.
  uint8_t chunk[8];
  while (size - at >= 8 && src.Read(at, 8, chunk)) {
    const Bytes header(chunk, 8);
    const uint32_t length = U32(header, 4);
    const uint64_t body = at + 8;
    const uint64_t left = size - body;
    if (Is(header, 0, "data") && !data) {
      if (length > left) {
        return Result<WavLayout>::Fail("WAV file is truncated: its data chunk holds " +
                                       std::to_string(length) + " bytes, the file only " +
                                       std::to_string(left));
      }
      data = {body, length};
    } else if (length > left) {
      if (!fmtBytes || !data) {
        return Result<WavLayout>::Fail("WAV file is truncated inside a chunk");
      }
      break;  // a damaged chunk after everything that is needed
    } else if (Is(header, 0, "fmt ") && !fmtBytes) {
      fmtBytes.emplace(std::min<uint32_t>(length, 64));
      if (!src.Read(body, fmtBytes->size(), fmtBytes->data())) {
        return Result<WavLayout>::Fail("WAV format chunk cannot be read");
      }
    }
    // Chunks of odd length are followed by one padding byte.
    const uint64_t next = body + length + (length & 1);
    if (next >= size) break;
    at = next;
  }
  if (!fmtBytes) return Result<WavLayout>::Fail("WAV file has no format chunk");
  const Bytes fmtSpan(*fmtBytes);
  const std::optional<Bytes> fmt = fmtSpan;
  if (fmt->size() < 16) return Result<WavLayout>::Fail("WAV format chunk is too short");
  uint16_t tag = U16(*fmt, 0);
  if (tag == 0xFFFE && fmt->size() >= 40) {
    // WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of its sub-format GUID.
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(fmt->data() + 26, kGuidTail, sizeof kGuidTail) == 0) tag = U16(*fmt, 24);
  }
  static const uint16_t kKnown[] = {kWavPcm,      kWavAdpcm, kWavFloat, kWavALaw, kWavMuLaw,
                                    kWavImaAdpcm, kWavGsm,   kWavMpeg,  kWavMp3};
  if (std::find(std::begin(kKnown), std::end(kKnown), tag) == std::end(kKnown)) {
    return Result<WavLayout>::Fail("WAV format " + std::to_string(tag) + " is not supported");
  }
  WavLayout w;
  w.tag = tag;
  w.channels = U16(*fmt, 2);
  const uint32_t rate = U32(*fmt, 4);
  const uint16_t blockAlign = U16(*fmt, 12);
  w.bits = U16(*fmt, 14);
  if (w.channels < 1 || w.channels > 2) {
    return Result<WavLayout>::Fail("WAV file has " + std::to_string(w.channels) +
                                   " channels (only mono and stereo are supported)");
  }
  // Samples of a whole number of bytes each: PCM of 8 to 32 bits, floats of 32 or 64, the
  // logarithmic codes of 8.
  const bool sized = tag == kWavPcm || tag == kWavFloat || tag == kWavALaw || tag == kWavMuLaw;
  const bool sizeOk = tag == kWavPcm     ? (w.bits == 8 || w.bits == 16 || w.bits == 24 || w.bits == 32)
                      : tag == kWavFloat ? (w.bits == 32 || w.bits == 64)
                      : sized            ? w.bits == 8
                                         : true;
  if (!sizeOk) {
    return Result<WavLayout>::Fail("WAV format " + std::to_string(tag) + " with " + std::to_string(w.bits) +
                                   "-bit samples is not supported");
  }
  if (rate < 1000 || rate > 192000) {
    return Result<WavLayout>::Fail("WAV sample rate " + std::to_string(rate) +
                                   " is out of range");
  }
  if (sized && blockAlign != w.channels * w.bits / 8) {
    return Result<WavLayout>::Fail("WAV block alignment " + std::to_string(blockAlign) +
                                   " does not match its channels and sample size");
  }
  if (!data) return Result<WavLayout>::Fail("WAV file has no data chunk");
  w.sampleRate = static_cast<int>(rate);
  w.dataOffset = static_cast<size_t>(data->first);
  w.dataLength = data->second;
  if (w.dataLength == 0) return Result<WavLayout>::Fail("WAV file holds no samples");
  if (!w.Plain()) return w;
  w.frameCount = data->second / blockAlign;
  if (w.frameCount == 0) return Result<WavLayout>::Fail("WAV file holds no samples");
  if (w.frameCount * w.channels > kMaxSamples) {
    return Result<WavLayout>::Fail("sound is too long");
  }
  return w;
}

// The source samples a decoder hands on at a time.
constexpr size_t kPieceSamples = size_t{1} << 18;

// Tells the sink the sound's format once; false when the sink refuses it.
struct SinkStart {
  PcmSink* sink;
  bool begun = false;
  bool Begin(int rate, int channels) {
    if (!sink || begun) return true;
    begun = true;
    return sink->Begin(rate, channels);
  }
};

const char* const kSinkStopped = "the sound's samples could not be taken";

// A plain WAV's samples read a block at a time.
Result<SourceInfo> DecodePlain(const ByteSource& src, const WavLayout& w, PcmSink* sink) {
  SourceInfo info{SourceFormat::Wav, w.sampleRate, w.channels, w.frameCount};
  if (!sink) return info;
  if (!sink->Begin(w.sampleRate, w.channels)) return Result<SourceInfo>::Fail(kSinkStopped);
  const uint64_t count = w.frameCount * static_cast<uint64_t>(w.channels);
  const size_t width = w.bits == 8 ? 1 : 2;
  std::vector<uint8_t> block(kPieceSamples * width);
  std::vector<int16_t> samples(kPieceSamples);
  for (uint64_t done = 0; done < count;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, kPieceSamples));
    if (!src.Read(w.dataOffset + done * width, n * width, block.data()))
      return Result<SourceInfo>::Fail("sound file cannot be read");
    const uint8_t* p = block.data();
    if (w.bits == 8) {
      for (size_t i = 0; i < n; ++i) samples[i] = int16_t((int(p[i]) - 128) * 256);
    } else {
      for (size_t i = 0; i < n; ++i) samples[i] = int16_t(p[2 * i] | (p[2 * i + 1] << 8));
    }
    if (!sink->Samples(std::span<const int16_t>(samples.data(), n))) return Result<SourceInfo>::Fail(kSinkStopped);
    done += n;
  }
  return info;
}

// libsndfile reading a WAV from its source.
struct SndfileReader {
  const ByteSource& src;
  sf_count_t pos = 0;
  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<SndfileReader*>(self)->src.Size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* r = static_cast<SndfileReader*>(self);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : Length(self);
    sf_count_t to = base + offset;
    if (to < 0 || to > Length(self)) return -1;
    return r->pos = to;
  }
  static sf_count_t Read(void* out, sf_count_t n, void* self) {
    auto* r = static_cast<SndfileReader*>(self);
    sf_count_t got = std::max<sf_count_t>(0, std::min(n, Length(self) - r->pos));
    if (got > 0 && !r->src.Read(static_cast<uint64_t>(r->pos), static_cast<size_t>(got), static_cast<uint8_t*>(out)))
      return 0;
    r->pos += got;
    return got;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<SndfileReader*>(self)->pos; }
};

// A WAV of another codec than plain PCM (ADPCM, floats, A-law, mu-law, 24- and 32-bit PCM ...),
// decoded by libsndfile to 16 bits; without a sink only its length is found.
Result<SourceInfo> DecodeCodec(const ByteSource& src, const WavLayout& w, PcmSink* sink) {
  SndfileReader reader{src, 0};
  SF_VIRTUAL_IO io{&SndfileReader::Length, &SndfileReader::Seek, &SndfileReader::Read, &SndfileReader::Write,
                   &SndfileReader::Tell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &reader);
  const std::string what = "WAV format " + std::to_string(w.tag) + " can't be decoded";
  if (!f) return Result<SourceInfo>::Fail(what + " (" + sf_strerror(nullptr) + ")");
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 192000)
    return Result<SourceInfo>::Fail(what);
  if (info.frames <= 0) return Result<SourceInfo>::Fail("WAV file holds no samples");
  if (static_cast<uint64_t>(info.frames) * info.channels > kMaxSamples)
    return Result<SourceInfo>::Fail("sound is too long");
  SourceInfo out{SourceFormat::Wav, info.samplerate, info.channels, static_cast<uint64_t>(info.frames)};
  if (!sink) return out;
  if (!sink->Begin(info.samplerate, info.channels)) return Result<SourceInfo>::Fail(kSinkStopped);
  // Read as floats of full scale 1 (also for float files, whatever their peak), then rounded.
  const sf_count_t pieceFrames = static_cast<sf_count_t>(kPieceSamples / 2);
  std::vector<float> values(static_cast<size_t>(pieceFrames) * info.channels);
  std::vector<int16_t> samples(values.size());
  uint64_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(f, values.data(), pieceFrames);
    if (got <= 0) break;
    const size_t n = static_cast<size_t>(got) * info.channels;
    for (size_t i = 0; i < n; ++i)
      samples[i] = static_cast<int16_t>(std::lround(std::clamp(values[i], -1.0f, 1.0f) * 32767.0f));
    if (!sink->Samples(std::span<const int16_t>(samples.data(), n))) return Result<SourceInfo>::Fail(kSinkStopped);
    frames += static_cast<uint64_t>(got);
  }
  if (frames == 0) return Result<SourceInfo>::Fail(what + " (" + sf_strerror(f) + ")");
  out.frameCount = frames;
  return out;
}

// ---- MP3 ----------------------------------------------------------------------------------

// A window [begin, begin + length) of a source, as the MP3 decoder reads it.
struct MpegWindow {
  const ByteSource& src;
  uint64_t begin = 0, length = 0;
  uint64_t pos = 0;
  bool Read(uint64_t at, size_t n, uint8_t* out) const {
    return at <= length && n <= length - at && src.Read(begin + at, n, out);
  }
  static mpg123_ssize_t ReadCall(void* handle, void* buffer, size_t bytes) {
    auto* r = static_cast<MpegWindow*>(handle);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, r->length - r->pos));
    if (n > 0 && !r->Read(r->pos, n, static_cast<uint8_t*>(buffer))) return -1;
    r->pos += n;
    return static_cast<mpg123_ssize_t>(n);
  }
  static off_t Seek(void* handle, off_t offset, int whence) {
    auto* r = static_cast<MpegWindow*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->pos) : off_t(r->length);
    off_t to = base + offset;
    if (to < 0 || to > off_t(r->length)) return -1;
    r->pos = static_cast<uint64_t>(to);
    return to;
  }
};

// Where the MPEG audio begins: after an ID3v2 tag and any zero padding, at a frame header
// that the next frame's header confirms. Anything else is not taken for MP3, so that a
// garbage file is refused here rather than decoded into noise.
Result<uint64_t> FindMpegStart(const MpegWindow& b) {
  const uint64_t size = b.length;
  uint64_t at = 0;
  uint8_t head[10];
  while (size - at >= 10 && b.Read(at, 10, head)) {
    const size_t tag = Id3v2Length(Bytes(head, 10));
    if (tag == 0) break;
    if (tag > size - at) return Result<uint64_t>::Fail("MP3 file is truncated inside its ID3 tag");
    at += tag;
  }
  const bool tagged = at > 0;
  std::vector<uint8_t> zeros(4096);
  for (bool more = true; more && at < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - at));
    if (!b.Read(at, n, zeros.data())) break;
    const size_t skip = static_cast<size_t>(std::find_if(zeros.begin(), zeros.begin() + static_cast<std::ptrdiff_t>(n),
                                                         [](uint8_t v) { return v != 0; }) - zeros.begin());
    at += skip;
    more = skip == n;
  }
  auto header = [&](uint64_t where) -> std::optional<MpegHeader> {
    uint8_t h[4];
    if (size - std::min(size, where) < 4 || !b.Read(where, 4, h)) return std::nullopt;
    return ParseMpegHeader(Bytes(h, 4));
  };
  std::optional<MpegHeader> first = header(at);
  if (!first) {
    return Result<uint64_t>::Fail(tagged ? "no MPEG audio after the file's ID3 tag" : "not a WAV or MP3 file");
  }
  const uint64_t next = at + first->frameBytes;
  if (next > size) return Result<uint64_t>::Fail("MP3 file is truncated inside its first frame");
  if (next + 4 <= size) {
    std::optional<MpegHeader> second = header(next);
    // A one-frame file may end with an ID3v1 tag.
    uint8_t tag[3] = {0, 0, 0};
    const bool tagFollows = b.Read(next, 3, tag) && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
    if (!tagFollows && (!second || second->version != first->version ||
                        second->layer != first->layer ||
                        second->sampleRate != first->sampleRate)) {
      return Result<uint64_t>::Fail("not a WAV or MP3 file (no consistent MPEG frames)");
    }
  }
  return at;
}

void InitMpg123() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// Decodes the MPEG audio of a window of the source, handing each piece of samples to the sink
// (when there is one). The rate and channels of the first frame hold for the whole file.
Result<SourceInfo> DecodeMpeg(const ByteSource& src, uint64_t begin, uint64_t length, PcmSink* sink) {
  MpegWindow reader{src, begin, length, 0};
  Result<uint64_t> start = FindMpegStart(reader);
  if (!start) return Result<SourceInfo>::Fail(start.error());
  InitMpg123();
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return Result<SourceInfo>::Fail("MP3 decoder could not start");
  struct Closer {
    mpg123_handle* h;
    ~Closer() {
      mpg123_close(h);
      mpg123_delete(h);
    }
  } closer{mh};
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_replace_reader_handle(mh, &MpegWindow::ReadCall, &MpegWindow::Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, &reader) != MPG123_OK) {
    return Result<SourceInfo>::Fail("MP3 decoder could not open the data");
  }
  SourceInfo info;
  info.format = SourceFormat::Mp3;
  SinkStart started{sink};
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    size_t done = 0;
    const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
      if (info.sampleRate != 0 && (rate != info.sampleRate || channels != info.channels)) {
        return Result<SourceInfo>::Fail("MP3 file changes its sample rate or channels");
      }
      info.sampleRate = static_cast<int>(rate);
      info.channels = channels;
      continue;
    }
    if (rc != MPG123_OK && rc != MPG123_DONE) {
      return Result<SourceInfo>::Fail(std::string("MP3 data cannot be decoded: ") +
                                      mpg123_plain_strerror(rc));
    }
    if (done > 0) {
      if (info.channels < 1 || info.channels > 2) return Result<SourceInfo>::Fail("MP3 data cannot be decoded");
      const size_t samples = done / sizeof(int16_t);
      info.frameCount += samples / info.channels;
      if (info.frameCount * info.channels > kMaxSamples) {
        return Result<SourceInfo>::Fail("sound is too long");
      }
      if (sink && (!started.Begin(info.sampleRate, info.channels) ||
                   !sink->Samples(std::span<const int16_t>(reinterpret_cast<const int16_t*>(buffer.data()), samples)))) {
        return Result<SourceInfo>::Fail(kSinkStopped);
      }
    }
    if (rc == MPG123_DONE) break;
  }
  if (info.frameCount == 0 || info.channels < 1 || info.channels > 2) {
    return Result<SourceInfo>::Fail("MP3 file holds no sound");
  }
  return info;
}

// A sound of another format than WAV and MP3 is refused by its name, never taken for damaged
// MP3.
template <class T>
std::optional<Result<T>> RefusedFormat(Bytes b) {
  if (std::optional<OtherFormat> other = OtherSoundFormat(b))
    return Result<T>::Fail("it is " + other->name + ", not a WAV or MP3 file");
  return std::nullopt;
}

// What a sound holds, its samples handed to the sink when there is one. A format of another
// name is refused by what its first bytes `first` tell.
Result<SourceInfo> DecodeSource(const ByteSource& src, Bytes first, PcmSink* sink) {
  if (auto refused = RefusedFormat<SourceInfo>(first)) return *refused;
  if (!Is(first, 0, "RIFF")) return DecodeMpeg(src, 0, src.Size(), sink);
  Result<WavLayout> layout = ParseWav(src);
  if (!layout) return Result<SourceInfo>::Fail(layout.error());
  const WavLayout& w = layout.value();
  if (w.Plain()) return DecodePlain(src, w, sink);
  if (!w.Mpeg()) return DecodeCodec(src, w, sink);
  // A WAV of MPEG audio: its data chunk is an MP3 stream.
  Result<SourceInfo> info = DecodeMpeg(src, w.dataOffset, w.dataLength, sink);
  if (!info) {
    if (info.error() == kSinkStopped) return info;
    return Result<SourceInfo>::Fail("WAV file's MPEG audio: " + info.error());
  }
  SourceInfo out = info.value();
  out.format = SourceFormat::Wav;
  return out;
}

// Collects a sound's samples.
class PcmCollector final : public PcmSink {
 public:
  bool Begin(int sampleRate, int channels) override {
    pcm.sampleRate = sampleRate;
    pcm.channels = channels;
    return true;
  }
  bool Samples(std::span<const int16_t> samples) override {
    pcm.samples.insert(pcm.samples.end(), samples.begin(), samples.end());
    return true;
  }
  Result<Pcm> Take(const Result<SourceInfo>& info) {
    if (!info) return Result<Pcm>::Fail(info.error());
    pcm.sampleRate = info->sampleRate;
    pcm.channels = info->channels;
    pcm.samples.resize(static_cast<size_t>(info->frameCount) * static_cast<size_t>(pcm.channels));
    return std::move(pcm);
  }

 private:
  Pcm pcm;
};

// The size of a sound file that may be read.
Result<uint64_t> CheckFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return Result<uint64_t>::Fail("sound file not found: " + path);
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Result<uint64_t>::Fail("sound file cannot be read: " + path);
  if (size == 0) return Result<uint64_t>::Fail("sound file is empty: " + path);
  if (size > kMaxFileBytes) return Result<uint64_t>::Fail("sound file is too large: " + path);
  return static_cast<uint64_t>(size);
}

template <class T>
Result<T> WithPath(Result<T> r, const std::string& path) {
  if (r) return r;
  return Result<T>::Fail(r.error() + ": " + path);
}

// The first bytes of a file that tell a sound of another format by its name.
constexpr size_t kFileHead = size_t{1} << 20;

// A file's sound, handed to the sink when there is one.
Result<SourceInfo> DecodeFileSource(const std::string& path, PcmSink* sink) {
  Result<uint64_t> size = CheckFile(path);
  if (!size) return Result<SourceInfo>::Fail(size.error());
  FileSource file(path, size.value());
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(kFileHead, size.value())));
  if (!file.ok() || !file.Read(0, head.size(), head.data()))
    return Result<SourceInfo>::Fail("sound file cannot be read: " + path);
  return WithPath(DecodeSource(file, head, sink), path);
}

}  // namespace

Result<Pcm> DecodeMemory(std::span<const uint8_t> data) {
  if (data.empty()) return Result<Pcm>::Fail("sound data is empty");
  PcmCollector pcm;
  return pcm.Take(DecodeSource(MemorySource(data), data, &pcm));
}

Result<SourceInfo> ProbeMemory(std::span<const uint8_t> data) {
  if (data.empty()) return Result<SourceInfo>::Fail("sound data is empty");
  return DecodeSource(MemorySource(data), data, nullptr);
}

Result<SourceInfo> ProbeWavHead(std::span<const uint8_t> head, uint64_t size) {
  if (!Is(head, 0, "RIFF") || size < head.size()) return Result<SourceInfo>::Fail("not a WAV file");
  Result<WavLayout> w = ParseWav(MemorySource(head, size));
  if (!w) return Result<SourceInfo>::Fail(w.error());
  if (!w->Plain()) return Result<SourceInfo>::Fail("not a plain WAV");
  return SourceInfo{SourceFormat::Wav, w->sampleRate, w->channels, w->frameCount};
}

Result<SourceInfo> DecodeFileTo(const std::string& path, PcmSink& sink) { return DecodeFileSource(path, &sink); }

Result<Pcm> DecodeFile(const std::string& path) {
  PcmCollector pcm;
  return pcm.Take(DecodeFileSource(path, &pcm));
}

Result<SourceInfo> ProbeFile(const std::string& path) {
  // A WAV file is probed from its chunk headers alone; MP3 has to be decoded to be counted.
  return DecodeFileSource(path, nullptr);
}

}  // namespace audio
