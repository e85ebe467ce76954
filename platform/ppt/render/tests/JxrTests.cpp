// JPEG XR pictures, decoded in a process of their own: damaged ones that libjxr can't read
// without crashing get their notes and the tests go on, a good one is still drawn in its
// colours, and a decoder that hangs, lies or fails leaves only the note.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/render/JxrDecoder.h"
#include "platform/ppt/render/Pictures.h"

namespace {

using namespace ppt;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/jxr/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Every decoder started has been ended and waited for: no child is left, running or not.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// The note of a picture, and that it isn't drawn (at its size and smaller, unless `checkOnly`);
// nothing of its decoders stays behind.
void ExpectNote(const std::vector<uint8_t>& bytes, const std::string& why, bool checkOnly = false) {
  const size_t descriptors = OpenDescriptors();
  const auto shared = std::make_shared<const std::vector<uint8_t>>(bytes);
  EXPECT_EQ(render::PictureProblem(shared), why);
  if (!checkOnly) {
    EXPECT_FALSE(render::DecodePicture(shared).surface);
    EXPECT_FALSE(render::DecodePicture(shared, [](int32_t, int32_t) { return render::PixelSize{40, 30}; }).surface);
  }
  EXPECT_TRUE(NoChildLeft());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

const std::string kDamaged = "it is a JPEG XR of 400 x 300 pixels whose data is damaged or cut short";

TEST(JxrPictures, DamagedOnesAreNotedAndGoodOnesStillDrawn) {
  const struct {
    const char* file;
    size_t cutAt;  // its bytes cut short there; 0: whole
    std::string why;
  } cases[] = {
      {"header-byte.wdp", 0, "its JPEG XR header can't be read"},  // libjxr fails an assert
      {"data-byte.wdp", 0, kDamaged},                              // libjxr reads out of bounds
      {"bands.wdp", 100, "its JPEG XR header can't be read"},       // cut short in its header
      {"bands.wdp", 2000, kDamaged},                                // cut short in its image data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.cutAt));
    std::vector<uint8_t> bytes = Fixture(c.file);
    if (c.cutAt != 0) bytes.resize(c.cutAt);
    ExpectNote(bytes, c.why);
  }
  // Six colours in bands a sixth of its width, shifted by one band in each third of its height.
  const auto good = std::make_shared<const std::vector<uint8_t>>(Fixture("bands.wdp"));
  EXPECT_EQ(render::PictureProblem(good), "");
  const render::DecodedPicture pic = render::DecodePicture(good);
  ASSERT_TRUE(pic.surface);
  cairo_surface_t* s = pic.surface.get();
  ASSERT_EQ(cairo_image_surface_get_width(s), 400);
  ASSERT_EQ(cairo_image_surface_get_height(s), 300);
  EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_RGB24);
  const uint32_t bands[] = {0xC82828, 0xF0C83C, 0x3CA050, 0x2850C8, 0x14AAAA, 0x8228AA};
  for (int third = 0; third < 3; ++third) {
    for (int band = 0; band < 6; ++band) {
      const int x = band * 400 / 6 + 33, y = third * 100 + 50;
      uint32_t got = 0;
      std::memcpy(&got, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
      const uint32_t want = bands[(band + third) % 6];
      for (int shift : {0, 8, 16})
        EXPECT_NEAR((got >> shift) & 255, (want >> shift) & 255, 6) << x << "," << y << std::hex << " " << got;
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

// The stand-in decoder does what the picture's bytes say (render/tests/JxrStandIn.cpp).
TEST(JxrPictures, ADecoderThatHangsLiesOrFailsLeavesOnlyTheNote) {
  const struct {
    const char* does;
    std::string why;
  } cases[] = {
      {"silent", "its JPEG XR header can't be read"},
      {"stops", kDamaged},
      {"claims 70000 300", "it is a JPEG XR of 70000 x 300 pixels, too large to read"},
      {"claims 0 300", "it is a JPEG XR of 0 x 300 pixels, which can't be drawn"},
      {"other size", kDamaged},
      {"short", kDamaged},
      {"fails", kDamaged},
  };
  // Each part of the exchange gets a second here.
  render::jxr::UseDecoderForTests(QUILLON_JXR_STANDIN, std::chrono::seconds(1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.does);
    const std::string bytes = std::string("II\xBC\x01") + c.does;
    ExpectNote(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.why, true);
  }
  render::jxr::UseDecoderForTests("/no/such/quillon-jxr", std::chrono::seconds(1));
  ExpectNote(Fixture("bands.wdp"), "the program quillon-jxr that reads JPEG XR pictures is missing");
  render::jxr::UseDecoderForTests("", {});
}

}  // namespace
