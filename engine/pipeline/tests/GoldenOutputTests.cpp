// Whole conversions of the fixture decks and the sample compared byte for byte with the movie
// and the package committed in tests/fixtures/golden. Work-file names and GUIDs are drawn from
// fixed sequences, and the day and package times are fixed, so that every run writes alike. Any change to what a conversion writes
// fails here; when the change is meant, run the test program with QUILLON_WRITE_GOLDEN=1 to
// write the files anew and review the difference. Each deck is converted with one worker thread
// and with four: the pictures coded in the background change no byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "common/FileIO.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/content/Masters.h"
#include "engine/facade/EngineState.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/Frames.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/jobs/Jobs.h"
#include "platform/pack/Package.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/Jpeg.h"
#include "platform/swf/tests/SwfReader.h"
#include "platform/win/System.h"
#include "tags/Register.h"

namespace {

namespace fs = std::filesystem;
using namespace core;

const char* const kDecks[] = {"tests/fixtures/basic.pptx",  "tests/fixtures/hidden.pptx",
                              "tests/fixtures/one.pptx",    "tests/fixtures/masters.pptx",
                              "tests/fixtures/text.pptx",   "tests/fixtures/shapes.pptx",
                              "tests/fixtures/backgrounds.pptx", "tests/fixtures/animation.pptx",
                              "tests/fixtures/links.pptx",  "examples/sample.pptx"};

constexpr time_t kEntryTime = 1735732800;  // 2025-01-01 12:00 UTC

class Golden : public testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void SetUp() override {
    jobs::SetWorkers(std::get<1>(GetParam()));
    facade_tests::ResetEngine();
    ResetPipelineState();
    ResetInitialTasksState();
    facade_tests::RegisterEngineObjects();
    int counter = 0;
    previous = common::SetTempNameSource([counter]() mutable {
      char name[16];
      std::snprintf(name, sizeof name, "wk%06d", ++counter);
      return std::string(name);
    });
    int guids = 0;
    previousGuids = win::SetGuidSource([guids]() mutable {
      win::Guid guid{};
      guid[15] = static_cast<uint8_t>(++guids);
      return std::optional<win::Guid>(guid);
    });
    previousTime = pack::SetFixedEntryTime(kEntryTime);
    previousToday = SetTodaySource([] {
      std::tm day{};
      const time_t at = kEntryTime;
      gmtime_r(&at, &day);
      return day;
    });
    // Work files an earlier conversion of this process left would take the first fixed names.
    for (const auto& file : fs::directory_iterator(gv_TempFolder)) {
      if (file.path().filename().string().rfind("wk", 0) == 0) fs::remove(file.path());
    }
  }
  void TearDown() override {
    common::SetTempNameSource(previous);
    win::SetGuidSource(previousGuids);
    pack::SetFixedEntryTime(previousTime);
    SetTodaySource(previousToday);
    facade_tests::UnregisterEngineObjects();
    ResetInitialTasksState();
    ppt::Application::ResetRunning();
    jobs::SetWorkers(static_cast<int>(std::thread::hardware_concurrency()));
  }
  common::TempNameSource previous;
  win::GuidSource previousGuids;
  time_t previousTime = 0;
  TodaySource previousToday;
};

TEST_P(Golden, MovieAndPackageAreTheCommittedBytes) {
  const fs::path source = fs::path(QUILLON_SOURCE_DIR) / std::get<0>(GetParam());
  // A copy in a fresh folder: the conversion must not depend on where the deck lies.
  const std::string folder = facade_tests::ScratchFolder("golden-" + source.stem().string());
  const std::string deck = folder + "deck.pptx";
  fs::copy_file(source, deck, fs::copy_options::overwrite_existing);

  auto startup = std::make_shared<Startup>();
  auto client = std::make_shared<facade_tests::RecordingClient>();
  startup->Events.Advise(client);
  gv_DeleteWorkFiles = false;
  ASSERT_TRUE(startup->Convert(deck)) << testing::PrintToString(client->events);

  const fs::path golden = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures/golden";
  const std::string stem = source.stem().string();
  const struct {
    std::string written, committed;
  } outputs[] = {{gv_TempFolder + gv_ConversionFileName, (golden / (stem + ".swf")).string()},
                 {gv_TempFolder + gv_PackageFileName, (golden / (stem + ".zvk")).string()}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.written + " against " + output.committed);
    const vb::Bytes written = facade_tests::ReadFile(output.written);
    ASSERT_FALSE(written.empty());
    if (std::getenv("QUILLON_WRITE_GOLDEN") != nullptr && std::get<1>(GetParam()) == 1) {
      facade_tests::WriteFile(output.committed, written);
      continue;
    }
    ASSERT_TRUE(fs::exists(output.committed)) << "no committed file; run with QUILLON_WRITE_GOLDEN=1";
    const vb::Bytes committed = facade_tests::ReadFile(output.committed);
    ASSERT_EQ(written.size(), committed.size());
    size_t first = 0;
    while (first < written.size() && written[first] == committed[first]) ++first;
    EXPECT_EQ(first, written.size()) << "the first difference is at byte " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, Golden, testing::Combine(testing::ValuesIn(kDecks), testing::Values(1, 4)),
                         [](const auto& deck) {
                           return fs::path(std::get<0>(deck.param)).stem().string() + "_workers" +
                                  std::to_string(std::get<1>(deck.param));
                         });

// The master's own text boxes with fields: those moved onto the slides show each slide's number
// and the conversion's day in the movie's text, and the one holding only the slide number stays
// on the master and shows each slide's number in that slide's background picture.
class MasterFields : public Golden {
 protected:
  // Saves the user's deck as `deck`, closes it and converts it, keeping the work files, with the
  // saving of matching backgrounds on or off. Gives the engine, or nothing when it failed.
  std::shared_ptr<Startup> Convert(const std::shared_ptr<ppt::Presentation>& user, const std::string& deck,
                                   bool saving) {
    user->SaveAs(deck);
    user->Close();
    auto startup = std::make_shared<Startup>();
    auto client = std::make_shared<facade_tests::RecordingClient>();
    startup->Events.Advise(client);
    gv_DeleteWorkFiles = false;
    gv_BackgroundOptimization = saving;
    const bool converted = startup->Convert(deck);
    EXPECT_TRUE(converted) << testing::PrintToString(client->events);
    return converted ? startup : nullptr;
  }
};

TEST_P(MasterFields, ShowEachSlidesNumberAndTheDayInTheMovie) {
  // The deck as it is, and numbered from 3: the working copy is numbered from 1, the movie
  // shows the user's numbers.
  for (const int32_t first : {1, 3}) {
    SCOPED_TRACE(first);
    const std::string folder = facade_tests::ScratchFolder("fields" + std::to_string(first));
    const std::string deck = folder + "deck.pptx";
    auto user = ppt::Application::Running()->Presentations()->Open(
        (fs::path(QUILLON_SOURCE_DIR) / std::get<0>(GetParam())).string(), true, false, false);
    user->PageSetup()->SetFirstSlideNumber(first);
    auto startup = Convert(user, deck, false);
    ASSERT_TRUE(startup);

    const swf::test::ReadMovie movie = swf::test::ReadMovieFile(gv_TempFolder + gv_ConversionFileName);
    std::vector<swf::test::ReadFont2> fonts;
    for (const auto& f : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineFont2)) fonts.push_back(swf::test::DecodeFont2(f));
    std::vector<std::string> texts;
    for (const auto& raw : swf::test::RawTagsOf(movie.tags, swf::TagCode::DefineText)) {
      std::u32string text;
      const swf::test::ReadFont2* font = nullptr;
      for (const auto& record : swf::test::DecodeText(raw).records) {
        for (const auto& f : fonts)
          if (record.fontId && f.id == *record.fontId) font = &f;
        for (const auto& g : record.glyphs) text.push_back(font ? font->glyphs.at(g.index).code : U'?');
      }
      texts.push_back(vb::EncodeUtf8(text));
    }
    std::vector<std::string> wanted = {"January 1, 2025 at 12:00 PM"};
    for (int32_t k = 0; k < 4; ++k) wanted.push_back("Slide " + std::to_string(first + k) + " of the walk");
    for (const auto& text : wanted) EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    for (const auto& text : texts) EXPECT_EQ(text.find('#'), std::string::npos) << text;
    for (int32_t k = 1; k < first; ++k)  // the working copy's own numbers
      EXPECT_EQ(std::find(texts.begin(), texts.end(), "Slide " + std::to_string(k) + " of the walk"), texts.end()) << k;

    // The slides' backgrounds differ only by the number: each picture is another.
    ASSERT_GE(gv_BackgroundFiles.size(), 5u);
    for (size_t a = 1; a <= 4; ++a)
      for (size_t b = a + 1; b <= 4; ++b)
        EXPECT_NE(facade_tests::ReadFile(gv_BackgroundFiles[a]), facade_tests::ReadFile(gv_BackgroundFiles[b]))
            << "slides " << a << " and " << b;
    startup.reset();
    ppt::Application::ResetRunning();
  }
}

// The master's box holding only the slide number over three slides of a title only, with the
// saving of matching backgrounds on: the pictures differ only in the number, and each slide
// keeps its own, showing its number as the master would draw that number as plain text.
TEST_P(MasterFields, SavedBackgroundsKeepEachSlidesNumber) {
  const std::string folder = facade_tests::ScratchFolder("fields-saved");
  const std::string deck = folder + "deck.pptx";
  auto startup = Convert(facade_tests::OpenNumberedTitles(), deck, true);
  ASSERT_TRUE(startup);
  ASSERT_GE(gv_BackgroundFiles.size(), 4u);

  // What the pictures must show: the slides with their titles blanked (they are Flash text), the
  // master's other boxes gone (they moved onto the slides as text), its number box plain text.
  auto want = ppt::Application::Running()->Presentations()->Open(deck, true, false, false);
  auto master = want->SlideMaster()->Shapes();
  master->Item("Slide of the walk")->Delete();
  master->Item("Printed")->Delete();
  swf::RgbPicture first;
  std::string why;
  ASSERT_TRUE(swf::DecodeJpeg(facade_tests::ReadFile(gv_BackgroundFiles[1]), &first, &why)) << why;
  for (int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string& got = gv_BackgroundFiles[static_cast<size_t>(k)];
    ASSERT_FALSE(got.empty());
    auto slide = want->Slides()->Item(k);
    slide->Shapes()->Item(1)->TextFrame()->TextRange()->SetText("");
    master->Item("Number")->TextFrame()->TextRange()->SetText(std::to_string(k));
    const std::string path = folder + "want" + std::to_string(k) + ".jpg";
    slide->Export(path, "jpg", static_cast<int32_t>(first.width), static_cast<int32_t>(first.height));
    jobs::WaitForFile(path);
    EXPECT_EQ(facade_tests::ReadFile(got), facade_tests::ReadFile(path));
  }
  want->Close();
  startup.reset();
  ppt::Application::ResetRunning();
}

INSTANTIATE_TEST_SUITE_P(Fields, MasterFields, testing::Values(std::make_tuple("tests/fixtures/fields.pptx", 1)));

}  // namespace
