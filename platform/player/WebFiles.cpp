#include "platform/player/WebFiles.h"

#include "platform/player/Embed.h"

// The player page and its script; the emulator's loader, its core script and WebAssembly module for engines with the
// WebAssembly extensions (the web engine here has them; its older module is not carried).
QUILLON_EMBED_FILE(quillon_player_page, QUILLON_PLAYER_WEB_DIR "/page.html");
QUILLON_EMBED_FILE(quillon_player_script, QUILLON_PLAYER_WEB_DIR "/player.js");
QUILLON_EMBED_FILE(quillon_ruffle_loader, QUILLON_RUFFLE_DIR "/ruffle.js");
QUILLON_EMBED_FILE(quillon_ruffle_core, QUILLON_RUFFLE_DIR "/" QUILLON_RUFFLE_CORE);
QUILLON_EMBED_FILE(quillon_ruffle_wasm, QUILLON_RUFFLE_DIR "/" QUILLON_RUFFLE_WASM);
// The emulator's licence texts travel with its code, in the player and in every self-running
// program made from it.
QUILLON_EMBED_FILE(quillon_ruffle_licence_mit, QUILLON_RUFFLE_DIR "/LICENSE_MIT");
QUILLON_EMBED_FILE(quillon_ruffle_licence_apache, QUILLON_RUFFLE_DIR "/LICENSE_APACHE");

namespace player {

std::optional<WebFile> FindWebFile(std::string_view path) {
  struct Entry {
    std::string_view path;
    std::span<const unsigned char> bytes;
    const char* mimeType;
  };
  const Entry entries[] = {
      {"/page.html", QUILLON_EMBEDDED_BYTES(quillon_player_page), "text/html"},
      {"/player.js", QUILLON_EMBEDDED_BYTES(quillon_player_script), "text/javascript"},
      {"/ruffle/ruffle.js", QUILLON_EMBEDDED_BYTES(quillon_ruffle_loader), "text/javascript"},
      {"/ruffle/" QUILLON_RUFFLE_CORE, QUILLON_EMBEDDED_BYTES(quillon_ruffle_core),
       "text/javascript"},
      {"/ruffle/" QUILLON_RUFFLE_WASM, QUILLON_EMBEDDED_BYTES(quillon_ruffle_wasm),
       "application/wasm"},
      {"/ruffle/LICENSE_MIT", QUILLON_EMBEDDED_BYTES(quillon_ruffle_licence_mit), "text/plain"},
      {"/ruffle/LICENSE_APACHE", QUILLON_EMBEDDED_BYTES(quillon_ruffle_licence_apache),
       "text/plain"},
  };
  for (const Entry& e : entries) {
    if (e.path == path) return WebFile{e.bytes, e.mimeType};
  }
  return std::nullopt;
}

std::span<const unsigned char> EmptyMovie() {
  // FWS, version 6, 17 bytes; an empty frame rectangle; 12 frames a second; one frame:
  // ShowFrame, End.
  static const unsigned char kMovie[] = {'F', 'W', 'S', 6,    17,   0, 0, 0, 0x00,
                                         0x00, 0x0C, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
  return kMovie;
}

}  // namespace player
