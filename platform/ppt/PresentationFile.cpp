#include "platform/ppt/PresentationFile.h"

#include "platform/ppt/Internal.h"

namespace ppt {

namespace {
std::vector<Importer>& Registry() {
  static std::vector<Importer> importers;
  return importers;
}
}  // namespace

void RegisterImporter(Importer importer) { Registry().push_back(std::move(importer)); }
const std::vector<Importer>& Importers() { return Registry(); }

bool IsPresentationFile(const std::vector<uint8_t>&) { return false; }
void WritePresentationFile(Presentation&, const std::string& fileName) {
  detail::RaiseRequest("Writing \"" + fileName + "\": not available yet.");
}
void ReadPresentationFile(const std::string& fileName, Presentation&) {
  detail::RaiseRequest("Reading \"" + fileName + "\": not available yet.");
}

}  // namespace ppt
