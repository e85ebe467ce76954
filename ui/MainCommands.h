// The main window's commands that follow a conversion, and the entries to its dialogs. Each
// takes the window it acts for; each returns at once while the window converts.
#pragma once

namespace desk {

class frmMain2;

// Save as .swf: copies the last movie to a path chosen in the window's save dialog.
void SaveMovieAsSwf(frmMain2& window);
// Save as .exe: has the engine write a self-running program at a chosen path.
void SaveMovieAsExe(frmMain2& window);
// The Preview button: the preview window, then the window's ResetForm.
void PreviewMovie(frmMain2& window);
// Opens the preview window for the last good movie, or says why there is none. Also called
// at the end of a good conversion.
void ShowPreview(frmMain2& window);
// The Options button.
void ShowOptionsDialog(frmMain2& window);
// The Help button: the about box.
void ShowAboutBox(frmMain2& window);
// The double click on the hidden spot: the hidden Settings dialog with its debug boxes filled,
// the engine's debug switches handed over when it closes.
void OpenHiddenSettings(frmMain2& window);
// A key released in the main window (keyCode as Qt::Key, shift: 1 Shift, 2 Ctrl, 4 Alt):
// Ctrl+Shift+P (Alt may be held too) runs OpenHiddenSettings, as the double click does.
void HiddenSettingsKeyUp(frmMain2& window, int keyCode, int shift);

}  // namespace desk
