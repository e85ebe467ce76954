// `quillon convert`: its arguments, bad decks, and every fixture deck converted end to end.
// Run by the movie checks, it leaves the movies with the steps that play them in the player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Convert.h"
#include "platform/pack/Extres.h"
#include "platform/swf/tests/SwfReader.h"
#include "platform/win/System.h"
#include "tests/movie/MovieDir.h"

namespace {

namespace fs = std::filesystem;

std::string Fixtures() { return std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/"; }

std::string Scratch(const std::string& name) {
  const fs::path dir = fs::path(win::GetTempPath()) / ("host-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + "/";
}

struct Result {
  int status = 0;
  std::string out, err;
};

// Each test converts in a temporary folder of its own: a conversion starting up clears the
// work files of the one before it, so the tests that ctest runs side by side must not share one.
void OwnTempFolder() {
  static const bool done = [] {
    const char* base = std::getenv("TMPDIR");
    const fs::path dir = fs::path(base ? base : "/tmp") /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return setenv("TMPDIR", dir.c_str(), 1) == 0;
  }();
  ASSERT_TRUE(done);
}

Result RunQuillon(const std::vector<std::string>& args) {
  OwnTempFolder();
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

TEST(Convert, EveryFixtureDeckBecomesAMovieWithItsOutputs) {
  // Visible slides of each deck, the trailing slide (on by default) included, and the first
  // note printed on what the movie can't show (none for the others).
  struct Deck {
    const char* file;
    int visibleSlides;
    const char* note = nullptr;
  };
  const std::vector<Deck> decks = {
      {"basic.pptx", 5},  {"one.pptx", 2},       {"hidden.pptx", 3}, {"all-hidden.pptx", 1},
      {"masters.pptx", 4}, {"animation.pptx", 4}, {"sound.pptx", 4},  {"links.pptx", 4},
      {"quiz.pptx", 5},   {"inherit.pptx", 4},   {"../../examples/sample.pptx", 7},
      {"backgrounds.pptx", 5}, {"words.pptx", 2}, {"colours.pptx", 2}, {"fills.pptx", 4}, {"shapes.pptx", 2},
      {"codecs.pptx", 4, "note: slide 2: the movie \"Movie\" is shown as its picture only\n"},
      {"damaged/stray-byte.pptx", 5}, {"text.pptx", 3},
      {"damaged/missing-picture.pptx", 5, "note: slide 3: picture not found: ppt/slides/NULL\n"},
      {"layouts.pptx", 5, "note: slide 4: linked picture not found: media/missing.png\n"},
      {"charts.pptx", 5, "note: slide 4: chart not drawn: a radar chart\n"}, {"tables.pptx", 3},
      {"diagrams.pptx", 2},
  };
  const std::string movieDir = movie::MovieDir();
  const std::string dir = movieDir.empty() ? Scratch("fixtures") : movieDir + "/";
  for (const Deck& deck : decks) {
    SCOPED_TRACE(deck.file);
    const std::string stem = fs::path(deck.file).stem().string();
    const std::string out = dir + stem + ".swf";
    const Result result = RunQuillon({Fixtures() + deck.file, "-o", out, "--package", dir + stem + ".zvk",
                               "--map", dir + stem + ".map.txt", "--toc", dir + stem + ".toc.txt"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Wrote " + out), std::string::npos);
    if (deck.note) EXPECT_NE(result.out.find(deck.note), std::string::npos) << result.out;
    else EXPECT_EQ(result.out.find("note: slide "), std::string::npos) << result.out;
    for (const char* suffix : {".zvk", ".map.txt", ".toc.txt"}) {
      EXPECT_TRUE(fs::exists(dir + stem + suffix)) << suffix;
    }
    EXPECT_EQ(Labels(out), ExpectedLabels(deck.visibleSlides));
  }
  // The sounds of codecs.pptx are those of sound.pptx in MS ADPCM and in a WAV holding MP3:
  // each reaches the movie, as long as it is.
  auto soundBlocks = [&](const char* stem) {
    auto tags = swf::test::ReadMovieFile(dir + stem + ".swf").tags;
    return swf::test::RawTagsOf(tags, swf::TagCode::SoundStreamBlock).size();
  };
  EXPECT_GT(soundBlocks("sound"), 0u);
  EXPECT_EQ(soundBlocks("codecs"), soundBlocks("sound"));
  if (movieDir.empty()) return;
  // In the player: basic.pptx's second slide shows its own background colour, and the right
  // half of the stage leads on slide by slide to the closing slide, white on black.
  movie::Steps steps;
  steps.WaitFrames(45).Click(600, 300).WaitFrames(45).Pixel(700, 250, "#fff2cc");
  for (int slide = 3; slide <= 5; ++slide) steps.Click(600, 300).WaitFrames(45);
  steps.Pixel(10, 10, "#000000").Pixel(700, 250, "#000000").Region(250, 0, 220, 24, 2);
  steps.Write(dir + "basic.steps.json");
  // backgrounds.pptx: the slide's picture (the beach's sand), the layout's (its red band), the
  // master's texture (its red square at the bottom left).
  movie::Steps()
      .WaitFrames(45).Pixel(360, 525, "#e6c88c")
      .Click(600, 300).WaitFrames(45).Pixel(30, 420, "#c82828")
      .Click(600, 300).WaitFrames(45).Pixel(20, 500, "#c83c3c")
      .Write(dir + "backgrounds.steps.json");
  // codecs.pptx: the MS ADPCM sound of its first slide is heard.
  movie::Steps().WaitFrames(5).Sound(0.01, 5000).Write(dir + "codecs.steps.json");
}

}  // namespace
