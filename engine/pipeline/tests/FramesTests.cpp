// Frames, frame actions and depth bands, read back from the movies they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"

namespace {

using core::Converter;
using core::DepthBand;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// Fixture giving each test a fresh engine and pipeline state, a converter whose events reach a
// recording client, and a new movie; tests check results by writing that movie and parsing it
// back.
class Frames : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    // The client is advised before anything runs, so it sees every event the converter raises;
    // several tests rely on an empty event list meaning nothing was reported.
    converter->Events.Advise(client);
    converter->MovieHandle = swf::CreateMovie(-1);
    // A handle of 0 or below fails the setup here; TearDown deletes only a non-zero handle.
    ASSERT_GT(converter->MovieHandle, 0);
  }
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
  }

  // The movie written so far, as the tags of each frame (without the background tag).
  std::vector<std::vector<swf::Tag>> WrittenFrames() {
    const std::string path = facade_tests::ScratchFolder("frames") + "movie.swf";
    // Each call writes the whole movie to the same scratch path, so the parse covers every tag
    // written so far rather than the converter's buffers.
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    swf::test::ReadMovie movie = swf::test::ReadMovieFile(path);
    EXPECT_TRUE(std::holds_alternative<swf::SetBackgroundColor>(movie.tags.at(0)));
    // The background tag is checked and dropped so that frames[0] holds only tags the test caused.
    movie.tags.erase(movie.tags.begin());
    return swf::test::Frames(movie.tags);
  }

  // The actions of each DoAction tag of a frame, described.
  static std::vector<std::vector<std::string>> ActionsOf(const std::vector<swf::Tag>& frame) {
    std::vector<std::vector<std::string>> out;
    // Gives one inner vector per DoAction tag: two tags in a frame give two entries, and a frame
    // without any gives an empty outer vector.
    for (const auto& action : swf::test::TagsOf<swf::DoAction>(frame)) {
      out.push_back(swf::test::Describe(action.actions));
    }
    return out;
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
};

TEST_F(Frames, ActionsQueuedBetweenBreaksGoIntoOneDoActionOfTheirFrame) {
  Converter& c = *converter;
  c.BufferFrameAction(swf::ActionStop());
  c.BufferFrameAction(1, "S2LS");
  c.BufferFrameAction(swf::ActionPlay());
  c.BufferFrameAction(-7);  // ignored
  // AddFrame puts the queued Stop, GotoLabel and Play into a single DoAction of the frame it ends,
  // while the label goes to the frame that follows the break.
  c.AddFrame("S1LS", 0, nullptr);
  c.BufferFrameAction(-1);  // nothing queued: no tag
  c.BufferFrameAction(-1);
  c.AddFrame("", 0, nullptr);
  c.BufferFrameAction(1, "#p");
  c.AddFrame("S1PS", 0, nullptr);
  EXPECT_EQ(c.FrameCount, 3);
  // After the last break the buffer holds no actions and no open tag, so the next action starts a
  // new DoAction.
  EXPECT_EQ(c.ActionBuffer.ActionCount, 0);
  EXPECT_EQ(c.ActionBuffer.ActionTag, 0);

  const auto frames = WrittenFrames();
  // Three AddFrame calls give four groups: the last label follows its break, so the tags after the
  // third ShowFrame form a trailing fourth group.
  ASSERT_EQ(frames.size(), 4u);
  using Actions = std::vector<std::vector<std::string>>;
  EXPECT_EQ(ActionsOf(frames[0]), (Actions{{"Stop", "GotoLabel S2LS", "Play"}}));
  // The two -1 calls found an empty buffer and wrote no DoAction into frame 1.
  EXPECT_EQ(ActionsOf(frames[1]), Actions{});
  EXPECT_EQ(ActionsOf(frames[2]), (Actions{{"GotoLabel #p"}}));
  // A label names the frame that begins after the break.
  EXPECT_EQ(swf::test::TagsOf<swf::FrameLabel>(frames[1]), (std::vector<swf::FrameLabel>{{"S1LS"}}));
  EXPECT_TRUE(swf::test::TagsOf<swf::FrameLabel>(frames[2]).empty());
  EXPECT_EQ(swf::test::TagsOf<swf::FrameLabel>(frames[3]), (std::vector<swf::FrameLabel>{{"S1PS"}}));
}

TEST_F(Frames, NoLaterActionIsLostAfterADoActionTagThatFailed) {
  Converter& c = *converter;
  const int32_t movie = c.MovieHandle;
  // No tag can be made for a handle that is not a movie: that action fails, reported by the
  // caller; the buffer opens a new tag for the next one.
  c.MovieHandle = movie + 100000;
  // Offsetting the handle by 100000 makes it name no movie, so making the tag throws
  // vb::ErrObject.
  EXPECT_THROW(c.BufferFrameAction(swf::ActionStop()), vb::ErrObject);
  // The handle is restored before Play, which therefore opens a fresh tag that is written into
  // frame 0.
  c.MovieHandle = movie;
  c.BufferFrameAction(swf::ActionPlay());
  c.AddFrame("", 0, nullptr);

  // A tag whose writing fails leaves an empty buffer: the actions after it get their own tag.
  c.BufferFrameAction(swf::ActionNextFrame());
  c.MovieHandle = movie + 100000;
  // Closing the tag fails with the bad handle; NextFrame goes with it, and frame 1 shows only
  // PrevFrame.
  EXPECT_THROW(c.BufferFrameAction(-1), vb::ErrObject);
  c.MovieHandle = movie;
  c.BufferFrameAction(swf::ActionPrevFrame());
  c.AddFrame("", 0, nullptr);

  const auto frames = WrittenFrames();
  // Two frames plus the empty trailing group after the last break.
  ASSERT_EQ(frames.size(), 3u);
  using Actions = std::vector<std::vector<std::string>>;
  EXPECT_EQ(ActionsOf(frames[0]), (Actions{{"Play"}}));
  EXPECT_EQ(ActionsOf(frames[1]), (Actions{{"PrevFrame"}}));
}

TEST_F(Frames, FrameNumberFlagZeroNeverTouchesTheFrameCounterDepth) {
  Converter& c = *converter;
  c.AddFrame("", 0, nullptr);
  c.AddFrame("", 0, nullptr);
  for (const auto& frame : WrittenFrames()) {
    // Every written group is checked, the trailing one included, for a place or remove at depth
    // 3101.
    for (const auto& r : swf::test::TagsOf<swf::RemoveObject2>(frame)) EXPECT_NE(r.depth, 3101);
    for (const auto& p : swf::test::TagsOf<swf::PlaceObject2>(frame)) EXPECT_NE(p.depth, 3101);
  }
}

TEST_F(Frames, EveryBandHandsOutItsDepthsAndRefusesToSpillIntoTheNext) {
  struct Case {
    DepthBand band;
    int32_t base, room;
  };
  // From the bottom of the display list up: a click goes to the uppermost button under it, so
  // the arrows lie over the links, and the links over the stage's halves.
  const Case cases[] = {
      {DepthBand::EventSound, 101, 99},   {DepthBand::StreamSound, 201, 100},
      {DepthBand::Reserved, 301, 700},    {DepthBand::StaticText, 1001, 1000},
      {DepthBand::FlyText, 2001, 1000},   {DepthBand::SlideCounter, 5001, 10},
      {DepthBand::ScreenNav, 5011, 10},   {DepthBand::Hyperlink, 5031, 2160},
      {DepthBand::ArrowNav, 7191, 10},    {DepthBand::LoadingAnim, 7201, 2500},
  };
  // Neighbouring bands in the listed order must not overlap: each band's Limit is at most the next
  // band's Base.
  for (size_t i = 1; i < std::size(cases); ++i) {
    EXPECT_LE(core::BandInfo(cases[i - 1].band).Limit, core::BandInfo(cases[i].band).Base)
        << core::BandInfo(cases[i].band).Name << " lies over " << core::BandInfo(cases[i - 1].band).Name;
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(core::BandInfo(k.band).Name);
    // The reset puts every counter back at its base, so earlier cases cannot shift this one.
    core::ResetPipelineState();
    // room calls hand out base, base+1, ..., base+room-1; for SlideCounter that is 5001 through
    // 5010.
    for (int32_t i = 0; i < k.room; ++i) ASSERT_EQ(converter->NextDepth(k.band), k.base + i);
    try {
      // One depth past the band's room must throw vb::kOverflow with the band's name in the
      // description.
      converter->NextDepth(k.band);
      ADD_FAILURE() << "a full band took one more depth";
    } catch (const vb::ErrObject& error) {
      EXPECT_EQ(error.Number, vb::kOverflow);
      EXPECT_NE(error.Description.find(core::BandInfo(k.band).Name), std::string::npos);
    }
    // Refused, the counter stays at the band's end.
    EXPECT_EQ(*core::BandInfo(k.band).Counter, k.base + k.room);
  }
}

TEST_F(Frames, ClearersRemoveTheirBandOnceAndResetTheCounter) {
  Converter& c = *converter;
  // StaticText hands out 1001, 1002 and 1003; ArrowNav then hands out 7191.
  for (int i = 0; i < 3; ++i) c.NextDepth(DepthBand::StaticText);
  c.NextDepth(DepthBand::ArrowNav);
  EXPECT_TRUE(c.ClearStaticTextBand());
  EXPECT_TRUE(c.ClearStaticTextBand());  // second time: nothing to remove
  EXPECT_TRUE(c.ClearArrowNavBand());
  EXPECT_TRUE(c.ClearHyperlinkBand());   // still at its base
  // Each clear puts its counter back at the band's base, so these depths are handed out again.
  EXPECT_EQ(core::gv_StaticTextDepth, 1001);
  EXPECT_EQ(core::gv_ArrowNavDepth, 7191);
  c.AddFrame("", 0, nullptr);
  std::vector<int> removed;
  for (const auto& r : swf::test::TagsOf<swf::RemoveObject2>(WrittenFrames()[0])) removed.push_back(r.depth);
  // The removals land in the next frame in the order of the clears, each depth once; the second
  // StaticText clear added none.
  EXPECT_EQ(removed, (std::vector<int>{1001, 1002, 1003, 7191}));
  EXPECT_TRUE(client->events.empty());
}

TEST_F(Frames, AFailingClearerReportsOnceKeepsItsCounterAndSetsTheAbendFlag) {
  Converter& c = *converter;
  c.NextDepth(DepthBand::FlyText);
  const int32_t movie = c.MovieHandle;
  c.MovieHandle = movie + 100000;
  // The bad handle makes the remove fail, and the clearer returns false.
  EXPECT_FALSE(c.ClearFlyTextBand());
  c.MovieHandle = movie;
  // The counter keeps 2002, so depth 2001 still counts as handed out.
  EXPECT_EQ(core::gv_FlyTextDepth, 2002);
  ASSERT_EQ(client->events.size(), 2u);
  // The first event is the error report, and the second is the abend status.
  EXPECT_EQ(client->events[0].rfind("Error " + facade_tests::Hex(5) + " ", 0), 0u) << client->events[0];
  EXPECT_EQ(client->events[1], StatusText(core::SM_CONVERSION_ABEND, 0, 0));
  EXPECT_TRUE(core::gv_ConversionAbend);
  EXPECT_TRUE(core::ConversionMustStop());

  // ClearSlide over the same broken movie reports once, not once per band.
  client->events.clear();
  c.NextDepth(DepthBand::StaticText);
  c.MovieHandle = movie + 100000;
  EXPECT_FALSE(c.ClearSlide());
  c.MovieHandle = movie;
  // ClearSlide clears several bands, yet the failure still yields only two events.
  EXPECT_EQ(client->events.size(), 2u);
}

TEST_F(Frames, ClearSlideRemovesTheSlidesBandsAndOnlyANewBackground) {
  struct Case {
    const char* name;
    bool includeSlideCounter;
    std::string background;
    std::vector<int> removed;
  };
  const Case cases[] = {
      {"repeated background, no counter", false, "", {5011, 7191, 1001, 2001, 5031, 101, 7201, 301}},
      {"own background and counter", true, "/tmp/bg2.jpg",
       {5011, 7191, 1001, 2001, 5031, 101, 7201, 301, 5001, 100}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Tearing down and setting up again gives each case its own movie, client and counters.
    TearDown();
    SetUp();
    core::gv_IncludeSlideCounter = k.includeSlideCounter;
    core::gv_CurrentSlideNumber = 2;
    // Backgrounds are indexed by slide number; per the case names, an empty entry for slide 2
    // repeats slide 1's picture, while a path of its own adds depth 100 to the removals.
    core::gv_BackgroundFiles = {"", "/tmp/bg1.jpg", k.background};
    // The LoadingAnim counter is set to 7201 so that the depth handed out below is 7201, as the
    // removal lists expect.
    core::gv_LoadingAnimDepth = 7201;
    for (DepthBand band : {DepthBand::ScreenNav, DepthBand::ArrowNav, DepthBand::StaticText,
                           DepthBand::FlyText, DepthBand::Hyperlink, DepthBand::EventSound,
                           DepthBand::LoadingAnim, DepthBand::Reserved, DepthBand::SlideCounter}) {
      // One depth in each of the nine bands gives every clearer something to remove.
      converter->NextDepth(band);
    }
    EXPECT_TRUE(converter->ClearSlide());
    converter->AddFrame("", 0, nullptr);
    std::vector<int> removed;
    for (const auto& r : swf::test::TagsOf<swf::RemoveObject2>(WrittenFrames()[0])) removed.push_back(r.depth);
    EXPECT_EQ(removed, k.removed);
    // SlideCounter is cleared back to 5001 only when the counter is included; otherwise it keeps
    // the 5002 left by its NextDepth.
    EXPECT_EQ(core::gv_SlideCounterDepth, k.includeSlideCounter ? 5001 : 5002);
  }
}

TEST_F(Frames, PaddingWritesExactlyTheFillerFramesWithNavigationForThem) {
  struct Case {
    int16_t slide, count;
    bool written;
    int32_t frames;
    core::NavAction right;
  };
  // Counts of 0 and -1 write nothing and return false; a positive count adds exactly that many
  // frames to the starting 10.
  const Case cases[] = {
      {2, 0, false, 0, {}},
      {2, -1, false, 0, {}},
      {2, 1, true, 1, {core::NA_GOTO_LABEL, 0, "S3LS"}},
      {2, 4, true, 4, {core::NA_GOTO_LABEL, 0, "S3LS"}},
      {3, 3, true, 3, {core::NA_NONE, 0, ""}},  // the last slide
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "slide " << k.slide << " count " << k.count);
    core::ResetPipelineState();
    core::gv_VisibleSlideCount = 3;
    core::gv_CurrentSlideNumber = k.slide;
    core::gv_PrevSlideStartFrame = 7;
    core::gv_ScreenNavRight = {};
    core::gv_IncludeNavButtons = true;
    converter->FrameCount = 10;
    // One ScreenNav depth, 5011, is handed out beforehand so the test can see the old navigation
    // cleared.
    converter->NextDepth(DepthBand::ScreenNav);
    EXPECT_EQ(converter->WritePaddingFrames(nullptr, nullptr, k.count), k.written);
    EXPECT_EQ(converter->FrameCount, 10 + k.frames);
    if (!k.written) continue;
    EXPECT_EQ(core::gv_ScreenNavLeft.Kind, core::NA_GOTO_LABEL);
    // The left half goes to the previous slide's label, so slide 2 gives "S1LS".
    EXPECT_EQ(core::gv_ScreenNavLeft.Label, "S" + std::to_string(k.slide - 1) + "LS");
    // On slide 2 the right half and the arrow go to "S3LS"; on slide 3, the last of three, both
    // are NA_NONE.
    EXPECT_EQ(core::gv_ScreenNavRight.Kind, k.right.Kind);
    EXPECT_EQ(core::gv_ArrowNavRight.Kind, k.right.Kind);
    if (k.right.Kind == core::NA_GOTO_LABEL) {
      EXPECT_EQ(core::gv_ScreenNavRight.Label, k.right.Label);
    }
    // The old navigation was cleared; the new one holds a button for each half that has one.
    EXPECT_EQ(core::gv_ScreenNavDepth, k.right.Kind == core::NA_NONE ? 5012 : 5013);
  }
  // Across all cases, padding raised no event.
  EXPECT_TRUE(client->events.empty());
}

}  // namespace
