// frmHelpAbout ("Quillon Zodi"): the product's name with the interface's version in a
// tooltip, a legal notice, the online help, and a credits panel beyond the right edge that
// Alt and a right-click on the background bring into view. Modal; "&OK" or the title bar
// closes it.
//
// The behaviour lives in HelpAboutLogic; this class turns events into calls.
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <functional>

#include "ui/HelpAboutLogic.h"

class QPushButton;

namespace desk {

// A label that reports mouse presses on itself (and keeps them from its window).
class PressLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  std::function<void(PressButton, PressKeys)> pressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class frmHelpAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmHelpAbout(QWidget* owner = nullptr, HelpAboutLogic::Opener opener = {});
  ~frmHelpAbout() override;

  HelpAboutLogic& Logic() { return logic_; }

  QLabel* lblVersion = nullptr;
  QLabel* Label1 = nullptr;  // the legal notice
  QLabel* Label2 = nullptr;  // "Warning:"
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdOnline = nullptr;
  PressLabel* Label4 = nullptr;   // the second credit line
  PressLabel* Label10 = nullptr;  // the panel's heading
  std::array<QLabel*, 8> credits{};  // the panel, from the top

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void BuildControls();
  void ShowWidth();
  void ShowCredits();

  HelpAboutLogic logic_;
};

}  // namespace desk
