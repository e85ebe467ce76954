/*
 * Connects a Qt widget to GraphicButtonLogic. Qt mouse, key and focus events become twips, button
 * and shift masks and key codes for the logic, and the logic's callbacks, made through the inner
 * Host, come back as Qt signals, repaints and resizes. The widget itself decides which left press
 * and release make a click and reports it through PlatformClick. FaceAnimation cycles a button's
 * pictures and keeps its frame counter in the button's Tag.
 */
#include "controls/MvGraphicButton.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "controls/Twips.h"

namespace widgets {

QtRepeatTimer::QtRepeatTimer() : timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::PreciseTimer);  // the repeat keeps its rhythm to the millisecond
}
QtRepeatTimer::~QtRepeatTimer() = default;

// A period set while disabled is only stored and takes effect on the next enable. A period of 0 or
// less while enabled stops the timer until a positive period is set.
void QtRepeatTimer::SetInterval(int32_t milliseconds) {
  interval_ = milliseconds;
  if (enabled_) {
    // A new period takes effect from now, as a period set on a running timer does.
    timer_->stop();
    Apply();
  }
}

void QtRepeatTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;  // enabling a running timer leaves its countdown alone
  enabled_ = enabled;
  // Enabling starts a full period, so the first tick comes one interval later, not at once.
  if (enabled_) {
    Apply();
  } else {
    timer_->stop();
  }
}

// A QTimer of 0 ms would fire on every pass of the event loop; a period of 0 means no ticks.
void QtRepeatTimer::Apply() {
  if (enabled_ && interval_ > 0) timer_->start(interval_);
}

// Disconnecting every earlier slot leaves only the latest callback. The timer is the context
// object, so the connection ends with the timer.
void QtRepeatTimer::OnTick(std::function<void()> tick) {
  QObject::disconnect(timer_.get(), &QTimer::timeout, nullptr, nullptr);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(tick));
}

int QtRepeatTimer::RemainingTime() const { return timer_->remainingTime(); }

// Letters, digits and F-keys map by offset: Key_C gives 'A' + 2 = 67, and Key_F12 gives 112 + 11 =
// 123. Backtab shares Tab's 9, and Plus shares Equal's 187.
int16_t VirtualKeyCode(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<int16_t>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<int16_t>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<int16_t>(112 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Print: return 44;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: case Qt::Key_Plus: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Period: return 190;
    case Qt::Key_Slash: return 191;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    default: return 0;
  }
}

namespace {

// Left and right held together give 3; any other button adds nothing.
int16_t ButtonMask(Qt::MouseButtons buttons) {
  int16_t mask = 0;
  if (buttons & Qt::LeftButton) mask |= 1;
  if (buttons & Qt::RightButton) mask |= 2;
  if (buttons & Qt::MiddleButton) mask |= 4;
  return mask;
}

int16_t ShiftMask(Qt::KeyboardModifiers modifiers) {
  int16_t mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= 1;
  if (modifiers & Qt::ControlModifier) mask |= 2;
  if (modifiers & Qt::AltModifier) mask |= 4;
  return mask;
}

}  // namespace

// Forwards the logic's callbacks to the widget. Arguments go by reference, so a slot on a direct
// connection sees the very variables the logic passed.
class MvGraphicButton::Host : public GraphicButtonHost {
 public:
  explicit Host(MvGraphicButton& button) : b_(button) {}
  void RaiseMouseMove(int16_t& bt, int16_t& sh, float& x, float& y) override { emit b_.MouseMove(bt, sh, x, y); }
  void RaiseMouseUp(int16_t& bt, int16_t& sh, float& x, float& y) override { emit b_.MouseUp(bt, sh, x, y); }
  void RaiseMouseDown(int16_t& bt, int16_t& sh, float& x, float& y) override { emit b_.MouseDown(bt, sh, x, y); }
  void RaiseDblClick() override { emit b_.DblClick(); }
  void RaiseKeyDown(int16_t& key, int16_t& sh) override { emit b_.KeyDown(key, sh); }
  void RaiseKeyUp(int16_t& key, int16_t& sh) override { emit b_.KeyUp(key, sh); }
  void RaiseClick() override { emit b_.Click(); }
  void FaceChanged() override { b_.update(); }
  void RepaintNow() override { b_.repaint(); }
  // The logic's size is in twips: at 96 dpi, 1245 x 1110 twips becomes 83 x 74 pixels.
  void SizeTo(int32_t w, int32_t h) override {
    b_.resize(TwipsToPixels(w, DpiX(b_)), TwipsToPixels(h, DpiY(b_)));
  }
  void PropertyChanged(const char* name) override { emit b_.PropertyChanged(QString::fromLatin1(name)); }

 private:
  MvGraphicButton& b_;
};

// Members are built in declaration order, timer_ and host_ before logic_, which takes references
// to both. Reordering them in the header would hand the logic unbuilt objects.
MvGraphicButton::MvGraphicButton(QWidget* parent, std::unique_ptr<RepeatTimer> timer)
    : QWidget(parent),
      timer_(timer ? std::move(timer) : std::make_unique<QtRepeatTimer>()),
      host_(std::make_unique<Host>(*this)),
      logic_(std::make_unique<GraphicButtonLogic>(*host_, *timer_)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);  // MouseMove comes for every move over the button, pressed or not
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // A widget that isn't shown yet gets its resizeEvent, and so logic_->Resized, only when it is
  // shown.
  resize(TwipsToPixels(GraphicButtonLogic::kNewWidthTwips, DpiX(*this)),
         TwipsToPixels(GraphicButtonLogic::kNewHeightTwips, DpiY(*this)));
}

// The timer is stopped and given an empty callback before any member is destroyed. logic_ is
// destroyed before timer_, so no earlier callback can run after the logic is gone.
MvGraphicButton::~MvGraphicButton() {
  timer_->SetEnabled(false);
  timer_->OnTick([] {});
}

QSize MvGraphicButton::sizeHint() const {
  return {TwipsToPixels(logic_->WidthTwips(), DpiX(*this)), TwipsToPixels(logic_->HeightTwips(), DpiY(*this))};
}

// The face at the top-left corner, at the picture's own size in twips.
void MvGraphicButton::paintEvent(QPaintEvent*) {
  const Picture& face = logic_->Face();
  if (!face.Loaded()) return;
  QPainter painter(this);
  // The image is scaled to the picture's own size, not the widget's. A larger widget leaves the
  // rest unpainted, and a smaller one clips the face.
  const QRect target(0, 0, TwipsToPixels(HimetricToTwips(face.widthHimetric), DpiX(*this)),
                     TwipsToPixels(HimetricToTwips(face.heightHimetric), DpiY(*this)));
  painter.drawImage(target, face.image);
}

void MvGraphicButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Pixels go back to twips, rounded: 83 pixels at 96 dpi give 83 * 1440 / 96 = 1245 twips.
  logic_->Resized(static_cast<int32_t>(std::lround(PixelsToTwips(width(), DpiX(*this)))),
                  static_cast<int32_t>(std::lround(PixelsToTwips(height(), DpiY(*this)))));
}

void MvGraphicButton::mousePressEvent(QMouseEvent* event) {
  afterDoubleClick_ = false;
  pressedInside_ = event->button() == Qt::LeftButton;
  const QPointF p = event->position();
  // button() is the one button that changed, so the mask has a single bit; mouseMoveEvent passes
  // buttons(), every button held.
  logic_->MouseDown(ButtonMask(event->button()), ShiftMask(event->modifiers()),
                    static_cast<float>(PixelsToTwips(p.x(), DpiX(*this))),
                    static_cast<float>(PixelsToTwips(p.y(), DpiY(*this))));
}

void MvGraphicButton::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  logic_->MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()),
                    static_cast<float>(PixelsToTwips(p.x(), DpiX(*this))),
                    static_cast<float>(PixelsToTwips(p.y(), DpiY(*this))));
}

void MvGraphicButton::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // The logic hears every release before the click test. A left press at (10, 10) released at (-5,
  // 10) gives MouseUp but no click, because the point is outside rect().
  logic_->MouseUp(ButtonMask(event->button()), ShiftMask(event->modifiers()),
                  static_cast<float>(PixelsToTwips(p.x(), DpiX(*this))),
                  static_cast<float>(PixelsToTwips(p.y(), DpiY(*this))));
  // A press and a release of the left button over the control make a click; the release
  // that ends a double click makes none.
  const bool click = pressedInside_ && !afterDoubleClick_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  pressedInside_ = false;
  afterDoubleClick_ = false;
  if (click) logic_->PlatformClick();
}

// Qt sends this in place of the second press of a double click. Since the base class isn't called,
// no MouseDown reaches the logic for that press.
void MvGraphicButton::mouseDoubleClickEvent(QMouseEvent*) {
  afterDoubleClick_ = true;
  pressedInside_ = false;
  logic_->PlatformDblClick();
}

void MvGraphicButton::keyPressEvent(QKeyEvent* event) {
  logic_->KeyDown(VirtualKeyCode(event->key()), ShiftMask(event->modifiers()));
}

void MvGraphicButton::keyReleaseEvent(QKeyEvent* event) {
  // The window system's auto-repeat sends a release before every repeated press; only the
  // real release counts.
  if (event->isAutoRepeat()) return;
  logic_->KeyUp(VirtualKeyCode(event->key()), ShiftMask(event->modifiers()));
}

void MvGraphicButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  logic_->FocusIn();
}

void MvGraphicButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  logic_->FocusOut();
}

void FaceAnimation::Start(MvGraphicButton& button) const {
  if (frames_.empty()) return;
  button.Pic_Down(frames_.front());
  button.Pic_Normal(frames_.front());
  button.Refresh();
}

// An unreadable Tag counts as 1; the counter then steps and wraps past N back to 1. With 3 frames
// and an empty Tag, the frames shown are 2, 3, 1, 2 and so on, that is, indexes 1, 2, 0, 1 into
// frames_.
void FaceAnimation::Step(MvGraphicButton& button) const {
  if (frames_.empty()) return;
  bool ok = false;
  int frame = button.Tag.toInt(&ok);
  if (!ok) frame = 1;
  frame += 1;
  if (frame > static_cast<int>(frames_.size()) || frame < 1) frame = 1;
  button.Tag = QString::number(frame);
  const Picture& picture = frames_[static_cast<std::size_t>(frame - 1)];
  button.Pic_Normal(picture);
  button.Pic_Down(picture);
  button.Pic_Focus(picture);
  button.Refresh();
}

// The focus picture goes back too: a focused button would otherwise go on showing the last
// animation frame.
void FaceAnimation::Stop(MvGraphicButton& button) const {
  // Tag keeps its counter, so a later Step goes on from the last frame shown. UpdateStatus runs
  // before Refresh, so the repaint reflects whatever it changes.
  button.Pic_Down(rest_.down);
  button.Pic_Normal(rest_.normal);
  button.Pic_Focus(rest_.focus);
  button.UpdateStatus();
  button.Refresh();
}

}  // namespace widgets
