#include <gtest/gtest.h>

#include <filesystem>

#include "engine/facade/EngineState.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"

using namespace core;
using namespace facade_tests;
namespace fs = std::filesystem;

namespace {

class WorkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    for (const auto& entry : fs::directory_iterator(gv_TempFolder)) fs::remove_all(entry.path());
  }
  std::string Make(const std::string& name) {
    std::string path = gv_TempFolder + name;
    WriteFile(path, {1});
    return path;
  }
};

}  // namespace

TEST_F(WorkFiles, ListGrowsFromElementOne) {
  EXPECT_FALSE(AddWorkFile(""));
  EXPECT_EQ(gv_WorkFiles.size(), 1u);
  EXPECT_TRUE(AddWorkFile("/a"));
  EXPECT_TRUE(AddWorkFile("/b"));
  ASSERT_EQ(gv_WorkFiles.size(), 3u);
  EXPECT_EQ(gv_WorkFiles[0], "");
  EXPECT_EQ(gv_WorkFiles[2], "/b");
}

TEST_F(WorkFiles, DeletionModes) {
  struct Case {
    int32_t mode;
    std::vector<bool> kept;  // SWF, ZVK, JPG, JPG in a ".swf" folder
    bool swept;
  } cases[] = {
      {DeleteAllFiles, {false, false, false, false}, true},
      {DeleteNonUploadedFiles, {true, true, false, true}, false},
      {DeleteAllButSwfFile, {true, false, false, true}, false},
      {5, {true, true, true, true}, false},
  };
  for (const auto& c : cases) {
    SetUp();
    fs::create_directories(gv_TempFolder + "old.swf");
    std::vector<std::string> files = {Make("ab111111.SWF"), Make("ab222222.ZVK"),
                                      Make("ab333333.JPG"), Make("old.swf/ab444444.JPG")};
    for (const auto& f : files) AddWorkFile(f);
    AddWorkFile(files[2]);  // twice: the second deletion finds nothing, silently
    std::string earlier = Make("zz999999.SWF");  // a movie of an earlier conversion
    EXPECT_FALSE(RemoveWorkFiles(c.mode));
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(fs::exists(files[i]), c.kept[i]) << "mode " << c.mode << " file " << files[i];
    }
    EXPECT_EQ(fs::exists(earlier), !c.swept) << "mode " << c.mode;
    EXPECT_EQ(gv_WorkFiles.size(), 1u);
  }
}

TEST_F(WorkFiles, TheSweepRemovesOnlyThisSystemsFilesInItsOwnFolder) {
  std::vector<std::string> ours = {Make("ab123456.SWF"), Make("qq000001.ZVK")};
  std::vector<std::string> others = {Make("notes.swf"), Make("AB123456.SWF"), Make("ab12345.SWF"),
                                     Make("ab123456.swf.keep"), Make(".ab123456.SWF")};
  fs::create_directories(gv_TempFolder + "cd123456.SWF");  // a folder, not a file
  std::string outside = ScratchFolder("outside") + "ef123456.SWF";
  WriteFile(outside, {1});
  AddWorkFile(outside);  // a registered path outside the private folder is never deleted
  RemoveWorkFiles(DeleteAllFiles);
  for (const auto& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(gv_TempFolder + "cd123456.SWF"));
  EXPECT_TRUE(fs::exists(outside));

  // A folder that is not the private temporary folder is not swept at all.
  std::string mine = Make("gh123456.SWF");
  gv_TempFolder = ScratchFolder("shared");
  WriteFile(gv_TempFolder + "ij123456.SWF", {1});
  DeleteMatchingTempFiles("*.swf");
  EXPECT_TRUE(fs::exists(gv_TempFolder + "ij123456.SWF"));
  EXPECT_TRUE(fs::exists(mine));
}
