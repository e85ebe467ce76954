// Restoring the user's presentation: the exact path, one report on failure, never a save of
// the user's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"

namespace {

namespace fs = std::filesystem;
using core::Converter;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

class Restore : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::ResetInitialTasksState();
    ppt::Application::ResetRunning();
    app = ppt::Application::Running();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    folder = facade_tests::ScratchFolder("restore");
  }
  void TearDown() override { ppt::Application::ResetRunning(); }

  // The user's deck saved as `name` in the scratch folder, then a working copy in its place
  // (as the initial tasks make it), changed after it was saved.
  void OpenUserDeckAndWorkingCopy(const std::string& name) {
    presentation = ppt::DeckBuilder(app).Slide().Title("Mine").Build();
    presentation->SaveAs(folder + name);
    userBytes = facade_tests::ReadFile(folder + name);
    converter->PresFileName = presentation->Name();
    converter->PresFolder = presentation->Path();
    core::gv_WorkCopyFileName = "WORKCOPY.PPT";
    presentation->SaveAs(core::gv_TempFolder + core::gv_WorkCopyFileName);
    presentation->Slides()->Add(2, ppt::ppLayoutBlank);
  }

  std::shared_ptr<ppt::Application> app;
  std::shared_ptr<ppt::Presentation> presentation;
  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::string folder;
  vb::Bytes userBytes;
};

TEST_F(Restore, ReopensTheUsersFileByItsExactNameAndReleasesTheMovieOnce) {
  for (const std::string name : {"deck.pptx", "Quarterly.ppt", "Final Deck.PPT", "notes"}) {
    SCOPED_TRACE(name);
    OpenUserDeckAndWorkingCopy(name);
    std::shared_ptr<ppt::Presentation> workingCopy = presentation;
    converter->MovieHandle = swf::CreateMovie(-1);
    const int32_t movie = converter->MovieHandle;

    ASSERT_TRUE(converter->RestoreOriginalPresentation(app, presentation));
    EXPECT_EQ(presentation->FullName(), folder + name);
    EXPECT_EQ(presentation, app->ActivePresentation());
    EXPECT_FALSE(workingCopy->IsAlive());
    EXPECT_EQ(app->Presentations()->Count(), 1);
    EXPECT_EQ(converter->MovieHandle, 0);
    EXPECT_THROW(swf::NewFrame(movie), vb::ErrObject);  // released
    // Nothing saved the user's file or the changed working copy on its way out.
    EXPECT_EQ(facade_tests::ReadFile(folder + name), userBytes);
    EXPECT_EQ(presentation->Slides()->Count(), 1);
    EXPECT_TRUE(client->events.empty());

    // Run a second time (a cancel after the driver's own restore): the user's presentation is
    // closed and opened again, still unsaved.
    ASSERT_TRUE(converter->RestoreOriginalPresentation(app, presentation));
    EXPECT_EQ(presentation->FullName(), folder + name);
    EXPECT_EQ(facade_tests::ReadFile(folder + name), userBytes);
    presentation->Close();
  }
}

TEST_F(Restore, AMovieTheLibraryHasReleasedAlreadyDoesNotKeepTheUserFromTheirFile) {
  OpenUserDeckAndWorkingCopy("deck.pptx");
  converter->MovieHandle = swf::CreateMovie(-1);
  swf::DeleteMovie(converter->MovieHandle);  // released when the movie was written
  EXPECT_TRUE(converter->RestoreOriginalPresentation(app, presentation));
  EXPECT_EQ(presentation->FullName(), folder + "deck.pptx");
  EXPECT_EQ(converter->MovieHandle, 0);
  EXPECT_TRUE(client->events.empty());
}

TEST_F(Restore, AUserFileThatIsGoneIsReportedOnceAndStopsTheConversion) {
  OpenUserDeckAndWorkingCopy("deck.pptx");
  fs::remove(folder + "deck.pptx");
  std::shared_ptr<ppt::Presentation> workingCopy = presentation;
  EXPECT_FALSE(converter->RestoreOriginalPresentation(app, presentation));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error " + facade_tests::Hex(53) + " ", 0), 0u) << client->events[0];
  EXPECT_EQ(client->events[1], StatusText(core::SM_CONVERSION_ABEND, 0, 0));
  EXPECT_TRUE(core::gv_ConversionAbend);
  EXPECT_EQ(presentation, workingCopy);  // keeps what it held: the closed working copy
  // A second attempt on the closed presentation only fails at the open again.
  EXPECT_FALSE(converter->RestoreOriginalPresentation(app, presentation));
  EXPECT_EQ(client->events.size(), 4u);
  EXPECT_FALSE(fs::exists(folder + "deck.pptx"));
}

TEST_F(Restore, TheDriversRestoreStepEndsTheConversionOnTheUsersPresentation) {
  OpenUserDeckAndWorkingCopy("deck.pptx");
  core::gv_SavedViewType = ppt::ppViewSlideSorter;
  converter->StageWidth = 720;
  converter->StageHeight = 540;
  converter->RestoreUserPresentation(app, presentation);
  EXPECT_EQ(presentation->FullName(), folder + "deck.pptx");
  EXPECT_EQ(app->ActiveWindow()->ViewType(), ppt::ppViewSlideSorter);
  EXPECT_EQ(converter->StageWidth, 0);
  EXPECT_EQ(converter->StageHeight, 0);
  EXPECT_EQ(client->events, (std::vector<std::string>{StatusText(core::SM_END_CONVERSION, 0, 0)}));
  EXPECT_EQ(facade_tests::ReadFile(folder + "deck.pptx"), userBytes);
}

TEST_F(Restore, OnlyTheWorkingCopyIsEverSaved) {
  OpenUserDeckAndWorkingCopy("deck.pptx");
  EXPECT_TRUE(converter->SaveWorkingCopy(presentation));
  EXPECT_EQ(ppt::Application::Running()->Presentations()->Open(core::gv_TempFolder + core::gv_WorkCopyFileName,
                                                               true, false, false)->Slides()->Count(), 2);
  converter->RestoreUserPresentation(app, presentation);
  presentation->Slides()->Add(1, ppt::ppLayoutBlank);  // a change to the user's presentation
  EXPECT_FALSE(converter->SaveWorkingCopy(presentation));
  EXPECT_FALSE(converter->SaveWorkingCopy(nullptr));
  EXPECT_EQ(facade_tests::ReadFile(folder + "deck.pptx"), userBytes);
}

}  // namespace
