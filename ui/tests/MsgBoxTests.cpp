/*
 * Tests the message box at two levels. MsgBoxLogic turns the size and button count into twip
 * positions and records which button answered. The frmMsgBox widget lays itself out from that
 * logic and returns the answer from a modal Show. The widget tests queue their checks and clicks
 * on a zero-delay timer so they run inside Show's event loop. They also swap the process-wide
 * hooks for plain message boxes and for Show, then put the previous hooks back.
 */
#include "ui/frmMsgBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/win/Hooks.h"

namespace desk {
namespace {

TEST(MsgBoxLogicTest, LayoutBySizeAndButtons) {
  // Each row gives twip values for one size and button count; adding Cancel lifts OK (1725 to 1500
  // in a normal box) so Cancel fits below it at 1935.
  struct Case {
    int32_t size, buttons;
    int32_t client, message, picture, ok, cancel;  // cancel -1: hidden
  } cases[] = {
      {Normal, 0, 2370, 1245, 1545, 1725, -1},
      {Normal, 1, 2370, 1245, 1545, 1500, 1935},
      {Audio, 0, 3525, 2500, 2800, 2980, -1},
      {Audio, 1, 3525, 2500, 2800, 2722, 3124},
  };
  for (const Case& c : cases) {
    MsgBoxLogic box;
    box.MsgSize(c.size);
    box.Buttons(c.buttons);
    for (int activation = 0; activation < 2; ++activation) {  // a second activation moves nothing
      box.Activate();
      const std::string what = std::to_string(c.size) + "/" + std::to_string(c.buttons) + " #" + std::to_string(activation);
      EXPECT_EQ(box.ClientHeight(), c.client) << what;
      EXPECT_EQ(box.lblMessage(), (MsgBoxRect{660, 135, 5910, c.message})) << what;
      EXPECT_EQ(box.Picture1().top, c.picture) << what;
      EXPECT_EQ(box.cmdOne(), (MsgBoxRect{660, c.ok, 1260, 315})) << what;
      EXPECT_STREQ(box.cmdOneText(), "OK");
      EXPECT_EQ(box.cmdTwoVisible(), c.cancel >= 0) << what;
      if (c.cancel >= 0) {
        EXPECT_EQ(box.cmdTwo().top, c.cancel) << what;
        EXPECT_STREQ(box.cmdTwoText(), "Cancel");
      }
    }
  }
}

TEST(MsgBoxLogicTest, AnswersFollowTheButtons) {
  MsgBoxLogic one;
  EXPECT_EQ(one.UserResponse(), UserUnset);
  one.UserResponse(UserCancel);
  // Ignored, so the preset Cancel survives until OK overwrites it: only a visible button can
  // change the answer.
  one.cmdTwo_Click();  // no Cancel in a one-button box
  one.cmdOne_Click();
  EXPECT_EQ(one.UserResponse(), UserOK);
  MsgBoxLogic two;
  two.Buttons(1);
  two.cmdTwo_Click();
  EXPECT_EQ(two.UserResponse(), UserCancel);
}

// Every plain message box the box shows, by text.
struct CapturedBoxes {
  std::vector<std::string> texts;
  win::MessageBoxHook previous;
  // Replaces the global message box hook for this object's lifetime, recording each text and
  // answering OK so no real box blocks the test.
  CapturedBoxes() {
    previous = win::SetMessageBoxHook([this](const std::string& text, int, const std::string&) {
      texts.push_back(text);
      return win::vbOK;
    });
  }
  ~CapturedBoxes() { win::SetMessageBoxHook(previous); }
};

TEST(frmMsgBoxTest, DefaultBoxShowsOneOkAndAnswersOk) {
  frmMsgBox box;
  box.lblMessage->setText(QStringLiteral("The conversion process has been stopped."));
  // The zero-delay timer fires only after Show has entered its modal loop, so these checks see the
  // box as displayed and the click ends that loop.
  QTimer::singleShot(0, &box, [&] {
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.size(), QSize(445, 158));  // 6675 x 2370 twips
    // The logic's OK rectangle of 660, 1725, 1260 and 315 twips, each divided by 15.
    EXPECT_EQ(box.cmdOne->geometry(), QRect(44, 115, 84, 21));
    EXPECT_EQ(box.cmdOne->text(), QStringLiteral("OK"));
    EXPECT_FALSE(box.cmdTwo->isVisible());
    const QImage face = box.grab().toImage();
    EXPECT_EQ(face.pixelColor(300, 5), QColor(Qt::white));
    QTest::mouseClick(box.cmdOne, Qt::LeftButton);
  });
  EXPECT_EQ(box.Show(), UserOK);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.UserResponse(), UserOK);  // still readable after the close
}

TEST(frmMsgBoxTest, AudioBoxWithTwoButtonsAnswersCancel) {
  frmMsgBox box;
  box.MsgSize(Audio);
  box.Buttons(1);
  box.lblMessage->setText(QStringLiteral("A linked file can't be read. Go on?"));
  QTimer::singleShot(0, &box, [&] {
    EXPECT_EQ(box.height(), 235);  // 3525 twips
    // The logic's 2500-twip label height divided by 15 rounds to 167 pixels.
    EXPECT_EQ(box.lblMessage->height(), 167);
    EXPECT_LT(box.cmdOne->y(), box.cmdTwo->y());
    EXPECT_TRUE(box.cmdTwo->isVisible());
    QTest::mouseClick(box.cmdTwo, Qt::LeftButton);
  });
  EXPECT_EQ(box.Show(), UserCancel);
}

TEST(frmMsgBoxTest, TitleBarCloseAndEscapeAreRefused) {
  CapturedBoxes boxes;
  frmMsgBox box;
  box.lblMessage->setText(QStringLiteral("text"));
  QTimer::singleShot(0, &box, [&] {
    box.close();  // the title bar's close button, Alt+F4
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.UserResponse(), UserUnset);
    QTest::mouseClick(box.cmdOne, Qt::LeftButton);
  });
  EXPECT_EQ(box.Show(), UserOK);
  // The test expects a single notice for the two refused attempts, and the text, double space
  // included, must match exactly.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Please click one of the command  buttons to close this box"}));
}

TEST(frmMsgBoxTest, ShowHookAnswersInPlaceOfTheUser) {
  std::string seen;
  // The hook runs instead of user interaction inside ShowMessage; clicking cmdTwo yields Cancel
  // because ShowMessage was asked for the two-button box.
  const auto previous = frmMsgBox::SetShowHook([&](frmMsgBox& box) {
    seen = box.lblMessage->text().toStdString();
    box.cmdTwo->click();
  });
  EXPECT_EQ(frmMsgBox::ShowMessage(QStringLiteral("Question?"), Audio, 1), UserCancel);
  frmMsgBox::SetShowHook(previous);
  EXPECT_EQ(seen, "Question?");
}

}  // namespace
}  // namespace desk
