// SimpleReg: reads, writes and deletes registry values and keys under one root key and one
// default section (subkey).
//
// Reads never fail: whatever cannot be read gives `Default`. Writes and deletes return false
// and leave the reason in `ErrMsg`. Text is stored as UTF-8 with a terminating NUL and read
// back without it (a text stored without a terminator reads back whole).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/Vb.h"
#include "platform/win/Registry.h"

namespace common {

// The per-user settings key.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Marveline\\QuillonZodi\\Settings";

class SimpleReg {
 public:
  SimpleReg();

  // The value by its registry type: text (1, 7), expanded text (2), a Long (4; 5 byte-swapped),
  // a byte array (any other type). A missing key or value, or one without data, gives Default.
  // An empty section means SectionKey; the caller's variable then receives that text.
  vb::Variant RegRead(const std::string& valueName, std::string& section);
  vb::Variant RegRead(const std::string& valueName, const std::string& section = {});

  const vb::Variant& Default() const;
  void Default(const vb::Variant& value);

  // Types 1 and 2: the value's text, stored as REG_EXPAND_SZ when it holds "%", at least one
  // character and another "%", else as REG_SZ. Type 3: a byte array (anything else raises
  // error 26001). Types 4 and 5: an Integer or Long, stored as REG_DWORD; other values write
  // nothing. Other types fail.
  bool RegWrite(const vb::Variant& value, const std::string& valueName, int32_t valueType, std::string& section);
  bool RegWrite(const vb::Variant& value, const std::string& valueName, int32_t valueType,
                const std::string& section = {});

  std::string ErrMsg() const;

  win::HKEY ClassKey() const;
  void ClassKey(win::HKEY key);
  std::string SectionKey() const;
  void SectionKey(const std::string& key);

  // Deletes SectionKey (refused when it has subkeys).
  bool DeleteKey();
  bool DeleteValue(const std::string& valueName);

 private:
  win::HKEY classKey_ = win::HKEY_CURRENT_USER;
  std::string sectionKey_ = kSettingsKey;
  vb::Variant default_ = vb::Variant(int16_t{0});
  std::string errMsg_;
};

}  // namespace common
