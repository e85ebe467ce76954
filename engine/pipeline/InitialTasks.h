// The initial tasks of a conversion: the checks of the presentation, the stage size, the work
// files, the working copy and the new movie with its frame 1. The names of the work files and
// the table of contents live here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace core {

// Work files of the conversion, names without folder (in gv_TempFolder); "" before the first
// conversion. gv_ConversionFileName, gv_ThumbnailFileName and gv_PackageFileName are in
// FramePlan.h.
extern std::string gv_MediumThumbFileName;
extern std::string gv_LargeThumbFileName;
extern std::string gv_MapFileName;
extern std::string gv_WorkCopyFileName;
extern std::string gv_TocFileName;
// The view of the active window when the conversion began, put back by the restore.
extern int32_t gv_SavedViewType;
// Set from the presentation's tag: the movie is a final exam.
extern bool gv_IsFinalExam;
// Frames of a fly-in (frame rate x 0.6) and twips per point, set for every conversion.
extern float gv_FlyFrames;
extern double gv_TwipsPerPoint;

// The table of contents of the upload package: one line per packaged file (its bare file
// name, ",", the entry name) or per value (the value, ",#", the key), in Windows-1252, each
// line ended by CR LF, no header.
class TocFile {
 public:
  TocFile() = default;
  ~TocFile();
  TocFile(const TocFile&) = delete;
  TocFile& operator=(const TocFile&) = delete;

  // Creates or empties the file and keeps it open for output; false when it can't.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes one line; error 52 when the file is not open, 61 when the line can't be written.
  void WriteLine(const std::string& line);
  // Writes "file,ENTRY" and "value,#Key".
  void FileLine(const std::string& fileName, const std::string& entryName);
  void ValueLine(int64_t value, const std::string& key);
  // Closes the file (nothing when it is not open); error 61 when the data can't be written.
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

// The conversion's table of contents, opened by the initial tasks, written by the driver.
extern TocFile gv_TocFile;

// Adds `filePath` to the open upload package under `entryName`, compressed. An entry that can't
// be added raises an error (the packaging library's number, else 75): a package without one of
// its files is no package.
void AddPackageEntry(const std::string& filePath, const std::string& entryName);
// Writes the open upload package to `packagePath` and ends it; raises an error when it can't be
// written (the package is ended all the same).
void BuildPackage(const std::string& packagePath);

// Puts these variables back to their start values (tests).
void ResetInitialTasksState();

}  // namespace core
