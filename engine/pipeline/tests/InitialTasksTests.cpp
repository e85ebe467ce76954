// The initial tasks: refusals, work files, the working copy, frame 1 and the tag options.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SwfReader.h"
#include "tags/OvraPres.h"

namespace {

namespace fs = std::filesystem;
using core::Converter;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// Each test starts from reset engine, pipeline and initial-task state. It gets a fresh Converter
// whose events a RecordingClient collects, so client->events holds only what the test's own calls
// report. The frame rate of 12 and the tracking URL are the values the frame-one checks below look
// for.
class InitialTasks : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::ResetInitialTasksState();
    core::gv_SWFFrameRate = 12;
    core::gv_JPGQuality = 80;
    core::gv_TrackingURL = "https://stats.example.com/t";
    ppt::Application::ResetRunning();
    app = ppt::Application::Running();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    presTags = std::make_shared<ovra::OvraPres>();
    folder = facade_tests::ScratchFolder("initial");
  }
  void TearDown() override {
    core::ResetInitialTasksState();
    // A movie left open by a successful run is deleted and its handle zeroed, so the next SetUp,
    // including the ones the looping tests call themselves, finds MovieHandle back at 0.
    if (converter->MovieHandle != 0) swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
    ppt::Application::ResetRunning();
  }

  // Builds a one-slide deck of 640 by 480.5 points, with a MARV_TAGS tag only when one is given,
  // and saves it under the given name. It keeps the saved bytes so a test can show the user's file
  // is left as it was.
  void OpenUserDeck(const std::string& name, const std::string& tag = {}) {
    ppt::DeckBuilder deck(app);
    deck.Size(640, 480.5f).Slide().Title("Mine");
    if (!tag.empty()) deck.Tag("MARV_TAGS", tag);
    presentation = deck.Build();
    presentation->SaveAs(folder + name);
    userBytes = facade_tests::ReadFile(folder + name);
  }

  // mapFile, slide and shape go in empty. After a successful run the tests find mapFile open and
  // presentation naming the working copy instead of the user's file.
  bool Run() {
    return converter->it_InitialConversionTasks(mapFile, presentation, app, presTags, slide, shape);
  }

  // The actions of each frame of the movie written so far.
  std::vector<std::vector<std::string>> FrameActions() {
    // Writes the movie as it stands, at the converter's stage size and 12 frames a second, then
    // reads it back and describes the DoAction contents of each frame in order.
    const std::string path = folder + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, converter->StageWidth, converter->StageHeight, 12);
    auto movie = swf::test::ReadMovieFile(path);
    std::vector<std::vector<std::string>> out;
    for (const auto& frame : swf::test::Frames(movie.tags)) {
      std::vector<std::string> actions;
      for (const auto& tag : swf::test::TagsOf<swf::DoAction>(frame)) {
        for (const auto& a : swf::test::Describe(tag.actions)) actions.push_back(a);
      }
      out.push_back(actions);
    }
    return out;
  }

  std::shared_ptr<ppt::Application> app;
  std::shared_ptr<ppt::Presentation> presentation;
  std::shared_ptr<common::FileIO> mapFile;
  std::shared_ptr<ovra::IOvraPres> presTags;
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> shape;
  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::string folder;
  vb::Bytes userBytes;
};

TEST_F(InitialTasks, RefusesTheWrongTypeAndReadOnlyDecksWithOneMessageAndNothingMade) {
  struct Case {
    const char* name;
    bool readOnly;
    int32_t error;
    const char* text;
  };
  const Case cases[] = {
      {"Talk.pps", false, core::EM_PRESENTATION_INVALID_TYPE,
       "Error in it_InitialConversionTasks() - Presentation file must be a type .PPT"},
      {"deck.pptx", true, core::EM_PRESENTATION_READONLY,
       "Error in it_InitialConversionTasks() - Presentation is read-only."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // SetUp runs again for each case so every deck starts from reset state, although the fixture
    // already ran it once before the test body.
    SetUp();
    OpenUserDeck(k.name);
    if (k.readOnly) {
      presentation->Close();
      // Reopening the saved file with the read-only flag set is what turns the second case into a
      // read-only refusal rather than a type refusal.
      presentation = app->Presentations()->Open(folder + k.name, true);
    }
    EXPECT_FALSE(Run());
    EXPECT_EQ(client->events,
              (std::vector<std::string>{"Error " + facade_tests::Hex(k.error) + " " + k.text}));
    EXPECT_EQ(core::gv_WorkFiles.size(), 1u);  // only the empty element 0
    EXPECT_EQ(converter->MovieHandle, 0);
    EXPECT_EQ(presentation->FullName(), folder + k.name);
    EXPECT_FALSE(core::gv_ConversionAbend);
    // The read-only refusal comes only after the file name and the stage size have been taken, so
    // both are already set when the run fails.
    if (k.readOnly) {
      EXPECT_EQ(converter->PresFileName, k.name);
      EXPECT_EQ(converter->StageWidth, 640);
      EXPECT_EQ(converter->StageHeight, 480);  // 480.5 to the even neighbour
    }
  }
}

TEST_F(InitialTasks, PreparesTheWorkFilesTheWorkingCopyAndFrameOne) {
  OpenUserDeck("deck.pptx");
  ASSERT_TRUE(Run()) << testing::PrintToString(client->events);
  std::vector<std::string> expected;
  // Progress is reported at these eight percentages, each as a status out of 100.
  for (int v : {10, 20, 30, 40, 50, 60, 80, 100}) {
    expected.push_back(StatusText(core::SM_PERFORMING_INITIAL_TASKS, v, 100));
  }
  EXPECT_EQ(client->events, expected);

  // The user's file by its exact name; the reference now holds the working copy.
  EXPECT_EQ(converter->PresFileName, "deck.pptx");
  EXPECT_EQ(converter->UserPresentationPath(), folder + "deck.pptx");
  EXPECT_EQ(presentation->FullName(), core::gv_TempFolder + core::gv_WorkCopyFileName);
  EXPECT_EQ(facade_tests::ReadFile(folder + "deck.pptx"), userBytes);

  // The eight work files in order: each is checked for its extension, for its path under the temp
  // folder at index i + 1, and for being present on disk. Index 0 stays the empty element.
  const std::vector<std::string> names = {
      core::gv_ConversionFileName, core::gv_ThumbnailFileName, core::gv_MediumThumbFileName,
      core::gv_LargeThumbFileName, core::gv_MapFileName,       core::gv_WorkCopyFileName,
      core::gv_PackageFileName,    core::gv_TocFileName};
  const std::vector<std::string> extensions = {".SWF", ".JPG", ".JPG", ".JPG",
                                               ".TXT", ".PPT", ".ZVK", ".TXT"};
  ASSERT_EQ(core::gv_WorkFiles.size(), names.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(fs::path(names[i]).extension().string(), extensions[i]);
    EXPECT_EQ(core::gv_WorkFiles[i + 1], core::gv_TempFolder + names[i]);
    EXPECT_TRUE(fs::exists(core::gv_WorkFiles[i + 1])) << names[i];
  }
  EXPECT_TRUE(mapFile && mapFile->IsOpen());
  EXPECT_TRUE(core::gv_TocFile.IsOpen());
  // The numeral and letter tables are indexed from 1: entry 20 of the letters is "t", the
  // twentieth letter.
  EXPECT_EQ(converter->UpperRomanNumerals.at(14), "XIV");
  EXPECT_EQ(converter->LowerRomanNumerals.at(20), "xx");
  EXPECT_EQ(converter->LowerLetters.at(20), "t");
  // 7.2 frames is 0.6 seconds at the 12 frames a second set in SetUp.
  EXPECT_FLOAT_EQ(core::gv_FlyFrames, 7.2f);
  EXPECT_EQ(app->ActiveWindow()->ViewType(), ppt::ppViewNormal);

  EXPECT_EQ(converter->FrameCount, 1);
  const auto frames = FrameActions();
  ASSERT_EQ(frames.size(), 2u);
  const auto& a = frames[0];
  // The 26 actions are one Play and three actions for the GUID variable. Then come one GetUrl
  // loading the percent movie, six variables of three actions each (name, value, SetVariable), and
  // three actions for the tracking call.
  ASSERT_EQ(a.size(), 1u + 3 + 1 + 6 * 3 + 3);
  EXPECT_EQ(a[0], "Play");
  EXPECT_EQ(a[1], "Push \"PresGUID\"");
  // The GUID's value is 36 characters inside the braces.
  EXPECT_EQ(a[2].size(), std::string("Push \"{}\"").size() + 36) << a[2];
  EXPECT_EQ(a[4], "GetUrl /percent.swf | _level1");
  // Indices 14 to 22 hold the last three of the six variables, whose values come from the frame
  // rate and the stage size as strings.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 14, a.begin() + 23),
            (std::vector<std::string>{"Push \"MvFrameRate\"", "Push \"12\"", "SetVariable",
                                      "Push \"MvHeight\"", "Push \"480\"", "SetVariable",
                                      "Push \"MvWidth\"", "Push \"640\"", "SetVariable"}));
  EXPECT_EQ(std::vector<std::string>(a.end() - 3, a.end()),
            (std::vector<std::string>{"Push \"https://stats.example.com/t\"", "Push \"_level2\"",
                                      "GetUrl2 128"}));
}

TEST_F(InitialTasks, StopLogicAndSuppressedTrackingShapeTheFirstFrames) {
  struct Case {
    bool zrb, suppress;
    size_t frames;
  };
  // With the extra first frame the movie gets two frames and frame 0 holds only Stop; with
  // tracking suppressed there is a single frame.
  for (const Case& k : {Case{true, false, 2}, Case{false, true, 1}}) {
    SCOPED_TRACE(k.zrb ? "stop first" : "no tracking");
    SetUp();
    core::gv_UseZrbLogic = k.zrb;
    core::gv_SuppressTracking = k.suppress;
    core::gv_TrackingURL = "https://stats.example.com/t";
    OpenUserDeck("deck.ppt");
    ASSERT_TRUE(Run());
    EXPECT_EQ(converter->FrameCount, static_cast<int32_t>(k.frames));
    const auto frames = FrameActions();
    ASSERT_EQ(frames.size(), k.frames + 1);
    if (k.zrb) {
      EXPECT_EQ(frames[0], (std::vector<std::string>{"Stop"}));
    }
    // The variables open the last frame written: at index 0 after the Stop frame, or at index 1
    // after the leading Play. Neither case has a tracking GetUrl2 in that frame.
    const auto& vars = frames[k.frames - 1];
    EXPECT_EQ(vars.at(k.zrb ? 0 : 1), "Push \"PresGUID\"");
    for (const auto& action : vars) EXPECT_EQ(action.find("GetUrl2"), std::string::npos);
    // TearDown runs per case because the loop calls SetUp again and each successful run leaves a
    // movie open.
    TearDown();
  }
}

TEST_F(InitialTasks, ThePresentationsTagOverridesTheSettings) {
  struct Case {
    const char* tag;
    bool navButtons, slideCounter, finalExam;
    int16_t audioType;
  };
  // Any nonzero nav-button value turns the buttons on, as 2 shows. IS_FINAL_EXAM reads as true
  // only for -1 and stays false for 1, and AUDIO_TYPE replaces the audio type. An empty tag leaves
  // all four settings as the test set them.
  const Case cases[] = {
      {"", true, true, false, 1},
      {"(INCLUDE_NAV_BUTTONS=0;INCLUDE_SLIDE_COUNTER=1;IS_FINAL_EXAM=1;)", false, true, false, 1},
      {"(INCLUDE_NAV_BUTTONS=2;INCLUDE_SLIDE_COUNTER=0;IS_FINAL_EXAM=0;AUDIO_TYPE=3;)", true, false, false, 3},
      {"(IS_FINAL_EXAM=-1;)", true, true, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    SetUp();
    core::gv_IncludeNavButtons = true;
    core::gv_IncludeSlideCounter = true;
    core::gv_AudioType = 1;
    OpenUserDeck("deck.ppt", k.tag);
    ASSERT_TRUE(Run());
    EXPECT_EQ(core::gv_IncludeNavButtons, k.navButtons);
    EXPECT_EQ(core::gv_IncludeSlideCounter, k.slideCounter);
    EXPECT_EQ(core::gv_IsFinalExam, k.finalExam);
    EXPECT_EQ(core::gv_AudioType, k.audioType);
    TearDown();
  }
}

TEST_F(InitialTasks, TheStageSizeIsReadForEveryConversionAndVersionEightGetsSlideView) {
  OpenUserDeck("deck.ppt");
  converter->StageWidth = 720;  // left from an earlier conversion that failed
  converter->StageHeight = 540;
  // Version 8 makes the active window use slide view, where the other tests end in normal view;
  // the major version is read from this string.
  app->SetVersion("8.0");
  ASSERT_TRUE(Run());
  EXPECT_EQ(converter->StageWidth, 640);
  EXPECT_EQ(converter->StageHeight, 480);
  EXPECT_EQ(app->ActiveWindow()->ViewType(), ppt::ppViewSlide);
  EXPECT_EQ(core::gv_PptMajorVersion, 8);
}

TEST(TableOfContents, LinesAreWindows1252WithCrLf) {
  core::TocFile toc;
  const std::string path = facade_tests::ScratchFolder("toc") + "toc.txt";
  // Writing before Open throws rather than being dropped.
  EXPECT_THROW(toc.WriteLine("x"), vb::ErrObject);
  ASSERT_TRUE(toc.Open(path));
  toc.FileLine("Slide1.jpg", "STD_THUMB1");
  toc.ValueLine(288, "SmallThumbWidth");
  // The two-byte UTF-8 character in the name is written as the single byte E9. Every line ends in
  // CR LF, and a value line puts the number first and a # before its name.
  toc.FileLine("caf\xC3\xA9.swf", "SWF");
  toc.Close();
  // A second Close is accepted and leaves the file as it was written.
  toc.Close();
  const vb::Bytes bytes = facade_tests::ReadFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Slide1.jpg,STD_THUMB1\r\n288,#SmallThumbWidth\r\ncaf\xE9.swf,SWF\r\n");
}

}  // namespace
