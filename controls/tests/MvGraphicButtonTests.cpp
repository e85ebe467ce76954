/*
 * Tests the graphic button at two levels. GraphicButtonLogic is driven directly through a
 * RecordingHost and a ScriptedTimer, so raised events, faces and click times are checked against a
 * clock the test moves. The MvGraphicButton widget is driven by Qt test events, and its face is
 * read back from grabbed pixels. Other tests cover the saved properties, the mapping of Qt keys to
 * Windows codes, the Qt repeat timer, FaceAnimation and creating the controls through an object
 * factory. Each logic test starts from LogicFixture, whose normal picture gives the button 300 x
 * 150 twips.
 */
#include "controls/MvGraphicButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "controls/MvShapeProgress.h"
#include "controls/Register.h"
#include "controls/tests/ScriptedTimer.h"
#include "platform/runtime/Vb.h"

namespace widgets {
namespace {

using widgets::testing::ScriptedTimer;

// A picture of one colour, `w` x `h` pixels (15 twips each).
Picture Solid(QColor color, int w = 20, int h = 10) {
  // RGB32 has no alpha, so a grabbed pixel compares equal to the opaque colour the image was
  // filled with.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return Picture::FromImage(image);
}

// Records the events in order and lets a test change the arguments of a press.
struct RecordingHost : GraphicButtonHost {
  // The name of every raised event in the order raised; tests that loop over cases clear it for
  // each case.
  std::vector<std::string> events;
  // The scripted clock's time at each Click, recorded only once clock has been set.
  std::vector<int64_t> clickTimes;
  ScriptedTimer* clock = nullptr;
  // A value of 0 or more replaces the code that the handler passes back through its reference
  // argument; -1 leaves the arguments as they came.
  int16_t buttonOverride = -1;
  int16_t keyOverride = -1;
  void RaiseMouseMove(int16_t&, int16_t&, float&, float&) override { events.push_back("MouseMove"); }
  void RaiseMouseUp(int16_t&, int16_t&, float&, float&) override { events.push_back("MouseUp"); }
  // Writing through the reference is how a MouseDown handler cancels the press, as
  // HandlersCanCancelAPress checks.
  void RaiseMouseDown(int16_t& b, int16_t&, float&, float&) override {
    events.push_back("MouseDown");
    if (buttonOverride >= 0) b = buttonOverride;
  }
  void RaiseKeyDown(int16_t& k, int16_t&) override {
    events.push_back("KeyDown");
    if (keyOverride >= 0) k = keyOverride;
  }
  void RaiseKeyUp(int16_t&, int16_t&) override { events.push_back("KeyUp"); }
  void RaiseClick() override {
    events.push_back("Click");
    if (clock != nullptr) clickTimes.push_back(clock->Now());
  }
  int Clicks() const { return static_cast<int>(std::count(events.begin(), events.end(), "Click")); }
};

struct LogicFixture : ::testing::Test {
  RecordingHost host;
  ScriptedTimer timer;
  // logic keeps references to host and timer, which are declared before it and so are constructed
  // first and destroyed after it.
  GraphicButtonLogic logic{host, timer};
  Picture normal = Solid(Qt::white);
  Picture down = Solid(Qt::black);
  void SetUp() override {
    // Set in SetUp, once the members exist, so that each click is stamped with the scripted time.
    host.clock = &timer;
    logic.Pic_Down(down);
    // Pic_Normal sets the button's size from its picture: 20 x 10 pixels at 15 twips each.
    logic.Pic_Normal(normal);  // 300 x 150 twips
  }
};

// After the pointer has left during a press, m_Down stays false even when the pointer comes back
// inside, so the press is not resumed.
TEST_F(LogicFixture, PressDragOutAndBackCancelsThePressForGood) {
  logic.MouseDown(1, 0, 100, 100);
  EXPECT_EQ(logic.Status(), GraphicButtonLogic::kStatusDown);
  EXPECT_EQ(logic.Face(), down);
  logic.MouseMove(1, 0, 0, 50);  // the left edge counts as outside
  EXPECT_FALSE(logic.m_Down());
  EXPECT_EQ(logic.Face(), normal);
  logic.MouseMove(1, 0, 100, 100);
  EXPECT_FALSE(logic.m_Down());
  EXPECT_EQ(logic.Status(), GraphicButtonLogic::kStatusNormal);
}

// Points are in twips; x must lie in 1..299 and y in 1..149, so each edge counts as outside.
TEST_F(LogicFixture, InsideMeansStrictlyWithinAllFourEdges) {
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{1, 1, true}, {299, 149, true}, {0, 50, false}, {50, 0, false}, {300, 50, false}, {50, 150, false}};
  for (const Case& c : cases) {
    logic.MouseDown(1, 0, 100, 100);
    logic.MouseMove(1, 0, c.x, c.y);
    EXPECT_EQ(logic.m_Down(), c.inside) << c.x << "," << c.y;
    // The release ends each case's press, so the next MouseDown starts from rest.
    logic.MouseUp(1, 0, c.x, c.y);
  }
}

// AcceptableKeys lists codes, each in parentheses, and a code matches only as a whole entry, so
// "(132)" does not accept 32. Only a listed key presses the button, and its KeyUp gives the one
// click.
TEST_F(LogicFixture, KeysPressAndReleaseAsListed) {
  struct Case {
    std::string acceptable;
    int16_t key;
    int clicks;
  } cases[] = {{"(32)", 32, 1}, {"(32)", 13, 0}, {"(32)(13)", 13, 1}, {"(32)(13)", 32, 1}, {"(132)", 32, 0}};
  for (const Case& c : cases) {
    host.events.clear();
    logic.AcceptableKeys(c.acceptable);
    logic.KeyDown(c.key, 0);
    EXPECT_EQ(logic.m_Down(), c.clicks == 1) << c.acceptable << " " << c.key;
    logic.KeyUp(c.key, 0);
    EXPECT_EQ(host.Clicks(), c.clicks) << c.acceptable << " " << c.key;
    EXPECT_FALSE(logic.m_Down());
  }
}

// Repeated KeyDowns of the held key keep the press without clicking. A different KeyDown drops the
// press and restores the normal face, so the later KeyUp of the first key raises no Click.
TEST_F(LogicFixture, HeldKeyRepeatsWithoutClicksAndAnotherKeyReleasesItSilently) {
  logic.KeyDown(32, 0);
  logic.KeyDown(32, 0);  // the keyboard's auto-repeat
  logic.KeyDown(32, 0);
  EXPECT_TRUE(logic.m_Down());
  EXPECT_EQ(host.Clicks(), 0);
  logic.KeyDown(65, 0);
  EXPECT_FALSE(logic.m_Down());
  EXPECT_EQ(logic.Face(), normal);
  logic.KeyUp(32, 0);
  EXPECT_EQ(host.Clicks(), 0);
}

// Key code 0, which VirtualKeyCode gives keys it cannot map, must not click in any of the orders
// below, nor leave the button down.
TEST_F(LogicFixture, AKeyWithoutACodeNeverClicks) {
  // Released alone, after the Shift that comes with it, and after it let go of a held space.
  const std::vector<std::vector<std::pair<bool, int16_t>>> cases = {
      {{true, 0}, {false, 0}},
      {{true, 16}, {true, 0}, {false, 0}, {false, 16}},
      {{true, 32}, {true, 0}, {false, 0}, {false, 32}},
  };
  for (const auto& keys : cases) {
    host.events.clear();
    for (const auto& [down, key] : keys) down ? logic.KeyDown(key, 0) : logic.KeyUp(key, 0);
    EXPECT_EQ(host.Clicks(), 0) << ::testing::PrintToString(keys);
    EXPECT_FALSE(logic.m_Down());
  }
}

// The overrides make the handler pass back 0, after which neither KeyDown nor MouseDown leaves the
// button down.
TEST_F(LogicFixture, HandlersCanCancelAPress) {
  host.keyOverride = 0;
  logic.KeyDown(32, 0);
  EXPECT_FALSE(logic.m_Down());
  host.buttonOverride = 0;
  logic.MouseDown(1, 0, 10, 10);
  EXPECT_FALSE(logic.m_Down());
  EXPECT_EQ(logic.Face(), normal);
}

// In repeat mode the press itself clicks at 0. The first repeat comes 250 ms plus Interval later
// (350), then one comes every Interval. The release at 1000 stops them, and the following
// PlatformClick adds none.
TEST_F(LogicFixture, RepeatClicksComeAtThePressAfter350AndThenEvery100) {
  logic.RepeatClicks(true);
  logic.Interval(100);
  logic.MouseDown(1, 0, 10, 10);
  timer.Advance(1000);
  logic.MouseUp(1, 0, 10, 10);
  timer.Advance(1000);
  logic.PlatformClick();  // the release's own click raises nothing in repeat mode
  EXPECT_EQ(host.clickTimes, (std::vector<int64_t>{0, 350, 450, 550, 650, 750, 850, 950}));
}

// With Interval 0 the first period is 250 ms, which gives the second click at 250; after it the
// timer is left disabled.
TEST_F(LogicFixture, IntervalZeroGivesTwoClicksAndThenNoMoreTicks) {
  logic.RepeatClicks(true);
  logic.Interval(0);
  logic.MouseDown(1, 0, 10, 10);
  timer.Advance(5000);
  logic.MouseMove(1, 0, 20, 20);  // a move inside must not wake a zero-period timer
  timer.Advance(5000);
  EXPECT_EQ(host.clickTimes, (std::vector<int64_t>{0, 250}));
  EXPECT_FALSE(timer.Enabled());
}

// Six moves 50 ms apart fall inside the 350 ms first period. enablesWhileRunning stays 0, so no
// move re-enabled the running timer, and by 400 ms only the clicks at 0 and 350 have come.
TEST_F(LogicFixture, MovesInsideAHeldPressKeepTheRepeatCountdown) {
  logic.RepeatClicks(true);
  logic.Interval(100);
  logic.MouseDown(1, 0, 10, 10);
  for (int i = 0; i < 6; ++i) {
    timer.Advance(50);
    logic.MouseMove(1, 0, 20, 20);
  }
  timer.Advance(100);
  EXPECT_EQ(timer.enablesWhileRunning, 0);
  EXPECT_EQ(host.clickTimes, (std::vector<int64_t>{0, 350}));
}

// A first period of 250 + (INT32_MAX - 10) would pass INT32_MAX, so it is expected to be capped
// there. Advancing 1000000 ms then brings no repeat, only the click of the press itself.
TEST_F(LogicFixture, HugeIntervalDoesNotOverflowTheFirstPeriod) {
  logic.RepeatClicks(true);
  logic.Interval(std::numeric_limits<int32_t>::max() - 10);
  logic.MouseDown(1, 0, 10, 10);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), std::numeric_limits<int32_t>::max());
  timer.Advance(1000000);
  EXPECT_EQ(host.Clicks(), 1);
}

// 2540 x 1270 HIMETRIC is one inch by half an inch, which is 1440 x 720 twips. Setting Pic_Down
// while m_Down is true leaves the face unchanged until UpdateStatus chooses it.
TEST_F(LogicFixture, PicturesChangeTheFaceOnlyThroughUpdateStatus) {
  GraphicButtonLogic fresh(host, timer);
  Picture big;
  big.image = QImage(4, 4, QImage::Format_RGB32);
  big.widthHimetric = 2540;
  big.heightHimetric = 1270;
  fresh.Pic_Normal(big);
  EXPECT_EQ(fresh.WidthTwips(), 1440);
  EXPECT_EQ(fresh.HeightTwips(), 720);
  EXPECT_EQ(fresh.Face(), big);
  EXPECT_EQ(fresh.Status(), GraphicButtonLogic::kStatusNormal);

  fresh.m_Down(true);
  fresh.Pic_Down(down);
  EXPECT_EQ(fresh.Face(), big);
  fresh.UpdateStatus();
  EXPECT_EQ(fresh.Face(), down);
}

// Assigning Status throws a vb::ErrObject, number 382 in user mode and 387 otherwise, and the
// status stays normal in both cases.
TEST_F(LogicFixture, StatusIsReadOnly) {
  for (bool userMode : {true, false}) {
    logic.UserMode(userMode);
    try {
      logic.Status(2);
      ADD_FAILURE() << "Status let was taken";
    } catch (const vb::ErrObject& e) {
      EXPECT_EQ(e.Number, userMode ? 382 : 387);
    }
    EXPECT_EQ(logic.Status(), GraphicButtonLogic::kStatusNormal);
  }
}

// A fresh button writes only its three pictures. Names are read without regard to case, and the 40
// x 20 pixel normal picture gives 600 x 300 twips. After the read, the next write also lists
// Status and AcceptableKeys, after the pictures.
TEST(GraphicButtonSavedState, WritesWhatDiffersAndReadsNamesInAnyCase) {
  RecordingHost host;
  ScriptedTimer timer;
  GraphicButtonLogic fresh(host, timer);
  PropertyBag bag;
  fresh.WriteProperties(bag);
  std::vector<std::string> names;
  for (const auto& e : bag.Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Pic_Down", "Pic_Focus", "Pic_Normal"}));

  PropertyBag form;
  form.Write("pic_down", Solid(Qt::black));
  form.Write("pic_normal", Solid(Qt::white, 40, 20));
  form.Write("status", int32_t{0});
  form.Write("acceptablekeys", std::string("(13)"));
  fresh.ReadProperties(form);
  EXPECT_EQ(fresh.WidthTwips(), 600);
  EXPECT_EQ(fresh.HeightTwips(), 300);
  EXPECT_EQ(fresh.Status(), GraphicButtonLogic::kStatusNormal);
  EXPECT_EQ(fresh.AcceptableKeys(), "(13)");

  PropertyBag again;
  fresh.WriteProperties(again);
  std::vector<std::string> written;
  for (const auto& e : again.Entries()) written.push_back(e.name);
  EXPECT_EQ(written, (std::vector<std::string>{"Pic_Down", "Pic_Focus", "Pic_Normal", "Status", "AcceptableKeys"}));
}

// ---- the widget, as a person uses it ------------------------------------------------------

QColor FaceColour(MvGraphicButton& button) { return button.grab().toImage().pixelColor(5, 5); }

// The widget's pixel size comes from the normal picture. During the press the grabbed face is the
// down picture, and the signals come in the order MouseDown, MouseUp, Click.
TEST(MvGraphicButtonWidget, MouseClickShowsTheDownFaceAndClicksOnce) {
  MvGraphicButton button;
  button.Pic_Down(Solid(Qt::blue));
  button.Pic_Normal(Solid(Qt::green));
  EXPECT_EQ(button.size(), QSize(20, 10));
  button.show();
  std::vector<std::string> order;
  QObject::connect(&button, &MvGraphicButton::MouseDown, [&](int16_t&, int16_t&, float&, float&) { order.push_back("MouseDown"); });
  QObject::connect(&button, &MvGraphicButton::MouseUp, [&](int16_t&, int16_t&, float&, float&) { order.push_back("MouseUp"); });
  QObject::connect(&button, &MvGraphicButton::Click, [&] { order.push_back("Click"); });

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(FaceColour(button), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(FaceColour(button), QColor(Qt::green));
  EXPECT_EQ(order, (std::vector<std::string>{"MouseDown", "MouseUp", "Click"}));
}

// The moves are sent as events with the left button held, because QTest::mouseMove carries no
// buttons. Once dragged out, the face stays normal even back inside, the release outside raises no
// Click, and a hover still raises MouseMove without changing the face.
TEST(MvGraphicButtonWidget, DragOutShowsNormalAndReleasingOutsideClicksNot) {
  MvGraphicButton button;
  button.Pic_Down(Solid(Qt::blue));
  button.Pic_Normal(Solid(Qt::green));
  button.show();
  QSignalSpy clicks(&button, &MvGraphicButton::Click);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QMouseEvent out(QEvent::MouseMove, QPointF(40, 5), button.mapToGlobal(QPointF(40, 5)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&button, &out);
  EXPECT_EQ(FaceColour(button), QColor(Qt::green));
  QMouseEvent back(QEvent::MouseMove, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&button, &back);
  EXPECT_EQ(FaceColour(button), QColor(Qt::green));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 5));
  EXPECT_EQ(clicks.count(), 0);

  int moves = 0;
  QObject::connect(&button, &MvGraphicButton::MouseMove, [&](int16_t&, int16_t&, float&, float&) { ++moves; });
  QTest::mouseMove(&button, QPoint(8, 4));  // hovering, no button held
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(FaceColour(button), QColor(Qt::green));
}

// By default only Space (32) clicks; adding (13) to AcceptableKeys lets Return click too.
TEST(MvGraphicButtonWidget, SpaceClicksEnterDoesNot) {
  MvGraphicButton button;
  button.Pic_Normal(Solid(Qt::green));
  button.show();
  QSignalSpy clicks(&button, &MvGraphicButton::Click);
  QTest::keyClick(&button, Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 0);
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 1);
  button.AcceptableKeys("(32)(13)");
  QTest::keyClick(&button, Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 2);
}

// Each key is pressed and released through a QKeyEvent and none may click; Space afterwards shows
// that the focused button still clicks.
TEST(MvGraphicButtonWidget, OnlyTheListedKeysClickTheFocusedButton) {
  MvGraphicButton button;
  button.Pic_Normal(Solid(Qt::green));
  button.show();
  button.setFocus();
  QSignalSpy clicks(&button, &MvGraphicButton::Click);
  // Keys the toolkit gives no Windows code: "!" and "@" (Shift with a digit), letters with
  // accents, AltGr.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } keys[] = {{Qt::Key_Exclam, Qt::ShiftModifier, "!"},
              {Qt::Key_At, Qt::ShiftModifier, "@"},
              {Qt::Key_Adiaeresis, Qt::NoModifier, "\u00e4"},
              {Qt::Key_Eacute, Qt::NoModifier, "\u00e9"},
              {Qt::Key_AltGr, Qt::NoModifier, ""}};
  for (const auto& k : keys) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, k.key, k.modifiers, QString::fromUtf8(k.text));
      QApplication::sendEvent(&button, &event);
    }
    EXPECT_EQ(clicks.count(), 0) << k.text;
  }
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 1);
}

// Letters and digits map to their ASCII codes, both Return and keypad Enter map to 13, and a key
// without a mapping gives 0.
TEST(VirtualKeyCodeTest, QtKeysGiveTheWindowsCodes) {
  const std::pair<int, int16_t> cases[] = {{Qt::Key_Space, 32}, {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
                                           {Qt::Key_A, 65},     {Qt::Key_Z, 90},      {Qt::Key_5, 53},
                                           {Qt::Key_F1, 112},   {Qt::Key_Escape, 27}, {Qt::Key_Comma, 188},
                                           {Qt::Key_Down, 40},  {Qt::Key_unknown, 0}};
  for (const auto& [key, code] : cases) EXPECT_EQ(VirtualKeyCode(key), code) << key;
}

// The widget takes ownership of the ScriptedTimer through its constructor, and the reference kept
// here advances it.
TEST(MvGraphicButtonWidget, ScriptedTimerDrivesTheRepeat) {
  auto owned = std::make_unique<ScriptedTimer>();
  ScriptedTimer& timer = *owned;
  MvGraphicButton button(nullptr, std::move(owned));
  button.Pic_Normal(Solid(Qt::green));
  button.RepeatClicks(true);
  button.Interval(100);
  button.show();
  QSignalSpy clicks(&button, &MvGraphicButton::Click);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  timer.Advance(550);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  timer.Advance(1000);
  EXPECT_EQ(clicks.count(), 4);  // 0, 350, 450, 550
}

// With period 0 the Qt timer never ticks. SetEnabled(true) on a running timer must not restart its
// countdown, so after 30 ms the remaining time stays below 100000 - 20.
TEST(QtRepeatTimerTest, ZeroPeriodNeverTicksAndReEnablingKeepsTheCountdown) {
  QtRepeatTimer timer;
  int ticks = 0;
  timer.OnTick([&] { ++ticks; });
  timer.SetInterval(0);
  timer.SetEnabled(true);
  QTest::qWait(30);
  EXPECT_EQ(ticks, 0);

  timer.SetEnabled(false);
  timer.SetInterval(100000);
  timer.SetEnabled(true);
  QTest::qWait(30);
  const int before = timer.RemainingTime();
  timer.SetEnabled(true);
  EXPECT_LE(timer.RemainingTime(), before);
  EXPECT_LT(timer.RemainingTime(), 100000 - 20);
}

// An active window is needed so that the button can hold focus. Step sets Tag to the frame's index
// and shows the frame. Stop puts back the three given pictures and returns the status to Focus, so
// the focus picture shows until focus is lost.
TEST(FaceAnimationTest, StoppingPutsTheFocusPictureBack) {
  const QColor rest(Qt::green), restFocus(Qt::yellow), frameColour(Qt::red);
  MvGraphicButton button;
  button.Pic_Down(Solid(Qt::blue));
  button.Pic_Focus(Solid(restFocus));
  button.Pic_Normal(Solid(rest));
  button.show();
  button.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
  button.setFocus();
  ASSERT_TRUE(button.m_Focus());
  std::vector<Picture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(Solid(i == 1 ? frameColour : QColor(Qt::gray)));
  FaceAnimation animation(frames, {Solid(rest), Solid(Qt::blue), Solid(restFocus)});
  animation.Start(button);
  animation.Step(button);  // Tag "2": frame 1
  EXPECT_EQ(button.Tag, "2");
  // UpdateStatus makes the face pick up the frame that Step just set.
  button.UpdateStatus();
  EXPECT_EQ(FaceColour(button), frameColour);
  animation.Stop(button);
  EXPECT_EQ(button.Status(), GraphicButtonLogic::kStatusFocus);
  EXPECT_EQ(FaceColour(button), restFocus);
  button.clearFocus();
  EXPECT_EQ(FaceColour(button), rest);
}

// Step shows the next frame, starting at 1 and wrapping from the last frame to 0; the red channel
// divided by 100 recovers the frame's index.
TEST(FaceAnimationTest, FramesRunOneToLastThenZero) {
  MvGraphicButton button;
  std::vector<Picture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(Solid(QColor(i * 100, 0, 0)));
  FaceAnimation animation(frames, {});
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    animation.Step(button);
    shown.push_back(button.Pic_Normal().image.pixelColor(0, 0).red() / 100);
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
}

// Both controls are created from their identifier strings, and the dynamic casts check the types
// of the created objects.
TEST(RegisterQuillonWidgetsTest, ControlsAreCreatableByIdentifier) {
  com::ObjectFactory factory;
  RegisterQuillonWidgets(factory);
  EXPECT_NE(std::dynamic_pointer_cast<MvGraphicButton>(factory.Create("quillonwidgets.mvgraphicbutton")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MvShapeProgress>(factory.Create(kProgIdMvShapeProgress)), nullptr);
}

}  // namespace
}  // namespace widgets
