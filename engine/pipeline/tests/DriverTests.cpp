// Whole conversions through Startup and the engine's own Converter: the order of the events,
// the frame labels, the package and its table of contents, and cancelling at every point where
// the driver looks at the cancel flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/DeckBuilder.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/tests/SwfReader.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"

namespace {

using namespace core;

// The events a client sees, in a short form: "BEGIN_SLIDE 1 2", "HIDDEN Slide Number 2 ...",
// "Error 0x80040269". Statuses of the steps' own progress are left out.
std::vector<std::string> DriverEvents(const std::vector<std::string>& events) {
  static const std::map<std::string, std::string> names = {
      {facade_tests::Hex(SM_BEGIN_CONVERSION), "BEGIN_CONVERSION"},
      {facade_tests::Hex(SM_BEGIN_SLIDE), "BEGIN_SLIDE"},
      {facade_tests::Hex(SM_BEGIN_SHAPE), "BEGIN_SHAPE"},
      {facade_tests::Hex(SM_END_SHAPE), "END_SHAPE"},
      {facade_tests::Hex(SM_END_SLIDE), "END_SLIDE"},
      {facade_tests::Hex(SM_BEGIN_WRITING_MOVIE), "BEGIN_WRITING_MOVIE"},
      {facade_tests::Hex(SM_END_WRITING_MOVIE), "END_WRITING_MOVIE"},
      {facade_tests::Hex(SM_PERFORMING_FINAL_PROCESSES), "FINAL_PROCESSES"},
      {facade_tests::Hex(SM_END_CONVERSION), "END_CONVERSION"},
      {facade_tests::Hex(SM_CONVERSION_ABEND), "ABEND"},
      {facade_tests::Hex(SM_CANCEL_GRACEFULLY), "CANCEL_GRACEFULLY"},
  };
  std::vector<std::string> out;
  for (const std::string& e : events) {
    std::istringstream in(e);
    std::string kind, code;
    in >> kind >> code;
    std::string rest;
    std::getline(in, rest);
    if (kind == "Status") {
      auto found = names.find(code);
      if (found != names.end()) out.push_back(found->second + rest);
    } else if (kind == "Info" && code == facade_tests::Hex(IM_HIDDEN_SLIDE)) {
      out.push_back("HIDDEN" + rest);
    } else if (kind == "Error") {
      out.push_back("Error " + code);
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  const vb::Bytes bytes = facade_tests::ReadFile(path);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class Driver : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    ResetPipelineState();
    ResetInitialTasksState();
    ppt::Application::ResetRunning();
    RegisterPowerPointApplication(com::ObjectFactory::Instance());
    ovra::RegisterOvraMarks(com::ObjectFactory::Instance());
    folder = facade_tests::ScratchFolder("driver");
  }
  void TearDown() override {
    win::SetDoEventsHook({});
    startup.reset();
    for (const char* id : {"PowerPoint.Application", "OvraMarks.Ovra", "OvraMarks.OvraSlide",
                           "OvraMarks.OvraPres"}) {
      com::ObjectFactory::Instance().Unregister(id);
    }
    ResetInitialTasksState();
    ppt::Application::ResetRunning();
  }

  // Saves the deck as the user's file and converts it with the settings that `configure`
  // sets (after Startup has loaded its own).
  bool Convert(ppt::DeckBuilder& deck, const std::function<void()>& configure = {}) {
    auto user = deck.Build();
    deckPath = folder + "deck.pptx";
    user->SaveAs(deckPath);
    deckBytes = facade_tests::ReadFile(deckPath);
    startup = std::make_shared<Startup>();
    client = std::make_shared<facade_tests::RecordingClient>();
    startup->Events.Advise(client);
    gv_ProcOpt_TrailingProfessionalSlide = false;
    gv_IncludeSlideCounter = false;
    gv_DeleteWorkFiles = false;
    if (configure) configure();
    return startup->Convert("");
  }

  std::string Package() const { return gv_TempFolder + gv_PackageFileName; }

  // The movie as the package holds it.
  swf::test::ReadMovie PackagedMovie() {
    const std::string movie = folder + "movie.swf";
    EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", movie), 1) << pack::LastResError();
    return swf::test::ReadMovieFile(movie);
  }

  std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (const auto& label : swf::test::TagsOf<swf::FrameLabel>(PackagedMovie().tags)) {
      labels.push_back(label.name);
    }
    return labels;
  }

  void ExpectUserPresentationBack() {
    ASSERT_TRUE(startup->Presentation());
    EXPECT_EQ(startup->Presentation()->FullName(), deckPath);
    EXPECT_EQ(facade_tests::ReadFile(deckPath), deckBytes) << "the user's file was written";
  }

  std::string folder, deckPath;
  vb::Bytes deckBytes;
  std::shared_ptr<Startup> startup;
  std::shared_ptr<facade_tests::RecordingClient> client;
};

const std::vector<std::string> kClosing = {"BEGIN_WRITING_MOVIE 0 0", "END_WRITING_MOVIE 0 0",
                                           "FINAL_PROCESSES 0 0", "END_CONVERSION 0 0"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Driver, EventsOfWholeRunsComeInOrder) {
  struct Case {
    const char* name;
    std::function<void(ppt::DeckBuilder&)> deck;
    std::function<void()> settings;
    std::vector<std::string> events;  // before the closing events
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"two slides",
       [](ppt::DeckBuilder& d) { d.Slide().Title("One").Slide().Title("Two"); },
       {},
       {"BEGIN_CONVERSION 0 2", "BEGIN_SLIDE 1 2", "BEGIN_SHAPE 1 1", "END_SHAPE 1 1",
        "END_SLIDE 1 2", "BEGIN_SLIDE 2 2", "BEGIN_SHAPE 1 1", "END_SHAPE 1 1", "END_SLIDE 2 2"},
       {"S1LS", "S1PS", "#p", "S2LS", "S2PS", "#p"}},
      {"all slides hidden",
       [](ppt::DeckBuilder& d) { d.Slide().Hidden().Slide().Hidden(); },
       {},
       {"BEGIN_CONVERSION 0 2", "BEGIN_SLIDE 1 2", "HIDDEN Slide Number 1 is a hidden slide.",
        "END_SLIDE 1 2", "BEGIN_SLIDE 2 2", "HIDDEN Slide Number 2 is a hidden slide.",
        "END_SLIDE 2 2"},
       {}},
      {"a hidden slide in the middle",
       [](ppt::DeckBuilder& d) { d.Slide().Slide().Hidden().Slide(); },
       {},
       {"BEGIN_CONVERSION 0 3", "BEGIN_SLIDE 1 3", "END_SLIDE 1 3", "BEGIN_SLIDE 2 3",
        "HIDDEN Slide Number 2 is a hidden slide.", "END_SLIDE 2 3", "BEGIN_SLIDE 3 3",
        "END_SLIDE 3 3"},
       {"S1LS", "S1PS", "#p", "S2LS", "S2PS", "#p"}},
      {"one slide with the trailing slide",
       [](ppt::DeckBuilder& d) { d.Slide(); },
       [] { gv_ProcOpt_TrailingProfessionalSlide = true; },
       {"BEGIN_CONVERSION 0 1", "BEGIN_SLIDE 1 1", "END_SLIDE 1 2"},
       {"S1LS", "S1PS", "#p", "S2LS", "S2PS", "#p"}},
      {"one slide, its own logic",
       [](ppt::DeckBuilder& d) { d.Slide(); },
       [] { gv_UseZrbLogic = true; },
       {"BEGIN_CONVERSION 0 1", "BEGIN_SLIDE 1 1", "END_SLIDE 1 1"},
       {"S1LS", "S1PS", "#p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ppt::DeckBuilder deck;
    c.deck(deck);
    EXPECT_TRUE(Convert(deck, c.settings)) << testing::PrintToString(client->events);
    EXPECT_EQ(DriverEvents(client->events), Join(c.events, kClosing));
    EXPECT_EQ(Labels(), c.labels);
    ExpectUserPresentationBack();
  }
}

TEST_F(Driver, PackageAndTableOfContents) {
  ppt::DeckBuilder deck;
  deck.Slide().Title("One").Slide().Hidden().Slide().Title("Three");
  ASSERT_TRUE(Convert(deck)) << testing::PrintToString(client->events);

  for (const char* entry : {"STD_THUMB1", "STD_THUMB3", "LARGE_THUMB", "LARGE_THUMB2",
                            "LARGE_THUMB3", "SWF", "TXT", "TOC"}) {
    EXPECT_EQ(pack::GetFileDisk(Package(), entry, folder + "entry"), 1) << entry;
  }
  EXPECT_EQ(pack::GetFileDisk(Package(), "STD_THUMB2", folder + "entry"), 0)
      << "a hidden slide has no thumbnail";

  ASSERT_EQ(pack::GetFileDisk(Package(), "TOC", folder + "toc.txt"), 1);
  // The stage is 720 x 540 points; the thumbnail factors are the settings' defaults.
  auto size = [](float factor, int32_t points) {
    return std::to_string(static_cast<int64_t>(vb::Int(points * static_cast<double>(factor))));
  };
  const std::vector<std::string> expected = {
      "Slide1.jpg,STD_THUMB1",
      size(gv_SmallThumbFactor, 720) + ",#SmallThumbWidth",
      size(gv_SmallThumbFactor, 540) + ",#SmallThumbHeight",
      size(gv_MediumThumbFactor, 720) + ",#MediumThumbWidth",
      size(gv_MediumThumbFactor, 540) + ",#MediumThumbHeight",
      size(gv_LargeThumbFactor, 720) + ",#LargeThumbWidth",
      size(gv_LargeThumbFactor, 540) + ",#LargeThumbHeight",
      gv_ThumbnailFileName + ",LARGE_THUMB",
      gv_MediumThumbFileName + ",LARGE_THUMB2",
      gv_LargeThumbFileName + ",LARGE_THUMB3",
      "Slide2.jpg,STD_THUMB3",
      gv_ConversionFileName + ",SWF",
      gv_MapFileName + ",TXT",
  };
  EXPECT_EQ(Lines(folder + "toc.txt"), expected);
}

TEST_F(Driver, CancelAtEveryTestPoint) {
  // A normal run counts the driver's test points.
  int points = 0;
  win::SetDoEventsHook([&] { ++points; });
  {
    ppt::DeckBuilder deck;
    deck.Slide().Title("One").TextBox("Body").Slide().Title("Two");
    ASSERT_TRUE(Convert(deck));
  }
  // After the initial tasks, masters, backgrounds and map header; per slide one after the
  // thumbnail, one per shape and one at its end.
  EXPECT_EQ(points, 4 + (1 + 2 + 1) + (1 + 1 + 1));

  for (int stopAt = 1; stopAt <= points; ++stopAt) {
    SCOPED_TRACE("cancelled at test point " + std::to_string(stopAt));
    TearDown();
    SetUp();
    int seen = 0;
    win::SetDoEventsHook([&] {
      if (++seen == stopAt) gv_CancelConversion = true;
    });
    ppt::DeckBuilder deck;
    deck.Slide().Title("One").TextBox("Body").Slide().Title("Two");
    EXPECT_FALSE(Convert(deck));
    const std::vector<std::string> events = DriverEvents(client->events);
    ASSERT_GE(events.size(), 3u) << testing::PrintToString(client->events);
    const std::vector<std::string> tail(events.end() - 3, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"END_CONVERSION 0 0",
                                               "Error " + facade_tests::Hex(EM_USER_CANCEL),
                                               "CANCEL_GRACEFULLY 0 0"}));
    EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", folder + "movie.swf"), 0)
        << "no package after a cancel";
    ExpectUserPresentationBack();
  }
}

}  // namespace
