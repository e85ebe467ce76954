/*
 * Holds the slide-content state shared by the bullet, fly-in and sound steps; ResetContentState
 * returns it to its start values.
 */
#include "engine/content/ContentState.h"

#include "engine/content/FlyIn.h"
#include "engine/content/Masters.h"
#include "engine/content/Sound.h"

namespace core {

std::vector<PlaceholderRecord> gv_PlaceholderCache(1);
// Slot 0 stays unused: AddFlyRecord writes from index 1, so a size of 1 means no fly records.
std::vector<FlyRecord> gv_FlyRecords(1);
int32_t gv_FlyRecordCount = 0;
bool gv_NewTextSprite = false;
std::vector<SlideSound> gv_SlideSounds(1);
int32_t gv_SlideSoundIndex = 0;
std::vector<StreamStop> gv_StreamStops(1);
std::map<std::string, bool> gv_CheckedWavSounds;
std::vector<AudioMovieField> gv_AudioMovieFields;
std::set<int32_t> gv_WrittenAudioMovies;

void ResetContentState() {
  // Using assign(1, …) rather than clear keeps that empty slot 0, which the fly-in code's
  // size-minus-one checks rely on.
  gv_PlaceholderCache.assign(1, PlaceholderRecord{});
  gv_FlyRecords.assign(1, FlyRecord{});
  gv_FlyRecordCount = 0;
  gv_NewTextSprite = false;
  gv_SlideSounds.assign(1, SlideSound{});
  gv_SlideSoundIndex = 0;
  gv_StreamStops.assign(1, StreamStop{});
  gv_CheckedWavSounds.clear();
  gv_AudioMovieFields.clear();
  gv_WrittenAudioMovies.clear();
}

}  // namespace core
