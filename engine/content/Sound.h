// The slide-sound queue and the continuous sound streams of a conversion.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/facade/Settings.h"
#include "platform/swf/ToFlash.h"

namespace core {

// One queued sound of the current slide; a SoundRecord is built from every field but Format.
struct SlideSound {
  std::string FileName;
  int32_t Format = 1;  // 0 when the path contains ".mp3", else 1; not read
  int16_t OptionFlag = -1;
  int32_t OptionValue = 0;
  int32_t FrameRate = 0;
  int32_t StereoMode = 0;
  int32_t SampleRate = 0;
  int32_t BitRate = 0;
  int16_t HighQuality = 0;
};

// A sound of `path` with the audio settings of the conversion, at `frameRate`.
inline SlideSound SoundWithSettings(const std::string& path, int32_t frameRate) {
  SlideSound sound;
  sound.FileName = path;
  sound.Format = path.find(".mp3") != std::string::npos ? 0 : 1;
  sound.OptionFlag = -1;
  sound.OptionValue = 0;
  sound.FrameRate = frameRate;
  sound.StereoMode = gv_MP3StereoMode;
  sound.SampleRate = gv_Mp3SampleRate;
  sound.BitRate = gv_AudioBitRate;
  sound.HighQuality = gv_HighAudioQuality ? int16_t{-1} : int16_t{0};
  return sound;
}

// The sound record of a queued sound (every field but Format), at `frameRate` (a stream's
// rate; 0 for an event sound).
inline swf::SoundRecord ToSoundRecord(const SlideSound& sound, int32_t frameRate) {
  swf::SoundRecord record;
  record.FileName = sound.FileName;
  record.OptionFlag = sound.OptionFlag;
  record.OptionValue = sound.OptionValue;
  record.FrameRate = frameRate;
  record.StereoMode = sound.StereoMode;
  record.SampleRate = sound.SampleRate;
  record.BitRate = sound.BitRate;
  record.HighQuality = sound.HighQuality;
  return record;
}

// Entries from index 1 (element 0 exists and stays empty); gv_SlideSoundIndex is the last
// index appended. Emptied before each slide's shapes and by the frame plan.
extern std::vector<SlideSound> gv_SlideSounds;
extern int32_t gv_SlideSoundIndex;

// The WAV check's verdict on each sound of the conversion that the user has been asked about
// or that passed, so that no sound is checked and asked about twice: keyed by the linked
// file's path, or by slide and shape for an embedded sound (exported anew by each reader).
extern std::map<std::string, bool> gv_CheckedWavSounds;

// Where the frame map names a slide's independent audio movie (the record's ninth field): the
// visible slide's ordinal and the name's place in the file. Filled as the records are written.
struct AudioMovieField {
  int32_t Ordinal = 0;
  size_t Offset = 0;
  size_t Length = 0;
};
extern std::vector<AudioMovieField> gv_AudioMovieFields;
// The ordinals of the visible slides whose independent audio movie was written.
extern std::set<int32_t> gv_WrittenAudioMovies;
// Removes from the closed frame-map file at `mapPath` the audio movie names of the slides
// whose movie was not written, so that the map names only movies that exist. Errors reach
// the caller.
void DropUnwrittenAudioMovieNames(const std::string& mapPath);

// A continuous sound stream and the visible slide at whose start it is removed.
struct StreamStop {
  int16_t StartSlide = 0;
  int16_t EndSlide = 0;
  int32_t Depth = 0;
  int16_t Done = 0;  // -1 once reported for removal
};

// The whole conversion's streams, from index 1 (element 0 exists and stays empty).
extern std::vector<StreamStop> gv_StreamStops;

}  // namespace core
