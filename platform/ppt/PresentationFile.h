// The model's own file format: a zip holding presentation.json and the media files. Other
// formats plug in as importers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ppt {

class Application;
class Presentation;

// Writes the presentation to fileName (atomically: a temporary file, then a rename).
void WritePresentationFile(Presentation& presentation, const std::string& fileName);
// Makes the presentation's saves to fileName working copies (a copy a conversion saves into
// its own folder, never a user's save): a media part read from a zip file that is still as it
// was read is left there, the copy naming the file, the entry and what they were, so that a
// save writes no media bytes. Reading the copy refuses it, naming the part, when that file or
// entry has changed since.
void MarkWorkingCopy(Presentation& presentation, const std::string& fileName);
// Fills an empty presentation from the file. Raises kErrInvalidRequest with a message that
// names the file for anything that isn't a complete, well-formed file of the format.
void ReadPresentationFile(const std::string& fileName, Presentation& into);
// The presentation.json that WritePresentationFile would write (for checks and debugging).
std::string PresentationJson(Presentation& presentation);
// True when the bytes at the start of a file are those of the model's own format.
bool IsPresentationFile(const std::vector<uint8_t>& head);

// An importer for another format: Accepts looks at the start of the file, Read fills an empty
// presentation (which is then marked as imported: it can't be saved back to that format).
struct Importer {
  std::string formatName;
  std::function<bool(const std::vector<uint8_t>& head)> accepts;
  std::function<void(const std::string& fileName, Presentation& into)> read;
};
void RegisterImporter(Importer importer);
const std::vector<Importer>& Importers();

}  // namespace ppt
