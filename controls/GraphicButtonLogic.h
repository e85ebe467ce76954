// The picture button without a screen: its state, the press / drag / key / repeat rules, the
// choice of the face, its saved properties. MvGraphicButton turns Qt events into calls of
// this class and its face into pixels; tests drive it directly with a scripted timer.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace widgets {

// The standard picture object: an image and its size in HIMETRIC (0.01 mm). A picture is
// loaded when it holds an image; the empty picture holds none.
struct Picture {
  QImage image;
  int32_t widthHimetric = 0;
  int32_t heightHimetric = 0;

  bool Loaded() const { return !image.isNull(); }
  // The image at its own size, counted at 96 dpi (1 pixel = 15 twips).
  static Picture FromImage(const QImage& image);
  // The image shown at the given size in twips.
  static Picture FromImage(const QImage& image, int32_t widthTwips, int32_t heightTwips);
  friend bool operator==(const Picture& a, const Picture& b) {
    return a.widthHimetric == b.widthHimetric && a.heightHimetric == b.heightHimetric &&
           a.image.cacheKey() == b.image.cacheKey();
  }
};

// A container's property bag: named values in the order written; names are matched without
// regard to case when read.
class PropertyBag {
 public:
  using Value = std::variant<bool, int32_t, std::string, Picture>;
  struct Entry {
    std::string name;
    Value value;
  };
  // Stores the value (a property without a default, such as a picture).
  void Write(const std::string& name, const Value& value);
  // Stores the value unless it equals the default.
  void Write(const std::string& name, const Value& value, const Value& defaultValue);
  // The stored value, or the default when there is none or it is of another type.
  template <class T>
  T Read(const std::string& name, const T& defaultValue) const {
    const Value* v = Find(name);
    if (v == nullptr || !std::holds_alternative<T>(*v)) return defaultValue;
    return std::get<T>(*v);
  }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  const Value* Find(const std::string& name) const;
  std::vector<Entry> entries_;
};

// The repeat timer. Enabling a timer that already runs leaves its countdown alone; a timer
// whose period is 0 or less never ticks. Tests put a scripted one in.
class RepeatTimer {
 public:
  virtual ~RepeatTimer() = default;
  virtual void SetInterval(int32_t milliseconds) = 0;
  virtual int32_t Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  // The function each tick calls.
  virtual void OnTick(std::function<void()> tick) = 0;
};

// What the button tells its widget: the events (arguments by reference, so that a handler can
// change or cancel a press), the face to draw, the size it takes and saved-state changes.
class GraphicButtonHost {
 public:
  virtual ~GraphicButtonHost() = default;
  virtual void RaiseMouseMove(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
  virtual void RaiseMouseUp(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
  virtual void RaiseMouseDown(int16_t& /*Button*/, int16_t& /*Shift*/, float& /*x*/, float& /*y*/) {}
  virtual void RaiseDblClick() {}
  virtual void RaiseKeyDown(int16_t& /*KeyCode*/, int16_t& /*Shift*/) {}
  virtual void RaiseKeyUp(int16_t& /*KeyCode*/, int16_t& /*Shift*/) {}
  virtual void RaiseClick() {}
  // The face changed: draw GraphicButtonLogic::Face() at the next paint.
  virtual void FaceChanged() {}
  // Paint the face now.
  virtual void RepaintNow() {}
  // Take this size (twips).
  virtual void SizeTo(int32_t /*widthTwips*/, int32_t /*heightTwips*/) {}
  // A saved property changed (the container's notice).
  virtual void PropertyChanged(const char* /*name*/) {}
};

class GraphicButtonLogic {
 public:
  static constexpr int16_t kStatusUnset = -1;
  static constexpr int16_t kStatusNormal = 0;
  static constexpr int16_t kStatusDown = 1;
  static constexpr int16_t kStatusFocus = 2;
  static constexpr int32_t kNewWidthTwips = 1245;
  static constexpr int32_t kNewHeightTwips = 1110;

  // `timer` and `host` must outlive the logic. The timer starts disabled with a period of
  // 1000 ms.
  GraphicButtonLogic(GraphicButtonHost& host, RepeatTimer& timer);

  // ---- properties ------------------------------------------------------------------------
  bool m_Down() const { return m_Down_; }
  void m_Down(bool value) { m_Down_ = value; }
  bool m_Focus() const { return m_Focus_; }
  void m_Focus(bool value) { m_Focus_ = value; }
  const Picture& Pic_Down() const { return Pic_Down_; }
  void Pic_Down(const Picture& picture);
  const Picture& Pic_Focus() const { return Pic_Focus_; }
  void Pic_Focus(const Picture& picture);
  const Picture& Pic_Normal() const { return Pic_Normal_; }
  // Stores the picture; a loaded one also sizes the control and re-evaluates the state.
  void Pic_Normal(const Picture& picture);
  int16_t Status() const { return Status_; }
  // Always refused: error 382 at run time, 387 at design time (vb::ErrObject).
  void Status(int16_t value);
  const std::string& AcceptableKeys() const { return AcceptableKeys_; }
  void AcceptableKeys(const std::string& value);
  bool RepeatClicks() const { return RepeatClicks_; }
  void RepeatClicks(bool value);
  int32_t Interval() const { return Interval_; }
  void Interval(int32_t value);
  // The container's ambient user mode: false while the window is being designed.
  bool UserMode() const { return userMode_; }
  void UserMode(bool value) { userMode_ = value; }

  // ---- methods ---------------------------------------------------------------------------
  // Chooses the state (down, then focus, then normal) and shows its picture when loaded.
  void UpdateStatus();
  void Refresh() { host_.RepaintNow(); }
  // The picture drawn as the face (the empty picture until one is shown).
  const Picture& Face() const { return face_; }
  // The control's size in twips, as the container keeps it.
  int32_t WidthTwips() const { return width_; }
  int32_t HeightTwips() const { return height_; }
  void Resized(int32_t widthTwips, int32_t heightTwips) {
    width_ = widthTwips;
    height_ = heightTwips;
  }

  // ---- notifications (positions in twips from the top-left corner) -----------------------
  void MouseDown(int16_t button, int16_t shift, float x, float y);
  void MouseMove(int16_t button, int16_t shift, float x, float y);
  void MouseUp(int16_t button, int16_t shift, float x, float y);
  void PlatformClick();
  void PlatformDblClick();
  void KeyDown(int16_t keyCode, int16_t shift);
  void KeyUp(int16_t keyCode, int16_t shift);
  void FocusIn();
  void FocusOut();
  // One tick of the repeat timer.
  void Timer1_Timer() { RepeatStep(); }

  // ---- saved state -----------------------------------------------------------------------
  void InitProperties();
  void ReadProperties(const PropertyBag& bag);
  void WriteProperties(PropertyBag& bag) const;

 private:
  void RepeatStep();
  void StopTimer() { timer_.SetEnabled(false); }
  void SizeToPicture();

  GraphicButtonHost& host_;
  RepeatTimer& timer_;
  bool m_Down_ = false;
  bool m_Focus_ = false;
  int32_t Interval_ = 0;
  bool RepeatClicks_ = false;
  std::string AcceptableKeys_ = "(32)";
  int16_t Status_ = kStatusUnset;
  Picture Pic_Down_;
  Picture Pic_Focus_;
  Picture Pic_Normal_;
  int16_t HeldKey_ = 0;
  Picture face_;
  int32_t width_ = kNewWidthTwips;
  int32_t height_ = kNewHeightTwips;
  bool userMode_ = true;
};

}  // namespace widgets
