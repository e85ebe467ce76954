// Restoring the user's presentation after a conversion, and two presentation utilities.
#include <string>
#include <utility>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"
#include "platform/win/Shell.h"

namespace core {

namespace {

template <typename T>
T& Checked(const std::shared_ptr<T>& ref, const char* what) {
  if (!ref) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " is set.");
  return *ref;
}

// Closes the presentation the reference holds, unless it is closed already (a restore that
// failed half-way leaves a closed one). Never saves it.
void CloseHeld(const std::shared_ptr<ppt::Presentation>& presentation) {
  if (presentation && presentation->IsAlive()) presentation->Close();
}

// The user's deck re-opened reads none of its pictures: the conversion's opening noted them,
// and a next conversion of it checks them side by side as it starts (InitialTasks).
constexpr bool kDeferPictureChecks = true;

}  // namespace

std::string Converter::UserPresentationPath() const {
  if (PresFolder.empty()) return PresFileName;
  return PresFolder + "/" + PresFileName;
}

bool Converter::SaveWorkingCopy(const std::shared_ptr<ppt::Presentation>& presentation) {
  if (!presentation || !presentation->IsAlive() || gv_WorkCopyFileName.empty()) return false;
  if (presentation->FullName() != gv_TempFolder + gv_WorkCopyFileName) return false;
  presentation->Save();
  return true;
}

bool Converter::RestoreOriginalPresentation(std::shared_ptr<ppt::Application>& application,
                                            std::shared_ptr<ppt::Presentation>& presentation) {
  try {
    if (MovieHandle != 0) {
      // Released once: the handle is cleared, so nothing deletes or writes it again. A movie
      // the library no longer holds (released when it was written) is no reason to leave the
      // user without the presentation.
      const int32_t movie = std::exchange(MovieHandle, 0);
      try {
        swf::DeleteMovie(movie);
      } catch (const vb::ErrObject&) {
      }
    }
    ppt::Application& app = Checked(application, "presentation program");
    CloseHeld(presentation);
    app.Presentations()->Open(UserPresentationPath(), false, false, true, kDeferPictureChecks);
    presentation = app.ActivePresentation();
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

void Converter::RestoreUserPresentation(std::shared_ptr<ppt::Application>& application,
                                        std::shared_ptr<ppt::Presentation>& presentation) {
  ppt::Application& app = Checked(application, "presentation program");
  CloseHeld(presentation);
  const std::string path = UserPresentationPath();
  if (gv_DebugOn) win::MsgBox("Re-opening orig user presentation: " + path);
  app.Presentations()->Open(path, false, false, true, kDeferPictureChecks);
  presentation = app.ActivePresentation();
  app.ActiveWindow()->SetViewType(gv_SavedViewType);
  if (gv_DeleteWorkFiles) RemoveWorkFiles(DeleteNonUploadedFiles);
  StageHeight = 0;
  StageWidth = 0;
  Events.Fire([](EngineEvents& e) { e.StatusMsg(SM_END_CONVERSION, 0, 0); });
}

bool Converter::OpenDocument(const std::string& file, int32_t showCommand) {
  try {
    win::ShellExecuteA("open", file, showCommand);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

void Converter::CopySlidesFromFile(std::shared_ptr<ppt::Application>& application,
                                   const std::string& file,
                                   std::shared_ptr<ppt::Presentation>& target) {
  ppt::Application& app = Checked(application, "presentation program");
  ppt::Presentation& into = Checked(target, "target presentation");
  std::shared_ptr<ppt::Presentation> source = app.Presentations()->Open(file, false, false, false);
  try {
    while (into.Slides()->Count() > 0) into.Slides()->Item(1)->Delete();
    into.PageSetup()->SetFirstSlideNumber(1);
    const int32_t count = source->Slides()->Count();
    for (int32_t i = 1; i <= count; ++i) {
      source->Slides()->Item(i)->Copy();
      into.Slides()->Paste();
    }
  } catch (...) {
    source->Close();
    throw;
  }
  source->Close();
}

}  // namespace core
