// The main function of every test program: points the registry and the temporary folder at the
// program's own sandbox (QUILLON_TEST_SANDBOX, set by the build), so tests never touch the
// user's settings and test programs running in parallel never share a work folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const std::string sandbox = QUILLON_TEST_SANDBOX;
  std::filesystem::create_directories(sandbox + "/registry");
  std::filesystem::create_directories(sandbox + "/tmp");
  // A variable already set (by a test that starts this program again, or by hand) wins.
  setenv("QUILLON_REGISTRY_DIR", (sandbox + "/registry").c_str(), 0);
  setenv("TMPDIR", (sandbox + "/tmp").c_str(), 0);
  setenv("QUILLON_SOURCE_DIR", QUILLON_SOURCE_DIR, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
