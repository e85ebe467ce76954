// Tags: the named text values that a presentation, slide, master or shape carries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ppt/Data.h"
#include "platform/ppt/Object.h"

namespace ppt {

// Names are kept upper-cased and found without regard to case; Add replaces the value of a
// name that exists in place (its position stays) and appends a new name at the end.
class Tags {
 public:
  Tags(std::shared_ptr<detail::Node> owner, detail::TagList* list);

  int32_t Count() const;
  std::string Name(int32_t index) const;   // 1-based; error 9 outside 1..Count
  std::string Value(int32_t index) const;  // 1-based; error 9 outside 1..Count
  std::string Item(std::string_view name) const;  // "" when no tag has the name
  std::string operator()(std::string_view name) const { return Item(name); }
  void Add(std::string_view name, std::string_view value);  // error 5 for an empty name
  void Delete(std::string_view name);  // a name that isn't there raises error 5

 private:
  std::shared_ptr<detail::Node> owner_;
  detail::TagList* list_;
};

}  // namespace ppt
