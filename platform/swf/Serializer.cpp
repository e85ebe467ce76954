/*
 * Turns the tag records into SWF bytes. Whole-byte fields go through ByteWriter and bit-packed
 * records through BitWriter, and both append to the same vector, so each packed record is flushed
 * before any byte field that follows it. WriteTag serializes each body into a per-thread scratch
 * buffer, then writes the header that holds the body's size, then copies the body. A sprite's
 * inner tags pass through WriteTag again one nesting level deeper. Each size or count that the
 * format cannot hold is raised as a VB overflow rather than cut short.
 */
#include "platform/swf/Serializer.h"

#include "platform/runtime/Vb.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace swf {

// The text's bytes go out unchanged, then one zero byte as the terminator.
void ByteWriter::String(std::string_view text) {
  out_.insert(out_.end(), text.begin(), text.end());
  out_.push_back(0);
}

// Writes the low `bits` bits of value, most significant first, into a byte that is pushed once
// eight bits have gathered. For example, Unsigned(5, 3) and then Unsigned(1, 5) give the bits 101
// and 00001, which make one byte 0xA1. With bits 0 nothing is written.
void BitWriter::Unsigned(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    pending_ = (pending_ << 1) | ((value >> i) & 1u);
    if (++pendingBits_ == 8) {
      out_.push_back(static_cast<uint8_t>(pending_));
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
}

// The pending bits are moved to the top of the byte. Three pending bits 101 give 0xA0.
void BitWriter::Flush() {
  if (pendingBits_ > 0) {
    out_.push_back(static_cast<uint8_t>(pending_ << (8 - pendingBits_)));
    pending_ = 0;
    pendingBits_ = 0;
  }
}

int SignedBits(int32_t value) {
  // One sign bit plus the magnitude bits; 0 needs no bit at all.
  if (value == 0) return 0;
  // For a negative value the complement gives the magnitude that two's complement needs. -1
  // becomes 0, so it needs 0 + 1 = 1 bit. -4 becomes 3, so it needs 2 + 1 = 3 bits (100). 5 needs
  // 3 + 1 = 4 bits.
  uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return UnsignedBits(magnitude) + 1;
}

// Gives the position of the highest set bit: 0 gives 0, 1 gives 1, 255 gives 8.
int UnsignedBits(uint32_t value) {
  int bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

namespace {

[[noreturn]] void TooLarge(const char* what) {
  vb::Raise(vb::kOverflow, std::string("ToFlash: ") + what + " is too large for the SWF format");
}

void CheckU16(size_t value, const char* what) {
  if (value > 0xFFFF) TooLarge(what);
}

void WriteRgb(ByteWriter& w, const Rgba& c, bool alpha) {
  w.U8(c.r);
  w.U8(c.g);
  w.U8(c.b);
  if (alpha) w.U8(c.a);
}

void WriteActions(ByteWriter& w, const std::vector<std::vector<uint8_t>>& actions) {
  for (const auto& a : actions) w.Bytes(a);
  w.U8(0);
}

void WriteShapeWithStyle(std::vector<uint8_t>& out, const DefineShape& s) {
  ByteWriter w(out);
  const bool alpha = s.version >= 3;
  auto count = [&](size_t n, const char* what) {
    // Counts up to 254 take one byte. 255 and above take the escape byte 0xFF and then a 16-bit
    // count, which only version 2 and later accept.
    if (n < 0xFF) {
      w.U8(static_cast<uint32_t>(n));
    } else {
      if (s.version < 2 || n > 0xFFFF) TooLarge(what);
      w.U8(0xFF);
      w.U16(static_cast<uint32_t>(n));
    }
  };
  count(s.fillStyles.size(), "the number of fill styles");
  for (const FillStyle& f : s.fillStyles) {
    w.U8(static_cast<uint8_t>(f.type));
    if (f.type == FillType::Solid) {
      WriteRgb(w, f.color, alpha);
    } else {
      w.U16(f.bitmapId);
      // WriteMatrix flushes its own bits, so the next fill style starts on a whole byte.
      WriteMatrix(out, f.bitmapMatrix);
    }
  }
  count(s.lineStyles.size(), "the number of line styles");
  for (const LineStyle& l : s.lineStyles) {
    CheckU16(static_cast<size_t>(l.width.Get()), "a line width");
    w.U16(static_cast<uint32_t>(l.width.Get()));
    WriteRgb(w, l.color, alpha);
  }
  // Style indices start at 1 and 0 means no style, so the field must hold the count itself. One
  // fill style needs 1 bit, and four need 3 bits.
  const int fillBits = UnsignedBits(static_cast<uint32_t>(s.fillStyles.size()));
  const int lineBits = UnsignedBits(static_cast<uint32_t>(s.lineStyles.size()));
  if (fillBits > 15 || lineBits > 15) TooLarge("the number of styles");
  // The bit-packed part starts on a byte boundary, after the byte-wise style arrays.
  BitWriter b(out);
  b.Unsigned(static_cast<uint32_t>(fillBits), 4);
  b.Unsigned(static_cast<uint32_t>(lineBits), 4);
  for (const ShapeRecord& r : s.records) {
    if (const auto* c = std::get_if<StyleChange>(&r)) {
      // The flags go in the format's order: type, new styles, line style, fill style 1, fill style
      // 0, move to. The values that follow appear only for the flags that are set.
      b.Unsigned(0, 1);  // type: not an edge
      b.Unsigned(0, 1);  // no new styles
      b.Unsigned(c->lineStyle ? 1 : 0, 1);
      b.Unsigned(c->fillStyle1 ? 1 : 0, 1);
      b.Unsigned(c->fillStyle0 ? 1 : 0, 1);
      b.Unsigned(c->moveTo ? 1 : 0, 1);
      if (c->moveTo) {
        const int32_t x = c->moveTo->first.Get(), y = c->moveTo->second.Get();
        const int bits = std::max(SignedBits(x), SignedBits(y));
        // The 5-bit count holds at most 31. Only INT32_MIN needs 32 bits.
        if (bits > 31) TooLarge("a shape position");
        b.Unsigned(static_cast<uint32_t>(bits), 5);
        b.Signed(x, bits);
        b.Signed(y, bits);
      }
      if (c->fillStyle0) b.Unsigned(*c->fillStyle0, fillBits);
      if (c->fillStyle1) b.Unsigned(*c->fillStyle1, fillBits);
      if (c->lineStyle) b.Unsigned(*c->lineStyle, lineBits);
    } else {
      const auto& e = std::get<StraightEdge>(r);
      const int32_t dx = e.dx.Get(), dy = e.dy.Get();
      // The count is stored minus 2 in 4 bits, so edges take 2 to 17 bits. A 17-bit delta holds at
      // most ±65535 twips.
      const int bits = std::max({SignedBits(dx), SignedBits(dy), 2});
      if (bits > 17) TooLarge("a shape edge");
      b.Unsigned(1, 1);  // edge
      b.Unsigned(1, 1);  // straight
      b.Unsigned(static_cast<uint32_t>(bits - 2), 4);
      // An edge along an axis stores one delta. For dx 0 and dy -100, bits is 8, the field is 6,
      // the vertical flag is 1, and then dy follows in 8 bits.
      if (dx != 0 && dy != 0) {
        b.Unsigned(1, 1);  // general line
        b.Signed(dx, bits);
        b.Signed(dy, bits);
      } else {
        b.Unsigned(0, 1);
        b.Unsigned(dx == 0 ? 1 : 0, 1);  // vertical line
        b.Signed(dx == 0 ? dy : dx, bits);
      }
    }
  }
  // Six zero bits are a non-edge record with no flags set, which ends the shape.
  b.Unsigned(0, 6);  // end of shape
  b.Flush();
}

std::vector<uint8_t>& Scratch(int level) {
  // One scratch buffer per nesting level (a sprite's tags are serialized inside its own).
  thread_local std::vector<uint8_t> buffers[4];
  return buffers[std::min(level, 3)];
}
// Counts how deep WriteTag calls are nested on this thread, so that a sprite's inner tags do not
// overwrite the body buffer of the sprite around them.
thread_local int gNesting = 0;

}  // namespace

void WriteRect(std::vector<uint8_t>& out, const Rect& r) {
  // All four values share one bit count, in the order xMin, xMax, yMin, yMax. For a rectangle from
  // 0 to 2000 twips each value takes 12 bits, so the record is 5 + 48 = 53 bits, which pads to 7
  // bytes.
  const int32_t v[4] = {r.xMin.Get(), r.xMax.Get(), r.yMin.Get(), r.yMax.Get()};
  int bits = 0;
  for (int32_t x : v) bits = std::max(bits, SignedBits(x));
  if (bits > 31) TooLarge("a rectangle");
  BitWriter b(out);
  b.Unsigned(static_cast<uint32_t>(bits), 5);
  for (int32_t x : v) b.Signed(x, bits);
  b.Flush();
}

void WriteMatrix(std::vector<uint8_t>& out, const MatrixRecord& m) {
  BitWriter b(out);
  auto pair = [&](int32_t a, int32_t c) {
    const int bits = std::max(SignedBits(a), SignedBits(c));
    if (bits > 31) TooLarge("a matrix value");
    b.Unsigned(static_cast<uint32_t>(bits), 5);
    b.Signed(a, bits);
    b.Signed(c, bits);
  };
  // Scale (16.16 fixed point) and rotate/skew are optional, each behind a 1-bit flag and each with
  // its own bit count.
  b.Unsigned(m.HasScale() ? 1 : 0, 1);
  if (m.HasScale()) pair(m.scaleX, m.scaleY);
  b.Unsigned(m.HasRotate() ? 1 : 0, 1);
  if (m.HasRotate()) pair(m.rotateSkew0, m.rotateSkew1);
  // The translation is always written, even when it is zero, and then it takes a 0-bit count.
  pair(m.translateX.Get(), m.translateY.Get());
  b.Flush();
}

void WriteColorTransform(std::vector<uint8_t>& out, const ColorTransform& cx) {
  int bits = 0;
  // One bit count covers every multiply and add term.
  for (const auto* terms : {&cx.mult, &cx.add}) {
    if (*terms) {
      for (int16_t v : **terms) bits = std::max(bits, SignedBits(v));
    }
  }
  BitWriter b(out);
  // The add flag comes before the multiply flag, but the multiply terms are written first. An
  // empty transform is 6 zero bits, which is one byte 0x00.
  b.Unsigned(cx.add ? 1 : 0, 1);
  b.Unsigned(cx.mult ? 1 : 0, 1);
  b.Unsigned(static_cast<uint32_t>(bits), 4);
  if (cx.mult) {
    for (int16_t v : *cx.mult) b.Signed(v, bits);
  }
  if (cx.add) {
    for (int16_t v : *cx.add) b.Signed(v, bits);
  }
  b.Flush();
}

TagCode CodeOf(const Tag& tag) {
  struct Visitor {
    TagCode operator()(const ShowFrame&) const { return TagCode::ShowFrame; }
    TagCode operator()(const FrameLabel&) const { return TagCode::FrameLabel; }
    TagCode operator()(const SetBackgroundColor&) const { return TagCode::SetBackgroundColor; }
    TagCode operator()(const PlaceObject2&) const { return TagCode::PlaceObject2; }
    TagCode operator()(const RemoveObject2&) const { return TagCode::RemoveObject2; }
    TagCode operator()(const DoAction&) const { return TagCode::DoAction; }
    TagCode operator()(const DefineShape& s) const {
      return s.version >= 3 ? TagCode::DefineShape3
                            : (s.version == 2 ? TagCode::DefineShape2 : TagCode::DefineShape);
    }
    TagCode operator()(const DefineBitsJpeg2&) const { return TagCode::DefineBitsJpeg2; }
    TagCode operator()(const DefineBitsLossless&) const { return TagCode::DefineBitsLossless; }
    TagCode operator()(const DefineButton2&) const { return TagCode::DefineButton2; }
    TagCode operator()(const RawTag& t) const { return t.code; }
    TagCode operator()(const DefineSprite&) const { return TagCode::DefineSprite; }
  };
  return std::visit(Visitor{}, tag);
}

void WriteTagBody(std::vector<uint8_t>& out, const Tag& tag) {
  ByteWriter w(out);
  struct Visitor {
    std::vector<uint8_t>& out;
    ByteWriter& w;
    void operator()(const ShowFrame&) const {}
    void operator()(const FrameLabel& t) const { w.String(t.name); }
    void operator()(const SetBackgroundColor& t) const {
      w.U8(t.color.r);
      w.U8(t.color.g);
      w.U8(t.color.b);
    }
    void operator()(const PlaceObject2& t) const {
      // The flag bits name which optional fields follow the depth, in the order character, matrix,
      // colour transform, name.
      uint8_t flags = 0;
      if (t.move) flags |= 0x01;
      if (t.characterId) flags |= 0x02;
      if (t.matrix) flags |= 0x04;
      if (t.colorTransform) flags |= 0x08;
      if (t.name) flags |= 0x20;
      w.U8(flags);
      w.U16(t.depth);
      if (t.characterId) w.U16(*t.characterId);
      if (t.matrix) WriteMatrix(out, *t.matrix);
      if (t.colorTransform) WriteColorTransform(out, *t.colorTransform);
      if (t.name) w.String(*t.name);
    }
    void operator()(const RemoveObject2& t) const { w.U16(t.depth); }
    void operator()(const DoAction& t) const { WriteActions(w, t.actions); }
    void operator()(const DefineShape& t) const {
      w.U16(t.id);
      WriteRect(out, t.bounds);
      WriteShapeWithStyle(out, t);
    }
    void operator()(const DefineBitsJpeg2& t) const {
      w.U16(t.id);
      w.Bytes(t.jpeg);
    }
    void operator()(const DefineBitsLossless& t) const {
      w.U16(t.id);
      w.U8(5);  // 32-bit pixels
      w.U16(t.width);
      w.U16(t.height);
      w.Bytes(t.zlibPixels);
    }
    void operator()(const DefineButton2& t) const {
      w.U16(t.id);
      w.U8(t.trackAsMenu ? 1 : 0);
      // The action offset is counted from this field itself to the first condition record. It
      // stays 0 when the button has no actions.
      const size_t offsetAt = w.Size();
      w.U16(0);  // action offset, filled in below
      for (const ButtonRecord& r : t.records) {
        w.U8(r.states & 0x0F);
        w.U16(r.characterId);
        w.U16(r.depth);
        WriteMatrix(out, r.matrix);
        // DefineButton2 records always carry a colour transform, so an empty one is written.
        WriteColorTransform(out, ColorTransform{});
      }
      w.U8(0);  // end of button records
      if (!t.actions.empty()) {
        // For example, if the button records take 20 bytes, the offset is 2 (this field) + 20 + 1
        // (end byte) = 23.
        const size_t offset = w.Size() - offsetAt;
        CheckU16(offset, "a button");
        out[offsetAt] = static_cast<uint8_t>(offset);
        out[offsetAt + 1] = static_cast<uint8_t>(offset >> 8);
      }
      for (size_t i = 0; i < t.actions.size(); ++i) {
        const ButtonCondAction& a = t.actions[i];
        const size_t start = w.Size();
        // Each record's size reaches from its own start to the next record. The last record keeps
        // 0.
        w.U16(0);  // size of this record, 0 for the last
        // The condition flags go high byte first, unlike the little-endian integers around them.
        w.U8(a.conditions >> 8);
        w.U8(a.conditions & 0xFF);
        WriteActions(w, a.actions);
        if (i + 1 < t.actions.size()) {
          const size_t size = w.Size() - start;
          CheckU16(size, "a button action");
          out[start] = static_cast<uint8_t>(size);
          out[start + 1] = static_cast<uint8_t>(size >> 8);
        }
      }
    }
    void operator()(const RawTag& t) const { w.Bytes(t.body); }
    void operator()(const DefineSprite& t) const {
      w.U16(t.id);
      w.U16(t.frameCount);
      // WriteTag uses the next scratch level, because `out` may itself be the sprite's scratch
      // buffer.
      for (const Tag& inner : t.tags) WriteTag(out, inner);
      // A zero header is the End tag: code 0 with an empty body.
      w.U16(0);  // End
    }
  };
  std::visit(Visitor{out, w}, tag);
}

void WriteTagHeader(std::vector<uint8_t>& out, TagCode code, size_t bodySize) {
  ByteWriter w(out);
  // The code fills the top 10 bits and a short length the low 6. ShowFrame (code 1) with an empty
  // body gives 0x0040, written as 40 00.
  const uint32_t c = static_cast<uint32_t>(code) << 6;
  if (bodySize < 0x3F) {
    w.U16(c | static_cast<uint32_t>(bodySize));
  } else {
    // The long form's 32-bit length is kept within the signed range.
    if (bodySize > 0x7FFFFFFFu) TooLarge("a tag");
    w.U16(c | 0x3F);
    w.U32(static_cast<uint32_t>(bodySize));
  }
}

void WriteTag(std::vector<uint8_t>& out, const Tag& tag) {
  // Every level has its own buffer, which is reused and cleared for each tag.
  std::vector<uint8_t>& body = Scratch(gNesting);
  body.clear();
  ++gNesting;
  // Lowers the nesting count on every return, and also when a raise unwinds through this call.
  struct Leave {
    ~Leave() { --gNesting; }
  } leave;
  // Large bodies (pictures) are written straight into place with the long header form.
  if (const auto* j = std::get_if<DefineBitsJpeg2>(&tag)) {
    // The body is the 2-byte character id plus the JPEG stream, so its size is known before
    // writing. The header can then go first, with no copy of the stream.
    WriteTagHeader(out, TagCode::DefineBitsJpeg2, j->jpeg.size() + 2);
    WriteTagBody(out, tag);
    return;
  }
  WriteTagBody(body, tag);
  // The header needs the body's size, so the body is written first and copied after the header.
  WriteTagHeader(out, CodeOf(tag), body.size());
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace swf
