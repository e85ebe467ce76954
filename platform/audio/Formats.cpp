// Telling a sound of another format than WAV and MP3 by its first bytes, so that what is said
// about it names what it is.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/audio/Audio.h"
#include "platform/audio/MpegHeader.h"

namespace audio {
namespace {

using Bytes = std::span<const uint8_t>;

bool At(Bytes b, size_t at, std::string_view id) {
  return b.size() >= at + id.size() && std::memcmp(b.data() + at, id.data(), id.size()) == 0;
}

uint32_t BigEndian32(Bytes b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Whether `id` occurs in the bytes.
bool Holds(Bytes b, std::string_view id) {
  return std::search(b.begin(), b.end(), id.begin(), id.end()) != b.end();
}

// An ISO media file (its first box "ftyp"): its brands, else the handlers of its tracks, tell
// sound from movie. A handler box ("hdlr") names its track's kind 8 bytes after its type.
std::optional<OtherFormat> IsoMedia(Bytes b) {
  const size_t box = std::min<size_t>(b.size(), std::max<uint32_t>(BigEndian32(b, 0), 16));
  // The major brand at 8, then the minor version, then the compatible brands.
  for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
    if (At(b, at, "M4A ") || At(b, at, "M4B ") || At(b, at, "M4P ")) return OtherFormat{"an AAC (M4A) sound", true};
  }
  if (At(b, 8, "qt  ")) return OtherFormat{"a QuickTime file", false};
  bool sound = false, movie = false;
  for (size_t at = 0; at + 16 <= b.size(); ++at) {
    if (!At(b, at, "hdlr")) continue;
    sound = sound || At(b, at + 12, "soun");
    movie = movie || At(b, at + 12, "vide");
  }
  if (sound && !movie) return OtherFormat{Holds(b, "mp4a") ? "an AAC (M4A) sound" : "an MP4 sound", true};
  if (At(b, 8, "3gp") || At(b, 8, "3g2")) return OtherFormat{"a 3GP file", false};
  return OtherFormat{"an MP4 file", false};
}

// The GUID that begins every ASF file (the header object's).
constexpr uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

}  // namespace

std::optional<OtherFormat> OtherSoundFormat(std::span<const uint8_t> b) {
  if (At(b, 0, "RIFF")) {
    if (At(b, 8, "WAVE")) return std::nullopt;
    if (At(b, 8, "RMID")) return OtherFormat{"a MIDI sound", true};
    if (At(b, 8, "AVI ")) return OtherFormat{"an AVI file", false};
    return std::nullopt;
  }
  if (At(b, 0, "MThd")) return OtherFormat{"a MIDI sound", true};
  if (At(b, 0, "FORM") && (At(b, 8, "AIFF") || At(b, 8, "AIFC"))) return OtherFormat{"an AIFF sound", true};
  if (At(b, 0, ".snd")) return OtherFormat{"an AU sound", true};
  if (At(b, 0, "caff")) return OtherFormat{"a CAF sound", true};
  if (At(b, 0, "#!AMR")) return OtherFormat{"an AMR sound", true};
  if (At(b, 0, "ADIF")) return OtherFormat{"an AAC (ADIF) sound", true};
  if (b.size() >= 16 && std::memcmp(b.data(), kAsfHeader, 16) == 0) return OtherFormat{"a WMA (ASF) sound", false};
  if (b.size() >= 12 && At(b, 4, "ftyp")) return IsoMedia(b);
  if (At(b, 0, "OggS")) {
    // The codec's first packet, after the first page's header of one segment.
    if (At(b, 28, "\x01vorbis")) return OtherFormat{"an Ogg Vorbis sound", true};
    if (At(b, 28, "OpusHead")) return OtherFormat{"an Opus sound", true};
    if (At(b, 28, "\x7f" "FLAC")) return OtherFormat{"a FLAC sound", true};
    return OtherFormat{"an Ogg file", false};
  }
  // These may follow an ID3 tag, as MP3 does.
  size_t at = 0;
  while (const size_t tag = Id3v2Length(b.subspan(at))) {
    if (tag > b.size() - at) return std::nullopt;
    at += tag;
  }
  if (At(b, at, "fLaC")) return OtherFormat{"a FLAC sound", true};
  // ADTS: the twelve bits of MPEG audio's sync with the layer that MPEG audio never uses (0).
  if (b.size() >= at + 7 && b[at] == 0xFF && (b[at + 1] & 0xF6) == 0xF0) return OtherFormat{"an AAC (ADTS) sound", true};
  return std::nullopt;
}

}  // namespace audio
