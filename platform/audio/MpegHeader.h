// The four-byte header of an MPEG audio frame (layers 1 to 3, MPEG 1, 2 and 2.5): enough to
// find frame boundaries in a byte stream and tell how many samples each frame holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace audio {

struct MpegHeader {
  int version = 0;  // 1 (MPEG 1), 2 (MPEG 2), 25 (MPEG 2.5)
  int layer = 0;    // 1, 2 or 3
  int bitRate = 0;  // kbit/s
  int sampleRate = 0;
  int channels = 0;
  uint32_t frameBytes = 0;   // the whole frame, header included
  uint32_t sampleCount = 0;  // samples per channel
};

// The header at the start of `bytes`; none for a bad, reserved or free-format header.
std::optional<MpegHeader> ParseMpegHeader(std::span<const uint8_t> bytes);

// The length of an ID3v2 tag at the start of `bytes` (header, body and footer), else 0.
size_t Id3v2Length(std::span<const uint8_t> bytes);

}  // namespace audio
