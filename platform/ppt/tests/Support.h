// What the model's tests share: a clean running application and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace ppt_test {

// Each test gets its own folder, named "ppt-" plus the test's name, under TMPDIR or else /tmp;
// SetUp creates it and TearDown deletes it.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::filesystem::path(tmp ? tmp : "/tmp") /
           ("ppt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing first means files left by an earlier run of the same test cannot show up in this
    // one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Resets the running Application after every test, before the test's folder is removed.
    ppt::Application::ResetRunning();
    std::filesystem::remove_all(dir_);
  }
  // Only joins the name onto the test folder; no file is created.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// The error number that fn raises, or 0.
inline int32_t ErrorOf(const std::function<void()>& fn) {
  // Only vb::ErrObject is caught; any other exception still reaches the test.
  try {
    fn();
  } catch (const vb::ErrObject& e) {
    return e.Number;
  }
  return 0;
}

// Works like ErrorOf but returns the Description, or an empty string when fn raises nothing.
inline std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vb::ErrObject& e) {
    return e.Description;
  }
  return "";
}

inline std::vector<uint8_t> TinyWav() {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1,   0,   1,   0,   0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                            'd', 'a', 't', 'a', 4, 0, 0, 0, 128, 128, 128, 128};
  return w;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ppt_test
