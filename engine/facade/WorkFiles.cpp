#include "engine/facade/WorkFiles.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "platform/runtime/Vb.h"
#include "platform/win/System.h"

namespace core {

std::vector<std::string> gv_WorkFiles = {""};

namespace {

// True when the path names a file inside the engine's private temporary folder.
bool InTempFolder(const std::string& path) {
  if (gv_TempFolder.empty() || path.size() <= gv_TempFolder.size()) return false;
  if (path.compare(0, gv_TempFolder.size(), gv_TempFolder) != 0) return false;
  std::string rest = "/" + path.substr(gv_TempFolder.size()) + "/";
  return rest.find("/../") == std::string::npos;
}

// The engine's folder is its private one only when it is the folder the platform gives.
bool TempFolderIsPrivate() {
  try {
    return !gv_TempFolder.empty() && gv_TempFolder == win::GetTempPath();
  } catch (const vb::ErrObject&) {
    return false;
  }
}

}  // namespace

bool AddWorkFile(const std::string& path) {
  if (path.empty()) return false;
  if (gv_WorkFiles.empty()) gv_WorkFiles.emplace_back();
  if (gv_WorkFiles.size() > 32767) return false;
  gv_WorkFiles.push_back(path);
  return true;
}

bool RemoveWorkFiles(int32_t deleteType) {
  {
    common::FileIO file;
    for (size_t i = 1; i < gv_WorkFiles.size(); ++i) {
      const std::string& path = gv_WorkFiles[i];
      std::string lower = vb::LCase(path);
      bool remove = false;
      switch (deleteType) {
        case DeleteAllFiles:
          remove = true;
          break;
        case DeleteNonUploadedFiles:
          remove = lower.find(".zvk") == std::string::npos && lower.find(".swf") == std::string::npos;
          break;
        case DeleteAllButSwfFile:
          remove = lower.find(".swf") == std::string::npos;
          break;
        default:
          break;
      }
      if (remove && InTempFolder(path)) file.DeleteFile(path, false);
    }
  }
  gv_WorkFiles.assign(1, "");
  if (deleteType == DeleteAllFiles) {
    DeleteMatchingTempFiles("*.zvk");
    DeleteMatchingTempFiles("*.swf");
  }
  return false;
}

bool IsEngineWorkFileName(const std::string& name) {
  // Two letters, six digits, then ".SWF" or ".ZVK" (the only kinds the sweep looks for).
  if (name.size() != 12) return false;
  for (size_t i = 0; i < 2; ++i) {
    if (!std::islower(static_cast<unsigned char>(name[i]))) return false;
  }
  for (size_t i = 2; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  std::string extension = name.substr(8);
  return extension == ".SWF" || extension == ".ZVK";
}

void DeleteMatchingTempFiles(const std::string& pattern) {
  if (!TempFolderIsPrivate()) return;
  std::vector<std::string> matches;
  if (DIR* dir = ::opendir(gv_TempFolder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
      struct stat info {};
      std::string path = gv_TempFolder + name;
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      matches.push_back(path);
    }
    ::closedir(dir);
  }
  common::FileIO file;
  for (const std::string& path : matches) {
    if (IsEngineWorkFileName(path.substr(gv_TempFolder.size()))) file.DeleteFile(path, false);
  }
}

void ResetWorkFiles() { gv_WorkFiles.assign(1, ""); }

}  // namespace core
