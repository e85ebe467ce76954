// Writing a setting as the interface stores every value: as text under the per-user settings
// key (Booleans "-1" / "0", whole numbers in decimal, texts as they are). A failed write goes
// unnoticed: the variables are already set.
#pragma once

#include <cstdint>
#include <string>

#include "common/SimpleReg.h"

namespace desk {

inline void WriteSettingText(common::SimpleReg& reg, const char* name, const vb::Variant& value) {
  reg.RegWrite(value, name, 1, "");
}
inline void WriteSettingText(common::SimpleReg& reg, const char* name, bool value) {
  WriteSettingText(reg, name, vb::Variant(int16_t(value ? -1 : 0)));
}

}  // namespace desk
