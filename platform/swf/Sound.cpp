// Sound: event sounds (DefineSound, started by StartSound) and streams (SoundStreamHead2 with
// one SoundStreamBlock per frame), from WAV or MP3 files through the sound library.
//
// An unusable file or setting gives the result 0 of the calls and adds nothing; a bad handle
// raises error 5 as everywhere in the library.
//
// A stream is encoded when its header is added, with the frame rate of its record (the file
// read, converted and encoded a piece at a time, so that only the encoded sound is held), and
// kept under its handle until its last block is handed out; the block calls then only copy.
// The record's frame rate is the movie's: the engine fills it from the same setting it passes
// to WriteMovie, so the blocks (one per frame) play in time and their number depends only on
// the file, the settings and that rate.
#include "platform/audio/Audio.h"
#include "platform/swf/Serializer.h"
#include "platform/swf/Timeline.h"
#include "platform/swf/ToFlash.h"

#include <optional>
#include <unordered_map>

namespace swf {
namespace internal {

namespace {

enum class Codec : uint8_t { Pcm16 = 3, Mp3 = 2 };

struct StreamBlock {
  std::vector<uint8_t> body;  // the SoundStreamBlock body
};

struct Stream {
  int32_t target = 0;
  Timeline* timeline = nullptr;
  std::vector<StreamBlock> blocks;
  size_t next = 0;
};

std::unordered_map<int32_t, Stream>& Streams() {
  static std::unordered_map<int32_t, Stream> streams;
  return streams;
}

audio::SoundSettings SettingsOf(const SoundRecord& r) {
  audio::SoundSettings s;
  s.sampleRateCode = r.SampleRate;
  s.bitRate = r.BitRate;
  s.stereoMode = r.StereoMode;
  s.highQuality = r.HighQuality != 0;
  return s;
}

bool UsableSettings(const SoundRecord& r) {
  return r.SampleRate >= 0 && r.SampleRate <= 3 && r.StereoMode >= 0 && r.StereoMode <= 3 &&
         r.BitRate >= 8 && r.BitRate <= 320;
}

// The format byte of DefineSound and the stream head: codec, rate code, 16-bit, stereo.
uint8_t FormatBits(Codec codec, int rate, int channels) {
  const int code = audio::CodeForRate(rate);
  return static_cast<uint8_t>((static_cast<int>(codec) << 4) | ((code < 0 ? 0 : code) << 2) |
                              0x02 | (channels == 2 ? 1 : 0));
}

// The channels a stream is encoded with: every stream of a timeline shares one format.
int StreamChannels(const SoundRecord& r) { return r.StereoMode == 3 ? 1 : 2; }

RawTag Head(Codec codec, const audio::StreamHeader& h) {
  RawTag tag{TagCode::SoundStreamHead2, {}};
  ByteWriter w(tag.body);
  const uint8_t format = FormatBits(codec, h.sampleRate, h.channels);
  w.U8(format & 0x0F);  // playback: the same rate, size and channels
  w.U8(format);
  w.U16(h.samplesPerFrame);
  if (codec == Codec::Mp3) w.U16(static_cast<uint16_t>(h.latencySeek));
  return tag;
}

int32_t AddStream(int32_t target, Timeline& t, RawTag head, std::vector<StreamBlock> blocks) {
  // Streams whose movie or sprite is gone (deleted, or added to its movie) free their blocks.
  std::erase_if(Streams(), [](const auto& entry) { return !IsTarget(entry.second.target); });
  t.AppendControl(std::move(head));
  const int32_t handle = NewHandleNumber();
  Streams().emplace(handle, Stream{target, &t, std::move(blocks), 0});
  return handle;
}

int32_t NextBlock(int32_t target, int32_t stream) {
  if (stream == 0) return 0;  // the header's "unusable" result has no blocks
  Timeline& t = GetTarget(target);
  auto it = Streams().find(stream);
  if (it == Streams().end()) {
    BadArgument(std::to_string(stream) + " is not the handle of a sound stream");
  }
  Stream& s = it->second;
  if (s.target != target || s.timeline != &t) {
    BadArgument("sound stream " + std::to_string(stream) + " belongs to another movie or sprite");
  }
  if (s.next >= s.blocks.size()) {
    std::vector<StreamBlock>().swap(s.blocks);  // used up: keeps answering 0
    s.next = 0;
    return 0;
  }
  StreamBlock& block = s.blocks[s.next++];
  // A block that holds no sound (a low rate at a high frame rate) adds no tag.
  if (!block.body.empty()) t.AppendControl(RawTag{TagCode::SoundStreamBlock, std::move(block.body)});
  return static_cast<int32_t>(s.next);
}

}  // namespace

void StartSoundAt(Movie& movie, int32_t sound) {
  RawTag tag{TagCode::StartSound, {}};
  ByteWriter w(tag.body);
  w.U16(static_cast<uint32_t>(sound));
  w.U8(0);  // plays once, from the start
  movie.AppendControl(std::move(tag));
}

}  // namespace internal

using namespace internal;

int32_t AddSound(int32_t movie, const SoundRecord& record) {
  Movie& m = GetMovie(movie);
  if (!UsableSettings(record)) return 0;
  audio::Result<audio::Mp3Sound> sound = audio::LoadMp3(MovieText(record.FileName), SettingsOf(record));
  if (!sound || sound->frames.empty() || sound->sampleCount > 0xFFFFFFFFu) return 0;
  audio::Mp3Sound& mp3 = sound.value();
  RawTag tag{TagCode::DefineSound, {}};
  ByteWriter w(tag.body);
  w.U16(0);  // the id, set below
  w.U8(FormatBits(Codec::Mp3, mp3.sampleRate, mp3.channels));
  w.U32(static_cast<uint32_t>(mp3.sampleCount));
  w.U16(static_cast<uint16_t>(static_cast<int16_t>(mp3.seekSamples)));
  for (audio::Mp3Frame& f : mp3.frames) {
    w.Bytes(f.bytes);
    std::vector<uint8_t>().swap(f.bytes);  // held once, in the tag
  }
  const int32_t id = m.Define([&tag](uint16_t newId, const CharacterResolver&) {
    tag.body[0] = static_cast<uint8_t>(newId);
    tag.body[1] = static_cast<uint8_t>(newId >> 8);
    return Tag(std::move(tag));
  });
  m.sounds.insert(id);
  return id;
}

int32_t AddMP3SoundStreamHeader(int32_t target, const SoundRecord& record) {
  Timeline& t = GetTarget(target);
  if (!UsableSettings(record) || record.FrameRate < 1 || record.FrameRate > audio::kMaxFrameRate) return 0;
  // Decoded, converted to the streamed channels and encoded a piece at a time: only the MP3
  // frames grow with the sound's length.
  std::optional<audio::Result<audio::Mp3Stream>> stream;
  {
    audio::Result<audio::Mp3Sound> sound =
        audio::LoadMp3(MovieText(record.FileName), SettingsOf(record), true, StreamChannels(record));
    if (!sound) return 0;
    stream.emplace(audio::SplitMp3Stream(sound.value(), record.FrameRate));
  }
  if (!*stream) return 0;
  std::vector<audio::Mp3StreamBlock>& made = stream->value().blocks;
  std::vector<StreamBlock> blocks(made.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    audio::Mp3StreamBlock& b = made[i];
    if (b.frameCount == 0) continue;
    ByteWriter w(blocks[i].body);
    w.U16(b.sampleCount);
    w.U16(static_cast<uint16_t>(b.seekSamples));
    w.Bytes(b.data);
    std::vector<uint8_t>().swap(b.data);
  }
  return AddStream(target, t, Head(Codec::Mp3, stream->value().header), std::move(blocks));
}

int32_t AddMP3SoundStreamBlock(int32_t target, int32_t stream) { return NextBlock(target, stream); }

int32_t AddPCMSoundStreamHeader(int32_t target, const SoundRecord& record) {
  Timeline& t = GetTarget(target);
  if (record.SampleRate < 0 || record.SampleRate > 3 || record.StereoMode < 0 || record.StereoMode > 3) return 0;
  audio::Result<audio::Pcm> pcm = audio::LoadPcm(MovieText(record.FileName), record.SampleRate,
                                                 StreamChannels(record));
  if (!pcm) return 0;
  audio::Result<audio::PcmStream> stream = audio::SplitPcmStream(pcm.value(), record.FrameRate);
  if (!stream) return 0;
  std::vector<StreamBlock> blocks(stream->blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i].body = std::move(stream.value().blocks[i].data);
  return AddStream(target, t, Head(Codec::Pcm16, stream->header), std::move(blocks));
}

int32_t AddPCMSoundStreamBlock(int32_t target, int32_t stream) { return NextBlock(target, stream); }

}  // namespace swf
