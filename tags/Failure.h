// How the tag objects turn a caught failure into the text of their reports: a fixed prefix,
// the failure's number in decimal and its description, with nothing between them.
#pragma once

#include "platform/runtime/Vb.h"

#include <memory>
#include <string>
#include <string_view>

namespace ovra {

// Call inside a catch block: the prefix, the number and the description of the failure being
// handled ("Error in Slide_Save: 91Object variable not set").
std::string FailureText(std::string_view prefix);

// The object behind a reference that may be empty; error 91 when it is.
template <class T>
T& Deref(const std::shared_ptr<T>& object) {
  if (!object) vb::Raise(vb::kObjectVariableNotSet);
  return *object;
}

// Shows the library's plain modal message box: OK only, no icon, "OvraMarks" as its caption.
void ShowLibraryMessage(const std::string& text);

}  // namespace ovra
