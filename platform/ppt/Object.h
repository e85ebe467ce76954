// What every object of the model shares: the check that it still exists, and the slots
// through which the small objects (fonts, fills, actions ...) read and write their owner's data.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace ppt {

// The error number raised by a member of an object whose presentation was closed, or that
// was deleted (with its slide or its group), and by requests the model can't carry out.
inline constexpr int32_t kErrObjectGone = -2147188720;  // 0x80048010
inline constexpr int32_t kErrInvalidRequest = -2147188160;  // 0x80048240
inline constexpr int32_t kErrNotAvailable = -2147467263;  // 0x80004001, not implemented

namespace detail {

// A presentation, slide, master, notes page or shape. Each knows its owner; an object is
// gone once it or any owner above it was deleted or closed, and every member checks that.
class Node : public std::enable_shared_from_this<Node> {
 public:
  virtual ~Node() = default;
  bool IsAlive() const noexcept;
  void CheckAlive() const;  // raises kErrObjectGone naming the kind of object
  // Marks the presentation above as changed (Saved becomes False).
  void Changed();

 protected:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  void SetOwner(const std::shared_ptr<Node>& owner);
  void ClearOwner();
  std::shared_ptr<Node> OwnerNode() const { return owner_.lock(); }
  void MarkGone() { gone_ = true; }
  bool IsGone() const { return gone_; }
  virtual const char* KindName() const = 0;
  virtual void OnChanged() {}  // the root of the chain (a presentation) records a change

 private:
  std::weak_ptr<Node> owner_;
  const Node* ownerNode_ = nullptr;  // what owner_ points at, read only while it has not expired
  bool hasOwner_ = false;
  bool gone_ = false;
};

// Where a small object's values live. Read returns every value that the object spans (a text
// range spans the formats of its characters); Write changes each of them in place.
template <class T>
class Slot {
 public:
  virtual ~Slot() = default;
  virtual void Check() const = 0;
  virtual std::vector<T> Read() const = 0;
  virtual void Write(const std::function<void(T&)>& change) = 0;
  // Calls `visit` with each value that Read returns, without copying them (the values must not
  // be kept past the call).
  virtual void Visit(const std::function<void(const T&)>& visit) const {
    for (const T& value : Read()) visit(value);
  }
};

// One value held in a node.
template <class T>
class DirectSlot final : public Slot<T> {
 public:
  DirectSlot(std::shared_ptr<Node> owner, T* value) : owner_(std::move(owner)), value_(value) {}
  void Check() const override { owner_->CheckAlive(); }
  std::vector<T> Read() const override {
    Check();
    return {*value_};
  }
  void Write(const std::function<void(T&)>& change) override {
    Check();
    change(*value_);
    owner_->Changed();
  }
  void Visit(const std::function<void(const T&)>& visit) const override {
    Check();
    visit(*value_);
  }

 private:
  std::shared_ptr<Node> owner_;
  T* value_;
};

// A member of the values of another slot.
template <class Outer, class Inner>
class MemberSlot final : public Slot<Inner> {
 public:
  MemberSlot(std::shared_ptr<Slot<Outer>> outer, Inner Outer::*member)
      : outer_(std::move(outer)), member_(member) {}
  void Check() const override { outer_->Check(); }
  std::vector<Inner> Read() const override {
    std::vector<Inner> out;
    for (const Outer& o : outer_->Read()) out.push_back(o.*member_);
    return out;
  }
  void Write(const std::function<void(Inner&)>& change) override {
    outer_->Write([&](Outer& o) { change(o.*member_); });
  }
  void Visit(const std::function<void(const Inner&)>& visit) const override {
    outer_->Visit([&](const Outer& o) { visit(o.*member_); });
  }

 private:
  std::shared_ptr<Slot<Outer>> outer_;
  Inner Outer::*member_;
};

template <class Outer, class Inner>
std::shared_ptr<Slot<Inner>> Member(std::shared_ptr<Slot<Outer>> outer, Inner Outer::*member) {
  return std::make_shared<MemberSlot<Outer, Inner>>(std::move(outer), member);
}

// The one value of a slot, or `mixed` when the values differ (or there are none).
template <class T, class V>
V Uniform(const std::vector<T>& values, V T::*member, V mixed) {
  if (values.empty()) return mixed;
  V first = values.front().*member;
  for (const T& v : values)
    if (!(v.*member == first)) return mixed;
  return first;
}

// The one value of a member across a slot's objects (`mixed` when they differ), and setting it
// on every one of them.
template <class T, class V>
V One(const std::shared_ptr<Slot<T>>& s, V T::*m, V mixed) {
  std::optional<V> first;
  bool same = true;
  s->Visit([&](const T& t) {
    if (!first) {
      first = t.*m;
    } else if (same && !(t.*m == *first)) {
      same = false;
    }
  });
  return first && same ? *first : mixed;
}
template <class T, class V>
void Put(const std::shared_ptr<Slot<T>>& s, V T::*m, V v) {
  s->Write([&](T& t) { t.*m = v; });
}

}  // namespace detail
}  // namespace ppt
