// Every window as a person reads it (offscreen): each text a control can show fits the control in
// the font the window really uses, no control covers another's text or stands across the border
// of its frame, no line stops under a control, and every window uses a font of the metrics its
// layout was drawn for.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "controls/tests/XScreen.h"
#include "engine/facade/Enums.h"
#include "platform/ppt/Application.h"
#include "ui/CommonDialog.h"
#include "ui/DialogTwips.h"
#include "ui/HiddenSettingsLogic.h"
#include "ui/SaveMovie.h"
#include "ui/WindowFont.h"
#include "ui/frmHelpAbout.h"
#include "ui/frmHiddenSettings.h"
#include "ui/frmMain2.h"
#include "ui/frmMain2Logic.h"
#include "ui/frmMsgBox.h"
#include "ui/frmOptions.h"
#include "ui/frmViewerLogic.h"
#include "ui/tests/DialogTestSupport.h"
#include "ui/tests/SessionTestSupport.h"

using namespace desk;

namespace {

QString Plain(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove('&');
  text.replace('\x01', '&');
  return text;
}

std::string Place(const QRect& r) {
  return std::to_string(r.left()) + ", " + std::to_string(r.top()) + " to " + std::to_string(r.right()) + ", " +
         std::to_string(r.bottom());
}

std::string Name(const QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  if (auto* frame = qobject_cast<const QGroupBox*>(w)) text = frame->title();
  return "\"" + text.toStdString() + "\" (" + w->metaObject()->className() + ")";
}

// The room the control's style gives its text, and the text's width in the control's font;
// nothing for a control that shows no text.
std::optional<std::pair<QRect, QSize>> TextRoom(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* eliding = dynamic_cast<ElidingLabel*>(w)) {
    if (eliding->text().isEmpty()) return std::nullopt;
    return std::make_pair(eliding->contentsRect(), QSize(fm.horizontalAdvance(eliding->ShownText()), fm.height()));
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return std::nullopt;
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
      return std::make_pair(room, QSize(needed.width(), needed.height()));
    }
    return std::make_pair(room, QSize(fm.horizontalAdvance(label->text()), 0));
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button->text().isEmpty()) return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
    return std::make_pair(button->style()->subElementRect(contents, &option, button),
                          QSize(fm.horizontalAdvance(Plain(button->text())), 0));
  }
  if (auto* frame = qobject_cast<QGroupBox*>(w)) {
    if (frame->title().isEmpty()) return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = frame->alignment();
    const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    // Blanks at the title's ends show nothing.
    return std::make_pair(title.intersected(frame->rect()), QSize(fm.horizontalAdvance(frame->title().trimmed()), 0));
  }
  return std::nullopt;
}

// Where a label's text is inked, in its parent's coordinates: its lines as the label aligns
// them, from the top of the first line's letters to the bottom of the last line's.
std::optional<QRect> LabelInk(const QLabel* label) {
  if (label->text().isEmpty() || !label->pixmap().isNull()) return std::nullopt;
  const QFontMetrics fm = label->fontMetrics();
  const QRect room = label->contentsRect();
  const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  auto* eliding = dynamic_cast<const ElidingLabel*>(label);
  const QString text = eliding ? eliding->ShownText() : label->text();
  QRect lines = fm.boundingRect(room, flags, text);
  const QRect letters = fm.tightBoundingRect(text);
  lines.setTop(lines.top() + fm.ascent() + letters.top());
  lines.setBottom(lines.bottom() - fm.descent() + std::max(0, letters.bottom()));
  return lines.translated(label->pos());
}

// Where a check box or option button is inked, in its parent's coordinates: its mark, and its
// text's letters where the style draws them (after the mark, across the middle of its place).
QRegion ButtonInk(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const bool check = qobject_cast<const QCheckBox*>(button) != nullptr;
  const QStyle* style = button->style();
  const QRect mark =
      style->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
  const QRect room =
      style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
  const QFontMetrics fm = button->fontMetrics();
  const QString text = Plain(button->text());
  const QRect line = fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, text);
  const QRect letters = fm.tightBoundingRect(text);
  const QRect ink(line.left() + letters.left(), line.top() + fm.ascent() + letters.top(), letters.width(),
                  letters.height());
  return QRegion(mark).united(ink).translated(button->pos());
}

// Where the control's text is: a label's letters, a check box's mark and text, another
// control's whole place.
QRegion Ink(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w); label && label->pixmap().isNull()) {
    return LabelInk(label).value_or(QRect());
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    return ButtonInk(static_cast<const QAbstractButton*>(w));
  }
  return w->geometry();
}

// What covers a sibling's text: an opaque control's whole place, a transparent one's ink.
QRegion Covering(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w); label && label->autoFillBackground()) return w->geometry();
  return Ink(w);
}

// The room a frame gives its controls: inside its border and below its title, as its style
// draws them.
QRect FrameInside(const QGroupBox* frame) {
  QStyleOptionGroupBox option;
  option.initFrom(frame);
  option.text = frame->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxContents;
  if (!frame->title().isEmpty()) option.subControls |= QStyle::SC_GroupBoxLabel;
  option.textAlignment = frame->alignment();
  if (frame->isFlat()) option.features |= QStyleOptionFrame::Flat;
  return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, frame);
}

// A dividing line, drawn beneath the controls, which it shows through.
bool IsLine(const QWidget* w) {
  auto* frame = qobject_cast<const QFrame*>(w);
  return frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}

// True when a line begins or ends inside `place`: a line that stops under a control looks like a
// stray stroke of it, where one that passes a control's empty margin divides.
bool EndsIn(const QWidget* line, const QRect& place) {
  const QRect r = line->geometry();
  const bool across = static_cast<const QFrame*>(line)->frameShape() == QFrame::HLine;
  const QPoint first = across ? QPoint(r.left(), r.center().y()) : QPoint(r.center().x(), r.top());
  const QPoint last = across ? QPoint(r.right(), r.center().y()) : QPoint(r.center().x(), r.bottom());
  return place.contains(first) || place.contains(last);
}

bool ShownIn(const QWidget* w, const QWidget* window) {
  for (const QWidget* at = w; at && at != window; at = at->parentWidget()) {
    if (at->isHidden()) return false;
  }
  return true;
}

// True for a parent whose children are the window's own controls (the window, a frame, a plain
// panel), not the parts of another control.
bool HoldsControls(const QWidget* parent, const QWidget* window) {
  return parent == window || qobject_cast<const QGroupBox*>(parent) != nullptr ||
         parent->metaObject() == &QWidget::staticMetaObject;
}

// What a person would find cut off in the window as it is now: a text wider (or, wrapped,
// taller) than the room its control gives it, a control that runs out of its parent, a
// control in a frame that crosses the frame's border or title, a line that ends under a
// control, and any two sibling controls of which one covers the other's text or place,
// whichever of the two is drawn on top. `overlapsAllowed` names controls whose overlap the
// layout means (a caption in front of a text that leaves it room).
std::vector<std::string> CutTexts(QWidget& window, const std::set<const QWidget*>& overlapsAllowed = {}) {
  std::vector<std::string> cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!ShownIn(w, &window)) continue;
    const QWidget* parent = w->parentWidget();
    // A control that lies wholly outside its parent (the about box's credits while narrow) is
    // not shown at all.
    if (!parent->rect().intersects(w->geometry())) continue;
    if (const auto room = TextRoom(w)) {
      const auto [rect, needed] = *room;
      if (needed.width() > rect.width() || needed.height() > rect.height()) {
        cut.push_back(Name(w) + " needs " + std::to_string(needed.width()) + " x " +
                      std::to_string(needed.height()) + " px, has " + std::to_string(rect.width()) + " x " +
                      std::to_string(rect.height()));
      }
      if (!parent->rect().contains(Ink(w).boundingRect())) cut.push_back(Name(w) + " runs out of its parent");
    }
    if (w->isWindow() || !HoldsControls(parent, &window) || overlapsAllowed.count(w)) continue;
    if (auto* frame = qobject_cast<const QGroupBox*>(parent)) {
      const QRect inside = FrameInside(frame);
      if (!inside.contains(w->geometry())) {
        cut.push_back(Name(w) + " crosses the edge of its frame " + Name(frame) + ": at " + Place(w->geometry()) +
                      ", the frame holds " + Place(inside));
      }
    }
    for (QObject* sibling : parent->children()) {
      auto* other = qobject_cast<QWidget*>(sibling);
      if (!other || other == w || other->isWindow() || other->isHidden() || overlapsAllowed.count(other)) continue;
      if (Covering(other).intersects(Ink(w))) cut.push_back(Name(w) + " is covered by " + Name(other));
      if (IsLine(other) && !IsLine(w) && EndsIn(other, w->geometry())) {
        cut.push_back(Name(w) + " at " + Place(w->geometry()) + " has a line ending under it, at " +
                      Place(other->geometry()));
      }
    }
  }
  return cut;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += "\n  " + line;
  return all;
}

#define EXPECT_NOTHING_CUT(...)                                  \
  do {                                                           \
    const auto cut = CutTexts(__VA_ARGS__);                      \
    EXPECT_TRUE(cut.empty()) << "cut off:" << Joined(cut);       \
  } while (0)

void ExpectTheWindowsFont(const QWidget& window) {
  const QString family = QFontInfo(window.font()).family();
  EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
}

class Fit : public dialog_tests::DialogTest {
 protected:
  void TearDown() override {
    frmMsgBox::SetShowHook({});
    ppt::Application::ResetRunning();
    DialogTest::TearDown();
  }
};

TEST_F(Fit, TheMainWindowShowsEveryPhaseCounterAndNameWhole) {
  session_tests::RegisterSessionObjects();
  session_tests::OpenFixtureAsActive(folder, "basic.pptx");
  frmMsgBox::SetShowHook([](frmMsgBox& box) { QTest::mouseClick(box.cmdOne, Qt::LeftButton); });
  frmMain2 window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ExpectTheWindowsFont(window);
  EXPECT_NOTHING_CUT(window);

  // Every status the engine raises, with the largest numbers a conversion shows.
  frmMain2Logic& logic = window.Logic();
  std::set<std::string> phases;
  for (int32_t code = core::SM_BEGIN_CONVERSION; code <= core::SM_CANCEL_GRACEFULLY; ++code) {
    if (code == core::SM_CONVERSION_ABEND) continue;  // its notice, then the cancelled display below
    logic.StatusMsg(code, 999, 999);
    phases.insert(window.lblPercentComplete->text().toStdString());
    SCOPED_TRACE("status " + std::to_string(code) + ": " + window.lblPercentComplete->text().toStdString());
    EXPECT_NOTHING_CUT(window);
  }
  EXPECT_GE(phases.size(), 10u);  // each phase text of the table was shown
  logic.ShowConversionCancelled();
  EXPECT_NOTHING_CUT(window);
  for (const char* percent : {"1", "37", ""}) {  // 99%, 63%, and 100% when the size is unknown
    logic.ShowSizeReduction(percent);
    EXPECT_NOTHING_CUT(window);
  }

  // A name of any length shows whole or shortened in the middle, whole in the caption.
  const QString longName = QStringLiteral("Quarterly review of the northern region sales figures, "
                                          "with the forecast for the year after next.pptx");
  window.txtPresentationName->setText(longName);
  EXPECT_NOTHING_CUT(window);
  auto* name = dynamic_cast<ElidingLabel*>(window.txtPresentationName);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->ShownText().endsWith(QStringLiteral("next.pptx"))) << name->ShownText().toStdString();
  EXPECT_EQ(window.txtPresentationName->text(), longName);
}

TEST_F(Fit, TheOptionsDialogInEveryCorner) {
  gv_INCLUDE_NAV_BUTTONS = true;
  gv_INCLUDE_SLIDE_COUNTER = true;
  gv_JPG_QUALITY = 100;
  frmOptions dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectTheWindowsFont(dialog);
  for (QRadioButton* corner : {dialog.optLeftTop, dialog.optRightTop, dialog.optLeftBottom, dialog.optRightBottom}) {
    corner->click();
    SCOPED_TRACE(corner->text().toStdString());
    // The counter and the arrows are drawn over the slide's picture.
    EXPECT_NOTHING_CUT(dialog, {dialog.picSlide});
  }
}

TEST_F(Fit, TheHiddenSettingsDialog) {
  gv_WINDOWS_TEMP_PATH = "/tmp/quillon-test/";
  frmHiddenSettings dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectTheWindowsFont(dialog);
  EXPECT_NOTHING_CUT(dialog);
}

TEST_F(Fit, TheAboutBoxNarrowAndWideWithBothHeadings) {
  frmHelpAbout about(nullptr, [](const std::string&) {});
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  ExpectTheWindowsFont(about);
  // "Warning:" stands in front of the notice, whose first line begins with blanks for it.
  const std::set<const QWidget*> caption = {about.Label2};
  const QString notice = about.Label1->text();
  const qsizetype blanks = notice.size() - notice.trimmed().size();
  EXPECT_GE(about.Label1->x() + about.Label1->fontMetrics().horizontalAdvance(notice.left(blanks)),
            about.Label2->x() + about.Label2->fontMetrics().horizontalAdvance(about.Label2->text()));
  EXPECT_NOTHING_CUT(about, caption);
  QTest::mousePress(&about, Qt::RightButton, Qt::AltModifier, QPoint(5, about.height() - 5));
  ASSERT_GT(about.width(), TwipsToPixels(HelpAboutLogic::kClientWidth, &about));
  EXPECT_NOTHING_CUT(about, caption);
  QTest::mousePress(about.Label10, Qt::RightButton, Qt::AltModifier, QPoint(2, 2));
  ASSERT_EQ(about.Label10->text(), "Our Incredible Support Staff - Thanks!!");
  EXPECT_NOTHING_CUT(about, caption);
}

TEST_F(Fit, TheMessageBoxWithEveryTextTheWindowsGiveIt) {
  struct Case {
    std::string text;
    int32_t size;
    int32_t buttons;
  };
  std::vector<Case> cases = {
      {"Program has detected an error. Hit OK to cancel conversion.", Normal, 0},
      {kConversionFailedForSaving, Normal, 0},
      {kNoConvertedFile, Normal, 0},
      {kNothingToSave, Normal, 0},
      {kNothingToPackage, Normal, 0},
      {kConversionFailedForViewing, Normal, 0},
      {kNothingSavedUnseenDialog, Normal, 0},
      {"This presentation will produce a Flash movie which exceeds the maximum movie frames allowed. Either "
       "presentation size or frame rate of Flash movie must be reduced. \r\n\r\nWhen you click <OK>, conversion "
       "will terminate.",
       Audio, 0},
  };
  for (int32_t code = core::EM_PRESENTATION_MISSING; code <= core::EM_USER_CANCEL; ++code) {
    if (auto text = frmMain2Logic::ErrorText(code, "Error in it_InitialConversionTasks() - a step failed")) {
      cases.push_back({*text, Normal, 0});
    }
  }
  for (const Case& c : cases) {
    frmMsgBox box;
    box.MsgSize(c.size);
    box.Buttons(c.buttons);
    box.lblMessage->setText(QString::fromStdString(c.text));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    SCOPED_TRACE(c.text);
    ExpectTheWindowsFont(box);
    // The logo and the buttons beside it share the row under the message.
    EXPECT_NOTHING_CUT(box, {box.Picture1});
    box.cmdOne->click();
  }
}

// The same windows on a real X screen, in the fonts and style the screen gives them.
TEST(FitXScreen, RunsTheFitTestsOnTheXScreen) {
  if (widgets::testing::OnXScreen()) GTEST_SKIP() << "already on the X screen";
  const int status = widgets::testing::RunOnXScreen("Fit.*");
  if (status == -1) GTEST_SKIP() << "Xvfb could not be started";
  EXPECT_EQ(status, 0);
}

}  // namespace
