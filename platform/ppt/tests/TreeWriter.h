// The presentation.json and media entries built the way the writer once built them (a JSON
// tree dumped in one go), for tests that compare the writer's output against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ppt {
class Presentation;
}

namespace ppt_test {

struct TreeJson {
  std::string text;  // as the file holds it
  std::vector<std::pair<std::string, std::shared_ptr<const std::vector<uint8_t>>>> media;
};
TreeJson WriteTree(ppt::Presentation& presentation);

// Saves the presentation as `path` and checks that the file holds, entry for entry and byte
// for byte, what the tree writer makes of it.
void ExpectSavedLikeTree(ppt::Presentation& presentation, const std::string& path);

}  // namespace ppt_test
