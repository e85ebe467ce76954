// The packaging functions the engine calls, one package at a time per process:
//   OpenRes(package path) -> AddFile(file, entry name, 1)... -> Build(package path, 0) -> CloseRes()
// They never throw: a failure returns 0 and leaves its text in LastResError().
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// Starts a new, empty package for `packagePath` (a package still open is dropped). Returns the
// package's handle (1, 2, ... for each package started), 0 when the path is empty.
int32_t OpenRes(const std::string& packagePath);

// Reads `filePath` now and adds it under `entryName`. `flag` 1 compresses the entry, 0 stores
// it. Returns 1, or 0 when no package is open or the file can't be read.
int32_t AddFile(const std::string& filePath, const std::string& entryName, int32_t flag);

// Writes the open package as a zip file at `packagePath` (empty: the path given to OpenRes),
// replacing the file there. `flag` 0 is the only mode. Returns 1, or 0 when no package is open
// or the file can't be written; an older file at the path is then left as it was.
int32_t Build(const std::string& packagePath, int32_t flag);

// Ends the open package. Returns 1, or 0 when none is open.
int32_t CloseRes();

// Copies the entry `entryName` of the package file `packagePath` to the file `filePath`
// (written beside it, then renamed). Returns 1, or 0 on failure.
int32_t GetFileDisk(const std::string& packagePath, const std::string& entryName,
                    const std::string& filePath);

// The text of the last failure of these functions; empty after a success.
std::string LastResError();
// Its VB error number (53 file not found, 75 access error, 61 disk full, 5 wrong call); 0 after a success.
int32_t LastResErrorNumber();

}  // namespace pack
