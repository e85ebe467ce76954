/*
 * Parses SWF bytes back into the typed records of SwfReader.h for the tests. ReadMovieBytes checks
 * the 8-byte header, inflates a CWS body with zlib, reads the frame rect, rate and count, and then
 * reads tags through ReadTag until the End tag. ReadTag splits off the header and passes the body
 * to ReadTagBody. Bytes is a bounds-checked little-endian cursor, and Bits reads bit fields,
 * highest bit first, from it. Tag types without a typed form stay RawTag, and the Decode functions
 * parse them on demand. Every failure throws std::runtime_error whose message starts with
 * "SwfReader: ".
 */
#include "platform/swf/tests/SwfReader.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace swf::test {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("SwfReader: " + what); }

// A read cursor over bytes it does not own, so the buffer must outlive it. Every read checks the
// bounds first and throws instead of running past n_.
class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint32_t U8() {
    Need(1);
    return d_[p_++];
  }
  uint32_t U16() {
    const uint32_t lo = U8();
    // The low byte is read in its own statement, so it is always taken first, whatever order C++
    // evaluates the operands in.
    return lo | (U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (U16() << 16);
  }
  // Reads up to a NUL and consumes it. A string without a terminator throws once U8 reaches the
  // end.
  std::string String() {
    std::string s;
    for (;;) {
      const uint32_t c = U8();
      if (c == 0) return s;
      s.push_back(static_cast<char>(c));
    }
  }
  // Copies all remaining bytes and leaves the cursor at the end.
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> v(d_ + p_, d_ + n_);
    p_ = n_;
    return v;
  }
  void Need(size_t k) const {
    if (p_ + k > n_) Fail("record runs past its end");
  }
  size_t pos() const { return p_; }
  // No check here; the next read checks the position.
  void seek(size_t p) { p_ = p; }
  const uint8_t* data() const { return d_; }
  size_t size() const { return n_; }
  bool AtEnd() const { return p_ >= n_; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

// Each new Bits starts with no bits left, so it begins at a byte boundary. The unread bits of its
// last byte are dropped, because Bytes has already moved past that byte; that is how each record
// is realigned.
class Bits {
 public:
  explicit Bits(Bytes& b) : b_(b) {}
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (left_ == 0) {
        cur_ = b_.U8();
        left_ = 8;
      }
      // The highest bit comes first; for example, with cur_ 0xA0, U(3) returns 0b101 = 5.
      v = (v << 1) | ((cur_ >> --left_) & 1u);
    }
    return v;
  }
  int32_t S(int n) {
    if (n == 0) return 0;
    uint32_t v = U(n);
    // Sign extension: for n = 4 and v = 0b1100, the bits above 4 are set, which gives -4. A width
    // of 0 gives 0 and reads nothing.
    if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);
    return static_cast<int32_t>(v);
  }
  void Align() { left_ = 0; }

 private:
  Bytes& b_;
  uint32_t cur_ = 0;
  int left_ = 0;
};

// A 5-bit field gives the width of the four signed fields, which follow in the order xMin, xMax,
// yMin, yMax.
Rect ReadRect(Bytes& b) {
  Bits bits(b);
  const int n = static_cast<int>(bits.U(5));
  Rect r;
  r.xMin = Twips(bits.S(n));
  r.xMax = Twips(bits.S(n));
  r.yMin = Twips(bits.S(n));
  r.yMax = Twips(bits.S(n));
  return r;
}

// Scale and rotate each follow a flag bit and keep MatrixRecord's defaults when the flag is 0.
// Translate is always present. Scale and skew are kept as raw 16.16 values.
MatrixRecord ReadMatrix(Bytes& b) {
  Bits bits(b);
  MatrixRecord m;
  if (bits.U(1)) {
    const int n = static_cast<int>(bits.U(5));
    m.scaleX = bits.S(n);
    m.scaleY = bits.S(n);
  }
  if (bits.U(1)) {
    const int n = static_cast<int>(bits.U(5));
    m.rotateSkew0 = bits.S(n);
    m.rotateSkew1 = bits.S(n);
  }
  const int n = static_cast<int>(bits.U(5));
  m.translateX = Twips(bits.S(n));
  m.translateY = Twips(bits.S(n));
  return m;
}

ColorTransform ReadCx(Bytes& b) {
  Bits bits(b);
  // The add flag comes before the mult flag, but the mult values are read before the add values.
  const bool add = bits.U(1), mult = bits.U(1);
  const int n = static_cast<int>(bits.U(4));
  ColorTransform cx;
  auto four = [&] {
    std::array<int16_t, 4> v{};
    for (auto& x : v) x = static_cast<int16_t>(bits.S(n));
    return v;
  };
  if (mult) cx.mult = four();
  if (add) cx.add = four();
  return cx;
}

// Without alpha in the record, the colour is opaque (255).
Rgba ReadColor(Bytes& b, bool alpha) {
  Rgba c;
  c.r = static_cast<uint8_t>(b.U8());
  c.g = static_cast<uint8_t>(b.U8());
  c.b = static_cast<uint8_t>(b.U8());
  c.a = alpha ? static_cast<uint8_t>(b.U8()) : 255;
  return c;
}

DefineShape ReadShape(Bytes& b, uint8_t version) {
  DefineShape s;
  s.version = version;
  s.id = static_cast<uint16_t>(b.U16());
  s.bounds = ReadRect(b);
  // Only DefineShape3 stores colours with alpha. A style count of 0xFF means a 16-bit count
  // follows, but only from version 2.
  const bool alpha = version >= 3;
  auto count = [&] {
    uint32_t n = b.U8();
    if (n == 0xFF && version >= 2) n = b.U16();
    return n;
  };
  for (uint32_t i = 0, n = count(); i < n; ++i) {
    FillStyle f;
    f.type = static_cast<FillType>(b.U8());
    if (f.type == FillType::Solid) {
      f.color = ReadColor(b, alpha);
    } else if (static_cast<uint8_t>(f.type) >= 0x40) {
      f.bitmapId = static_cast<uint16_t>(b.U16());
      f.bitmapMatrix = ReadMatrix(b);
    } else {
      Fail("gradient fills are not written by this library");
    }
    s.fillStyles.push_back(f);
  }
  for (uint32_t i = 0, n = count(); i < n; ++i) {
    LineStyle l;
    l.width = Twips(static_cast<int32_t>(b.U16()));
    l.color = ReadColor(b, alpha);
    s.lineStyles.push_back(l);
  }
  // The shape records start at a fresh byte boundary after the style arrays, with 4-bit widths for
  // the fill and line indexes.
  Bits bits(b);
  const int fillBits = static_cast<int>(bits.U(4));
  const int lineBits = static_cast<int>(bits.U(4));
  for (;;) {
    if (bits.U(1) == 0) {
      const uint32_t flags = bits.U(5);
      if (flags == 0) break;  // end of shape
      if (flags & 0x10) Fail("new styles are not written by this library");
      StyleChange c;
      if (flags & 0x01) {
        const int n = static_cast<int>(bits.U(5));
        const int32_t x = bits.S(n);
        const int32_t y = bits.S(n);
        // The move-to is an absolute position, not a delta.
        c.moveTo = std::make_pair(Twips(x), Twips(y));
      }
      if (flags & 0x02) c.fillStyle0 = static_cast<uint16_t>(bits.U(fillBits));
      if (flags & 0x04) c.fillStyle1 = static_cast<uint16_t>(bits.U(fillBits));
      if (flags & 0x08) c.lineStyle = static_cast<uint16_t>(bits.U(lineBits));
      s.records.push_back(c);
    } else {
      if (bits.U(1) == 0) Fail("curved edges are not written by this library");
      // The stored width is two less than the real one.
      const int n = static_cast<int>(bits.U(4)) + 2;
      StraightEdge e;
      // A general line carries both deltas; otherwise a second bit picks a vertical line (dy only)
      // or a horizontal one (dx only).
      if (bits.U(1)) {
        e.dx = Twips(bits.S(n));
        e.dy = Twips(bits.S(n));
      } else if (bits.U(1)) {
        e.dy = Twips(bits.S(n));
      } else {
        e.dx = Twips(bits.S(n));
      }
      s.records.push_back(e);
    }
  }
  return s;
}

}  // namespace

// Codes below 0x80 are one byte. Codes from 0x80 up carry a 2-byte little-endian length after the
// code; for example 0x8C 0x05 0x00 spans 8 bytes. The 0 end byte is not included in the result,
// and if it is missing the function throws.
std::vector<ActionBytes> SplitActions(const uint8_t* data, size_t size) {
  std::vector<ActionBytes> out;
  size_t p = 0;
  for (;;) {
    if (p >= size) Fail("actions without their end byte");
    const uint8_t code = data[p];
    if (code == 0) return out;
    size_t len = 1;
    if (code >= 0x80) {
      if (p + 3 > size) Fail("action header runs past its end");
      len = 3 + (data[p + 1] | (data[p + 2] << 8));
    }
    if (p + len > size) Fail("action runs past its end");
    out.emplace_back(data + p, data + p + len);
    p += len;
  }
}

// Skips the length field of long actions, then formats the operands of the known codes. Any other
// code falls out of the switch as "Action N".
std::string Describe(const ActionBytes& a) {
  if (a.empty()) return "?";
  Bytes b(a.data(), a.size());
  const auto code = static_cast<ActionCode>(b.U8());
  if (a[0] >= 0x80) b.U16();
  switch (code) {
    case ActionCode::NextFrame: return "NextFrame";
    case ActionCode::PrevFrame: return "PrevFrame";
    case ActionCode::Play: return "Play";
    case ActionCode::Stop: return "Stop";
    case ActionCode::StopSounds: return "StopSounds";
    case ActionCode::SetVariable: return "SetVariable";
    case ActionCode::GotoFrame: return "GotoFrame " + std::to_string(b.U16());
    case ActionCode::GotoLabel: return "GotoLabel " + b.String();
    case ActionCode::WaitForFrame: {
      const uint32_t f = b.U16();
      return "WaitForFrame " + std::to_string(f) + " " + std::to_string(b.U8());
    }
    case ActionCode::GetUrl: {
      const std::string url = b.String();
      return "GetUrl " + url + " | " + b.String();
    }
    case ActionCode::GetUrl2: return "GetUrl2 " + std::to_string(b.U8());
    case ActionCode::Push: {
      // Only string pushes (type 0) are accepted.
      if (b.U8() != 0) Fail("push of something other than a string");
      return "Push \"" + b.String() + "\"";
    }
  }
  return "Action " + std::to_string(a[0]);
}

std::vector<std::string> Describe(const std::vector<ActionBytes>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) out.push_back(Describe(a));
  return out;
}

Tag ReadTagBody(TagCode code, const std::vector<uint8_t>& body) {
  Bytes b(body.data(), body.size());
  switch (code) {
    case TagCode::ShowFrame: return ShowFrame{};
    case TagCode::FrameLabel: return FrameLabel{b.String()};
    case TagCode::SetBackgroundColor: {
      const Rgba c = ReadColor(b, false);
      return SetBackgroundColor{Rgb{c.r, c.g, c.b}};
    }
    case TagCode::PlaceObject2: {
      PlaceObject2 p;
      const uint32_t flags = b.U8();
      // Flag bits 0x10, 0x40 and 0x80 are refused. The fields that remain are read in flag order:
      // character, matrix, colour transform, then name.
      if (flags & 0xD0) Fail("PlaceObject2 flags this library never writes");
      p.depth = static_cast<uint16_t>(b.U16());
      p.move = flags & 0x01;
      if (flags & 0x02) p.characterId = static_cast<uint16_t>(b.U16());
      if (flags & 0x04) p.matrix = ReadMatrix(b);
      if (flags & 0x08) p.colorTransform = ReadCx(b);
      if (flags & 0x20) p.name = b.String();
      return p;
    }
    case TagCode::RemoveObject2: return RemoveObject2{static_cast<uint16_t>(b.U16())};
    // The actions take the whole body and end at its 0 byte.
    case TagCode::DoAction: return DoAction{SplitActions(body.data(), body.size())};
    case TagCode::DefineShape: return ReadShape(b, 1);
    case TagCode::DefineShape2: return ReadShape(b, 2);
    case TagCode::DefineShape3: return ReadShape(b, 3);
    case TagCode::DefineBitsJpeg2: {
      DefineBitsJpeg2 t;
      t.id = static_cast<uint16_t>(b.U16());
      t.jpeg = b.Rest();
      return t;
    }
    case TagCode::DefineBitsLossless: {
      DefineBitsLossless t;
      t.id = static_cast<uint16_t>(b.U16());
      // Only format 5 is accepted; other formats throw.
      if (b.U8() != 5) Fail("lossless bitmap of another format than 32-bit pixels");
      t.width = static_cast<uint16_t>(b.U16());
      t.height = static_cast<uint16_t>(b.U16());
      t.zlibPixels = b.Rest();
      return t;
    }
    case TagCode::DefineButton2: {
      DefineButton2 t;
      t.id = static_cast<uint16_t>(b.U16());
      t.trackAsMenu = b.U8() & 1;
      // The action offset is counted from the offset field itself, so its position is noted before
      // it is read. After the 0 that ends the records, the cursor must land exactly at offsetAt +
      // offset.
      const size_t offsetAt = b.pos();
      const uint32_t offset = b.U16();
      for (;;) {
        const uint32_t states = b.U8();
        if (states == 0) break;
        ButtonRecord r;
        r.states = static_cast<uint8_t>(states);
        r.characterId = static_cast<uint16_t>(b.U16());
        r.depth = static_cast<uint16_t>(b.U16());
        r.matrix = ReadMatrix(b);
        // The colour transform is read only to move past it and is not kept.
        ReadCx(b);
        t.records.push_back(r);
      }
      if (offset != 0) {
        if (offsetAt + offset != b.pos()) Fail("button action offset is wrong");
        for (;;) {
          const size_t start = b.pos();
          const uint32_t size = b.U16();
          ButtonCondAction a;
          const uint32_t hi = b.U8();
          a.conditions = static_cast<uint16_t>((hi << 8) | b.U8());
          // Splits from here to the end of the body, and SplitActions stops at this record's 0
          // byte. A size of 0 marks the last record; otherwise the reader jumps to start + size.
          a.actions = SplitActions(body.data() + b.pos(), body.size() - b.pos());
          t.actions.push_back(a);
          if (size == 0) break;
          b.seek(start + size);
        }
      }
      return t;
    }
    // The nested tags are read with ReadTag until a tag whose code is 0 (End), which is not kept.
    case TagCode::DefineSprite: {
      DefineSprite s;
      s.id = static_cast<uint16_t>(b.U16());
      s.frameCount = static_cast<uint16_t>(b.U16());
      size_t p = b.pos();
      for (;;) {
        if (p >= body.size()) Fail("sprite without its End tag");
        size_t used = 0;
        const uint16_t head = static_cast<uint16_t>(body[p] | (body[p + 1] << 8));
        if (head >> 6 == 0) break;
        s.tags.push_back(ReadTag(body.data() + p, body.size() - p, &used));
        p += used;
      }
      return s;
    }
    default: return RawTag{code, body};
  }
}

// The low 6 bits of the header give the length and the rest give the code; for example 0x0043 is
// code 1 with 3 bytes. A length of 0x3F means a 32-bit length follows. consumed counts the header
// and the body.
Tag ReadTag(const uint8_t* data, size_t size, size_t* consumed) {
  Bytes b(data, size);
  const uint32_t head = b.U16();
  uint32_t len = head & 0x3F;
  if (len == 0x3F) len = b.U32();
  b.Need(len);
  std::vector<uint8_t> body(data + b.pos(), data + b.pos() + len);
  *consumed = b.pos() + len;
  return ReadTagBody(static_cast<TagCode>(head >> 6), body);
}

ReadMovie ReadMovieBytes(const std::vector<uint8_t>& file) {
  if (file.size() < 8) Fail("file shorter than its header");
  ReadMovie m;
  std::memcpy(m.signature, file.data(), 3);
  m.version = file[3];
  // The length in the header covers the whole uncompressed file, including these 8 bytes, so the
  // body holds fileLength - 8 bytes.
  m.fileLength = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
  std::vector<uint8_t> body;
  if (std::string(m.signature) == "CWS") {
    body.resize(m.fileLength - 8);
    uLongf size = static_cast<uLongf>(body.size());
    uLong sourceLen = static_cast<uLong>(file.size() - 8);
    if (uncompress2(body.data(), &size, file.data() + 8, &sourceLen) != Z_OK) Fail("bad zlib data");
    if (size != body.size()) Fail("file length in the header is wrong");
    // uncompress2 reports how much input it used, so anything left over after the zlib stream is
    // caught here.
    if (sourceLen != file.size() - 8) Fail("bytes after the compressed data");
  } else if (std::string(m.signature) == "FWS") {
    body.assign(file.begin() + 8, file.end());
  } else {
    Fail("not a SWF file");
  }
  Bytes b(body.data(), body.size());
  m.frameSize = ReadRect(b);
  m.frameRate = static_cast<uint16_t>(b.U16());
  m.frameCount = static_cast<uint16_t>(b.U16());
  size_t p = b.pos();
  while (p < body.size()) {
    const uint16_t head = static_cast<uint16_t>(body[p] | (body[p + 1] << 8));
    if (head >> 6 == 0) {
      m.endTagSeen = true;
      // The End tag must be the last two bytes of the body.
      if (p + 2 != body.size()) Fail("bytes after the End tag");
      break;
    }
    size_t used = 0;
    m.tags.push_back(ReadTag(body.data() + p, body.size() - p, &used));
    p += used;
  }
  return m;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("can't open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ReadMovie ReadMovieFile(const std::string& path) { return ReadMovieBytes(ReadFileBytes(path)); }

namespace {

// The tag must be a RawTag with one of the given codes; otherwise the function throws, naming the
// code it found.
const RawTag& Raw(const Tag& tag, std::initializer_list<TagCode> codes) {
  const RawTag* raw = std::get_if<RawTag>(&tag);
  if (!raw) Fail("not a raw tag");
  for (TagCode c : codes) {
    if (raw->code == c) return *raw;
  }
  Fail("tag of code " + std::to_string(static_cast<int>(raw->code)) + " where another was expected");
}

// Throws if the record did not use up every byte.
void End(const Bytes& b) {
  if (!b.AtEnd()) Fail("bytes left after the record");
}

// Turns a glyph's shape records into contours of absolute points. Each move starts a new contour.
// A straight edge adds its end point. A curve adds its control point and its anchor, each found by
// adding its delta to the running position. Fill and line indexes are read and dropped.
ReadGlyph ReadGlyphShape(const uint8_t* data, size_t size) {
  Bytes b(data, size);
  Bits bits(b);
  const int fillBits = static_cast<int>(bits.U(4));
  const int lineBits = static_cast<int>(bits.U(4));
  ReadGlyph g;
  int32_t x = 0, y = 0;
  for (;;) {
    if (bits.U(1) == 0) {
      const uint32_t flags = bits.U(5);
      if (flags == 0) break;
      if (flags & 0x10) Fail("new styles in a glyph");
      if (flags & 0x01) {
        const int n = static_cast<int>(bits.U(5));
        x = bits.S(n);
        y = bits.S(n);
        ++g.contours;
        g.points.push_back({{x, y}});
      }
      if (flags & 0x02) bits.U(fillBits);
      if (flags & 0x04) bits.U(fillBits);
      if (flags & 0x08) bits.U(lineBits);
    } else {
      if (g.points.empty()) Fail("an edge before the first move");
      const bool straight = bits.U(1);
      const int n = static_cast<int>(bits.U(4)) + 2;
      if (straight) {
        int32_t dx = 0, dy = 0;
        if (bits.U(1)) {
          dx = bits.S(n);
          dy = bits.S(n);
        } else if (bits.U(1)) {
          dy = bits.S(n);
        } else {
          dx = bits.S(n);
        }
        x += dx;
        y += dy;
      } else {
        x += bits.S(n);
        y += bits.S(n);
        g.points.back().emplace_back(x, y);
        x += bits.S(n);
        y += bits.S(n);
      }
      g.points.back().emplace_back(x, y);
      ++g.edges;
    }
  }
  return g;
}

}  // namespace

// Flag bits: 0x04 wide codes (required), 0x08 wide offsets, 0x02 italic, 0x01 bold, 0x80 layout.
// One byte after the flags is skipped.
ReadFont2 DecodeFont2(const Tag& tag) {
  const RawTag& raw = Raw(tag, {TagCode::DefineFont2});
  Bytes b(raw.body.data(), raw.body.size());
  ReadFont2 f;
  f.id = static_cast<uint16_t>(b.U16());
  const uint32_t flags = b.U8();
  if (!(flags & 0x04)) Fail("font without wide codes");
  f.wideOffsets = flags & 0x08;
  f.italic = flags & 0x02;
  f.bold = flags & 0x01;
  b.U8();
  const uint32_t nameLength = b.U8();
  for (uint32_t i = 0; i < nameLength; ++i) f.name.push_back(static_cast<char>(b.U8()));
  const uint32_t n = b.U16();
  const size_t tableStart = b.pos();
  std::vector<uint32_t> offsets;
  // There are n + 1 offsets, counted from the start of the offset table. Glyph i spans offsets[i]
  // to offsets[i + 1], and the last offset points at the code table.
  for (uint32_t i = 0; i <= n; ++i) offsets.push_back(f.wideOffsets ? b.U32() : b.U16());
  for (uint32_t i = 0; i < n; ++i) {
    if (offsets[i] > offsets[i + 1] || tableStart + offsets[i + 1] > b.size()) Fail("glyph offsets");
    f.glyphs.push_back(ReadGlyphShape(b.data() + tableStart + offsets[i], offsets[i + 1] - offsets[i]));
  }
  b.seek(tableStart + offsets[n]);
  for (uint32_t i = 0; i < n; ++i) f.glyphs[i].code = static_cast<uint16_t>(b.U16());
  if (flags & 0x80) {
    f.ascent = static_cast<int16_t>(b.U16());
    f.descent = static_cast<int16_t>(b.U16());
    f.leading = static_cast<int16_t>(b.U16());
    for (uint32_t i = 0; i < n; ++i) f.glyphs[i].advance = static_cast<int16_t>(b.U16());
    for (uint32_t i = 0; i < n; ++i) f.glyphs[i].bounds = ReadRect(b);
    // Only a kerning count of zero is accepted.
    if (b.U16() != 0) Fail("kerning pairs");
  }
  End(b);
  return f;
}

ReadText DecodeText(const Tag& tag) {
  const RawTag& raw = Raw(tag, {TagCode::DefineText, TagCode::DefineText2});
  Bytes b(raw.body.data(), raw.body.size());
  ReadText t;
  // The bits per glyph index and per advance come from the header. Only DefineText2 records carry
  // colour with alpha. Font id and height share flag 0x08.
  t.version = raw.code == TagCode::DefineText2 ? 2 : 1;
  t.id = static_cast<uint16_t>(b.U16());
  t.bounds = ReadRect(b);
  t.matrix = ReadMatrix(b);
  const int glyphBits = static_cast<int>(b.U8());
  const int advanceBits = static_cast<int>(b.U8());
  for (;;) {
    const uint32_t flags = b.U8();
    if (flags == 0) break;
    if ((flags & 0x80) == 0) Fail("text record type");
    ReadTextRecord r;
    if (flags & 0x08) r.fontId = static_cast<uint16_t>(b.U16());
    if (flags & 0x04) r.color = ReadColor(b, t.version == 2);
    if (flags & 0x01) r.xOffset = static_cast<int16_t>(b.U16());
    if (flags & 0x02) r.yOffset = static_cast<int16_t>(b.U16());
    if (flags & 0x08) r.height = static_cast<uint16_t>(b.U16());
    const uint32_t count = b.U8();
    // Each record's glyph entries start on a fresh Bits, so the next record begins at the next
    // whole byte.
    Bits bits(b);
    for (uint32_t i = 0; i < count; ++i) {
      ReadTextGlyph g;
      g.index = bits.U(glyphBits);
      g.advance = bits.S(advanceBits);
      r.glyphs.push_back(g);
    }
    t.records.push_back(std::move(r));
  }
  End(b);
  return t;
}

ReadSound DecodeSound(const Tag& tag) {
  const RawTag& raw = Raw(tag, {TagCode::DefineSound});
  Bytes b(raw.body.data(), raw.body.size());
  ReadSound s;
  s.id = static_cast<uint16_t>(b.U16());
  const uint32_t f = b.U8();
  // One byte: the top 4 bits are the format, bits 3..2 the rate code, bit 1 sixteen-bit and bit 0
  // stereo; for example 0x2F gives format 2, rate 3, 16-bit, stereo.
  s.format = static_cast<uint8_t>(f >> 4);
  s.rateCode = static_cast<uint8_t>((f >> 2) & 3);
  s.sixteenBit = f & 2;
  s.stereo = f & 1;
  s.sampleCount = b.U32();
  s.data = b.Rest();
  return s;
}

ReadStreamHead DecodeStreamHead(const Tag& tag) {
  const RawTag& raw = Raw(tag, {TagCode::SoundStreamHead2});
  Bytes b(raw.body.data(), raw.body.size());
  ReadStreamHead h;
  h.playback = static_cast<uint8_t>(b.U8());
  const uint32_t f = b.U8();
  h.format = static_cast<uint8_t>(f >> 4);
  h.rateCode = static_cast<uint8_t>((f >> 2) & 3);
  h.stereo = f & 1;
  h.samplesPerFrame = static_cast<uint16_t>(b.U16());
  // The latency field is only present for format 2, and End then checks that nothing follows.
  if (h.format == 2) h.latencySeek = static_cast<int16_t>(b.U16());
  End(b);
  return h;
}

uint16_t DecodeStartSound(const Tag& tag) {
  const RawTag& raw = Raw(tag, {TagCode::StartSound});
  Bytes b(raw.body.data(), raw.body.size());
  const uint16_t id = static_cast<uint16_t>(b.U16());
  // Only sound info with a zero flags byte is accepted.
  if (b.U8() != 0) Fail("sound info with flags");
  End(b);
  return id;
}

std::vector<RawTag> RawTagsOf(const std::vector<Tag>& tags, TagCode code) {
  std::vector<RawTag> out;
  for (const RawTag& r : TagsOf<RawTag>(tags)) {
    if (r.code == code) out.push_back(r);
  }
  return out;
}

// Splits the tags at each ShowFrame. It starts with one empty frame, so n ShowFrames give n + 1
// lists, and the last one holds whatever comes after the final ShowFrame.
std::vector<std::vector<Tag>> Frames(const std::vector<Tag>& tags) {
  std::vector<std::vector<Tag>> frames(1);
  for (const Tag& t : tags) {
    if (std::holds_alternative<ShowFrame>(t)) {
      frames.emplace_back();
    } else {
      frames.back().push_back(t);
    }
  }
  return frames;
}

}  // namespace swf::test
