// MvGraphicButton: a push button whose whole face is a picture. It shows Pic_Normal at rest
// and Pic_Down while pressed, takes the size of Pic_Normal, presses with the mouse and with
// the keys listed in AcceptableKeys, and can repeat Click while held (RepeatClicks, Interval).
// The rules live in GraphicButtonLogic; this widget turns Qt events into its calls.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/GraphicButtonLogic.h"
#include "platform/com/ObjectFactory.h"

class QTimer;

namespace widgets {

inline constexpr const char* kProgIdMvGraphicButton = "QuillonWidgets.MvGraphicButton";

// The repeat timer of a real button: a single QTimer; a period of 0 or less stops it.
class QtRepeatTimer : public RepeatTimer {
 public:
  QtRepeatTimer();
  ~QtRepeatTimer() override;
  void SetInterval(int32_t milliseconds) override;
  int32_t Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void OnTick(std::function<void()> tick) override;
  // Milliseconds to the next tick; -1 when it doesn't run.
  int RemainingTime() const;

 private:
  void Apply();
  std::unique_ptr<QTimer> timer_;
  int32_t interval_ = 1000;
  bool enabled_ = false;
};

// The Windows virtual-key code of a Qt key (space 32, Enter 13, letters 65..90, ...); 0 for a
// key without one.
int16_t VirtualKeyCode(int qtKey);

class MvGraphicButton : public QWidget, public com::Object {
  Q_OBJECT

 public:
  // A new button as first placed on a window (1245 x 1110 twips, empty pictures). Without a
  // timer it makes its own QTimer-based one.
  explicit MvGraphicButton(QWidget* parent = nullptr, std::unique_ptr<RepeatTimer> timer = {});
  ~MvGraphicButton() override;

  // ---- the control's interface -----------------------------------------------------------
  bool m_Down() const { return logic_->m_Down(); }
  void m_Down(bool value) { logic_->m_Down(value); }
  bool m_Focus() const { return logic_->m_Focus(); }
  void m_Focus(bool value) { logic_->m_Focus(value); }
  const Picture& Pic_Down() const { return logic_->Pic_Down(); }
  void Pic_Down(const Picture& picture) { logic_->Pic_Down(picture); }
  const Picture& Pic_Focus() const { return logic_->Pic_Focus(); }
  void Pic_Focus(const Picture& picture) { logic_->Pic_Focus(picture); }
  const Picture& Pic_Normal() const { return logic_->Pic_Normal(); }
  void Pic_Normal(const Picture& picture) { logic_->Pic_Normal(picture); }
  int16_t Status() const { return logic_->Status(); }
  void Status(int16_t value) { logic_->Status(value); }  // raises 382 (387 at design time)
  void UpdateStatus() { logic_->UpdateStatus(); }
  const std::string& AcceptableKeys() const { return logic_->AcceptableKeys(); }
  void AcceptableKeys(const std::string& value) { logic_->AcceptableKeys(value); }
  bool RepeatClicks() const { return logic_->RepeatClicks(); }
  void RepeatClicks(bool value) { logic_->RepeatClicks(value); }
  int32_t Interval() const { return logic_->Interval(); }
  void Interval(int32_t value) { logic_->Interval(value); }
  // Repaints the face at once.
  void Refresh() { logic_->Refresh(); }

  // Saved state in the hosting window's form data.
  void ReadProperties(const PropertyBag& bag) { logic_->ReadProperties(bag); }
  void WriteProperties(PropertyBag& bag) const { logic_->WriteProperties(bag); }

  // The container's Tag, kept for the host (the Convert button's frame counter).
  QString Tag;

  GraphicButtonLogic& Logic() { return *logic_; }
  RepeatTimer& Timer1() { return *timer_; }
  QSize sizeHint() const override;

 signals:
  void MouseMove(int16_t& Button, int16_t& Shift, float& x, float& y);
  void MouseUp(int16_t& Button, int16_t& Shift, float& x, float& y);
  void MouseDown(int16_t& Button, int16_t& Shift, float& x, float& y);
  void DblClick();
  void KeyDown(int16_t& KeyCode, int16_t& Shift);
  void KeyUp(int16_t& KeyCode, int16_t& Shift);
  void Click();
  // The saved state changed (the container's notice), named by the property.
  void PropertyChanged(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class Host;
  std::unique_ptr<RepeatTimer> timer_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<GraphicButtonLogic> logic_;
  bool pressedInside_ = false;  // the press that a release inside makes a click
  bool afterDoubleClick_ = false;
};

// Runs a button through a ring of animation frames and puts its rest faces back when it
// stops, the focus picture included.
class FaceAnimation {
 public:
  struct Faces {
    Picture normal;
    Picture down;
    Picture focus;
  };
  FaceAnimation(std::vector<Picture> frames, Faces rest)
      : frames_(std::move(frames)), rest_(std::move(rest)) {}
  // Pic_Down and Pic_Normal take the first frame; Refresh.
  void Start(MvGraphicButton& button) const;
  // Advances the frame counter held in the button's Tag ("1".."N", empty at first) and shows
  // that frame as Pic_Normal, Pic_Down and Pic_Focus; Refresh. Frames run 1..N-1, then 0.
  void Step(MvGraphicButton& button) const;
  // Pic_Down, Pic_Normal and Pic_Focus back to the rest faces; Refresh.
  void Stop(MvGraphicButton& button) const;
  std::size_t FrameCount() const { return frames_.size(); }

 private:
  std::vector<Picture> frames_;
  Faces rest_;
};

}  // namespace widgets
