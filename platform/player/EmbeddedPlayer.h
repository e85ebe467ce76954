// The bytes of the built quillon-player, compiled into the library that links
// quillon_player_resource. The engine copies them in front of a movie to make a self-running
// program. They are embedded at build time (the assembler includes the built player), so the
// engine library carries its player and needs no file beside it at run time.
#pragma once

#include <span>

namespace player {

std::span<const unsigned char> EmbeddedPlayer();

}  // namespace player
