#include "platform/ppt/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace ppt::detail {

namespace {

// Control characters as the JSON library escapes them; 0 for a character written as it is.
char ShortEscape(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

// The length of the valid UTF-8 sequence that starts at s[i] (a byte of 0x80 or more), or 0.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

void JsonText::Grow(size_t n) { buf_.resize(std::max(2 * buf_.size(), len_ + n + 4096)); }

void JsonText::Plain(std::string_view text) {
  char* p = Room(text.size() + 1);
  if (comma_) *p++ = ',';
  std::memcpy(p, text.data(), text.size());
  len_ = static_cast<size_t>(p + text.size() - buf_.data());
  comma_ = true;
}

void JsonText::Int(int64_t v) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  Plain(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void JsonText::Double(double v) {
  if (!std::isfinite(v)) return Plain("null");
  char buf[64];
  char* end;
  // Whole numbers below 10^15 print as their digits and ".0"; the rest takes the library's
  // own shortest form.
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
    end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v)).ptr;
    *end++ = '.';
    *end++ = '0';
  } else {
    end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  }
  Plain(std::string_view(buf, static_cast<size_t>(end - buf)));
}

namespace {
constexpr char kHex[] = "0123456789abcdef";

// Writes the escape of an ASCII character that JSON text can't hold as it is; returns the end.
char* Escape(char* p, unsigned char c) {
  *p++ = '\\';
  if (char e = ShortEscape(c)) {
    *p++ = e;
    return p;
  }
  *p++ = 'u';
  *p++ = '0';
  *p++ = '0';
  *p++ = kHex[c >> 4];
  *p++ = kHex[c & 0xF];
  return p;
}
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
}  // namespace

void JsonText::String(std::string_view s) {
  // Every byte takes at most six (an escaped control character), and there are the quotes and
  // a comma.
  char* p = Room(6 * s.size() + 3);
  if (comma_) *p++ = ',';
  *p++ = '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = SequenceLength(s, i);
      if (n == 0) throw BadUtf8();
      std::memcpy(p, s.data() + i, n);
      p += n;
      i += n;
    } else {
      p = NeedsEscape(c) ? Escape(p, c) : (*p = static_cast<char>(c), p + 1);
      ++i;
    }
  }
  *p++ = '"';
  len_ = static_cast<size_t>(p - buf_.data());
  comma_ = true;
}

void JsonText::String(std::u32string_view s) {
  char* p = Room(6 * s.size() + 3);
  if (comma_) *p++ = ',';
  *p++ = '"';
  for (char32_t c : s) {
    if (c < 0x80) {
      p = NeedsEscape(static_cast<unsigned char>(c)) ? Escape(p, static_cast<unsigned char>(c))
                                                     : (*p = static_cast<char>(c), p + 1);
      continue;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));  // every form ends with the low six bits
  }
  *p++ = '"';
  len_ = static_cast<size_t>(p - buf_.data());
  comma_ = true;
}

}  // namespace ppt::detail
