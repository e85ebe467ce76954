// Converting decks whose media are read only when needed: a movie far larger than what the
// conversion may hold, shown by its picture, is never read nor written into the working copy;
// an embedded sound found damaged only as it is written out is asked about, and the deck
// converts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/MediaPart.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/tests/EditDeck.h"

namespace {

namespace fs = std::filesystem;

// The process's peak of memory held set back to what it holds now; false when it can't be.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}
// The process's memory (field "VmHWM:" its peak since ResetPeak, "VmRSS:" now), in bytes.
uint64_t Memory(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) << 10;
  return 0;
}

// Each test converts a deck of its own with an engine made anew, and lets go of it after.
class LargeMedia : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::ResetInitialTasksState();
    facade_tests::RegisterEngineObjects();
    startup_ = std::make_shared<core::Startup>();
    startup_->Events.Advise(client_);
  }
  void TearDown() override {
    startup_.reset();
    core::gv_DeleteWorkFiles = true;
    facade_tests::UnregisterEngineObjects();
    core::ResetInitialTasksState();
    ppt::Application::ResetRunning();
  }
  // The fixture deck of a movie with `movie` in its place, written as "deck.pptx" in the folder.
  static std::string MovieDeck(const std::string& folder, const std::string& movie) {
    pptx_test::ReplaceEntry(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/codecs.pptx", folder + "deck.pptx",
                            "ppt/media/clip.mp4", movie, 1);
    fs::remove(movie);
    return folder + "deck.pptx";
  }
  bool Convert(const std::string& deck) { return startup_->Convert(deck); }
  std::string Events() const { return testing::PrintToString(client_->events); }

  std::shared_ptr<core::Startup> startup_;
  std::shared_ptr<facade_tests::RecordingClient> client_ = std::make_shared<facade_tests::RecordingClient>();
};

TEST_F(LargeMedia, AMovieFarPastWhatIsHeldConvertsUnread) {
  const std::string folder = facade_tests::ScratchFolder("large-media");
  // 256 MB of a movie, made of zeros on a sparse file: a small deck on disk.
  constexpr uint64_t kMovie = uint64_t{256} << 20;
  pptx_test::SparseFile(folder + "movie.bin", {0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, kMovie);
  const std::string deck = MovieDeck(folder, folder + "movie.bin");
  core::gv_DeleteWorkFiles = true;
  const bool measured = ResetPeak();
  const uint64_t before = Memory("VmRSS:");
  const uint64_t inflated = ppt::detail::MediaPart::BytesInflated();
  ASSERT_TRUE(Convert(deck)) << Events();
  EXPECT_LT(ppt::detail::MediaPart::BytesInflated() - inflated, kMovie / 16) << "the movie was read";
  if (measured) {
    EXPECT_LT(Memory("VmHWM:") - std::min(Memory("VmHWM:"), before), uint64_t{64} << 20);
  }
}

// The working copy, saved as the conversion begins and again as it ends, leaves the movie in
// the deck: the copy left in the run's folder holds its text alone, and reads the movie from
// the deck.
TEST_F(LargeMedia, TheWorkingCopysSavesLeaveTheMovieInTheDeck) {
  const std::string folder = facade_tests::ScratchFolder("working-copy");
  // 8 MB of bytes that don't compress, as a movie's.
  constexpr uint64_t kMovie = uint64_t{8} << 20;
  {
    std::vector<uint32_t> words(kMovie / 4);
    uint32_t x = 2463534242u;
    for (uint32_t& v : words) x ^= x << 13, x ^= x >> 17, x ^= x << 5, v = x;
    std::ofstream(folder + "movie.bin", std::ios::binary).write(reinterpret_cast<const char*>(words.data()), kMovie);
  }
  const std::string deck = MovieDeck(folder, folder + "movie.bin");
  core::gv_DeleteWorkFiles = false;
  ASSERT_TRUE(Convert(deck)) << Events();
  const std::string workCopy = core::gv_TempFolder + core::gv_WorkCopyFileName;
  ASSERT_TRUE(fs::exists(workCopy)) << workCopy;
  EXPECT_LT(fs::file_size(workCopy), uint64_t{1} << 20);
  auto copy = ppt::Application::Running()->Presentations()->Open(workCopy, false, false, false);
  bool found = false;
  for (int32_t i = 1; i <= copy->Slides()->Count(); ++i)
    for (auto s : copy->Slides()->Item(i)->Shapes())
      if (s->Type() == ppt::msoMedia && s->data().media.data && s->data().media.data->Size() == kMovie) found = true;
  EXPECT_TRUE(found) << "the working copy doesn't show the movie";
  copy->Close();
}

TEST_F(LargeMedia, AnEmbeddedSoundFoundDamagedLateIsAskedAboutAndTheDeckConverts) {
  const std::string folder = facade_tests::ScratchFolder("damaged-sound");
  fs::copy_file(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/sound.pptx", folder + "deck.pptx",
                fs::copy_options::overwrite_existing);
  pptx_test::PatchEntry(folder + "deck.pptx", "ppt/media/media1.wav", 14, 16, [](uint32_t crc) { return crc ^ 1; });
  core::gv_DeleteWorkFiles = true;
  ASSERT_TRUE(Convert(folder + "deck.pptx")) << Events();
  const bool asked = std::any_of(client_->events.begin(), client_->events.end(), [](const std::string& e) {
    return e.rfind("Info ", 0) == 0 && e.find("The embedded sound can't be read") != std::string::npos &&
           e.find("ppt/media/media1.wav") != std::string::npos;
  });
  EXPECT_TRUE(asked) << Events();
}

}  // namespace
