/*
 * Keeps one mutex-guarded map from lower-cased identifiers to factories. Every lookup goes through
 * Key, so the case of an identifier never matters. Create finds the factory under the lock and
 * then calls it without the lock. It turns a missing entry or any exception into nullptr, and
 * CreateOrRaise turns that nullptr into error 429.
 */
#include "platform/com/ObjectFactory.h"

#include "platform/runtime/Vb.h"

namespace com {
namespace {

// Only ASCII A–Z are lowered, so "PowerPoint.Application" and "powerpoint.application" share one
// key; every other byte passes through unchanged.
std::string Key(std::string_view progId) {
  std::string key(progId);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

ObjectFactory& ObjectFactory::Instance() {
  static ObjectFactory factory;
  return factory;
}

void ObjectFactory::Register(std::string_view progId, Factory factory) {
  if (progId.empty()) vb::Raise(vb::kInvalidProcedureCall, "An object needs a programmatic identifier");
  if (!factory) {
    vb::Raise(vb::kInvalidProcedureCall, "No factory given for \"" + std::string(progId) + "\"");
  }
  std::lock_guard lock(mutex_);
  auto [it, added] = entries_.try_emplace(Key(progId), Entry{std::string(progId), factory});
  // A repeat registration swaps only the factory; the stored progId keeps the first spelling,
  // which Identifiers reports.
  if (!added) it->second.factory = std::move(factory);
}

bool ObjectFactory::Unregister(std::string_view progId) {
  std::lock_guard lock(mutex_);
  return entries_.erase(Key(progId)) > 0;
}

bool ObjectFactory::IsRegistered(std::string_view progId) const {
  std::lock_guard lock(mutex_);
  return entries_.count(Key(progId)) > 0;
}

std::vector<std::string> ObjectFactory::Identifiers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  ids.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) ids.push_back(entry.progId);
  return ids;
}

void ObjectFactory::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

Factory ObjectFactory::Find(std::string_view progId) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(Key(progId));
  // Returns a copy of the factory so the caller can run it after the lock is released.
  return it == entries_.end() ? Factory{} : it->second.factory;
}

ObjectPtr ObjectFactory::Create(std::string_view progId) const noexcept {
  try {
    // The factory runs outside the lock, so it may itself create objects by identifier.
    Factory factory = Find(progId);
    return factory ? factory() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

ObjectPtr ObjectFactory::CreateOrRaise(std::string_view progId) const {
  ObjectPtr object = Create(progId);
  if (!object) RaiseCantCreate(progId);
  return object;
}

void RaiseCantCreate(std::string_view progId) {
  vb::Raise(vb::kCantCreateObject, vb::DefaultDescription(vb::kCantCreateObject), std::string(progId));
}

}  // namespace com
