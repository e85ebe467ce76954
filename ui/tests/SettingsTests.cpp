// The interface's settings: defaults, the stored forms they are read from, values that can't
// be read, and the one-time copy of an older installation's colours.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/SimpleReg.h"
#include "common/tests/Sandbox.h"
#include "engine/facade/EngineState.h"
#include "platform/win/Registry.h"
#include "ui/Settings.h"
#include "ui/TraceLog.h"

using namespace desk;
using vb::Variant;

namespace {

// Each test starts from the sandbox and from reset interface globals, so values loaded by an
// earlier test don't leak in.
class Settings : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    ResetUIState();
  }
  // Writes one value under the given root, the current user's by default; the tests pair type 1
  // with text and type 4 with 32-bit integers.
  static void Store(const std::string& name, const Variant& value, int type = 1,
                    win::HKEY root = win::HKEY_CURRENT_USER) {
    common::SimpleReg reg;
    reg.ClassKey(root);
    ASSERT_TRUE(reg.RegWrite(value, name, type));
  }
  // Gives "<missing>" for an absent value, so absence can't be mistaken for an empty text.
  static std::string Text(const std::string& name, win::HKEY root = win::HKEY_CURRENT_USER) {
    common::SimpleReg reg;
    reg.ClassKey(root);
    reg.Default(Variant(std::string("<missing>")));
    return reg.RegRead(name).ToString();
  }
};

// Every variable as text, in load order, to compare whole tables at once.
std::vector<std::string> Snapshot() {
  // Floats pass through std::to_string, which writes six decimals, so kDefaults builds its factors
  // the same way; index 7 is the movie buffer percent and index 16 the upload address.
  return {std::to_string(gv_NAV_AND_SLIDE_NUMBER_POSITION), std::to_string(gv_INCLUDE_NAV_BUTTONS),
          std::to_string(gv_INCLUDE_SLIDE_COUNTER),         std::to_string(gv_DELETE_WORK_FILES),
          std::to_string(gv_BACKGROUND_OPTIMIZATION),       std::to_string(gv_FLY_DEFAULT_DIRECTION),
          std::to_string(gv_BG_OPT_SAMPLE_SIZE),            std::to_string(gv_MOVIE_BUFFER_PERCENT),
          std::to_string(gv_NAV_BUTTON_COLOR),              std::to_string(gv_SLIDE_COUNTER_COLOR),
          std::to_string(gv_JPG_QUALITY),                   std::to_string(gv_SMALL_THUMB_FACTOR),
          std::to_string(gv_MEDIUM_THUMB_FACTOR),           std::to_string(gv_LARGE_THUMB_FACTOR),
          std::to_string(gv_GEN_PRO_SLIDE),                 std::to_string(gv_SWF_FRAME_RATE),
          gv_BASE_UPLOAD_URL,                               std::to_string(gv_SUPPRESS_TRACKING)};
}

// Listed in Snapshot's order.
const std::vector<std::string> kDefaults = {"0", "1", "1", "1", "1", "2", "15", "10", "255", "255", "75",
                                            std::to_string(0.4f), std::to_string(0.6f), std::to_string(0.8f),
                                            "1", "12", core::DefaultUploadURL(), "0"};

// The upload default is checked to be non-empty so the comparison above can't pass on an empty
// value.
TEST_F(Settings, AnEmptyKeyGivesEveryDefault) {
  EXPECT_TRUE(LoadUISettings().empty());
  EXPECT_EQ(Snapshot(), kDefaults);
  EXPECT_FALSE(core::DefaultUploadURL().empty());
}

// Cases run in order against one key, each reading back only its own variable: the text "-1" and
// the integer 1 both load as 1, "False" as 0, a leading blank is trimmed, and a decimal comma
// reads like a point.
TEST_F(Settings, StoredFormsAreRead) {
  struct Case {
    const char* name;
    Variant stored;
    int type;
    std::function<std::string()> read;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {kIncludeNavButtons, Variant("0"), 1, [] { return std::to_string(gv_INCLUDE_NAV_BUTTONS); }, "0"},
      {kIncludeNavButtons, Variant("-1"), 1, [] { return std::to_string(gv_INCLUDE_NAV_BUTTONS); }, "1"},
      {kIncludeNavButtons, Variant(int32_t{1}), 4, [] { return std::to_string(gv_INCLUDE_NAV_BUTTONS); }, "1"},
      {kDeleteWorkFiles, Variant("False"), 1, [] { return std::to_string(gv_DELETE_WORK_FILES); }, "0"},
      // The engine writes whole numbers with a leading blank.
      {kFlyDefaultDirection, Variant(" 3"), 1, [] { return std::to_string(gv_FLY_DEFAULT_DIRECTION); }, "3"},
      {kNavAndSlideNumberPosition, Variant(" 2"), 1,
       [] { return std::to_string(gv_NAV_AND_SLIDE_NUMBER_POSITION); }, "2"},
      {kNavButtonColor, Variant("16711680"), 1, [] { return std::to_string(gv_NAV_BUTTON_COLOR); }, "16711680"},
      {kJPGQuality, Variant(int32_t{90}), 4, [] { return std::to_string(gv_JPG_QUALITY); }, "90"},
      // Factors in either decimal form, whatever the locale of the process.
      {kSmallThumbFactor, Variant("0.25"), 1, [] { return std::to_string(gv_SMALL_THUMB_FACTOR); },
       std::to_string(0.25f)},
      {kSmallThumbFactor, Variant("0,3"), 1, [] { return std::to_string(gv_SMALL_THUMB_FACTOR); },
       std::to_string(0.3f)},
      {kSWFFrameRate, Variant("24"), 1, [] { return std::to_string(gv_SWF_FRAME_RATE); }, "24"},
      {kUploadURL, Variant("http://127.0.0.1/up"), 1, [] { return gv_BASE_UPLOAD_URL; }, "http://127.0.0.1/up"},
      // Read like every other setting.
      {kSuppressTracking, Variant("-1"), 1, [] { return std::to_string(gv_SUPPRESS_TRACKING); }, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.stored.ToString());
    // A later case for the same name overwrites the value stored by an earlier one.
    Store(c.name, c.stored, c.type);
    EXPECT_TRUE(LoadUISettings().empty());
    EXPECT_EQ(c.read(), c.expected);
  }
}

// Each unreadable value, the empty text and a number too large for 16 bits included, becomes one
// problem carrying its name and stored text, in the order of the bad list, and its variable keeps
// the default; values read after them still load.
TEST_F(Settings, AnUnreadableValueTakesItsDefaultAndTheLoadGoesOn) {
  const std::vector<std::pair<const char*, std::string>> bad = {
      {kNavAndSlideNumberPosition, "corner"}, {kIncludeNavButtons, "maybe"},
      {kBgOptSampleSize, "40000"},  // beyond a 16-bit number
      {kNavButtonColor, "red"},     {kJPGQuality, ""},            {kSmallThumbFactor, "0.4.1"},      {kSWFFrameRate, "12 fps"},
      {kSuppressTracking, "yes"},
  };
  for (const auto& [name, text] : bad) Store(name, Variant(text));
  // The log goes to the sandbox with writing switched on, so the problems can be found in it
  // afterwards.
  SetDeskDataFolder(scratch_.string());
  StartTraceLog();
  gv_DEBUG_LOG_ON = true;
  Store(kMovieBufferPercent, Variant("20"));  // read after the bad ones
  Store(kUploadURL, Variant("http://127.0.0.1/x"));

  const std::vector<SettingProblem> problems = LoadUISettings();
  ASSERT_EQ(problems.size(), bad.size());
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(problems[i].valueName, bad[i].first);
    EXPECT_EQ(problems[i].storedText, bad[i].second);
  }
  std::vector<std::string> expected = kDefaults;
  // Only the two valid values stored after the bad ones differ from the defaults.
  expected[7] = "20";
  expected[16] = "http://127.0.0.1/x";
  EXPECT_EQ(Snapshot(), expected);

  // Each one is noted in the trace log.
  CloseTraceLog();
  SetDeskDataFolder({});
  // Read after the log is closed, so every line is already in the file.
  std::ifstream in(scratch_ / "Debug.log", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(log.find("NavButtonColor holds 'red'"), std::string::npos) << log;
  EXPECT_NE(log.find("SuppressTracking holds 'yes'"), std::string::npos) << log;
}

// The machine's colours are copied into the user's key by the first migration; once that is done,
// a later migration copies nothing, not even a colour the user has since deleted.
TEST_F(Settings, AnOlderInstallationsColoursAreCopiedOnceAndTheMachineKeyIsLeftAlone) {
  Store(kNavButtonColor, Variant("65280"), 1, win::HKEY_LOCAL_MACHINE);
  Store(kSlideCounterColor, Variant("16711680"), 1, win::HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(MigrateMachineSettings());
  EXPECT_EQ(Text(kNavButtonColor), "65280");
  EXPECT_EQ(Text(kSlideCounterColor), "16711680");

  // The user changes a colour; the older installation's values are never copied again.
  Store(kNavButtonColor, Variant("255"));
  common::SimpleReg user;
  ASSERT_TRUE(user.DeleteValue(kSlideCounterColor));
  EXPECT_TRUE(MigrateMachineSettings());
  EXPECT_EQ(Text(kNavButtonColor), "255");
  EXPECT_EQ(Text(kSlideCounterColor), "<missing>");
  // A process of the user never deletes what belongs to the whole machine.
  EXPECT_EQ(Text(kNavButtonColor, win::HKEY_LOCAL_MACHINE), "65280");
}

// With no machine values, migration succeeds but records no marker, so a later migration still
// copies; a colour the user already holds is kept over the machine's.
TEST_F(Settings, AColourTheUserAlreadyHasIsKeptAndAMissingMachineKeyCopiesNothing) {
  EXPECT_TRUE(MigrateMachineSettings());
  EXPECT_EQ(Text(kMachineSettingsCopied), "<missing>");
  EXPECT_EQ(Text(kNavButtonColor), "<missing>");

  Store(kSlideCounterColor, Variant("0"));
  Store(kNavButtonColor, Variant("65280"), 1, win::HKEY_LOCAL_MACHINE);
  Store(kSlideCounterColor, Variant("65280"), 1, win::HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(MigrateMachineSettings());
  EXPECT_EQ(Text(kNavButtonColor), "65280");
  EXPECT_EQ(Text(kSlideCounterColor), "0");
}

}  // namespace
