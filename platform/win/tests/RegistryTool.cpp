// registry_tool set KEY NAME TYPE HEX   stores the bytes (hex) under HKEY_CURRENT_USER\KEY
// registry_tool get KEY NAME            prints "TYPE HEX" of the value
// Exit status 0 on success, else the registry's result code.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/Registry.h"

using namespace win;

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  const std::string op = argv[1], key = argv[2], name = argv[3];
  HKEY h = 0;
  if (op == "set" && argc == 6) {
    std::vector<BYTE> data;
    const std::string hex = argv[5];
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      data.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    if (LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &h, nullptr)) {
      return r;
    }
    LONG r = RegSetValueExA(h, name, 0, static_cast<DWORD>(std::stoul(argv[4])), data.data(),
                            static_cast<DWORD>(data.size()));
    RegCloseKey(h);
    return r;
  }
  if (op == "get") {
    if (LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h)) return r;
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExA(h, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (r == 0) r = RegQueryValueExA(h, name, nullptr, &type, data.data(), &size);
    RegCloseKey(h);
    if (r) return r;
    std::printf("%u ", type);
    for (BYTE b : data) std::printf("%02X", b);
    std::printf("\n");
    return 0;
  }
  return 100;
}
