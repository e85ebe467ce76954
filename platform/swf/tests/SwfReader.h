// A small SWF reader for the tests: the mirror of the writer's serializer. It decompresses a
// CWS file, walks its tags and decodes the records the writer emits back into the same values.
#pragma once

#include "platform/swf/Actions.h"
#include "platform/swf/Tags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf::test {

struct ReadMovie {
  char signature[4] = {};
  uint8_t version = 0;
  uint32_t fileLength = 0;
  Rect frameSize;
  uint16_t frameRate = 0;  // 8.8 fixed point
  uint16_t frameCount = 0;
  std::vector<Tag> tags;   // without the End tag
  bool endTagSeen = false;
};

// Throws std::runtime_error on anything it can't read.
ReadMovie ReadMovieBytes(const std::vector<uint8_t>& file);
ReadMovie ReadMovieFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// One tag (header included) back into its value; `consumed` receives its length.
Tag ReadTag(const uint8_t* data, size_t size, size_t* consumed);
// A body decoded as the tag `code`.
Tag ReadTagBody(TagCode code, const std::vector<uint8_t>& body);

// The action records of a DoAction body or a condition action list (ending at the 0 byte).
std::vector<ActionBytes> SplitActions(const uint8_t* data, size_t size);
// A readable form of an action: "Play", "GotoFrame 12", "GotoLabel S1PS", "Push \"x\"",
// "GetUrl a | b", "GetUrl2 128", "WaitForFrame 30 2", "SetVariable", ...
std::string Describe(const ActionBytes& action);
std::vector<std::string> Describe(const std::vector<ActionBytes>& actions);

// Tags of one kind, in order.
template <typename T>
std::vector<T> TagsOf(const std::vector<Tag>& tags) {
  std::vector<T> out;
  for (const Tag& t : tags) {
    if (const T* v = std::get_if<T>(&t)) out.push_back(*v);
  }
  return out;
}

// ---- Text and sound tags (decoded from their RawTag bodies) ---------------------------------

struct ReadGlyph {
  uint16_t code = 0;
  int16_t advance = 0;  // em units (1024 per em)
  Rect bounds;          // em units
  int contours = 0;     // move-to records
  int edges = 0;        // straight and curved edges
  // The glyph's edges as absolute points (em units): polygon of each contour, curves by
  // their anchors and control points.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> points;
};

struct ReadFont2 {
  uint16_t id = 0;
  bool bold = false, italic = false, wideOffsets = false;
  std::string name;
  int16_t ascent = 0, descent = 0, leading = 0;
  std::vector<ReadGlyph> glyphs;
};

struct ReadTextGlyph {
  uint32_t index = 0;
  int32_t advance = 0;
};

struct ReadTextRecord {
  std::optional<uint16_t> fontId;
  std::optional<Rgba> color;
  std::optional<int16_t> xOffset, yOffset;
  std::optional<uint16_t> height;
  std::vector<ReadTextGlyph> glyphs;
};

struct ReadText {
  uint8_t version = 1;  // 2: alpha colours
  uint16_t id = 0;
  Rect bounds;
  MatrixRecord matrix;
  std::vector<ReadTextRecord> records;
};

struct ReadSound {
  uint16_t id = 0;
  uint8_t format = 0, rateCode = 0;
  bool sixteenBit = false, stereo = false;
  uint32_t sampleCount = 0;
  std::vector<uint8_t> data;  // MP3: seek samples (2 bytes) and the frames
};

struct ReadStreamHead {
  uint8_t playback = 0, format = 0, rateCode = 0;
  bool stereo = false;
  uint16_t samplesPerFrame = 0;
  int16_t latencySeek = 0;
};

// Each throws std::runtime_error when the tag is not of its kind or does not decode whole.
ReadFont2 DecodeFont2(const Tag& tag);
ReadText DecodeText(const Tag& tag);
ReadSound DecodeSound(const Tag& tag);
ReadStreamHead DecodeStreamHead(const Tag& tag);
uint16_t DecodeStartSound(const Tag& tag);  // the sound's id
// Raw tags of one code, in order.
std::vector<RawTag> RawTagsOf(const std::vector<Tag>& tags, TagCode code);

// The tags of each frame: frames[i] holds the tags before the i-th ShowFrame (the last element
// holds the tags after the last ShowFrame).
std::vector<std::vector<Tag>> Frames(const std::vector<Tag>& tags);

}  // namespace swf::test
