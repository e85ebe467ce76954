// Stop signals while the program itself reads a large picture: opening a deck reads each
// picture through, for seconds when it is large; a stop signal then ends the conversion within
// a second, the picture neither read on nor noted, and nothing of the conversion made.
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/tests/Programs.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/ppt/tests/MadePictures.h"
#include "platform/win/System.h"
#include "tests/Progress.h"

namespace {

namespace fs = std::filesystem;

// A copy of basic.pptx in `dir` whose picture is `picture` (its format is found from its bytes).
std::string DeckShowing(const std::string& dir, const std::vector<uint8_t>& picture) {
  const std::string deck = dir + "deck.pptx";
  fs::copy_file(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx", deck, fs::copy_options::overwrite_existing);
  int error = 0;
  zip_t* zip = zip_open(deck.c_str(), 0, &error);
  if (!zip) return "";
  zip_source_t* source = zip_source_buffer(zip, picture.data(), picture.size(), 0);
  const zip_int64_t entry = zip_name_locate(zip, "ppt/media/image1.png", 0);
  const bool replaced = source && entry >= 0 && zip_file_replace(zip, static_cast<zip_uint64_t>(entry), source, 0) == 0;
  if (!replaced) zip_source_free(source);
  return zip_close(zip) == 0 && replaced ? deck : "";
}

// The processor time the program has used itself, in clock ticks; -1 once it has ended.
long long TicksOf(pid_t pid) {
  test_progress::ProcessStat stat;
  return !test_progress::HasEnded(pid) && test_progress::ReadStat(pid, stat) ? stat.ticks : -1;
}

// The processor time of the children this process has waited for, in seconds.
double ChildrenSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A deck of `copies` slides, each showing its own copy of `picture` over the whole slide.
std::string DeckOfCopies(const std::string& dir, const std::vector<uint8_t>& picture, int copies) {
  const std::string deck = dir + "deck.pptx";
  ppt::bench::WritePhotoDeck(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx",
                             std::vector<std::vector<uint8_t>>(static_cast<size_t>(copies), picture), deck);
  return deck;
}

// Large valid pictures, read for seconds: a grey TIFF in strips and a PNG, each of 65535 x
// 16384 pixels (small files: their rows repeat), one in a deck or eight, which the opening
// reads side by side. A stop signal sent once the program has spent a second on the reads ends
// them with the signal's status, and with no note of the pictures, within a second: of the
// processor's time, which the program spends, and of the time that passes, unless the machine
// is so busy that the program took longer for its first second of processor time (then within
// that time).
TEST(Program, AStopSignalDuringTheReadOfALargePictureEndsTheConversionWithinASecond) {
  const std::vector<uint8_t> tiff = ppt_test::MakeLargeGreyTiff(65535, 16384, 0, 64);
  const std::vector<uint8_t> png = ppt_test::MakePng(65535, 16384, 1, PNG_COLOR_TYPE_GRAY, [](uint32_t y, uint8_t* row) {
    std::memset(row, y % 2 ? 0x55 : 0xCC, (65535 + 7) / 8);
  });
  const struct {
    const char* what;
    const std::vector<uint8_t>& picture;
    int signal;
    int copies;
  } cases[] = {{"TIFF", tiff, SIGINT, 1},  {"PNG", png, SIGINT, 1},  {"TIFF", tiff, SIGTERM, 1},
               {"PNG", png, SIGHUP, 1},    {"8 PNGs", png, SIGINT, 8}, {"8 TIFFs", tiff, SIGTERM, 8}};
  const long long second = ::sysconf(_SC_CLK_TCK);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + strsignal(c.signal));
    const std::string dir = fs::path(win::GetTempPath()) / "host-stop-during-read/";
    fs::remove_all(dir);
    fs::create_directories(dir + "tmp");
    const std::string deck = c.copies == 1 ? DeckShowing(dir, c.picture) : DeckOfCopies(dir, c.picture, c.copies);
    ASSERT_FALSE(deck.empty());
    const auto spawned = std::chrono::steady_clock::now();
    host_test::Child child = host_test::Spawn({"convert", deck, "-o", dir + "out.swf"}, dir + "tmp");
    // Nothing else the conversion of these decks does takes a second of the processor's time.
    ASSERT_TRUE(test_progress::WaitWhileRunning(child.pid, [&] { return TicksOf(child.pid) >= second; },
                                                "a second spent reading the picture"));
    const auto sent = std::chrono::steady_clock::now();
    const double children = ChildrenSeconds(), used = static_cast<double>(TicksOf(child.pid)) / static_cast<double>(second);
    ::kill(child.pid, c.signal);
    const host_test::Result result = child.Finish();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(result.status, 128 + c.signal) << result.out;
    // The read would go on for seconds of the processor's time.
    EXPECT_LT(ChildrenSeconds() - children - used, 1.0) << result.out;
    EXPECT_LT(took, std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1), sent - spawned)) << result.out;
    EXPECT_EQ(result.out.find("is not shown"), std::string::npos) << result.out;
    // The conversion goes no further than the open it stopped.
    EXPECT_EQ(result.out.find("Preparing the presentation"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(dir + "out.swf"));
  }
}

}  // namespace
