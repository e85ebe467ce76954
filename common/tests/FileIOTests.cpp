/*
 * Tests for common::FileIO, each run in a fresh scratch folder from the Sandbox fixture. The
 * fixture routes every Error callback of the FileIO object into events_, so a test can check the
 * number and description a failed call reported, and it checks the reported source on each one.
 * Helper methods create files with given bytes, read a file back whole and list the regular files
 * in the scratch folder, so a test can confirm what a call left on disk. The cases cover name
 * parsing, temporary names, literal wildcard characters, open/read/write/seek, copying, file
 * properties, and size and date formatting.
 */
#include "common/FileIO.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/tests/Sandbox.h"

namespace fs = std::filesystem;
using common::FileIO;

namespace {

class FileIOTest : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // Each error the object raises is recorded in order with its number and description. The
    // source check runs inside the callback, so a wrong source fails the test whose call raised
    // it.
    file_.Error = [this](int32_t number, const std::string& source, const std::string& description) {
      events_.push_back({number, description});
      EXPECT_EQ(source, "Win32File Object");
    };
  }
  std::string Make(const std::string& name, const std::string& content) {
    const std::string path = (scratch_ / name).string();
    // Binary mode keeps the content byte for byte. The temporary stream is flushed and closed at
    // the end of this statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch_)) {
      // Only regular files count, so the fixture's registry folder never appears in the lists that
      // tests compare against.
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to compare against sorted
    // expectations.
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Event {
    int32_t number;
    std::string description;
  };
  FileIO file_;
  std::vector<Event> events_;
};

TEST_F(FileIOTest, GetFileNameTakesTheTextAfterTheLastSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.txt", "b.txt"}, {"/a/", ""}, {"b.txt", "b.txt"}, {"", ""}, {"a\\b.txt", "a\\b.txt"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(file_.GetFileName(path), name) << path;
  EXPECT_EQ(file_.GetBaseName("plain"), "plain");
}

TEST_F(FileIOTest, GetTempNameClaimsTwoLettersAndSixDigits) {
  std::string folder = scratch_.string();
  // The folder is passed by reference and the call appends a trailing slash to it. It also creates
  // folder + name + extension, so the name is claimed on disk.
  const std::string name = file_.GetTempName(folder, ".SWF");
  EXPECT_EQ(folder, scratch_.string() + "/");
  EXPECT_TRUE(std::regex_match(name, std::regex("[a-z]{2}[0-9]{6}"))) << name;
  EXPECT_TRUE(file_.FileExists(folder + name + ".SWF"));

  // An empty folder stays empty, and the returned name still has the two-letter, six-digit form.
  std::string none;
  EXPECT_TRUE(std::regex_match(file_.GetTempName(none, ".JPG"), std::regex("[a-z]{2}[0-9]{6}")));
  EXPECT_EQ(none, "");
}

TEST_F(FileIOTest, ManyWorkFileNamesMadeAtOnceNeverCollide) {
  std::string folder = scratch_.string() + "/";
  // 8 threads each make 400 names in one folder. Finding 3,200 distinct names and 3,200 files
  // shows each name was claimed exactly once under contention.
  constexpr int kThreads = 8, kEach = 400;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      FileIO own;
      std::string f = folder;
      // Each thread writes only its own made[t], so the vectors need no lock; they are read only
      // after every join.
      for (int i = 0; i < kEach; ++i) made[t].push_back(own.GetTempName(f, ".JPG"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> unique;
  for (const auto& list : made) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), size_t{kThreads * kEach});
  EXPECT_EQ(Names().size(), size_t{kThreads * kEach});
}

TEST_F(FileIOTest, FileNamesAreLiteralEvenWithWildcardCharacters) {
  const std::string star = Make("a*b.txt", "star");
  const std::string question = Make("a?c.txt", "question");
  const std::string plain = Make("axb.txt", "plain");
  const std::string dir = scratch_.string() + "/";

  EXPECT_TRUE(file_.FileExists(star));
  EXPECT_TRUE(file_.FileExists(question));
  // Patterns are not expanded. As a pattern, 'a*.txt' would match a*b.txt, but no file has that
  // literal name.
  EXPECT_FALSE(file_.FileExists(dir + "a*.txt"));
  EXPECT_FALSE(file_.FileExists(dir + "*"));
  EXPECT_FALSE(file_.FileExists(""));
  EXPECT_FALSE(file_.FileExists(dir));  // a folder is not a file

  // A source with '*' is taken literally and does not exist, so the copy fails. A '?' in either
  // name is an ordinary character.
  EXPECT_FALSE(file_.CopyFile(dir + "a*", dir + "copy.txt", false));
  EXPECT_TRUE(file_.CopyFile(question, dir + "copy?.txt", false));
  EXPECT_EQ(Read(dir + "copy?.txt"), "question");

  file_.DeleteFile(dir + "a?b.txt");  // would match axb.txt and a*b.txt as a pattern
  // No file has this literal name, so nothing is removed; the listing below shows all four files
  // are still there.
  file_.DeleteFile(dir + "*.txt");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a*b.txt", "a?c.txt", "axb.txt", "copy?.txt"}));
  // The literal name removes only the file that carries it.
  file_.DeleteFile(star);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a?c.txt", "axb.txt", "copy?.txt"}));
  EXPECT_EQ(Read(plain), "plain");
}

TEST_F(FileIOTest, AFailedOpenIsVisible) {
  const std::string missing = scratch_.string() + "/missing.bin";
  EXPECT_FALSE(file_.OpenFile(missing));
  EXPECT_FALSE(file_.IsOpen());
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].number, 45602);
  // rfind from position 0 tests that the description starts with the quoted path and the system
  // error code; text after that is not checked.
  EXPECT_EQ(events_[0].description.rfind("Error opening '" + missing + "'.\r\nError 2\r\n", 0), 0u)
      << events_[0].description;
  // With nothing open, a read returns no bytes rather than throwing.
  EXPECT_TRUE(file_.ReadBytes(4).empty());

  // Creating a file in a folder that does not exist fails in the same way and raises the same
  // number.
  EXPECT_FALSE(file_.CreateNewFile(scratch_.string() + "/no/such/folder/x.bin"));
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(events_.back().number, 45602);
}

TEST_F(FileIOTest, OpenCloseAndOpenAgain) {
  const std::string a = Make("a.bin", "12345"), b = Make("b.bin", "xyz");
  ASSERT_TRUE(file_.OpenFile(a));
  EXPECT_FALSE(file_.OpenFile(b));  // refused: a stays open
  EXPECT_EQ(events_.back().number, 45601);
  EXPECT_EQ(events_.back().description, "The file '" + a + "' is already open.");
  EXPECT_EQ(file_.FileName(), a);
  // Closing clears the name and sets the handle to -1. By the time of the checks, an error event
  // reading 'There is no open file.' has been raised by the close or by the queries after it.
  file_.CloseFile();
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(file_.FileName(), "");
  EXPECT_EQ(file_.FileHandle(), -1);
  EXPECT_EQ(events_.back().description, "There is no open file.");

  // Cleared so the next check proves that opening again after a close raises no error.
  events_.clear();
  ASSERT_TRUE(file_.OpenFile(b));
  EXPECT_TRUE(events_.empty());
  EXPECT_GE(file_.FileHandle(), 0);
}

TEST_F(FileIOTest, ReadBytesReturnsOnlyTheBytesRead) {
  const std::string path = Make("five.bin", "abcde");
  ASSERT_TRUE(file_.OpenFile(path));
  EXPECT_EQ(file_.ReadBytes(3), (vb::Bytes{'a', 'b', 'c'}));
  // A request past the end returns only the two bytes left, and at end of file it returns an empty
  // vector.
  EXPECT_EQ(file_.ReadBytes(10), (vb::Bytes{'d', 'e'}));
  EXPECT_TRUE(file_.ReadBytes(10).empty());
  // A count of 0 is not an empty read: it throws vb::ErrObject.
  EXPECT_THROW(file_.ReadBytes(0), vb::ErrObject);

  // Opened for reading only: a write fails and the file stays as it was.
  EXPECT_FALSE(file_.WriteBytes({'z'}));
  file_.CloseFile();
  // Read back through a separate stream after closing, to confirm the refused write left the file
  // as it was.
  EXPECT_EQ(Read(path), "abcde");
}

TEST_F(FileIOTest, WriteSeekAndReadANewFile) {
  const std::string path = Make("new.bin", "old content that goes");
  // CreateNewFile truncates an existing file; the final read shows none of the old content.
  ASSERT_TRUE(file_.CreateNewFile(path));
  file_.AutoFlush(true);
  EXPECT_TRUE(file_.AutoFlush());
  EXPECT_TRUE(file_.WriteBytes({1, 2, 3, 4, 5}));
  // Reading two bytes gives {2, 3}, so this call positions at the second byte written.
  file_.SeekAbsolute(0, 1);
  EXPECT_EQ(file_.ReadBytes(2), (vb::Bytes{2, 3}));
  // After reading 2 and 3, moving back two bytes lands on 2 again.
  file_.SeekRelative(-2);
  EXPECT_EQ(file_.ReadBytes(1), (vb::Bytes{2}));
  EXPECT_TRUE(events_.empty());
  // A seek before the start does not throw. It raises 45604 with a description carrying the system
  // error code.
  file_.SeekRelative(-100);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].number, 45604);
  EXPECT_EQ(events_[0].description, "Seek Error.\r\nError 22.\r\n22");
  file_.CloseFile();
  // Closing resets AutoFlush to false.
  EXPECT_FALSE(file_.AutoFlush());
  EXPECT_EQ(Read(path), std::string("\1\2\3\4\5"));
}

TEST_F(FileIOTest, CopyFileReportsSuccessAndNeverLeavesAHalfTarget) {
  const std::string source = Make("source.bin", std::string(200000, 'S'));
  const std::string target = Make("target.bin", "old");
  EXPECT_FALSE(file_.CopyFile(source, target, true));  // exists: left alone
  EXPECT_EQ(Read(target), "old");
  EXPECT_TRUE(file_.CopyFile(source, target, false));
  EXPECT_EQ(Read(target), std::string(200000, 'S'));
  // With fail-if-exists set, a copy to a name that does not exist yet succeeds.
  EXPECT_TRUE(file_.CopyFile(source, scratch_.string() + "/fresh.bin", true));

  // A missing source, a missing target folder and a folder as target all fail, and the existing
  // target keeps its earlier content.
  EXPECT_FALSE(file_.CopyFile(scratch_.string() + "/missing.bin", target, false));
  EXPECT_FALSE(file_.CopyFile(source, scratch_.string() + "/no/folder/x.bin", false));
  EXPECT_FALSE(file_.CopyFile(source, scratch_.string(), false));  // a folder as target
  EXPECT_EQ(Read(target), std::string(200000, 'S'));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.bin", "source.bin", "target.bin"}));  // no temporaries
}

TEST_F(FileIOTest, GetFilePropertiesDescribesTheFile) {
  const std::string report = Make("report", "12345678");
  file_.GetFileProperties(report);
  EXPECT_EQ(file_.FileNameOnly(), "report");
  EXPECT_EQ(file_.FileExtension(), "");
  EXPECT_EQ(file_.TypeName(), "File");
  EXPECT_EQ(file_.DisplayName(), "report");
  // Path keeps a trailing slash, while FileAndPath and PathAndName both give the full path.
  EXPECT_EQ(file_.Path(), scratch_.string() + "/");
  EXPECT_EQ(file_.FileAndPath(), report);
  EXPECT_EQ(file_.PathAndName(), report);
  EXPECT_EQ(file_.FileSize(), 8u);
  EXPECT_EQ(file_.FileSizeHigh(), 0u);
  // A freshly written file reports the archive attribute as set.
  EXPECT_TRUE(file_.attrArchive());
  EXPECT_FALSE(file_.attrReadOnly());
  EXPECT_EQ(file_.hIcon(), 0);
  // The tolerance is 60 seconds expressed in days, because these times are day counts, like
  // win::Now.
  EXPECT_NEAR(file_.CreationTime(), win::Now(), 60.0 / 86400);
  EXPECT_NEAR(file_.ModifyTime(), win::Now(), 60.0 / 86400);

  const std::string notes = Make("notes.v2.txt", "");
  ::chmod(notes.c_str(), 0444);
  file_.GetFileProperties(notes);
  // The extension is the text after the last dot, so 'notes.v2.txt' gives 'txt' and the type name
  // 'TXT File'. The 0444 mode shows as read-only.
  EXPECT_EQ(file_.FileExtension(), "txt");
  EXPECT_EQ(file_.TypeName(), "TXT File");
  EXPECT_TRUE(file_.attrReadOnly());

  file_.GetFileProperties(scratch_.string() + "/missing");  // changes nothing
  EXPECT_EQ(file_.FileNameOnly(), "notes.v2.txt");
  // Clearing resets both the name and the size.
  file_.ClearFileProperties();
  EXPECT_EQ(file_.FileNameOnly(), "");
  EXPECT_EQ(file_.FileSize(), 0u);
}

TEST_F(FileIOTest, FormatFileSize) {
  // Below 1024 only the byte count is shown. From 1024 up the size is shown in the largest unit
  // with three significant digits, then the exact count: 1536/1024 = 1.5 gives '1.50KB', 10240
  // gives '10.0KB', and 512000/1024 = 500 gives '500KB'.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1023, "1,023 bytes"},
      {1024, "1.00KB (1,024 bytes)"},
      {1536, "1.50KB (1,536 bytes)"},
      {10240, "10.0KB (10,240 bytes)"},
      {512000, "500KB (512,000 bytes)"},
      {1048576, "1.00MB (1,048,576 bytes)"},
      {15728640, "15.0MB (15,728,640 bytes)"},
      {209715200, "200MB (209,715,200 bytes)"},
      {1073741824, "1.00GB (1,073,741,824 bytes)"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(file_.FormatFileSize(size), text) << size;
}

TEST_F(FileIOTest, FormatFileDateGivesLongDateAndLongTime) {
  const double day = 46371;  // 15 December 2026
  const std::pair<double, const char*> cases[] = {
      {day + (8 * 3600 + 30 * 60 + 5) / 86400.0, "Tuesday, December 15, 2026 8:30:05 AM"},
      {day + 15 / 24.0, "Tuesday, December 15, 2026 3:00:00 PM"},
      {day, "Tuesday, December 15, 2026 12:00:00 AM"},
      {day + 12 / 24.0, "Tuesday, December 15, 2026 12:00:00 PM"},
      {36526, "Saturday, January 1, 2000 12:00:00 AM"},
  };
  // Style 1 gives weekday, month name, day and year, then a 12-hour time with seconds. The
  // fraction after the whole day sets the time: .0 is 12:00:00 AM and .5 is 12:00:00 PM.
  for (const auto& [date, text] : cases) EXPECT_EQ(file_.FormatFileDate(date, 1), text);
}

}  // namespace
