// Sound files for the movie library's tests: a sine as WAV (8 or 16 bits, mono or stereo) and
// as MP3 (through the sound library's encoder).
#pragma once

#include "platform/audio/Audio.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace swf::test {

// Builds PCM samples of a sine at half full scale, then puts a 44-byte RIFF/WAVE header with a
// 16-byte PCM fmt chunk in front of them. Each sample frame writes one value per channel.
inline std::vector<uint8_t> SineWav(int rate, int channels, int bits, double seconds,
                                    double hz = 440) {
  std::vector<uint8_t> data;
  // The length is truncated to whole sample frames; for example 600 seconds at 22050 gives 13 230
  // 000 frames.
  const size_t frames = static_cast<size_t>(seconds * rate);
  for (size_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * hz * double(i) / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit WAV samples are unsigned and centred on 128, so these values run from 64 to 192.
        data.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
      } else {
        // 16-bit samples are signed and stored little-endian, low byte first.
        const uint16_t s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767)));
        data.push_back(static_cast<uint8_t>(s));
        data.push_back(static_cast<uint8_t>(s >> 8));
      }
    }
  }
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&out](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow, plus
  // the data.
  u32(static_cast<uint32_t>(36 + data.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(rate));
  // The byte rate and block align follow from the rate, the channels and the bits; for example
  // 44100 stereo 16-bit gives 176400 and 4.
  u32(static_cast<uint32_t>(rate * channels * bits / 8));
  u16(static_cast<uint32_t>(channels * bits / 8));
  u16(static_cast<uint32_t>(bits));
  tag("data");
  u32(static_cast<uint32_t>(data.size()));
  for (uint8_t v : data) out.push_back(v);
  return out;
}

// Makes a 16-bit WAV, decodes it through the audio library, encodes it as MP3 with bitRate 64, and
// joins the bytes of the frames. It throws std::runtime_error with the library's message if either
// step fails.
inline std::vector<uint8_t> SineMp3(int rate, int channels, double seconds) {
  audio::Result<audio::Pcm> pcm = audio::DecodeMemory(SineWav(rate, channels, 16, seconds));
  if (!pcm) throw std::runtime_error(pcm.error());
  audio::SoundSettings settings;
  settings.sampleRateCode = audio::CodeForRate(rate);
  settings.bitRate = 64;
  settings.stereoMode = channels == 1 ? 3 : 1;
  audio::Result<audio::Mp3Sound> mp3 = audio::EncodeMp3(pcm.value(), settings);
  if (!mp3) throw std::runtime_error(mp3.error());
  std::vector<uint8_t> out;
  for (const auto& f : mp3->frames) {
    for (uint8_t v : f.bytes) out.push_back(v);
  }
  return out;
}

// Truncates any older file and throws if the stream has failed after the flush.
inline void WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("can't write " + path);
}

}  // namespace swf::test
