// The one serializer of the movie: records and tags (Tags.h) to bytes, as the published SWF
// format lays them out. Multi-byte integers are little-endian; bit fields are written from
// the most significant bit and padded to a whole byte where a record ends.
#pragma once

#include "platform/swf/Tags.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace swf {

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
  void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
  // A NUL-terminated string (the text must hold no NUL; see ToFlashText).
  void String(std::string_view text);
  size_t Size() const { return out_.size(); }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t>& out_;
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  ~BitWriter() { Flush(); }

  void Unsigned(uint32_t value, int bits);
  void Signed(int32_t value, int bits) { Unsigned(static_cast<uint32_t>(value), bits); }
  // Pads the current byte with zero bits.
  void Flush();

 private:
  std::vector<uint8_t>& out_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

// Bits needed to hold the value as a signed (two's complement) or unsigned field.
int SignedBits(int32_t value);
int UnsignedBits(uint32_t value);

void WriteRect(std::vector<uint8_t>& out, const Rect& rect);
void WriteMatrix(std::vector<uint8_t>& out, const MatrixRecord& matrix);
void WriteColorTransform(std::vector<uint8_t>& out, const ColorTransform& cx);

// The body of a tag, without its header.
void WriteTagBody(std::vector<uint8_t>& out, const Tag& tag);
TagCode CodeOf(const Tag& tag);
// A tag with its header (short form below 63 bytes, long form otherwise).
void WriteTag(std::vector<uint8_t>& out, const Tag& tag);
void WriteTagHeader(std::vector<uint8_t>& out, TagCode code, size_t bodySize);

}  // namespace swf
