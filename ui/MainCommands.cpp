#include "ui/MainCommands.h"

#include "ui/frmMain2.h"

namespace desk {

void SaveMovieAsSwf(frmMain2&) {}
void SaveMovieAsExe(frmMain2&) {}
void PreviewMovie(frmMain2&) {}
void ShowPreview(frmMain2&) {}
void ShowOptionsDialog(frmMain2&) {}
void ShowAboutBox(frmMain2&) {}
void OpenHiddenSettings(frmMain2&) {}
void HiddenSettingsKeyUp(frmMain2&, int, int) {}

}  // namespace desk
