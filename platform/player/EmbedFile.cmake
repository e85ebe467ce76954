# Writes a C++ source that holds the bytes of INPUT as the array behind player::EmbeddedPlayer().
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# One line of 32 bytes (160 characters) at a time keeps the file readable for compilers.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the built quillon-player by EmbedFile.cmake; do not edit.
#include \"platform/player/EmbeddedPlayer.h\"

namespace player {
namespace {
const unsigned char kBytes[${size} + 1] = {
${bytes}
0};
}  // namespace

std::span<const unsigned char> EmbeddedPlayer() { return {kBytes, ${size}}; }

}  // namespace player
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
