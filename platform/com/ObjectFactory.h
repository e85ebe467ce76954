// Creation of objects by programmatic identifier ("OvraMarks.Ovra", "PowerPoint.Application").
//
// Every creatable class derives from com::Object. A deliverable makes its classes creatable in
// one registration function of its own, `void Register<Deliverable>(com::ObjectFactory&)`, which
// the host calls on the process-wide factory. Identifiers are matched without regard to case.
// A creation that fails (nobody registered the identifier, the factory threw or returned
// nothing, the object is not of the asked type) leaves an empty reference; the *OrRaise forms
// raise error 429 "ActiveX component can't create object" instead.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace com {

// Common base of every object made by identifier. Interfaces need not derive from it: the
// typed helpers cross-cast from the object to any interface its class implements.
class Object {
 public:
  virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;
using Factory = std::function<ObjectPtr()>;

class ObjectFactory {
 public:
  ObjectFactory() = default;
  ObjectFactory(const ObjectFactory&) = delete;
  ObjectFactory& operator=(const ObjectFactory&) = delete;

  // The factory of the process.
  static ObjectFactory& Instance();

  // Makes `progId` creatable; a second registration of the same identifier replaces the first.
  // An empty identifier or an empty factory raises error 5.
  void Register(std::string_view progId, Factory factory);

  // Registers a class that is made with `std::make_shared<T>()`.
  template <class T>
  void RegisterClass(std::string_view progId) {
    Register(progId, [] { return ObjectPtr(std::make_shared<T>()); });
  }

  // Returns false when the identifier was not registered.
  bool Unregister(std::string_view progId);
  bool IsRegistered(std::string_view progId) const;
  // The registered identifiers as they were first spelt, in no particular order.
  std::vector<std::string> Identifiers() const;
  // Forgets every registration (tests).
  void Clear();

  // The new object, or nullptr when the creation failed. Never throws.
  ObjectPtr Create(std::string_view progId) const noexcept;
  // The new object; a failed creation raises error 429.
  ObjectPtr CreateOrRaise(std::string_view progId) const;

 private:
  struct Entry {
    std::string progId;
    Factory factory;
  };
  Factory Find(std::string_view progId) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;  // keyed by the lower-case identifier
};

// A deliverable's registration function.
using Registration = void (*)(ObjectFactory&);

// Typed creation through the process-wide factory: nullptr when the creation fails or the
// object does not implement T.
template <class T>
std::shared_ptr<T> CreateObject(std::string_view progId) noexcept {
  return std::dynamic_pointer_cast<T>(ObjectFactory::Instance().Create(progId));
}

// As CreateObject, raising error 429 where that returns nullptr.
template <class T>
std::shared_ptr<T> CreateObjectOrRaise(std::string_view progId);

// Raises error 429 for `progId` (used by CreateObjectOrRaise).
[[noreturn]] void RaiseCantCreate(std::string_view progId);

template <class T>
std::shared_ptr<T> CreateObjectOrRaise(std::string_view progId) {
  auto object = std::dynamic_pointer_cast<T>(ObjectFactory::Instance().CreateOrRaise(progId));
  if (!object) RaiseCantCreate(progId);
  return object;
}

}  // namespace com
