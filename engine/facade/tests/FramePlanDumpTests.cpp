/*
 * Tests FramePlanText, which writes the global frame plan as a banner carrying the given time,
 * followed by one block of frame numbers per entry. Also tests DumpFramePlanTo, which writes that
 * text to SwfMap.txt in a folder and reports whether it could. Each test resets the plan state
 * first, so entries from other tests don't appear.
 */
#include <gtest/gtest.h>

#include "engine/facade/FramePlanDump.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/FramePlan.h"

using namespace core;

namespace {

const std::string kBanner =
    "\r\n"
    "*------------------------------------------------------------------------*\r\n"
    "*----------------                               -------------------------*\r\n"
    "*----------------           Swf Map             -------------------------*\r\n"
    "*----------------                               -------------------------*\r\n"
    "                  Created at 12/15/2026 9:05:03 AM\r\n"
    "*------------------------------------------------------------------------*\r\n"
    "\r\n\r\n\r\n";

// A slide entry with 27 loading frames and a one-frame payload: begin 29 gives loading frames 29
// to 55, then payload and logical end at 56. The test widens the second entry's end to 117 by
// hand.
FramePlan Plain(int32_t slide, int32_t begin) {
  FramePlan plan;
  plan.Slide = slide;
  plan.LogicalBegin = plan.BeginLoadingAnim = begin;
  plan.EndLoadingAnim = begin + 26;
  plan.BeginPayload = begin + 27;
  plan.EndPayload = plan.LogicalEnd = begin + 27;
  return plan;
}

}  // namespace

TEST(FramePlanDump, Text) {
  ResetFramePlanState();
  EXPECT_EQ(FramePlanText("12/15/2026 9:05:03 AM"), kBanner + "Swf Map is empty\r\n");

  FramePlan full = Plain(2, 29);
  // Only the begin and end frames of an animation entry appear in the text; its 0.6 does not.
  full.Anim.push_back({0.6f, 56, 63});
  full.Audio.push_back({"C:/a.mp3", 63, 93});
  // An audio end of 0 is printed as 0, unchanged.
  full.Audio.push_back({"b.mp3", 93, 0});
  full.AutoRunSeconds = 2;
  full.BeginAutoRun = 93;
  full.EndAutoRun = 117;
  full.EndPayload = full.LogicalEnd = 117;
  // This entry has the same slide number as the one before it, so the expected text gives its
  // block a blank line but no second Slide 2 heading.
  FramePlan roundedAway = Plain(2, 118);
  roundedAway.BeginAutoRun = 145;  // filler frames planned, but 0 seconds: no AutoRun lines
  gv_FramePlan.push_back(Plain(1, 1));
  gv_FramePlan.push_back(full);
  gv_FramePlan.push_back(roundedAway);
  // The AutoRun lines appear only for the entry with seconds set. "End AutoRun =" keeps its space
  // before the equals sign.
  EXPECT_EQ(FramePlanText("12/15/2026 9:05:03 AM"),
            kBanner +
                "\r\nSlide 1 -----------------------------------------------------\r\n"
                "     Logical Begin=1\r\n"
                "       Begin LoadingAnim=1\r\n"
                "       End LoadingAnim=27\r\n"
                "       Begin Payload=28\r\n"
                "       End Payload=28\r\n"
                "     Logical End=28\r\n"
                "\r\nSlide 2 -----------------------------------------------------\r\n"
                "     Logical Begin=29\r\n"
                "       Begin LoadingAnim=29\r\n"
                "       End LoadingAnim=55\r\n"
                "       Begin Payload=56\r\n"
                "         Begin Anim=56\r\n"
                "         End Anim=63\r\n"
                "         Audio FileName 1=C:/a.mp3\r\n"
                "         Begin Audio 1=63\r\n"
                "         End Audio 1=93\r\n"
                "         Audio FileName 2=b.mp3\r\n"
                "         Begin Audio 2=93\r\n"
                "         End Audio 2=0\r\n"
                "         AutoRun Seconds=2\r\n"
                "         Begin AutoRun=93\r\n"
                "         End AutoRun =117\r\n"
                "       End Payload=117\r\n"
                "     Logical End=117\r\n"
                "\r\n"
                "     Logical Begin=118\r\n"
                "       Begin LoadingAnim=118\r\n"
                "       End LoadingAnim=144\r\n"
                "       Begin Payload=145\r\n"
                "       End Payload=145\r\n"
                "     Logical End=145\r\n");
  // Leaves the global plan empty for the next test.
  ResetFramePlanState();
}

TEST(FramePlanDump, FileIsReplacedAndAnUnwritableFolderGivesFalse) {
  ResetFramePlanState();
  std::string folder = facade_tests::ScratchFolder("dump");
  // 5000 bytes are already in the file; the size check below shows the dump replaced them instead
  // of appending.
  facade_tests::WriteFile(folder + "SwfMap.txt", vb::Bytes(5000, 'x'));
  ASSERT_TRUE(DumpFramePlanTo(folder));
  auto text = facade_tests::ReadFile(folder + "SwfMap.txt");
  std::string written(text.begin(), text.end());
  // 18 is the length of "Swf Map is empty\r\n".
  EXPECT_EQ(written.substr(written.size() - 18), "Swf Map is empty\r\n");
  EXPECT_LT(written.size(), 1000u);
  // A folder that doesn't exist gives false rather than an exception.
  EXPECT_FALSE(DumpFramePlanTo(folder + "missing/folder"));
  EXPECT_FALSE(EngineLibraryFolder().empty());
}
