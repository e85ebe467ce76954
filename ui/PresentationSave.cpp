/*
 * Finds a known presentation extension at the end of a file name, builds the name the save dialog
 * offers with the program's own extension, and decides whether a chosen path must be refused.
 * OwnFormatSaveRefusal checks the name's extension first. Only after that does it open an existing
 * file, read its first bytes and let ppt::IsPresentationFile judge them.
 */
#include "ui/PresentationSave.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ppt/PresentationFile.h"
#include "platform/runtime/Vb.h"

namespace desk {

namespace {

// The first bytes of the file, or nothing when it can't be read.
std::vector<uint8_t> Head(std::ifstream& in) {
  // Reads at most 4096 bytes; the vector is then cut to gcount, so a short file gives fewer bytes
  // and a failed read gives an empty vector.
  std::vector<uint8_t> head(4096);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

std::string PresentationExtension(const std::string& fileName) {
  static const char* const kExtensions[] = {".pptx", ".pptm", ".ppsx", ".ppsm",
                                            ".potx", ".potm", ".ppt",  ".pps"};
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a folder name or at the start of the file name is no extension: "a.b/talk" and
  // "a/.ppt" both give "".
  if (dot == std::string::npos || dot <= nameStart) return "";
  const std::string ending = vb::LCase(fileName.substr(dot));
  for (const char* known : kExtensions) {
    if (ending == known) return ending;
  }
  return "";
}

std::string OwnFormatSaveName(const std::string& fileName) {
  const std::string extension = PresentationExtension(fileName);
  // An unknown or missing extension is "", so the stem is the whole name: "Talk.PPTX" becomes
  // "Talk.ppt", and "Talk" becomes "Talk.ppt".
  const std::string stem = fileName.substr(0, fileName.size() - extension.size());
  return stem + kOwnPresentationExtension;
}

std::string OwnFormatSaveRefusal(const std::string& path) {
  const std::string extension = PresentationExtension(path);
  if (!extension.empty() && extension != kOwnPresentationExtension) {
    return "The presentation can't be saved as " + path + ": this program saves presentations only in its own " +
           "format, which other programs can't read as a " + extension + " file. Choose a name ending in " +
           kOwnPresentationExtension + ".";
  }
  // A path that can't be opened, such as a file that doesn't exist yet, skips the content check
  // and is accepted.
  std::ifstream in(path, std::ios::binary);
  if (in && !ppt::IsPresentationFile(Head(in))) {
    return "The presentation can't be saved as " + path + ": that file is not a presentation in this " +
           "program's own format, and saving would replace it. Choose another name.";
  }
  return "";
}

}  // namespace desk
