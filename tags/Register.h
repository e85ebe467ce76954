// Makes the tag objects creatable by their programmatic identifiers: "OvraMarks.Ovra",
// "OvraMarks.OvraSlide" and "OvraMarks.OvraPres". The question and choice records are not
// creatable; they come with an Ovra object.
#pragma once

#include "platform/com/ObjectFactory.h"

namespace ovra {

void RegisterOvraMarks(com::ObjectFactory& factory);

}  // namespace ovra
