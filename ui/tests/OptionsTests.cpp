/*
 * Tests the Options dialog at three levels: the corner-placement function, OptionsLogic, and the
 * frmOptions widget driven by real clicks and keys. OptionsLogic reads the stored option globals
 * on Open and writes all ten back only on Ok. The fixture sets globals unlike the defaults and
 * swaps the colour chooser for a stub that counts calls and returns a preset answer. A snapshot of
 * slide one, written to a temporary folder, sizes the preview in which the counter and arrows are
 * placed. Pixel checks run on an offscreen render and again on a real X screen in a child run.
 */
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <optional>

#include "platform/ppt/Application.h"
#include "platform/ppt/DeckBuilder.h"
#include "ui/DialogTwips.h"
#include "ui/frmOptions.h"
#include "controls/tests/XScreen.h"
#include "ui/tests/DialogTestSupport.h"
#include <QScreen>

using namespace desk;
using dialog_tests::DialogTest;

namespace {

class OptionsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A stored state unlike the defaults.
    gv_INCLUDE_NAV_BUTTONS = false;
    gv_INCLUDE_SLIDE_COUNTER = true;
    gv_NAV_BUTTON_COLOR = 0x0000FF;
    gv_SLIDE_COUNTER_COLOR = 0x00FF00;
    gv_JPG_QUALITY = 60;
    gv_MOVIE_BUFFER_PERCENT = 35;
    gv_BACKGROUND_OPTIMIZATION = true;
    gv_BG_OPT_SAMPLE_SIZE = 40;
    gv_NAV_AND_SLIDE_NUMBER_POSITION = NSP_TOP_LEFT;
    gv_FLY_DEFAULT_DIRECTION = FD_BOTTOM;
    // The stub stands in for the colour dialog: an empty colorAnswer means the user cancelled, and
    // colorDialogs counts how often it opened.
    previousChooser_ = frmOptions::SetColorChooser([this](QWidget*, int32_t) {
      ++colorDialogs;
      return colorAnswer;
    });
  }
  void TearDown() override {
    frmOptions::SetColorChooser(previousChooser_);
    // Reset after every test so each starts from the same application state.
    ppt::Application::ResetRunning();
    DialogTest::TearDown();
  }

  // Converts a twip offset to pixels for that widget, so the expectations can be written in twips.
  QPoint TwipsAt(const QWidget* w, int32_t left, int32_t top) {
    return {TwipsToPixels(left, w), TwipsToPixels(top, w)};
  }

  std::optional<int32_t> colorAnswer;
  int colorDialogs = 0;

 private:
  frmOptions::ColorChooser previousChooser_;
};

TEST(OptionsCornerPreview, CounterInTheCornerAndArrowsJustRightOfIt) {
  struct Case {
    int16_t corner;
    TwipPoint counter;
    TwipPoint arrows;
  };
  // A picture at top 105, 1875 twips high (175 x 125 pixels); the counter 360 twips wide.
  const Case cases[] = {
      {NSP_BOTTOM_RIGHT, {1650, 1580}, {2020, 1520}},
      {NSP_BOTTOM_LEFT, {100, 1580}, {470, 1520}},
      {NSP_TOP_LEFT, {100, 50}, {470, -10}},
      {NSP_TOP_RIGHT, {1650, 50}, {2020, -10}},
  };
  for (const Case& c : cases) {
    // The counter sits 100 or 1650 twips from the left, and 50 from the top or 400 above the
    // picture's bottom (105 + 1875 - 400 = 1580). The arrows sit the counter's width plus 10 to
    // its right and 60 higher: 1650 + 360 + 10 = 2020, and 1580 - 60 = 1520.
    const PreviewPlaces places = CornerPreview(c.corner, 105, 1875, 360);
    EXPECT_EQ(places.counter, c.counter) << "corner " << c.corner;
    EXPECT_EQ(places.arrows, c.arrows) << "corner " << c.corner;
  }
  // A wider counter pushes the arrows along; a taller picture moves the bottom corners.
  EXPECT_EQ(CornerPreview(NSP_BOTTOM_LEFT, 105, 1845, 500).arrows, (TwipPoint{610, 1490}));
}

TEST_F(OptionsTest, OkWritesExactlyItsTenValues) {
  gv_INCLUDE_NAV_BUTTONS = true;
  gv_BACKGROUND_OPTIMIZATION = false;  // the stored sample size is kept all the same
  gv_JPG_QUALITY = 0;                  // outside the slider: taken as its lowest, 1
  OptionsLogic logic;
  logic.Open(std::nullopt);
  // One chosen colour becomes both the arrow colour and the counter colour, as the stored values
  // show.
  logic.ChooseColor(0x123456);
  logic.SelectCorner(NSP_BOTTOM_LEFT);
  logic.SelectFly(FD_RIGHT);
  logic.Ok();
  // Exactly these names, in this order, and no others.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{kNavAndSlideNumberPosition, kIncludeNavButtons,
                                                     kIncludeSlideCounter, kBackgroundOptimization,
                                                     kFlyDefaultDirection, kBgOptSampleSize, kMovieBufferPercent,
                                                     kNavButtonColor, kSlideCounterColor, kJPGQuality}));
  // Colours are written in decimal (0x123456 is 1193046) and booleans as -1 for true and 0 for
  // false. The sample size 40 is written even though background optimisation is off.
  const std::pair<const char*, const char*> expected[] = {
      {kSlideCounterColor, "1193046"}, {kNavButtonColor, "1193046"},   {kIncludeNavButtons, "-1"},
      {kIncludeSlideCounter, "-1"},    {kNavAndSlideNumberPosition, "1"}, {kFlyDefaultDirection, "1"},
      {kBackgroundOptimization, "0"},  {kBgOptSampleSize, "40"},        {kJPGQuality, "1"},
      {kMovieBufferPercent, "35"},
  };
  for (auto [name, text] : expected) EXPECT_EQ(Stored(name), text) << name;
  EXPECT_EQ(gv_NAV_BUTTON_COLOR, 0x123456);
  EXPECT_EQ(gv_SLIDE_COUNTER_COLOR, 0x123456);
  EXPECT_EQ(gv_JPG_QUALITY, 1);
  EXPECT_EQ(gv_BG_OPT_SAMPLE_SIZE, 40);
}

TEST_F(OptionsTest, AStoredCodeOutsideItsOptionsSelectsNoneAndOkKeepsIt) {
  // Neither code matches any radio button of the dialog.
  gv_NAV_AND_SLIDE_NUMBER_POSITION = 7;
  gv_FLY_DEFAULT_DIRECTION = -1;
  OptionsLogic logic;
  logic.Open(TwipSize{2625, 1875});
  EXPECT_FALSE(logic.Corner());
  EXPECT_FALSE(logic.Fly());
  // With no corner selected, the preview falls back to the design-time places of the counter and
  // arrows.
  EXPECT_EQ(logic.CounterPlace(), OptionsLogic::kCounterDesignPlace);
  EXPECT_EQ(logic.ArrowsPlace(), OptionsLogic::kArrowsDesignPlace);
  // Ok writes the unknown codes back as they were, not a default.
  logic.Ok();
  EXPECT_EQ(Stored(kNavAndSlideNumberPosition), "7");
  EXPECT_EQ(Stored(kFlyDefaultDirection), "-1");
}

TEST_F(OptionsTest, CancelWritesNothingButTheCheckBoxesHaveActed) {
  frmOptions dialog;
  // The controls open on the stored globals from SetUp, not on the defaults.
  EXPECT_FALSE(dialog.chkNavButtons->isChecked());
  EXPECT_TRUE(dialog.chkSlideCounter->isChecked());
  EXPECT_TRUE(dialog.optLeftTop->isChecked());
  EXPECT_TRUE(dialog.optBottom->isChecked());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_FALSE(dialog.lblNavButtons->isVisible());
  QTest::mouseClick(dialog.chkNavButtons, Qt::LeftButton);
  QTest::mouseClick(dialog.chkSlideCounter, Qt::LeftButton);
  // The check boxes set their globals at once and show or hide the matching preview label, before
  // any button is pressed.
  EXPECT_TRUE(gv_INCLUDE_NAV_BUTTONS);
  EXPECT_FALSE(gv_INCLUDE_SLIDE_COUNTER);
  EXPECT_TRUE(dialog.lblNavButtons->isVisible());
  EXPECT_FALSE(dialog.lblSlideCounter->isVisible());

  colorAnswer = 0xABCDEF;
  QTest::mouseClick(dialog.btnSelectColor, Qt::LeftButton);
  QTest::mouseClick(dialog.optRightBottom, Qt::LeftButton);
  QTest::mouseClick(dialog.optLeft, Qt::LeftButton);
  QTest::keyClick(dialog.sldJPG_Quality, Qt::Key_End);
  // Enter and Esc press neither button.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
  // Cancel stores nothing and leaves colour, corner, direction and quality as they were: only the
  // check boxes act ahead of OK.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(StoredNames().empty());
  EXPECT_EQ(gv_NAV_BUTTON_COLOR, 0x0000FF);
  EXPECT_EQ(gv_NAV_AND_SLIDE_NUMBER_POSITION, NSP_TOP_LEFT);
  EXPECT_EQ(gv_FLY_DEFAULT_DIRECTION, FD_BOTTOM);
  EXPECT_EQ(gv_JPG_QUALITY, 60);
}

TEST_F(OptionsTest, TheDialogAsTheUserWorksIt) {
  frmOptions dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The JPEG slider runs 1..100 and its label follows it.
  EXPECT_EQ(dialog.sldJPG_Quality->minimum(), 1);
  EXPECT_EQ(dialog.sldJPG_Quality->maximum(), 100);
  EXPECT_EQ(dialog.lblJPG_Quality->text(), "60");
  QTest::keyClick(dialog.sldJPG_Quality, Qt::Key_Home);
  EXPECT_EQ(dialog.lblJPG_Quality->text(), "1");
  // PageUp moves the slider by 20: 1 + 20 = 21.
  QTest::keyClick(dialog.sldJPG_Quality, Qt::Key_PageUp);
  EXPECT_EQ(dialog.lblJPG_Quality->text(), "21");

  // A cancelled colour dialog changes no colour; a chosen one goes to both labels.
  QTest::mouseClick(dialog.btnSelectColor, Qt::LeftButton);
  // The chooser ran but returned no colour, so both colours keep their stored values.
  EXPECT_EQ(colorDialogs, 1);
  EXPECT_EQ(dialog.lblNavButtons->Color(), 0x0000FF);
  EXPECT_EQ(dialog.Logic().CounterColor(), 0x00FF00);
  colorAnswer = 0xFF0000;
  QTest::mouseClick(dialog.btnSelectColor, Qt::LeftButton);
  EXPECT_EQ(dialog.lblNavButtons->Color(), 0xFF0000);
  // Colours keep red in the low byte, so 0xFF0000 paints the counter text blue.
  EXPECT_EQ(dialog.lblSlideCounter->palette().color(QPalette::WindowText), QColor(0, 0, 255));

  // Top left puts the counter at 100, 50 twips inside the preview; top right at 1650.
  EXPECT_EQ(dialog.lblSlideCounter->pos(), TwipsAt(&dialog, 100, 50));
  QTest::mouseClick(dialog.optRightTop, Qt::LeftButton);
  EXPECT_EQ(dialog.lblSlideCounter->pos(), TwipsAt(&dialog, 1650, 50));
  const TwipPoint arrows = dialog.Logic().ArrowsPlace();
  EXPECT_EQ(dialog.lblNavButtons->pos(), TwipsAt(&dialog, arrows.left, arrows.top));
  // The arrows start 10 twips right of the counter's right edge, wherever the counter is.
  EXPECT_EQ(arrows.left, 1650 + dialog.Logic().CounterWidth() + 10);

  QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored(kJPGQuality), "21");
  EXPECT_EQ(Stored(kNavButtonColor), std::to_string(0xFF0000));
  EXPECT_EQ(Stored(kNavAndSlideNumberPosition), "3");
}

TEST_F(OptionsTest, TheArrowsAreTwoTrianglesInTheirColour) {
  gv_INCLUDE_NAV_BUTTONS = true;
  gv_NAV_BUTTON_COLOR = 0x0000FF;  // red
  frmOptions dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QImage arrows = dialog.lblNavButtons->grab().toImage();
  ASSERT_GT(arrows.height(), 8);
  // Sample points are fractions out of 1024 of the label height, so the same points land on the
  // triangles at any label height.
  const int em = arrows.height();
  const int middle = em * 435 / 1024;
  // The left triangle is filled near its base (right side) and empty near its tip's outside.
  EXPECT_EQ(arrows.pixelColor(em * 800 / 1024, middle), QColor(255, 0, 0));
  // One label height further right, the same fraction lies in the second triangle.
  EXPECT_EQ(arrows.pixelColor(em + em * 200 / 1024, middle), QColor(255, 0, 0));
  // Near the top edge and at the far-left tip the colour must differ, so the triangles cannot be
  // solid rectangles.
  EXPECT_NE(arrows.pixelColor(em * 800 / 1024, em * 5 / 1024), QColor(255, 0, 0));
  EXPECT_NE(arrows.pixelColor(em * 60 / 1024, middle), QColor(255, 0, 0));
}

TEST_F(OptionsTest, TheSnapshotOfSlideOneGoesToTheTemporaryFolder) {
  ppt::DeckBuilder deck;
  deck.Slide().BackgroundColor(0x0000FF).Title("One");
  gv_ACTIVE_PRESENTATION = deck.Build();
  gv_NAV_AND_SLIDE_NUMBER_POSITION = NSP_BOTTOM_RIGHT;
  const std::string snapshot = folder + "/tmp/snap.jpg";
  ASSERT_EQ(OptionsLogic::SnapshotPath(), snapshot);
  {
    frmOptions dialog;
    // Constructing the dialog alone writes the snapshot and loads it into the preview.
    ASSERT_TRUE(std::filesystem::is_regular_file(snapshot));
    ASSERT_NE(dialog.picSlide->pixmap().width(), 0);
    EXPECT_EQ(dialog.picSlide->pixmap().size(), QSize(175, 125));
    EXPECT_TRUE(dialog.Logic().HasPicture());
    // 175 x 125 pixels at 15 twips per pixel give 2625 x 1875 twips.
    EXPECT_EQ(dialog.Logic().PictureSize(), (TwipSize{2625, 1875}));
    // A bottom corner is measured on the picture as loaded.
    EXPECT_EQ(dialog.Logic().CounterPlace().top, 105 + 1875 - 400);
  }
  // Without a presentation no picture can be made: a blank preview, the old picture gone,
  // and the dialog works on.
  gv_ACTIVE_PRESENTATION.reset();
  frmOptions dialog;
  // Opening without a presentation removes the earlier snapshot file.
  EXPECT_FALSE(std::filesystem::exists(snapshot));
  EXPECT_FALSE(dialog.Logic().HasPicture());
  EXPECT_EQ(dialog.Logic().PictureSize(), OptionsLogic::kPictureDesignSize);
  // The design height of 1845 replaces the loaded 1875, so the bottom counter moves up by 30
  // twips.
  EXPECT_EQ(dialog.Logic().CounterPlace().top, 105 + 1845 - 400);
  QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(StoredNames().size(), 10u);
}

// ---- on a real X screen ---------------------------------------------------------------------

TEST(OptionsXScreen, RunsTheScreenTests) {
  // Inside the child run this launcher would start itself again, so it steps aside there.
  if (widgets::testing::OnXScreen()) GTEST_SKIP() << "already on the X screen";
  // Runs only the OptionsOnXScreen tests in a child process on an X screen. A status of -1 means
  // Xvfb could not start; any other non-zero status is a failure there.
  const int status = widgets::testing::RunOnXScreen("OptionsOnXScreen.*");
  if (status == -1) GTEST_SKIP() << "Xvfb could not be started";
  EXPECT_EQ(status, 0);
}

using OptionsOnXScreen = OptionsTest;

TEST_F(OptionsOnXScreen, ThePreviewAsSeen) {
  // Skipped in the normal run; the launcher above runs it on the X screen.
  if (!widgets::testing::OnXScreen()) GTEST_SKIP() << "runs on the X screen only";
  ppt::DeckBuilder deck;
  deck.Slide().BackgroundColor(0x00FF00);
  gv_ACTIVE_PRESENTATION = deck.Build();
  gv_INCLUDE_NAV_BUTTONS = true;
  gv_NAV_BUTTON_COLOR = 0x0000FF;  // red
  gv_NAV_AND_SLIDE_NUMBER_POSITION = NSP_BOTTOM_RIGHT;
  frmOptions dialog;
  dialog.move(20, 20);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // A short wait lets the first paints reach the screen before pixels are read from it.
  QTest::qWait(100);
  // Reads one pixel from the screen itself rather than from the widget's own render, so whatever
  // shows through transparent parts is seen too.
  const auto pixel = [](QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    return widget->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
  };
  // The slide's green background fills the preview.
  const QColor slide = pixel(dialog.picSlide, {40, 30});
  EXPECT_GT(slide.green(), 200) << slide.name().toStdString();
  EXPECT_LT(slide.red(), 60) << slide.name().toStdString();
  // The arrows, red, over it; between them the slide shows through.
  const int em = dialog.lblNavButtons->height();
  EXPECT_EQ(pixel(dialog.lblNavButtons, {em * 800 / 1024, em * 435 / 1024}), QColor(255, 0, 0));
  // Left of the first triangle the label is transparent, so the slide's green shows through.
  EXPECT_GT(pixel(dialog.lblNavButtons, {em * 60 / 1024, em * 435 / 1024}).green(), 200);
}

}  // namespace
