#include "platform/runtime/Vb.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vb {

// Numbers not listed fall back to the generic application-defined text.
std::string DefaultDescription(int32_t number) {
  switch (number) {
    case kInvalidProcedureCall: return "Invalid procedure call or argument";
    case kOverflow: return "Overflow";
    case kOutOfMemory: return "Out of memory";
    case kSubscriptOutOfRange: return "Subscript out of range";
    case kTypeMismatch: return "Type mismatch";
    case kFileNotFound: return "File not found";
    case kFileAlreadyOpen: return "File already open";
    case kDiskFull: return "Disk full";
    case kPermissionDenied: return "Permission denied";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    case kObjectVariableNotSet: return "Object variable or With block variable not set";
    case kInvalidUseOfNull: return "Invalid use of Null";
    case kObjectRequired: return "Object required";
    case kCantCreateObject: return "ActiveX component can't create object";
    case kObjectDoesntSupportMethod: return "Object doesn't support this property or method";
    case kMethodFailed: return "Method failed";
    default: return "Application-defined or object-defined error";
  }
}

ErrObject::ErrObject(int32_t number, std::string description, std::string source)
    : Number(number), Description(std::move(description)), Source(std::move(source)) {
  // Only an empty description is replaced; a given one is kept as it is.
  if (Description.empty()) Description = DefaultDescription(number);
}

// Never returns: every call ends in a thrown ErrObject.
void Raise(int32_t number, std::string description, std::string source) {
  throw ErrObject(number, std::move(description), std::move(source));
}

// ---- Numbers --------------------------------------------------------------------------

namespace {

double RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even unless
  // somebody changed it; do not depend on that.
  double floor = std::floor(value);
  double diff = value - floor;
  if (diff > 0.5) return floor + 1.0;
  if (diff < 0.5) return floor;
  // Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -2.5 has floor -3,
  // which is odd, so it gives -2.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

template <typename T>
T RoundChecked(double value) {
  // NaN is caught first because every comparison with it is false, so the range test would let it
  // through.
  if (std::isnan(value)) Raise(kOverflow);
  double r = RoundHalfEven(value);
  // The range test is on the rounded value: CInt(32767.4) gives 32767, but 32767.5 rounds to the
  // even 32768 and raises Overflow. Infinities fail here too.
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max())) {
    Raise(kOverflow);
  }
  return static_cast<T>(r);
}

std::string FormatSignificant(double value, int digits) {
  if (value == 0.0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, value);
  std::string s(buf);
  // %G keeps trailing zeros out of the mantissa only without '#'; it may still write
  // "1E+16": VB writes the same. Drop a leading zero before the point.
  size_t start = (s[0] == '-') ? 1 : 0;
  if (s.size() > start + 1 && s[start] == '0' && s[start + 1] == '.') s.erase(start, 1);
  return s;
}

}  // namespace

int16_t CInt(double value) { return RoundChecked<int16_t>(value); }
int32_t CLng(double value) { return RoundChecked<int32_t>(value); }
// CByte(-0.5) rounds to 0 and passes; CByte(255.5) rounds to 256 and raises Overflow.
uint8_t CByte(double value) { return RoundChecked<uint8_t>(value); }
// Int floors and Fix truncates: Int(-1.5) is -2, while Fix(-1.5) is -1.
double Int(double value) { return std::floor(value); }
double Fix(double value) { return std::trunc(value); }

// Non-negative numbers get a leading space where the sign would go: Str(0.5) is " .5" and
// Str(-0.5) is "-.5". -0 is not below zero, so it writes " 0".
std::string Str(double value) {
  std::string s = FormatSignificant(value, 15);
  return value < 0 ? s : " " + s;
}
std::string Str(int64_t value) {
  std::string s = std::to_string(value);
  return value < 0 ? s : " " + s;
}
std::string StrSng(float value) {
  // Seven significant digits hide the noise of widening the float: 0.1f prints as "0.1", becomes
  // ".1", and Str gives " .1".
  std::string s = FormatSignificant(value, 7);
  return value < 0 ? s : " " + s;
}

std::string CStr(double value) {
  std::string s = FormatSignificant(value, 15);
  size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  // Puts back the zero FormatSignificant dropped, with no leading space: 0.5 gives "0.5" and -0.5
  // gives "-0.5".
  if (s.size() > start && s[start] == '.') s.insert(start, "0");
  return s;
}
std::string CStr(int64_t value) { return std::to_string(value); }
std::string CStr(bool value) { return value ? "True" : "False"; }

double Val(std::string_view text) {
  // Collect the characters that can form a number, skipping blanks, tabs and line feeds.
  std::string s;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    s.push_back(c);
  }
  // A leading & starts a hex (&H) or octal (&O) literal; because blanks were removed, "&H 1F"
  // reads as "&H1F".
  if (s.size() >= 2 && s[0] == '&') {
    char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
    int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    size_t i = base ? 2 : 1;
    if (!base) base = 8;  // "&17" is octal as well
    int64_t v = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
      int d;
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      // Reading stops at the first character that is not a digit of the base, so "&O19" reads as
      // 1. "&H" with no digits after it gives 0.
      if (d >= base) break;
      v = v * base + d;
      if (v > 0xFFFFFFFFLL) break;
    }
    if (digits == 0) return 0;
    // Hex and octal literals of up to 16 bits are Integers, of up to 32 bits Longs: signed.
    if (v <= 0xFFFF && digits <= (base == 16 ? 4u : 6u)) return static_cast<int16_t>(v);
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  // Otherwise this takes an optional sign, digits, an optional point and more digits, and ignores
  // anything after that: "12abc" gives 12 and "abc" gives 0.
  size_t i = 0;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num.push_back(s[i++]); digits = true; }
  if (i < s.size() && s[i] == '.') {
    num.push_back(s[i++]);
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num.push_back(s[i++]); digits = true; }
  }
  if (!digits) return 0;
  // A D exponent is read like E, since strtod only knows e, so "1.5D3" gives 1500. An exponent
  // letter without digits is dropped, so "2E" gives 2.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::string exp = "e";
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
    bool expDigits = false;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) { exp.push_back(s[j++]); expDigits = true; }
    if (expDigits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

// ---- UTF-8 ------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view text) {
  // Each code point takes at least one byte, so the byte count bounds the output. An invalid lead
  // byte gives one U+FFFD, and decoding resumes at the next byte.
  std::u32string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong two-byte forms) and bytes
    // from 0xF5 up get no extra count, so they are invalid leads.
    size_t extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : 0;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t cp = c & (0x3F >> extra);
    bool ok = extra > 0 && i + extra < n;
    for (size_t k = 1; ok && k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;  // overlong form, beyond Unicode, or a surrogate
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the bad lead byte is consumed, so the bytes after it are read again as possible
      // starts.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Surrogate code points are not valid in UTF-8, so they become U+FFFD, as do values above
    // 0x10FFFF further down.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    return EncodeUtf8(0xFFFD);
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out += EncodeUtf8(c);
  return out;
}

// ---- Windows-1252 ---------------------------------------------------------------------

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

int ToCp1252Byte(char32_t c) {
  // ASCII and 0xA0 to 0xFF have the same number as code point and as byte. The rest of the high
  // half is looked up in the table, and -1 means there is no byte.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<int>(0x80 + i);
  }
  // The five undefined bytes map to the C1 controls of the same value, both ways.
  if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0) return static_cast<int>(c);
  return -1;
}

char32_t FromCp1252Byte(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    char32_t c = kCp1252High[byte - 0x80];
    return c ? c : byte;
  }
  return byte;
}

std::string ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : DecodeUtf8(utf8)) {
    int b = ToCp1252Byte(c);
    out.push_back(static_cast<char>(b < 0 ? '?' : b));
  }
  return out;
}

std::string FromCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) out += EncodeUtf8(FromCp1252Byte(static_cast<uint8_t>(b)));
  return out;
}

int Asc(std::string_view text) {
  // Only the first code point is looked at, and one with no Windows-1252 byte gives 63, the code
  // of '?'. Empty text raises Invalid procedure call.
  if (text.empty()) Raise(kInvalidProcedureCall);
  std::u32string u = DecodeUtf8(text);
  int b = ToCp1252Byte(u[0]);
  return b < 0 ? '?' : b;
}

std::string Chr(int code) {
  // Codes outside 0 to 255 raise; the result is UTF-8, so Chr(233) is two bytes long.
  if (code < 0 || code > 255) Raise(kInvalidProcedureCall);
  return EncodeUtf8(FromCp1252Byte(static_cast<uint8_t>(code)));
}

// ---- Strings ----------------------------------------------------------------------------

namespace {
// When every byte is below 0x80, bytes and code points coincide, so byte positions can serve as
// character positions.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char32_t Upper(char32_t c) {
  // Only these pairs change: ASCII letters, 0xE0 to 0xFE except 0xF7 (down by 32), 0xFF to 0x178,
  // and three pairs one apart. Every other code point comes back unchanged.
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return c - 1;
  return c;
}
char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c == 0x160 || c == 0x152 || c == 0x17D) return c + 1;
  return c;
}
}  // namespace

int64_t Len(std::string_view text) {
  if (IsAscii(text)) return static_cast<int64_t>(text.size());
  return static_cast<int64_t>(DecodeUtf8(text).size());
}

// Start is 1-based and a length of -1 means to the end, so Mid("abc", 2, -1) is "bc". A start past
// the end gives empty text, not an error.
std::string Mid(std::string_view text, int64_t start, int64_t length) {
  if (start < 1) Raise(kInvalidProcedureCall);
  if (length < -1) Raise(kInvalidProcedureCall);
  if (IsAscii(text)) {
    size_t from = static_cast<size_t>(start - 1);
    if (from >= text.size()) return {};
    size_t n = length < 0 ? std::string_view::npos : static_cast<size_t>(length);
    return std::string(text.substr(from, n));
  }
  std::u32string u = DecodeUtf8(text);
  size_t from = static_cast<size_t>(start - 1);
  if (from >= u.size()) return {};
  size_t n = length < 0 ? std::u32string::npos : static_cast<size_t>(length);
  return EncodeUtf8(std::u32string_view(u).substr(from, n));
}

std::string Left(std::string_view text, int64_t length) {
  if (length < 0) Raise(kInvalidProcedureCall);
  if (length == 0) return {};
  return Mid(text, 1, length);
}

std::string Right(std::string_view text, int64_t length) {
  if (length < 0) Raise(kInvalidProcedureCall);
  int64_t n = Len(text);
  // Right("abcd", 2) starts Mid at 3 and gives "cd"; asking for Len or more returns the whole
  // text.
  if (length >= n) return std::string(text);
  return Mid(text, n - length + 1, length);
}

int64_t InStr(std::string_view text, std::string_view sought) { return InStr(1, text, sought); }

int64_t InStr(int64_t start, std::string_view text, std::string_view sought) {
  if (start < 1) Raise(kInvalidProcedureCall);
  if (IsAscii(text)) {
    // A start one past the end is allowed: InStr(4, "abc", "") is 4, but InStr(5, "abc", "") is 0.
    // Positions count code points.
    if (static_cast<size_t>(start) > text.size() + 1) return 0;
    if (sought.empty()) return start;
    size_t p = text.find(sought, static_cast<size_t>(start - 1));
    return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
  }
  std::u32string u = DecodeUtf8(text);
  std::u32string s = DecodeUtf8(sought);
  if (static_cast<size_t>(start) > u.size() + 1) return 0;
  if (s.empty()) return start;
  size_t p = u.find(s, static_cast<size_t>(start - 1));
  return p == std::u32string::npos ? 0 : static_cast<int64_t>(p) + 1;
}

int64_t InStrRev(std::string_view text, std::string_view sought) {
  std::u32string u = DecodeUtf8(text);
  std::u32string s = DecodeUtf8(sought);
  // An empty sought gives the length in code points; otherwise the result is the 1-based start of
  // the last match, so InStrRev("abab", "ab") is 3.
  if (s.empty()) return static_cast<int64_t>(u.size());
  size_t p = u.rfind(s);
  return p == std::u32string::npos ? 0 : static_cast<int64_t>(p) + 1;
}

std::string UCase(std::string_view text) {
  std::u32string u = DecodeUtf8(text);
  for (char32_t& c : u) c = Upper(c);
  return EncodeUtf8(u);
}

std::string LCase(std::string_view text) {
  std::u32string u = DecodeUtf8(text);
  for (char32_t& c : u) c = Lower(c);
  return EncodeUtf8(u);
}

std::string LTrim(std::string_view text) {
  // Only the space character is trimmed; tabs and line breaks stay.
  size_t i = text.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(text.substr(i));
}
std::string RTrim(std::string_view text) {
  size_t i = text.find_last_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(text.substr(0, i + 1));
}
std::string Trim(std::string_view text) { return LTrim(RTrim(text)); }

std::string Replace(std::string_view text, std::string_view find, std::string_view with) {
  // An empty find returns the text unchanged, since the loop would never advance past it. Matches
  // are byte-wise, case-sensitive and do not overlap: Replace("aaa", "aa", "b") is "ba".
  if (find.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t p = text.find(find, pos);
    if (p == std::string_view::npos) break;
    out.append(text.substr(pos, p - pos));
    out.append(with);
    pos = p + find.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string Space(int64_t count) {
  if (count < 0) Raise(kInvalidProcedureCall);
  return std::string(static_cast<size_t>(count), ' ');
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // All-ASCII pairs compare byte by byte without building new strings. Otherwise both sides go
  // through UCase, so only the pairs Upper knows fold together.
  if (IsAscii(a) && IsAscii(b)) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
  }
  return UCase(a) == UCase(b);
}

// ---- Variant ------------------------------------------------------------------------------

bool Variant::IsNumeric() const {
  // Boolean counts as numeric; Empty and ByteArray do not. A string counts when its trimmed text
  // is non-empty and strtod consumes all of it, so " 12 " counts and "12abc" does not.
  switch (type()) {
    case Type::Boolean: case Type::Integer: case Type::Long: case Type::Single: case Type::Double:
      return true;
    case Type::String: {
      std::string t = Trim(std::get<std::string>(value_));
      if (t.empty()) return false;
      // A numeric text is one that Val reads to its end.
      char* end = nullptr;
      std::strtod(t.c_str(), &end);
      return end && *end == '\0';
    }
    default:
      return false;
  }
}

double Variant::ToDouble() const {
  switch (type()) {
    case Type::Empty: return 0;
    case Type::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Type::Integer: return std::get<int16_t>(value_);
    case Type::Long: return std::get<int32_t>(value_);
    case Type::Single: return std::get<float>(value_);
    case Type::Double: return std::get<double>(value_);
    case Type::String: {
      const std::string& s = std::get<std::string>(value_);
      if (EqualsNoCase(Trim(s), "True")) return -1;
      if (EqualsNoCase(Trim(s), "False")) return 0;
      // "True" and "False" are matched first, in any case after trimming. The numeric test then
      // makes "12abc" raise Type mismatch instead of letting Val read 12.
      if (!IsNumeric()) Raise(kTypeMismatch);
      return Val(s);
    }
    case Type::ByteArray: Raise(kTypeMismatch);
  }
  Raise(kTypeMismatch);
}

bool Variant::ToBool() const { return ToDouble() != 0; }
// Rounds half to even and raises Overflow out of range, so a String "2.5" gives 2.
int16_t Variant::ToInteger() const { return CInt(ToDouble()); }
int32_t Variant::ToLong() const { return CLng(ToDouble()); }

std::string Variant::ToString() const {
  switch (type()) {
    case Type::Empty: return {};
    case Type::Boolean: return CStr(std::get<bool>(value_));
    case Type::Integer: return CStr(static_cast<int64_t>(std::get<int16_t>(value_)));
    case Type::Long: return CStr(static_cast<int64_t>(std::get<int32_t>(value_)));
    case Type::Single: {
      // Seven digits, then the leading space is trimmed and the zero restored: 0.5f becomes " .5",
      // then ".5", then "0.5".
      std::string s = Trim(StrSng(std::get<float>(value_)));
      size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
      if (s.size() > start && s[start] == '.') s.insert(start, "0");
      return s;
    }
    case Type::Double: return CStr(std::get<double>(value_));
    case Type::String: return std::get<std::string>(value_);
    case Type::ByteArray: {
      // VB turns a byte array into a string by its bytes; here they are taken as ANSI.
      const Bytes& b = std::get<Bytes>(value_);
      return FromCp1252(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
  }
  return {};
}

const Bytes& Variant::ToBytes() const {
  // Only a ByteArray is accepted; the reference points into this Variant's own storage.
  if (type() != Type::ByteArray) Raise(kTypeMismatch);
  return std::get<Bytes>(value_);
}

}  // namespace vb
