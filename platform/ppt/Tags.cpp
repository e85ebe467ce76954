/*
 * Keeps the named text values of an owner node as an ordered list of (name, value) pairs, read and
 * changed through a view that holds the owner and a pointer into its data. Each call first runs
 * the owner's CheckAlive, either directly or through Count, and each change ends with the owner's
 * Changed. Names match without regard to case, and index access is 1-based, so index 1 reads
 * items[0].
 */
#include "platform/ppt/Tags.h"

#include "platform/ppt/Internal.h"
#include "platform/runtime/Vb.h"

namespace ppt {

Tags::Tags(std::shared_ptr<detail::Node> owner, detail::TagList* list)
    : owner_(std::move(owner)), list_(list) {}

int32_t Tags::Count() const {
  owner_->CheckAlive();
  return static_cast<int32_t>(list_->items.size());
}

std::string Tags::Name(int32_t index) const {
  int32_t n = Count();
  // Count has already run CheckAlive, so no separate check is needed here.
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return list_->items[index - 1].first;
}

std::string Tags::Value(int32_t index) const {
  int32_t n = Count();
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return list_->items[index - 1].second;
}

std::string Tags::Item(std::string_view name) const {
  owner_->CheckAlive();
  for (const auto& [n, v] : list_->items)
    if (vb::EqualsNoCase(n, name)) return v;
  // A missing name is not an error; it reads as the empty string.
  return "";
}

void Tags::Add(std::string_view name, std::string_view value) {
  owner_->CheckAlive();
  if (name.empty()) vb::Raise(vb::kInvalidProcedureCall, "A tag needs a name.", "ppt");
  for (auto& [n, v] : list_->items)
    if (vb::EqualsNoCase(n, name)) {
      // The stored name is left as it is, and only the value changes.
      v = std::string(value);
      owner_->Changed();
      return;
    }
  // New names are stored upper-cased, so Add("Owner", ...) stores "OWNER".
  list_->items.emplace_back(vb::UCase(name), std::string(value));
  owner_->Changed();
}

void Tags::Delete(std::string_view name) {
  owner_->CheckAlive();
  auto& items = list_->items;
  for (auto it = items.begin(); it != items.end(); ++it)
    if (vb::EqualsNoCase(it->first, name)) {
      items.erase(it);
      owner_->Changed();
      return;
    }
  // Reached only when no name matched.
  vb::Raise(vb::kInvalidProcedureCall, "No tag has the name \"" + std::string(name) + "\".", "ppt");
}

}  // namespace ppt
