// Action records of SWF 6 as the movie writer encodes them: a one-byte code, and for codes of
// 0x80 and above a 16-bit length and the payload.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace swf {

enum class ActionCode : uint8_t {
  NextFrame = 0x04,
  PrevFrame = 0x05,
  Play = 0x06,
  Stop = 0x07,
  StopSounds = 0x09,
  SetVariable = 0x1D,
  GotoFrame = 0x81,
  GetUrl = 0x83,
  WaitForFrame = 0x8A,
  GotoLabel = 0x8C,
  Push = 0x96,
  GetUrl2 = 0x9A,
};

using ActionBytes = std::vector<uint8_t>;

ActionBytes EncodeAction(ActionCode code);
ActionBytes EncodeGotoFrame(uint16_t frame);
ActionBytes EncodeGotoLabel(std::string_view label);
ActionBytes EncodeWaitForFrame(uint16_t frame, uint8_t skipCount);
ActionBytes EncodeGetUrl(std::string_view url, std::string_view target);
// method: 0 none, 1 GET, 2 POST; the address and the target are taken from the stack.
ActionBytes EncodeGetUrl2(uint8_t method);
ActionBytes EncodePushString(std::string_view text);

}  // namespace swf
