#include "ui/SaveMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "common/FileIO.h"
#include "ui/PresentationSave.h"

namespace desk {

namespace {

bool MovieExists(const std::string& path) {
  common::FileIO file;
  return file.FileExists(path);
}

// The messages both commands give before they ask for a target; true when one was given.
bool RefusedBeforeDialog(const SaveMovieState& state, const SaveMovieServices& services) {
  if (state.conversionFailed) {
    services.message(kConversionFailedForSaving);
    return true;
  }
  if (!state.convertedFileAvailable) {
    services.message(kNoConvertedFile);
    return true;
  }
  return false;
}

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Writes the whole buffer; false with errno set when it can't.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string OfferedFileName(const std::string& caption, const std::string& extension) {
  // The presentation's own extension, in any case, gives way to the target's; a name without
  // one is offered as it stands and the dialog adds its default extension.
  const std::string known = PresentationExtension(caption);
  if (known.empty()) return caption;
  return caption.substr(0, caption.size() - known.size()) + extension;
}

std::string RepairSavePath(const std::string& path) {
  const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t extensionDot = path.rfind('.');
  if (extensionDot == std::string::npos || extensionDot < nameStart || extensionDot + 1 == path.size()) {
    return path;
  }
  size_t runStart = extensionDot;
  while (runStart > nameStart && path[runStart - 1] == '.') --runStart;
  // A name made only of dots before its extension ("..swf") is left alone.
  if (runStart == extensionDot || runStart == nameStart) return path;
  return path.substr(0, runStart) + path.substr(extensionDot);
}

std::string CopyMovie(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Reason("Can't read the movie " + source, errno);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(folder.size());
  std::string part = folder + "." + name + ".partXXXXXX";
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Reason("Can't create a file in " + (folder.empty() ? std::string(".") : folder), error);
  }
  std::string failure;
  char buffer[1 << 16];
  while (failure.empty()) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = Reason("Can't read the movie " + source, errno);
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) failure = Reason("Can't write " + target, errno);
  }
  ::close(in);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (failure.empty() && (::fchmod(out, 0666 & ~mask) != 0 || ::fsync(out) != 0)) {
    failure = Reason("Can't write " + target, errno);
  }
  if (::close(out) != 0 && failure.empty()) failure = Reason("Can't write " + target, errno);
  if (failure.empty() && ::rename(part.c_str(), target.c_str()) != 0) {
    failure = Reason("Can't replace " + target, errno);
  }
  if (!failure.empty()) ::unlink(part.c_str());
  return failure;
}

namespace {

SaveDialogSetup DialogFor(const SaveMovieState& state, const char* extension, const char* title,
                          std::string initDir, const char* filter) {
  SaveDialogSetup setup;
  setup.DefaultExt = extension;
  setup.DialogTitle = title;
  setup.FileName = OfferedFileName(state.presentationCaption, extension);
  setup.InitDir = std::move(initDir);
  setup.Filter = filter;
  return setup;
}

// The target chosen in the dialog; nothing when it was cancelled or left empty, or when setting
// it up or showing it failed.
std::optional<std::string> AskForTarget(const SaveMovieState& state, const SaveMovieServices& services,
                                        SaveDialogSetup (*setup)(const SaveMovieState&)) {
  try {
    std::optional<std::string> chosen = services.showSave(setup(state));
    if (chosen && !chosen->empty()) return chosen;
  } catch (const std::exception&) {
    // a dialog that fails is a dialog cancelled
  }
  return std::nullopt;
}

}  // namespace

SaveDialogSetup SwfDialogSetup(const SaveMovieState& state) {
  return DialogFor(state, ".swf", "Save your converted Powerpoint as...", state.presentationPath,
                   "Macromedia Flash Files (*.swf)");
}

SaveDialogSetup ExeDialogSetup(const SaveMovieState& state) {
  return DialogFor(state, ".exe", "Save Flash Projector File...",
                   state.activePresentationPath ? state.activePresentationPath() : std::string(),
                   "Projector Files (*.exe)");
}

void SaveMovieAsSwf(const SaveMovieState& state, const SaveMovieServices& services) {
  if (state.converting) return;
  if (RefusedBeforeDialog(state, services)) return;
  const std::string movie = state.tempPath + state.swfFileName;
  if (!MovieExists(movie)) {
    services.message(kNothingToSave);
    return;
  }
  const std::optional<std::string> chosen = AskForTarget(state, services, SwfDialogSetup);
  if (!chosen) return;
  const std::string target = RepairSavePath(*chosen);
  const std::string failure = CopyMovie(movie, target);
  if (!failure.empty()) services.message("The movie could not be saved as " + target + ".\r\n" + failure);
}

void SaveMovieAsExe(const SaveMovieState& state, const SaveMovieServices& services) {
  if (state.converting) return;
  if (RefusedBeforeDialog(state, services)) return;
  const std::string movie = services.swfDir() + state.swfFileName;
  if (state.swfFileName.empty() || !MovieExists(movie)) {
    services.message(kNothingToPackage);
    return;
  }
  const std::optional<std::string> chosen = AskForTarget(state, services, ExeDialogSetup);
  // The engine builds the program from its own record of the movie; a failure inside it is
  // shown by the engine's own message box, with its reason, and other failures come back as
  // its error events.
  if (chosen) services.saveAsExe(*chosen);
}

}  // namespace desk
