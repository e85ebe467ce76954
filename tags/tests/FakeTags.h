// An in-memory tag collection for the tag objects' tests, with the model's rules (names found
// without regard to case, Add replacing in place or appending, Delete of a missing name raising
// error 5) and failures on request; and a capture of the message boxes shown.
#pragma once

#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"
#include "tags/TagCollection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovra::testing {

inline constexpr int32_t kObjectGone = -2147188720;

class FakeTags : public TagCollection {
 public:
  FakeTags() = default;
  explicit FakeTags(std::vector<std::pair<std::string, std::string>> initial)
      : tags(std::move(initial)) {}

  std::vector<std::pair<std::string, std::string>> tags;
  bool broken = false;   // every member raises
  bool failAdd = false;  // Add raises

  int32_t Count() override {
    Check();
    return static_cast<int32_t>(tags.size());
  }
  std::string Name(int32_t index) override { return At(index).first; }
  std::string Value(int32_t index) override { return At(index).second; }
  std::string Item(const std::string& name) override {
    Check();
    auto it = Find(name);
    return it == tags.end() ? std::string() : it->second;
  }
  void Add(const std::string& name, const std::string& value) override {
    Check();
    if (failAdd) vb::Raise(kObjectGone, "Tags.Add : the object does not exist");
    auto it = Find(name);
    if (it != tags.end()) {
      it->second = value;
    } else {
      tags.emplace_back(name, value);
    }
  }
  void Delete(const std::string& name) override {
    Check();
    auto it = Find(name);
    if (it == tags.end()) vb::Raise(vb::kInvalidProcedureCall);
    tags.erase(it);
  }

  // The value of the tag with that name, or "<none>".
  std::string Get(const std::string& name) {
    auto it = Find(name);
    return it == tags.end() ? "<none>" : it->second;
  }

 private:
  void Check() const {
    if (broken) vb::Raise(kObjectGone, "Tags : the object does not exist");
  }
  std::pair<std::string, std::string>& At(int32_t index) {
    Check();
    if (index < 1 || index > static_cast<int32_t>(tags.size())) vb::Raise(vb::kSubscriptOutOfRange);
    return tags[static_cast<size_t>(index - 1)];
  }
  std::vector<std::pair<std::string, std::string>>::iterator Find(const std::string& name) {
    for (auto it = tags.begin(); it != tags.end(); ++it) {
      if (vb::EqualsNoCase(it->first, name)) return it;
    }
    return tags.end();
  }
};

// A source that hands out the same collection at every call.
inline TagsSource SourceOf(const std::shared_ptr<FakeTags>& tags) {
  return [tags]() -> TagsPtr { return tags; };
}

inline std::shared_ptr<FakeTags> TaggedWith(const std::string& value) {
  return std::make_shared<FakeTags>(std::vector<std::pair<std::string, std::string>>{
      {"MARV_TAGS", value}});
}

// Records every message box shown while it lives; each is answered with OK.
class MessageCapture {
 public:
  struct Box {
    std::string text;
    int buttons;
    std::string title;
  };
  MessageCapture() {
    previous_ = win::SetMessageBoxHook([this](const std::string& text, int buttons,
                                              const std::string& title) {
      boxes.push_back({text, buttons, title});
      return win::vbOK;
    });
  }
  ~MessageCapture() { win::SetMessageBoxHook(previous_); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<Box> boxes;

 private:
  win::MessageBoxHook previous_;
};

}  // namespace ovra::testing
