/*
 * Tests Startup, the engine object that runs a Converter and relays its events. The fixture
 * replaces the converter factory with one that makes a ScriptedConverter. Each test can then
 * script what the converter reports during Convert and whether restoring the presentation fails. A
 * RecordingClient advised on Startup records what reaches the user. The tests cover the relay and
 * the restore on fatal statuses, refusals and deferred deletion while a conversion runs, missing
 * COM objects, the upload address and SaveAsExe.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/facade/PptBridge.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/DeckBuilder.h"
#include "tags/Register.h"

using namespace core;
using namespace facade_tests;

namespace {

// A Converter whose events and restore the test scripts.
class ScriptedConverter : public Converter {
 public:
  // Counts calls and checks that Startup passes presentation, application and all three tag
  // objects but no slide or shape. It keeps the presentation for later comparisons and returns the
  // script's result, or true without one.
  bool Convert(std::shared_ptr<ppt::Presentation>& presentation,
               std::shared_ptr<ppt::Application>& application, std::shared_ptr<ppt::Slide>& slide,
               std::shared_ptr<ppt::Shape>& shape, std::shared_ptr<ovra::IOvra>& shapeTags,
               std::shared_ptr<ovra::IOvraSlide>& slideTags,
               std::shared_ptr<ovra::IOvraPres>& presentationTags) override {
    ++conversions;
    EXPECT_TRUE(presentation && application && shapeTags && slideTags && presentationTags);
    EXPECT_FALSE(slide || shape);
    converted = presentation;
    return script ? script(*this) : true;
  }
  std::function<bool(ScriptedConverter&)> script;
  std::shared_ptr<ppt::Presentation> converted;
  int conversions = 0;

  // Counts each restore; with restoreFails set it reports as the real one does and returns false.
  bool RestoreOriginalPresentation(std::shared_ptr<ppt::Application>&,
                                   std::shared_ptr<ppt::Presentation>&) override {
    ++restores;
    if (restoreFails) {
      // As the real restore reports its failure: an error, then the abend status.
      ReportFailure(Events, vb::ErrObject(53, "File not found"));
      return false;
    }
    return true;
  }
  // Raises a status through the converter's own Events, the same path by which a real converter's
  // reports reach Startup.
  void Status(euStatusMsg code, int32_t value, int32_t scale) {
    Events.Fire([&](EngineEvents& e) { e.StatusMsg(code, value, scale); });
  }
  int restores = 0;
  bool restoreFails = false;
};

class StartupTest : public ::testing::Test {
 protected:
  // Engine state is reset and the COM objects registered before the factory is swapped; the
  // previous factory is kept for TearDown.
  void SetUp() override {
    ResetEngine();
    RegisterEngineObjects();
    // The tests use `converter` right after Fresh, so each Startup gets its converter from this
    // factory when it is made, and the field always points at the newest one.
    previous_ = SetConverterFactory([this] {
      converter = std::make_shared<ScriptedConverter>();
      return converter;
    });
    Fresh();
  }
  // A new engine object with a new scripted converter and client.
  void Fresh() {
    startup = std::make_shared<Startup>();
    client = std::make_shared<RecordingClient>();
    startup->Events.Advise(client);
  }
  // Undoes SetUp in reverse: the old factory and the registrations go back before the engine
  // object and the running application are dropped.
  void TearDown() override {
    SetConverterFactory(previous_);
    UnregisterEngineObjects();
    startup.reset();
    ppt::Application::ResetRunning();
    ResetEngine();
  }

  ConverterFactory previous_;
  std::shared_ptr<ScriptedConverter> converter;
  std::shared_ptr<Startup> startup;
  std::shared_ptr<RecordingClient> client;
};

}  // namespace

// Statuses SM_CANCEL_GRACEFULLY and SM_CONVERSION_ABEND are fatal. They trigger one restore, and
// reach the client with value and scale zeroed (5, 7 becomes 0, 0). Other statuses, errors and
// info messages pass through unchanged.
TEST_F(StartupTest, RelaysTheConvertersEventsAndRestoresOnAFatalStatus) {
  struct Case {
    std::function<void(ScriptedConverter&)> raise;
    std::vector<std::string> expected;
    int restores;
    bool fatal;
  } cases[] = {
      {[](ScriptedConverter& c) { c.Status(SM_BEGIN_SHAPE, 3, 9); },
       {StatusText(SM_BEGIN_SHAPE, 3, 9)}, 0, false},
      {[](ScriptedConverter& c) { c.Status(SM_CANCEL_GRACEFULLY, 5, 7); },
       {StatusText(SM_CANCEL_GRACEFULLY, 0, 0)}, 1, true},
      {[](ScriptedConverter& c) { c.Status(SM_CONVERSION_ABEND, 1, 2); },
       {StatusText(SM_CONVERSION_ABEND, 0, 0)}, 1, true},
      {[](ScriptedConverter& c) {
         // Error 91 is recorded in hex as 0x0000005B.
         c.Events.Fire([](EngineEvents& e) { e.ErrorMsg(91, "Object variable not set"); });
       },
       {"Error 0x0000005B Object variable not set"}, 0, false},
      {[](ScriptedConverter& c) {
         c.Events.Fire([](EngineEvents& e) { e.InfoMsg(IM_HIDDEN_SLIDE, vb::Variant("Slide Number 2 is a hidden slide.")); });
       },
       {"Info 0x800402BF Slide Number 2 is a hidden slide."}, 0, false},
  };
  // Fresh per case, so restores and FatalConverterError start from zero each time.
  for (auto& c : cases) {
    Fresh();
    int restoresWhenRelayed = -1;
    // Records the restore count when the status reaches the client, to check that the restore came
    // first.
    client->onStatus = [&](euStatusMsg) { restoresWhenRelayed = converter->restores; };
    c.raise(*converter);
    EXPECT_EQ(client->events, c.expected);
    EXPECT_EQ(converter->restores, c.restores);
    if (c.restores > 0) {
      EXPECT_EQ(restoresWhenRelayed, c.restores) << "restore before the relay";
    }
    EXPECT_EQ(startup->FatalConverterError(), c.fatal);
  }
}

TEST_F(StartupTest, AFailingRestoreReportsOnceAndStartsNoOtherRestore) {
  converter->restoreFails = true;
  // The failed restore's error (53, shown as 0x35) comes before the abend status it accompanies.
  converter->Status(SM_CONVERSION_ABEND, 0, 0);
  EXPECT_EQ(converter->restores, 1);
  EXPECT_EQ(client->events, (std::vector<std::string>{"Error 0x00000035 File not found",
                                                      StatusText(SM_CONVERSION_ABEND, 0, 0)}));
  // The driver goes on and fails again: reported, but the failed restore is not tried again.
  converter->Status(SM_CONVERSION_ABEND, 0, 0);
  EXPECT_EQ(converter->restores, 1);
  // The second abend adds only its status, making three events.
  EXPECT_EQ(client->events.size(), 3u);
  EXPECT_TRUE(startup->FatalConverterError());
}

// Fresh after unregistering, so the new Startup has no presentation program to create.
TEST_F(StartupTest, AMissingPresentationProgramIsAReportedError) {
  com::ObjectFactory::Instance().Unregister("PowerPoint.Application");
  Fresh();
  // With no file and with a missing path alike, the failure is error 429 (0x1AD) followed by the
  // abend status.
  for (const std::string& file : {std::string(), std::string("/no/such/deck.pptx")}) {
    client->events.clear();
    EXPECT_FALSE(startup->Convert(file));
    ASSERT_EQ(client->events.size(), 2u) << file;
    EXPECT_EQ(client->events[0].rfind("Error 0x000001AD ", 0), 0u) << client->events[0];
    EXPECT_EQ(client->events[1], StatusText(SM_CONVERSION_ABEND, 0, 0));
  }
  // Failing to start the presentation program is not a fatal converter error.
  EXPECT_FALSE(startup->FatalConverterError());
  // Without the program, SetPPT_Ref throws rather than reporting an event.
  EXPECT_THROW(startup->SetPPT_Ref(), vb::ErrObject);
}

TEST_F(StartupTest, ASecondConvertWhileOneRunsIsRefused) {
  // Setting the flag stands for a conversion in progress. A refused Convert reports one error and
  // changes neither flag.
  gv_ConversionRunning = true;
  startup->CancelConversion();
  EXPECT_FALSE(startup->Convert());
  EXPECT_EQ(client->events.size(), 1u);
  EXPECT_EQ(client->events[0].rfind("Error 0x80040266 ", 0), 0u);
  EXPECT_TRUE(gv_CancelConversion) << "the running conversion's cancel request stays";
  EXPECT_TRUE(gv_ConversionRunning);
  // Cleared so that a conversion is not seen as still running afterwards.
  gv_ConversionRunning = false;
}

TEST_F(StartupTest, DeletingDuringAConversionWaitsForItsEnd) {
  std::string movie = gv_TempFolder + "ab123456.SWF";
  WriteFile(movie, {1, 2, 3});
  AddWorkFile(movie);
  gv_ConversionRunning = true;
  // A deletion asked for while a conversion runs returns false and leaves the file in place until
  // that conversion ends.
  EXPECT_FALSE(startup->DeleteTempFiles(DeleteAllFiles));
  EXPECT_TRUE(std::filesystem::exists(movie));
  gv_ConversionRunning = false;
  startup->Convert();  // ends at once (no presentation program): the deletion follows
  EXPECT_FALSE(std::filesystem::exists(movie));
  // One element is the empty list: the deleted file's entry is gone.
  EXPECT_EQ(gv_WorkFiles.size(), 1u);
}

TEST_F(StartupTest, PropertiesOfTheEngineObject) {
  EXPECT_FALSE(startup->FatalConverterError());
  // Both report the same private folder, ending with a slash.
  EXPECT_EQ(startup->TempFolder(), startup->SwfDir());
  EXPECT_EQ(startup->TempFolder().back(), '/');
  EXPECT_EQ(gv_OSPlatform, 2);
  EXPECT_EQ(startup->EngVersion(), std::to_string(EngineVersionMajor()) + "." +
                                       std::to_string(EngineVersionMinor()) + "." +
                                       std::to_string(EngineVersionRevision()));
  // The setter writes gv_UserResponse, which the getter reads back.
  startup->UserResponse(UserCancel);
  EXPECT_EQ(startup->UserResponse(), UserCancel);
  EXPECT_EQ(gv_UserResponse, UserCancel);
  // DeleteTempFiles returns false for every mode tried, including the unknown mode 5.
  for (int32_t mode : {0, 1, 2, 5}) EXPECT_FALSE(startup->DeleteTempFiles(mode));
  // The fixture's registrations leave out this ProgID, so creation gives null.
  auto made = com::CreateObject<Startup>("QuillonCore.Startup");
  EXPECT_EQ(made, nullptr) << "not registered in this test";
  com::ObjectFactory::Instance().Unregister("QuillonCore.Startup");
  RegisterQuillonCore(com::ObjectFactory::Instance());
  // The ProgID is found in lower case, so lookup ignores case.
  EXPECT_NE(com::CreateObject<Startup>("quilloncore.startup"), nullptr);
  com::ObjectFactory::Instance().Unregister("QuillonCore.Startup");
}

TEST_F(StartupTest, UploadURLWithoutAPresentationReportsAndGivesNothing) {
  EXPECT_EQ(startup->UploadURL(), "");
  ASSERT_EQ(client->events.size(), 1u);
  EXPECT_EQ(client->events[0].rfind("Error 0x0000005B UploadURL - ", 0), 0u) << client->events[0];
}

// SaveAsExe writes the program even though it returns false.
TEST_F(StartupTest, SaveAsExeWritesTheProgramAndReturnsFalse) {
  gv_ConversionFileName = "cd654321.SWF";
  WriteFile(gv_TempFolder + gv_ConversionFileName, vb::Bytes(10, 7));
  std::string out = ScratchFolder("save-as-exe") + "movie";
  EXPECT_FALSE(startup->SaveAsExe(out));
  vb::Bytes program = ReadFile(out);
  // The size check keeps both indexes below inside the file.
  ASSERT_GT(program.size(), 18u);
  EXPECT_EQ(program[program.size() - 8], 0x56);
  // The byte four from the end matches the 10-byte movie's size.
  EXPECT_EQ(program[program.size() - 4], 10);
}

TEST_F(StartupTest, ConvertsTheActivePresentationOrReportsItsAbsence) {
  // PowerPoint.Application is registered, but no deck is open, so Convert reports 0x80040258 and
  // the abend status.
  EXPECT_FALSE(startup->Convert());
  EXPECT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error 0x80040258 ", 0), 0u) << client->events[0];
  EXPECT_EQ(client->events[1], StatusText(SM_CONVERSION_ABEND, 0, 0));
  client->events.clear();
  EXPECT_FALSE(startup->Convert("/no/such/deck.qpres"));
  EXPECT_EQ(client->events[0].rfind("Error 0x80040258 ", 0), 0u) << client->events[0];
  // Neither failure reaches the converter.
  EXPECT_EQ(converter->conversions, 0);

  // The builder opens a deck with one titled slide, which becomes the running application's active
  // presentation.
  ppt::DeckBuilder deck;
  deck.Slide().Title("One");
  client->events.clear();
  startup->CancelConversion();  // between conversions: no effect
  // The cancel request made before Convert is cleared when a conversion starts.
  converter->script = [](ScriptedConverter& c) {
    EXPECT_FALSE(gv_CancelConversion);
    c.Status(SM_BEGIN_SHAPE, 3, 9);
    return true;
  };
  // An empty file name converts the active presentation.
  EXPECT_TRUE(startup->Convert(""));
  EXPECT_EQ(converter->converted, ppt::Application::Running()->ActivePresentation());
  EXPECT_EQ(client->events, std::vector<std::string>{StatusText(SM_BEGIN_SHAPE, 3, 9)});

  // The driver has reported its own failure: Convert adds nothing.
  client->events.clear();
  converter->script = [](ScriptedConverter&) { return false; };
  EXPECT_FALSE(startup->Convert(""));
  EXPECT_TRUE(client->events.empty());

  // A failure that escapes the driver is reported by Convert.
  converter->script = [](ScriptedConverter&) -> bool { vb::Raise(70, "Permission denied"); };
  EXPECT_FALSE(startup->Convert(""));
  EXPECT_EQ(client->events, (std::vector<std::string>{"Error 0x00000046 Permission denied",
                                                      StatusText(SM_CONVERSION_ABEND, 0, 0)}));

  // The address of the upload page is built from the presentation Startup holds.
  gv_UploadURL = "https://up.example/u";
  // h=540 and w=720 are the built deck's slide size; the name comes from the kept presentation.
  std::string url = startup->UploadURL();
  EXPECT_NE(url.find("&name=" + converter->converted->Name() + "&"), std::string::npos) << url;
  EXPECT_NE(url.find("&h=540&w=720&"), std::string::npos) << url;
}

// A missing tag object stops Convert before the converter runs; the error names the ProgID.
TEST_F(StartupTest, AMissingTagObjectIsAReportedError) {
  com::ObjectFactory::Instance().Unregister("OvraMarks.OvraPres");
  Fresh();
  ppt::DeckBuilder deck;
  deck.Slide();
  EXPECT_FALSE(startup->Convert());
  EXPECT_EQ(converter->conversions, 0);
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0], "Error 0x000001AD The tag object OvraMarks.OvraPres can't be created.");
  // Once the library is there, the next conversion creates what was missing.
  ovra::RegisterOvraMarks(com::ObjectFactory::Instance());
  // The tag objects are created at each Convert, so registering the library is enough for the next
  // one to succeed.
  EXPECT_TRUE(startup->Convert());
}

TEST_F(StartupTest, DuringAConversionASecondOneIsRefusedAndDeletionWaits) {
  ppt::DeckBuilder deck;
  deck.Slide();
  std::string movie = gv_TempFolder + "kl123456.SWF";
  WriteFile(movie, {1});
  // Runs inside the conversion. A nested Convert is refused, and the cancel request stands.
  // DeleteTempFiles is refused while the registered movie is left in place.
  converter->script = [&](ScriptedConverter&) {
    AddWorkFile(movie);
    startup->CancelConversion();
    EXPECT_FALSE(startup->Convert());
    EXPECT_TRUE(gv_CancelConversion);
    EXPECT_FALSE(startup->DeleteTempFiles());
    EXPECT_TRUE(std::filesystem::exists(movie)) << "still in use";
    return true;
  };
  EXPECT_TRUE(startup->Convert());
  EXPECT_EQ(converter->conversions, 1);
  // The only event is the nested Convert's refusal; the refused deletion reports nothing.
  EXPECT_EQ(client->events.size(), 1u);
  // The deletion asked for during the conversion ran once it ended.
  EXPECT_FALSE(std::filesystem::exists(movie));
}

TEST_F(StartupTest, ARestoreFailureIsForgottenByTheNextConversion) {
  ppt::DeckBuilder deck;
  deck.Slide();
  converter->restoreFails = true;
  converter->script = [](ScriptedConverter& c) {
    c.Status(SM_CONVERSION_ABEND, 0, 0);
    return false;
  };
  EXPECT_FALSE(startup->Convert());
  EXPECT_FALSE(startup->Convert());
  // A failed restore stops further restores only within its own conversion; the next Convert
  // restores again.
  EXPECT_EQ(converter->restores, 2);
}
