// A two-frame SWF 6 movie assembled by hand, byte by byte, for the movie checks to play: a red
// square, a grey button whose release traces "clicked", sends an fscommand and goes to the
// second frame, where the square is blue. It proves the checks end to end without the movie
// library.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/movie/MovieDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void Signed(int32_t value, int count) { Bits(static_cast<uint32_t>(value) & ((1u << count) - 1), count); }
  Bytes Take() {
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  int used_ = 0;
};

int SignedBits(std::initializer_list<int32_t> values) {
  int bits = 1;
  for (int32_t v : values) {
    while (v < -(1 << (bits - 1)) || v >= (1 << (bits - 1))) ++bits;
  }
  return bits;
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void U8(Bytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& out, uint32_t v) { U8(out, v & 0xFF), U8(out, v >> 8); }
void U32(Bytes& out, uint32_t v) { U16(out, v & 0xFFFF), U16(out, v >> 16); }
void Text(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()), out.push_back(0); }

Bytes Rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  BitWriter w;
  int bits = SignedBits({x1, x2, y1, y2});
  w.Bits(static_cast<uint32_t>(bits), 5);
  for (int32_t v : {x1, x2, y1, y2}) w.Signed(v, bits);
  return w.Take();
}

Bytes Tag(int code, const Bytes& body) {
  Bytes out;
  if (body.size() < 63) {
    U16(out, static_cast<uint32_t>(code << 6) | static_cast<uint32_t>(body.size()));
  } else {
    U16(out, static_cast<uint32_t>(code << 6) | 0x3F);
    U32(out, static_cast<uint32_t>(body.size()));
  }
  Append(out, body);
  return out;
}

// DefineShape: a solid square from (x, y), `size` wide, in pixels.
Bytes Square(uint16_t id, int x, int y, int size, uint32_t rgb) {
  int x1 = x * 20, y1 = y * 20, s = size * 20;
  Bytes body;
  U16(body, id);
  Append(body, Rect(x1, x1 + s, y1, y1 + s));
  U8(body, 1), U8(body, 0x00), U8(body, rgb >> 16), U8(body, (rgb >> 8) & 0xFF), U8(body, rgb & 0xFF);
  U8(body, 0);  // no line styles
  BitWriter w;
  w.Bits(1, 4), w.Bits(0, 4);  // fill and line index bits
  int moveBits = SignedBits({x1, y1});
  w.Bits(0, 1), w.Bits(0b00101, 5), w.Bits(static_cast<uint32_t>(moveBits), 5);  // move to, fill style 1
  w.Signed(x1, moveBits), w.Signed(y1, moveBits), w.Bits(1, 1);
  int edgeBits = SignedBits({s, -s});
  for (auto [vertical, delta] : {std::pair{0, s}, {1, s}, {0, -s}, {1, -s}}) {  // clockwise
    w.Bits(0b11, 2), w.Bits(static_cast<uint32_t>(edgeBits - 2), 4), w.Bits(0, 1);
    w.Bits(static_cast<uint32_t>(vertical), 1), w.Signed(delta, edgeBits);
  }
  w.Bits(0, 6);  // end of shape
  Append(body, w.Take());
  return Tag(2, body);
}

Bytes Push(const std::string& s) {
  Bytes out{0x96};
  U16(out, static_cast<uint32_t>(s.size() + 2));
  U8(out, 0);
  Text(out, s);
  return out;
}

Bytes TinyMovie() {
  const Bytes stop{0x07}, trace{0x26};
  Bytes tags;
  Append(tags, Tag(9, {0xFF, 0xFF, 0xFF}));            // white background
  Append(tags, Square(1, 20, 20, 60, 0xFF0000));     // red
  Append(tags, Square(2, 20, 20, 60, 0x0000FF));     // blue
  Append(tags, Square(4, 120, 20, 60, 0x808080));    // the button's face and hit area

  Bytes button;  // DefineButton2
  U16(button, 3), U8(button, 0);
  Bytes records{0x0F};  // hit, down, over and up states
  U16(records, 4), U16(records, 1), U8(records, 0x00), U8(records, 0x00), U8(records, 0);
  U16(button, static_cast<uint32_t>(2 + records.size()));
  Append(button, records);
  Bytes actions;
  Append(actions, Push("clicked")), Append(actions, trace);
  Bytes getUrl{0x83};
  U16(getUrl, static_cast<uint32_t>(std::string("FSCommand:done").size() + 1 + 4));
  Text(getUrl, "FSCommand:done"), Text(getUrl, "yes");
  Append(actions, getUrl);
  Append(actions, {0x81, 0x02, 0x00, 0x01, 0x00});  // go to the second frame
  Append(actions, stop), U8(actions, 0);
  U16(button, 0), U8(button, 0x08), U8(button, 0x00);  // the last condition: on release
  Append(button, actions);
  Append(tags, Tag(34, button));

  Append(tags, Tag(26, {0x06, 0x01, 0x00, 0x01, 0x00, 0x00}));  // square at depth 1
  Append(tags, Tag(26, {0x06, 0x02, 0x00, 0x03, 0x00, 0x00}));  // button at depth 2
  Bytes frame1;
  Append(frame1, Push("hello")), Append(frame1, trace), Append(frame1, stop), U8(frame1, 0);
  Append(tags, Tag(12, frame1));
  Append(tags, Tag(1, {}));

  Bytes label;
  Text(label, "blue");
  Append(tags, Tag(43, label));
  Append(tags, Tag(26, {0x07, 0x01, 0x00, 0x02, 0x00, 0x00}));  // the blue square replaces the red
  Append(tags, Tag(12, {0x07, 0x00}));
  Append(tags, Tag(1, {}));
  Append(tags, Tag(0, {}));

  Bytes body = Rect(0, 200 * 20, 0, 100 * 20);
  U16(body, 12 << 8);  // 12 frames per second
  U16(body, 2);        // frames
  Append(body, tags);

  Bytes movie{'C', 'W', 'S', 6};
  U32(movie, static_cast<uint32_t>(8 + body.size()));
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9), Z_OK);
  packed.resize(size);
  Append(movie, packed);
  return movie;
}

TEST(TinyMovie, IsACompressedVersion6MovieForThePlayers) {
  Bytes movie = TinyMovie();
  ASSERT_GT(movie.size(), 8u);
  EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "CWS");
  EXPECT_EQ(movie[3], 6);

  std::string dir = movie::MovieDir();
  if (dir.empty()) return;  // run on its own, not for the movie checks
  std::ofstream(dir + "/tiny.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  movie::Steps()
      .WaitFrames(2)
      .Trace("hello")
      .Pixel(50, 50, "#ff0000")
      .Pixel(150, 50, "#808080")
      .Pixel(5, 5, "#ffffff")
      .Region(0, 0, 200, 100, 3)
      .Screenshot("tiny-before.png")
      .Click(150, 50)
      .Trace("clicked")
      .FsCommand("done", "yes")
      .Pixel(50, 50, "#0000ff")
      .NotPixel(50, 50, "#ff0000")
      .Screenshot("tiny-after.png")
      .Write(dir + "/tiny.steps.json");
}

}  // namespace
