// CommonDialog: the main window's save dialog. The caller sets the properties and calls
// ShowSave; the chosen path comes back in FileName. A cancelled dialog raises vb error 32755
// when CancelError is set (and leaves FileName empty otherwise). A dialog accepted before it
// was ever on the screen counts as cancelled: only what the user saw can be chosen, and the
// application message box then tells the user that nothing was saved.
//
// How the dialog is shown can be replaced (tests answer it without a screen): the presenter
// receives the settings and returns the chosen path, or nothing for a cancelled dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace desk {

inline constexpr int32_t cdlCancel = 32755;
inline constexpr int32_t cdlOFNOverwritePrompt = 2;

// What the message box says after a save dialog that closed before it was on the screen.
inline constexpr const char* kNothingSavedUnseenDialog =
    "Nothing was saved: the save dialog closed before it could be seen. Please save again.";

class CommonDialog {
 public:
  bool CancelError = false;
  std::string DefaultExt;   // "ppt" or ".swf": with or without the dot
  std::string DialogTitle;
  std::string FileName;     // in: the name offered; out: the path chosen
  std::string InitDir;
  std::string Filter;       // one description, "Movie Files (*.swf)"
  int32_t Flags = 0;        // cdlOFNOverwritePrompt: ask before replacing a file

  // The window the dialog is shown over.
  QWidget* Owner = nullptr;

  void ShowSave();

  using Presenter = std::function<std::optional<std::string>(const CommonDialog& dialog)>;
  // Replaces how every CommonDialog is shown (an empty function restores the file dialog);
  // returns the presenter set before.
  static Presenter SetPresenter(Presenter presenter);
};

}  // namespace desk
