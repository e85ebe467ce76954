/*
 * Tests ImagesSimilar on files written to a scratch folder. It covers whether the second file's
 * length lies within five percent of the first's, and the per-byte tolerance and mismatch limit.
 * It also covers the sampling stride that the percentage sets and the errors raised on unusable
 * input. Last come JPEG slide pictures, which must be told apart by what they show rather than by
 * their bytes.
 */
#include <gtest/gtest.h>

#include "engine/facade/ImagesSimilar.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "platform/ppt/DeckBuilder.h"

using namespace core;
using namespace facade_tests;

namespace {

std::string Picture(const std::string& name, const vb::Bytes& bytes) {
  // The folder is cleared only once, on the first call; later calls only overwrite the named file.
  static std::string folder = ScratchFolder("similar");
  WriteFile(folder + name, bytes);
  return folder + name;
}

}  // namespace

TEST(ImagesSimilar, LengthsWithinFivePercentOfTheFirstFile) {
  // The bounds are 5% of the first length. 110000 allows 104500 and up, so 104600 passes; 104600
  // allows at most 109830, so 110000 fails when it comes second.
  struct Case {
    size_t first, second;
    bool similar;
  } cases[] = {
      {100000, 105000, true},  {100000, 105001, false}, {110000, 104600, true},
      {104600, 110000, false}, {100000, 95000, true},   {100000, 94999, false},
  };
  for (const auto& c : cases) {
    std::string a = Picture("a", vb::Bytes(c.first, 100));
    std::string b = Picture("b", vb::Bytes(c.second, 100));
    EXPECT_EQ(ImagesSimilar(a, b, 15, 1), c.similar) << c.first << " " << c.second;
  }
}

TEST(ImagesSimilar, ByteTolerancesAndTheMismatchLimit) {
  // 50,000 bytes, stride 1 (100 %): the limit is 500 mismatching positions.
  auto compare = [](uint8_t x, uint8_t y, size_t differing) {
    vb::Bytes first(50000, 100), second(50000, 100);
    for (size_t i = 0; i < differing; ++i) {
      first[i * 7] = x;
      second[i * 7] = y;
    }
    return ImagesSimilar(Picture("x", first), Picture("y", second), 100, 1);
  };
  EXPECT_TRUE(compare(105, 100, 5000));   // 105 = 1.05 x 100: a match
  EXPECT_TRUE(compare(100, 105, 5000));   // 100 >= 0.95 x 105
  EXPECT_FALSE(compare(100, 106, 501));   // 100 < 100.7
  EXPECT_TRUE(compare(100, 106, 500));    // exactly the limit
  EXPECT_FALSE(compare(1, 0, 501));       // a 0 in the second file matches only a 0
  EXPECT_TRUE(compare(0, 0, 5000));

  // Stride 7 (15 %): only every seventh byte is looked at.
  vb::Bytes first(50000, 100), second(50000, 100);
  // Only multiples of 7 keep the same byte, 7143 of them. At 100 % the other 42857 are compared
  // and differ, far over the limit of 500.
  for (size_t i = 0; i < 50000; ++i) {
    if (i % 7 != 0) second[i] = 200;
  }
  EXPECT_TRUE(ImagesSimilar(Picture("s1", first), Picture("s2", second), 15, 1));
  EXPECT_FALSE(ImagesSimilar(Picture("s1", first), Picture("s2", second), 100, 1));
}

TEST(ImagesSimilar, MissingOrUnusableInput) {
  std::string a = Picture("m1", vb::Bytes(1000, 1));
  EXPECT_FALSE(ImagesSimilar("", a, 15, 1));
  EXPECT_FALSE(ImagesSimilar(a, "", 15, 1));
  EXPECT_FALSE(ImagesSimilar(a, a + ".missing", 15, 1));
  EXPECT_TRUE(ImagesSimilar(a, a, 15, 1));
  // A percentage of 0, like an empty file below, raises vb::ErrObject instead of answering false.
  EXPECT_THROW(ImagesSimilar(a, a, 0, 1), vb::ErrObject);
  std::string empty = Picture("empty", {});
  EXPECT_THROW(ImagesSimilar(empty, empty, 15, 1), vb::ErrObject);
}

// Slide pictures as the background pass makes them: the byte comparison alone takes two
// plain slides of different colours for the same, as their JPEG files are nearly all headers.
TEST(ImagesSimilar, SlidePicturesAreComparedByWhatTheyShow) {
  ppt::Application::ResetRunning();
  ppt::DeckBuilder deck(ppt::Application::Running());
  deck.Size(480, 360);
  const int32_t red = ppt::RGB(255, 0, 0), white = ppt::RGB(255, 255, 255);
  ppt::RunStyle small;
  small.size = 12;
  // Adds a slide to the deck, with a red box unless box is -1 and a small number unless the text
  // is empty. It then exports the last slide as a 480 by 360 JPEG named by the slide count.
  auto slide = [&](int32_t background, int32_t box, const std::string& number) {
    deck.Slide().BackgroundColor(background);
    if (box >= 0) deck.Rectangle(300, 200, 120, 100, box);
    if (!number.empty()) deck.TextBox(number, 420, 330, 50, 24, small);
    const int32_t count = deck.Build()->Slides()->Count();
    // The empty file only reserves the path; Export writes over it.
    const std::string path = Picture("slide" + std::to_string(count) + ".jpg", {});
    deck.LastSlide()->Export(path, "jpg", 480, 360);
    return path;
  };
  const std::string plainRed = slide(red, -1, ""), plainBlue = slide(ppt::RGB(0, 0, 255), -1, "");
  const std::string plainWhite = slide(white, -1, "");
  const std::string plainBlack = slide(ppt::RGB(0, 0, 0), -1, "");
  const std::string redBox = slide(white, red, "7"), nextNumber = slide(white, red, "8");
  const std::string again = Picture("again.jpg", {});
  // A second export of slide 1, the plain red one, for the same-picture case.
  deck.Build()->Slides()->Item(1)->Export(again, "jpg", 480, 360);

  struct Case {
    std::string first, second;
    bool similar;
  } cases[] = {
      {plainRed, plainBlue, false}, {plainBlue, plainRed, false}, {plainWhite, plainBlack, false},
      {plainRed, again, true},      {redBox, nextNumber, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImagesSimilar(c.first, c.second, 15, 1), c.similar) << c.first << " " << c.second;
  }
  ppt::Application::ResetRunning();
}
