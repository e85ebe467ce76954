// The main function of every test program that drives windows: the same sandbox as
// TestMain.cpp, and one QApplication on the offscreen platform unless a test run asks for
// another (QT_QPA_PLATFORM already set, for example to xcb on a real X screen).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

// Test programs that carry the movie player prepare the process for it before the
// QApplication exists; in the others the weak reference stays empty.
namespace player {
void PrepareProcess() __attribute__((weak));
}

int main(int argc, char** argv) {
  const std::string sandbox = QUILLON_TEST_SANDBOX;
  std::filesystem::create_directories(sandbox + "/registry");
  std::filesystem::create_directories(sandbox + "/tmp");
  setenv("QUILLON_REGISTRY_DIR", (sandbox + "/registry").c_str(), 0);
  setenv("TMPDIR", (sandbox + "/tmp").c_str(), 0);
  // The interface's data folder (trace log, slide snapshot) of this program alone.
  setenv("QUILLON_DESK_DATA_DIR", (sandbox + "/desk").c_str(), 0);
  setenv("QUILLON_SOURCE_DIR", QUILLON_SOURCE_DIR, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The web view's browser process refuses to start as root with its sandbox on.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  testing::InitGoogleTest(&argc, argv);
  if (player::PrepareProcess) player::PrepareProcess();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
