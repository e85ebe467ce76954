/*
 * Checks the save commands for a converted movie and for a presentation in the program's own
 * format, driving them through a scripted dialog and engine. SaveFixture fills a SaveMovieState as
 * after a good conversion, writes a movie into a fresh scratch folder and swaps every service for
 * a lambda that records what the command showed, said or handed on, while the dialog returns
 * whatever answer holds. Each test changes the state or answer, calls SaveMovieAsSwf or
 * SaveMovieAsExe, then compares the recordings and the files left on disk. Pure helpers for dialog
 * setups, path repair and own-format names are checked through tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/PresentationSave.h"
#include "ui/SaveMovie.h"

using namespace desk;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh, empty folder under the temporary folder, removing what an earlier run
// left; the returned path ends in a slash so callers append file names directly.
std::string Scratch(const std::string& name) {
  const fs::path folder = fs::path(std::getenv("TMPDIR")) / ("save-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string() + "/";
}

// Binary and truncating, so a shorter write replaces a longer file whole.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that can't be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted so comparisons don't depend on the order the directory lists its entries.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The commands with a scripted dialog and engine, recording what they show and hand on.
struct SaveFixture {
  // The state is that of a finished, good conversion whose movie lies in the scratch folder; tests
  // change single fields to reach each refusal.
  explicit SaveFixture(const std::string& name) : temp(Scratch(name)) {
    state.convertedFileAvailable = true;
    state.tempPath = temp;
    state.swfFileName = "qk123456.SWF";
    state.presentationPath = "/decks";
    state.presentationCaption = "Talk.ppt";
    state.activePresentationPath = [] { return std::string("/decks/now"); };
    // The movie must exist under this name, or the commands refuse as they do when the movie was
    // removed.
    Write(temp + state.swfFileName, "movie bytes");
    // Every dialog setup is recorded; answer is returned as the user's choice, with no value
    // meaning the dialog was cancelled.
    services.showSave = [this](const SaveDialogSetup& setup) -> std::optional<std::string> {
      dialogs.push_back(setup);
      return answer;
    };
    services.message = [this](const std::string& text) { messages.push_back(text); };
    services.swfDir = [this] { return temp; };
    services.saveAsExe = [this](const std::string& out) { programs.push_back(out); };
  }
  std::string temp;
  SaveMovieState state;
  SaveMovieServices services;
  // Starts with no value, so a test that never sets it cancels any dialog.
  std::optional<std::string> answer;
  std::vector<SaveDialogSetup> dialogs;
  std::vector<std::string> messages;
  std::vector<std::string> programs;
};

// Only a run of dots just before the file name's last extension shrinks to one dot, so
// "Talk...swf" becomes "Talk.swf"; dots in folder names, dots with nothing after them, a name that
// is only dots and an extension, and dots elsewhere in the name, as in "v1..2.final.swf", stay as
// chosen.
TEST(SavePath, OnlyTheDotsBeforeTheExtensionCollapse) {
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"/home/u/Talk..swf", "/home/u/Talk.swf"},
      {"/home/u/Talk...swf", "/home/u/Talk.swf"},
      {"/home/u/Talk.swf", "/home/u/Talk.swf"},
      {"/home/u/a..b/Talk.swf", "/home/u/a..b/Talk.swf"},
      {"/home/u/a..b/Talk..swf", "/home/u/a..b/Talk.swf"},
      {"/home/u/decks/../Talk..swf", "/home/u/decks/../Talk.swf"},
      {"../Talk.swf", "../Talk.swf"},
      {"/home/u/v1..2.final.swf", "/home/u/v1..2.final.swf"},
      {"/home/u/Talk..", "/home/u/Talk.."},
      {"/home/u/..swf", "/home/u/..swf"},
      {"Talk..swf", "Talk.swf"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairSavePath(c.chosen), c.saved) << c.chosen;
}

// The offered name swaps a presentation extension, in any letter case, for the target's; only the
// last extension counts, so "a.ppt.ppt" gives "a.ppt.swf", while a name with another extension,
// one that is only an extension, or one with none is offered unchanged.
TEST(SaveDialogs, OfferThePresentationNameWithTheTargetsExtension) {
  SaveMovieState state;
  state.presentationPath = "/decks";
  state.activePresentationPath = [] { return std::string("/decks/now"); };
  const struct {
    const char* caption;
    const char* swf;
    const char* exe;
  } names[] = {{"Talk.ppt", "Talk.swf", "Talk.exe"},
               {"Talk.PPT", "Talk.swf", "Talk.exe"},
               {"Talk.pptx", "Talk.swf", "Talk.exe"},
               {"Talk.Pptm", "Talk.swf", "Talk.exe"},
               {"a.ppt.ppt", "a.ppt.swf", "a.ppt.exe"},
               {"pptx.notes", "pptx.notes", "pptx.notes"},
               {".pptx", ".pptx", ".pptx"},
               {"Talk", "Talk", "Talk"}};
  for (const auto& n : names) {
    state.presentationCaption = n.caption;
    EXPECT_EQ(SwfDialogSetup(state).FileName, n.swf);
    EXPECT_EQ(ExeDialogSetup(state).FileName, n.exe);
  }
  // Apart from the name, the two setups differ in extension, title, filter and starting folder:
  // the movie dialog starts in presentationPath, the program dialog in whatever
  // activePresentationPath returns.
  const SaveDialogSetup swf = SwfDialogSetup(state), exe = ExeDialogSetup(state);
  EXPECT_TRUE(swf.CancelError && exe.CancelError);
  EXPECT_EQ(swf.DefaultExt, ".swf");
  EXPECT_EQ(exe.DefaultExt, ".exe");
  EXPECT_EQ(swf.DialogTitle, "Save your converted Powerpoint as...");
  EXPECT_EQ(exe.DialogTitle, "Save Flash Projector File...");
  EXPECT_EQ(swf.InitDir, "/decks");
  EXPECT_EQ(exe.InitDir, "/decks/now");
  EXPECT_EQ(swf.Filter, "Macromedia Flash Files (*.swf)");
  EXPECT_EQ(exe.Filter, "Projector Files (*.exe)");
  EXPECT_EQ(swf.Flags, 2);
  EXPECT_EQ(exe.Flags, 2);
}

// Each state with nothing to save ends both commands with one message before any dialog; a failed
// conversion is reported even while a converted file is still flagged as available, and during a
// conversion both commands end without a word.
TEST(SaveCommands, TellWhyThereIsNothingToSave) {
  enum Setup { kNoConversion, kFailed, kFailedAfterGood, kMovieRemoved, kConverting };
  const struct {
    Setup setup;
    const char* swfMessage;
    const char* exeMessage;
  } cases[] = {
      {kNoConversion, kNoConvertedFile, kNoConvertedFile},
      {kFailed, kConversionFailedForSaving, kConversionFailedForSaving},
      {kFailedAfterGood, kConversionFailedForSaving, kConversionFailedForSaving},
      {kMovieRemoved, kNothingToSave, kNothingToPackage},
      {kConverting, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SaveFixture f("refusals");
    // An answer is ready, so a dialog opened by mistake would write out.swf and the last check
    // would catch it.
    f.answer = f.temp + "out.swf";
    if (c.setup == kNoConversion) f.state.convertedFileAvailable = false;
    if (c.setup == kFailed) f.state.convertedFileAvailable = false;
    if (c.setup == kFailed || c.setup == kFailedAfterGood) f.state.conversionFailed = true;
    if (c.setup == kMovieRemoved) fs::remove(f.temp + f.state.swfFileName);
    if (c.setup == kConverting) f.state.converting = true;
    SaveMovieAsSwf(f.state, f.services);
    SaveMovieAsExe(f.state, f.services);
    std::vector<std::string> expected;
    // Both commands run, so the movie command's message comes first; the list stays empty for the
    // converting case.
    if (c.swfMessage) expected = {c.swfMessage, c.exeMessage};
    EXPECT_EQ(f.messages, expected) << c.setup;
    EXPECT_TRUE(f.dialogs.empty()) << c.setup;
    EXPECT_TRUE(f.programs.empty()) << c.setup;
    EXPECT_FALSE(fs::exists(f.temp + "out.swf")) << c.setup;
  }
}

// With no movie name, the program command refuses with the same message as when the movie file is
// gone.
TEST(SaveCommands, TheProgramNeedsAMovieName) {
  SaveFixture f("no-name");
  f.state.swfFileName.clear();
  SaveMovieAsExe(f.state, f.services);
  EXPECT_EQ(f.messages, std::vector<std::string>{kNothingToPackage});
}

// The chosen "Talk..swf" is repaired to "Talk.swf", which already holds a longer file; reading
// back exactly the movie's bytes shows the old content was replaced whole, and the listing shows
// no second file under any name.
TEST(SaveAsSwf, CopiesToTheRepairedTargetAndOverwrites) {
  SaveFixture f("copy");
  fs::create_directories(f.temp + "a..b");
  const std::string target = f.temp + "a..b/Talk.swf";
  Write(target, "an older and longer movie");
  f.answer = f.temp + "a..b/Talk..swf";
  SaveMovieAsSwf(f.state, f.services);
  EXPECT_TRUE(f.messages.empty());
  EXPECT_EQ(Read(target), "movie bytes");
  EXPECT_EQ(Names(f.temp + "a..b"), std::vector<std::string>{"Talk.swf"});
  EXPECT_EQ(Read(f.temp + f.state.swfFileName), "movie bytes");  // the movie stays for more saves
  ASSERT_EQ(f.dialogs.size(), 1u);
  EXPECT_EQ(f.dialogs[0].FileName, "Talk.swf");
}

// A cancelled dialog and an empty path both count as cancelling: each command shows its dialog
// once and then does nothing.
TEST(SaveAsSwf, ACancelledOrEmptyDialogDoesNothing) {
  for (const std::optional<std::string>& answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    SaveFixture f("cancel");
    f.answer = answer;
    SaveMovieAsSwf(f.state, f.services);
    SaveMovieAsExe(f.state, f.services);
    EXPECT_EQ(f.dialogs.size(), 2u);
    EXPECT_TRUE(f.messages.empty());
    EXPECT_TRUE(f.programs.empty());
    EXPECT_EQ(Names(f.temp), std::vector<std::string>{f.state.swfFileName});
  }
}

// When the program dialog's starting folder can't be found, the thrown error is absorbed inside
// the command, which ends before any dialog, message or build.
TEST(SaveAsExe, ADialogThatCannotBeSetUpEndsQuietly) {
  SaveFixture f("no-presentation");
  f.answer = f.temp + "out.exe";
  f.state.activePresentationPath = []() -> std::string { throw std::runtime_error("no presentation"); };
  SaveMovieAsExe(f.state, f.services);
  EXPECT_TRUE(f.dialogs.empty());
  EXPECT_TRUE(f.messages.empty());
  EXPECT_TRUE(f.programs.empty());
}

// A failed copy gives one message naming the chosen path and the system's reason; "taken" has no
// extension, so the repair leaves it as chosen.
TEST(SaveAsSwf, AFailedCopyIsReportedWithItsReasonAndLeavesNoFile) {
  const struct {
    const char* what;
    const char* chosen;  // under the scratch folder
    const char* reason;
  } cases[] = {
      {"missing folder", "gone/Talk.swf", "No such file or directory"},
      {"folder in the way", "taken", "Is a directory"},
  };
  for (const auto& c : cases) {
    SaveFixture f("fail");
    fs::create_directories(f.temp + "taken/inner");
    f.answer = f.temp + c.chosen;
    SaveMovieAsSwf(f.state, f.services);
    ASSERT_EQ(f.messages.size(), 1u) << c.what;
    EXPECT_NE(f.messages[0].find("The movie could not be saved as " + f.temp + c.chosen), std::string::npos)
        << f.messages[0];
    EXPECT_NE(f.messages[0].find(c.reason), std::string::npos) << f.messages[0];
    // Only the movie and the prepared folder remain, so no partial file was left behind.
    EXPECT_EQ(Names(f.temp), (std::vector<std::string>{f.state.swfFileName, "taken"})) << c.what;
    EXPECT_EQ(Names(f.temp + "taken"), std::vector<std::string>{"inner"});
  }
}

// Unlike the movie copy, the program command passes the dialog's path on without repairing its
// dots.
TEST(SaveAsExe, HandsTheEngineThePathAsChosen) {
  SaveFixture f("exe");
  f.answer = "/out/a..b/Talk..exe";
  SaveMovieAsExe(f.state, f.services);
  EXPECT_EQ(f.programs, std::vector<std::string>{"/out/a..b/Talk..exe"});
  EXPECT_TRUE(f.messages.empty());
}

}  // namespace

namespace {

// Whatever the extension, compared without letter case, the offered name ends in .ppt; only the
// text after the last dot is replaced, and a name with no extension gets .ppt appended.
TEST(PresentationSave, TheNameOfferedCarriesTheProgramsOwnExtension) {
  const struct {
    const char* name;
    const char* offered;
  } cases[] = {
      {"Talk.pptx", "Talk.ppt"}, {"Talk.PPTX", "Talk.ppt"}, {"Talk.ppt", "Talk.ppt"},
      {"Talk.ppsx", "Talk.ppt"}, {"Presentation1", "Presentation1.ppt"}, {"v1.2 notes.pptx", "v1.2 notes.ppt"},
  };
  for (const auto& c : cases) EXPECT_EQ(OwnFormatSaveName(c.name), c.offered) << c.name;
}

// An empty refusal lets the save go ahead; otherwise the refusal names the path. Any existing file
// not in the program's format is refused whatever its extension, as is a new name with another
// presentation extension in any case, while a new .ppt or a new name with any other extension is
// allowed.
TEST(PresentationSave, NoFileOfAnotherFormatIsReplacedOrNamedForIt) {
  const std::string folder = Scratch("presentation");
  Write(folder + "talk.pptx", "PK\3\4 a presentation of another program");
  Write(folder + "notes.ppt", "plain text that happens to end in .ppt");
  Write(folder + "readme", "no extension at all");
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {folder + "talk.pptx", true},     // the user's own file
      {folder + "new.pptx", true},      // would be a .pptx no program reads
      {folder + "NEW.PPSM", true},
      {folder + "notes.ppt", true},     // an existing file not in the program's format
      {folder + "readme", true},
      {folder + "fresh.ppt", false},
      {folder + "fresh.qpres", false},  // a new file of any other name is the user's choice
  };
  for (const auto& c : cases) {
    const std::string refusal = OwnFormatSaveRefusal(c.path);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.path << ": " << refusal;
    if (c.refused) {
      EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
    }
  }
  // Checking a path never changes the file it names.
  EXPECT_EQ(Read(folder + "talk.pptx"), "PK\3\4 a presentation of another program");
}

}  // namespace
