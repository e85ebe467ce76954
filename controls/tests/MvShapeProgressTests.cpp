/*
 * Checks ShapeProgressLogic's layout in twips on the main window's 2370 x 255 twip bar. It also
 * checks how Value, Minimum and Maximum are clamped or refused, how Shape stops or resumes the
 * layout, and how colours read back, then checks the MvShapeProgress widget as grabbed pixels. The
 * numbers show a frame inset 10 twips on each side and a fill that is the value's share of the
 * frame width less 30 twips, never below 0.
 */
#include "controls/MvShapeProgress.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/runtime/Vb.h"

namespace widgets {
namespace {

// The main window's bars: 2370 x 255 twips.
ShapeProgressLogic MainWindowBar() {
  ShapeProgressLogic bar;
  int32_t w = 2370, h = 255;
  // Resize takes the size by reference and may change it.
  bar.Resize(w, h);
  return bar;
}

TEST(ShapeProgressLogicTest, LayoutOfTheMainWindowsBar) {
  ShapeProgressLogic bar = MainWindowBar();
  EXPECT_EQ(bar.Frame(), (TwipsRect{10, 10, 2350, 235}));
  EXPECT_EQ(bar.Fill().top, 30);
  EXPECT_EQ(bar.Fill().left, 30);
  EXPECT_EQ(bar.Fill().height, 205);
}

TEST(ShapeProgressLogicTest, FillFollowsTheValue) {
  struct Case {
    int16_t minimum, maximum;
    int32_t value;
    int32_t stored, fill;
  } cases[] = {
      {0, 100, 50, 50, 1145},   {0, 100, 100, 100, 2320}, {0, 100, 1, 1, 0},  // 23.5 rounds to 24
      {0, 100, 150, 100, 2320}, {0, 100, -5, 0, 0},       {0, 0, 7, 0, 0},
      {20, 120, 20, 20, 0},     {20, 120, 70, 70, 1145},  {20, 120, 120, 120, 2320},
  };
  for (const Case& c : cases) {
    ShapeProgressLogic bar = MainWindowBar();
    bar.Maximum(c.maximum);
    bar.Minimum(c.minimum);
    bar.Value(c.value);
    EXPECT_EQ(bar.Value(), c.stored) << c.minimum << ".." << c.maximum << " " << c.value;
    EXPECT_EQ(bar.Fill().width, c.fill) << c.minimum << ".." << c.maximum << " " << c.value;
  }
}

// A bound that would cross the other is refused and the old one kept; a value above the new
// Maximum is clamped to it.
TEST(ShapeProgressLogicTest, TheRangeCanNotCrossAndLock) {
  ShapeProgressLogic bar = MainWindowBar();
  bar.Maximum(-5);  // below Minimum 0: refused
  EXPECT_EQ(bar.Maximum(), 100);
  bar.Minimum(150);  // above Maximum 100: refused
  EXPECT_EQ(bar.Minimum(), 0);
  bar.Minimum(-10);
  bar.Maximum(40);
  EXPECT_EQ(bar.Minimum(), -10);
  EXPECT_EQ(bar.Maximum(), 40);
  bar.Value(50);
  EXPECT_EQ(bar.Value(), 40);
}

// The range -32768..32767 spans 65535, which does not fit in 16 bits. Setting Value then throws
// error 6 and leaves both the value and the fill unchanged.
TEST(ShapeProgressLogicTest, ARangeBeyondSixteenBitsChangesNothing) {
  ShapeProgressLogic bar = MainWindowBar();
  bar.Value(50);
  bar.Minimum(-32768);
  bar.Maximum(32767);
  try {
    bar.Value(10);
    ADD_FAILURE() << "no overflow";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 6);
  }
  EXPECT_EQ(bar.Value(), 50);
  EXPECT_EQ(bar.Fill().width, 1145);
}

TEST(ShapeProgressLogicTest, AResizeKeepsShowingTheValue) {
  ShapeProgressLogic bar = MainWindowBar();
  bar.Value(50);
  int32_t w = 4740, h = 255;
  bar.Resize(w, h);
  EXPECT_EQ(bar.Frame().width, 4720);
  EXPECT_EQ(bar.Fill().width, 2330);  // 4720 / 2 - 30, not the full 4690
}

// Sizes below 500 x 100 twips are raised in place and Resize returns true. Shape 2 keeps a
// rectangular frame but stops the layout, so the frame stays 480 wide (500 - 20); Shape 4 lays the
// bar out again with rounded corners.
TEST(ShapeProgressLogicTest, SmallSizesGrowAndOtherShapesStopTheLayout) {
  ShapeProgressLogic bar;
  int32_t w = 300, h = 50;
  EXPECT_TRUE(bar.Resize(w, h));
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 100);
  bar.Shape(2);
  EXPECT_EQ(bar.Shape(), 2);
  EXPECT_EQ(bar.FrameShape(), ShapeProgressLogic::kRectangle);
  w = 2000;
  bar.Resize(w, h);
  EXPECT_EQ(bar.Frame().width, 480);  // laid out no more
  bar.Shape(4);
  bar.Resize(w, h);
  EXPECT_EQ(bar.Frame().width, 1980);
  EXPECT_EQ(bar.FrameShape(), ShapeProgressLogic::kRoundedRectangle);
}

// Color defaults to 0 and FillColor to 0x00857148, whose low byte is red, so it draws as (0x48,
// 0x71, 0x85). A value with the high bit set throws and leaves the colour unchanged.
TEST(ShapeProgressLogicTest, ColourReadsWhatWasSet) {
  ShapeProgressLogic bar;
  EXPECT_EQ(bar.Color(), 0);
  EXPECT_EQ(bar.FillColor(), 0x00857148);
  bar.Color(0x000000FF);
  EXPECT_EQ(bar.Color(), 255);
  EXPECT_THROW(bar.Color(static_cast<int32_t>(0x80000005)), vb::ErrObject);
  EXPECT_EQ(bar.Color(), 255);
}

// ---- the widget -------------------------------------------------------------------------

TEST(MvShapeProgressWidget, ShowsTheFillAsAPersonSeesIt) {
  MvShapeProgress bar;
  bar.resize(158, 17);  // 2370 x 255 twips at 96 dpi
  bar.Value(50);        // before the first show: the bar already knows its size
  EXPECT_EQ(bar.Logic().Fill().width, 1145);
  bar.show();
  QImage face = bar.grab().toImage();
  const QColor fill(0x48, 0x71, 0x85), white(Qt::white);
  EXPECT_EQ(face.pixelColor(0, 8), fill);    // the band around the frame
  EXPECT_EQ(face.pixelColor(1, 8), white);   // frame, left of the fill
  EXPECT_EQ(face.pixelColor(40, 8), fill);   // fill: 30..1175 twips = pixels 2..78
  EXPECT_EQ(face.pixelColor(100, 8), white); // frame beyond the fill

  // In this byte order 0xFF is red; at Value 100 the fill reaches past pixel 150.
  bar.Color(0x000000FF);
  bar.Value(100);
  face = bar.grab().toImage();
  EXPECT_EQ(face.pixelColor(150, 8), QColor(Qt::red));
}

// Each Shape assignment raises ShapeChanged with the new shape. The grown size converts back to
// 500 / 15 = 33.3 and 100 / 15 = 6.7 pixels, which round to 33 x 7.
TEST(MvShapeProgressWidget, ShapeRaisesShapeChangedAndSmallBarsGrow) {
  MvShapeProgress bar;
  QSignalSpy changed(&bar, &MvShapeProgress::ShapeChanged);
  bar.Shape(4);
  bar.Shape(2);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(0).value<int16_t>(), 4);
  EXPECT_EQ(changed.at(1).at(0).value<int16_t>(), 2);
  bar.Shape(0);
  bar.resize(20, 3);  // 300 x 45 twips
  bar.show();
  EXPECT_EQ(bar.size(), QSize(33, 7));  // 500 x 100 twips
}

}  // namespace
}  // namespace widgets
