/*
 * Tests the hidden settings dialog and the parsing helpers behind its fields. The parsers turn
 * typed text into the buffer percent, thumbnail factors and frame rate, clamping or falling back
 * as each case shows. The dialog tests drive the dialog over a fixture that sets known globals and
 * records what would be opened. They check that the dialog opens with the current values, that it
 * saves to the registry or only to memory, that Cancel discards typed values, and how the trace
 * log and View Log File behave.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "engine/facade/EngineState.h"
#include "ui/frmHiddenSettings.h"
#include "ui/tests/DialogTestSupport.h"

using namespace desk;
using dialog_tests::DialogTest;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values are clamped to 0..100, text that is not a number gives 10, and blanks are trimmed. Halves
// round to even: 12.5 gives 12 and 13.5 gives 14.
TEST(HiddenSettingsParsing, PreloadBufferFallsBackAndIsKeptWithinItsRange) {
  const std::pair<const char*, int16_t> cases[] = {
      {"250", 100}, {"-3", 0}, {"abc", 10}, {"", 10}, {"12.5", 12}, {"13.5", 14},
      {" 42 ", 42}, {"100", 100}, {"0", 0}, {"1e9", 100}, {"-0.4", 0}, {"99.6", 100},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(ParseMovieBuffer(text), expected) << '"' << text << '"';
}

// Factors are clamped to 0.01..5, and text that is not a number gives the fallback passed in, here
// 0.6. Formatting drops trailing zeros.
TEST(HiddenSettingsParsing, ThumbFactorsFallBackAndAreKeptWithinTheirRange) {
  const std::pair<const char*, float> cases[] = {
      {"7", 5.0f}, {"-0.5", 0.01f}, {"0", 0.01f}, {"0.001", 0.01f}, {"", 0.6f}, {"x", 0.6f},
      {"0.25", 0.25f}, {"5", 5.0f}, {"0.01", 0.01f}, {"1e40", 5.0f},
  };
  for (auto [text, expected] : cases) {
    EXPECT_FLOAT_EQ(ParseThumbFactor(text, 0.6f), expected) << '"' << text << '"';
  }
  EXPECT_EQ(FormatThumbFactor(0.4f), "0.4");
  EXPECT_EQ(FormatThumbFactor(5.0f), "5");
  EXPECT_EQ(FormatThumbFactor(0.01f), "0.01");
}

// Only whole numbers 1..24 are taken, with blanks trimmed. "007", "7.5", 0 and 25 all keep the
// rate passed in.
TEST(HiddenSettingsParsing, AFrameRateOutsideTheListKeepsTheRateBefore) {
  const std::pair<const char*, int16_t> cases[] = {
      {"1", 1}, {"24", 24}, {"12", 12}, {" 7 ", 7}, {"", 15}, {"0", 15}, {"25", 15}, {"-3", 15},
      {"abc", 15}, {"7.5", 15}, {"007", 15},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(ParseFrameRate(text, 15), expected) << '"' << text << '"';
}

// Screen and form are halved separately and each half is truncated. The top is 10800 - 3500 =
// 7300, not the 7299 that halving 21600 - 7001 would give.
TEST(HiddenSettingsParsing, CentredOnTheScreenInWholeTwips) {
  const CentredPlace place = CentreOnScreen(28801, 21600, 8555, 7001);
  EXPECT_EQ(place.left, 14400 - 4277);
  EXPECT_EQ(place.top, 10800 - 3500);
}

class HiddenSettingsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gv_SWF_FRAME_RATE = 12;
    gv_MOVIE_BUFFER_PERCENT = 10;
    gv_SMALL_THUMB_FACTOR = 0.4f;
    gv_MEDIUM_THUMB_FACTOR = 0.6f;
    gv_LARGE_THUMB_FACTOR = 0.8f;
    gv_BASE_UPLOAD_URL = "https://upload.example/page";
    gv_GEN_PRO_SLIDE = true;
  }
  // Records each target instead of opening it, so the tests can check what View Log File would
  // open.
  HiddenSettingsLogic::Opener Recorder() {
    return [this](const std::string& target) { opened.push_back(target); };
  }
  std::vector<std::string> opened;
};

TEST_F(HiddenSettingsTest, OpensWithTheCurrentValues) {
  gv_WINDOWS_TEMP_PATH = "/tmp/quillon-test/";
  frmHiddenSettings dialog;
  EXPECT_EQ(dialog.windowTitle(), "Settings");
  // The list holds the rates 1 to 24, so 12 sits at index 11.
  EXPECT_EQ(dialog.cmbFrameRate->count(), 24);
  EXPECT_EQ(dialog.cmbFrameRate->currentText(), "12");
  EXPECT_EQ(dialog.cmbFrameRate->currentIndex(), 11);
  EXPECT_EQ(dialog.txtSmallThumbFactor->text(), "0.4");
  EXPECT_EQ(dialog.txtLargeThumbFactor->text(), "0.8");
  EXPECT_EQ(dialog.txtMovieBufferPercent->text(), "10");
  EXPECT_EQ(dialog.txtUploadURL->text(), "https://upload.example/page");
  EXPECT_EQ(dialog.txtTempDir->text(), "/tmp/quillon-test/");
  EXPECT_TRUE(dialog.chkTrailingProfessionalSlide->isChecked());
  EXPECT_FALSE(dialog.chkDeleteWorkFiles->isChecked());
  // The debug boxes start unchecked whatever the state, unless the opener fills them.
  gv_DISPLAY_ERRORS = true;
  frmHiddenSettings second;
  EXPECT_FALSE(second.chkUI_DebugOn->isChecked());
}

TEST_F(HiddenSettingsTest, AStoredRateOutsideTheListShowsAndIsKeptWhenUntouched) {
  for (int16_t stored : {int16_t(30), int16_t(0)}) {
    gv_SWF_FRAME_RATE = stored;
    frmHiddenSettings dialog;
    // A stored rate outside the list is added as a 25th entry. Clicking cmdAction[1] leaves it as
    // it was.
    EXPECT_EQ(dialog.cmbFrameRate->count(), 25);
    EXPECT_EQ(dialog.cmbFrameRate->currentText(), QString::number(stored));
    QTest::mouseClick(dialog.cmdAction[1], Qt::LeftButton);
    EXPECT_EQ(gv_SWF_FRAME_RATE, stored);
  }
  // Typed text that is no rate of the list keeps the rate too; a listed one is taken.
  gv_SWF_FRAME_RATE = 12;
  frmHiddenSettings dialog;
  dialog.cmbFrameRate->setEditText("");
  QTest::mouseClick(dialog.cmdAction[1], Qt::LeftButton);
  EXPECT_EQ(gv_SWF_FRAME_RATE, 12);
  frmHiddenSettings again;
  // Index 23 is the rate 24, which is taken when the dialog is applied.
  again.cmbFrameRate->setCurrentIndex(23);
  QTest::mouseClick(again.cmdAction[1], Qt::LeftButton);
  EXPECT_EQ(gv_SWF_FRAME_RATE, 24);
}

TEST_F(HiddenSettingsTest, SaveToRegistryWritesItsNineValues) {
  frmHiddenSettings dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(dialog.chkSuppressTracking, Qt::LeftButton);
  QTest::mouseClick(dialog.chkDeleteWorkFiles, Qt::LeftButton);
  QTest::mouseClick(dialog.chkTrailingProfessionalSlide, Qt::LeftButton);
  dialog.cmbFrameRate->setCurrentIndex(0);
  dialog.txtMovieBufferPercent->clear();
  QTest::keyClicks(dialog.txtMovieBufferPercent, "250");
  dialog.txtSmallThumbFactor->setText("0");
  dialog.txtMediumThumbFactor->setText("");
  dialog.txtLargeThumbFactor->setText("7");
  dialog.txtUploadURL->setText("https://up.example/%USER%/x");
  QTest::mouseClick(dialog.cmdAction[0], Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // Nine names are written in this fixed order.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{kDeleteWorkFiles, kMovieBufferPercent, kSmallThumbFactor,
                                                     kMediumThumbFactor, kLargeThumbFactor, kGenProSlide,
                                                     kSWFFrameRate, kUploadURL, kSuppressTracking}));
  // Booleans are stored as "-1" and "0". The typed values are clamped or fall back as the parsers
  // do: 250 gives 100, 0 gives 0.01, empty gives 0.6 and 7 gives 5.
  const std::pair<const char*, const char*> expected[] = {
      {kSuppressTracking, "-1"}, {kGenProSlide, "0"},         {kDeleteWorkFiles, "-1"},
      {kSWFFrameRate, "1"},      {kMovieBufferPercent, "100"}, {kSmallThumbFactor, "0.01"},
      {kMediumThumbFactor, "0.6"}, {kLargeThumbFactor, "5"},
  };
  for (auto [name, text] : expected) EXPECT_EQ(Stored(name), text) << name;
  EXPECT_TRUE(gv_SUPPRESS_TRACKING);
  EXPECT_EQ(gv_BASE_UPLOAD_URL, "https://up.example/%USER%/x");
}

TEST_F(HiddenSettingsTest, SaveToMemoryIsEnterAndCancelIsEscape) {
  {
    frmHiddenSettings dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The upload address is empty here and the buffer text is 13.5.
    dialog.txtUploadURL->setText("");  // an empty address means the default one
    dialog.txtMovieBufferPercent->setText("13.5");
    QTest::keyClick(dialog.txtMovieBufferPercent, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(gv_BASE_UPLOAD_URL, core::DefaultUploadURL());
    EXPECT_EQ(gv_MOVIE_BUFFER_PERCENT, 14);
    // Enter applies the values to memory only: the empty address becomes the default, 13.5 becomes
    // 14, and nothing is written to the registry.
    EXPECT_TRUE(StoredNames().empty());
  }
  frmHiddenSettings dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.txtMovieBufferPercent->setText("50");
  QTest::mouseClick(dialog.chkEngDebugOn, Qt::LeftButton);  // acts at once, kept on Cancel
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Escape drops the typed 50, but the engine debug box, which acted on its click, stays on.
  EXPECT_EQ(gv_MOVIE_BUFFER_PERCENT, 14);
  EXPECT_TRUE(gv_ENG_DEBUG_ON);
}

TEST_F(HiddenSettingsTest, SuppressTrackingShowsTheStoredValue) {
  common::SimpleReg reg;
  // A stored "-1" reads back as on once the settings are loaded.
  reg.RegWrite(vb::Variant("-1"), kSuppressTracking, 1, "");
  LoadUISettings();
  frmHiddenSettings dialog;
  EXPECT_TRUE(dialog.chkSuppressTracking->isChecked());
}

TEST_F(HiddenSettingsTest, TheTraceLogBoxStartsAndStopsTheLog) {
  const std::string log = GetTraceLogPath();
  {
    frmHiddenSettings dialog;
    QTest::mouseClick(dialog.chkUI_DebugLogOn, Qt::LeftButton);
    EXPECT_TRUE(gv_DEBUG_LOG_ON);
    EXPECT_TRUE(gv_TRACE_LOG_OPEN);
    // This line marks the current run's log, so the next dialog can show the log was not
    // restarted.
    WriteTraceLine("a line of this run");
    QTest::mouseClick(dialog.cmdAction[2], Qt::LeftButton);
  }
  // Opened again with the state shown (the double-click entry): the log is not restarted.
  {
    frmHiddenSettings dialog(nullptr, Recorder(), MessageBoxes());
    // Presetting the boxes checks the log box without restarting the log, so the earlier line is
    // still in the file.
    dialog.PresetDebugBoxes(false, true, true, false, false);
    EXPECT_TRUE(dialog.chkUI_DebugLogOn->isChecked());
    EXPECT_TRUE(gv_ENG_DEBUG_ON);
    EXPECT_NE(ReadAll(log).find("a line of this run"), std::string::npos);
    // Unchecked, then Cancel: the log stays off, and View Log File still finds this run's file.
    QTest::mouseClick(dialog.chkUI_DebugLogOn, Qt::LeftButton);
    QTest::mouseClick(dialog.cmdDisplayLog, Qt::LeftButton);
    QTest::mouseClick(dialog.cmdAction[2], Qt::LeftButton);
  }
  // Unchecking the box stops the log at once; the Cancel that follows does not undo it.
  EXPECT_FALSE(gv_DEBUG_LOG_ON);
  EXPECT_EQ(opened, std::vector<std::string>{log});
  // A log of this run exists, so View Log File opens it directly and shows no message box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HiddenSettingsTest, ViewLogFileWithoutALogOfThisRun) {
  HiddenSettingsLogic logic(Recorder(), MessageBoxes());
  logic.ViewLogFile();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "There is curerntly no log file.  To build one, Enable Trace Log ");
  EXPECT_EQ(boxes[0].buttons, win::vbOKOnly);
  EXPECT_EQ(boxes[0].title, "QuillonDesk");

  // A log of an earlier run: asked first, opened on Yes only.
  std::ofstream(GetTraceLogPath()) << "old\r\n";
  boxAnswer = win::vbNo;
  logic.ViewLogFile();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "No current log file");
  EXPECT_EQ(boxes[1].buttons, win::vbYesNo);
  EXPECT_EQ(boxes[1].text.rfind("There is no current log file.  Would you like to view the last log, which was "
                                "created on \r\n\r\n",
                                0),
            0u);
  // The question continues past its fixed opening with text about the older file.
  EXPECT_GT(boxes[1].text.size(), 100u);
  EXPECT_TRUE(opened.empty());
  boxAnswer = win::vbYes;
  logic.ViewLogFile();
  EXPECT_EQ(opened, std::vector<std::string>{GetTraceLogPath()});
}

}  // namespace
