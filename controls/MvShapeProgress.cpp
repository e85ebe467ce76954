#include "controls/MvShapeProgress.h"

#include <QPainter>
#include <QResizeEvent>

#include "controls/Twips.h"

namespace widgets {

namespace {

QColor FromBgr(int32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

constexpr double kCornerTwips = 60.0;  // radius of the rounded-rectangle shape kind

}  // namespace

MvShapeProgress::MvShapeProgress(QWidget* parent) : QWidget(parent) {
  resize(TwipsToPixels(ShapeProgressLogic::kNewWidthTwips, DpiX(*this)),
         TwipsToPixels(ShapeProgressLogic::kNewHeightTwips, DpiY(*this)));
  SyncSize();
}

MvShapeProgress::~MvShapeProgress() = default;

QSize MvShapeProgress::sizeHint() const {
  return {TwipsToPixels(logic_.WidthTwips(), DpiX(*this)), TwipsToPixels(logic_.HeightTwips(), DpiY(*this))};
}

void MvShapeProgress::Color(int32_t value) {
  logic_.Color(value);
  repaint(ToPixels(logic_.Fill(), *this));
}

// Only the fill's area is repainted, at once, so the bar moves while the caller keeps the
// thread busy.
void MvShapeProgress::Value(int32_t value) {
  SyncSize();
  const QRect before = ToPixels(logic_.Fill(), *this);
  logic_.Value(value);
  repaint(before.united(ToPixels(logic_.Fill(), *this)));
}

void MvShapeProgress::Shape(int16_t& value) {
  logic_.Shape(value);
  update();
  emit ShapeChanged(value);
}

void MvShapeProgress::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SyncSize();
  update();
}

// A hidden widget hears of its new size only when shown; the bar takes it at once, so that
// Value sets before the first show use the size the window gave it.
void MvShapeProgress::SyncSize() {
  if (size() == syncedSize_) return;
  int32_t w = static_cast<int32_t>(std::lround(PixelsToTwips(width(), DpiX(*this))));
  int32_t h = static_cast<int32_t>(std::lround(PixelsToTwips(height(), DpiY(*this))));
  if (logic_.Resize(w, h)) resize(TwipsToPixels(w, DpiX(*this)), TwipsToPixels(h, DpiY(*this)));
  syncedSize_ = size();
}

void MvShapeProgress::paintEvent(QPaintEvent*) {
  SyncSize();
  QPainter painter(this);
  painter.fillRect(rect(), FromBgr(logic_.BackColor()));
  const bool rounded = logic_.FrameShape() == ShapeProgressLogic::kRoundedRectangle;
  const double radius = rounded ? kCornerTwips * DpiX(*this) / kTwipsPerInch : 0.0;
  painter.setPen(Qt::NoPen);
  if (rounded) painter.setRenderHint(QPainter::Antialiasing);
  auto draw = [&](const TwipsRect& shape, int32_t color) {
    const QRect r = ToPixels(shape, *this);
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.setBrush(FromBgr(color));
    if (rounded) {
      painter.drawRoundedRect(r, radius, radius);
    } else {
      painter.drawRect(r);
    }
  };
  draw(logic_.Frame(), ShapeProgressLogic::kFrameColor);
  draw(logic_.Fill(), logic_.FillColor());
}

}  // namespace widgets
