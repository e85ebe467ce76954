/*
 * Embeds the built player program given by QUILLON_PLAYER_FILE and returns its bytes as a span.
 */
#include "platform/player/EmbeddedPlayer.h"

#include "platform/player/Embed.h"

QUILLON_EMBED_FILE(quillon_embedded_player, QUILLON_PLAYER_FILE);

namespace player {

std::span<const unsigned char> EmbeddedPlayer() {
  return QUILLON_EMBEDDED_BYTES(quillon_embedded_player);
}

}  // namespace player
