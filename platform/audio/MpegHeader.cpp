/*
 * Reads the four bytes of an MPEG audio frame header into its version, layer, sample rate, bit
 * rate, channel count, samples per frame and frame length in bytes, or gives nothing when they are
 * not a valid header. It also measures an ID3v2 tag from its ten-byte header, giving 0 when the
 * bytes do not start one, so a caller can step over tags to reach the first frame.
 */
#include "platform/audio/MpegHeader.h"

namespace audio {

std::optional<MpegHeader> ParseMpegHeader(std::span<const uint8_t> b) {
  if (b.size() < 4) return std::nullopt;
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int bitRateIndex = (b[2] >> 4) & 15;
  const int rateIndex = (b[2] >> 2) & 3;
  const int padding = (b[2] >> 1) & 1;
  const int channelMode = (b[3] >> 6) & 3;
  // Reserved version and layer values, the free-format index 0, index 15 and rate index 3 have no
  // table entry, so they are refused here.
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
      rateIndex == 3) {
    return std::nullopt;
  }
  MpegHeader h;
  // 25 stands for MPEG 2.5, which uses the lowest row of rates.
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.layer = 4 - layerBits;

  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000},
                                   {11025, 12000, 8000}};
  h.sampleRate = kRates[h.version == 1 ? 0 : h.version == 2 ? 1 : 2][rateIndex];

  static const int kBitRates[5][14] = {
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer 1
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer 2
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer 3
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2, layer 1
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2, layers 2, 3
  };
  const int table = h.version == 1 ? h.layer - 1 : h.layer == 1 ? 3 : 4;
  h.bitRate = kBitRates[table][bitRateIndex - 1];
  h.channels = channelMode == 3 ? 1 : 2;

  const uint32_t bits = static_cast<uint32_t>(h.bitRate) * 1000;
  const uint32_t rate = static_cast<uint32_t>(h.sampleRate);
  if (h.layer == 1) {
    h.sampleCount = 384;
    // Layer 1 counts in four-byte slots, and its padding adds one slot.
    h.frameBytes = (12 * bits / rate + padding) * 4;
  } else if (h.layer == 2 || h.version == 1) {
    h.sampleCount = 1152;
    // Integer division drops the fraction: MPEG 1 layer 3 at 128 kbit/s and 44100 Hz gives 144 *
    // 128000 / 44100 = 417 bytes, or 418 when padded.
    h.frameBytes = 144 * bits / rate + padding;
  } else {
    h.sampleCount = 576;
    h.frameBytes = 72 * bits / rate + padding;
  }
  return h;
}

size_t Id3v2Length(std::span<const uint8_t> b) {
  if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
  if (b[3] == 0xFF || b[4] == 0xFF) return 0;
  for (int i = 6; i < 10; ++i) {
    if (b[i] & 0x80) return 0;  // sizes are "synchsafe": seven bits a byte
  }
  // Bytes 00 00 02 01 give a body of 2 * 128 + 1 = 257, so the tag spans 267 bytes, or 277 with
  // the footer flag set.
  const size_t body = (size_t(b[6]) << 21) | (size_t(b[7]) << 14) | (size_t(b[8]) << 7) | b[9];
  const bool footer = (b[5] & 0x10) != 0;
  return 10 + body + (footer ? 10 : 0);
}

}  // namespace audio
