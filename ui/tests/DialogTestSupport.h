// What the dialog tests share: each test gets a registry, a temporary folder and a data folder
// of its own (test programs run their tests in parallel processes), fresh interface
// variables, and captured plain message boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/SimpleReg.h"
#include "platform/win/Hooks.h"
#include "ui/Settings.h"
#include "ui/TraceLog.h"

namespace dialog_tests {

struct MessageBoxCall {
  std::string text;
  int buttons = 0;
  std::string title;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::string(QUILLON_TEST_SANDBOX) + "/" + info->test_suite_name() + "." + info->name() + "." +
             std::to_string(getpid());
    std::filesystem::remove_all(folder);
    for (const char* sub : {"registry", "tmp", "data"}) std::filesystem::create_directories(folder + "/" + sub);
    setenv("QUILLON_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
    desk::ResetUIState();
    desk::gv_WINDOWS_TEMP_PATH = folder + "/tmp/";
    desk::SetDeskDataFolder(folder + "/data");
  }

  void TearDown() override {
    desk::SetDeskDataFolder("");
    desk::ResetUIState();
    std::filesystem::remove_all(folder);
  }

  // The text stored under the settings key, or "<missing>".
  static std::string Stored(const std::string& name) {
    common::SimpleReg reg;
    reg.Default(vb::Variant("<missing>"));
    return reg.RegRead(name).ToString();
  }

  // The names of the settings that are stored under the key.
  static std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const char* name :
         {desk::kNavAndSlideNumberPosition, desk::kIncludeNavButtons, desk::kIncludeSlideCounter,
          desk::kDeleteWorkFiles, desk::kBackgroundOptimization, desk::kFlyDefaultDirection,
          desk::kBgOptSampleSize, desk::kMovieBufferPercent, desk::kNavButtonColor, desk::kSlideCounterColor,
          desk::kJPGQuality, desk::kSmallThumbFactor, desk::kMediumThumbFactor, desk::kLargeThumbFactor,
          desk::kGenProSlide, desk::kSWFFrameRate, desk::kUploadURL, desk::kSuppressTracking}) {
      if (Stored(name) != "<missing>") names.push_back(name);
    }
    return names;
  }

  // A plain message box that records what it was asked and answers boxAnswer.
  std::function<int(const std::string&, int, const std::string&)> MessageBoxes() {
    return [this](const std::string& text, int buttons, const std::string& title) {
      boxes.push_back({text, buttons, title});
      return boxAnswer;
    };
  }

  std::string folder;
  std::vector<MessageBoxCall> boxes;
  int boxAnswer = win::vbOK;

};

}  // namespace dialog_tests
