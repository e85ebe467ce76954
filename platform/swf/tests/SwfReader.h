// A small SWF reader for the tests: the mirror of the writer's serializer. It decompresses a
// CWS file, walks its tags and decodes the records the writer emits back into the same values.
#pragma once

#include "platform/swf/Actions.h"
#include "platform/swf/Tags.h"

#include <cstdint>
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

// The tags of each frame: frames[i] holds the tags before the i-th ShowFrame (the last element
// holds the tags after the last ShowFrame).
std::vector<std::vector<Tag>> Frames(const std::vector<Tag>& tags);

}  // namespace swf::test
