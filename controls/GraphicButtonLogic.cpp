/*
 * Implements the picture button without a screen: pictures and their HIMETRIC sizes, a property
 * bag for saved state, and the press, drag, key and repeat rules that decide when the host gets
 * clicks and which face it draws. Input notifications set m_Down_ and m_Focus_, RepeatStep drives
 * the repeat timer, and UpdateStatus turns those flags into Status_ and face_, telling the host
 * when the face changes. HeldKey_ remembers the key holding the button, so only that key's release
 * clicks. Setters store a value and notify the host. WriteProperties skips non-picture values
 * equal to their defaults.
 */
#include "controls/GraphicButtonLogic.h"

#include <algorithm>
#include <limits>

#include "controls/Twips.h"
#include "platform/runtime/Vb.h"

namespace widgets {

namespace {

constexpr int32_t kRepeatDelay = 250;  // the first repeat comes this much later than the rest

// Interval + 250 as a timer period, held within what a timer takes.
int32_t FirstRepeatPeriod(int32_t interval) {
  // Widened to 64 bits so adding 250 cannot overflow. INT32_MAX + 250 clamps to INT32_MAX, and
  // -300 + 250 = -50 clamps to 0.
  const int64_t period = static_cast<int64_t>(interval) + kRepeatDelay;
  return static_cast<int32_t>(std::clamp<int64_t>(period, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

Picture Picture::FromImage(const QImage& image) {
  // At 15 twips per pixel, a 100×50 image becomes 1500×750 twips before the HIMETRIC conversion.
  return FromImage(image, image.width() * 15, image.height() * 15);
}

Picture Picture::FromImage(const QImage& image, int32_t widthTwips, int32_t heightTwips) {
  Picture picture;
  picture.image = image;
  // A null image keeps both sizes at 0, whatever twips were passed.
  if (!image.isNull()) {
    picture.widthHimetric = TwipsToHimetric(widthTwips);
    picture.heightHimetric = TwipsToHimetric(heightTwips);
  }
  return picture;
}

void PropertyBag::Write(const std::string& name, const Value& value) {
  // Duplicates are appended, not replaced. Find returns the first match, so the earliest write of
  // a name wins on read.
  entries_.push_back({name, value});
}

void PropertyBag::Write(const std::string& name, const Value& value, const Value& defaultValue) {
  if (value == defaultValue) return;
  Write(name, value);
}

const PropertyBag::Value* PropertyBag::Find(const std::string& name) const {
  for (const Entry& entry : entries_) {
    if (vb::EqualsNoCase(entry.name, name)) return &entry.value;
  }
  return nullptr;
}

GraphicButtonLogic::GraphicButtonLogic(GraphicButtonHost& host, RepeatTimer& timer)
    : host_(host), timer_(timer) {
  timer_.SetEnabled(false);
  timer_.SetInterval(1000);
  // Each tick runs one repeat step. The lambda captures this, so the timer must not tick after the
  // logic is destroyed.
  timer_.OnTick([this] { Timer1_Timer(); });
}

void GraphicButtonLogic::Pic_Down(const Picture& picture) {
  Pic_Down_ = picture;
  host_.PropertyChanged("Pic_Down");
}

void GraphicButtonLogic::Pic_Focus(const Picture& picture) {
  Pic_Focus_ = picture;
  host_.PropertyChanged("Pic_Focus");
}

void GraphicButtonLogic::Pic_Normal(const Picture& picture) {
  Pic_Normal_ = picture;
  host_.PropertyChanged("Pic_Normal");
  // An empty picture is stored but changes neither the size nor the face, which keeps its previous
  // picture.
  if (Pic_Normal_.Loaded()) {
    SizeToPicture();
    Status_ = kStatusUnset;
    UpdateStatus();
  }
}

void GraphicButtonLogic::Status(int16_t /*value*/) {
  vb::Raise(userMode_ ? 382 : 387);
}

void GraphicButtonLogic::AcceptableKeys(const std::string& value) {
  AcceptableKeys_ = value;
  host_.PropertyChanged("AcceptableKeys");
}

void GraphicButtonLogic::RepeatClicks(bool value) {
  RepeatClicks_ = value;
  host_.PropertyChanged("RepeatClicks");
}

void GraphicButtonLogic::Interval(int32_t value) {
  Interval_ = value;
  host_.PropertyChanged("Interval");
}

void GraphicButtonLogic::SizeToPicture() {
  width_ = HimetricToTwips(Pic_Normal_.widthHimetric);
  height_ = HimetricToTwips(Pic_Normal_.heightHimetric);
  host_.SizeTo(width_, height_);
}

// The down state ranks first (a press also moves the focus in); the focus state shows only
// where the button has a focus picture.
void GraphicButtonLogic::UpdateStatus() {
  int16_t status = kStatusNormal;
  // A down flag without a down picture falls through to focus, and a focus flag without a focus
  // picture falls through to normal.
  if (m_Down_ && Pic_Down_.Loaded()) {
    status = kStatusDown;
  } else if (m_Focus_ && Pic_Focus_.Loaded()) {
    status = kStatusFocus;
  }
  Status_ = status;
  const Picture* face = status == kStatusDown    ? &Pic_Down_
                        : status == kStatusFocus ? &Pic_Focus_
                                                 : &Pic_Normal_;
  // Only the normal picture can be chosen while not loaded. In that case face_ keeps its old
  // picture and the host is not told.
  if (face->Loaded()) {
    face_ = *face;
    host_.FaceChanged();
  }
}

void GraphicButtonLogic::RepeatStep() {
  if (!RepeatClicks_ || !m_Down_) {
    StopTimer();
    return;
  }
  // The first step after a press finds the timer off and uses interval + 250; later ticks find it
  // on and use the plain interval. With Interval 100, the clicks come at the press, 350 ms later,
  // then every 100 ms.
  const int32_t period = timer_.Enabled() ? Interval_ : FirstRepeatPeriod(Interval_);
  timer_.SetInterval(period);
  // A period of 0 ticks no more: the press gives its clicks at the press and 250 ms later.
  if (period <= 0) {
    StopTimer();
  } else if (!timer_.Enabled()) {
    timer_.SetEnabled(true);
  }
  // This click is raised even when the period stops the timer, so each press with RepeatClicks on
  // gives at least one click here.
  host_.RaiseClick();
}

void GraphicButtonLogic::MouseDown(int16_t button, int16_t shift, float x, float y) {
  // The host gets the arguments by reference first, so a handler that sets button to 0 cancels the
  // press.
  host_.RaiseMouseDown(button, shift, x, y);
  if (button != 0) {
    m_Down_ = true;
    RepeatStep();
    UpdateStatus();
  }
}

void GraphicButtonLogic::MouseMove(int16_t button, int16_t shift, float x, float y) {
  if (m_Down_ && button != 0) {
    // The bounds are strict: a point on the edge counts as outside and releases the button.
    const bool inside = x > 0 && x < static_cast<float>(width_) && y > 0 && y < static_cast<float>(height_);
    if (inside) {
      // A running repeat keeps its countdown; only a stopped timer is started again.
      if (!timer_.Enabled() && timer_.Interval() > 0) timer_.SetEnabled(true);
    } else {
      // Dragging out releases the button without a click.
      m_Down_ = false;
      StopTimer();
    }
    UpdateStatus();
  }
  host_.RaiseMouseMove(button, shift, x, y);
}

void GraphicButtonLogic::MouseUp(int16_t button, int16_t shift, float x, float y) {
  // A release with no button is ignored entirely, not even reported to the host.
  if (button == 0) return;
  host_.RaiseMouseUp(button, shift, x, y);
  m_Down_ = false;
  StopTimer();
  UpdateStatus();
}

void GraphicButtonLogic::PlatformClick() {
  // With RepeatClicks on, the clicks come from RepeatStep, so the platform's click is dropped to
  // avoid an extra one.
  if (!RepeatClicks_) host_.RaiseClick();
}

void GraphicButtonLogic::PlatformDblClick() { host_.RaiseDblClick(); }

void GraphicButtonLogic::KeyDown(int16_t keyCode, int16_t shift) {
  host_.RaiseKeyDown(keyCode, shift);
  // Key codes are matched as whole tokens: 32 becomes '(32)', so '(3)' cannot match inside '(32)'.
  const std::string token = "(" + std::to_string(keyCode) + ")";
  const bool acceptable = AcceptableKeys_.find(token) != std::string::npos;
  // Auto-repeated downs of the holding key keep the button down without restarting the repeat. Any
  // other key, acceptable or not, releases the button without a click.
  if (acceptable && (HeldKey_ == 0 || HeldKey_ == keyCode)) {
    m_Down_ = true;
    if (HeldKey_ == 0) RepeatStep();
    HeldKey_ = keyCode;
  } else {
    m_Down_ = false;
    StopTimer();
    HeldKey_ = 0;
  }
  UpdateStatus();
}

void GraphicButtonLogic::KeyUp(int16_t keyCode, int16_t shift) {
  host_.RaiseKeyUp(keyCode, shift);
  // Only the release of the key that holds the button clicks it. A key without a code of its
  // own (a shifted digit, a letter with an accent, AltGr) comes as 0, which is also the code
  // of "no key holds it": its release is not a click.
  if (HeldKey_ == 0 || keyCode != HeldKey_) return;
  m_Down_ = false;
  StopTimer();
  UpdateStatus();
  HeldKey_ = 0;
  // The click comes only when RepeatClicks is off; otherwise RepeatStep already clicked at the
  // press.
  PlatformClick();
}

void GraphicButtonLogic::FocusIn() {
  m_Focus_ = true;
  UpdateStatus();
}

void GraphicButtonLogic::FocusOut() {
  m_Focus_ = false;
  UpdateStatus();
}

void GraphicButtonLogic::InitProperties() {
  Pic_Down_ = Picture{};
  Pic_Focus_ = Picture{};
  Pic_Normal_ = Picture{};
  // face_ and the size are left as they were; only the saved properties are reset.
  Status_ = kStatusUnset;
  AcceptableKeys_ = "(32)";
  RepeatClicks_ = false;
  Interval_ = 0;
}

void GraphicButtonLogic::ReadProperties(const PropertyBag& bag) {
  Pic_Down_ = bag.Read<Picture>("Pic_Down", Picture{});
  Pic_Focus_ = bag.Read<Picture>("Pic_Focus", Picture{});
  Pic_Normal_ = bag.Read<Picture>("Pic_Normal", Picture{});
  Status_ = kStatusUnset;
  // Read falls back to the default for a missing name or for a value of another type.
  AcceptableKeys_ = bag.Read<std::string>("AcceptableKeys", "(32)");
  if (Pic_Normal_.Loaded()) {
    SizeToPicture();
    UpdateStatus();
  }
  RepeatClicks_ = bag.Read<bool>("RepeatClicks", false);
  Interval_ = bag.Read<int32_t>("Interval", 0);
}

void GraphicButtonLogic::WriteProperties(PropertyBag& bag) const {
  // Pictures have no default, so they are always written, even when empty.
  bag.Write("Pic_Down", Pic_Down_);
  bag.Write("Pic_Focus", Pic_Focus_);
  bag.Write("Pic_Normal", Pic_Normal_);
  // Status is stored as int32 because the bag has no 16-bit type, and it is skipped while unset.
  bag.Write("Status", static_cast<int32_t>(Status_), static_cast<int32_t>(kStatusUnset));
  bag.Write("AcceptableKeys", AcceptableKeys_, std::string("(32)"));
  bag.Write("RepeatClicks", RepeatClicks_, false);
  bag.Write("Interval", Interval_, int32_t{0});
}

}  // namespace widgets
