// The controls on a real X screen, checked on the screen's own pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "controls/MvGraphicButton.h"
#include "controls/MvShapeProgress.h"
#include "controls/tests/XScreen.h"

namespace widgets {
namespace {

using widgets::testing::OnXScreen;
using widgets::testing::RunOnXScreen;

// An opaque picture of one colour, so pixels read from the screen compare exactly.
Picture Solid(QColor color, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return Picture::FromImage(image);
}

// Grabs one pixel of the whole screen (window 0) at the widget point mapped to global coordinates,
// so the check is of what the X server shows.
QColor ScreenPixel(QWidget& widget, QPoint at) {
  const QPoint global = widget.mapToGlobal(at);
  return widget.screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

// In the offscreen run, reruns the OnXScreen tests in a child process on Xvfb and expects exit
// status 0.
TEST(XScreen, RunsTheScreenTests) {
  if (OnXScreen()) GTEST_SKIP() << "already on the X screen";
  const int status = RunOnXScreen("OnXScreen.*");
  if (status == -1) GTEST_SKIP() << "Xvfb could not be started";
  EXPECT_EQ(status, 0);
}

TEST(OnXScreen, PressedButtonAndBarAsSeen) {
  if (!OnXScreen()) GTEST_SKIP() << "runs on the X screen only";
  QWidget window;
  window.setGeometry(20, 20, 300, 120);
  window.setStyleSheet(QStringLiteral("background: white"));
  MvGraphicButton button(&window);
  button.Pic_Down(Solid(Qt::blue, 40, 20));
  button.Pic_Normal(Solid(Qt::green, 40, 20));
  button.move(10, 10);
  MvShapeProgress bar(&window);
  bar.setGeometry(10, 60, 158, 17);  // 2370 x 255 twips
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  bar.Value(50);
  // The wait lets the repaint reach the X server before the screen is read.
  QTest::qWait(50);
  EXPECT_EQ(ScreenPixel(button, {20, 10}), QColor(Qt::green));
  EXPECT_EQ(ScreenPixel(bar, {40, 8}), QColor(0x48, 0x71, 0x85));
  EXPECT_EQ(ScreenPixel(bar, {120, 8}), QColor(Qt::white));

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::qWait(50);
  EXPECT_EQ(ScreenPixel(button, {20, 10}), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::qWait(50);
  EXPECT_EQ(ScreenPixel(button, {20, 10}), QColor(Qt::green));
}

}  // namespace
}  // namespace widgets
