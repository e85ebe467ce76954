// A step that fails in a real conversion: one report, the user's file reopened and never
// written, the conversion-wide flag set. Runs the engine's own Startup with a Converter whose
// conversion is the initial tasks followed by a failing step.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "tags/Register.h"

namespace {

using namespace core;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// A Converter whose conversion runs the engine's real initial tasks, then makes the next step
// fail, and records what it saw for the test to check.
class SetUpThenFailingStep : public Converter {
 public:
  bool Convert(std::shared_ptr<ppt::Presentation>& presentation,
               std::shared_ptr<ppt::Application>& application, std::shared_ptr<ppt::Slide>& slide,
               std::shared_ptr<ppt::Shape>& shape, std::shared_ptr<ovra::IOvra>&,
               std::shared_ptr<ovra::IOvraSlide>&,
               std::shared_ptr<ovra::IOvraPres>& presentationTags) override {
    // Cleared first, so that ConversionMustStop afterwards reflects only what happens in this run.
    gv_ConversionAbend = false;
    std::shared_ptr<common::FileIO> mapFile;
    // When the initial tasks fail, the conversion ends here with their own reports.
    if (!it_InitialConversionTasks(mapFile, presentation, application, presentationTags, slide, shape)) {
      return false;
    }
    // After the initial tasks, `presentation` is the working copy in the temporary folder, which
    // the test compares against.
    workingCopyHeld = presentation->FullName();
    NextDepth(DepthBand::FlyText);
    // With the offset, the handle names no movie the library holds, so ClearFlyTextBand's library
    // calls fail.
    MovieHandle += 100000;  // the next step's library calls fail
    const bool cleared = ClearFlyTextBand();
    // Read before returning, so the test can see that the failed step set the conversion-wide
    // stop.
    stopped = ConversionMustStop();
    return cleared;
  }
  std::string workingCopyHeld;
  bool stopped = false;
};

TEST(StepFailure, OneReportTheUsersFileReopenedAndNeverWritten) {
  facade_tests::ResetEngine();
  ResetPipelineState();
  ResetInitialTasksState();
  facade_tests::RegisterEngineObjects();
  std::shared_ptr<SetUpThenFailingStep> converter;
  // Startup gets this subclass through the factory, and the lambda keeps a pointer to it for the
  // checks; the previous factory is put back at the end.
  ConverterFactory previous = SetConverterFactory([&] {
    converter = std::make_shared<SetUpThenFailingStep>();
    return converter;
  });

  const std::string folder = facade_tests::ScratchFolder("step-failure");
  auto user = ppt::DeckBuilder().Slide().Title("Mine").Build();
  user->SaveAs(folder + "deck.pptx");
  const vb::Bytes userBytes = facade_tests::ReadFile(folder + "deck.pptx");

  auto startup = std::make_shared<Startup>();
  auto client = std::make_shared<RecordingClient>();
  startup->Events.Advise(client);
  EXPECT_FALSE(startup->Convert(""));

  ASSERT_TRUE(converter);
  EXPECT_EQ(converter->workingCopyHeld, gv_TempFolder + gv_WorkCopyFileName);
  EXPECT_TRUE(converter->stopped);
  EXPECT_TRUE(startup->FatalConverterError());
  int reports = 0;
  // The abend status must appear exactly once, however many layers see the failure.
  for (const auto& e : client->events) reports += e == StatusText(SM_CONVERSION_ABEND, 0, 0);
  EXPECT_EQ(reports, 1) << testing::PrintToString(client->events);
  ASSERT_GE(client->events.size(), 2u);
  int errors = 0;
  for (const auto& e : client->events) errors += e.rfind("Error ", 0) == 0;
  EXPECT_EQ(errors, 1);
  // The single error report is the next-to-last event.
  EXPECT_EQ(client->events[client->events.size() - 2].rfind("Error " + facade_tests::Hex(5), 0), 0u);
  ASSERT_TRUE(startup->Presentation());
  // Restoring reopened the user's file by its path, and the byte comparison shows it was never
  // saved.
  EXPECT_EQ(startup->Presentation()->FullName(), folder + "deck.pptx");
  EXPECT_EQ(facade_tests::ReadFile(folder + "deck.pptx"), userBytes);

  // Teardown undoes the setup in reverse, so later tests get the previous factory and no
  // registered engine objects.
  startup.reset();
  SetConverterFactory(previous);
  facade_tests::UnregisterEngineObjects();
  ResetInitialTasksState();
  ppt::Application::ResetRunning();
}

}  // namespace
