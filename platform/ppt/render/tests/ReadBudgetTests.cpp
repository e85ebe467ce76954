// What the picture readers hold at once, and that they give it back however a read ends.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ppt/MediaPart.h"
#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/ReadBudget.h"
#include "platform/ppt/tests/MadePictures.h"

namespace {

using namespace ppt;

// A progressive JPEG's coefficients are held for the whole read: the room they took is given
// back when the read is given up, fails or throws (its size asked of a caller whose memory runs
// out, or who raises), and the next progressive JPEG is read.
TEST(ReadBudget, TheCoefficientRoomIsGivenBackHoweverAReadEnds) {
  const std::vector<uint8_t> progressive =
      ppt_test::MakeJpeg(400, 300, [](uint32_t y, uint8_t* rgb) { std::memset(rgb, static_cast<int>(y % 200), 1200); }, true);
  const struct {
    const char* ends;
    render::read::ShownFn shown;
    bool escapes;  // the exception comes out of the read
  } cases[] = {
      {"out of memory", [](int32_t, int32_t) -> render::PixelSize { throw std::bad_alloc(); }, false},
      {"raised", [](int32_t, int32_t) -> render::PixelSize { throw std::runtime_error("raised"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ends);
    ASSERT_EQ(render::read::CoefficientRoomTaken(), 0);
    const detail::Media bytes = detail::MediaPart::Of(progressive);
    bool escaped = false;
    try {
      EXPECT_FALSE(render::DecodePicture(bytes, c.shown).surface);
    } catch (const std::runtime_error&) {
      escaped = true;
    }
    EXPECT_EQ(escaped, c.escapes);
    EXPECT_EQ(render::read::CoefficientRoomTaken(), 0);
  }
  const render::DecodedPicture next = render::DecodePicture(
      detail::MediaPart::Of(progressive), [](int32_t, int32_t) { return render::PixelSize{200, 150}; });
  EXPECT_TRUE(next.surface) << next.problem;
  EXPECT_EQ(render::read::CoefficientRoomTaken(), 0);
}

// The room a picture's read takes in the memory budget is what the pixels read take, from its
// header (a JPEG's frame header after other markers, a BMP stored from the top down), at the
// size asked or whole; a picture too large to read takes none, and one whose header tells no
// size counts as an average read.
TEST(ReadBudget, AReadTakesTheRoomOfThePixelsRead) {
  auto grey = [](uint32_t, uint8_t* rgb) { std::memset(rgb, 128, 3 * 640); };
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  bmp[18] = 0x80, bmp[19] = 0x02;                                 // 640 wide
  bmp[22] = 0x20, bmp[23] = 0xFE, bmp[24] = 0xFF, bmp[25] = 0xFF;  // -480: from the top down
  std::vector<uint8_t> oldest(26, 0);
  oldest[0] = 'B', oldest[1] = 'M', oldest[14] = 12;
  oldest[18] = 0x80, oldest[19] = 0x02, oldest[20] = 0xE0, oldest[21] = 0x01;  // 640 x 480, 16 bits each
  std::vector<uint8_t> huge = ppt_test::MakePng(8, 8, 8, PNG_COLOR_TYPE_RGB, [](uint32_t, uint8_t* row) { std::memset(row, 0, 24); });
  huge[16] = huge[20] = 0x7F;  // claims 2 billion pixels a side
  const render::read::ShownFn quarter = [](int32_t w, int32_t h) { return render::PixelSize{w / 4, h / 4}; };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    render::read::ShownFn shown;
    int64_t room;
  } cases[] = {
      {"PNG", ppt_test::MakePng(640, 480, 8, PNG_COLOR_TYPE_RGB, grey), {}, 4 * 640 * 480},
      {"PNG at a quarter", ppt_test::MakePng(640, 480, 8, PNG_COLOR_TYPE_RGB, grey), quarter, 4 * 160 * 120},
      {"JPEG", ppt_test::MakeJpeg(640, 480, grey), {}, 4 * 640 * 480},
      {"progressive JPEG", ppt_test::MakeJpeg(640, 480, grey, true), {}, 4 * 640 * 480},
      {"GIF", ppt_test::MakeGif(640, 480, [](uint32_t, uint8_t* row) { std::memset(row, 0, 640); }), {}, 4 * 640 * 480},
      {"BMP", bmp, {}, 4 * 640 * 480},
      {"BMP of the oldest header", oldest, {}, 4 * 640 * 480},
      {"PNG too large to read", huge, {}, 0},
      {"SVG", {'<', 's', 'v', 'g', '>'}, {}, int64_t{16} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render::read::ReadBytes(c.bytes, c.shown), c.room);
  }
}

}  // namespace
