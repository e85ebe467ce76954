// A tag collection as the tag objects use it: the members they call on the Tags collection of a
// shape, a slide or the presentation. The objects of the presentation model are reached through
// this view (tags/PptBinding.cpp), which also lets other hosts of tags, and tests, give the tag
// objects a collection of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ovra {

class TagCollection {
 public:
  virtual ~TagCollection() = default;
  virtual int32_t Count() = 0;
  // 1-based.
  virtual std::string Name(int32_t index) = 0;
  virtual std::string Value(int32_t index) = 0;
  // The value of the tag with that name; empty text when there is none.
  virtual std::string Item(const std::string& name) = 0;
  virtual void Add(const std::string& name, const std::string& value) = 0;
  virtual void Delete(const std::string& name) = 0;
};

using TagsPtr = std::shared_ptr<TagCollection>;

// Fetches an owner's collection afresh at each call; it may raise the owner's failure.
using TagsSource = std::function<TagsPtr()>;

}  // namespace ovra
