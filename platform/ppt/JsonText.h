// Compact JSON text written straight into one growing buffer: no tree, no allocation beyond
// the buffer's own growth. Numbers, strings and separators come out exactly as the JSON library's dump()
// writes them, so that files written either way are the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ppt::detail {

// Raised for a string that is not valid UTF-8 (JSON text can't hold it).
struct BadUtf8 : std::runtime_error {
  BadUtf8() : std::runtime_error("a text is not valid UTF-8") {}
};

class JsonText {
 public:
  void Open(char bracket) {  // '{' or '['
    char* p = Room(2);
    if (comma_) *p++ = ',';
    *p++ = bracket;
    len_ = static_cast<size_t>(p - buf_.data());
    comma_ = false;
  }
  void Close(char bracket) {
    *Room(1) = bracket;
    ++len_;
    comma_ = true;
  }
  // An object's key: plain names of the format, written as they are.
  void Key(std::string_view key) {
    char* p = Room(key.size() + 4);
    if (comma_) *p++ = ',';
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '"';
    *p++ = ':';
    len_ = static_cast<size_t>(p - buf_.data());
    comma_ = false;
  }
  void Int(int64_t v);
  void Float(float v) { Double(static_cast<double>(v)); }
  void Double(double v);
  void Bool(bool v) { Plain(v ? std::string_view("true") : std::string_view("false")); }
  void String(std::string_view s);  // raises BadUtf8
  // Code points, encoded as UTF-8 (a surrogate or a value past U+10FFFF as U+FFFD).
  void String(std::u32string_view s);

  // The text written so far; the writer is empty afterwards.
  std::string Take() {
    buf_.resize(len_);
    len_ = 0;
    comma_ = false;
    return std::move(buf_);
  }

 private:
  // At least n bytes of room after the text; the text stays where it ends (len_).
  char* Room(size_t n) {
    if (len_ + n > buf_.size()) [[unlikely]] Grow(n);
    return buf_.data() + len_;
  }
  void Grow(size_t n);
  void Plain(std::string_view text);  // a value written as it is
  std::string buf_;
  size_t len_ = 0;
  bool comma_ = false;
};

}  // namespace ppt::detail
