// MvShapeProgress: a horizontal progress bar drawn as two shapes, a white frame and a fill
// that grows from the left with Value over Minimum..Maximum. A Value set repaints the fill at
// once, so the bar moves while long work runs on the window's thread.
#pragma once

#include <QWidget>
#include <cstdint>

#include "controls/ShapeProgressLogic.h"
#include "platform/com/ObjectFactory.h"

namespace widgets {

inline constexpr const char* kProgIdMvShapeProgress = "QuillonWidgets.MvShapeProgress";

class MvShapeProgress : public QWidget, public com::Object {
  Q_OBJECT

 public:
  // A new bar: range 0..100, value 0, 5850 x 390 twips.
  explicit MvShapeProgress(QWidget* parent = nullptr);
  ~MvShapeProgress() override;

  int32_t Color() const { return logic_.Color(); }
  void Color(int32_t value);
  int32_t Value() const { return logic_.Value(); }
  // Clamps, sizes the fill and repaints it at once; error 6 beyond 16 bits changes nothing.
  void Value(int32_t value);
  int16_t Shape() const { return logic_.Shape(); }
  void Shape(int16_t& value);  // by reference, as the control's interface takes it
  void Shape(int16_t&& value) { Shape(value); }
  int16_t Maximum() const { return logic_.Maximum(); }
  void Maximum(int16_t value) { logic_.Maximum(value); }
  int16_t Minimum() const { return logic_.Minimum(); }
  void Minimum(int16_t value) { logic_.Minimum(value); }

  const ShapeProgressLogic& Logic() {
    SyncSize();
    return logic_;
  }
  QSize sizeHint() const override;

 signals:
  // Part of the control's event interface; the bar never raises it.
  void ProgressChanged(int16_t Progress, int32_t TotalPercent);
  void ShapeChanged(int16_t Shape);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SyncSize();
  ShapeProgressLogic logic_;
  QSize syncedSize_;
};

}  // namespace widgets
