// Saving the finished movie: a copy as an .swf file, or a self-running program that the
// engine builds. Both commands check that a usable movie exists, ask for the target in a save
// dialog and then copy (the .swf) or hand the target to the engine (the program).
//
// The commands read the main window's state through SaveMovieState and reach the dialog, the
// message box and the engine through SaveMovieServices, so that they run without a screen.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace desk {

// What a save dialog is set up with before it is shown.
struct SaveDialogSetup {
  bool CancelError = true;
  std::string DefaultExt;
  std::string DialogTitle;
  std::string FileName;
  std::string InitDir;
  std::string Filter;
  int Flags = 2;  // ask before overwriting an existing file
};

// Shows the save dialog; the file name it returns ("" is possible), nothing when cancelled.
using SaveDialogRunner = std::function<std::optional<std::string>(const SaveDialogSetup&)>;

// What the commands read of the main window and the session.
struct SaveMovieState {
  bool converting = false;              // m_Converting
  bool convertedFileAvailable = false;  // m_ConvertedFileAvailable
  bool conversionFailed = false;        // gv_CONVERSION_FAILED
  std::string tempPath;                 // gv_WINDOWS_TEMP_PATH, with its trailing "/"
  std::string swfFileName;              // gv_SWF_FILENAME
  std::string presentationPath;         // gv_PRESENTATION_PATH
  std::string presentationCaption;      // caption of txtPresentationName
  // Path of the active presentation, read when the program's dialog is set up.
  std::function<std::string()> activePresentationPath;
};

struct SaveMovieServices {
  SaveDialogRunner showSave;
  // A new application message box with one OK button, owned by the main window.
  std::function<void(const std::string& text)> message;
  // The engine's SwfDir and SaveAsExe.
  std::function<std::string()> swfDir;
  std::function<void(const std::string& outFile)> saveAsExe;
};

inline constexpr const char* kConversionFailedForSaving =
    "The Converter was unable to convert your presentation.  There is no converted file "
    "available for saving.";
inline constexpr const char* kNoConvertedFile = "There is no converted file available for viewing.";
inline constexpr const char* kNothingToSave =
    "There is nothing to save. Please return to step #1 and do a conversion first.";
inline constexpr const char* kNothingToPackage =
    "There is no converted file available from which to package into a projector.";

void SaveMovieAsSwf(const SaveMovieState& state, const SaveMovieServices& services);
void SaveMovieAsExe(const SaveMovieState& state, const SaveMovieServices& services);

// The save dialogs of the two commands.
SaveDialogSetup SwfDialogSetup(const SaveMovieState& state);
SaveDialogSetup ExeDialogSetup(const SaveMovieState& state);

// The caption with its presentation extension (.ppt, .pptx, ... in any case) replaced by the
// target's extension.
std::string OfferedFileName(const std::string& caption, const std::string& extension);

// A file name whose extension follows a run of dots ("Talk..swf", which a dialog makes of
// "Talk." and its default extension) gets one dot; the rest of the path, folders with ".." in
// their names or parent steps included, is kept as it is.
std::string RepairSavePath(const std::string& path);

// Copies the movie to the target through a new file beside the target, renamed over it once
// the whole copy is written, so the target is either the old file or the whole new one.
// "" on success, else the reason.
std::string CopyMovie(const std::string& source, const std::string& target);

}  // namespace desk
