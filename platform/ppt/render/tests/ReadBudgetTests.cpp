// What the picture readers hold at once, and that they give it back however a read ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/ReadBudget.h"
#include "platform/ppt/tests/MadePictures.h"

namespace {

using namespace ppt;
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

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
    const Bytes bytes = std::make_shared<const std::vector<uint8_t>>(progressive);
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
      std::make_shared<const std::vector<uint8_t>>(progressive), [](int32_t, int32_t) { return render::PixelSize{200, 150}; });
  EXPECT_TRUE(next.surface) << next.problem;
  EXPECT_EQ(render::read::CoefficientRoomTaken(), 0);
}

}  // namespace
