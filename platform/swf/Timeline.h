// The inside of the movie library, for the code that adds tags to movies and sprites (this
// library's own ToFlash functions, and the text and sound functions that come in Text.cpp and
// Sound.cpp). Not for the engine: it calls the functions of ToFlash.h.
//
// Model
// - A target is a Movie or a Sprite, both Timelines: a list of frames, each ended by
//   EndFrame (a ShowFrame tag), with a display list of depths 1..kMaxDepth.
// - Characters are defined with Timeline::Define, which hands the definition factory the
//   character id to use and a resolver for ids the definition refers to (a font of a text, a
//   bitmap of a shape). A movie allocates ids 1..kMaxCharacterId in order and writes the
//   definition at once. The format allows no definitions inside a sprite, so a sprite keeps
//   its definitions and gives out provisional ids (above 65535) that only its own placements
//   accept; AddSprite defines them in the movie before the sprite, in order, and rewrites the
//   sprite's placements to the movie's ids.
// - Control tags (placements, removals, actions, frame labels, stream heads and blocks,
//   StartSound) go into the frame being built with Timeline::AppendControl. A stream writer
//   adds its SoundStreamBlock for a frame with AppendControl before that frame's EndFrame.
// - A movie serializes every tag as it arrives and streams it into its compressor: the movie
//   never holds more than its compressed tags (WriteMovie adds the header and the End tag).
//
// Handles
// - Every handle the library gives out (movies, sprites, actions, action tags, effects,
//   matrices) comes from one counter and is never reused, so a stale or wrong handle finds
//   nothing and raises error 5 instead of touching freed memory. Action tags, effects and
//   matrices belong to the movie they were made for and go with it. An action is used up by
//   the call that takes it (AddActionToTag, a button); a sprite by AddSprite.
// - Nothing here is thread-safe: like the engine, the library runs on one thread.
#pragma once

#include "platform/swf/Actions.h"
#include "platform/swf/Tags.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace swf {

inline constexpr int32_t kMaxFrames = 16000;
inline constexpr int32_t kMaxDepth = 16000;
inline constexpr int32_t kMaxCharacterId = 65535;
inline constexpr int32_t kMaxCoordinate = 100000;  // points, either way from the origin

namespace internal {

struct MovieFonts;  // the fonts of a movie's text (Text.cpp)

// A text as the movie stores it: UTF-8 (malformed bytes become U+FFFD), cut at a NUL.
std::string MovieText(std::string_view text);

// Raise error 5 / 6 with "ToFlash: " and the description.
[[noreturn]] void BadArgument(const std::string& description);
[[noreturn]] void LimitReached(const std::string& description);

// Checks a depth, a coordinate in points, and turns points into twips.
uint16_t CheckDepth(int32_t depth);
Twips PointsToTwips(int32_t points, const char* what);
// A VB colour (red in the low byte, 0xBBGGRR) as a record colour.
Rgba ColorFromVb(int32_t color, uint8_t alpha = 255);

// Maps an id a definition refers to onto the id the file carries.
using CharacterResolver = std::function<uint16_t(int32_t id)>;
using DefinitionFactory = std::function<Tag(uint16_t id, const CharacterResolver& resolve)>;

class Timeline {
 public:
  virtual ~Timeline() = default;

  // Defines a character and returns the id to place it by. The factory may raise; then nothing
  // is defined and no id is used.
  virtual int32_t Define(const DefinitionFactory& make) = 0;
  // Adds a control tag to the frame being built. `character` names the character that a
  // PlaceObject2 places when it may still be a provisional id (sprites resolve it later).
  virtual void AppendControl(Tag tag, int32_t character = 0) = 0;
  // Whether `character` is a character that may be placed on this timeline now.
  virtual void CheckPlaceable(int32_t character) const = 0;

  // Display list operations in the frame being built. Placing at a depth that holds an
  // object replaces it; moving an empty depth places nothing.
  void Place(int32_t character, uint16_t depth, std::optional<MatrixRecord> matrix = {},
             std::optional<ColorTransform> cx = {}, std::optional<std::string> name = {});
  void Move(uint16_t depth, const MatrixRecord& matrix);
  void Remove(uint16_t depth);
  bool Occupied(uint16_t depth) const { return occupied_[depth]; }

  // Ends the frame being built; a non-empty label names the frame that begins.
  void EndFrame(const std::string& label);
  int32_t FrameCount() const { return frameCount_; }

 private:
  int32_t frameCount_ = 0;
  std::vector<bool> occupied_ = std::vector<bool>(kMaxDepth + 1, false);
};

// Streams serialized tags through zlib and keeps only the compressed bytes.
class TagStream {
 public:
  TagStream();
  ~TagStream();
  TagStream(const TagStream&) = delete;
  TagStream& operator=(const TagStream&) = delete;

  void Append(const Tag& tag);
  // A tag whose data is still being made (on a worker): it keeps its place, and the tags after
  // it wait until `make` has turned the data into the tag. A failure of the data is raised by
  // the Append, AppendLater or WriteFile that finds it, before that call adds anything.
  void AppendLater(std::shared_future<std::vector<uint8_t>> data,
                   std::function<Tag(const std::vector<uint8_t>&)> make);
  uint64_t CompressedSize() const;
  // Writes a CWS file: `header` (frame size, rate, count and the first tags) stored, then
  // `preamble` (tags that must come before the frames), then the tags so far and an End tag,
  // compressed. The stream stays open for more tags.
  void WriteFile(const std::string& path, const std::vector<uint8_t>& header, uint8_t version,
                 const std::vector<uint8_t>& preamble = {});

 private:
  void Take(const uint8_t* tag, size_t size);
  void FeedPending();
  // Puts the held tags whose data is there (all of them when `all`) into the stream.
  void Release(bool all);
  void RaiseFailure();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<uint8_t> pending_;
  uint64_t size_ = 0;
  // A tag still being made, and the tags appended after it (serialized, with where each ends).
  struct Held {
    std::shared_future<std::vector<uint8_t>> data;
    std::function<Tag(const std::vector<uint8_t>&)> make;
    std::vector<uint8_t> after;
    std::vector<size_t> ends;
  };
  std::deque<Held> held_;
  std::exception_ptr failure_;
};

class Movie : public Timeline {
 public:
  int32_t Define(const DefinitionFactory& make) override;
  void AppendControl(Tag tag, int32_t character = 0) override;
  void CheckPlaceable(int32_t character) const override;

  // Gives out the next id to a definition whose data is still being made: the tag that `make`
  // builds from the data takes its place in the stream once the data is there.
  int32_t DefineLater(std::shared_future<std::vector<uint8_t>> data,
                      std::function<Tag(uint16_t id, const std::vector<uint8_t>&)> make);
  // The last id given out (0 when none).
  int32_t LastCharacterId() const { return nextId_ - 1; }
  // Gives out an id whose definition is written later, by WriteMovie ahead of the first frame
  // (a font that grows as text is added): `make` is called at every WriteMovie.
  int32_t DefineLate(std::function<Tag(uint16_t id)> make);
  // The tags of the late definitions, serialized.
  std::vector<uint8_t> LateDefinitions() const;
  TagStream& Stream() { return stream_; }
  // Sound characters (AddSound): placing one starts the sound instead.
  std::set<int32_t> sounds;
  std::shared_ptr<MovieFonts> fonts;
  Rgb background{255, 255, 255};
  // Hit-area shapes of transparent buttons by rectangle (x1, y1, x2, y2 in twips).
  std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, uint16_t> hitShapes;

 private:
  int32_t nextId_ = 1;
  std::vector<std::pair<uint16_t, std::function<Tag(uint16_t)>>> late_;
  TagStream stream_;
};

class Sprite : public Timeline {
 public:
  int32_t Define(const DefinitionFactory& make) override;
  void AppendControl(Tag tag, int32_t character = 0) override;
  void CheckPlaceable(int32_t character) const override;

  // Defines the sprite's characters and then the sprite itself in `movie`; returns the
  // sprite's id there. The attach hooks run first (a text finds its movie's font there).
  int32_t AddTo(Movie& movie);
  std::vector<std::function<void(Movie&)>> attachHooks;

 private:
  struct Control {
    Tag tag;
    int32_t character;
  };
  struct Definition {
    int32_t provisionalId;
    DefinitionFactory make;
  };
  std::vector<Control> controls_;
  std::vector<Definition> definitions_;
};

// ---- Handles -------------------------------------------------------------------------------

struct ActionTag {
  int32_t movie = 0;
  std::vector<ActionBytes> actions;
};

struct FlyEffect {
  int32_t movie = 0;
  int32_t character = 0;
  uint16_t depth = 0;
  Twips startX, startY;  // offset of the first step from the character's place
  int32_t frames = 0;
  int32_t lastStep = -1;
};

struct MatrixHandle {
  int32_t movie = 0;
  MatrixRecord matrix;
};

// Look-ups raise error 5 naming the kind of handle when it is not a live one of that kind.
Movie& GetMovie(int32_t handle);
Sprite& GetSprite(int32_t handle);
Timeline& GetTarget(int32_t handle);  // a movie or a sprite
bool IsTarget(int32_t handle);        // a live movie or sprite
ActionTag& GetActionTag(int32_t handle);
FlyEffect& GetEffect(int32_t handle);
const MatrixRecord& GetMatrix(int32_t handle);

int32_t NewMovie();
int32_t NewSprite();
int32_t NewAction(ActionBytes action);
int32_t NewActionTag(int32_t movie);
int32_t NewEffect(FlyEffect effect);
int32_t NewMatrix(int32_t movie, const MatrixRecord& matrix);
// A handle number from the same counter, for tables kept elsewhere (sound streams).
int32_t NewHandleNumber();
// Takes an action out of the table: the handle is used up.
ActionBytes TakeAction(int32_t handle);
void DropMovie(int32_t handle);  // with its action tags, effects and matrices
void DropSprite(int32_t handle);
void DropActionTag(int32_t handle);
void DropEffect(int32_t handle);

// Starts the sound character in the frame being built (a StartSound tag); Sound.cpp.
void StartSoundAt(Movie& movie, int32_t sound);

// Live handles of each kind (for tests of the handle tables).
size_t LiveHandleCount();

}  // namespace internal
}  // namespace swf
