// A picture decoder's trouble in the window: what a decoder that couldn't read a picture met
// holds for one conversion only; the next Convert of the same open deck tries the picture again.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/Sandbox.h"
#include "controls/MvGraphicButton.h"
#include "engine/facade/EngineState.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/render/DecoderTesting.h"
#include "ui/Settings.h"
#include "ui/tests/SessionTestSupport.h"
#include "ui/frmMain2.h"

using namespace desk;
namespace fs = std::filesystem;

namespace {

class DecoderTrouble : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    ResetUIState();
    session_tests::RegisterSessionObjects();
    // The stand-in decoder does what the picture's bytes say (render/tests/DecoderStandIn.cpp).
    ppt::render::decoder::UseDecoderForTests(QUILLON_DECODER_STANDIN, std::chrono::seconds(1));
  }
  void TearDown() override {
    window.reset();
    ResetUIState();
    ppt::Application::ResetRunning();
    ppt::render::decoder::UseDecoderForTests("", {});
  }

  // One Convert clicked, and the notes it left (the journal stands for the one the window keeps
  // while it converts) on the picture.
  // The window's words after it: "Conversion Complete", and how many pictures it left out.
  std::vector<std::string> Convert(const std::string& words) {
    const ppt::NoteJournal journal(gv_PPT_APPLICATION);
    QTest::mouseClick(window->cmdConvertUI, Qt::LeftButton);
    EXPECT_EQ(window->lblPercentComplete->text().toStdString(), words);
    std::vector<std::string> notes;
    for (const auto& note : journal.Notes())
      if (note.text.find("\"ppt/media/image1.png\"") != std::string::npos) notes.push_back(note.text);
    return notes;
  }

  // The middle of the picture's place in the thumbnail of its slide that the last Convert drew
  // and packaged.
  static QColor PicturesPlace() {
    int error = 0;
    zip_t* zip = zip_open((core::gv_TempFolder + core::gv_PackageFileName).c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr) << "no package";
    if (!zip) return {};
    QByteArray jpeg;
    if (zip_file_t* file = zip_fopen(zip, "STD_THUMB3", 0)) {
      char buffer[65536];
      for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
        jpeg.append(buffer, static_cast<qsizetype>(got));
      zip_fclose(file);
    }
    zip_close(zip);
    const QImage thumbnail = QImage::fromData(jpeg, "JPG");
    EXPECT_EQ(thumbnail.size(), QSize(136, 102));
    return thumbnail.pixelColor(25, 37);
  }

  std::unique_ptr<frmMain2> window;
};

// A decoder that is killed from outside as the deck opens and as the first conversion draws
// its picture, and then reads it: the second Convert draws it.
TEST_F(DecoderTrouble, TheNextConvertOfTheOpenDeckTriesThePictureAgain) {
  const fs::path made = scratch_ / "made";
  fs::create_directories(made);
  const std::string killed = (scratch_ / "killed").string();
  // A JPEG XR to the stand-in: it is killed the first 1000 times, counted a byte each in `killed`.
  const std::string picture = std::string("II\xBC\x01") + "is killed 1000 " + killed;
  pptx_test::EditPart(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx", (made / "basic.pptx").string(),
                      "ppt/media/image1.png", [&](const std::string&) { return picture; });
  session_tests::OpenFixtureAsActive(scratch_, (made / "basic.pptx").string());
  window = std::make_unique<frmMain2>();
  window->PreviewAfterConversion = [](frmMain2&) {};
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_GT(fs::file_size(killed), 0u) << "the deck's check sent the picture to a decoder";

  const std::vector<std::string> first = Convert("Conversion Complete: 1 picture left out (point here for which)");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("was ended from outside"), std::string::npos) << first[0];
  const QColor without = PicturesPlace();

  // From now on the decoder reads it, as a grey picture.
  std::ofstream(killed, std::ios::app) << std::string(1000, '!');
  EXPECT_TRUE(Convert("Conversion Complete").empty());
  const QColor with = PicturesPlace();
  for (const int channel : {with.red(), with.green(), with.blue()}) EXPECT_NEAR(channel, 128, 12);
  EXPECT_GT(without.lightness(), 200) << "the first drew the slide without it";
}

}  // namespace
