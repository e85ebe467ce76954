// An upload package: files gathered under entry names and written as one zip file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pack {

struct Entry {
  std::string name;
  std::vector<uint8_t> bytes;
  time_t modified = 0;  // the file's modification time when it was read
  bool compressed = true;
  std::string later;  // a file still being written when it was added: read when it is needed
};

class Package {
 public:
  // Reads `filePath` now and keeps its bytes under `entryName`; an entry of the same name is
  // replaced. Raises error 53 (missing file), 75 (not a readable regular file) or 5 (empty
  // entry name) and leaves the package as it was. A file that a worker is still writing is
  // read once it is needed (by Build or Entries), and its writer's failure is raised there.
  void AddFile(const std::string& filePath, const std::string& entryName, bool compressed = true);

  // Writes the package as a zip file at `path`, replacing a file there. The zip is written to a
  // temporary file beside `path` and renamed over it only when complete, so a failure (error
  // 75 or 61) leaves an older file untouched and no partial file behind.
  void Build(const std::string& path) const;

  const std::vector<Entry>& Entries() const;

 private:
  // Reads the entries added while their files were being written.
  void ReadLater() const;
  mutable std::vector<Entry> entries_;
};

// For comparing packages byte for byte: while a time is set (not 0), every entry added from
// then on takes it as its modification time instead of its file's. Returns the time set before.
time_t SetFixedEntryTime(time_t time);

// Reads one entry of the zip file `packagePath` (error 53 when the package or entry is missing,
// 75 when the package is not a readable zip).
std::vector<uint8_t> ReadEntry(const std::string& packagePath, const std::string& entryName);

// Writes `bytes` to a temporary file beside `path`, then renames it over `path` (errors 75, 61).
void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace pack
