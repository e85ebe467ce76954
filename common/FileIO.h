// FileIO: file names, unique work-file names, copy and delete, one open file read and written
// as byte arrays, seeking, and the properties of a file.
//
// File names are literal: "*", "?" and "[" are ordinary characters. Paths use "/".
// Problems are reported through the `Error` callback (number 45600 to 45604, source
// "Win32File Object"); nobody needs to set it, so the members that can fail also say so in
// their result (OpenFile, CreateNewFile, WriteBytes, CopyFile) or in IsOpen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/Vb.h"
#include "platform/win/System.h"

namespace common {

// Tests that compare whole conversions byte for byte need the same work-file names on every
// run: while a source is set, GetTempName takes its names from it (still claiming each file
// with O_EXCL and asking again when the name is taken). An empty function restores the
// time-and-random names; the previous source is returned.
using TempNameSource = std::function<std::string()>;
TempNameSource SetTempNameSource(TempNameSource source);

class FileIO {
 public:
  using ErrorEvent = std::function<void(int32_t number, const std::string& source, const std::string& description)>;

  FileIO();
  ~FileIO();  // closes a file still open
  FileIO(const FileIO&) = delete;
  FileIO& operator=(const FileIO&) = delete;

  // True when the name is that of an existing regular file (links followed).
  bool FileExists(const std::string& name);
  // The text after the last "/"; "" when the path ends with "/"; the whole text without "/".
  std::string GetFileName(const std::string& path);
  // A new work-file name: two letters and six digits of the time of day ("kq354123"), no
  // folder, no extension. With a folder, a "/" is appended to the caller's variable when it
  // lacks one and the file folder & name & extension is created, empty, with O_EXCL, so that
  // no two calls (also in other threads or processes) ever get the same name. With an empty
  // folder the name is returned at once and nothing is created.
  std::string GetTempName(std::string& folder, const std::string& extension);
  // Deletes the file of that name when it is a regular file; failures are ignored. `force`
  // has no effect.
  void DeleteFile(const std::string& name, bool force = false);
  // The last component of the path (the path itself without "/").
  std::string GetBaseName(const std::string& path);
  // Copies a regular file; true when the target holds the whole copy. The copy is written to
  // a temporary file beside the target and renamed over it, so a failed copy leaves the
  // target as it was. With failIfExists an existing target is left alone (false).
  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);

  // The descriptor of the open file; -1 (and Error 45603) when none is open.
  int32_t FileHandle();
  std::string FileName() const;
  std::string FileAndPath() const;
  bool IsOpen() const;
  bool AutoFlush();
  void AutoFlush(bool value);

  // Opens an existing file for reading. False (and Error 45602) when it cannot be opened,
  // Error 45601 when a file is already open (that file stays open).
  bool OpenFile(const std::string& name);
  // Creates a file or empties an existing one, for reading and writing.
  bool CreateNewFile(const std::string& name);
  void CloseFile();
  // Up to `count` bytes from the current position: only the bytes actually read (fewer at the
  // end of the file, none without an open file). A count below 1 raises error 9.
  vb::Bytes ReadBytes(int32_t count);
  // Writes every byte at the current position; false when not all were written.
  bool WriteBytes(const vb::Bytes& data);
  void Flush();
  void SeekAbsolute(int32_t high, int32_t low);
  void SeekRelative(int32_t offset);

  std::string TypeName() const;
  // Fills the file properties from the file system; a missing file changes nothing.
  void GetFileProperties(const std::string& path);
  uint32_t FileSize() const;
  uint32_t FileSizeHigh() const;
  win::Date CreationTime() const;
  win::Date LastAccessTime() const;
  win::Date ModifyTime() const;
  uint32_t Attributes() const;
  bool attrReadOnly() const;
  bool attrHidden() const;
  bool attrSystem() const;
  bool attrArchive() const;
  bool attrTemporary() const;
  bool attrCompressed() const;
  std::string FileNameOnly() const;
  std::string PathAndName() const;
  std::string FileExtension() const;
  std::string Path() const;
  std::string DisplayName() const;
  int32_t hIcon() const;
  void ClearFileProperties();
  // Long date, one blank, long time, in the fixed English form
  // "Tuesday, December 15, 2026 8:30:05 AM". The second argument changes nothing.
  std::string FormatFileDate(win::Date date, int32_t format = 0);
  // 1023 gives "1,023 bytes", 1536 "1.50KB (1,536 bytes)", 1048576 "1.00MB (1,048,576 bytes)".
  std::string FormatFileSize(int64_t size);

  // The event: number, source, description.
  ErrorEvent Error;

  // Windows attribute bits as the properties report them.
  static constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10,
                            kArchive = 0x20, kNormal = 0x80, kTemporary = 0x100, kCompressed = 0x800;

 private:
  void RaiseError(int32_t number, const std::string& argument, int errorCode);

  int fd_ = -1;
  std::string fileName_;
  bool autoFlush_ = false;
  // File properties.
  uint32_t sizeLow_ = 0, sizeHigh_ = 0, attributes_ = 0;
  win::Date creation_ = 0, lastAccess_ = 0, modify_ = 0;
  std::string nameOnly_, path_, fileAndPath_, extension_, displayName_, typeName_;
  int32_t icon_ = 0;
};

}  // namespace common
