// The player page and the Flash emulator's files, carried inside the program.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace player {

struct WebFile {
  std::span<const unsigned char> bytes;
  const char* mimeType = "";
};

// The file at `path` of the player's address ("/page.html", "/ruffle/ruffle.js", ...).
std::optional<WebFile> FindWebFile(std::string_view path);

// A movie of one empty frame: the answer to the progress movie the slide movies load.
std::span<const unsigned char> EmptyMovie();

}  // namespace player
