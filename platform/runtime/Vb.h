// The language semantics that the add-on's code relies on: the error object, VB's number
// conversions and rounding, its 1-based string functions, the Windows-1252 code page and a
// small Variant.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vb {

// Run-time error numbers raised by the platform stand-ins.
enum ErrNumber : int32_t {
  kInvalidProcedureCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kTypeMismatch = 13,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kObjectVariableNotSet = 91,
  kInvalidUseOfNull = 94,
  kObjectRequired = 424,
  kCantCreateObject = 429,
  kObjectDoesntSupportMethod = 438,
  kMethodFailed = -2147467259,  // 0x80004005, an automation call that failed
};

// The default description of a run-time error number ("Overflow", "File not found", ...).
std::string DefaultDescription(int32_t number);

// The error object. Thrown to raise an error, caught where a procedure traps its errors.
class ErrObject : public std::exception {
 public:
  ErrObject() = default;
  ErrObject(int32_t number, std::string description, std::string source = {});

  int32_t Number = 0;
  std::string Description;
  std::string Source;

  const char* what() const noexcept override { return Description.c_str(); }
};

// Raises error `number`; an empty description takes the number's default description.
[[noreturn]] void Raise(int32_t number, std::string description = {}, std::string source = {});

// ---- Numbers --------------------------------------------------------------------------

// Nearest whole number, a half going to the even neighbour; error 6 outside the type's range.
int16_t CInt(double value);
int32_t CLng(double value);
uint8_t CByte(double value);
// VB's Int (towards minus infinity) and Fix (towards zero).
double Int(double value);
double Fix(double value);
// The value as a Single holds it, widened back: Sng(0.7) * 720 is 503.99999..., whose Int is 503.
inline double Sng(double value) { return static_cast<double>(static_cast<float>(value)); }

// Str: a leading blank for a value that is not negative; no leading zero before the point
// (Str(0.5) is " .5"); 15 significant digits (7 for StrSng).
std::string Str(double value);
std::string Str(int64_t value);
std::string StrSng(float value);
// CStr: like Str without the leading blank, with "0.5"; Booleans as "True"/"False".
std::string CStr(double value);
std::string CStr(int64_t value);
std::string CStr(bool value);
// Val: the number at the start of the text; blanks, tabs and line feeds are skipped; &H and &O
// prefixes; stops at the first character that can't continue the number; 0 when there is none.
double Val(std::string_view text);

// ---- Strings (UTF-8 text, positions and lengths count characters, the first is 1) -------

int64_t Len(std::string_view text);
// Mid(text, start [, length]); error 5 for start < 1 or length < 0.
std::string Mid(std::string_view text, int64_t start, int64_t length = -1);
std::string Left(std::string_view text, int64_t length);
std::string Right(std::string_view text, int64_t length);
// InStr([start,] text, sought): the position of the first match at or after start, else 0;
// an empty sought text gives start (when start <= Len + 1).
int64_t InStr(std::string_view text, std::string_view sought);
int64_t InStr(int64_t start, std::string_view text, std::string_view sought);
int64_t InStrRev(std::string_view text, std::string_view sought);
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
std::string Replace(std::string_view text, std::string_view find, std::string_view with);
std::string Space(int64_t count);
// Case-insensitive comparison of texts (VB's Option Compare Text for ASCII and Latin-1 letters).
bool EqualsNoCase(std::string_view a, std::string_view b);

// ---- UTF-8 and Windows-1252 -------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view text);  // malformed bytes become U+FFFD
std::string EncodeUtf8(std::u32string_view text);
std::string EncodeUtf8(char32_t c);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int ToCp1252Byte(char32_t c);
char32_t FromCp1252Byte(uint8_t byte);
// UTF-8 text to Windows-1252 bytes ("?" for characters the code page lacks) and back.
std::string ToCp1252(std::string_view utf8);
std::string FromCp1252(std::string_view bytes);
// Asc / Chr over the ANSI code page: Asc gives 63 ("?") for a character the page lacks;
// Chr of a code outside 0..255 raises error 5.
int Asc(std::string_view text);
std::string Chr(int code);
// Chr(13), Chr(10), Chr(11) and their pairs.
inline constexpr std::string_view vbCr = "\r";
inline constexpr std::string_view vbLf = "\n";
inline constexpr std::string_view vbCrLf = "\r\n";
inline constexpr std::string_view vbVerticalTab = "\v";
inline constexpr std::string_view vbTab = "\t";

// ---- Variant ------------------------------------------------------------------------------

struct Empty {
  bool operator==(const Empty&) const = default;
};
using Bytes = std::vector<uint8_t>;

// The values the add-on keeps in a Variant: empty, Boolean, Integer, Long, Single, Double,
// String and byte arrays.
class Variant {
 public:
  enum class Type { Empty, Boolean, Integer, Long, Single, Double, String, ByteArray };

  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int16_t v) : value_(v) {}
  Variant(int32_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(Bytes v) : value_(std::move(v)) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return type() == Type::Empty; }
  bool IsNumeric() const;  // a number, a Boolean, or a text that Val reads whole

  // Conversions as VB makes them; error 13 where VB gives a type mismatch.
  bool ToBool() const;
  int16_t ToInteger() const;
  int32_t ToLong() const;
  double ToDouble() const;
  std::string ToString() const;  // CStr; Empty gives ""
  const Bytes& ToBytes() const;  // error 13 unless a byte array

  bool operator==(const Variant& other) const = default;

 private:
  std::variant<Empty, bool, int16_t, int32_t, float, double, std::string, Bytes> value_;
};

}  // namespace vb
