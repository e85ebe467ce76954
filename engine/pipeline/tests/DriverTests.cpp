// Whole conversions through Startup and the engine's own Converter: the order of the events,
// the frame labels, the package and its table of contents, and cancelling at every point where
// the driver looks at the cancel flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/content/Sound.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/jobs/Jobs.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/DeckBuilder.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/tests/SoundFixture.h"
#include "platform/swf/tests/SwfReader.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"

namespace {

using namespace core;

// The events a client sees, in a short form: "BEGIN_SLIDE 1 2", "HIDDEN Slide Number 2 ...",
// "Error 0x80040269". Statuses of the steps' own progress are left out.
std::vector<std::string> DriverEvents(const std::vector<std::string>& events) {
  // Keyed by the code as facade_tests::Hex writes it, so a lookup matches the second word of a
  // recorded event. A status whose code is missing from this table is dropped, which is how the
  // steps' own progress statuses stay out of the result.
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
  // Each event turns into at most one entry. An event of any other kind, or a status or info that
  // isn't recognised, adds nothing, so the result can be shorter than the input.
  std::vector<std::string> out;
  for (const std::string& e : events) {
    // Splits an event into kind, code and the rest of the line. The rest keeps its leading space,
    // which is why names are joined to it without a separator: for example "Status <hex of
    // SM_BEGIN_SLIDE> 1 2" gives the rest " 1 2" and the entry "BEGIN_SLIDE 1 2".
    std::istringstream in(e);
    std::string kind, code;
    in >> kind >> code;
    std::string rest;
    std::getline(in, rest);
    // Statuses become their short names, and an info event is kept only when it is the
    // hidden-slide notice, with its text. An error keeps just its code, so expected lists don't
    // depend on the wording of a description.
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

// Reads the whole file as bytes and splits it on newlines. A trailing '\r' is stripped from each
// line, so CRLF and LF files compare the same. A last line with no newline is still returned, and
// a file that ends in a newline gives no empty last line.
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

// The regular files of a folder with their sizes.
std::map<std::string, uintmax_t> FilesIn(const std::string& folder) {
  // Lists only the folder itself, without subfolders, and only regular files, so a folder put in a
  // file's place is not counted. Keys are full paths in a sorted map, so two snapshots compare
  // equal regardless of the order the directory lists them.
  std::map<std::string, uintmax_t> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = entry.file_size();
  }
  return files;
}

// Keeps every worker busy until opened, so that the conversion's own background work queues up
// behind it.
class HeldWorkers {
 public:
  // Queues one blocking job for each worker that jobs::Workers() reports. Each job waits on the
  // condition variable until open_ is set. The jobs capture this, so the object has to be opened
  // before the jobs can finish.
  explicit HeldWorkers(const std::string& folder) {
    for (int i = 0; i < jobs::Workers(); ++i) {
      jobs::WriteFile(folder + "held-" + std::to_string(i), [this] {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
      });
    }
  }
  // Opening in the destructor releases the held jobs even when a test leaves early, for example on
  // a failed ASSERT. Calling Open a second time only sets the flag again.
  ~HeldWorkers() { Open(); }
  void Open() {
    {
      // The flag is set under the lock before the notify. A job that has not started waiting yet
      // then sees open_ true through the wait's predicate and never blocks, so no wake-up is lost.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class Driver : public testing::Test {
 protected:
  // Engine, pipeline and initial-task state are global, so they are reset before the engine
  // objects are registered again. Tests that run several cases call TearDown and SetUp between
  // them, so each case starts from this clean state.
  void SetUp() override {
    facade_tests::ResetEngine();
    ResetPipelineState();
    ResetInitialTasksState();
    facade_tests::RegisterEngineObjects();
    folder = facade_tests::ScratchFolder("driver");
  }
  // The DoEvents hook is cleared first because tests set lambdas that capture their locals by
  // reference. Pending jobs are discarded, and the worker count goes back to the hardware's, since
  // some tests change it.
  void TearDown() override {
    win::SetDoEventsHook({});
    jobs::Discard();
    jobs::SetWorkers(static_cast<int>(std::thread::hardware_concurrency()));
    startup.reset();
    facade_tests::UnregisterEngineObjects();
    ResetInitialTasksState();
    ppt::Application::ResetRunning();
  }

  // Saves the deck as the user's file and converts it with the settings that `configure`
  // sets (after Startup has loaded its own).
  bool Convert(ppt::DeckBuilder& deck, const std::function<void()>& configure = {}) {
    // The user's file bytes are kept so ExpectUserPresentationBack can prove the conversion never
    // wrote to deck.pptx.
    auto user = deck.Build();
    deckPath = folder + "deck.pptx";
    user->SaveAs(deckPath);
    deckBytes = facade_tests::ReadFile(deckPath);
    startup = std::make_shared<Startup>();
    client = std::make_shared<facade_tests::RecordingClient>();
    startup->Events.Advise(client);
    // These defaults keep the events and labels to the deck's own slides. Turning
    // gv_DeleteWorkFiles off skips RemoveWorkFiles in the restore, so the temp folder still holds
    // the work files for the file checks.
    gv_ProcOpt_TrailingProfessionalSlide = false;
    gv_IncludeSlideCounter = false;
    gv_DeleteWorkFiles = false;
    if (configure) configure();
    return startup->Convert("");
  }

  // Read at each call, so the path follows whatever the settings globals hold at that moment.
  std::string Package() const { return gv_TempFolder + gv_PackageFileName; }

  // The movie as the package holds it.
  swf::test::ReadMovie PackagedMovie() {
    // Unpacks the SWF entry to a file in the scratch folder; GetFileDisk returns 1 on success.
    // EXPECT rather than ASSERT, so a failed unpack is reported and the helper still goes on to
    // read the file.
    const std::string movie = folder + "movie.swf";
    EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", movie), 1) << pack::LastResError();
    return swf::test::ReadMovieFile(movie);
  }

  // Collects the names of the FrameLabel tags in the order the movie holds them.
  std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (const auto& label : swf::test::TagsOf<swf::FrameLabel>(PackagedMovie().tags)) {
      labels.push_back(label.name);
    }
    return labels;
  }

  // The ASSERT only returns from this helper. The byte comparison catches a save of the user's
  // deck as well as a change to it.
  void ExpectUserPresentationBack() {
    ASSERT_TRUE(startup->Presentation());
    EXPECT_EQ(startup->Presentation()->FullName(), deckPath);
    EXPECT_EQ(facade_tests::ReadFile(deckPath), deckBytes) << "the user's file was written";
  }

  // Two more conversions of the user's presentation on the same engine object both succeed:
  // nothing of the ended conversion (pending frame actions, handles of its movie) reaches them.
  void ExpectNextConversionsSucceed() {
    // Clears any hook left by the test, so a cancel set by a DoEvents hook cannot stop these two
    // runs. The events are cleared before each run, so a failure message shows only that run's
    // events.
    win::SetDoEventsHook({});
    for (int run = 2; run <= 3; ++run) {
      SCOPED_TRACE("conversion " + std::to_string(run));
      client->events.clear();
      EXPECT_TRUE(startup->Convert("")) << testing::PrintToString(client->events);
      EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", folder + "movie.swf"), 1) << pack::LastResError();
      ExpectUserPresentationBack();
    }
  }

  std::string folder, deckPath;
  vb::Bytes deckBytes;
  std::shared_ptr<Startup> startup;
  std::shared_ptr<facade_tests::RecordingClient> client;
};

// Every successful case here ends with these four statuses, and Join appends them to each case's
// own list.
const std::vector<std::string> kClosing = {"BEGIN_WRITING_MOVIE 0 0", "END_WRITING_MOVIE 0 0",
                                           "FINAL_PROCESSES 0 0", "END_CONVERSION 0 0"};

// Takes the first list by value, so the caller's list is left unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Expected labels and totals show how the numbering works. With the trailing slide, slide 1 ends
// as "END_SLIDE 1 2" without a BEGIN_SLIDE for slide 2, yet labels for S2 appear. With the middle
// slide of three hidden, the labels still run S1, S2, so labels count the slides written, not deck
// positions.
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
  // Each case tears down and sets up again, so globals set by one case's settings, such as
  // gv_UseZrbLogic, don't carry into the next.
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

// Slide 2 is hidden: it has no STD_THUMB2, while STD_THUMB3 exists. LARGE_THUMB2 is a separate
// entry and is still expected.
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

  // Expected order as written. Slide 3's thumbnail is the file Slide2.jpg under the entry
  // STD_THUMB3, so file numbers count converted slides while entry names follow deck positions.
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

// A linked shape that reaches under the navigation arrows leaves them the clicks on them: in
// every frame that shows an arrow's button, the uppermost button over its middle is the arrow's
// own, in the slide's first content frame as in the frames that build the navigation anew (after
// a fly-in, the filler frames of a slide that goes on by itself).
TEST_F(Driver, TheArrowsLieOverALinkedShapeBeneathThemInEveryFrame) {
  // Each slide gets a linked rectangle from (560,440) to (710,530), reaching under where the
  // arrows go. Slide 2 adds an animated text box and slide 3 advances by itself, so both kinds of
  // navigation rebuild are exercised.
  ppt::DeckBuilder deck;
  deck.Size(720, 540);
  for (int n = 1; n <= 3; ++n) {
    deck.Slide().Rectangle(560, 440, 150, 90).Link("https://example.com/more");
    if (n == 2) deck.TextBox("Flies in", 100, 100, 200, 40).Animate();
    if (n == 3) deck.AdvanceAfter(1);
  }
  ASSERT_TRUE(Convert(deck, [] { gv_IncludeNavButtons = true; })) << testing::PrintToString(client->events);

  // Half-open on the right and bottom, so two boxes that only touch don't both hold a point on
  // their shared edge.
  struct Box {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  };
  const swf::test::ReadMovie movie = PackagedMovie();
  std::map<uint16_t, swf::Rect> shapes;
  std::map<uint16_t, Box> buttons;  // button id -> its hit area in points
  // Shapes are collected as the tags go by; a character is defined before anything refers to it,
  // so the hit shape is known when its button is read. SWF coordinates are twips, 20 to a point,
  // hence the division. A button with several hit records keeps the last one.
  for (const swf::Tag& tag : movie.tags) {
    if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) shapes[shape->id] = shape->bounds;
    if (const auto* button = std::get_if<swf::DefineButton2>(&tag)) {
      for (const swf::ButtonRecord& record : button->records) {
        if (!(record.states & swf::kButtonHitTest)) continue;
        const swf::Rect& r = shapes.at(record.characterId);
        buttons[button->id] = {r.xMin.Get() / 20, r.yMin.Get() / 20, r.xMax.Get() / 20, r.yMax.Get() / 20};
      }
    }
  }
  const DepthBandInfo& arrowBand = BandInfo(DepthBand::ArrowNav);
  const DepthBandInfo& linkBand = BandInfo(DepthBand::Hyperlink);
  // Replays the display list frame by frame. A PlaceObject2 without a character only changes an
  // object already placed, so it is skipped. A RemoveObject2 frees the depth.
  std::map<int32_t, uint16_t> display;  // depth -> character, as the frames build it
  int framesWithAnArrowOverTheLink = 0;
  const auto frames = swf::test::Frames(movie.tags);
  for (size_t f = 0; f < frames.size(); ++f) {
    for (const swf::Tag& tag : frames[f]) {
      if (const auto* place = std::get_if<swf::PlaceObject2>(&tag); place && place->characterId) {
        display[place->depth] = *place->characterId;
      }
      if (const auto* remove = std::get_if<swf::RemoveObject2>(&tag)) display.erase(remove->depth);
    }
    // Ordered by ascending depth, and a higher depth draws over a lower one. The last box in the
    // loop below that holds the point is therefore the uppermost: an arrow placed above a link at
    // a lower depth ends with uppermost equal to the arrow's depth.
    std::map<int32_t, Box> shown;  // depth -> hit area of the button placed there
    for (const auto& [depth, id] : display) {
      if (buttons.count(id)) shown[depth] = buttons.at(id);
    }
    for (const auto& [depth, arrow] : shown) {
      if (depth < arrowBand.Base || depth >= arrowBand.Limit) continue;
      // Integer midpoint of the arrow's hit area, in points.
      const int32_t x = (arrow.left + arrow.right) / 2, y = (arrow.top + arrow.bottom) / 2;
      int32_t uppermost = 0;
      bool overLink = false;
      for (const auto& [other, box] : shown) {
        if (!box.Holds(x, y)) continue;
        uppermost = other;
        overLink = overLink || (other >= linkBand.Base && other < linkBand.Limit);
      }
      EXPECT_EQ(uppermost, depth) << "frame " << f << ": the button at depth " << uppermost
                                  << " takes the clicks on the arrow at (" << x << "," << y << ")";
      // Counts only arrows whose midpoint also lies inside a link button. The final check would
      // fail if the layout stopped putting the link under the arrows, so the test can't pass
      // without exercising the overlap.
      if (overLink) ++framesWithAnArrowOverTheLink;
    }
  }
  // Both arrows over the link on slides 2 and 3, the right one on slide 1, in several frames each.
  EXPECT_GT(framesWithAnArrowOverTheLink, 10);
}

// The driver's test points are its DoEvents calls, so the hook counts them. This deck gives 5
// fixed points, then 1 + 2 + 1 for slide 1 (title and text box) and 1 + 1 + 1 for slide 2, 12 in
// all.
TEST_F(Driver, CancelAtEveryTestPoint) {
  // A normal run counts the driver's test points.
  int points = 0;
  win::SetDoEventsHook([&] { ++points; });
  {
    ppt::DeckBuilder deck;
    deck.Slide().Title("One").TextBox("Body").Slide().Title("Two");
    ASSERT_TRUE(Convert(deck));
  }
  // Before the work files are made, after the initial tasks, masters, backgrounds and map
  // header; per slide one after the thumbnail, one per shape and one at its end.
  EXPECT_EQ(points, 5 + (1 + 2 + 1) + (1 + 1 + 1));

  // Each of the 12 points is tried twice, with one worker and with four. The two runs must leave
  // files of the same extensions and sizes.
  for (int stopAt = 1; stopAt <= points; ++stopAt) {
    // The same cancel with and without workers leaves the same files behind.
    std::vector<std::multiset<std::pair<std::string, uintmax_t>>> left;
    for (int workers : {1, 4}) {
      SCOPED_TRACE("cancelled at test point " + std::to_string(stopAt) + ", workers " + std::to_string(workers));
      TearDown();
      SetUp();
      jobs::SetWorkers(workers);
      // Empties the temp folder except names starting with '.', so files left by the previous case
      // don't show up in this case's snapshot.
      for (const auto& [path, size] : FilesIn(gv_TempFolder)) {
        if (std::filesystem::path(path).filename().string()[0] != '.') std::filesystem::remove(path);
      }
      int seen = 0;
      // Sets the cancel flag on the stopAt-th test point only; earlier and later points pass
      // through.
      win::SetDoEventsHook([&] {
        if (++seen == stopAt) gv_CancelConversion = true;
      });
      ppt::DeckBuilder deck;
      deck.Slide().Title("One").TextBox("Body").Slide().Title("Two");
      EXPECT_FALSE(Convert(deck));
      const std::vector<std::string> events = DriverEvents(client->events);
      ASSERT_GE(events.size(), 3u) << testing::PrintToString(client->events);
      // The run's last three events. Any earlier events depend on where the cancel fell.
      const std::vector<std::string> tail(events.end() - 3, events.end());
      EXPECT_EQ(tail, (std::vector<std::string>{"END_CONVERSION 0 0",
                                                 "Error " + facade_tests::Hex(EM_USER_CANCEL),
                                                 "CANCEL_GRACEFULLY 0 0"}));
      EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", folder + "movie.swf"), 0)
          << "no package after a cancel";
      // Nothing is still being written once the conversion has returned.
      const auto files = FilesIn(gv_TempFolder);
      jobs::WaitForAll();
      EXPECT_EQ(FilesIn(gv_TempFolder), files);
      left.emplace_back();
      // Keeps extension and size, not full names, in a multiset, so duplicates count and the two
      // worker counts compare on content alone.
      for (const auto& [path, size] : files) left.back().emplace(std::filesystem::path(path).extension(), size);
      ExpectUserPresentationBack();
      ExpectNextConversionsSucceed();
    }
    EXPECT_EQ(left[0], left[1]) << "cancelled at test point " << stopAt;
  }
}

// A stop asked while a slide's background is drawn (the window's Exit, seen by the draw's
// reads) draws no further slide: the stop is answered with the notice, nothing left written.
TEST_F(Driver, AStopDuringTheBackgroundsDrawsNoFurtherSlide) {
  // The status callback sets the cancel flag on the second backgrounds status. backgrounds == 2
  // afterwards shows no third slide's backgrounds were started.
  int backgrounds = 0;
  ppt::DeckBuilder deck;
  deck.Slide().Title("One").Slide().Title("Two").Slide().Title("Three").Slide().Title("Four");
  EXPECT_FALSE(Convert(deck, [&] {
    client->onStatus = [&](euStatusMsg code) {
      if (code == SM_PROCESSING_SLIDE_BACKGROUNDS && ++backgrounds == 2) gv_CancelConversion = true;
    };
  }));
  EXPECT_EQ(backgrounds, 2);
  const std::vector<std::string> events = DriverEvents(client->events);
  ASSERT_GE(events.size(), 3u) << testing::PrintToString(client->events);
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"END_CONVERSION 0 0", "Error " + facade_tests::Hex(EM_USER_CANCEL),
                                      "CANCEL_GRACEFULLY 0 0"}));
  const auto files = FilesIn(gv_TempFolder);
  jobs::WaitForAll();
  EXPECT_EQ(FilesIn(gv_TempFolder), files) << "nothing is still being written";
  ExpectUserPresentationBack();
  ExpectNextConversionsSucceed();
}

TEST_F(Driver, APictureThatFailsToBeWrittenInTheBackgroundFailsTheConversion) {
  // The workers are held, so the first slide's picture is still waiting to be written when its
  // file is turned into a folder; the failure comes out of the background step as the error it
  // would have been there without workers.
  jobs::SetWorkers(4);
  // With four workers all held, the conversion's picture writes queue behind them and are still
  // pending when the callback spoils the file.
  HeldWorkers held(gv_TempFolder);
  int backgrounds = 0;
  std::string spoilt;
  ppt::DeckBuilder deck;
  deck.Slide().Title("One").Slide().Title("Two");
  EXPECT_FALSE(Convert(deck, [&] {
    // On the second backgrounds status the last work file is replaced by a folder and only then
    // are the workers released, so the queued write is the one to fail. The error_code overloads
    // keep these calls from throwing inside the callback.
    client->onStatus = [&](euStatusMsg code) {
      if (code != SM_PROCESSING_SLIDE_BACKGROUNDS || ++backgrounds != 2) return;
      spoilt = gv_WorkFiles.back();  // the first slide's picture
      std::error_code ignored;
      std::filesystem::remove(spoilt, ignored);
      std::filesystem::create_directory(spoilt, ignored);
      held.Open();
    };
  }));
  // Proves the spoiled path was the first slide's picture before checking how its failure was
  // reported.
  ASSERT_TRUE(spoilt.ends_with(".jpg")) << spoilt;
  std::vector<std::string> errors;
  for (const std::string& e : client->events) {
    if (e.rfind("Error ", 0) == 0) errors.push_back(e);
  }
  ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(client->events);
  EXPECT_EQ(errors[0].rfind("Error " + facade_tests::Hex(EM_UNEXPECTED_ERROR), 0), 0u) << errors[0];
  // The error names the spoiled path, so the reported failure is the background write's own and
  // not a later consequence.
  EXPECT_NE(errors[0].find("\"" + spoilt + "\" can't be written"), std::string::npos) << errors[0];
  EXPECT_EQ(DriverEvents(client->events).back(), "ABEND 0 0");
  // WaitForAll would throw if the job's failure were still pending; it has already been reported
  // during the conversion.
  EXPECT_NO_THROW(jobs::WaitForAll()) << "the failure was reported once";
  ExpectUserPresentationBack();
  // Removes the folder in the picture's place so the following conversions can write that file.
  std::filesystem::remove(spoilt);
  ExpectNextConversionsSucceed();
}

TEST_F(Driver, APackageThatCannotBeWrittenIsAFailedConversion) {
  // At the last test point (the end of the last slide) the package loses what it needs.
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"the package's place is taken by a folder",
       [] {
         // A folder where the package file goes; the second case removes the frame-map file.
         std::filesystem::remove(gv_TempFolder + gv_PackageFileName);
         std::filesystem::create_directory(gv_TempFolder + gv_PackageFileName);
       }},
      {"the frame-map file is gone", [] { std::filesystem::remove(gv_TempFolder + gv_MapFileName); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int points = 0;
    // The spoil runs once, when the counter reaches the seventh test point.
    win::SetDoEventsHook([&] {
      if (++points == 4 + 3) c.spoil();
    });
    ppt::DeckBuilder deck;
    deck.Slide().Title("One");
    EXPECT_FALSE(Convert(deck));
    // Compared with the full status text, so only the exact abend and end-of-conversion statuses
    // are counted.
    int errors = 0, abends = 0, ends = 0;
    for (const auto& e : client->events) {
      errors += e.rfind("Error ", 0) == 0;
      abends += e == facade_tests::StatusText(SM_CONVERSION_ABEND, 0, 0);
      ends += e == facade_tests::StatusText(SM_END_CONVERSION, 0, 0);
    }
    EXPECT_EQ(errors, 1) << testing::PrintToString(client->events);
    EXPECT_EQ(abends, 1);
    EXPECT_EQ(ends, 0) << "a failed conversion does not end as a finished one";
    ExpectUserPresentationBack();
    // remove_all also clears the folder the first case made, so the next case starts without it.
    std::filesystem::remove_all(gv_TempFolder + gv_PackageFileName);
  }
}

TEST_F(Driver, TheFrameMapNamesOnlyTheAudioMoviesThatWereWritten) {
  const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  ppt::DeckBuilder deck;
  // The first slide's sound is one the conversion can't use and the third slide has none, so only
  // slide 2 should get an audio movie.
  deck.Slide().Title("Unusable sound").Sound(midi, "").PlayOnEntry();
  deck.Slide().Title("Good sound").Sound(swf::test::SineWav(22050, 1, 16, 0.3), "").PlayOnEntry();
  deck.Slide().Title("No sound");
  ASSERT_TRUE(Convert(deck, [] { gv_AudioType = AT_INDEPENDENT_AUDIO; }))
      << testing::PrintToString(client->events);
  EXPECT_EQ(pack::GetFileDisk(Package(), "AUDIO_SWF1", folder + "audio.swf"), 1) << pack::LastResError();

  ASSERT_EQ(pack::GetFileDisk(Package(), "TXT", folder + "map.txt"), 1);
  // Records are separated by '`' and fields by '~'.
  const vb::Bytes bytes = facade_tests::ReadFile(folder + "map.txt");
  std::vector<std::string> ninth;  // field 9 of each slide record
  std::istringstream records(std::string(bytes.begin(), bytes.end()));
  // Reads the header record into a throwaway element only to skip it; the vector is cleared after.
  std::getline(records, ninth.emplace_back(), '`');  // the header record
  ninth.clear();
  for (std::string record; std::getline(records, record, '`');) {
    std::istringstream fields(record);
    std::string field;
    for (int i = 0; i < 9; ++i) std::getline(fields, field, '~');
    ninth.push_back(field);
  }
  // Only the slide whose audio movie was written names one; the other two slides leave the field
  // empty.
  EXPECT_EQ(ninth, (std::vector<std::string>{"", "Slide2.swf", ""}));
}

// A Converter whose step `target` fails, reported as every step reports (ErrorMsg, then
// SM_CONVERSION_ABEND; the frame-map slide writer with ErrorMsg alone), the others as built.
class FailingStep : public Converter {
 public:
  // target names the one step to fail; calls counts how often that step was reached.
  explicit FailingStep(std::string step) : target(std::move(step)) {}
  std::string target;
  int calls = 0;

  bool Fails(const char* step, bool withAbend = true) {
    // A non-matching step short-circuits without counting. The target fails only on its first call
    // and behaves as built after that.
    if (target != step || calls++ > 0) return false;
    // withAbend is false only for WriteSwfMapData, which fires ErrorMsg without the abend status.
    const vb::ErrObject error(vb::kInvalidProcedureCall, std::string(step) + " failed.");
    if (withAbend) {
      ReportStepFailure(error);
    } else {
      Events.Fire([&](EngineEvents& e) { e.ErrorMsg(error.Number, error.Description); });
    }
    return true;
  }

  using P = std::shared_ptr<ppt::Presentation>;
  using Sl = std::shared_ptr<ppt::Slide>;
  using Sh = std::shared_ptr<ppt::Shape>;
  bool it_InitialConversionTasks(std::shared_ptr<common::FileIO>& m, P& p,
                                 std::shared_ptr<ppt::Application>& a,
                                 std::shared_ptr<ovra::IOvraPres>& t, Sl& s, Sh& h) override {
    // Fails after its work, with the working copy held, as a late failure of the step would.
    const bool ok = Converter::it_InitialConversionTasks(m, p, a, t, s, h);
    // Fails is called whatever ok is, so the step counts as reached even when the real step itself
    // failed.
    return !Fails("it_InitialConversionTasks") && ok;
  }
  // In these overrides Fails comes first, so a failing step never runs the real work.
  bool ms_ConvertMasterSlides(P& p) override {
    return !Fails("ms_ConvertMasterSlides") && Converter::ms_ConvertMasterSlides(p);
  }
  bool PrepareQuizSlides(P& p, std::shared_ptr<ovra::IOvraSlide>& t) override {
    return !Fails("PrepareQuizSlides") && Converter::PrepareQuizSlides(p, t);
  }
  bool SnapshotSlideBackgrounds(P& p) override {
    return !Fails("SnapshotSlideBackgrounds") && Converter::SnapshotSlideBackgrounds(p);
  }
  bool WriteFirstMapRecord(std::shared_ptr<common::FileIO>& m) override {
    return !Fails("WriteFirstMapRecord") && Converter::WriteFirstMapRecord(m);
  }
  void la_AddLoadingAnimation(int32_t& m, P& p, int16_t& w, int16_t& s, int16_t& j, std::string& l,
                              int16_t& d, int16_t& n, int16_t& sp, std::string& t, int32_t& x,
                              int32_t& y, int32_t& h, int32_t& c) override {
    if (!Fails("la_AddLoadingAnimation")) Converter::la_AddLoadingAnimation(m, p, w, s, j, l, d, n, sp, t, x, y, h, c);
  }
  bool AddArrowNavigation(const NavAction& l, const NavAction& r, int32_t m, const P& p) override {
    return !Fails("AddArrowNavigation") && Converter::AddArrowNavigation(l, r, m, p);
  }
  bool AddSlideCounter(Sl& s) override { return !Fails("AddSlideCounter") && Converter::AddSlideCounter(s); }
  void AddScreenNavigation(const NavAction& l, const NavAction& r) override {
    if (!Fails("AddScreenNavigation")) Converter::AddScreenNavigation(l, r);
  }
  void UngroupSlideShapes(Sl& s) override {
    if (!Fails("UngroupSlideShapes")) Converter::UngroupSlideShapes(s);
  }
  bool PrepareQuizShape(Sh& h, std::shared_ptr<ovra::IOvra>& t, std::shared_ptr<ovra::IOvraSlide>& st,
                        int32_t n) override {
    return !Fails("PrepareQuizShape") && Converter::PrepareQuizShape(h, t, st, n);
  }
  bool PlaceSlideBackground(int32_t n) override {
    return !Fails("PlaceSlideBackground") && Converter::PlaceSlideBackground(n);
  }
  bool AddHyperlinkButton(Sh& h) override { return !Fails("AddHyperlinkButton") && Converter::AddHyperlinkButton(h); }
  bool ct_Convert_Text(Sh& h) override { return !Fails("ct_Convert_Text") && Converter::ct_Convert_Text(h); }
  // Dry runs neither fail nor count.
  bool ConvertSoundShape(Sh& h, bool& found, bool dryRun) override {
    if (!dryRun && Fails("ConvertSoundShape")) return false;
    const bool converted = Converter::ConvertSoundShape(h, found, dryRun);
    // gv_SlideSounds grows to at most two entries across calls, so an AddEventSound case has a
    // sound to add without the list growing on each shape.
    if (!dryRun && target == "AddEventSound" && gv_SlideSounds.size() < 2) {
      // A queued sound, so that the slide gets its event sound.
      gv_SlideSounds.push_back(SlideSound{});
      gv_SlideSounds.back().FileName = "queued.wav";
    }
    return converted;
  }
  bool WriteFlyAnimationFrames(P& p) override {
    return !Fails("WriteFlyAnimationFrames") && Converter::WriteFlyAnimationFrames(p);
  }
  bool WriteStreamedAudioFrames(P& p, int32_t& f, int16_t& n, Sl& s) override {
    return !Fails("WriteStreamedAudioFrames") && Converter::WriteStreamedAudioFrames(p, f, n, s);
  }
  bool AddEventSound(const std::string& f) override {
    return !Fails("AddEventSound") && Converter::AddEventSound(f);
  }
  bool WritePaddingFrames(const Sl& s, const P& p, int16_t n) override {
    return !Fails("WritePaddingFrames") && Converter::WritePaddingFrames(s, p, n);
  }
  void WriteSwfMapData(Sl& s, std::shared_ptr<ovra::IOvra>& t, std::shared_ptr<common::FileIO>& m,
                       int32_t n, const std::string& q, bool h, int32_t f) override {
    if (!Fails("WriteSwfMapData", false)) Converter::WriteSwfMapData(s, t, m, n, q, h, f);
  }
  bool CloseOutMovie(P& p) override { return !Fails("CloseOutMovie") && Converter::CloseOutMovie(p); }
  bool WriteIndependentAudioMovies(P& p, Sl& s, Sh& h) override {
    if (Fails("WriteIndependentAudioMovies")) return false;
    return Converter::WriteIndependentAudioMovies(p, s, h);
  }
};

// A failure in any listed step must give exactly one error and, except for WriteSwfMapData, one
// abend and no package.
TEST_F(Driver, AFailureInAnyStepIsReportedOnceAndEndsTheConversion) {
  struct Case {
    const char* step;
    std::function<void()> settings;
  };
  const std::vector<Case> cases = {
      {"it_InitialConversionTasks", {}}, {"ms_ConvertMasterSlides", {}}, {"PrepareQuizSlides", {}},
      {"SnapshotSlideBackgrounds", {}}, {"WriteFirstMapRecord", {}}, {"la_AddLoadingAnimation", {}},
      {"AddArrowNavigation", [] { gv_IncludeNavButtons = true; }},
      {"AddSlideCounter", [] { gv_IncludeSlideCounter = true; }},
      {"AddScreenNavigation", {}}, {"UngroupSlideShapes", {}}, {"PrepareQuizShape", {}},
      {"PlaceSlideBackground", {}}, {"AddHyperlinkButton", {}}, {"ct_Convert_Text", {}},
      {"ConvertSoundShape", [] { gv_AudioType = AT_NORMAL_AUDIO; }},
      {"WriteFlyAnimationFrames", {}},
      {"WriteStreamedAudioFrames", [] { gv_AudioStructureType = 1; }},
      {"AddEventSound", [] { gv_AudioType = AT_NORMAL_AUDIO; gv_AudioStructureType = 0; }},
      {"WritePaddingFrames", {}}, {"WriteSwfMapData", {}}, {"CloseOutMovie", {}},
      {"WriteIndependentAudioMovies", [] { gv_AudioType = AT_INDEPENDENT_AUDIO; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TearDown();
    SetUp();
    std::shared_ptr<FailingStep> converter;
    // The factory hands back a FailingStep and keeps a pointer to it for the checks. The previous
    // factory is restored right after the conversion.
    ConverterFactory previous = SetConverterFactory([&] {
      converter = std::make_shared<FailingStep>(c.step);
      return converter;
    });
    ppt::DeckBuilder deck;
    // Two slides, a text box and a slide tag, meant to reach each listed step at least once, as
    // the check on calls below confirms.
    deck.Slide().Title("One").TextBox("Body").Slide().SlideTag("MARV_TAGS", "(SLIDE_TYPE=1;)").Title("Two");
    const bool converted = Convert(deck, c.settings);
    SetConverterFactory(previous);
    ASSERT_TRUE(converter);
    // Without this check, a step that is never reached would pass the error counts with no failure
    // ever injected.
    EXPECT_GE(converter->calls, 1) << "the step was not reached";

    int errors = 0, abends = 0;
    for (const auto& e : client->events) {
      errors += e.rfind("Error ", 0) == 0;
      abends += e == facade_tests::StatusText(SM_CONVERSION_ABEND, 0, 0);
    }
    EXPECT_EQ(errors, 1) << testing::PrintToString(client->events);
    // The map writer reports only ErrorMsg, so the conversion still succeeds and no abend is
    // expected.
    if (std::string(c.step) == "WriteSwfMapData") {
      // A slide's map record is reported alone; the conversion goes on.
      EXPECT_EQ(abends, 0);
      EXPECT_TRUE(converted);
    } else {
      EXPECT_EQ(abends, 1);
      EXPECT_FALSE(converted);
      EXPECT_EQ(pack::GetFileDisk(Package(), "SWF", folder + "movie.swf"), 0) << "no package";
    }
    ExpectUserPresentationBack();
    // Clearing target makes no step fail if this converter object runs the following conversions.
    converter->target.clear();
    ExpectNextConversionsSucceed();
  }
}

}  // namespace
