// frmOptions ("Set User Preferences"): navigation arrows and slide counter on or off, their
// colour and corner, the default fly-in direction and the JPEG quality, with a preview of
// slide 1. Modal; OK writes the settings, Cancel and the title bar's close write nothing.
//
// The behaviour lives in OptionsLogic; this class turns clicks into calls and the logic's
// state into pixels.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <utility>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/OptionsLogic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace desk {

// The preview's arrows: a left and a right triangle in the shapes of the built-in symbol
// font's "3" and "4", one em each, at the font size given.
class NavArrowsLabel : public QWidget {
  Q_OBJECT

 public:
  explicit NavArrowsLabel(QWidget* parent = nullptr);
  void SetColor(int32_t bgr);
  int32_t Color() const { return color_; }
  void SetPointSize(double points);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t color_ = 0;
  double points_ = 14;
};

class frmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit frmOptions(QWidget* owner = nullptr);
  ~frmOptions() override;

  // Shows the colour dialog over `parent`, starting at `initial` (0x00BBGGRR); returns the
  // chosen colour, or nothing when the user cancelled. Replaceable (tests answer it without
  // a screen); an empty function restores the standard dialog. Returns the one set before.
  using ColorChooser = std::function<std::optional<int32_t>(QWidget* parent, int32_t initial)>;
  static ColorChooser SetColorChooser(ColorChooser chooser);

  OptionsLogic& Logic() { return logic_; }

  // ---- controls ----------------------------------------------------------------------------
  QLabel* picSlide = nullptr;
  QLabel* lblSlideCounter = nullptr;
  NavArrowsLabel* lblNavButtons = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* chkNavButtons = nullptr;
  QCheckBox* chkSlideCounter = nullptr;
  QPushButton* btnSelectColor = nullptr;
  QGroupBox* fraJPG_Quality = nullptr;
  QSlider* sldJPG_Quality = nullptr;
  QLabel* lblJPG_Quality = nullptr;
  QGroupBox* fraNavPosition = nullptr;
  QRadioButton* optLeftTop = nullptr;
  QRadioButton* optRightTop = nullptr;
  QRadioButton* optLeftBottom = nullptr;
  QRadioButton* optRightBottom = nullptr;
  QGroupBox* fraFlyDefault = nullptr;
  QRadioButton* optLeft = nullptr;
  QRadioButton* optRight = nullptr;
  QRadioButton* optBottom = nullptr;
  QRadioButton* optTop = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ShowState();
  void ShowColors();
  void ShowPreviewPlaces();
  void CornerClicked(int16_t corner, bool checked);
  // The option buttons with their codes.
  std::array<std::pair<QRadioButton*, int16_t>, 4> CornerOptions() const;
  std::array<std::pair<QRadioButton*, int16_t>, 4> FlyOptions() const;

  OptionsLogic logic_;
};

}  // namespace desk
