// Media parts that stay in the deck's file: read only by whoever needs them, copied as stored
// into a saved copy, left in the deck by a working copy, and a damaged entry found where it is
// read.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;

std::string Fixture(const std::string& name) { return std::string(QUILLON_FIXTURES) + "/" + name; }

// The entry as it is stored: its compressed bytes, CRC and size.
struct Stored {
  std::string raw;
  uint32_t crc = 0;
  uint64_t size = 0;
};
std::vector<Stored> StoredEntries(const std::string& path, const std::string& under) {
  std::vector<Stored> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || std::string(st.name).rfind(under, 0) != 0) continue;
    Stored s{"", st.crc, st.size};
    if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED)) {
      char buf[65536];
      for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;) s.raw.append(buf, static_cast<size_t>(got));
      zip_fclose(f);
    }
    out.push_back(std::move(s));
  }
  zip_discard(z);
  return out;
}

// The process's peak of memory held (VmHWM) set back to what it holds now; false when it can't be.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}
// The most memory the process held since the last ResetPeak, in bytes; 0 when not known.
uint64_t Peak() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}
uint64_t Resident() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}

std::shared_ptr<Shape> EmbeddedMedia(Presentation& p, int32_t mediaType) {
  for (int32_t i = 1; i <= p.Slides()->Count(); ++i)
    for (auto s : p.Slides()->Item(i)->Shapes())
      if (s->Type() == msoMedia && s->MediaType() == mediaType && s->data().media.data &&
          !s->data().media.data->Empty())
        return s;
  return nullptr;
}

class Media : public ppt_test::ModelTest {
 protected:
  std::shared_ptr<Presentation> Open(const std::string& path) {
    return Application::Running()->Presentations()->Open(path, false, false, false);
  }
};

// A movie and a 16-minute narration, each past what one part could be before: the deck opens,
// is saved as the working copy and opened again, and nothing of them is inflated until the
// sound is written out, which streams it: the memory held stays far below either's size.
TEST_F(Media, MoviesAndNarrationsPastTheOldCapsOpenSaveAndReopenUnread) {
  const uint32_t frames = 16 * 60 * 44100;
  struct Case {
    const char* deck;
    const char* part;
    std::vector<uint8_t> head;
    uint64_t size;
    int32_t mediaType;
  } cases[] = {
      {"codecs.pptx", "ppt/media/clip.mp4", {0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, uint64_t{144} << 20, ppMediaTypeMovie},
      {"sound.pptx", "ppt/media/media1.wav", pptx_test::WavHeader(frames), 44 + uint64_t{frames} * 4, ppMediaTypeSound},
  };
  constexpr uint64_t kBound = uint64_t{64} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    pptx_test::SparseFile(Path("media.bin"), c.head, c.size);
    pptx_test::ReplaceEntry(Fixture(c.deck), Path("large.pptx"), c.part, Path("media.bin"), 1);
    std::filesystem::remove(Path("media.bin"));
    const bool measured = ResetPeak();
    const uint64_t before = Resident();
    const uint64_t inflated = detail::MediaPart::BytesInflated();

    auto p = Open(Path("large.pptx"));
    for (const Presentation::Note& n : p->Notes()) EXPECT_EQ(n.text.find("can't be played"), std::string::npos) << n.text;
    p->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
    p->Close();
    auto copy = Open(Path("work.qpr"));
    copy->Save();
    auto media = EmbeddedMedia(*copy, c.mediaType);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->data().media.data->Size(), c.size);
    // The deck's small parts are read (its pictures checked, the first bytes of each), not these.
    EXPECT_LT(detail::MediaPart::BytesInflated() - inflated, uint64_t{1} << 20) << "inflated before anything needed it";
    if (c.mediaType == ppMediaTypeSound) {
      media->SoundFormat()->Export(Path("narration.wav"));
      EXPECT_EQ(std::filesystem::file_size(Path("narration.wav")), c.size);
      std::ifstream in(Path("narration.wav"), std::ios::binary);
      std::vector<uint8_t> head(44);
      in.read(reinterpret_cast<char*>(head.data()), 44);
      EXPECT_EQ(head, c.head);
      std::filesystem::remove(Path("narration.wav"));
    }
    if (measured && Peak() > 0) {
      EXPECT_LT(Peak() - std::min(Peak(), before), kBound);
    }
    copy->Close();
  }
}

// A saved copy (a user's own save, which holds its media) holds the deck's media entries byte
// for byte as the deck stores them (a level of deflate the writer never picks shows they were
// not made again), also when the copy is saved over itself, and its media read back as they
// were.
TEST_F(Media, TheWorkingCopyCopiesMediaEntriesAsStored) {
  std::vector<uint8_t> movie(4 << 20);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>((i * 2654435761u) >> 27);
  std::ofstream(Path("movie.bin"), std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  pptx_test::ReplaceEntry(Fixture("codecs.pptx"), Path("deck.pptx"), "ppt/media/clip.mp4", Path("movie.bin"), 1);
  const std::vector<Stored> deck = StoredEntries(Path("deck.pptx"), "ppt/media/");
  const uint64_t inflated = detail::MediaPart::BytesInflated();

  auto p = Open(Path("deck.pptx"));
  p->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
  p->Close();
  auto copy = Open(Path("work.qpr"));
  copy->Save();  // over the file its media are read from
  EXPECT_LT(detail::MediaPart::BytesInflated() - inflated, movie.size() / 4);
  const std::vector<Stored> work = StoredEntries(Path("work.qpr"), "media/");
  ASSERT_FALSE(work.empty());
  for (const Stored& w : work) {
    if (w.size == 0) continue;  // the empty entry of a sound the deck only links to
    auto same = std::find_if(deck.begin(), deck.end(), [&](const Stored& d) { return d.crc == w.crc && d.size == w.size; });
    ASSERT_NE(same, deck.end()) << w.size;
    EXPECT_TRUE(same->raw == w.raw) << "an entry of " << w.size << " bytes was made again";
  }
  auto media = EmbeddedMedia(*copy, ppMediaTypeMovie);
  ASSERT_TRUE(media);
  EXPECT_TRUE(*media->data().media.data->Bytes() == movie);
  copy->Close();
}

// An entry whose directory lies (its CRC, a size longer or shorter than its data, a deflate cut
// short) is found when it is read: the deck opens, a picture is noted on the slides that show
// it, as any picture that can't be shown, and a sound's bytes raise the model's error naming it.
TEST_F(Media, ADamagedEntryFoundLateIsNotedWhereItIsNeeded) {
  struct Damage {
    const char* what;
    size_t local, central;  // the field's place in the local header and in the directory
    std::function<uint32_t(uint32_t)> change;
  } damages[] = {
      {"crc", 14, 16, [](uint32_t v) { return v ^ 1; }},
      {"longer", 22, 24, [](uint32_t v) { return v + 1000; }},
      {"shorter", 22, 24, [](uint32_t v) { return v - 10; }},
      {"cut", 18, 20, [](uint32_t v) { return v / 2; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Deflated, so that the lie is the directory's and the content is the fixture's own.
    int err = 0;
    std::filesystem::copy_file(Fixture("pictures.pptx"), Path("damaged.pptx"), std::filesystem::copy_options::overwrite_existing);
    zip_t* z = zip_open(Path("damaged.pptx").c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    const zip_int64_t i = zip_name_locate(z, "ppt/media/stripes.png", 0);
    ASSERT_GE(i, 0);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(z), 0);
    pptx_test::PatchEntry(Path("damaged.pptx"), "ppt/media/stripes.png", d.local, d.central, d.change);

    auto p = Open(Path("damaged.pptx"));
    const std::string note = "the picture \"ppt/media/stripes.png\" is not shown: its data is damaged";
    std::vector<Presentation::Note> expected, found;
    for (int32_t s = 1; s <= p->Slides()->Count(); ++s) expected.push_back({s, note});
    for (int32_t s = 1; s <= p->Slides()->Count(); ++s) render::Draw(*p->Slides()->Item(s), 72, 54);
    for (const Presentation::Note& n : p->Notes())
      if (n.text.find("stripes.png") != std::string::npos) found.push_back(n);
    EXPECT_EQ(found, expected);
    p->Close();

    std::filesystem::copy_file(Fixture("sound.pptx"), Path("sound.pptx"), std::filesystem::copy_options::overwrite_existing);
    z = zip_open(Path("sound.pptx").c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(zip_name_locate(z, "ppt/media/media1.wav", 0)),
                                       ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(z), 0);
    pptx_test::PatchEntry(Path("sound.pptx"), "ppt/media/media1.wav", d.local, d.central, d.change);
    auto sound = Open(Path("sound.pptx"));
    auto shape = EmbeddedMedia(*sound, ppMediaTypeSound);
    ASSERT_TRUE(shape);
    const std::string error = ppt_test::ErrorText([&] { shape->SoundFormat()->Export(Path("out.wav")); });
    EXPECT_NE(error.find("the part \"ppt/media/media1.wav\" is damaged"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
    sound->Close();
  }
}

// A deck replaced on disk while it is open is still read as it was opened; one cut short in
// place is refused where its media are read, with an error naming the part, never a crash.
TEST_F(Media, ADeckChangedOnDiskIsReadAsOpenedOrRefused) {
  std::vector<uint8_t> movie(4 << 20);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>((i * 2654435761u) >> 27);
  std::ofstream(Path("movie.bin"), std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  pptx_test::ReplaceEntry(Fixture("codecs.pptx"), Path("deck.pptx"), "ppt/media/clip.mp4", Path("movie.bin"), 6);
  std::filesystem::copy_file(Path("deck.pptx"), Path("cut.pptx"));

  auto p = Open(Path("deck.pptx"));
  std::filesystem::copy_file(Fixture("basic.pptx"), Path("other.pptx"));
  std::filesystem::rename(Path("other.pptx"), Path("deck.pptx"));
  p->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
  p->Close();
  auto copy = Open(Path("work.qpr"));
  auto shown = EmbeddedMedia(*copy, ppMediaTypeMovie);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(*shown->data().media.data->Bytes() == movie);
  copy->Close();

  auto cut = Open(Path("cut.pptx"));
  std::filesystem::resize_file(Path("cut.pptx"), 100);
  auto shape = EmbeddedMedia(*cut, ppMediaTypeMovie);
  ASSERT_TRUE(shape);
  std::string error;
  try {
    shape->data().media.data->Bytes();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "the part \"ppt/media/clip.mp4\" is damaged");
  EXPECT_NE(ppt_test::ErrorText([&] { cut->SaveAs(Path("cut.qpr"), ppSaveAsDefault, msoTriStateMixed); }).find("cut.qpr"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("cut.qpr")));
  for (int32_t s = 1; s <= cut->Slides()->Count(); ++s) render::Draw(*cut->Slides()->Item(s), 72, 54);
  cut->Close();
}

// A working copy leaves the deck's media in the deck: its saves write the presentation's text
// alone, it reads its movie back from the deck, and once the deck is replaced, touched, cut
// short or removed it is refused with an error naming the part. A deck changed before the copy
// is saved has its media copied in (or the save refused when they can't be read); a user's own
// save holds them whatever it is.
TEST_F(Media, TheWorkingCopyLeavesTheDecksMediaInTheDeck) {
  std::vector<uint8_t> movie(4 << 20);
  uint32_t x = 2463534242u;
  for (uint8_t& b : movie) x ^= x << 13, x ^= x >> 17, x ^= x << 5, b = static_cast<uint8_t>(x);
  std::ofstream(Path("movie.bin"), std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  auto makeDeck = [&] { pptx_test::ReplaceEntry(Fixture("codecs.pptx"), Path("deck.pptx"), "ppt/media/clip.mp4", Path("movie.bin"), 1); };
  auto holdsMovie = [&](const std::string& file) {
    const std::vector<Stored> entries = StoredEntries(file, "media/");
    return std::any_of(entries.begin(), entries.end(), [&](const Stored& e) { return e.size == movie.size(); });
  };
  auto movieOf = [&](const std::string& file) {
    auto copy = Open(file);
    auto shown = EmbeddedMedia(*copy, ppMediaTypeMovie);
    const bool same = shown && *shown->data().media.data->Bytes() == movie;
    copy->Close();
    return same;
  };
  makeDeck();
  auto p = Open(Path("deck.pptx"));
  MarkWorkingCopy(*p, Path("work.qpr"));
  p->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
  p->Save();
  EXPECT_LT(std::filesystem::file_size(Path("work.qpr")), movie.size() / 16);
  EXPECT_FALSE(holdsMovie(Path("work.qpr")));
  p->SaveAs(Path("own.qpr"), ppSaveAsDefault, msoTriStateMixed);
  EXPECT_TRUE(holdsMovie(Path("own.qpr")));
  p->Close();
  EXPECT_TRUE(movieOf(Path("work.qpr")));
  // The same bytes in a file the program didn't write as its copy (as one sent from outside
  // would be): it may not make the program read the deck.
  std::filesystem::copy_file(Path("work.qpr"), Path("sent.qpr"), std::filesystem::copy_options::overwrite_existing);
  const std::string sent = ppt_test::ErrorText([&] { Open(Path("sent.qpr")); });
  EXPECT_NE(sent.find("sent.qpr"), std::string::npos) << sent;
  EXPECT_NE(sent.find("names media kept in other files"), std::string::npos) << sent;

  const std::pair<const char*, std::function<void()>> changes[] = {
      {"replaced", [&] {
         std::filesystem::copy_file(Fixture("codecs.pptx"), Path("other.pptx"), std::filesystem::copy_options::overwrite_existing);
         std::filesystem::rename(Path("other.pptx"), Path("deck.pptx"));
       }},
      {"touched", [&] {
         std::filesystem::last_write_time(Path("deck.pptx"), std::filesystem::last_write_time(Path("deck.pptx")) + std::chrono::seconds(5));
       }},
      {"cut short", [&] { std::filesystem::resize_file(Path("deck.pptx"), 100); }},
      {"removed", [&] { std::filesystem::remove(Path("deck.pptx")); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    makeDeck();
    auto deck = Open(Path("deck.pptx"));
    MarkWorkingCopy(*deck, Path("work.qpr"));
    deck->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
    deck->Close();
    change();
    const std::string error = ppt_test::ErrorText([&] { Open(Path("work.qpr")); });
    EXPECT_NE(error.find("work.qpr"), std::string::npos) << error;
    EXPECT_NE(error.find("its part \"media/"), std::string::npos) << error;
    EXPECT_NE(error.find(Path("deck.pptx")), std::string::npos) << error;
  }

  // Changed while open, before the copy is saved: replaced, the copy holds the media read from
  // the deck as it was opened; cut short, the save is refused and nothing is left.
  makeDeck();
  p = Open(Path("deck.pptx"));
  std::filesystem::copy_file(Fixture("basic.pptx"), Path("other.pptx"), std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(Path("other.pptx"), Path("deck.pptx"));
  MarkWorkingCopy(*p, Path("work.qpr"));
  p->SaveAs(Path("work.qpr"), ppSaveAsDefault, msoTriStateMixed);
  p->Close();
  std::filesystem::remove(Path("deck.pptx"));
  EXPECT_TRUE(holdsMovie(Path("work.qpr")));
  EXPECT_TRUE(movieOf(Path("work.qpr")));
  makeDeck();
  p = Open(Path("deck.pptx"));
  std::filesystem::resize_file(Path("deck.pptx"), 100);
  MarkWorkingCopy(*p, Path("cut.qpr"));
  EXPECT_NE(ppt_test::ErrorText([&] { p->SaveAs(Path("cut.qpr"), ppSaveAsDefault, msoTriStateMixed); }).find("cut.qpr"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("cut.qpr")));
  p->Close();
}

}  // namespace
