// The font the windows are drawn in, and controls that fit their texts.
//
// The windows' places and sizes in twips were laid out for a small dialog font of Arial's
// metrics (8 points in the dialogs; the main window's labels name Arial and their sizes). The
// toolkit's default font here is wider, so every window takes a font of those metrics: Arial
// where it is installed, else Liberation Sans, which has Arial's widths. A control whose text
// still runs wider than its place in that font grows until it fits: to the right when its text
// starts at the left, to the left when the text ends at the right, both ways when centred.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <initializer_list>
#include <utility>

class QWidget;

namespace desk {

// The windows' font: Arial's metrics at the given size.
QFont WindowFont(double points = 8, bool bold = false);

// Gives the window (and so every control in it that doesn't set its own) the windows' font.
void UseWindowFont(QWidget& window);

// Grows a label, button, check box, option button or frame so its text fits: a word-wrapped
// label grows downwards, the others across as their alignment says. Never shrinks.
void FitToText(QWidget* control);
// FitToText for every control of the window.
void FitAllToText(QWidget& window);

// A label that stands left of its field: sized to its text and, where the text would reach
// the field, moved left so that it ends a little before it.
void FitBefore(QLabel* label, const QWidget* field);

// Controls in two columns: the left ones keep their places, and the right column moves right,
// as one, where a text of the left one would reach it. Returns the column's left edge.
int FitRightColumn(std::initializer_list<std::pair<QWidget*, QWidget*>> rows);
// FitRightColumn inside a frame, which widens to hold the right column.
void FitColumns(QWidget* frame, std::initializer_list<std::pair<QWidget*, QWidget*>> rows);

// A label for a text of any length (a file name): what doesn't fit is left out in the middle
// ("Quarterly…review.pptx") and the whole text is its tooltip; text() keeps the whole text.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The text as it is drawn.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace desk
