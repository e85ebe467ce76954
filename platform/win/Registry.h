// The registry: the per-user and the machine-wide hive, kept as files, reached through the
// registry functions the add-on calls (same names, arguments and result codes).
//
// Where the hives live
//   $QUILLON_REGISTRY_DIR/user.reg and machine.reg when that variable is set (tests set it);
//   otherwise $XDG_CONFIG_HOME/quillon/registry/ (default ~/.config/quillon/registry/), where
//   user.reg is HKEY_CURRENT_USER and machine.reg, beside it, stands in for HKEY_LOCAL_MACHINE.
//   The folder is created with mode 0700 on the first write; hive files have mode 0600.
//
// File format (UTF-8 text, one record a line; "#" lines and blank lines are ignored)
//   quillon-registry 1                 first record: the format and its version
//   key "SOFTWARE\Maker\Product"       a key, by its full path under the hive's root ("" = root)
//   value "Name" 1 "255%00"            a value of the key above: name, type number, data
//   Quoted fields are byte strings: the bytes 0x20-0x7E stand for themselves except '"' and
//   '%'; every other byte is written %XX (two upper-case hex digits). Every key is listed, also
//   an empty one; values follow their key in the order they were first written.
//
// Behaviour
//   - Key and value names are compared without regard to case; a name keeps the case in which
//     it was first written. Key paths use "\" between names.
//   - Data is kept as the raw bytes written: a text written without a terminating NUL reads
//     back without one. Text is UTF-8.
//   - Every change is saved at once, atomically (a temporary file in the hive's folder, fsync,
//     rename); changes of several processes are serialised by a lock on the folder, and each
//     call sees what other processes saved before it (a hive is reloaded when its file changed).
//   - A hive file that cannot be read as this format is moved aside to
//     "<name>.damaged-<YYYYMMDD-HHMMSS>" and reported through the message-box hook (standard
//     error without one); the hive then starts empty. It is never overwritten.
//   - Handles are integers; the two roots are HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Calls
//     are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using HKEY = std::uint32_t;
using REGSAM = std::uint32_t;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Result codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights and options (accepted and otherwise ignored: the user owns both hives).
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` (an empty subKey opens `key` itself again).
// 2 when it does not exist, 161 for a malformed path ("\a", "a\\b"), 6 for an unknown handle.
LONG RegOpenKeyExA(HKEY key, std::string_view subKey, DWORD options, REGSAM desired, HKEY* result);

// Opens a key, creating it and every missing key on its path. `disposition` (may be null)
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Fails with the write's code when the
// new key cannot be saved.
LONG RegCreateKeyExA(HKEY key, std::string_view subKey, DWORD reserved, std::string_view keyClass,
                     DWORD options, REGSAM desired, const void* security, HKEY* result,
                     DWORD* disposition);

// Reads a value (an empty name is the key's default value). `type` and `data` may be null.
// With data null, *size receives the size and the result is 0; with a buffer smaller than the
// data, *size receives the size and the result is ERROR_MORE_DATA (234), also for a buffer of
// size 0; a missing value gives ERROR_FILE_NOT_FOUND (2).
LONG RegQueryValueExA(HKEY key, std::string_view valueName, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* size);

// Stores `size` bytes of `data` under the name with the type, replacing an earlier value.
LONG RegSetValueExA(HKEY key, std::string_view valueName, DWORD reserved, DWORD type,
                    const BYTE* data, DWORD size);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED for one with subkeys or a root).
LONG RegDeleteKeyA(HKEY key, std::string_view subKey);
LONG RegDeleteValueA(HKEY key, std::string_view valueName);
LONG RegCloseKey(HKEY key);

// Replaces every %NAME% by the environment variable NAME; unknown names stay as written.
// Returns the characters the expanded text needs, its terminating NUL included; the text and a
// NUL are written to `destination` only when `size` is at least that.
DWORD ExpandEnvironmentStringsA(std::string_view source, char* destination, DWORD size);
std::string ExpandEnvironmentStrings(std::string_view source);

// The file that holds a root's hive (empty for an unknown root).
std::string RegistryHivePath(HKEY root);

}  // namespace win
