/*
 * Tests for AddGraphic2. A lossy flag of 1 must give a DefineBitsJpeg2 re-encoded at the
 * SetJPEGQuality quality, followed by a DefineShape that shows it at one pixel per point. A flag
 * of 0 must give a DefineBitsLossless whose zlib pixels match what libjpeg decodes from the file.
 * A missing, empty or broken file must raise a vb::ErrObject with a number and a description
 * naming the file, and must leave the movie without new characters. DecodeForTest turns the kept
 * JPEG back into RGB for the checks. The quality is set for the whole process, so the tests that
 * change it put it back to 80 at the end.
 */
#include "platform/swf/Timeline.h"
#include "platform/swf/tests/TestUtil.h"

#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>

namespace swf::test {

namespace {

struct Decoded {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes from memory into rows of width * 3 RGB bytes, placed one after the other, reading one
// scanline per call.
Decoded DecodeForTest(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Decoded d{info.output_width, info.output_height, {}};
  d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &d.rgb[static_cast<size_t>(info.output_scanline) * d.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// Writes the bytes as given, with no check that the write worked. The broken-file cases depend on
// this for their exact contents.
void WriteBytesTo(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

TEST(Pictures, LossyPictureIsReencodedAtTheQualityAndShownAtItsSize) {
  const auto dir = TestDir("pictures-lossy");
  const auto jpg = (dir / "red.jpg").string();
  WriteTestJpeg(jpg, 64, 48, 0xC01020, true);
  std::vector<size_t> sizes;
  for (int quality : {10, 95}) {
    SetJPEGQuality(quality);
    const int32_t movie = CreateMovie(-1);
    const int16_t lossy = 1;
    const int32_t id = AddGraphic2(movie, GraphicRecord{jpg}, &lossy);
    // The ids are in creation order: the bitmap gets 1 and the shape that fills with it gets 2.
    EXPECT_EQ(id, 2);  // the bitmap is 1, the shape that shows it 2
    PlaceObject(movie, id, 100);
    const ReadMovie m = WriteAndRead(movie, dir);
    DeleteMovie(movie);
    const auto bitmaps = TagsOf<DefineBitsJpeg2>(m.tags);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].id, 1);
    sizes.push_back(bitmaps[0].jpeg.size());
    const Decoded d = DecodeForTest(bitmaps[0].jpeg);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 48u);
    // The first pixel's red is 0xC0. The last pixel lies in the striped right half, so its red is
    // the complement 0xFF - 0xC0. A margin of 24 allows for JPEG loss.
    EXPECT_NEAR(d.rgb[0], 0xC0, 24);
    EXPECT_NEAR(d.rgb[(48 * 64 - 1) * 3], 0xFF - 0xC0, 24);

    const auto shapes = TagsOf<DefineShape>(m.tags);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].id, 2);
    // 64 pixels at 20 twips each gives 1280 twips wide, and 48 pixels gives 960 twips high.
    EXPECT_EQ(shapes[0].bounds, (Rect{Twips(0), Twips(64 * 20), Twips(0), Twips(48 * 20)}));
    ASSERT_EQ(shapes[0].fillStyles.size(), 1u);
    EXPECT_EQ(shapes[0].fillStyles[0].type, FillType::ClippedBitmap);
    EXPECT_EQ(shapes[0].fillStyles[0].bitmapId, 1);
    // 20 << 16 is 20.0 in 16.16 fixed point, which scales each bitmap pixel to 20 twips.
    EXPECT_EQ(shapes[0].fillStyles[0].bitmapMatrix.scaleX, 20 << 16);
    EXPECT_EQ(shapes[0].fillStyles[0].bitmapMatrix.scaleY, 20 << 16);
  }
  EXPECT_LT(sizes[0], sizes[1]);
  SetJPEGQuality(80);
}

// A picture added again is coded once and kept; what is kept must follow the file's bytes and
// the movie's quality, never the file's name.
TEST(Pictures, PictureAddedAgainFollowsItsBytesAndTheQuality) {
  const auto dir = TestDir("pictures-again");
  const auto jpg = (dir / "pic.jpg").string();
  auto bitmapOf = [&](int quality) {
    SetJPEGQuality(quality);
    const int32_t movie = CreateMovie(-1);
    const int16_t lossy = 1;
    PlaceObject(movie, AddGraphic2(movie, GraphicRecord{jpg}, &lossy), 100);
    const ReadMovie m = WriteAndRead(movie, dir);
    DeleteMovie(movie);
    const auto bitmaps = TagsOf<DefineBitsJpeg2>(m.tags);
    // An empty result when there is not exactly one bitmap makes the ASSERT_FALSE at 444 fail.
    return bitmaps.size() == 1 ? bitmaps[0].jpeg : std::vector<uint8_t>{};
  };
  WriteTestJpeg(jpg, 40, 30, 0x20C040, true);
  const std::vector<uint8_t> first = bitmapOf(80);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(bitmapOf(80), first);
  const std::vector<uint8_t> lower = bitmapOf(10);
  // A different quality must give different bytes, even though the same file was added before.
  EXPECT_NE(lower, first);
  EXPECT_EQ(DecodeForTest(lower).width, 40u);
  // Another picture under the same name.
  WriteTestJpeg(jpg, 24, 16, 0x2040E0, true);
  const std::vector<uint8_t> other = bitmapOf(80);
  EXPECT_EQ(DecodeForTest(other).width, 24u);
  // rgb[2] is the blue of the first pixel, which lies in the left half, so it keeps 0xE0.
  EXPECT_NEAR(DecodeForTest(other).rgb[2], 0xE0, 24);
  SetJPEGQuality(80);
}

TEST(Pictures, LosslessPictureKeepsTheDecodedPixels) {
  const auto dir = TestDir("pictures-lossless");
  const auto jpg = (dir / "pic.jpg").string();
  WriteTestJpeg(jpg, 30, 20, 0x2040E0, true);
  const int32_t movie = CreateMovie(-1);
  const int16_t lossless = 0;
  AddGraphic2(movie, GraphicRecord{jpg}, &lossless);
  const ReadMovie m = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  const auto bitmaps = TagsOf<DefineBitsLossless>(m.tags);
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0].width, 30);
  EXPECT_EQ(bitmaps[0].height, 20);
  // Four bytes per pixel. The uncompressed size must fill the buffer exactly (checked at 474).
  std::vector<uint8_t> argb(30 * 20 * 4);
  uLongf size = static_cast<uLongf>(argb.size());
  ASSERT_EQ(uncompress(argb.data(), &size, bitmaps[0].zlibPixels.data(),
                       static_cast<uLong>(bitmaps[0].zlibPixels.size())), Z_OK);
  ASSERT_EQ(size, argb.size());
  const Decoded source = DecodeForTest(ReadFileBytes(jpg));
  for (size_t i = 0; i < 30 * 20; ++i) {
    // Each pixel is read as A, R, G, B with the first byte 0, and the rest must equal the RGB that
    // libjpeg decodes from the source file.
    ASSERT_EQ(argb[i * 4], 0);
    ASSERT_EQ(argb[i * 4 + 1], source.rgb[i * 3]) << i;
    ASSERT_EQ(argb[i * 4 + 2], source.rgb[i * 3 + 1]) << i;
    ASSERT_EQ(argb[i * 4 + 3], source.rgb[i * 3 + 2]) << i;
  }
}

TEST(Pictures, BrokenPicturesRaiseAClearErrorAndAddNothing) {
  const auto dir = TestDir("pictures-broken");
  const auto good = dir / "good.jpg";
  WriteTestJpeg(good.string(), 40, 30, 0x808080, true);
  const std::vector<uint8_t> jpeg = ReadFileBytes(good.string());
  // These bytes begin like a PNG file, so the file is not a JPEG even though its name says it is.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                    'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
  WriteBytesTo(dir / "truncated.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  WriteBytesTo(dir / "header-only.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20));
  WriteBytesTo(dir / "empty.jpg", {});
  WriteBytesTo(dir / "png.jpg", png);
  WriteBytesTo(dir / "text.jpg", {'h', 'e', 'l', 'l', 'o'});
  std::vector<uint8_t> garbled = jpeg;
  // From a third of the way in, every seventh byte is set to 0xFF; the last two bytes are left as
  // they were.
  for (size_t i = jpeg.size() / 3; i < jpeg.size() - 2; i += 7) garbled[i] = 0xFF;
  WriteBytesTo(dir / "garbled.jpg", garbled);
  // A folder with a picture's name, so the path exists but is not a file.
  std::filesystem::create_directory(dir / "folder.jpg");

  struct Case {
    std::string file;
    int32_t number;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"missing.jpg", 53, "can't be found"},
      {"", 53, "no picture file"},
      {"folder.jpg", 75, "is not a file"},
      {"empty.jpg", 481, "is empty"},
      {"text.jpg", 481, "is not a JPEG picture"},
      {"png.jpg", 481, "is not a JPEG picture"},
      {"truncated.jpg", 481, "is damaged"},
      {"header-only.jpg", 481, "is damaged"},
      {"garbled.jpg", 481, "is damaged"},
  };
  // Both the lossy and the lossless path must reject every case in the same way.
  for (int16_t flag : {int16_t(0), int16_t(1)}) {
    for (const Case& c : cases) {
      const int32_t movie = CreateMovie(-1);
      const std::string path = c.file.empty() ? "" : (dir / c.file).string();
      try {
        AddGraphic2(movie, GraphicRecord{path}, &flag);
        ADD_FAILURE() << c.file << " was taken";
      } catch (const vb::ErrObject& e) {
        EXPECT_EQ(e.Number, c.number) << c.file << ": " << e.Description;
        EXPECT_NE(e.Description.find(c.says), std::string::npos) << e.Description;
        EXPECT_NE(e.Description.find(c.file), std::string::npos) << e.Description;
      }
      // The movie is untouched: the next picture takes ids 1 and 2.
      EXPECT_EQ(internal::GetMovie(movie).LastCharacterId(), 0);
      EXPECT_EQ(AddGraphic2(movie, GraphicRecord{good.string()}, &flag), 2);
      const ReadMovie m = WriteAndRead(movie, dir);
      EXPECT_EQ(m.tags.size(), 3u);  // background, bitmap, shape
      DeleteMovie(movie);
    }
  }
}

}  // namespace
}  // namespace swf::test
