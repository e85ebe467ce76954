/*
 * Tests how the engine's settings move between the settings key and its global variables.
 * LoadEngineSettings converts each stored text to its variable's type. When a text won't do, it
 * takes the setting's default, a range limit or, for an unknown colour word, the earlier value.
 * Startup's setters either write their value to the key as text or keep it in memory only, and
 * constructing a Startup loads the key again. Each test starts from a reset engine and a deleted
 * key; the last checks that what one process stores, another loads unchanged.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/SimpleReg.h"
#include "common/Utilities.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "tests/Progress.h"

using namespace core;
using namespace facade_tests;

// The process environment, copied into the child process that the last test starts.
extern char** environ;

namespace {

// With the key gone, every setting reads as absent.
void ClearSettingsKey() {
  common::SimpleReg reg;
  reg.DeleteKey();
}

// Every registry setting's variable as text, in the loader's order.
std::string SettingsSnapshot() {
  // Booleans print as 0 or 1 and run together in groups; texts stand in brackets so an empty one
  // still shows.
  std::ostringstream out;
  out << gv_AddTransparentBrowserButton << gv_SlideChangeJavaScript << " " << gv_NavButtonColor
      << " " << gv_SlideCounterColor << " " << gv_NavAndSlideNumberPosition << " "
      << gv_UseZrbLogic << gv_SuppressTracking << gv_ShowFrameCount << gv_PrintSwfMap << " "
      << gv_ProcOpt_TrailingProfessionalSlide << gv_IncludeNavButtons << gv_IncludeSlideCounter
      << gv_DeleteWorkFiles << gv_BackgroundOptimization << gv_HighAudioQuality << " "
      << gv_MP3StereoMode << " " << gv_AudioStructureType << " " << gv_AudioType << " "
      << gv_FlyDefaultDirection << " " << gv_Mp3SampleRate << " " << gv_AddTextVersion << " "
      << gv_SWFFrameRate << " " << gv_BgOptSampleSize << " " << gv_AudioBitRate << " "
      << gv_MovieBufferPercent << " [" << gv_CharacterTranslation << "] ["
      << gv_DefaultTranslationCharacter << "] [" << gv_UploadURL << "] [" << gv_TrackingURL
      << "] " << gv_JPGQuality << " " << gv_ShowFrameCountColor << " [" << gv_DistSource << "] "
      << gv_SmallThumbFactor << " " << gv_MediumThumbFactor << " " << gv_LargeThumbFactor;
  return out.str();
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ClearSettingsKey();
    // The defaults of CharacterTranslation and DefaultTranslationCharacter come from these two, as
    // the first test's expected snapshot shows.
    gv_BuiltInCharacterTranslation = kBuiltInCharacterTranslation;
    gv_BuiltInTranslationCharacter = "\x7f";
  }
  void TearDown() override { ClearSettingsKey(); }
};

}  // namespace

TEST_F(Settings, WithoutTheKeyEveryVariableTakesItsDefault) {
  LoadEngineSettings();
  // Read in the snapshot's order: "00" is the first two booleans, followed by colours and position
  // at 0. "0000" and "111111" are the next boolean groups. Then come numbers such as frame rate
  // 12, sample size 15, bit rate 16 and buffer 10, and finally thumbnail factors 0.4, 0.6 and 0.8.
  EXPECT_EQ(SettingsSnapshot(),
            "00 0 0 0 0000 111111 1 1 2 2 2 3 12 15 16 10 [" +
                std::string(kBuiltInCharacterTranslation) + "] [\x7f] [" + DefaultUploadURL() +
                "] [/tracking.asp] 75 0 [mv] 0.4 0.6 0.8");
}

TEST_F(Settings, EverySettingConvertsItsStoredTextOrTakesItsOwnDefault) {
  // "-1", "True", "1" and even "5" read as true, while "0" and "False" read as false. " 3", with
  // its leading space, reads as 3, and "white" becomes 16777215. GenProSlide is the stored name
  // behind gv_ProcOpt_TrailingProfessionalSlide.
  const std::pair<const char*, const char*> stored[] = {
      {"AddTransparentBrowserButton", "-1"}, {"SlideChangeJavaScript", "True"},
      {"NavButtonColor", "255"}, {"SlideCounterColor", "65280"},
      {"NavAndSlideNumberPosition", " 3"}, {"UseZrbLogic", "1"}, {"SuppressTracking", "True"},
      {"ShowFrameCount", "-1"}, {"PrintSwfMap", "5"}, {"GenProSlide", "0"},
      {"IncludeNavButtons", "False"}, {"IncludeSlideCounter", "0"}, {"DeleteWorkFiles", "0"},
      {"BackgroundOptimization", "False"}, {"HighAudioQuality", "0"}, {"MP3StereoMode", "2"},
      {"AudioStructureType", "0"}, {"AudioType", "3"}, {"FlyDefaultDirection", "1"},
      {"Mp3SampleRate", "4"}, {"AddTextVersion", "1"}, {"SWFFrameRate", "24"},
      {"BgOptSampleSize", "30"}, {"AudioBitRate", "64"}, {"MovieBufferPercent", "20"},
      {"CharacterTranslation", "65,66"}, {"DeafultTranslationCharacter", "?"},
      {"UploadURL", "https://u/"}, {"TrackingURL", "/t.asp"}, {"JPGQuality", "90"},
      {"ShowFrameCountColor", "white"}, {"DistSource", "cd"}, {"SmallThumbFactor", "0.3"},
      {"MediumThumbFactor", "0.5"}, {"LargeThumbFactor", "0.7"},
  };
  // WriteSettingText takes the value first and the setting's name second.
  for (const auto& [name, text] : stored) common::WriteSettingText(text, name);
  LoadEngineSettings();
  EXPECT_EQ(SettingsSnapshot(),
            "11 255 65280 3 1111 000000 2 0 3 1 4 1 24 30 64 20 [65,66] [?] [https://u/] "
            "[/t.asp] 90 16777215 [cd] 0.3 0.5 0.7");

  // Every value unreadable as its type: each takes its own default, texts take the text.
  ResetSettings();
  gv_BuiltInCharacterTranslation = kBuiltInCharacterTranslation;
  // Numbers and booleans fall back to their own defaults while texts keep "x". The frame-count
  // colour stays 0, since an unknown colour word keeps the value the variable already had.
  for (const auto& [name, text] : stored) common::WriteSettingText("x", name);
  LoadEngineSettings();
  EXPECT_EQ(SettingsSnapshot(),
            "00 0 0 0 0000 111111 1 1 2 2 2 3 12 15 16 10 [x] [x] [x] [x] 75 0 [x] 0.4 0.6 0.8");
}

// Each case stores one text and reads its variable back. A boolean that reads as neither true nor
// false keeps the default true. For the frame rate, "99999" takes the default 12 while "500" is
// cut to the top, 120. JPGQuality takes 75 below its range and 100 above it, and colour words
// match in any case: "RED" gives 255.
TEST_F(Settings, StoredTextsAreConvertedAndABadOneTakesItsOwnDefault) {
  struct Case {
    const char* name;
    const char* stored;
    std::function<std::string()> value;
    const char* expected;
  } cases[] = {
      {"IncludeNavButtons", "0", [] { return std::to_string(gv_IncludeNavButtons); }, "0"},
      {"IncludeNavButtons", "-1", [] { return std::to_string(gv_IncludeNavButtons); }, "1"},
      {"IncludeNavButtons", "True", [] { return std::to_string(gv_IncludeNavButtons); }, "1"},
      {"IncludeNavButtons", "maybe", [] { return std::to_string(gv_IncludeNavButtons); }, "1"},
      {"PrintSwfMap", "7", [] { return std::to_string(gv_PrintSwfMap); }, "1"},
      {"SWFFrameRate", "24", [] { return std::to_string(gv_SWFFrameRate); }, "24"},
      {"SWFFrameRate", "fast", [] { return std::to_string(gv_SWFFrameRate); }, "12"},
      {"SWFFrameRate", "99999", [] { return std::to_string(gv_SWFFrameRate); }, "12"},
      // Values a conversion can't run with: the default below the range, its top above it.
      {"SWFFrameRate", "0", [] { return std::to_string(gv_SWFFrameRate); }, "12"},
      {"SWFFrameRate", "-5", [] { return std::to_string(gv_SWFFrameRate); }, "12"},
      {"SWFFrameRate", "500", [] { return std::to_string(gv_SWFFrameRate); }, "120"},
      {"BgOptSampleSize", "0", [] { return std::to_string(gv_BgOptSampleSize); }, "15"},
      {"BgOptSampleSize", "250", [] { return std::to_string(gv_BgOptSampleSize); }, "100"},
      {"JPGQuality", "0", [] { return std::to_string(gv_JPGQuality); }, "75"},
      {"JPGQuality", "101", [] { return std::to_string(gv_JPGQuality); }, "100"},
      {"JPGQuality", "100", [] { return std::to_string(gv_JPGQuality); }, "100"},
      {"NavButtonColor", "16711680", [] { return std::to_string(gv_NavButtonColor); }, "16711680"},
      {"JPGQuality", "x", [] { return std::to_string(gv_JPGQuality); }, "75"},
      {"ShowFrameCountColor", "White", [] { return std::to_string(gv_ShowFrameCountColor); }, "16777215"},
      {"ShowFrameCountColor", "RED", [] { return std::to_string(gv_ShowFrameCountColor); }, "255"},
      {"SmallThumbFactor", "0.25", [] { return vb::CStr(double{gv_SmallThumbFactor}); }, "0.25"},
      {"DistSource", "cd", [] { return gv_DistSource; }, "cd"},
      {"UploadURL", "https://host/up", [] { return gv_UploadURL; }, "https://host/up"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty key, so only its own texts are stored.
    ClearSettingsKey();
    common::WriteSettingText(c.stored, c.name);
    common::WriteSettingText("50", "JPGQuality");  // a later setting, unless the case sets it
    // For a JPGQuality case, its own text is written again over the 50.
    if (std::string(c.name) == "JPGQuality") common::WriteSettingText(c.stored, c.name);
    LoadEngineSettings();
    EXPECT_EQ(c.value(), c.expected) << c.name << " = " << c.stored;
    // Every other case must still find 50, showing that a bad earlier value doesn't stop the
    // settings read after it.
    if (std::string(c.name) != "JPGQuality") {
      EXPECT_EQ(gv_JPGQuality, 50) << c.name;
    }
  }
}

TEST_F(Settings, AnUnknownColourWordKeepsTheEarlierColour) {
  // Unlike an unreadable number, an unknown colour word leaves the variable at 255 rather than
  // setting a default.
  gv_ShowFrameCountColor = 255;
  common::WriteSettingText("blue", "ShowFrameCountColor");
  LoadEngineSettings();
  EXPECT_EQ(gv_ShowFrameCountColor, 255);
}

TEST_F(Settings, PropertiesThatStoreTheirValueReadItBack) {
  // Each setter updates its variable and writes the key at once. Booleans are written as "-1" or
  // "0", and the position gets a leading space (" 2"). Colours and directions are written plainly
  // ("255", "-3").
  Startup startup;
  startup.Navigation_Arrows_Color(255);
  EXPECT_EQ(common::ReadSettingText("NavButtonColor"), "255");
  EXPECT_EQ(gv_NavButtonColor, 255);
  startup.Slide_Counter_Color(-1);
  EXPECT_EQ(common::ReadSettingText("SlideCounterColor"), "-1");
  EXPECT_EQ(gv_SlideCounterColor, -1);
  startup.NavAndSlideNbrPosition(2);
  EXPECT_EQ(common::ReadSettingText("NavAndSlideNumberPosition"), " 2");
  EXPECT_EQ(startup.NavAndSlideNbrPosition(), 2);
  startup.FlyDefaultDirection(-3);
  EXPECT_EQ(common::ReadSettingText("FlyDefaultDirection"), "-3");
  EXPECT_EQ(startup.FlyDefaultDirection(), -3);
  startup.BackgroundOptimization(true);
  EXPECT_EQ(common::ReadSettingText("BackgroundOptimization"), "-1");
  EXPECT_TRUE(startup.BackgroundOptimization());
  startup.BackgroundOptimization(false);
  EXPECT_EQ(common::ReadSettingText("BackgroundOptimization"), "0");
  EXPECT_FALSE(startup.BackgroundOptimization());
  startup.BackgroundOptimizationSampleSize(20);
  EXPECT_EQ(common::ReadSettingText("BgOptSampleSize"), "20");
  EXPECT_EQ(startup.BackgroundOptimizationSampleSize(), 20);
}

TEST_F(Settings, RangeCheckedAndMemoryOnlyProperties) {
  Startup startup;
  struct Case {
    int32_t value;
    int32_t expected;
  } cases[] = {{50, 50}, {0, 50}, {101, 50}, {100, 100}, {1, 1}};
  for (const auto& c : cases) {
    startup.JPG_Quality(c.value);
    EXPECT_EQ(startup.JPG_Quality(), c.expected) << c.value;
    startup.MovieBufferPercent(static_cast<int16_t>(c.value));
    EXPECT_EQ(startup.MovieBufferPercent(), c.expected) << c.value;
  }
  // A frame rate or sample size the conversion can't run with takes the default, or the top.
  struct Usable {
    int16_t value, frameRate, sampleSize;
  } usable[] = {{0, 12, 15}, {-3, 12, 15}, {1, 1, 1}, {100, 100, 100}, {121, 120, 100}};
  for (const auto& u : usable) {
    startup.FramesPerSecond(u.value);
    EXPECT_EQ(startup.FramesPerSecond(), u.frameRate) << u.value;
    startup.BackgroundOptimizationSampleSize(u.value);
    EXPECT_EQ(startup.BackgroundOptimizationSampleSize(), u.sampleSize) << u.value;
    EXPECT_EQ(common::ReadSettingText("BgOptSampleSize"), std::to_string(u.sampleSize));
  }
  // The frame rate, audio type and navigation setters change memory only. Nothing reaches the key,
  // so the reload by the next Startup brings back 12, 2 and true.
  startup.FramesPerSecond(30);
  startup.AudioType(3);
  startup.Activate_Arrow_Navigation(false);
  startup.Activate_Screen_Navigation(false);
  startup.DeleteWorkFiles(false);
  EXPECT_FALSE(startup.ProcOpt_DeleteTempFiles());
  EXPECT_EQ(gv_AudioType, 3);
  EXPECT_FALSE(gv_IncludeNavButtons);
  // A new engine object reloads the stored settings for the whole process.
  Startup second;
  EXPECT_EQ(startup.FramesPerSecond(), 12);
  EXPECT_EQ(gv_AudioType, 2);
  EXPECT_TRUE(gv_IncludeNavButtons);
}

// Run by the test below in a new process: loads the settings and writes the snapshot.
TEST(SettingsChild, WritesWhatItLoads) {
  const char* out = std::getenv("QUILLON_SETTINGS_CHILD_OUT");
  // Outside the child run the variable is unset, and the test reports itself skipped.
  if (!out) GTEST_SKIP() << "runs only as the child of StoredInOneProcessLoadedInAnother";
  // Constructing the engine object loads the stored settings before the snapshot is taken.
  Startup startup;
  std::ofstream(out) << SettingsSnapshot();
}

TEST_F(Settings, StoredInOneProcessLoadedInAnother) {
  {
    Startup startup;
    startup.Navigation_Arrows_Color(65280);
    startup.NavAndSlideNbrPosition(3);
    startup.FlyDefaultDirection(1);
    startup.BackgroundOptimization(false);
    startup.BackgroundOptimizationSampleSize(40);
  }
  common::WriteSettingText("False", "GenProSlide");
  common::WriteSettingText("0.5", "LargeThumbFactor");
  // An unreadable bit rate, which the child must also turn into the default 16.
  common::WriteSettingText("not a number", "AudioBitRate");
  // The parent loads the same key itself, so the expected snapshot already holds every conversion
  // and default.
  LoadEngineSettings();
  std::string expected = SettingsSnapshot();

  std::string out = ScratchFolder("settings-child") + "snapshot.txt";
  // The running test program's own path on Linux, so the child is this same binary.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=SettingsChild.WritesWhatItLoads";
  std::string outVar = "QUILLON_SETTINGS_CHILD_OUT=" + out;
  std::vector<char*> env;
  // The whole environment is passed on, including the registry, TMPDIR and isolation variables set
  // at start-up. The child therefore keeps the parent's registry folder instead of making its own;
  // only the output path is added.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(outVar.data());
  env.push_back(nullptr);
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  // No file actions or attributes are given; posix_spawn returns 0 once the child has started.
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_TRUE(test_progress::WaitForEnd(child, status));
  // The child must end normally with status 0, which its passing test gives.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  std::string loaded((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(loaded, expected);
  // Navigation colour 65280, counter colour 0 and position 3, as the parent set them.
  EXPECT_NE(loaded.find(" 65280 0 3 "), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(" 16 "), std::string::npos) << "AudioBitRate took its default: " << loaded;
}
