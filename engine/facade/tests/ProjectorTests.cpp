/*
 * Tests CreateProjector, which writes the player resource, then the movie, then the bytes 56 34 12
 * FA and the movie's length in four little-endian bytes. It marks the result executable and
 * reports failures in a message box without leaving a partial output. The fixture swaps the player
 * for the four bytes "PLAY" and restores the default afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/facade/Projector.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "platform/player/EmbeddedPlayer.h"

using namespace core;
using namespace facade_tests;
namespace fs = std::filesystem;

namespace {

class Projector : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = ScratchFolder("projector");
    SetPlayerResource([] { return vb::Bytes{'P', 'L', 'A', 'Y'}; });
  }
  // An empty function selects the embedded player, as the last test shows.
  void TearDown() override { SetPlayerResource({}); }
  std::string folder;
};

vb::Bytes Expected(const vb::Bytes& movie, const vb::Bytes& length) {
  vb::Bytes out(movie.size() + 4);
  std::copy(movie.begin(), movie.end(), out.begin() + 4);
  out[0] = 'P';
  out[1] = 'L';
  out[2] = 'A';
  out[3] = 'Y';
  for (uint8_t b : {0x56, 0x34, 0x12, 0xFA}) out.push_back(b);
  // The length goes least significant byte first: 1025 is 0x401, giving 01 04 00 00, and 16909060
  // is 0x01020304, giving 04 03 02 01.
  for (uint8_t b : length) out.push_back(b);
  return out;
}

}  // namespace

TEST_F(Projector, PlayerThenMovieThenTrailer) {
  struct Case {
    size_t size;
    vb::Bytes length;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {1024, {0x00, 0x04, 0, 0}},
      {1025, {0x01, 0x04, 0, 0}},
      {16909060, {0x04, 0x03, 0x02, 0x01}},
  };
  CapturedMessageBoxes boxes;
  for (const auto& c : cases) {
    vb::Bytes movie(c.size);
    // A pattern rather than zeros, so a byte moved or dropped changes the comparison.
    for (size_t i = 0; i < c.size; ++i) movie[i] = static_cast<uint8_t>(i * 31 + i / 1024);
    WriteFile(folder + "movie.swf", movie);
    WriteFile(folder + "out", vb::Bytes(20000000, 9));  // an older program is replaced whole
    CreateProjector(folder + "movie.swf", folder + "out");
    EXPECT_TRUE(ReadFile(folder + "out") == Expected(movie, c.length)) << c.size;
  }
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_TRUE((fs::status(folder + "out").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(Projector, AFailureLeavesNoPartialProgramAndKeepsTheOlderOne) {
  CapturedMessageBoxes boxes;
  WriteFile(folder + "old", {1, 2, 3});
  // A missing movie fails at step 2 and leaves the existing program's three bytes untouched.
  CreateProjector(folder + "missing.swf", folder + "old");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("Error in CreateProjector at Step 2 : 53 - ", 0), 0u) << boxes.texts[0];
  EXPECT_EQ(ReadFile(folder + "old"), (vb::Bytes{1, 2, 3}));

  // An empty player resource fails at step 1, before any output file exists.
  SetPlayerResource([] { return vb::Bytes{}; });
  WriteFile(folder + "movie.swf", {1});
  CreateProjector(folder + "movie.swf", folder + "new");
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1].rfind("Error in CreateProjector at Step 1 : ", 0), 0u) << boxes.texts[1];
  EXPECT_FALSE(fs::exists(folder + "new"));

  SetPlayerResource({});
  // The output folder doesn't exist. Afterwards the test folder holds only its two files, so
  // nothing temporary was left behind.
  CreateProjector(folder + "movie.swf", folder + "no/such/folder/out");
  ASSERT_EQ(boxes.texts.size(), 3u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"movie.swf", "old"}));
}

TEST_F(Projector, TheEmbeddedPlayerIsTheDefaultResource) {
  SetPlayerResource({});
  WriteFile(folder + "movie.swf", {'F', 'W', 'S'});
  CreateProjector(folder + "movie.swf", folder + "out");
  auto player = player::EmbeddedPlayer();
  vb::Bytes program = ReadFile(folder + "out");
  // The player bytes, the three movie bytes, then eight trailer bytes.
  ASSERT_EQ(program.size(), player.size() + 3 + 8);
  EXPECT_TRUE(std::equal(player.begin(), player.end(), program.begin()));
}
