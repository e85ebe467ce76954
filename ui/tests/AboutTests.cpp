/*
 * Tests the About box in two ways. First, HelpAboutLogic is tested alone through a table of mouse
 * buttons and modifier keys. Second, the real frmHelpAbout is driven offscreen with QTest,
 * checking its width, heading and colours, the online help callback and OK. A last test reads the
 * installed help page and looks for its sections.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <QTest>

#include "ui/DialogTwips.h"
#include "ui/Settings.h"
#include "ui/frmHelpAbout.h"

using namespace desk;

namespace {

TEST(AboutLogic, AltAloneWithTheRightButtonSwitchesTheWidth) {
  struct Case {
    PressButton button;
    PressKeys keys;
    bool switches;
  };
  // Each case's keys read Shift, Ctrl, Alt, as the row comments show; only the right button with
  // Alt and nothing else switches.
  const Case cases[] = {
      {PressButton::Right, {false, false, true}, true},
      {PressButton::Right, {false, true, true}, false},   // Alt+Ctrl
      {PressButton::Right, {true, false, true}, false},   // Alt+Shift
      {PressButton::Left, {false, false, true}, false},   // Alt with the left button
      {PressButton::Right, {false, false, false}, false}, // no Alt
      {PressButton::Middle, {false, false, true}, false},
  };
  for (const Case& c : cases) {
    // A fresh logic for each case, so no switch carries over into the next row; its callback
    // ignores every string.
    HelpAboutLogic logic([](const std::string&) {});
    logic.BackgroundPressed(c.button, c.keys);
    EXPECT_EQ(logic.Width(), c.switches ? HelpAboutLogic::kWideWidth : HelpAboutLogic::kNarrowWidth);
    logic.HeadingPressed(c.button, c.keys);
    EXPECT_EQ(logic.HeadingText(), c.switches ? "Our Incredible Support Staff - Thanks!!" : "Support Staff");
    EXPECT_EQ(logic.HeadingColor(), c.switches ? HelpAboutLogic::kBlue : HelpAboutLogic::kBlack);
  }
  EXPECT_EQ(HelpAboutLogic::VersionTip("3.9.4"), "Quillon Zodi (ver. 3.9.4)");
}

TEST(AboutBox, TheCreditsPanelAsTheUserFindsIt) {
  std::vector<std::string> opened;
  frmHelpAbout box(nullptr, [&](const std::string& target) { opened.push_back(target); });
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.windowTitle(), "Quillon Zodi");
  EXPECT_EQ(box.lblVersion->toolTip().toStdString(), "Quillon Zodi (ver. " + UIVersion() + ")");
  const int narrow = box.width();
  EXPECT_EQ(narrow, TwipsToPixels(6135, &box));
  // At the narrow width the heading label lies outside the box, and the wide width brings it
  // inside.
  EXPECT_FALSE(box.rect().contains(box.Label10->geometry()));

  // A press on the background, below the buttons.
  const QPoint background(box.width() - 5, box.height() - 5);
  // The corner must have no child, or the presses would reach a widget instead of the box's
  // background.
  ASSERT_EQ(box.childAt(background), nullptr);
  QTest::mousePress(&box, Qt::RightButton, Qt::AltModifier | Qt::ControlModifier, background);
  QTest::mousePress(&box, Qt::LeftButton, Qt::AltModifier, background);
  EXPECT_EQ(box.width(), narrow);
  // Of the three presses, only this one (the right button with Alt alone) widens the box from 6135
  // to 9840 twips.
  QTest::mousePress(&box, Qt::RightButton, Qt::AltModifier, background);
  EXPECT_EQ(box.width(), TwipsToPixels(9840, &box));
  EXPECT_TRUE(box.rect().contains(box.Label10->geometry()));

  // The heading and the second credit line answer Alt and a right-click.
  QTest::mousePress(box.Label10, Qt::RightButton, Qt::AltModifier);
  EXPECT_EQ(box.Label10->text(), "Our Incredible Support Staff - Thanks!!");
  EXPECT_EQ(box.Label10->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QTest::mousePress(box.Label10, Qt::LeftButton);
  EXPECT_EQ(box.Label10->text(), "Support Staff");
  QTest::mousePress(box.Label4, Qt::RightButton, Qt::AltModifier);
  // Unlike the heading, the second credit line keeps its blue after a plain left press.
  QTest::mousePress(box.Label4, Qt::LeftButton);
  EXPECT_EQ(box.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(box.width(), TwipsToPixels(9840, &box));  // presses on labels are theirs alone

  // A second Alt right-click on the background, at the other corner, switches the box back to
  // narrow.
  QTest::mousePress(&box, Qt::RightButton, Qt::AltModifier, QPoint(5, box.height() - 5));
  EXPECT_EQ(box.width(), narrow);

  // The online help opens the page installed with the program and leaves the box open; OK
  // closes it.
  QTest::mouseClick(box.cmdOnline, Qt::LeftButton);
  // The callback receives the help page's path exactly once.
  EXPECT_EQ(opened, std::vector<std::string>{HelpPagePath()});
  EXPECT_TRUE(box.isVisible());
  QTest::mouseClick(box.cmdOK, Qt::LeftButton);
  EXPECT_FALSE(box.isVisible());
}

TEST(AboutLogic, TheHelpPageLiesBesideTheProgramAndTellsHowToUseIt) {
  const std::filesystem::path page = HelpPagePath();
  ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
  EXPECT_EQ(page.filename(), kHelpPageName);
  std::ifstream in(page);
  // Reads the whole page into one string, so each marker below can be found anywhere in it.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* section : {"id=\"convert\"", "id=\"preview\"", "id=\"save\"", "id=\"options\"",
                              "id=\"limits\"", "Save as SWF", "Save as EXE", "Ctrl"}) {
    EXPECT_NE(text.find(section), std::string::npos) << section;
  }
}

}  // namespace
