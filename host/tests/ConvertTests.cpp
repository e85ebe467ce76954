// `quillon convert`: its arguments, bad decks, and every fixture deck converted end to end.
// Run by the movie checks, it leaves the movies with the steps that play them in the player.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/facade/EngineState.h"
#include "host/Convert.h"
#include "host/tests/Programs.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/render/DecoderTesting.h"
#include "platform/swf/tests/SwfReader.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"
#include "tests/MountNamespace.h"
#include "tests/movie/MovieDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using host_test::Child;
using host_test::Result;
using host_test::Spawn;

std::string Fixtures() { return std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/"; }

// Conversions share the temporary folder, so two of them must never run at once there: each
// run of this program (CTest starts one for every test, in parallel) gets a temporary folder
// of its own, named after the tests it runs.
class OwnTemporaryFolder : public testing::Environment {
 public:
  void SetUp() override {
    std::string name = GTEST_FLAG_GET(filter);
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("run-" + name);
    fs::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
};
testing::Environment* const ownTemporaryFolder =
    testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);

std::string Scratch(const std::string& name) {
  const fs::path dir = fs::path(win::GetTempPath()) / ("host-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + "/";
}

Result RunQuillon(const std::vector<std::string>& args) {
  host::ConvertOptions options;
  std::string error;
  Result result;
  if (!host::ParseConvertArguments(args, options, error)) {
    result.status = 2;
    result.err = error;
    return result;
  }
  std::ostringstream out, err;
  result.status = host::RunConvert(options, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in a folder, hidden ones included.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The work folders of running or ended conversions in the user's folder under `tmpdir`.
std::vector<std::string> WorkFoldersUnder(const std::string& tmpdir) {
  std::vector<std::string> folders;
  const fs::path user = fs::path(tmpdir) / ("quillon-" + std::to_string(getuid()));
  if (!fs::is_directory(user)) return folders;
  for (const std::string& name : Listing(user.string())) {
    if (name.rfind("run-", 0) == 0 || name.rfind(".new-", 0) == 0) folders.push_back(name);
  }
  return folders;
}

TEST(ConvertArguments, AreReadOrRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"deck.pptx", "-o", "out.swf"}, true, ""},
      {{"deck.pptx", "-o", "out.swf", "--package", "p", "--map", "m", "--toc", "t", "--exe", "e",
        "--cancel-on-question"},
       true, ""},
      {{"-o", "out.swf"}, false, "no presentation given"},
      {{"deck.pptx"}, false, "no movie file given (-o OUT.swf)"},
      {{"deck.pptx", "-o"}, false, "-o needs a file name"},
      {{"deck.pptx", "-o", "out.swf", "--fast"}, false, "unknown option --fast"},
      {{"a.pptx", "b.pptx", "-o", "out.swf"}, false, "only one presentation can be converted at a time"},
  };
  for (const Case& c : cases) {
    host::ConvertOptions options;
    std::string error;
    EXPECT_EQ(host::ParseConvertArguments(c.args, options, error), c.ok) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
  host::ConvertOptions options;
  std::string error;
  ASSERT_TRUE(host::ParseConvertArguments({"d", "-o", "o", "--package", "p", "--map", "m", "--toc",
                                           "t", "--exe", "e", "--cancel-on-question"},
                                          options, error));
  EXPECT_EQ(options.deck, "d");
  EXPECT_EQ(options.movie, "o");
  EXPECT_EQ(options.package, "p");
  EXPECT_EQ(options.map, "m");
  EXPECT_EQ(options.toc, "t");
  EXPECT_EQ(options.exe, "e");
  EXPECT_TRUE(options.cancelOnQuestion);
}

TEST(Convert, ABadOrMissingDeckGivesAClearMessageAndWritesNothing) {
  const std::string dir = Scratch("bad");
  std::vector<std::string> decks = {dir + "missing.pptx"};
  for (const auto& entry : fs::directory_iterator(Fixtures() + "bad")) decks.push_back(entry.path().string());
  for (const std::string& deck : decks) {
    SCOPED_TRACE(deck);
    const Result result = RunQuillon({deck, "-o", dir + "out.swf"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(fs::path(deck).filename().string()), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir + "out.swf"));
  }
}

TEST(Convert, WritesTheSelfRunningProgramWhenAsked) {
  const std::string dir = Scratch("exe");
  const Result result = RunQuillon({Fixtures() + "one.pptx", "-o", dir + "one.swf", "--exe", dir + "one"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto perms = fs::status(dir + "one").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_GT(fs::file_size(dir + "one"), fs::file_size(dir + "one.swf"));
  EXPECT_EQ(RunQuillon({Fixtures() + "one.pptx", "-o", dir + "two.swf", "--exe", dir + "no/such/one"}).status, 1);
}

TEST(Program, HelpAndUnknownCommandsGiveTheUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0}, {{"-h"}, 0}, {{"convert", "--help"}, 0}, {{"convert", "deck.pptx", "-h"}, 0},
      {{}, 2}, {{"frobnicate"}, 2}, {{"convert"}, 2},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(nothing)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const Result result = Spawn(c.args).Finish();
    EXPECT_EQ(result.status, c.status) << shown;
    EXPECT_NE(result.out.find("usage: quillon convert DECK -o OUT.swf"), std::string::npos) << shown << result.out;
  }
}

TEST(Convert, RefusesBadOutputsBeforeConvertingAndWritesNothing) {
  const std::string dir = Scratch("refused");
  const std::string deck = dir + "deck.pptx";
  fs::copy_file(Fixtures() + "one.pptx", deck);
  const std::string original = ReadBytes(deck);
  fs::create_symlink("deck.pptx", dir + "link.swf");
  fs::create_hard_link(deck, dir + "hard.swf");
  fs::create_directories(dir + "sub");
  fs::create_directories(dir + "locked");
  fs::permissions(dir + "locked", fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir + "pipe-link");
  struct Case {
    std::vector<std::string> outputs;
    std::string error;
    bool asRoot = true;  // root may write in any folder
  } cases[] = {
      {{"-o", deck}, "-o \"" + deck + "\" is the presentation itself"},
      {{"-o", dir + "x.swf", "--package", dir + "sub/../deck.pptx"}, "--package \"" + dir + "sub/../deck.pptx\" is the presentation itself"},
      {{"-o", dir + "x.swf", "--map", dir + "link.swf"}, "is the presentation itself"},
      {{"-o", dir + "x.swf", "--toc", dir + "hard.swf"}, "is the presentation itself"},
      {{"-o", dir + "x.swf", "--exe", deck}, "is the presentation itself"},
      {{"-o", dir + "a.swf", "--package", dir + "a.swf"}, "--package \"" + dir + "a.swf\" and -o \"" + dir + "a.swf\" are the same file"},
      {{"-o", dir + "a.swf", "--toc", dir + "sub/../a.swf"}, "are the same file"},
      {{"-o", dir + "x.swf", "--map", dir + "hard.swf", "--toc", dir + "link.swf"}, "is the presentation itself"},
      {{"-o", "/missing/folder/x.swf"}, "-o \"/missing/folder/x.swf\" can't be written: \"/missing/folder\" doesn't exist"},
      {{"-o", dir + "x.swf", "--map", deck + "/x.txt"}, "\"" + deck + "\" is not a folder"},
      {{"-o", dir + "sub"}, "-o \"" + dir + "sub\" is a folder, not a file"},
      {{"-o", dir + "locked/x.swf"}, "can't be written in the folder", false},
      {{"-o", dir + "x.swf", "--toc", "/proc/1/x.txt"}, "--toc \"/proc/1/x.txt\" can't be written in the folder \"/proc/1\""},
      {{"-o", dir + "pipe"}, "-o \"" + dir + "pipe\" is a named pipe, not a regular file"},
      {{"-o", dir + "x.swf", "--map", dir + "pipe-link"}, "--map \"" + dir + "pipe-link\" is a named pipe, not a regular file"},
  };
  const std::set<std::string> before = Listing(dir);
  for (const Case& c : cases) {
    if (!c.asRoot && geteuid() == 0) continue;
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = {deck};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const Result result = RunQuillon(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Converting"), std::string::npos) << "refused before converting";
    EXPECT_EQ(ReadBytes(deck), original);
    EXPECT_EQ(Listing(dir), before);
    EXPECT_TRUE(Listing(dir + "sub").empty());
    EXPECT_TRUE(fs::is_fifo(dir + "pipe")) << "a named pipe is never replaced";
  }
  fs::permissions(dir + "locked", fs::perms::owner_all);
}

TEST(Convert, OutputsReplaceOlderFilesOnlyWhenEveryOneIsWritten) {
  const std::string dir = Scratch("replace");
  fs::create_directories(dir + "toc");
  WriteBytes(dir + "out.swf", "the movie from before");
  WriteBytes(dir + "out.zvk", "the package from before");
  const std::vector<std::string> args = {Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package",
                                         dir + "out.zvk", "--toc", dir + "toc/out.txt"};
  // The table of contents' folder goes while the conversion runs: its file can't be written.
  bool removed = false;
  win::SetDoEventsHook([&] {
    if (!removed) removed = fs::remove_all(dir + "toc") > 0;
  });
  const Result failed = RunQuillon(args);
  win::SetDoEventsHook({});
  ASSERT_TRUE(removed);
  EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
  EXPECT_NE(failed.err.find("error: " + dir + "toc/out.txt can't be written"), std::string::npos) << failed.err;
  EXPECT_EQ(ReadBytes(dir + "out.swf"), "the movie from before");
  EXPECT_EQ(ReadBytes(dir + "out.zvk"), "the package from before");
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.swf", "out.zvk"})) << "no half-written file stays";

  fs::create_directories(dir + "toc");
  const Result written = RunQuillon(args);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.swf", "out.zvk", "toc"}));
  EXPECT_EQ(ReadBytes(dir + "out.swf").substr(0, 3), "CWS");
  const std::string fromPackage = dir + "from-package.swf";
  ASSERT_EQ(pack::GetFileDisk(dir + "out.zvk", "SWF", fromPackage), 1) << pack::LastResError();
  EXPECT_EQ(ReadBytes(fromPackage), ReadBytes(dir + "out.swf"));
}

TEST(Convert, OutputsGetTheModesTheUmaskGivesNewFiles) {
  const std::string dir = Scratch("modes");
  struct Case {
    mode_t umask, file, program;
  } cases[] = {{022, 0644, 0755}, {027, 0640, 0750}, {077, 0600, 0700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    const mode_t old = ::umask(c.umask);
    const Result result = RunQuillon({Fixtures() + "one.pptx", "-o", dir + "m.swf", "--package", dir + "m.zvk",
                                      "--map", dir + "m.map", "--toc", dir + "m.toc", "--exe", dir + "m"});
    ::umask(old);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* name : {"m.swf", "m.zvk", "m.map", "m.toc"}) {
      EXPECT_EQ(fs::status(dir + name).permissions(), static_cast<fs::perms>(c.file)) << name;
    }
    EXPECT_EQ(fs::status(dir + "m").permissions(), static_cast<fs::perms>(c.program));
  }
}

TEST(Convert, AnInterruptOrTerminationCancelsThroughTheEngine) {
  const std::string dir = Scratch("signal");
  const std::string deck = dir + "deck.pptx";
  fs::copy_file(Fixtures() + "basic.pptx", deck);
  const std::string original = ReadBytes(deck);
  WriteBytes(dir + "out.swf", "the movie from before");
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    // The signal comes in the middle of the conversion, at its third test point.
    int points = 0;
    win::SetDoEventsHook([&, sig = signal] {
      if (++points == 3) std::raise(sig);
    });
    const Result result = RunQuillon({deck, "-o", dir + "out.swf", "--package", dir + "out.zvk"});
    win::SetDoEventsHook({});
    EXPECT_EQ(result.status, status) << result.out << result.err;
    EXPECT_NE(result.out.find("The conversion was cancelled."), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Done"), std::string::npos) << "a stopped conversion isn't done";
    EXPECT_NE(result.err.find("quillon: the conversion was cancelled; nothing was written"), std::string::npos);
    EXPECT_EQ(result.out.find("Writing the movie"), std::string::npos) << "stopped at the next test point";
    EXPECT_EQ(ReadBytes(dir + "out.swf"), "the movie from before");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"deck.pptx", "out.swf"}));
    EXPECT_EQ(ReadBytes(deck), original);
    EXPECT_FALSE(fs::exists(core::gv_TempFolder)) << "the work files go with their folder";
    std::signal(signal, SIG_DFL);
  }
}

TEST(Program, ASignalToTheRunningProgramCancelsItsConversion) {
  const std::string dir = Scratch("program-signal");
  const std::string tmp = dir + "tmp";
  fs::create_directories(tmp);
  const std::string deck = dir + "deck.pptx";
  fs::copy_file(Fixtures() + "../../examples/sample.pptx", deck);
  const std::string original = ReadBytes(deck);
  for (const auto& [signal, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}, std::pair{SIGQUIT, 131}}) {
    SCOPED_TRACE(signal);
    Child child = Spawn({"convert", deck, "-o", dir + "out.swf", "--package", dir + "out.zvk"}, tmp);
    ASSERT_TRUE(child.ReadUntil("Converting ")) << child.text;
    ::kill(child.pid, signal);
    const Result result = child.Finish();
    EXPECT_EQ(result.status, status) << result.out;
    EXPECT_NE(result.out.find("quillon: the conversion was cancelled; nothing was written"), std::string::npos)
        << result.out;
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"deck.pptx", "tmp"}));
    EXPECT_EQ(ReadBytes(deck), original);
    EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  }
}

// A signal at either edge of a conversion. Just after the engine has made its work folder, or
// once it has returned, it cancels, and nothing of the run stays; once the outputs are taking
// their names it comes too late: they all take them, the program says "Done" and names each,
// and ends with 0.
TEST(Program, ASignalAtTheEdgesOfAConversionTellsTheTruth) {
  const std::string dir = Scratch("program-edges");
  const std::string tmp = dir + "tmp";
  const std::vector<std::string> outputs = {"out.swf", "out.zvk", "out.map"};
  const char* const cancelled = "quillon: the conversion was cancelled; nothing was written";
  const char* const tooLate = "quillon: the signal came as the outputs were taking their names; they were all written";
  struct Case {
    const char* point;
    int signal;
    int status;
    const char* message;
  } cases[] = {
      {"work-folder", SIGINT, 130, cancelled},
      {"work-folder", SIGTERM, 143, cancelled},
      {"work-folder", SIGHUP, 129, cancelled},
      {"converted", SIGINT, 130, cancelled},
      {"converted", SIGQUIT, 131, cancelled},
      {"renaming", SIGINT, 0, tooLate},
      {"renaming", SIGTERM, 0, tooLate},
      {"renaming", SIGHUP, 0, tooLate},
      {"renaming", SIGQUIT, 0, tooLate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + std::to_string(c.signal));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    for (const std::string& name : outputs) WriteBytes(dir + name, "from before");
    Child child = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk",
                         "--map", dir + "out.map"},
                        tmp, "", c.point);
    ASSERT_TRUE(child.WaitUntilStopped());
    if (c.status != 0) {
      EXPECT_EQ(WorkFoldersUnder(tmp).size(), 1u) << "stopped with its work folder made";
    } else {
      EXPECT_NE(ReadBytes(dir + "out.swf"), "from before") << "stopped with the movie renamed";
      EXPECT_EQ(ReadBytes(dir + "out.map"), "from before") << "stopped before the map was renamed";
    }
    ::kill(child.pid, c.signal);
    ::kill(child.pid, SIGCONT);
    const Result result = child.Finish();
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Wrote ") != std::string::npos, c.status == 0) << result.out;
    EXPECT_EQ(result.out.find("Done\n") != std::string::npos, c.status == 0) << result.out;
    for (const std::string& name : outputs) {
      EXPECT_EQ(ReadBytes(dir + name) == "from before", c.status != 0) << name;
      EXPECT_EQ(result.out.find("Wrote " + dir + name + "\n") != std::string::npos, c.status == 0) << name;
    }
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.swf", "out.zvk", "out.map", "tmp"}));
    EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  }
}

TEST(Program, AnUnusableTemporaryFolderStopsTheConversionBeforeAnythingIsWritten) {
  const std::string dir = Scratch("program-tmp");
  const std::string user = "quillon-" + std::to_string(getuid());
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"a plain file", [&](const std::string& tmp) { WriteBytes(tmp + "/" + user, "not a folder"); }},
      {"a link", [&](const std::string& tmp) {
         fs::create_directories(tmp + "/elsewhere");
         fs::create_directory_symlink(tmp + "/elsewhere", tmp + "/" + user);
       }},
      {"missing, in a folder that can't be made", [&](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tmp = dir + "tmp", cwd = dir + "cwd";
    fs::remove_all(tmp);
    fs::remove_all(cwd);
    fs::create_directories(cwd);
    WriteBytes(cwd + "/Slide1.jpg", "mine");
    std::string tmpdir = tmp;
    if (std::string(c.name).rfind("missing", 0) == 0) {
      WriteBytes(tmp, "a file where the temporary folder's parent should be");
      tmpdir = tmp + "/below";
    } else {
      fs::create_directories(tmp);
      c.spoil(tmp);
    }
    const Result result =
        Spawn({"convert", Fixtures() + "basic.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk"}, tmpdir, cwd)
            .Finish();
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("error: The temporary folder"), std::string::npos) << result.out;
    EXPECT_EQ(Listing(cwd), (std::set<std::string>{"Slide1.jpg"}));
    EXPECT_EQ(ReadBytes(cwd + "/Slide1.jpg"), "mine");
    EXPECT_FALSE(fs::exists(dir + "out.swf"));
    EXPECT_FALSE(fs::exists(dir + "out.zvk"));
    if (fs::is_directory(tmp + "/elsewhere")) {
      EXPECT_TRUE(Listing(tmp + "/elsewhere").empty());
    }
  }
}

// The frame labels of a movie, in order.
std::vector<std::string> Labels(const std::string& movie) {
  std::vector<std::string> labels;
  for (const auto& label : swf::test::TagsOf<swf::FrameLabel>(swf::test::ReadMovieFile(movie).tags)) {
    labels.push_back(label.name);
  }
  return labels;
}

std::vector<std::string> ExpectedLabels(int visibleSlides) {
  std::vector<std::string> labels;
  for (int n = 1; n <= visibleSlides; ++n) {
    labels.push_back("S" + std::to_string(n) + "LS");
    labels.push_back("S" + std::to_string(n) + "PS");
    labels.push_back("#p");
  }
  return labels;
}

// The fixture decks, their visible slides (the trailing slide, on by default, included), the
// first note printed on what the movie can't show (none for the others) and whether the movie
// draws the navigation arrows (the deck's own settings may leave them out).
struct Deck {
  const char* file;
  int visibleSlides;
  const char* note = nullptr;
  bool arrows = true;
};
const std::vector<Deck> kDecks = {
    {"basic.pptx", 5},  {"one.pptx", 2},       {"hidden.pptx", 3}, {"all-hidden.pptx", 1},
    {"masters.pptx", 4}, {"animation.pptx", 4}, {"sound.pptx", 4},  {"links.pptx", 4},
    {"quiz.pptx", 5, nullptr, false},   {"inherit.pptx", 4},   {"../../examples/sample.pptx", 7},
    {"backgrounds.pptx", 5}, {"words.pptx", 2}, {"colours.pptx", 2}, {"fills.pptx", 4}, {"shapes.pptx", 2},
    {"codecs.pptx", 4, "note: slide 2: the movie \"Movie\" is shown as its picture only\n"},
    {"damaged/stray-byte.pptx", 5}, {"text.pptx", 3}, {"scripts.pptx", 8},
    {"damaged/missing-picture.pptx", 5, "note: slide 3: picture not found: ppt/slides/NULL\n"},
    {"layouts.pptx", 5, "note: slide 4: linked picture not found: media/missing.png\n"},
    {"charts.pptx", 5, "note: slide 4: chart not drawn: a radar chart\n"}, {"tables.pptx", 3},
    {"diagrams.pptx", 2}, {"walk.pptx", 5}, {"sheets.pptx", 5}, {"pictures.pptx", 3},
    {"chart-fills.pptx", 3}, {"chart-axes.pptx", 5}, {"colour-maps.pptx", 3}, {"shrink.pptx", 3},
    {"formats.pptx", 2},
    {"damaged/jxr-pictures.pptx", 2,
     "note: slide 1: the picture \"ppt/media/solid.wdp\" is not shown: its JPEG XR header can't be read\n"},
    {"arrow-links.pptx", 4},
    {"bullets.pptx", 2,
     "note: slide 1: the picture \"ppt/media/bullet-absent.gif\" of a picture bullet is missing and is not shown\n"},
    {"fields.pptx", 5},
};

// The web and mail links of a deck as a viewer meets them on the stage, by visible slide: each
// shape's own link, else the first link on its text, over the shape's rectangle; the members
// of a group each for themselves.
std::vector<movie::Steps::Link> DeckLinks(const std::string& deck) {
  auto app = std::make_shared<ppt::Application>();
  auto pres = app->Presentations()->Open(deck, true, false, false);
  auto address = [](const std::shared_ptr<ppt::ActionSettings>& settings) {
    auto click = settings->Item(ppt::ppMouseClick);
    if (click->Action() != ppt::ppActionHyperlink) return std::string();
    const std::string url = click->Hyperlink()->Address();
    for (const char* scheme : {"http:", "https:", "mailto:"}) {
      if (url.rfind(scheme, 0) == 0) return url;
    }
    return std::string();
  };
  std::vector<movie::Steps::Link> links;
  int visible = 0;
  std::function<void(const std::shared_ptr<ppt::Shape>&)> visit = [&](const std::shared_ptr<ppt::Shape>& shape) {
    if (shape->Type() == ppt::msoGroup) {
      for (auto member : shape->GroupItems()) visit(member);
      return;
    }
    std::string url = address(shape->ActionSettings());
    if (url.empty() && shape->HasTextFrame() && shape->TextFrame()->HasText()) {
      auto text = shape->TextFrame()->TextRange();
      for (int32_t i = 1; url.empty() && i <= text->Runs()->Count(); ++i) url = address(text->Runs(i)->ActionSettings());
    }
    if (url.empty()) return;
    const int x = static_cast<int>(std::nearbyint(shape->Left())), y = static_cast<int>(std::nearbyint(shape->Top()));
    const int right = static_cast<int>(std::nearbyint(shape->Left() + shape->Width()));
    const int bottom = static_cast<int>(std::nearbyint(shape->Top() + shape->Height()));
    links.push_back({visible, x, y, right - x, bottom - y, url});
  };
  for (auto slide : pres->Slides()) {
    if (slide->SlideShowTransition()->Hidden() == ppt::msoTrue) continue;
    ++visible;
    for (auto shape : slide->Shapes()) visit(shape);
  }
  pres->Close();
  return links;
}

// The colour of the movie's text that reads `text`, its characters decoded through the movie's
// fonts; nothing when no text reads so.
std::optional<swf::Rgba> TextColour(const std::string& movie, const std::u16string& text) {
  const auto tags = swf::test::ReadMovieFile(movie).tags;
  std::map<uint16_t, swf::test::ReadFont2> fonts;
  for (const swf::RawTag& raw : swf::test::RawTagsOf(tags, swf::TagCode::DefineFont2)) {
    swf::test::ReadFont2 font = swf::test::DecodeFont2(raw);
    fonts[font.id] = font;
  }
  for (const swf::RawTag& raw : swf::test::RawTagsOf(tags, swf::TagCode::DefineText)) {
    std::u16string chars;
    std::optional<swf::Rgba> colour;
    const swf::test::ReadFont2* font = nullptr;
    for (const swf::test::ReadTextRecord& record : swf::test::DecodeText(raw).records) {
      if (record.fontId) font = &fonts.at(*record.fontId);
      if (record.color) colour = record.color;
      for (const swf::test::ReadTextGlyph& g : record.glyphs) chars.push_back(font ? font->glyphs.at(g.index).code : u'?');
    }
    if (chars == text) return colour;
  }
  return std::nullopt;
}

// True when the package's movie and frame map are the very files beside it: the outputs are
// one conversion's set.
bool OneSet(const std::string& dir, const std::string& scratch) {
  for (const auto& [entry, file] : {std::pair{"SWF", "out.swf"}, std::pair{"TXT", "out.map"}}) {
    const std::string fromPackage = scratch + "from-package";
    if (pack::GetFileDisk(dir + "out.zvk", entry, fromPackage) != 1 || ReadBytes(fromPackage) != ReadBytes(dir + file)) {
      return false;
    }
  }
  return true;
}

// Conversions with temporary folders of their own (two shells, sudo, two users) that write into
// one folder convert side by side and take turns as their outputs take their names: the second
// waits, saying so, while the first is stopped between its renames, and checks its outputs
// again once it has its turn.
TEST(ConvertOutputs, ConversionsOfOtherTemporaryFoldersTakeTurnsAtTheirOutputs) {
  const std::string dir = Scratch("outputs-turns");
  const std::string scratch = Scratch("outputs-turns-scratch");
  struct Case {
    const char* name;
    bool pipeMeanwhile;  // the second's table of contents becomes a named pipe while it waits
  } cases[] = {{"the same outputs", false}, {"an output made a named pipe meanwhile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Listing(dir)) fs::remove_all(dir + name);
    for (const char* tmp : {"tmp1", "tmp2"}) fs::create_directories(dir + tmp);
    const std::vector<std::string> outputs = {"-o", dir + "out.swf", "--package", dir + "out.zvk",
                                              "--map", dir + "out.map"};
    std::vector<std::string> args = {"convert", Fixtures() + "one.pptx"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    Child first = Spawn(args, dir + "tmp1", "", "renaming");
    ASSERT_TRUE(first.WaitUntilStopped());
    args = {"convert", Fixtures() + "basic.pptx", "--toc", dir + "second.toc"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    Child second = Spawn(args, dir + "tmp2");
    const bool waited = second.ReadUntil("quillon: waiting for another conversion that writes into \"");
    const bool convertedMeanwhile = second.text.find("Writing the movie") != std::string::npos;
    if (c.pipeMeanwhile) {
      EXPECT_EQ(::mkfifo((dir + "second.toc").c_str(), 0600), 0);
    }
    ::kill(first.pid, SIGCONT);
    const Result firstResult = first.Finish();
    const Result secondResult = second.Finish();

    EXPECT_TRUE(waited) << secondResult.out;
    EXPECT_TRUE(convertedMeanwhile) << secondResult.out;
    EXPECT_EQ(firstResult.status, 0) << firstResult.out;
    EXPECT_EQ(secondResult.status, c.pipeMeanwhile ? 1 : 0) << secondResult.out;
    EXPECT_EQ(Labels(dir + "out.swf"), ExpectedLabels(c.pipeMeanwhile ? 2 : 5)) << "the last one's movie";
    EXPECT_TRUE(OneSet(dir, scratch));
    if (c.pipeMeanwhile) {
      EXPECT_NE(secondResult.out.find("error: --toc \"" + dir + "second.toc\" is a named pipe, not a regular file"),
                std::string::npos)
          << secondResult.out;
      EXPECT_TRUE(fs::is_fifo(dir + "second.toc"));
    }
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.swf", "out.zvk", "out.map", "second.toc", "tmp1", "tmp2"}));
  }
}

// A conversion killed with its outputs locked, with its hidden files beside its outputs made,
// written, or between its renames, leaves lock files in the user's temporary folder and those
// hidden files. While it lives, they stay through another conversion of that temporary folder;
// once it is gone, the next one removes them, and leaves the user's own hidden file alone,
// named exactly as the conversion's are.
TEST(ConvertOutputs, WhatAKilledConversionLeftIsRemovedByTheNext) {
  const std::string dir = Scratch("outputs-killed");
  const std::string beside = Scratch("outputs-killed-beside");
  const std::string tmp = dir + "tmp";
  const std::string user = tmp + "/quillon-" + std::to_string(getuid());
  const std::string mine = ".out.map.quillon-Mine01";
  struct Case {
    const char* point;
    size_t hidden;  // the hidden files it leaves beside its outputs
  } cases[] = {{"work-folder", 0}, {"part-made", 1}, {"written", 3}, {"renaming", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    for (const std::string& name : Listing(dir)) fs::remove_all(dir + name);
    fs::create_directories(tmp);
    WriteBytes(dir + mine, "mine");
    Child killed = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk",
                          "--map", dir + "out.map"},
                         tmp, "", c.point);
    ASSERT_TRUE(killed.WaitUntilStopped());
    const auto hidden = [&] {
      std::set<std::string> names;
      for (const std::string& name : Listing(dir)) {
        if (name[0] == '.' && name != mine) names.insert(name);
      }
      return names;
    };
    const std::set<std::string> made = hidden();
    EXPECT_EQ(made.size(), c.hidden);
    const Result meanwhile = Spawn({"convert", Fixtures() + "one.pptx", "-o", beside + "other.swf"}, tmp).Finish();
    EXPECT_EQ(meanwhile.status, 0) << meanwhile.out;
    EXPECT_EQ(hidden(), made) << "left alone while their conversion lives";
    ::kill(killed.pid, SIGKILL);
    killed.Finish();
    size_t locks = 0;
    for (const std::string& name : Listing(user)) locks += name.rfind("output-", 0) == 0;
    EXPECT_EQ(locks, 3u);
    EXPECT_EQ(hidden(), made);

    const Result next = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "other.swf"}, tmp).Finish();
    EXPECT_EQ(next.status, 0) << next.out;
    std::set<std::string> left = {mine, "other.swf", "tmp"};
    if (std::string(c.point) == "renaming") left.insert("out.swf");
    EXPECT_EQ(Listing(dir), left);
    EXPECT_EQ(ReadBytes(dir + mine), "mine");
    EXPECT_EQ(Listing(user), std::set<std::string>{});
  }
}

// The user's files that look like the hidden files beside the outputs (a backup named so, one
// in their very form for an output of that folder, a finished output named so, another user's)
// stay, byte for byte, through conversions into their folder.
TEST(ConvertOutputs, TheUsersLookAlikeFilesStayThroughConversionsIntoTheirFolder) {
  const std::string dir = Scratch("outputs-look-alikes");
  struct Case {
    const char* name;
    bool anotherUser = false;  // given to another user (only root can)
  } cases[] = {
      {".thesis.tex.quillon-backup"}, {".notes.quillon-zzzzzz"}, {".movie.swf.quillon-Ab12Cd"},
      {".movie.zvk.quillon-000000"}, {".theirs.quillon-Other1", true},
  };
  for (const Case& c : cases) {
    WriteBytes(dir + c.name, std::string("the user's ") + c.name);
    if (c.anotherUser && ::geteuid() == 0) {
      ASSERT_EQ(::chown((dir + c.name).c_str(), 4321, 4321), 0);
    }
  }
  const Result finished = RunQuillon({Fixtures() + "one.pptx", "-o", dir + ".movie.quillon-Final1"});
  ASSERT_EQ(finished.status, 0) << finished.err;
  const std::string movie = ReadBytes(dir + ".movie.quillon-Final1");
  for (int run = 0; run < 2; ++run) {
    const Result result = RunQuillon({Fixtures() + "one.pptx", "-o", dir + "movie.swf", "--package", dir + "movie.zvk"});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ReadBytes(dir + c.name), std::string("the user's ") + c.name) << c.name;
  }
  EXPECT_TRUE(ReadBytes(dir + ".movie.quillon-Final1") == movie) << "the finished output stays";
  std::set<std::string> names = {".movie.quillon-Final1", "movie.swf", "movie.zvk"};
  for (const Case& c : cases) names.insert(c.name);
  EXPECT_EQ(Listing(dir), names);
}

// Every output name a folder allows, up to 255 bytes (in any script), is written: the hidden
// files beside it are never longer.
TEST(ConvertOutputs, NamesOfTheLongestLegalLengthAreWritten) {
  const std::string dir = Scratch("outputs-long");
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\u00e9";
  const std::vector<std::string> names = {std::string(251, 'm') + ".swf", std::string(251, 'p') + ".zvk",
                                          std::string(251, 'a') + ".txt", accented + "x.toc", std::string(255, 'e')};
  for (const std::string& name : names) ASSERT_EQ(name.size(), 255u);
  const Result result = RunQuillon({Fixtures() + "one.pptx", "-o", dir + names[0], "--package", dir + names[1],
                                    "--map", dir + names[2], "--toc", dir + names[3], "--exe", dir + names[4]});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Listing(dir), std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(Labels(dir + names[0]), ExpectedLabels(2));
}

TEST(Convert, EveryFixtureDeckBecomesAMovieWithItsOutputs) {
  const std::vector<Deck>& decks = kDecks;
  const std::string movieDir = movie::MovieDir();
  const std::string dir = movieDir.empty() ? Scratch("fixtures") : movieDir + "/";
  std::map<std::string, std::vector<movie::Steps::Link>> links;
  for (const Deck& deck : decks) {
    SCOPED_TRACE(deck.file);
    const std::string stem = fs::path(deck.file).stem().string();
    const std::string out = dir + stem + ".swf";
    const Result result = RunQuillon({Fixtures() + deck.file, "-o", out, "--package", dir + stem + ".zvk",
                               "--map", dir + stem + ".map.txt", "--toc", dir + stem + ".toc.txt"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_LT(result.out.find("Done\n"), result.out.find("Wrote " + out)) << result.out;
    EXPECT_NE(result.out.find("Wrote " + out), std::string::npos);
    if (deck.note) EXPECT_NE(result.out.find(deck.note), std::string::npos) << result.out;
    else EXPECT_EQ(result.out.find("note: slide "), std::string::npos) << result.out;
    for (const char* suffix : {".zvk", ".map.txt", ".toc.txt"}) {
      EXPECT_TRUE(fs::exists(dir + stem + suffix)) << suffix;
    }
    EXPECT_EQ(Labels(out), ExpectedLabels(deck.visibleSlides));
    // In the player, every movie is walked forward through its slides and back, and every link
    // and both arrows are clicked; the decks below do more after that.
    links[stem] = DeckLinks(Fixtures() + deck.file);
    if (!movieDir.empty()) {
      movie::Steps steps;
      steps.Walk().Links(links[stem]);
      if (deck.arrows) steps.Arrows();
      steps.Write(dir + stem + ".steps.json");
    }
  }
  // The sounds of codecs.pptx are those of sound.pptx in MS ADPCM and in a WAV holding MP3:
  // each reaches the movie, as long as it is.
  auto soundBlocks = [&](const char* stem) {
    auto tags = swf::test::ReadMovieFile(dir + stem + ".swf").tags;
    return swf::test::RawTagsOf(tags, swf::TagCode::SoundStreamBlock).size();
  };
  EXPECT_GT(soundBlocks("sound"), 0u);
  EXPECT_EQ(soundBlocks("codecs"), soundBlocks("sound"));
  // scripts.pptx: the Arabic, Hebrew, Chinese, Japanese and Devanagari letters are glyphs of
  // the movie's fonts with outlines of their own (not the missing glyph), in fonts that have
  // them.
  {
    auto tags = swf::test::ReadMovieFile(dir + "scripts.swf").tags;
    std::map<uint16_t, int> contours;  // code -> contours of its glyph
    for (const swf::RawTag& font : swf::test::RawTagsOf(tags, swf::TagCode::DefineFont2)) {
      for (const swf::test::ReadGlyph& g : swf::test::DecodeFont2(font).glyphs) contours[g.code] = g.contours;
    }
    for (char16_t c : {u'\u0645', u'\u05E9', u'\u4E2D', u'\u3053', u'\u672C', u'\u0928'}) {
      SCOPED_TRACE(static_cast<int>(c));
      ASSERT_TRUE(contours.count(c));
      EXPECT_GT(contours[c], 0);
    }
  }
  // Its frame map stays in Windows-1252: the Chinese title is written as "????".
  EXPECT_NE(ReadBytes(dir + "scripts.map.txt").find("~????~Slide3.jpg~"), std::string::npos);
  // colour-maps.pptx: the title layout's own text, in its tx1, is white in the layout's colour
  // map on the title slide, as the slide's subtitle is.
  EXPECT_EQ(TextColour(dir + "colour-maps.swf", u"Text of the layout"), (swf::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(TextColour(dir + "colour-maps.swf", u"The slide keeps the master's mapping"),
            (swf::Rgba{255, 255, 255, 255}));
  if (movieDir.empty()) return;
  // scripts.pptx in the player: each slide's title and body text are drawn (blank white
  // without them), also the Devanagari, pointed Arabic and pointed Hebrew of slides 5 to 7.
  // The bullets of the right-to-left Arabic and Hebrew paragraphs of slides 1 and 2 stand at
  // the body's right edge (their text, aligned left, at its left), those of the Chinese and
  // Japanese ones at its left edge, none at its right: each is a dot of seven points, its
  // centre six points in from the edge of the 648-point wide body at 36.
  movie::Steps scriptSteps;
  scriptSteps.Walk().Links(links.at("scripts")).Arrows().WaitFrames(45);
  const int leftBullet = 36 + 6, rightBullet = 36 + 648 - 6;
  for (int slide = 1; slide <= 7; ++slide) {
    scriptSteps.Region(20, 20, 680, 70, 3).Region(20, 125, 680, 60, 3);
    if (slide <= 4) {
      for (int y : {145, 189}) {
        if (slide <= 2) scriptSteps.Pixel(rightBullet, y, "#000000");
        else scriptSteps.Pixel(leftBullet, y, "#000000").Pixel(rightBullet, y, "#ffffff");
      }
    }
    scriptSteps.Screenshot("scripts-" + std::to_string(slide) + ".png").Click(600, 300).WaitFrames(45);
  }
  scriptSteps.Write(dir + "scripts.steps.json");
  // In the player: basic.pptx's second slide shows its own background colour, and the right
  // half of the stage leads on slide by slide to the closing slide, white on black.
  movie::Steps steps;
  steps.Walk().Links(links.at("basic")).Arrows().WaitFrames(45).Click(600, 300).WaitFrames(45).Pixel(700, 250, "#fff2cc");
  for (int slide = 3; slide <= 5; ++slide) steps.Click(600, 300).WaitFrames(45);
  steps.Pixel(10, 10, "#000000").Pixel(700, 250, "#000000").Region(250, 0, 220, 24, 2);
  steps.Write(dir + "basic.steps.json");
  // backgrounds.pptx: the slide's picture (the beach's sand), the layout's (its red band), the
  // master's texture (its red square at the bottom left).
  movie::Steps()
      .Walk().Links(links.at("backgrounds")).Arrows()
      .WaitFrames(45).Pixel(360, 525, "#e6c88c")
      .Click(600, 300).WaitFrames(45).Pixel(30, 420, "#c82828")
      .Click(600, 300).WaitFrames(45).Pixel(20, 500, "#c83c3c")
      .Write(dir + "backgrounds.steps.json");
  // masters.pptx: slide 2 shows its number, 6 (the deck counts from 5), once: the slide's own
  // placeholder, which holds the 2 of its place in the deck, is not drawn too (a 2 would fill
  // the corners that the 6 leaves white).
  movie::Steps()
      .Walk().Links(links.at("masters")).Arrows()
      .WaitFrames(45).Click(540, 534).WaitFrames(45)
      .Pixel(524, 503, "#000000", 100).Pixel(528, 504, "#ffffff", 60).Pixel(523, 509, "#ffffff", 60)
      .Write(dir + "masters.steps.json");
  // colour-maps.pptx in the player: the title slide's background (bg2), the master's band
  // (tx2) and the title layout's band (bg1) in the title layout's colour map; the next
  // slide's background (the master's bg1) and band in the slide's own map.
  movie::Steps()
      .Walk().Links(links.at("colour-maps"))
      .WaitFrames(45).Pixel(20, 450, "#1f497d").Pixel(360, 525, "#eeece1").Pixel(600, 70, "#000000")
      .Click(600, 300).WaitFrames(45).Pixel(20, 450, "#000000").Pixel(360, 525, "#eeece1")
      .Write(dir + "colour-maps.steps.json");
  // codecs.pptx: the MS ADPCM sound of its first slide is heard.
  movie::Steps().WaitFrames(5).Sound(0.01, 5000).Walk().Links(links.at("codecs")).Arrows().Write(dir + "codecs.steps.json");
}

// Conversions of one user run side by side (a folder converted with xargs -P): none deletes
// what another one is still using.
TEST(ConvertSideBySide, EightConversionsAtOnceEachGiveAWholeMovieAndPackage) {
  const std::string movieDir = movie::MovieDir();
  const std::string dir = movieDir.empty() ? Scratch("side-by-side") : movieDir + "/";
  const std::vector<Deck> decks(kDecks.begin(), kDecks.begin() + 8);
  // Started a moment apart, each begins while others are in the middle of theirs, as they do
  // when one ends and the next begins.
  std::vector<Child> children;
  for (const Deck& deck : decks) {
    const std::string stem = "side-" + fs::path(deck.file).stem().string();
    children.push_back(Spawn({"convert", Fixtures() + deck.file, "-o", dir + stem + ".swf", "--package",
                              dir + stem + ".zvk"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  for (size_t i = 0; i < decks.size(); ++i) {
    SCOPED_TRACE(decks[i].file);
    const Result result = children[i].Finish();
    const std::string stem = dir + "side-" + fs::path(decks[i].file).stem().string();
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Labels(stem + ".swf"), ExpectedLabels(decks[i].visibleSlides));
    // The package carries the very movie that was written beside it.
    const std::string fromPackage = Scratch("side-by-side-" + std::to_string(i)) + "movie.swf";
    ASSERT_EQ(pack::GetFileDisk(stem + ".zvk", "SWF", fromPackage), 1) << pack::LastResError();
    EXPECT_EQ(ReadBytes(fromPackage), ReadBytes(stem + ".swf"));
  }
}

// The stop points are the test build's own: set in a user's environment, the variable stops
// nothing.
TEST(Program, NoEnvironmentStopsTheProgramAtATestPoint) {
  const std::string dir = Scratch("program-no-stop");
  for (const char* point :
       {"work-folder-made", "work-folder-locked", "work-folder", "converted", "part-made", "written", "renaming"}) {
    SCOPED_TRACE(point);
    ::setenv("QUILLON_TEST_STOP_AT", point, 1);
    Child child = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk"});
    ::unsetenv("QUILLON_TEST_STOP_AT");
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, WUNTRACED), child.pid);
    EXPECT_FALSE(WIFSTOPPED(status)) << "stopped itself";
    if (WIFSTOPPED(status)) {
      ::kill(child.pid, SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    child.CloseOutput();
    ::waitpid(child.pid, &status, 0);
  }
}

// Two conversions naming one output take turns: the second waits, saying so, while the first
// is writing its outputs (stopped here between two renames), and is cancelled there as
// anywhere; the outputs are one conversion's set, the package carrying the very movie and map
// beside it.
TEST(Program, TwoConversionsOfOneOutputTakeTurns) {
  const std::string dir = Scratch("program-turns");
  const std::string tmp = dir + "tmp";
  fs::create_directories(tmp);
  fs::create_directories(dir + "sub");
  Child first = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk",
                       "--map", dir + "out.map"},
                      tmp, "", "renaming");
  ASSERT_TRUE(first.WaitUntilStopped());
  // The same files, one of them named another way.
  const std::vector<std::string> second = {"convert", Fixtures() + "basic.pptx", "-o", dir + "out.swf",
                                           "--package", dir + "sub/../out.zvk", "--map", dir + "out.map"};
  const std::string waiting = "quillon: waiting for another conversion that writes \"" + dir;
  Child cancelled = Spawn(second, tmp);
  const bool cancelledWaited = cancelled.ReadUntil(waiting);
  ::kill(cancelled.pid, SIGINT);
  const Result cancelledResult = cancelled.Finish();
  Child next = Spawn(second, tmp);
  const bool nextWaited = next.ReadUntil(waiting);
  const bool convertedMeanwhile = next.text.find("Converting") != std::string::npos;
  ::kill(first.pid, SIGCONT);
  const Result firstResult = first.Finish();
  const Result nextResult = next.Finish();

  EXPECT_TRUE(cancelledWaited) << cancelled.text;
  EXPECT_EQ(cancelledResult.status, 130) << cancelledResult.out;
  EXPECT_NE(cancelledResult.out.find("quillon: the conversion was cancelled; nothing was written"), std::string::npos)
      << cancelledResult.out;
  EXPECT_TRUE(nextWaited) << next.text;
  EXPECT_FALSE(convertedMeanwhile) << next.text;
  EXPECT_EQ(firstResult.status, 0) << firstResult.out;
  EXPECT_EQ(nextResult.status, 0) << nextResult.out;
  EXPECT_EQ(Labels(dir + "out.swf"), ExpectedLabels(5)) << "the later conversion's movie";
  for (const auto& [entry, file] : {std::pair{"SWF", "out.swf"}, std::pair{"TXT", "out.map"}}) {
    const std::string fromPackage = dir + "from-package";
    ASSERT_EQ(pack::GetFileDisk(dir + "out.zvk", entry, fromPackage), 1) << pack::LastResError();
    EXPECT_EQ(ReadBytes(fromPackage), ReadBytes(dir + file)) << file;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"from-package", "out.swf", "out.zvk", "out.map", "sub", "tmp"}));
  EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  EXPECT_EQ(Listing(tmp + "/quillon-" + std::to_string(getuid())), std::set<std::string>{}) << "no lock stays";
}

// A reader that stops early, as `quillon convert ... | head -1` does, or one that closes the
// pipe at once: the conversion goes on without printing, writes every output, cleans up and
// ends with its own status.
TEST(Program, AReaderThatGoesAwayChangesNothing) {
  const std::string dir = Scratch("program-reader");
  const std::string tmp = dir + "tmp";
  fs::create_directories(tmp);
  struct Case {
    const char* name;
    bool firstLine;  // the reader reads the first line before it closes the pipe
    bool closed;     // the program starts with its standard output and error closed
  } cases[] = {{"reads one line", true, false}, {"closes at once", false, false}, {"never opened", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"out.swf", "out.zvk"}) fs::remove(dir + name);
    const auto closeStreams = [] { return ::close(1) == 0 && ::close(2) == 0; };
    Child child = Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", dir + "out.zvk"}, tmp,
                        "", "", c.closed ? std::function<bool()>(closeStreams) : std::function<bool()>());
    if (c.firstLine) {
      ASSERT_TRUE(child.ReadUntil("\n"));
    }
    child.CloseOutput();
    const Result result = child.Finish();
    EXPECT_EQ(result.status, 0);
    const std::string fromPackage = dir + "from-package.swf";
    ASSERT_EQ(pack::GetFileDisk(dir + "out.zvk", "SWF", fromPackage), 1) << pack::LastResError();
    EXPECT_EQ(ReadBytes(fromPackage), ReadBytes(dir + "out.swf"));
    EXPECT_EQ(Labels(dir + "out.swf"), ExpectedLabels(2));
    EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  }
}

// JPEG XR pictures that libjxr can't read without ending the program that reads them (a
// damaged header fails its assert, damaged data makes it read out of bounds): the conversion
// notes them, goes on and ends well, its work folder and lock gone.
TEST(Program, DamagedJpegXrPicturesAreNotedAndTheConversionGoesOn) {
  const std::string dir = Scratch("program-jxr");
  const std::string tmp = dir + "tmp";
  fs::create_directories(tmp);
  const Result result = Spawn({"convert", Fixtures() + "damaged/jxr-pictures.pptx", "-o", dir + "out.swf"}, tmp).Finish();
  EXPECT_EQ(result.status, 0) << result.out;
  for (const char* note : {"note: slide 1: the picture \"ppt/media/solid.wdp\" is not shown: its JPEG XR header can't be read\n",
                           "note: slide 1: the picture \"ppt/media/data-byte.wdp\" is not shown: it is a JPEG XR of 400 x 300 "
                           "pixels whose data is damaged or cut short\n"})
    EXPECT_NE(result.out.find(note), std::string::npos) << result.out;
  EXPECT_EQ(Labels(dir + "out.swf"), ExpectedLabels(2));
  EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  EXPECT_EQ(Listing(tmp + "/quillon-" + std::to_string(getuid())), std::set<std::string>{}) << "no lock stays";
}

// The picture decoders that the quillon program `program` started, by their executable and
// their parent (it reads its deck's pictures side by side).
std::vector<pid_t> DecodersOf(pid_t program) {
  std::vector<pid_t> decoders;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) != fs::path(QUILLON_DECODER)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == program) decoders.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return decoders;
}

// The processor time a process has used, in seconds; -1 when it is gone or a zombie.
double CpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return -1;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
  if (f.size() < 13 || f[0] == "Z") return -1;
  return static_cast<double>(std::stoll(f[11]) + std::stoll(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the conversion's decoder has worked on its picture for a while (the WMF of the
// hostile deck, which it never finishes): its process number, or -1 when none came.
pid_t BusyDecoderOf(pid_t program) {
  for (int tries = 0; tries < 600; ++tries) {
    for (const pid_t decoder : DecodersOf(program))
      if (CpuSecondsOf(decoder) >= 0.5) return decoder;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Waits up to `seconds` for a process to end (a zombie of another parent counts as ended).
bool Ends(pid_t pid, double seconds) {
  for (int tries = 0; tries < seconds * 20; ++tries) {
    if (CpuSecondsOf(pid) < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// How many pictures the output notes as not shown.
size_t PicturesNotShown(const std::string& out) {
  size_t notes = 0;
  for (size_t at = out.find("is not shown"); at != std::string::npos; at = out.find("is not shown", at + 1)) ++notes;
  return notes;
}

const char* const kStalledWmf = "note: slide 1: the picture \"ppt/media/solid.wmf\" is not shown: its WMF takes too long to draw\n";
const char* const kDamagedJxr = "note: slide 1: the picture \"ppt/media/solid.wdp\" is not shown: its JPEG XR header can't be read\n";

// Pictures whose libraries crash, panic or run on with them are decoded apart: each one that
// can't be read gets its note and the conversion goes on; the others are drawn (the SVG of a
// font two million pixels high among them). Also in a program started with SIGCHLD ignored.
TEST(Program, HostilePicturesAreNotedAndTheConversionGoesOn) {
  const struct {
    const char* deck;
    bool ignoreChildren;
    std::vector<std::string> notes;
  } cases[] = {{"damaged/hostile-pictures.pptx", false, {kStalledWmf, kDamagedJxr}},
               {"formats.pptx", true, {}},
               {"damaged/hostile-pictures.pptx", true, {kStalledWmf, kDamagedJxr}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deck) + (c.ignoreChildren ? ", SIGCHLD ignored" : ""));
    const std::string dir = Scratch("program-hostile");
    const std::string tmp = dir + "tmp";
    fs::create_directories(tmp);
    const Result result = Spawn({"convert", Fixtures() + c.deck, "-o", dir + "out.swf"}, tmp, "", "", [&] {
                            if (c.ignoreChildren) ::signal(SIGCHLD, SIG_IGN);
                            return true;
                          }).Finish();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(PicturesNotShown(result.out), c.notes.size()) << result.out;
    for (const std::string& note : c.notes) EXPECT_NE(result.out.find(note), std::string::npos) << result.out;
    EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  }
}

// Every picture that can't be shown, found when the deck opens (the PNG whose data fails its
// CRC) or when a slide is drawn (the others), is noted with each slide that lacks it, once and
// for one reason; a layout's picture once, as the layout's, whose every slide lacks it.
TEST(Program, PicturesThatCantBeShownAreNotedWithEverySlideThatLacksThem) {
  const struct {
    const char* deck;
    int slides;
    std::map<std::string, std::vector<std::string>> notes;  // by picture, what comes before its name
  } decks[] = {
      {"undrawn-pictures", 3,
       {{"blurred.svg", {"slide 1: the picture"}},
        {"damaged-data.png", {"slide 2: the picture"}},
        {"missing-table.jpg", {"slide 3: the picture"}}}},
      {"undrawn-repeated", 6,
       {{"blurred.svg", {"slide 1: the picture", "slide 2: the picture"}},
        {"damaged-crc.png", {"slide 3: the picture", "slide 5: the picture"}},
        {"blurred-green.svg", {"the picture"}}}},
  };
  for (const auto& deck : decks) {
    SCOPED_TRACE(deck.deck);
    const std::string dir = Scratch("program-undrawn");
    const std::string tmp = dir + "tmp";
    fs::create_directories(tmp);
    const Result result =
        Spawn({"convert", Fixtures() + "damaged/" + deck.deck + ".pptx", "-o", dir + "out.swf"}, tmp).Finish();
    EXPECT_EQ(result.status, 0) << result.out;
    for (const auto& [picture, where] : deck.notes) {
      SCOPED_TRACE(picture);
      const std::string name = " \"ppt/media/" + picture + "\"";
      std::vector<std::string> places;
      std::set<std::string> reasons;
      std::istringstream lines(result.out);
      for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(name);
        if (at == std::string::npos) continue;
        ASSERT_EQ(line.rfind("note: ", 0), 0u) << line;
        places.push_back(line.substr(6, at - 6));
        const std::string of = picture == "blurred-green.svg" ? " of the layout \"Title, 2 Content\"" : "";
        const std::string shown = of + " is not shown: ";
        ASSERT_EQ(line.substr(at + name.size(), shown.size()), shown) << line;
        reasons.insert(line.substr(at + name.size() + shown.size()));
      }
      EXPECT_EQ(places, where) << result.out;
      ASSERT_EQ(reasons.size(), 1u) << result.out;
      EXPECT_FALSE(reasons.begin()->empty()) << "a reason follows";
    }
    EXPECT_EQ(Labels(dir + "out.swf"), ExpectedLabels(deck.slides + 1));
    EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
  }
}

// A picture whose decoder can't be started, and would later start and be killed from outside:
// it is noted once, with the reason its check met, and no decoder is started for it again,
// neither by the draws nor by the deck opened again once the movie is written.
TEST(Convert, APictureWhoseDecoderHadTroubleIsNotedOnceAndSentToNoOtherDecoder) {
  const std::string dir = Scratch("decoder-trouble");
  const std::string started = dir + "started";
  const std::string picture = std::string("II\xBC\x01") + "fails 2 " + started;  // a JPEG XR to the stand-in
  pptx_test::EditPart(Fixtures() + "basic.pptx", dir + "deck.pptx", "ppt/media/image1.png",
                      [&](const std::string&) { return picture; });
  ppt::render::decoder::UseDecoderForTests(QUILLON_DECODER_STANDIN, std::chrono::seconds(1));
  const Result result = RunQuillon({dir + "deck.pptx", "-o", dir + "out.swf"});
  ppt::render::decoder::UseDecoderForTests("", {});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> notes;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"ppt/media/image1.png\"") != std::string::npos) notes.push_back(line);
  ASSERT_EQ(notes.size(), 1u) << result.out;
  EXPECT_NE(notes[0].find("is not shown: the program quillon-decoder that reads JPEG XR pictures can't be started"),
            std::string::npos)
      << notes[0];
  EXPECT_EQ(ReadBytes(started).size(), 2u) << "the decoders started: the check's and its one more try";
}

// A stop signal while a picture is being decoded, one that would never end, cancels the
// conversion at once and ends its decoder; so does the end of a converter that was killed.
TEST(Program, AStopSignalDuringADecodeEndsTheConversionAndItsDecoderAtOnce) {
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string dir = Scratch("program-decoding");
    const std::string tmp = dir + "tmp";
    fs::create_directories(tmp);
    Child child = Spawn({"convert", Fixtures() + "damaged/hostile-pictures.pptx", "-o", dir + "out.swf"}, tmp);
    const pid_t decoder = BusyDecoderOf(child.pid);
    ASSERT_GT(decoder, 0) << "no decoder worked on the WMF";
    const auto sent = std::chrono::steady_clock::now();
    ::kill(child.pid, signal);
    const Result result = child.Finish();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(result.status, 128 + signal) << result.out;
    // The decoder would go on for seconds more, its whole processor time.
    EXPECT_LT(took, std::chrono::seconds(3)) << result.out;
    EXPECT_TRUE(Ends(decoder, 3)) << "the decoder outlived its converter";
    if (signal != SIGKILL) {
      EXPECT_TRUE(WorkFoldersUnder(tmp).empty());
    }
  }
}

// A conversion suspended while its decoder works (kill -STOP, as Ctrl-Z does to the job) and
// resumed long after keeps what it read: the pictures come out as in a conversion never
// suspended.
TEST(Program, ASuspendedConversionLosesNoPicture) {
  const std::string dir = Scratch("program-suspended");
  const std::string tmp = dir + "tmp";
  fs::create_directories(tmp);
  Child child = Spawn({"convert", Fixtures() + "damaged/hostile-pictures.pptx", "-o", dir + "out.swf"}, tmp);
  ASSERT_GT(BusyDecoderOf(child.pid), 0) << "no decoder worked on the WMF";
  ::kill(child.pid, SIGSTOP);
  // Longer than any wait for a decoder that is stuck.
  std::this_thread::sleep_for(std::chrono::seconds(12));
  ::kill(child.pid, SIGCONT);
  const Result result = child.Finish();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find(kStalledWmf), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(kDamagedJxr), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("solid.svg"), std::string::npos) << result.out;
  EXPECT_EQ(PicturesNotShown(result.out), 2u) << result.out;
}

// A full disk is named as such: the package's folder is a file system of 8 kB, mounted for the
// program alone.
TEST(Program, AFullDiskIsReportedAsNoSpaceLeft) {
  const std::string dir = Scratch("program-full");
  const std::string full = dir + "full";
  fs::create_directories(full);
  const Result result =
      Spawn({"convert", Fixtures() + "one.pptx", "-o", dir + "out.swf", "--package", full + "/out.zvk"}, "", "", "",
            [&] {
              return test_support::PrivateMountNamespace() &&
                     ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") == 0;
            })
          .Finish();
  if (result.status == 125) GTEST_SKIP() << test_support::kNoMountNamespace;
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_NE(result.out.find("error: " + full + "/out.zvk can't be written: No space left on device\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"full"})) << "nothing written";
}

}  // namespace
