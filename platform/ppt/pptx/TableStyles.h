// Table styles of an Open XML deck: those the deck writes (ppt/tableStyles.xml) and the
// built-in ones a table names by id without the deck holding them.
#pragma once

#include <string>

namespace ppt::pptx {

// The a:tblStyle element of a built-in table style, as the deck would hold it, for its id
// ("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", letter case ignored); empty when the id is not
// one of them. The Medium Style 2 family is exact; the other families are close.
std::string BuiltInTableStyle(const std::string& id);

}  // namespace ppt::pptx
