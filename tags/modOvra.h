// Reading one item out of an owner's tags, and the tag that marks a slide as a quiz slide.
#pragma once

#include "tags/TagCollection.h"

#include <memory>
#include <string>

namespace ppt {
class Tags;
}

namespace ovra {

// The value of the item `key` in the first "MARV_TAGS" tag (by position, exact name) of the
// collection, read by the rule of tags/TagFormat.h; empty text when the key is empty, there is
// no collection, no such tag, an empty value or no such item. A failure of the collection
// shows the library's message box "Error in basOvra_ExtractTag: " with the failure's number
// and description, and yields empty text.
std::string ExtractTag(const std::string& key, const TagsPtr& tags);
std::string ExtractTag(const std::string& key, const std::shared_ptr<ppt::Tags>& tags);

// The tag that a saved quiz shape gives its slide: "MARV_TAGS" with the value "SLIDE_TYPE=1".
void GetSlideMarker(std::string& name, std::string& value);

}  // namespace ovra
