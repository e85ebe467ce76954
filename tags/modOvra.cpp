/*
 * Finds the first tag named exactly MARV_TAGS by position and reads one item of its value;
 * GetSlideMarker only returns a fixed name and value.
 */
#include "tags/modOvra.h"

#include "platform/runtime/Vb.h"
#include "tags/Failure.h"
#include "tags/TagFormat.h"

namespace ovra {

std::string ExtractTag(const std::string& key, const TagsPtr& tags) {
  if (key.empty() || !tags) return {};
  std::string value;
  try {
    int16_t count = vb::CInt(static_cast<double>(tags->Count()));
    for (int32_t index = 1; index <= count; ++index) {
      // The comparison is case-sensitive, so a tag whose name differs only in case is skipped.
      if (tags->Name(index) == kTagName) {
        value = tags->Value(index);
        break;
      }
    }
  } catch (...) {
    ShowLibraryMessage(FailureText("Error in basOvra_ExtractTag: "));
    return {};
  }
  if (value.empty()) return {};
  return ItemValue(value, key);
}

void GetSlideMarker(std::string& name, std::string& value) {
  name = kTagName;
  value = "SLIDE_TYPE=1";
}

}  // namespace ovra
