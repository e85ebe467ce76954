/*
 * Builds SWF action records as byte vectors. EncodeAction gives the one-byte records, and every
 * other encoder assembles a payload and passes it to WithPayload, which adds the code and a
 * little-endian 16-bit length. Text fields are written through AppendString, which ends each one
 * with a zero byte.
 */
#include "platform/swf/Actions.h"

#include "platform/runtime/Vb.h"

#include <string>

namespace swf {

namespace {

// The length field has 16 bits, so a longer payload raises error 6 instead of being written with a
// wrapped length.
ActionBytes WithPayload(ActionCode code, const std::vector<uint8_t>& payload) {
  if (payload.size() > 0xFFFF) {
    vb::Raise(vb::kOverflow, "ToFlash: the text of an action is longer than 65535 bytes");
  }
  ActionBytes a;
  a.reserve(3 + payload.size());
  a.push_back(static_cast<uint8_t>(code));
  // The length goes low byte first: a 300-byte payload writes 0x2C then 0x01.
  a.push_back(static_cast<uint8_t>(payload.size()));
  a.push_back(static_cast<uint8_t>(payload.size() >> 8));
  a.insert(a.end(), payload.begin(), payload.end());
  return a;
}

// Each text field in these records ends with a zero byte, so a label of n bytes adds n + 1 to the
// payload.
void AppendString(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

ActionBytes EncodeAction(ActionCode code) { return {static_cast<uint8_t>(code)}; }

// The frame number is written low byte first, as the record's only two payload bytes.
ActionBytes EncodeGotoFrame(uint16_t frame) {
  return WithPayload(ActionCode::GotoFrame,
                     {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8)});
}

ActionBytes EncodeGotoLabel(std::string_view label) {
  std::vector<uint8_t> p;
  AppendString(p, label);
  return WithPayload(ActionCode::GotoLabel, p);
}

ActionBytes EncodeWaitForFrame(uint16_t frame, uint8_t skipCount) {
  return WithPayload(ActionCode::WaitForFrame,
                     {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8), skipCount});
}

// The address and the target are each zero-terminated, so the payload is their byte lengths plus
// 2.
ActionBytes EncodeGetUrl(std::string_view url, std::string_view target) {
  std::vector<uint8_t> p;
  AppendString(p, url);
  AppendString(p, target);
  return WithPayload(ActionCode::GetUrl, p);
}

// Method 1 gives the byte 0x40 and method 2 gives 0x80.
ActionBytes EncodeGetUrl2(uint8_t method) {
  // SendVarsMethod in the two high bits; no target-is-sprite or load-variables flag.
  return WithPayload(ActionCode::GetUrl2, {static_cast<uint8_t>(method << 6)});
}

ActionBytes EncodePushString(std::string_view text) {
  std::vector<uint8_t> p;
  // One value per record: the type byte, then the zero-terminated text.
  p.push_back(0);  // type: string
  AppendString(p, text);
  return WithPayload(ActionCode::Push, p);
}

}  // namespace swf
