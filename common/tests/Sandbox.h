// A registry folder and a scratch folder of each test's own: the tests of one program run in
// parallel, each in its own process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace common::testing {

inline std::filesystem::path TestFolder(const char* variable, const char* fallback) {
  const char* base = std::getenv(variable);
  std::filesystem::path p = std::filesystem::path(base && *base ? base : fallback) / "common-tests" /
                            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() /
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = TestFolder("TMPDIR", "/tmp");
    const std::filesystem::path registry = scratch_ / "registry";
    std::filesystem::create_directories(registry);
    ::setenv("QUILLON_REGISTRY_DIR", registry.c_str(), 1);
  }
  std::filesystem::path scratch_;
};

}  // namespace common::testing
