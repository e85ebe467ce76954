/*
 * Rethrows the failure being handled to sort it. An ErrObject gives its number and its
 * description, or the default text when the description is empty. Any other exception keeps
 * kMethodFailed, with what() or the default text.
 */
#include "tags/Failure.h"

#include "platform/win/Hooks.h"

#include <exception>

namespace ovra {

std::string FailureText(std::string_view prefix) {
  int32_t number = vb::kMethodFailed;
  std::string description;
  try {
    throw;
  } catch (const vb::ErrObject& e) {
    number = e.Number;
    description = e.Description.empty() ? vb::DefaultDescription(e.Number) : e.Description;
  } catch (const std::exception& e) {
    description = e.what();
  } catch (...) {
    description = vb::DefaultDescription(number);
  }
  std::string text(prefix);
  text.append(std::to_string(number)).append(description);
  return text;
}

void ShowLibraryMessage(const std::string& text) { win::MsgBox(text, win::vbOKOnly, "OvraMarks"); }

}  // namespace ovra
