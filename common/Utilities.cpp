/*
 * Reads and writes one text value of the settings key directly with the registry calls, without
 * SimpleReg and its Default, and adds two small text helpers.
 */
#include "common/Utilities.h"

#include <vector>

#include "common/SimpleReg.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

namespace common {

using namespace win;

void WriteSettingText(const std::string& valueText, const std::string& valueName) {
  HKEY key = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, "", REG_OPTION_NON_VOLATILE, 0x3F, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(valueText.c_str()),
                 static_cast<DWORD>(valueText.size() + 1));
  RegCloseKey(key);
}

std::string ReadSettingText(const std::string& valueName) {
  HKEY key = 0;
  // Creating rather than opening the key means a read also leaves the settings key in place when
  // it was missing.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, "", REG_OPTION_NON_VOLATILE, 0x3F, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return {};
  }
  std::string text;
  DWORD type = REG_SZ, size = 0;
  // The first query passes no buffer and only asks for the data size.
  if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key, valueName, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // Only the `size` bytes the second query reports are used.
      text.assign(data.begin(), data.begin() + size);
      if (!text.empty() && text.back() == '\0') text.pop_back();
    }
  }
  RegCloseKey(key);
  return text;
}

int16_t MajorVersion(const std::string& versionText) {
  const size_t dot = versionText.find('.');
  if (dot == std::string::npos) return -1;
  // For example, "12.3.4" passes "12" to Variant, which converts it to 12.
  return vb::Variant(versionText.substr(0, dot)).ToInteger();
}

std::string NewGuidString() {
  auto guid = CoCreateGuid();
  // CoCreateGuid's result is checked before use, and an empty one gives "".
  return guid ? StringFromGuid(*guid) : std::string();
}

}  // namespace common
