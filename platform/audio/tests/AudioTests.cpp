/*
 * Tests the audio library end to end: WAV and MP3 decoding and probing, refusal of broken and
 * foreign files, channel conversion and resampling, MP3 encoding, and splitting sounds into one
 * block per movie frame. Inputs are built in memory by MakeWav, by libsndfile or by the encoder
 * itself (SmallMp3). When a test needs a path, the bytes go to the temporary folder, replacing any
 * earlier file of that name. The whole namespace resamples and encodes a full sound in one pass,
 * and the piece-at-a-time paths must match it byte for byte.
 */
#include "platform/audio/Audio.h"
#include "platform/audio/MpegHeader.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <numeric>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first; bits above 16 are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes the low half first, so the whole value is little-endian.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Copies exactly four characters, with no terminator.
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// Brace initialisers fill the fields in declaration order. For example, {22050, 1, 16, 3} sets tag
// 3, and {22050, 2, 16, 1, 3} sets blockAlign 3.
struct WavSpec {
  int rate = 44100;
  int channels = 1;
  int bits = 16;
  uint16_t tag = 1;
  int blockAlign = -1;  // -1: the right one
  Bytes before;         // chunks put between the format and the data chunk
  Bytes data;           // the data chunk's bytes as they are, instead of samples
};

// A WAV file of `frames` samples per channel; `sample(i, c)` gives a value in [-1, 1].
Bytes MakeWav(const WavSpec& s, size_t frames, const std::function<double(size_t, int)>& sample) {
  // When s.data is given, the loop's condition stops it at once, and those bytes become the data
  // chunk unchanged.
  Bytes data = s.data;
  for (size_t i = 0; i < frames && s.data.empty(); ++i) {
    for (int c = 0; c < s.channels; ++c) {
      const double v = std::clamp(sample(i, c), -1.0, 1.0);
      if (s.bits == 8) {
        // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
        data.push_back(uint8_t(std::lround(v * 127) + 128));
      } else {
        Put16(data, uint16_t(int16_t(std::lround(v * 32767))));
      }
    }
  }
  Bytes b;
  PutId(b, "RIFF");
  // This is a placeholder; the RIFF size is written at the end, once the length is known.
  Put32(b, 0);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, s.tag);
  Put16(b, uint32_t(s.channels));
  Put32(b, uint32_t(s.rate));
  // The default alignment is channels × bits / 8, for example 4 for 16-bit stereo; with 0 bits it
  // would be 0, so the MP3 case passes 1 itself.
  const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
  Put32(b, uint32_t(s.rate * align));
  Put16(b, uint32_t(align));
  Put16(b, uint32_t(s.bits));
  // Extra chunks sit between the format and data chunks, so a reader must skip them to find the
  // data.
  b.insert(b.end(), s.before.begin(), s.before.end());
  PutId(b, "data");
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // An odd-length data chunk gets one padding byte, which the RIFF size counts but the data size
  // does not.
  if (data.size() & 1) b.push_back(0);
  // The RIFF size excludes its own 8 bytes of id and size field.
  const uint32_t riff = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
  return b;
}

// The channel is ignored, and amplitude 0.5 gives an RMS of 0.5 / √2, about 0.354, as several
// tests expect.
std::function<double(size_t, int)> Sine(double hz, int rate, double amplitude = 0.5) {
  return [=](size_t i, int) { return amplitude * std::sin(2 * std::numbers::pi * hz * i / rate); };
}

// Uses TMPDIR when it is set and non-empty, otherwise /tmp.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Writing an existing name replaces that file, so later tests may reuse a name only after its
// earlier use is done.
std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

Bytes Concatenate(const audio::Mp3Sound& s) {
  Bytes b;
  for (const auto& f : s.frames) b.insert(b.end(), f.bytes.begin(), f.bytes.end());
  return b;
}

// The result is in full scale (divided by 32768), and an empty sound gives 0.
double Rms(const audio::Pcm& p) {
  double sum = 0;
  for (int16_t v : p.samples) sum += double(v) * v;
  return p.samples.empty() ? 0 : std::sqrt(sum / p.samples.size()) / 32768;
}

// A small MP3 file made by the encoder itself, for the MP3 input cases.
Bytes SmallMp3(double seconds = 1.0) {
  // The tone has an amplitude of about 0.37 of full scale at 330 Hz, encoded with default
  // settings.
  audio::Pcm pcm;
  pcm.sampleRate = 22050;
  pcm.channels = 1;
  for (size_t i = 0; i < size_t(seconds * 22050); ++i) {
    pcm.samples.push_back(int16_t(12000 * std::sin(2 * std::numbers::pi * 330 * i / 22050)));
  }
  return Concatenate(audio::EncodeMp3(pcm, {}).value());
}

// ---- Decoding -----------------------------------------------------------------------------

TEST(WavDecoding, ReadsPcmOfEveryShape) {
  // The body is 5 bytes and is followed by one padding byte, so this case checks that chunk
  // skipping honours padding.
  Bytes list;  // an odd-length chunk: one padding byte follows it
  PutId(list, "LIST");
  Put32(list, 5);
  list.insert(list.end(), {'I', 'N', 'F', 'O', 'x', 0});
  struct Case { WavSpec spec; const char* what; };
  for (const Case& c : {Case{{8000, 1, 8}, "8-bit mono"}, Case{{44100, 2, 16}, "16-bit stereo"},
                        Case{{11025, 2, 8}, "8-bit stereo"},
                        Case{{48000, 1, 16, 1, -1, list}, "an odd chunk before the data"}}) {
    // Channel 1 is -0.5 and channel 0 alternates -0.25 and 0.25, so sample 0 is -8192 and its
    // partner -16384.
    Bytes wav = MakeWav(c.spec, 1001, [](size_t i, int ch) { return ch ? -0.5 : i % 2 ? 0.25 : -0.25; });
    auto pcm = audio::DecodeMemory(wav);
    ASSERT_TRUE(pcm.ok()) << c.what << ": " << pcm.error();
    EXPECT_EQ(pcm->sampleRate, c.spec.rate) << c.what;
    EXPECT_EQ(pcm->channels, c.spec.channels) << c.what;
    EXPECT_EQ(pcm->FrameCount(), 1001u) << c.what;
    // 8-bit samples keep only the high byte, so one step of 256 is allowed.
    const int tolerance = c.spec.bits == 8 ? 256 : 1;
    EXPECT_NEAR(pcm->samples[0], -8192, tolerance) << c.what;
    if (c.spec.channels == 2) {
      EXPECT_NEAR(pcm->samples[1], -16384, tolerance) << c.what;
    }
    // Probing must report the same length as decoding.
    auto info = audio::ProbeMemory(wav);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->frameCount, 1001u);
  }
}

// WAV files of the common codecs, written by libsndfile, decode to the sound they hold; so does
// a WAV whose data is MP3.
TEST(WavDecoding, ReadsEveryCommonCodec) {
  struct Case {
    const char* what;
    int format;
    double tolerance;  // of the samples, in full scale
  } cases[] = {
      {"24-bit PCM", SF_FORMAT_PCM_24, 0.001}, {"32-bit PCM", SF_FORMAT_PCM_32, 0.001},
      {"float", SF_FORMAT_FLOAT, 0.001},       {"A-law", SF_FORMAT_ALAW, 0.02},
      {"mu-law", SF_FORMAT_ULAW, 0.02},        {"MS ADPCM", SF_FORMAT_MS_ADPCM, 0.05},
      {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 0.05}, {"GSM", SF_FORMAT_GSM610, 0.15},
  };
  const int rate = 8000, frames = 4000;
  std::vector<double> source(frames);
  for (int i = 0; i < frames; ++i) source[i] = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / rate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name carries the libsndfile subtype, so each codec writes its own file.
    const std::string path = TempPath(std::string("codec-") + std::to_string(c.format & 0xFFFF) + ".wav");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | c.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle, sf_strerror reports the error of the last open.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    sf_writef_double(f, source.data(), frames);
    sf_close(f);

    auto pcm = audio::DecodeFile(path);
    ASSERT_TRUE(pcm.ok()) << pcm.error();
    EXPECT_EQ(pcm->sampleRate, rate);
    EXPECT_EQ(pcm->channels, 1);
    // Block codecs fill out their last block, so the length may grow by up to 512.
    EXPECT_NEAR(double(pcm->FrameCount()), frames, 512);  // codecs fill their last block
    EXPECT_NEAR(Rms(pcm.value()), 0.5 / std::sqrt(2.0), 0.05) << Rms(pcm.value());
    double worst = 0;
    // Only samples 400 to 2999 are compared, leaving out the start and end of the sound.
    for (int i = 400; i < 3000; ++i) worst = std::max(worst, std::fabs(pcm->samples[i] / 32768.0 - source[i]));
    EXPECT_LT(worst, c.tolerance);
    auto probed = audio::ProbeFile(path);
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(probed->frameCount, pcm->FrameCount());
  }

  // MPEG layer 3 in a WAV (format 0x55, no bits per sample): the MP3 decoder reads its data.
  const Bytes mp3 = SmallMp3();
  // No bits per sample, tag 0x55 and alignment 1; with data set, the frame count and Sine are
  // unused.
  WavSpec spec{22050, 1, 0, 0x55, 1};
  spec.data = mp3;
  const Bytes wav = MakeWav(spec, 0, Sine(1, 22050));
  auto inWav = audio::DecodeMemory(wav);
  auto plain = audio::DecodeMemory(mp3);
  ASSERT_TRUE(inWav.ok()) << inWav.error();
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(inWav->sampleRate, 22050);
  // The MP3 inside the WAV must decode to exactly the samples of the bare MP3.
  EXPECT_EQ(inWav->samples, plain->samples);
  auto probed = audio::ProbeFile(WriteFile("mp3-in.wav", wav));
  ASSERT_TRUE(probed.ok()) << probed.error();
  EXPECT_EQ(probed->frameCount, plain->FrameCount());
  // Reuses the file written two lines above under the same name.
  EXPECT_TRUE(audio::LoadMp3Stream(TempPath("mp3-in.wav"), {}, 12).ok());
}

TEST(SoundDecoding, BrokenFilesAreRejectedWithAReason) {
  const Bytes wav = MakeWav({22050, 1, 16}, 2000, Sine(440, 22050));
  const Bytes mp3 = SmallMp3();
  // cut keeps the first n bytes; patched overwrites bytes starting at a given offset in a copy.
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
  auto patched = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
    std::copy(v.begin(), v.end(), b.begin() + long(at));
    return b;
  };
  std::mt19937 random(7);
  Bytes noise(5000);
  for (auto& v : noise) v = uint8_t(random());
  // Ten header bytes, then zeros up to 30 bytes: a tag with no audio after it.
  Bytes id3Only = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  id3Only.resize(30, 0);
  Bytes id3Huge = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  id3Huge.insert(id3Huge.end(), mp3.begin(), mp3.end());
  // 36 bytes keep the 12-byte RIFF header and the 24-byte fmt chunk, so the file ends just before
  // the data chunk.
  Bytes noData = cut(wav, 36);
  struct Case { const char* what; Bytes bytes; };
  // Patch offsets follow MakeWav's layout: form type at 8, channel count at 22, sample rate at 24,
  // bits per sample at 34 and data size at 40.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"RIFF alone", cut(wav, 4)},
      {"WAV header cut in the format chunk", cut(wav, 30)},
      {"WAV without data chunk", noData},
      {"WAV data cut short", cut(wav, wav.size() - 100)},
      {"WAV of float samples", MakeWav({22050, 1, 16, 3}, 100, Sine(1, 22050))},
      {"WAV holding MP3", MakeWav({22050, 1, 16, 0x55}, 100, Sine(1, 22050))},
      {"WAV of 24-bit samples", patched(wav, 34, {24, 0})},
      {"WAV of three channels", patched(wav, 22, {3, 0})},
      {"WAV of no channels", patched(wav, 22, {0, 0})},
      {"WAV at 0 Hz", patched(wav, 24, {0, 0, 0, 0})},
      {"WAV at 4 GHz", patched(wav, 24, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"WAV with a wrong block alignment", MakeWav({22050, 2, 16, 1, 3}, 100, Sine(1, 22050))},
      {"WAV whose data chunk claims 4 GB", patched(wav, 40, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"WAV with an empty data chunk", MakeWav({22050, 1, 16}, 0, Sine(1, 22050))},
      {"WAV form type missing", patched(wav, 8, {'A', 'V', 'I', ' '})},
      {"random bytes", noise},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
      {"all 0xFF", Bytes(3000, 0xFF)},
      {"all zero", Bytes(3000, 0)},
      {"MP3 frame header alone", cut(mp3, 4)},
      {"MP3 cut in its first frame", cut(mp3, 30)},
      {"ID3 tag alone", id3Only},
      {"ID3 tag longer than the file", id3Huge},
  };
  // Each case goes through every entry point, in memory and as a file, and every path must fail.
  for (const Case& c : cases) {
    auto pcm = audio::DecodeMemory(c.bytes);
    EXPECT_FALSE(pcm.ok()) << c.what;
    EXPECT_FALSE(pcm.error().empty()) << c.what;
    EXPECT_FALSE(audio::ProbeMemory(c.bytes).ok()) << c.what;
    const std::string path = WriteFile("broken.snd", c.bytes);
    auto count = audio::CountMp3StreamBlocks(path, {}, 12);
    EXPECT_FALSE(count.ok()) << c.what;
    // Errors from file paths must name the file.
    EXPECT_NE(count.error().find(path), std::string::npos) << c.what << ": " << count.error();
    EXPECT_FALSE(audio::LoadMp3Stream(path, {}, 12).ok()) << c.what;
    EXPECT_FALSE(audio::LoadPcm(path, 2, 1).ok()) << c.what;
  }
  EXPECT_FALSE(audio::DecodeFile(TempPath("no-such-sound.wav")).ok());
}

// A sound of another format is refused by what it is, whether it reaches the decoder in
// memory or as a file; the name tells a sound from a container that may hold a movie.
TEST(SoundDecoding, OtherFormatsAreRefusedByTheirName) {
  using namespace std::string_literals;
  // Pads signatures with zeros to at least 64 bytes, so no case fails only for being short.
  auto bytes = [](const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.resize(std::max<size_t>(b.size(), 64), 0);
    return b;
  };
  // An ISO media file: its "ftyp" box, then a track whose handler is of `kind`.
  auto iso = [&](const std::string& brands, const std::string& kind, const std::string& codec) {
    // The first box's size byte is 4 plus the length of "ftyp" and the brands, so it covers
    // exactly that box.
    const std::string ftyp = "ftyp"s + brands;
    return bytes(std::string{0, 0, 0, char(4 + ftyp.size())} + ftyp + "\0\0\0\x21hdlr\0\0\0\0\0\0\0\0"s + kind +
                 std::string(12, '\0') + codec);
  };
  Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
  adts.resize(64, 0);
  // The ADTS bytes start at offset 20, right after the tag's 10-byte header and 10 zero bytes.
  Bytes taggedAdts = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
  taggedAdts.resize(20, 0);
  taggedAdts.insert(taggedAdts.end(), adts.begin(), adts.end());
  const Bytes asf = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  const struct {
    const char* what;
    Bytes bytes;
    std::string name;
    bool soundOnly;
  } cases[] = {
      // As the presentation program records narration, and as other programs write it.
      {"M4A", iso("M4A \0\0\0\0M4A isommp42"s, "soun", "mp4a"), "an AAC (M4A) sound", true},
      {"MP4 of AAC sound only", iso("mp42\0\0\0\0isommp42"s, "soun", "mp4a"), "an AAC (M4A) sound", true},
      {"MP4 movie", iso("isom\0\0\0\0isomavc1"s, "vide", "avc1"), "an MP4 file", false},
      {"AAC (ADTS)", adts, "an AAC (ADTS) sound", true},
      {"AAC (ADTS) after an ID3 tag", taggedAdts, "an AAC (ADTS) sound", true},
      {"WMA", [&] { Bytes b = asf; b.resize(64, 0); return b; }(), "a WMA (ASF) sound", false},
      {"Ogg Vorbis", bytes("OggS\0\x02"s + std::string(20, '\0') + "\x01\x1e\x01vorbis"s), "an Ogg Vorbis sound", true},
      {"Opus", bytes("OggS\0\x02"s + std::string(20, '\0') + "\x01\x13OpusHead"s), "an Opus sound", true},
      {"FLAC", bytes("fLaC\0\0\0\x22"s), "a FLAC sound", true},
      {"AIFF", bytes("FORM\0\0\0\x40" "AIFFCOMM"s), "an AIFF sound", true},
      {"AU", bytes(".snd\0\0\0\x18"s), "an AU sound", true},
      {"MIDI", bytes("MThd\0\0\0\x06\0\0\0\x01\0\x60"s), "a MIDI sound", true},
      {"MIDI in RIFF", bytes("RIFF\x30\0\0\0RMIDdata"s), "a MIDI sound", true},
  };
  // The refusal text is exact: memory entry points give "it is …, not a WAV or MP3 file", and file
  // entry points append ": " and the path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<audio::OtherFormat> format = audio::OtherSoundFormat(c.bytes);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->name, c.name);
    EXPECT_EQ(format->soundOnly, c.soundOnly);
    const std::string why = "it is " + c.name + ", not a WAV or MP3 file";
    EXPECT_EQ(audio::DecodeMemory(c.bytes).error(), why);
    EXPECT_EQ(audio::ProbeMemory(c.bytes).error(), why);
    const std::string path = WriteFile("other.snd", c.bytes);
    EXPECT_EQ(audio::ProbeFile(path).error(), why + ": " + path);
    EXPECT_EQ(audio::LoadMp3Stream(path, {}, 12).error(), why + ": " + path);
  }
  // WAV and MP3 are no other format, and bytes of none known are no MP3 behind an ID3 tag.
  EXPECT_FALSE(audio::OtherSoundFormat(MakeWav({22050, 1, 16}, 100, Sine(440, 22050))));
  EXPECT_FALSE(audio::OtherSoundFormat(SmallMp3()));
  // Bytes of no known kind get the plain message rather than a format name.
  EXPECT_EQ(audio::DecodeMemory(Bytes(3000, 0)).error(), "not a WAV or MP3 file");
  EXPECT_EQ(audio::DecodeMemory(bytes("\0\0\0\x18wide\0\0\0\0mdat"s)).error(), "not a WAV or MP3 file");
}

// Both sources use fixed seeds, so every run makes the same damage.
TEST(SoundDecoding, DamagedFilesNeverCrash) {
  // Random bytes overwritten in a good WAV and a good MP3: each decodes or is refused.
  const Bytes wav = MakeWav({22050, 2, 16}, 3000, Sine(440, 22050));
  const Bytes mp3 = SmallMp3(0.3);
  std::mt19937 random(11);
  int refused = 0;
  for (const Bytes* good : {&wav, &mp3}) {
    for (int round = 0; round < 300; ++round) {
      Bytes b = *good;
      // One to eight bytes change per round; half of them land in the first 64 bytes.
      const int changes = 1 + int(random() % 8);
      for (int i = 0; i < changes; ++i) {
        // Mostly the headers, sometimes anywhere.
        const size_t at = random() % 2 ? random() % std::min<size_t>(64, b.size()) : random() % b.size();
        b[at] = uint8_t(random());
      }
      // One round in four also truncates the bytes, possibly to nothing.
      if (random() % 4 == 0) b.resize(random() % b.size());
      auto pcm = audio::DecodeMemory(b);
      if (pcm.ok()) {
        EXPECT_GT(pcm->FrameCount(), 0u);
        // Whatever does decode must have samples, and probing must agree with decoding on the
        // length.
        EXPECT_EQ(audio::ProbeMemory(b)->frameCount, pcm->FrameCount());
      } else {
        ++refused;
        EXPECT_FALSE(pcm.error().empty());
      }
    }
  }
  // At least one refusal shows the damage really reached the decoders.
  EXPECT_GT(refused, 0);
}

TEST(Mp3Decoding, ReadsMp3WithAnId3TagFromMemoryAndFile) {
  Bytes mp3 = SmallMp3(0.5);
  // The tag's declared body of 12 bytes is exactly the frame that follows, so the MP3 starts at
  // byte 22.
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 12, 'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0, 0, 'x'};
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  for (const Bytes& b : {mp3, tagged}) {
    auto pcm = audio::DecodeMemory(b);
    ASSERT_TRUE(pcm.ok()) << pcm.error();
    EXPECT_EQ(pcm->sampleRate, 22050);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_GT(Rms(pcm.value()), 0.1);
    auto file = audio::DecodeFile(WriteFile("tagged.mp3", b));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->samples, pcm->samples);
    EXPECT_EQ(audio::ProbeMemory(b)->frameCount, pcm->FrameCount());
  }
}

// ---- Conversion ---------------------------------------------------------------------------

// Sign changes of a channel; with a threshold, only swings beyond plus and minus it count.
int ZeroCrossings(const audio::Pcm& p, int channel, int threshold = 0) {
  // Hysteresis: a value within ±threshold keeps the last sign, and the first sign is set without
  // counting. With threshold 0, the values 5, 0, -3 count one crossing.
  int n = 0;
  int sign = 0;
  for (size_t i = 0; i < p.FrameCount(); ++i) {
    const int v = p.samples[i * p.channels + channel];
    const int now = v > threshold ? 1 : v < -threshold ? -1 : sign;
    if (sign != 0 && now != sign) ++n;
    if (now != 0) sign = now;
  }
  return n;
}

// One second of 200 Hz at each rate must come out as exactly `to` frames, with 400 sign changes
// and the same RMS; 11025 to 11025 passes through unchanged.
TEST(Resampling, KeepsPitchLevelAndLength) {
  struct Case { int from, to; };
  for (Case c : {Case{44100, 22050}, {48000, 22050}, {8000, 44100}, {22050, 5512}, {11025, 11025}}) {
    audio::Pcm in = audio::DecodeMemory(MakeWav({c.from, 1, 16}, size_t(c.from), Sine(200, c.from))).value();
    audio::Pcm out = audio::Resample(in, c.to);
    EXPECT_EQ(out.sampleRate, c.to);
    EXPECT_EQ(out.FrameCount(), audio::ResampledLength(size_t(c.from), c.from, c.to));
    EXPECT_EQ(out.FrameCount(), uint64_t(c.to)) << c.from << "->" << c.to;
    EXPECT_NEAR(ZeroCrossings(out, 0), 400, 2) << c.from << "->" << c.to;
    EXPECT_NEAR(Rms(out), 0.5 / std::sqrt(2.0), 0.01) << c.from << "->" << c.to;
  }
  // A tone above the new Nyquist frequency is filtered out, not folded back.
  audio::Pcm high = audio::DecodeMemory(MakeWav({44100, 1, 16}, 44100, Sine(15000, 44100))).value();
  // 15 kHz lies above the 11025 Hz Nyquist frequency of 22050 Hz, so almost nothing may remain.
  EXPECT_LT(Rms(audio::Resample(high, 22050)), 0.01);
  // 3 frames × 22050 / 44100 = 1.5, rounded up to 2.
  EXPECT_EQ(audio::ResampledLength(3, 44100, 22050), 2u);
}

TEST(Resampling, ChannelsAreMixedOrRepeated) {
  // Mixing halves the sum: (1000 + 3000) >> 1 = 2000 and (-200 - 100) >> 1 = -150.
  audio::Pcm stereo{8000, 2, {1000, 3000, -200, -100}};
  audio::Pcm mono = audio::ConvertChannels(stereo, 1);
  EXPECT_EQ(mono.samples, (std::vector<int16_t>{2000, -150}));
  EXPECT_EQ(audio::ConvertChannels(mono, 2).samples, (std::vector<int16_t>{2000, 2000, -150, -150}));
}

// ---- Encoding -----------------------------------------------------------------------------

TEST(Mp3Encoding, SineEncodesToMp3ThatDecodesBack) {
  // Two seconds at 44100 Hz with rate code 2 encode at 22050 Hz, which makes 44100 samples.
  const std::string path = WriteFile("sine.wav", MakeWav({44100, 2, 16}, 88200, Sine(440, 44100)));
  auto sound = audio::LoadMp3(path, {2, 32, 1, true});
  ASSERT_TRUE(sound.ok()) << sound.error();
  EXPECT_EQ(sound->sampleRate, 22050);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->sampleCount, 44100u);
  for (const auto& f : sound->frames) {
    auto h = audio::ParseMpegHeader(f.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->frameBytes, f.bytes.size());
    EXPECT_EQ(h->sampleRate, 22050);
    EXPECT_EQ(h->layer, 3);
    EXPECT_EQ(f.sampleCount, 576u);
  }
  auto back = audio::DecodeMemory(Concatenate(sound.value()));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->sampleRate, 22050);
  // The decoded sound is two seconds plus the encoder delay.
  EXPECT_NEAR(back->Duration(), 2.0 + sound->seekSamples / 22050.0, 0.06);
  EXPECT_GT(Rms(back.value()), 0.2);
  // 440 Hz for 2 s is 880 cycles, giving 1760 sign changes; the threshold of 3000 ignores small
  // swings near zero.
  EXPECT_NEAR(ZeroCrossings(back.value(), 0, 3000), 2 * 880, 4);
}

TEST(Mp3Encoding, SeekSamplesIsWhereTheSoundBeginsWhenDecoded) {
  // Half a second of silence, then a tone: the decoded tone starts seekSamples later.
  const Bytes wav = MakeWav({22050, 1, 16}, 22050, [](size_t i, int) {
    return i < 11025 ? 0.0 : 0.8 * std::sin(2 * std::numbers::pi * 1000 * i / 22050);
  });
  // Settings are rate code, bit rate, stereo mode and quality; stereo mode 3 yields a mono sound
  // in the cases below.
  auto sound = audio::EncodeMp3(audio::DecodeMemory(wav).value(), {2, 64, 3, true}).value();
  audio::Pcm back = audio::DecodeMemory(Concatenate(sound)).value();
  size_t onset = 0;
  while (onset < back.samples.size() && std::abs(back.samples[onset]) < 3000) ++onset;
  EXPECT_NEAR(double(onset), 11025.0 + sound.seekSamples, 40);
}

TEST(Mp3Encoding, SettingsChooseRateChannelsAndBitRate) {
  const audio::Pcm stereo = audio::DecodeMemory(MakeWav({44100, 2, 16}, 22050, Sine(300, 44100))).value();
  struct Case { audio::SoundSettings s; int rate, channels, bitRate; uint32_t frameSamples; };
  // Codes 0 and 1 both encode at 11025 Hz. Code 3 at 16 kbit/s reports 32 in the header, since
  // MPEG 1 layer 3 has no 16 kbit/s rate, and its frames hold 1152 samples.
  for (const Case& c : {Case{{0, 16, 1, true}, 11025, 2, 16, 576}, Case{{1, 16, 0, false}, 11025, 2, 16, 576},
                        Case{{2, 16, 3, true}, 22050, 1, 16, 576}, Case{{2, 48, 1, false}, 22050, 2, 48, 576},
                        Case{{3, 16, 1, true}, 44100, 2, 32, 1152}, Case{{3, 128, 3, true}, 44100, 1, 128, 1152}}) {
    auto sound = audio::EncodeMp3(stereo, c.s);
    ASSERT_TRUE(sound.ok()) << sound.error();
    EXPECT_EQ(sound->sampleRate, c.rate);
    EXPECT_EQ(sound->channels, c.channels);
    auto h = audio::ParseMpegHeader(sound->frames.front().bytes);
    EXPECT_EQ(h->bitRate, c.bitRate) << c.s.sampleRateCode << "/" << c.s.bitRate;
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(sound->frames.front().sampleCount, c.frameSamples);
  }
  // Out-of-range rate codes (4, -1) and bit rates (0, 1000) must fail.
  for (audio::SoundSettings bad : {audio::SoundSettings{4, 16, 1, true}, {-1, 16, 1, true}, {2, 0, 1, true}, {2, 1000, 1, true}}) {
    EXPECT_FALSE(audio::EncodeMp3(stereo, bad).ok());
  }
}

TEST(Mp3Encoding, SameInputAndSettingsGiveTheSameBytes) {
  const std::string path = WriteFile("det.wav", MakeWav({32000, 2, 16}, 40000, [](size_t i, int c) {
    return 0.3 * std::sin(i * (c ? 0.05 : 0.031)) + 0.1 * std::sin(i * 0.7);
  }));
  // Determinism is checked with and without the stream flag, then again at the level of stream
  // blocks and their seeks.
  for (bool stream : {false, true}) {
    auto a = audio::LoadMp3(path, {2, 24, 1, true}, stream).value();
    auto b = audio::LoadMp3(path, {2, 24, 1, true}, stream).value();
    EXPECT_EQ(Concatenate(a), Concatenate(b));
  }
  auto s1 = audio::LoadMp3Stream(path, {}, 15).value();
  auto s2 = audio::LoadMp3Stream(path, {}, 15).value();
  ASSERT_EQ(s1.blocks.size(), s2.blocks.size());
  for (size_t i = 0; i < s1.blocks.size(); ++i) {
    EXPECT_EQ(s1.blocks[i].data, s2.blocks[i].data);
    EXPECT_EQ(s1.blocks[i].seekSamples, s2.blocks[i].seekSamples);
  }
}

// ---- Pieces against the whole -------------------------------------------------------------

// The sound as it was made when it was held whole: resampled in one pass over the whole
// source, and encoded from the whole resampled sound, 18432 frames a call. What is made a
// piece at a time must be this, byte for byte.
namespace whole {

// This is the number of frames per encoder call, 18432, which the piece-at-a-time encoding must
// match.
constexpr int kChunkFrames = 1152 * 16;

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767)); }

audio::Pcm Resample(const audio::Pcm& in, int rate) {
  if (in.sampleRate == rate) return in;
  const int64_t from = in.sampleRate, to = rate;
  const int64_t g = std::gcd(from, to);
  const int64_t step = from / g, denominator = to / g;
  const int64_t phases = std::min<int64_t>(denominator, 4096);
  const double cutoff = std::min(1.0, double(to) / double(from));
  const double halfWidth = 12 / cutoff;
  const int reach = static_cast<int>(std::ceil(halfWidth));
  const int taps = 2 * reach;
  std::vector<float> kernels(static_cast<size_t>(phases) * taps);
  for (int64_t p = 0; p < phases; ++p) {
    const double frac = double(p) / double(phases);
    float* k = &kernels[static_cast<size_t>(p) * taps];
    double sum = 0;
    for (int t = 0; t < taps; ++t) {
      const double x = (t - reach + 1) - frac;
      double w = 0;
      if (std::abs(x) < halfWidth) {
        const double arg = std::numbers::pi * cutoff * x;
        const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
        const double u = x / halfWidth;
        w = sinc * (0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u));
      }
      k[t] = static_cast<float>(w);
      sum += w;
    }
    for (int t = 0; t < taps; ++t) k[t] = static_cast<float>(k[t] / sum);
  }
  const int channels = in.channels;
  const int64_t inFrames = static_cast<int64_t>(in.FrameCount());
  const uint64_t outFrames = audio::ResampledLength(static_cast<uint64_t>(inFrames), in.sampleRate, rate);
  audio::Pcm out{rate, channels, std::vector<int16_t>(static_cast<size_t>(outFrames) * channels)};
  // taps zeros lie on each side of the source, so the kernel never needs an edge test; index base
  // - reach + 1 + taps is the same one Resampler::State::First returns.
  std::vector<float> padded(static_cast<size_t>(inFrames + 2 * taps));
  for (int c = 0; c < channels; ++c) {
    for (int64_t i = 0; i < inFrames; ++i)
      padded[static_cast<size_t>(i + taps)] = in.samples[static_cast<size_t>(i * channels + c)];
    for (uint64_t j = 0; j < outFrames; ++j) {
      const int64_t num = static_cast<int64_t>(j) * step;
      int64_t base = num / denominator, phase = num % denominator;
      if (phases != denominator) {
        phase = (phase * phases + denominator / 2) / denominator;
        // Rounding the phase can reach phases itself, which means phase 0 of the next source
        // position.
        if (phase == phases) phase = 0, ++base;
      }
      const float* k = &kernels[static_cast<size_t>(phase) * taps];
      const float* x = &padded[static_cast<size_t>(base - reach + 1 + taps)];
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

// The MP3 bytes of a whole source, converted to `first` channels (0: its own) and encoded.
Bytes Encode(const audio::Pcm& source, const audio::SoundSettings& settings, bool forStream, int first) {
  // The order is: convert to `first` channels (0 keeps the source's), then to the channel count
  // Mp3Channels picks, then resample to the MP3 rate.
  audio::Pcm pcm = audio::ConvertChannels(source, first ? first : source.channels);
  const int channels = audio::Mp3Channels(pcm.channels, settings), rate = audio::Mp3Rate(settings);
  pcm = whole::Resample(audio::ConvertChannels(pcm, channels), rate);
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  // Mono for one channel, joint stereo when stereoMode is 1, otherwise plain stereo.
  lame_set_mode(lame, channels == 1 ? MONO : settings.stereoMode == 1 ? JOINT_STEREO : STEREO);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, settings.bitRate);
  lame_set_quality(lame, settings.highQuality ? 3 : 5);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  // A stream disables LAME's bit reservoir; other sounds keep it.
  lame_set_disable_reservoir(lame, forStream ? 1 : 0);
  lame_init_params(lame);
  Bytes out, buffer(kChunkFrames * 5 / 4 + 7200);
  // Encodes in kChunkFrames pieces, with a shorter last piece; these call boundaries are what the
  // piecewise path must reproduce.
  for (uint64_t at = 0; at < pcm.FrameCount(); at += kChunkFrames) {
    const int n = static_cast<int>(std::min<uint64_t>(kChunkFrames, pcm.FrameCount() - at));
    short* p = pcm.samples.data() + at * channels;
    const int written = channels == 2 ? lame_encode_buffer_interleaved(lame, p, n, buffer.data(), int(buffer.size()))
                                      : lame_encode_buffer(lame, p, p, n, buffer.data(), int(buffer.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  // Flushing emits the frames still held in the encoder, which belong at the end of the bytes.
  const int tail = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
  out.insert(out.end(), buffer.begin(), buffer.begin() + tail);
  lame_close(lame);
  return out;
}

}  // namespace whole

// Fed in pieces of any size, the resampler gives the samples of one pass over the whole.
TEST(Resampling, PiecesGiveTheSamplesOfTheWhole) {
  struct Case { int from, to, channels; size_t frames; };
  // The cases cover halving, doubling, a large ratio, a rate whose phases must be rounded, and a
  // source of 7 frames shorter than the kernel.
  for (const Case& c : {Case{44100, 22050, 2, 70001}, Case{22050, 44100, 1, 30000}, Case{48000, 11025, 2, 9000},
                        Case{43210, 22050, 1, 50000}, Case{8000, 5512, 1, 7}}) {
    const audio::Pcm in = audio::DecodeMemory(MakeWav({c.from, c.channels, 16}, c.frames, [](size_t i, int ch) {
                            return 0.6 * std::sin(i * (ch ? 0.013 : 0.21)) + 0.3 * std::sin(i * 1.7);
                          })).value();
    const audio::Pcm expected = whole::Resample(in, c.to);
    EXPECT_EQ(audio::Resample(in, c.to).samples, expected.samples) << c.from << "->" << c.to;
    audio::Resampler resampler(c.from, c.to, c.channels);
    std::vector<int16_t> out;
    // Piece sizes cycle through 1, 3, 100, 4097 and 20000 frames, so pieces end at many different
    // points.
    const size_t sizes[] = {1, 3, 100, 4097, 20000};
    for (size_t at = 0, k = 0; at < c.frames; ++k) {
      const size_t n = std::min(sizes[k % 5], c.frames - at);
      resampler.Add(std::span<const int16_t>(in.samples).subspan(at * c.channels, n * c.channels), out);
      at += n;
    }
    resampler.Finish(out);
    EXPECT_EQ(out, expected.samples) << c.from << "->" << c.to << " in pieces";
  }
}

// A file decoded, converted, resampled and encoded a piece at a time gives the MP3 bytes of
// the whole sound: mono and stereo, 8 and 16 bits, resampled or not, of lengths that are and
// are not whole numbers of the encoder's calls, and MP3 input.
TEST(Mp3Encoding, PiecesGiveTheBytesOfTheWholeSound) {
  struct Case { int rate, channels, bits; size_t frames; audio::SoundSettings s; bool stream; int first; };
  // The last field is the channel count to convert to before encoding (0 keeps the source's).
  const Case cases[] = {
      {44100, 2, 16, 44100 * 3 + 777, {2, 16, 1, true}, true, 2},   // halved, stereo streamed
      {22050, 1, 8, 22050 * 2 + 1, {2, 32, 3, true}, false, 0},      // not resampled, 8-bit
      {48000, 2, 16, 48000 * 2 + 5, {3, 128, 1, true}, true, 1},     // to 44100, mixed to mono
      {8000, 1, 16, 8000 * 3 + 3, {1, 16, 1, false}, true, 2},       // raised to 11025, repeated to stereo
      {11025, 2, 8, 11025 * 2, {0, 16, 3, true}, false, 0},          // 5512 code encodes at 11025, mono mode
      {22050, 1, 16, 1152 * 16 * 3, {2, 24, 1, true}, true, 0},      // whole encoder calls exactly
      {43210, 1, 16, 43210 * 2 + 9, {2, 16, 1, true}, true, 0},      // rounded phases
  };
  for (const Case& c : cases) {
    const Bytes wav = MakeWav({c.rate, c.channels, c.bits}, c.frames, [](size_t i, int ch) {
      return 0.5 * std::sin(i * (ch ? 0.02 : 0.05)) + 0.2 * std::sin(i * 0.9 + ch);
    });
    const std::string path = WriteFile("pieces.wav", wav);
    auto sound = audio::LoadMp3(path, c.s, c.stream, c.first);
    ASSERT_TRUE(sound.ok()) << sound.error();
    EXPECT_EQ(Concatenate(sound.value()), whole::Encode(audio::DecodeMemory(wav).value(), c.s, c.stream, c.first))
        << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits, " << c.frames << " frames";
    // The sound's length is the resampled length, not a whole number of MP3 frames.
    EXPECT_EQ(sound->sampleCount, audio::ResampledLength(c.frames, c.rate, audio::Mp3Rate(c.s)));
  }
  const Bytes mp3 = SmallMp3(2.1);
  // MP3 input must also round-trip byte for byte, here resampled to 44100 Hz and repeated to
  // stereo.
  auto sound = audio::LoadMp3(WriteFile("pieces.mp3", mp3), {3, 64, 1, true}, true, 2);
  ASSERT_TRUE(sound.ok()) << sound.error();
  EXPECT_EQ(Concatenate(sound.value()), whole::Encode(audio::DecodeMemory(mp3).value(), {3, 64, 1, true}, true, 2));
}

// ---- Streams ------------------------------------------------------------------------------

TEST(Mp3Streams, BlockCountIsTheSoundsLengthInMovieFrames) {
  const std::string mp3Path = WriteFile("input.mp3", SmallMp3(1.3));
  struct Case { int sourceRate; size_t frames; int code; int fps; };
  for (const Case& c : {Case{22050, 22050, 2, 12}, Case{44100, 44101, 2, 12}, Case{8000, 4321, 0, 30},
                        Case{48000, 96000, 3, 24}, Case{11025, 1, 1, 12}, Case{22050, 30000, 1, 1},
                        Case{44100, 50000, 1, 120}}) {
    const std::string path = WriteFile("stream.wav", MakeWav({c.sourceRate, 2, 16}, c.frames, Sine(500, c.sourceRate)));
    audio::SoundSettings settings{c.code, 16, 1, true};
    const int rate = audio::Mp3Rate(settings);
    const uint64_t samples = audio::ResampledLength(c.frames, c.sourceRate, rate);
    // The same ceiling as StreamBlockCount, applied to the resampled length.
    const uint32_t expected = uint32_t((samples * c.fps + rate - 1) / rate);
    for (const std::string& p : {path, mp3Path}) {
      auto count = audio::CountMp3StreamBlocks(p, settings, c.fps);
      auto stream = audio::LoadMp3Stream(p, settings, c.fps);
      ASSERT_TRUE(count.ok() && stream.ok()) << count.error() << stream.error();
      EXPECT_EQ(count.value(), stream->blocks.size()) << p << " " << c.fps;
      if (p == path) {
        EXPECT_EQ(count.value(), expected) << c.frames << " at " << c.fps;
      }
      // Every frame is in exactly one block, in order; seeks stay inside the first frame.
      auto sound = audio::LoadMp3(p, settings, true).value();
      Bytes joined;
      uint64_t frames = 0;
      // Every frame of these sounds holds the same number of samples, so block totals are
      // multiples of it.
      const int frameSamples = int(sound.frames.front().sampleCount);
      for (size_t i = 0; i < stream->blocks.size(); ++i) {
        const auto& b = stream->blocks[i];
        joined.insert(joined.end(), b.data.begin(), b.data.end());
        frames += b.frameCount;
        // No block here reaches 65535 samples, so the count is exact.
        EXPECT_EQ(b.sampleCount, b.frameCount * frameSamples);
        if (i == 0) {
          // Block 0 starts at the delay and its first frame at 0, so its seek is the sound's
          // delay.
          EXPECT_EQ(b.seekSamples, sound.seekSamples);
        } else if (b.frameCount > 0) {
          // The frame holding a block's last samples moves to the next block, so each later seek
          // lies inside that block's first frame.
          EXPECT_GE(b.seekSamples, 0);
          EXPECT_LT(b.seekSamples, frameSamples);
        }
      }
      EXPECT_EQ(frames, sound.frames.size());
      EXPECT_EQ(joined, Concatenate(sound));
      // The header rounds samples per frame to the nearest sample.
      EXPECT_EQ(stream->header.samplesPerFrame, (rate + c.fps / 2) / c.fps);
      EXPECT_EQ(stream->header.latencySeek, sound.seekSamples);
    }
  }
  // Frame rates 0 and 121 must both be refused.
  EXPECT_FALSE(audio::CountMp3StreamBlocks(mp3Path, {}, 0).ok());
  EXPECT_FALSE(audio::LoadMp3Stream(mp3Path, {}, 121).ok());
}

TEST(Mp3Streams, BlocksFollowTheMovieFrames) {
  // 22050 Hz at 12 fps: 1837.5 samples a frame, 576 a block of MP3: three or four per block.
  const std::string path = WriteFile("frames.wav", MakeWav({22050, 1, 16}, 22050 * 3, Sine(200, 22050)));
  auto stream = audio::LoadMp3Stream(path, {}, 12).value();
  // Three seconds at 12 fps make 36 blocks.
  ASSERT_EQ(stream.blocks.size(), 36u);
  uint64_t decoded = 0;  // decoded samples handed over before block i
  for (size_t i = 0; i < stream.blocks.size(); ++i) {
    const auto& b = stream.blocks[i];
    // 1837.5 samples per movie frame over 576-sample MP3 frames gives 3 or 4 frames per block,
    // except at both ends.
    if (i > 0 && i + 1 < stream.blocks.size()) {  // the first block also holds the delay
      EXPECT_TRUE(b.frameCount == 3 || b.frameCount == 4) << i;
    }
    // The block's first sample lies seekSamples into its data.
    if (i > 0) {
      // The decoded samples handed over so far, plus the seek, must land on the floored block
      // start shifted by the delay.
      EXPECT_EQ(decoded + b.seekSamples, i * 22050 / 12 + stream.header.latencySeek) << i;
    }
    decoded += b.sampleCount;
  }
}

// ---- Uncompressed -------------------------------------------------------------------------

TEST(PcmStreams, BlocksCoverTheSoundOncePerMovieFrame) {
  // 44117 stereo frames at 44100 Hz, loaded with rate code 0 as mono, become 5512 Hz mono.
  const std::string path = WriteFile("pcm.wav", MakeWav({44100, 2, 16}, 44100 + 17, Sine(300, 44100)));
  auto pcm = audio::LoadPcm(path, 0, 1);
  ASSERT_TRUE(pcm.ok()) << pcm.error();
  EXPECT_EQ(pcm->sampleRate, 5512);
  EXPECT_EQ(pcm->channels, 1);
  auto stream = audio::SplitPcmStream(pcm.value(), 12).value();
  EXPECT_EQ(audio::CountPcmStreamBlocks(path, 0, 12).value(), stream.blocks.size());
  EXPECT_EQ(stream.blocks.size(), audio::StreamBlockCount(pcm->FrameCount(), 5512, 12));
  Bytes joined;
  for (const auto& b : stream.blocks) {
    EXPECT_EQ(b.data.size(), b.sampleCount * 2u);
    joined.insert(joined.end(), b.data.begin(), b.data.end());
  }
  EXPECT_EQ(joined, audio::ToPcm16LE(pcm.value()));
  // 5512 / 12 = 459.33, floored to 459.
  EXPECT_EQ(stream.blocks[0].sampleCount, 459);  // 5512 / 12, rounded down
  // The 8-bit conversion keeps the high byte offset by 128, mapping 0, 32767 and -32768 to 128,
  // 255 and 0.
  EXPECT_EQ(audio::ToPcm8(audio::Pcm{8000, 1, {0, 32767, -32768}}), (Bytes{128, 255, 0}));
  EXPECT_EQ(audio::ToPcm16LE(audio::Pcm{8000, 1, {-2}}), (Bytes{0xFE, 0xFF}));
  // Rate code 5 lies outside 0 to 3 and must fail.
  EXPECT_FALSE(audio::LoadPcm(path, 5, 1).ok());
}

}  // namespace
