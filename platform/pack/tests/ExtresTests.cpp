/*
 * Drives the packaging calls in the order the engine uses and checks the results through
 * pack::ReadEntry and LastResError. The calls share one process-wide package, so each test depends
 * on the order of its own steps.
 */
#include "platform/pack/Extres.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/pack/Package.h"
#include "platform/pack/tests/TempFolder.h"
#include "platform/runtime/Vb.h"

namespace {

// Reads an entry as text and raises as ReadEntry does.
std::string Entry(const std::string& zip, const std::string& name) {
  auto bytes = pack::ReadEntry(zip, name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Extres, BuildsThePackageOfAConversion) {
  TempFolder dir;
  std::string zip = dir.path + "/ab12.ZVK";
  int32_t first = pack::OpenRes(zip);
  EXPECT_GT(first, 0);
  EXPECT_EQ(pack::AddFile(dir.Write("t1.jpg", "thumb"), "STD_THUMB1", 1), 1);
  std::string audio = dir.Write("Slide2.swf", "FWS audio");
  EXPECT_EQ(pack::AddFile(audio, "AUDIO_SWF1", 1), 1);
  // Deleting the file right after AddFile shows that its bytes were already read.
  std::filesystem::remove(audio);
  EXPECT_EQ(pack::AddFile(dir.Write("movie.swf", "CWS movie"), "SWF", 1), 1);
  EXPECT_EQ(pack::Build(zip, 0), 1);
  EXPECT_EQ(pack::LastResErrorNumber(), 0);
  EXPECT_EQ(pack::CloseRes(), 1);
  EXPECT_EQ(Entry(zip, "STD_THUMB1"), "thumb");
  EXPECT_EQ(Entry(zip, "AUDIO_SWF1"), "FWS audio");
  EXPECT_EQ(Entry(zip, "SWF"), "CWS movie");

  // The next conversion starts an empty package with a new handle; an empty path builds the
  // package at the path it was opened with.
  EXPECT_GT(pack::OpenRes(zip), first);
  // Flag 0 stores t1.jpg again under TOC, and the new package holds only this entry.
  EXPECT_EQ(pack::AddFile(dir.path + "/t1.jpg", "TOC", 0), 1);
  EXPECT_EQ(pack::Build("", 0), 1);
  EXPECT_EQ(pack::CloseRes(), 1);
  EXPECT_EQ(Entry(zip, "TOC"), "thumb");
  // Build replaced the whole file, so the first package's SWF entry is gone.
  EXPECT_THROW(pack::ReadEntry(zip, "SWF"), vb::ErrObject);

  EXPECT_EQ(pack::GetFileDisk(zip, "TOC", dir.path + "/toc.txt"), 1);
  EXPECT_EQ(ReadText(dir.path + "/toc.txt"), "thumb");
  // A missing entry makes GetFileDisk return 0 and leave error 53.
  EXPECT_EQ(pack::GetFileDisk(zip, "SWF", dir.path + "/swf"), 0);
  EXPECT_EQ(pack::LastResErrorNumber(), vb::kFileNotFound);
}

TEST(Extres, FailuresReturnZeroWithTheirTextAndNeverThrow) {
  TempFolder dir;
  std::string zip = dir.Write("old.ZVK", "older");
  std::string file = dir.Write("a.txt", "a");
  // Steps run in order against the shared state, so each one relies on those before it.
  struct Step {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
    const char* text;  // part of LastResError(), empty when the call succeeds
  } steps[] = {
      {"add before open", [&] { return pack::AddFile(file, "TXT", 1); }, 0, "no package is open"},
      {"build before open", [&] { return pack::Build(zip, 0); }, 0, "no package is open"},
      {"close before open", [] { return pack::CloseRes(); }, 0, "no package is open"},
      {"open without path", [] { return pack::OpenRes(""); }, 0, "no package path"},
      {"add after failed open", [&] { return pack::AddFile(file, "TXT", 1); }, 0, "no package is open"},
      {"open", [&] { return pack::OpenRes(zip) > 0 ? 1 : 0; }, 1, ""},
      {"missing file", [&] { return pack::AddFile(dir.path + "/none.jpg", "STD_THUMB1", 1); }, 0, "none.jpg"},
      {"good file", [&] { return pack::AddFile(file, "TXT", 1); }, 1, ""},
      {"unwritable target", [&] { return pack::Build(dir.path + "/no/x.ZVK", 0); }, 0, "no/x.ZVK"},
      {"close", [] { return pack::CloseRes(); }, 1, ""},
      {"stale add", [&] { return pack::AddFile(file, "TXT", 1); }, 0, "no package is open"},
      {"stale build", [&] { return pack::Build(zip, 0); }, 0, "no package is open"},
      {"stale close", [] { return pack::CloseRes(); }, 0, "no package is open"},
  };
  // A failed AddFile or Build leaves the package open, and the later "good file" and "close" steps
  // rely on that.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.call(), step.result);
    std::string text = pack::LastResError();
    if (*step.text) {
      EXPECT_NE(text.find(step.text), std::string::npos) << text;
      EXPECT_NE(pack::LastResErrorNumber(), 0);
    } else {
      // An empty text after a success shows that each success clears the previous error.
      EXPECT_EQ(text, "");
    }
  }
  // No step built at zip successfully, so the older file there must be unchanged.
  EXPECT_EQ(ReadText(zip), "older");
}

}  // namespace
