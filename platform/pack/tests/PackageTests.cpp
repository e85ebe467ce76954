/*
 * Checks Package and ReadEntry against zips read back directly with libzip. The tests cover entry
 * order, replacement and compression method, the empty archive, the error number of each failing
 * case, and that a failed Build leaves the older file and no temporary file.
 */
#include "platform/pack/Package.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <csignal>

#include "platform/pack/tests/TempFolder.h"
#include "platform/runtime/Vb.h"

namespace {

struct ZipEntry {
  std::string name;
  std::string bytes;
  uint16_t method;
};

// Every entry of a zip file, read with libzip directly.
std::vector<ZipEntry> ReadZip(const std::string& path) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip also check the archive's consistency, so a malformed zip fails
  // here.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  EXPECT_NE(archive, nullptr) << "libzip error " << code;
  std::vector<ZipEntry> entries;
  if (!archive) return entries;
  // Entries come back in index order, which is the order in which Build added them.
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
    zip_fclose(file);
    entries.push_back({st.name, bytes, st.comp_method});
  }
  zip_discard(archive);
  return entries;
}

std::string AllBytes(size_t count) {
  std::string bytes(count, '\0');
  // A byte pattern that is not constant: i=1 gives 7, and i=256 gives (1792+1)&0xFF = 1.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

TEST(Package, EntriesKeepTheirNamesAndTheBytesReadWhenAdded) {
  TempFolder dir;
  std::string movie = AllBytes(100000);
  pack::Package package;
  package.AddFile(dir.Write("movie.swf", movie), "SWF");
  package.AddFile(dir.Write("thumb 1.jpg", "jpeg"), "STD_THUMB1", false);
  package.AddFile(dir.Write("empty.txt", ""), "TXT");
  package.AddFile(dir.Write("map2.txt", "second"), "TXT");  // same name: replaces
  // The files may go once added (the audio movies are deleted right after).
  std::filesystem::remove(dir.path + "/movie.swf");
  std::filesystem::remove(dir.path + "/thumb 1.jpg");

  std::string zip = dir.path + "/out.ZVK";
  package.Build(zip);
  auto entries = ReadZip(zip);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "SWF");
  EXPECT_EQ(entries[0].bytes, movie);
  EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].name, "STD_THUMB1");
  EXPECT_EQ(entries[1].bytes, "jpeg");
  EXPECT_EQ(entries[1].method, ZIP_CM_STORE);
  // TXT stays third, where empty.txt first put it, and holds the replacing bytes.
  EXPECT_EQ(entries[2].name, "TXT");
  EXPECT_EQ(entries[2].bytes, "second");

  EXPECT_EQ(pack::ReadEntry(zip, "STD_THUMB1"), std::vector<uint8_t>({'j', 'p', 'e', 'g'}));
  EXPECT_THROW(pack::ReadEntry(zip, "TOC"), vb::ErrObject);
  // Only the files not removed and the output remain, so no temporary file was left.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"empty.txt", "map2.txt", "out.ZVK"}));
}

TEST(Package, AnEmptyPackageIsAValidZip) {
  TempFolder dir;
  // With no entries, Build takes the 22-byte end-record path of ZipBytes.
  pack::Package().Build(dir.path + "/empty.zip");
  EXPECT_TRUE(ReadZip(dir.path + "/empty.zip").empty());
}

TEST(Package, AFileThatCantBeAddedIsAnErrorAndChangesNothing) {
  TempFolder dir;
  std::string good = dir.Write("good.txt", "good");
  std::filesystem::create_directory(dir.path + "/folder");
  struct Case {
    std::string file, entry;
    int32_t number;
  } cases[] = {
      {dir.path + "/missing.jpg", "STD_THUMB1", vb::kFileNotFound},
      {dir.path + "/nofolder/x.jpg", "STD_THUMB1", vb::kFileNotFound},
      {dir.path + "/good.txt/x", "STD_THUMB1", vb::kFileNotFound},
      {dir.path + "/folder", "STD_THUMB1", vb::kPathFileAccessError},
      {good, "", vb::kInvalidProcedureCall},
  };
  // One good entry goes in first, so the check at the end shows that every failing AddFile left it
  // alone.
  pack::Package package;
  package.AddFile(good, "TXT");
  // good.txt/x fails with ENOTDIR and maps to 53; a folder opens but is not a regular file, so it
  // gives 75.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      package.AddFile(c.file, c.entry);
      ADD_FAILURE() << "no error";
    } catch (const vb::ErrObject& e) {
      EXPECT_EQ(e.Number, c.number);
      EXPECT_NE(e.Description.find(c.entry.empty() ? "name" : c.file), std::string::npos) << e.Description;
    }
  }
  ASSERT_EQ(package.Entries().size(), 1u);
  EXPECT_EQ(package.Entries()[0].name, "TXT");
}

TEST(Package, AFailedBuildLeavesTheOlderFileIntactAndNoTemporaryFile) {
  TempFolder dir;
  std::string target = dir.Write("pack.ZVK", "older package");
  std::filesystem::create_directory(dir.path + "/taken");
  dir.Write("taken/inside", "x");
  pack::Package package;
  package.AddFile(dir.Write("big.bin", AllBytes(300000)), "SWF", false);

  // The disk fills up while the package is written.
  {
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, which maps to 61, instead of
    // killing the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t number = 0;
    try {
      package.Build(target);
    } catch (const vb::ErrObject& e) {
      number = e.Number;
    }
    // The limit and the handler are restored before checking, so the rest of the test writes
    // freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(number, vb::kDiskFull);
  }
  EXPECT_EQ(ReadText(target), "older package");

  // The target is a folder, or its folder does not exist.
  for (std::string bad : {dir.path + "/taken", dir.path + "/nofolder/pack.ZVK", dir.path + "/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(package.Build(bad), vb::ErrObject);
  }
  EXPECT_EQ(ReadText(dir.path + "/taken/inside"), "x");
  // The listing would show any hidden .pack.ZVK temporary file left behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.bin", "pack.ZVK", "taken"}));

  // A good build then replaces the older file.
  package.Build(target);
  EXPECT_EQ(ReadZip(target).size(), 1u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.bin", "pack.ZVK", "taken"}));
}

}  // namespace
