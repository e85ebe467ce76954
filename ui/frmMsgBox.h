// frmMsgBox: the interface's own modal message box. One text, in one of two sizes (Normal, or
// the taller Audio box for questions), with one button ("OK") or two ("OK" and "Cancel"). The
// answer stays readable after the box has closed. It closes only through its buttons: the
// title-bar close, Alt+F4 and Escape are refused.
//
//   frmMsgBox box;
//   box.MsgSize(desk::Audio);  box.Buttons(1);
//   box.lblMessage->setText(QString::fromStdString(text));
//   box.Show(owner);           // modal; returns when a button closed the box
//   if (box.UserResponse() == desk::UserOK) ...
//
// MsgBoxLogic holds the settings and the layout in twips; the dialog draws it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

#include "controls/Twips.h"
#include "engine/facade/Enums.h"

class QLabel;
class QPushButton;

namespace desk {

enum eMsgSize : int32_t { Normal = 0, Audio = 1 };

using core::eUserResponse;
using core::UserCancel;
using core::UserNo;
using core::UserOK;
using core::UserUnset;
using core::UserYes;

// The text of the refusal shown when the box is closed other than by a button.
inline constexpr const char* kMsgBoxCloseRefusal = "Please click one of the command  buttons to close this box";

// Places and sizes in twips (left, top, width, height).
using MsgBoxRect = widgets::TwipsRect;

class MsgBoxLogic {
 public:
  static constexpr int32_t kClientWidth = 6675;
  static constexpr int32_t kNormalClientHeight = 2370;
  static constexpr int32_t kAudioClientHeight = 3525;
  static constexpr int32_t kNormalMessageHeight = 1245;
  static constexpr int32_t kAudioMessageHeight = 2500;

  int32_t MsgSize() const { return MsgSize_; }
  void MsgSize(int32_t value) { MsgSize_ = value; }
  int32_t Buttons() const { return Buttons_; }
  void Buttons(int32_t value) { Buttons_ = value; }
  int32_t UserResponse() const { return UserResponse_; }
  void UserResponse(int32_t value) { UserResponse_ = value; }

  // Each activation: the size, then the buttons.
  void Activate() {
    ApplyMsgSize();
    ApplyButtons();
  }
  void ApplyMsgSize();
  void ApplyButtons();
  void cmdOne_Click();  // UserOK for a one- or two-button box
  void cmdTwo_Click();  // UserCancel for a two-button box

  // The layout as it stands.
  int32_t ClientHeight() const { return clientHeight_; }
  const MsgBoxRect& lblMessage() const { return lblMessage_; }
  const MsgBoxRect& cmdOne() const { return cmdOne_; }
  const MsgBoxRect& cmdTwo() const { return cmdTwo_; }
  const MsgBoxRect& Picture1() const { return Picture1_; }
  const MsgBoxRect& Image1() const { return Image1_; }
  bool cmdOneVisible() const { return cmdOneVisible_; }
  bool cmdTwoVisible() const { return cmdTwoVisible_; }
  const char* cmdOneText() const { return cmdOneText_; }
  const char* cmdTwoText() const { return cmdTwoText_; }

 private:
  int32_t MsgSize_ = Normal;
  int32_t Buttons_ = 0;
  int32_t UserResponse_ = UserUnset;
  int32_t clientHeight_ = kNormalClientHeight;
  MsgBoxRect lblMessage_{660, 135, 5910, 1245};
  MsgBoxRect cmdOne_{660, 1725, 1260, 315};
  MsgBoxRect cmdTwo_{660, 1410, 1260, 315};
  MsgBoxRect Picture1_{2070, 1545, 4530, 675};
  MsgBoxRect Image1_{90, 150, 480, 480};
  bool cmdOneVisible_ = true;
  bool cmdTwoVisible_ = false;
  const char* cmdOneText_ = "";
  const char* cmdTwoText_ = "";
};

class frmMsgBox : public QDialog {
  Q_OBJECT

 public:
  explicit frmMsgBox(QWidget* parent = nullptr);
  ~frmMsgBox() override;

  int32_t MsgSize() const { return logic_.MsgSize(); }
  void MsgSize(int32_t value) { logic_.MsgSize(value); }
  int32_t Buttons() const { return logic_.Buttons(); }
  void Buttons(int32_t value) { logic_.Buttons(value); }
  int32_t UserResponse() const { return logic_.UserResponse(); }
  void UserResponse(int32_t value) { logic_.UserResponse(value); }

  // Shows the box modally, centred on the screen of `owner` (the primary one without), and
  // returns UserResponse once a
  // button has closed it. With a show hook set (tests), the hook runs instead of the user.
  int32_t Show(QWidget* owner = nullptr);

  // Runs in place of the user while set: it gets the laid-out box, shown, and presses a
  // button (cmdOne->click()). An empty function removes it; returns the one set before.
  using ShowHook = std::function<void(frmMsgBox&)>;
  static ShowHook SetShowHook(ShowHook hook);

  // Shows `text` in a new box and returns the answer.
  static int32_t ShowMessage(const QString& text, int32_t size = Normal, int32_t buttons = 0,
                             QWidget* owner = nullptr);

  const MsgBoxLogic& Logic() const { return logic_; }

  QLabel* lblMessage = nullptr;
  QPushButton* cmdOne = nullptr;
  QPushButton* cmdTwo = nullptr;
  QLabel* Picture1 = nullptr;
  QLabel* Image1 = nullptr;

 protected:
  bool event(QEvent* event) override;  // activation lays the box out
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void ApplyLayout();
  void CloseByButton();
  int Px(int32_t twips) const;

  MsgBoxLogic logic_;
  bool closingByButton_ = false;
};

}  // namespace desk
