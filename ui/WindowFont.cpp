/*
 * Sizes the interface's windows to fit their text. WindowFont gives the shared font. FitToText
 * widens a label, push button, check box, radio button or group box that is narrower than its
 * text, growing it away from its alignment, and makes a word-wrapped label taller. FitAllToText
 * applies this to every child of a window, while FitRightColumn, FitColumns and FitBefore line up
 * label and field pairs with a 4-pixel gap. ElidingLabel cuts its text in the middle to fit and
 * shows the whole text as a tool tip only when it has cut it.
 */
#include "ui/WindowFont.h"

#include <QAbstractButton>
#include <QCursor>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolTip>
#include <algorithm>

namespace desk {

namespace {

constexpr int kGapPixels = 4;  // between a label and the field it names

// The text without its mnemonic marks ("&OK" -> "OK", "&&" -> "&").
QString Plain(const QString& text) {
  QString plain;
  for (int i = 0; i < text.size(); ++i) {
    // Each "&" is dropped and the character after it kept, so "&OK" gives "OK" and "&&" gives "&";
    // a lone "&" at the end is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

int TextWidth(const QWidget* control, const QString& text) {
  return control->fontMetrics().horizontalAdvance(Plain(text));
}

// The width the control needs for its text, or 0 when it shows none.
int NeededWidth(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    // ElidingLabel gives 0, so it is never widened, and wrapped labels are only made taller by
    // FitToText. The width counts the text, the contents margins on both sides, the margin twice
    // and the indent, where a negative indent counts as 0.
    if (label->text().isEmpty() || label->wordWrap() || dynamic_cast<ElidingLabel*>(label)) return 0;
    const QMargins m = label->contentsMargins();
    return TextWidth(label, label->text()) + m.left() + m.right() + 2 * label->margin() +
           std::max(0, label->indent());
  }
  if (auto* push = qobject_cast<QPushButton*>(control)) {
    if (push->text().isEmpty()) return 0;
    const QStyle* style = push->style();
    // A push button needs its text plus twice the sum of the style's button margin and frame
    // width.
    return TextWidth(push, push->text()) +
           2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push));
  }
  if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
    // The size hint of a check box or radio button includes its indicator as well as its text.
    return static_cast<QAbstractButton*>(control)->text().isEmpty() ? 0 : control->sizeHint().width();
  }
  if (auto* frame = qobject_cast<QGroupBox*>(control)) {
    if (frame->title().isEmpty()) return 0;
    // The style places the title inside the frame's border: widen the frame until the title's
    // place holds the whole title and ends inside the frame.
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    option.textAlignment = frame->alignment();
    // Blanks at the ends of the title show nothing.
    const int text = TextWidth(frame, frame->title().trimmed());
    // Tries one pixel at a time, from the current width up to the current width plus twice the
    // title's width, and returns the first width at which the style's title place holds the whole
    // title and ends inside the frame; if none does, the current width comes back and nothing
    // changes.
    for (int width = frame->width(); width < frame->width() + 2 * text; ++width) {
      option.rect = QRect(0, 0, width, frame->height());
      const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
      if (title.width() >= text && title.right() < width) return width;
    }
    return frame->width();
  }
  return 0;
}

Qt::Alignment HorizontalAlignment(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->alignment() & Qt::AlignHorizontal_Mask;
  return Qt::AlignLeft;
}

}  // namespace

QFont WindowFont(double points, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void UseWindowFont(QWidget& window) { window.setFont(WindowFont()); }

void FitToText(QWidget* control) {
  // A wrapped label keeps its width and only grows downward; it never shrinks.
  if (auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap() && !label->text().isEmpty()) {
    const int height = label->heightForWidth(label->width());
    if (height > label->height()) label->resize(label->width(), height);
    return;
  }
  const int needed = NeededWidth(control);
  const int extra = needed - control->width();
  // A control that is already wide enough is never narrowed.
  if (extra <= 0) return;
  QRect place = control->geometry();
  const Qt::Alignment align = HorizontalAlignment(control);
  // E.g. a centred control 9 pixels short moves its left edge 4 pixels left and its right edge 5
  // pixels right.
  if (align & Qt::AlignRight) {
    place.setLeft(place.left() - extra);
  } else if (align & Qt::AlignHCenter) {
    place.setLeft(place.left() - extra / 2);
    place.setRight(place.right() + (extra - extra / 2));
  } else {
    place.setRight(place.right() + extra);
  }
  control->setGeometry(place);
}

void FitAllToText(QWidget& window) {
  for (QWidget* control : window.findChildren<QWidget*>()) FitToText(control);
}

int FitRightColumn(std::initializer_list<std::pair<QWidget*, QWidget*>> rows) {
  int column = 0;
  for (const auto& [left, right] : rows) {
    // E.g. labels at x=10 with hints of 80 and 95, and fields at x=100, give max(100, 94, 109) =
    // 109.
    column = std::max({column, right->x(), left->x() + left->sizeHint().width() + kGapPixels});
  }
  // The column is at least every right-hand widget's x, so these widgets only ever move right.
  for (const auto& [left, right] : rows) right->move(column, right->y());
  return column;
}

void FitColumns(QWidget* frame, std::initializer_list<std::pair<QWidget*, QWidget*>> rows) {
  const int column = FitRightColumn(rows);
  int end = 0;
  for (const auto& row : rows) end = std::max(end, column + row.second->sizeHint().width());
  // As far from the frame's right edge as the left column is from its left edge.
  int margin = 0;
  for (const auto& row : rows) margin = std::max(margin, row.first->x());
  // The margin is the largest left x. E.g. column 109, a field hint of 120 and a left x of 10 need
  // a width of 239; the frame only ever grows.
  if (end + margin > frame->width()) frame->resize(end + margin, frame->height());
}

void FitBefore(QLabel* label, const QWidget* field) {
  label->adjustSize();
  // When the label's natural width is more than the room between it and the gap before the field,
  // it moves left so that its right end sits exactly at the gap.
  const int room = field->x() - kGapPixels - label->x();
  if (label->width() > room) label->move(field->x() - kGapPixels - label->width(), label->y());
}

QString ElidingLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  // Draws the elided text itself instead of QLabel's full text; TextSingleLine keeps it on one
  // line.
  painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

bool ElidingLabel::event(QEvent* event) {
  // Returning true takes the tool tip event; when the text isn't cut, QLabel handles it as usual.
  if (event->type() == QEvent::ToolTip && ShownText() != text()) {
    QToolTip::showText(QCursor::pos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}

}  // namespace desk
