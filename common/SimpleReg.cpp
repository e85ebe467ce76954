/*
 * Implements SimpleReg on the registry calls of platform/win. Each read or write opens the key
 * under classKey_ at the given section, or at sectionKey_ when the section is empty, and closes it
 * again. Reads fall back to default_ and never report an error. Writes and deletes leave their
 * reason in errMsg_, which is never cleared by a later success.
 */
#include "common/SimpleReg.h"

#include <vector>

namespace common {
namespace {

using namespace win;

constexpr REGSAM kAccess = 0x3F;

// A value as text for a message; a byte array has none.
std::string TextOf(const vb::Variant& value) {
  // ToString raises vb::ErrObject for values that have no text, such as byte arrays. Messages and
  // text writes then use "".
  try {
    return value.ToString();
  } catch (const vb::ErrObject&) {
    return {};
  }
}

// True when the text holds "%", at least one character, then another "%".
bool HasVariablePair(const std::string& text) {
  const size_t first = text.find('%');
  // The search restarts two places after the first "%", so "%%" does not count. "%A%" counts, and
  // "100%" does not.
  return first != std::string::npos && text.find('%', first + 2) != std::string::npos;
}

// Text data without the one terminating NUL it was stored with (if it was).
std::string TextOfData(const std::vector<BYTE>& data) {
  std::string text(data.begin(), data.end());
  // Only one trailing NUL is removed, so text stored with two keeps one of them.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

SimpleReg::SimpleReg() = default;

vb::Variant SimpleReg::RegRead(const std::string& valueName, const std::string& section) {
  // The copy absorbs the section written back by the other overload, so the caller's constant text
  // stays untouched.
  std::string s = section;
  return RegRead(valueName, s);
}

vb::Variant SimpleReg::RegRead(const std::string& valueName, std::string& section) {
  // The caller's variable receives the default section, so it can see which key was read.
  if (section.empty()) section = sectionKey_;
  HKEY key = 0;
  if (RegOpenKeyExA(classKey_, section, 0, kAccess, &key) != ERROR_SUCCESS) return default_;
  vb::Variant result = default_;
  DWORD type = 0, size = 0;
  BYTE probe = 0;
  // The one-byte probe reads the value's size into `size`; only ERROR_MORE_DATA leads to the full
  // read.
  if (RegQueryValueExA(key, valueName, nullptr, &type, &probe, &size) == ERROR_MORE_DATA) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key, valueName, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      data.resize(size);
      switch (type) {
        case REG_SZ:
        case REG_MULTI_SZ: result = vb::Variant(TextOfData(data)); break;
        case REG_EXPAND_SZ: result = vb::Variant(ExpandEnvironmentStrings(TextOfData(data))); break;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
          // Short data is padded with zero bytes so that four bytes can always be combined.
          data.resize(4, 0);
          uint32_t n = type == REG_DWORD
                           ? (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24)
                           : (uint32_t{data[3]} | uint32_t{data[2]} << 8 | uint32_t{data[1]} << 16 | uint32_t{data[0]} << 24);
          // For example, REG_DWORD bytes FF FF FF FF give 0xFFFFFFFF, returned as the Long -1.
          result = vb::Variant(static_cast<int32_t>(n));
          break;
        }
        default: result = vb::Variant(vb::Bytes(data.begin(), data.end())); break;
      }
    }
  }
  RegCloseKey(key);
  return result;
}

const vb::Variant& SimpleReg::Default() const { return default_; }
void SimpleReg::Default(const vb::Variant& value) { default_ = value; }

bool SimpleReg::RegWrite(const vb::Variant& value, const std::string& valueName, int32_t valueType,
                         const std::string& section) {
  std::string s = section;
  return RegWrite(value, valueName, valueType, s);
}

bool SimpleReg::RegWrite(const vb::Variant& value, const std::string& valueName, int32_t valueType,
                         std::string& section) {
  if (section.empty()) section = sectionKey_;
  HKEY key = 0;
  if (RegCreateKeyExA(classKey_, section, 0, "", REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    errMsg_ = "SimpleReg Failed to set registry value for: " + section + "\\" + valueName + " to '" +
              TextOf(value) + "'.";
    return false;
  }
  LONG result = ERROR_SUCCESS;
  switch (valueType) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      const std::string text = TextOf(value);
      // The requested type 1 or 2 is ignored here; only the text decides.
      const DWORD type = HasVariablePair(text) ? REG_EXPAND_SZ : REG_SZ;
      result = RegSetValueExA(key, valueName, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
      break;
    }
    case REG_BINARY: {
      if (value.type() != vb::Variant::Type::ByteArray) {
        // The key is closed before raising, because the raise leaves the function and would skip
        // the close below.
        RegCloseKey(key);
        vb::Raise(26001);
      }
      const vb::Bytes& bytes = value.ToBytes();
      result = RegSetValueExA(key, valueName, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
      break;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      // Any other Variant type leaves result at ERROR_SUCCESS, so nothing is written and true is
      // returned.
      if (value.type() == vb::Variant::Type::Integer || value.type() == vb::Variant::Type::Long) {
        const uint32_t n = static_cast<uint32_t>(value.ToLong());
        const BYTE data[4] = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                              static_cast<BYTE>(n >> 24)};
        // Type 5 is stored as REG_DWORD in little-endian order too. For example, -1 becomes FF FF
        // FF FF.
        result = RegSetValueExA(key, valueName, 0, REG_DWORD, data, 4);
      }
      break;
    }
    default: result = ERROR_INVALID_DATA; break;
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    errMsg_ = std::to_string(static_cast<int32_t>(0x800469A9u)) + " SimpleReg failed to set registry value for " +
              section + "\\" + valueName + "' to '" + TextOf(value) + "'.";
    return false;
  }
  return true;
}

std::string SimpleReg::ErrMsg() const { return errMsg_; }

HKEY SimpleReg::ClassKey() const { return classKey_; }
void SimpleReg::ClassKey(HKEY key) { classKey_ = key; }
std::string SimpleReg::SectionKey() const { return sectionKey_; }
void SimpleReg::SectionKey(const std::string& key) { sectionKey_ = key; }

bool SimpleReg::DeleteKey() {
  // Acts on sectionKey_ only; a section given to earlier reads or writes does not matter here.
  if (RegDeleteKeyA(classKey_, sectionKey_) == ERROR_SUCCESS) return true;
  errMsg_ = "SimpleReg Failed to delete registry Key '" + sectionKey_ + "'.";
  return false;
}

bool SimpleReg::DeleteValue(const std::string& valueName) {
  HKEY key = 0;
  bool ok = RegOpenKeyExA(classKey_, sectionKey_, 0, kAccess, &key) == ERROR_SUCCESS;
  if (ok) {
    ok = RegDeleteValueA(key, valueName) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (!ok) errMsg_ = "SimpleReg failed to delete registry Value named '" + sectionKey_ + "\\" + valueName + "'.";
  return ok;
}

}  // namespace common
