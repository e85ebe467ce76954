/*
 * Tests ComposeUploadURL and SingleText with the engine's globals set by hand. The query parts
 * come in a fixed order, and only a lower-case ".ppt" is dropped from the name. Every value and
 * the base address are percent-encoded, non-ASCII as UTF-8 bytes. Sizes are written as the
 * shortest plain decimal text that reads back as the same float.
 */
#include <gtest/gtest.h>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/UploadURL.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/FramePlan.h"

using namespace core;

TEST(UploadURL, QueryPartsInOrderWithEveryValueEncoded) {
  facade_tests::ResetEngine();
  gv_UploadURL = "https://up.example/page.asp";
  gv_TempFolder = "/tmp/quillon-1000/";
  gv_PackageFileName = "ab123456.ZVK";
  gv_ConversionFileName = "cd654321.SWF";
  gv_OSPlatform = 2;
  gv_PptMajorVersion = 9;
  gv_DistSource = "mv";
  gv_UI_Version = "1.2.3";
  std::string version = std::to_string(EngineVersionMajor()) + "." +
                        std::to_string(EngineVersionMinor()) + "." +
                        std::to_string(EngineVersionRevision());
  // Each global fills its own query part: zvkfile and fs join gv_TempFolder to the package and
  // movie names, then come height, width, t, srcdn, engver and pubver.
  EXPECT_EQ(ComposeUploadURL("Lesson.ppt", 540, 720),
            "https://up.example/page.asp?zvkfile=/tmp/quillon-1000/ab123456.ZVK&name=Lesson"
            "&fs=/tmp/quillon-1000/cd654321.SWF&h=540&w=720&t=29&srcdn=mv&engver=" +
                version + "&pubver=1.2.3");

  struct Case {
    const char* name;
    const char* part;
  } names[] = {
      {"Lesson.ppt", "&name=Lesson&"},
      {"Lesson.PPT", "&name=Lesson.PPT&"},
      {"Q&A=1#2.ppt", "&name=Q%26A%3D1%232&"},
      {"My first deck.pptx", "&name=My%20first%20deck.pptx&"},
      {"Café Ünïcode", "&name=Caf%C3%A9%20%C3%9Cn%C3%AFcode&"},
  };
  for (const auto& c : names) {
    std::string url = ComposeUploadURL(c.name, 540, 720);
    EXPECT_NE(url.find(c.part), std::string::npos) << url;
    // A raw '#' would start a fragment and cut off the rest of the query.
    EXPECT_EQ(url.find('#'), std::string::npos) << url;
  }

  EXPECT_NE(ComposeUploadURL("a", 405.5f, 720.25f).find("&h=405.5&w=720.25&"), std::string::npos);
  // Sizes are singles: each is written as the shortest text that reads back as the same single.
  EXPECT_NE(ComposeUploadURL("a", 405.3f, 566.9291f).find("&h=405.3&w=566.9291&"), std::string::npos);
  // Each value reads back as the same float and is written without an exponent or spaces, so 1e7f
  // cannot appear as "1e+07".
  for (float size : {405.3f, 0.1f, 1e7f, 7.5e-3f, 540.0f}) {
    EXPECT_EQ(std::stof(SingleText(size)), size) << SingleText(size);
    EXPECT_EQ(SingleText(size).find_first_of("eE "), std::string::npos) << SingleText(size);
  }

  // An empty source still gives its key with an empty value. Spaces in the folder and the base
  // address become %20.
  gv_DistSource = "";
  gv_TempFolder = "/tmp/my folder/";
  gv_UploadURL = "https://up.example/my page";
  std::string url = ComposeUploadURL("a", 540, 720);
  EXPECT_NE(url.find("&srcdn=&engver="), std::string::npos) << url;
  EXPECT_NE(url.find("zvkfile=/tmp/my%20folder/ab123456.ZVK&"), std::string::npos) << url;
  EXPECT_NE(url.find("&fs=/tmp/my%20folder/cd654321.SWF&"), std::string::npos) << url;
  EXPECT_EQ(url.rfind("https://up.example/my%20page?", 0), 0u) << url;
  // Resets the globals so that later tests do not see these values.
  facade_tests::ResetEngine();
}
