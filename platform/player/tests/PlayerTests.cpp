#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/player/EmbeddedPlayer.h"
#include "platform/player/Trailer.h"
#include "tests/Progress.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path Scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / "player-tests";
  fs::create_directories(dir);
  fs::path path = dir / name;
  fs::remove_all(path);
  return path;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes WithTrailer(Bytes front, const Bytes& movie, uint32_t length) {
  front.insert(front.end(), movie.begin(), movie.end());
  auto trailer = player::MakeTrailer(length);
  front.insert(front.end(), trailer.begin(), trailer.end());
  return front;
}

// Runs the program with PATH set to `bin`, the offscreen platform and no display; returns its
// exit status.
int RunProgram(const fs::path& program, const fs::path& bin, const fs::path& tmp,
               std::vector<std::string> args = {}) {
  std::string pathVar = "PATH=" + bin.string();
  std::string tmpVar = "TMPDIR=" + tmp.string();
  std::string platform = "QT_QPA_PLATFORM=offscreen";
  std::vector<char*> env = {pathVar.data(), tmpVar.data(), platform.data(), nullptr};
  std::string self = program.string();
  std::vector<char*> argv = {self.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  // A program that hangs fails the test instead of holding it up: it is stopped once it
  // stands still (or runs for far too long).
  int status = 0;
  const auto ended = test_progress::WaitForEnd(child, status, "the player program");
  if (!ended) {
    ADD_FAILURE() << ended.message();
    test_progress::EndProcess(child);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Trailer, SignatureThenLengthLeastSignificantByteFirst) {
  struct Case {
    uint32_t length;
    std::array<uint8_t, 8> bytes;
  } cases[] = {
      {0, {0x56, 0x34, 0x12, 0xFA, 0, 0, 0, 0}},
      {1025, {0x56, 0x34, 0x12, 0xFA, 0x01, 0x04, 0, 0}},
      {16909060, {0x56, 0x34, 0x12, 0xFA, 0x04, 0x03, 0x02, 0x01}},
      {16777216, {0x56, 0x34, 0x12, 0xFA, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const auto& c : cases) EXPECT_EQ(player::MakeTrailer(c.length), c.bytes) << c.length;
}

TEST(Trailer, FindsOnlyAConsistentTrailer) {
  Bytes movie = {'F', 'W', 'S', 6, 1, 2, 3};
  struct Case {
    const char* name;
    Bytes file;
    bool found;
  } cases[] = {
      {"good", WithTrailer({1, 2, 3}, movie, 7), true},
      {"empty movie", WithTrailer({1, 2, 3}, {}, 0), true},
      {"too short", {0x56, 0x34, 0x12}, false},
      {"no signature", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
      {"length beyond the file", WithTrailer({}, movie, 8), false},
  };
  for (const auto& c : cases) {
    fs::path path = Scratch("find.bin");
    WriteFile(path, c.file);
    auto found = player::FindAppendedMovie(path);
    ASSERT_EQ(found.has_value(), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(found->offset + found->length + 8, c.file.size()) << c.name;
    }
  }
  EXPECT_FALSE(player::FindAppendedMovie(Scratch("missing.bin")).has_value());
}

TEST(EmbeddedPlayer, IsTheBuiltPlayer) {
  auto bytes = player::EmbeddedPlayer();
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), ReadFile(QUILLON_PLAYER_PATH));
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0x7F);  // an ELF program
}

TEST(EmbeddedPlayer, CarriesTheEmulatorsLicenceTexts) {
  // Every self-running program is a copy of the emulator, so its licence notices go with it.
  auto bytes = player::EmbeddedPlayer();
  std::string_view program(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const char* text : {"Permission is hereby granted, free of charge", "Apache License"}) {
    EXPECT_NE(program.find(text), std::string_view::npos) << text;
  }
}

TEST(Player, RefusesToStartWithoutAnAppendedMovie) {
  // The player alone, and a file whose trailer names more bytes than it has: an error before
  // any window opens.
  fs::path tmp = Scratch("tmp");
  fs::create_directories(tmp);
  EXPECT_EQ(RunProgram(QUILLON_PLAYER_PATH, tmp, tmp), 1);

  auto self = player::EmbeddedPlayer();
  fs::path program = Scratch("short-program");
  WriteFile(program, WithTrailer(Bytes(self.begin(), self.end()), {'F', 'W', 'S'},
                                 static_cast<uint32_t>(self.size() + 100)));
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(RunProgram(program, tmp, tmp), 1);

  // Appended bytes that are no movie: the player says so and ends with an error (the test's
  // picture argument keeps the message off the screen).
  WriteFile(program, WithTrailer(Bytes(self.begin(), self.end()), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}, 11));
  EXPECT_EQ(RunProgram(program, tmp, tmp, {"--screenshot=" + (tmp / "shot.png").string()}), 1);
  EXPECT_FALSE(fs::exists(tmp / "shot.png"));
}
