// Opens Open XML presentations (.pptx) into the model. The importer registers itself with
// RegisterImporter when the model's library loads; Presentations.Open finds it from the start
// of the file, never from the name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ppt {

class Presentation;

namespace pptx {

// True for a zip whose first entries are those of an Open XML package.
bool LooksLikePackage(const std::vector<uint8_t>& head);
// Fills an empty presentation from the package. Anything damaged, missing or too large raises
// kErrInvalidRequest with a message that names the file.
void ReadPackage(const std::string& fileName, Presentation& into);

}  // namespace pptx
}  // namespace ppt
