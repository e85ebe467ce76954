// The work-file list: every file the engine makes in its private temporary folder during a
// conversion is registered here, so that it can be deleted later by a deletion mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/facade/Enums.h"

namespace core {

// This process's own work folder, with a trailing "/": "run-XXXXXX" inside the user's private
// temporary folder (win::GetTempPath), mode 0700, made on first use and kept for the life of
// the process (made anew when $TMPDIR changes or the folder went away). The process holds an
// exclusive lock on its ".lock" file, so that conversions of other processes running at the
// same time can tell it is in use. Raises vb::ErrObject 75 when no such folder can be had.
std::string WorkFolder();
// Gives up this process's work folder: it is removed when nothing but its lock is left in it.
void ReleaseWorkFolder();

// Files this process makes outside its work folder that must not outlive a run killed before
// it removes them (the hidden files a conversion writes beside its outputs). Each is recorded
// in the work folder: its folder and name before it is made, its device, inode, owner and
// (where the file system keeps it) birth time right after; where the file system allows, it is
// made without a name and takes it only once it is recorded. The sweep that removes the work
// folder of a run that no longer runs (DeleteMatchingTempFiles) removes each file so recorded
// while its name in that folder is still that very file and this user's own; it never looks at
// a running process's record, and a name alone never decides anything.
//
// Makes the new empty file `name` (mode 0600, never through a link, never over another file) in
// the open folder `folder`, whose resolved path is `path`: its open descriptor, write-only, or
// -1 with errno set (EEXIST: the name is taken). Raises vb::ErrObject 75 when the record can't
// be written; nothing is made then.
int MakeOutsideFile(int folder, const std::string& path, const std::string& name);
// Empties the record: each file made outside is gone or has taken a name of its own, by this
// process's doing.
void ForgetOutsideFiles();

// For tests of a run killed while it makes its work folder: the hook is called at named points,
// "work-folder-made" (the folder is made under its temporary name, not yet locked) and
// "work-folder-locked" (its lock is held; it has not yet taken its name). Only a program built
// for the tests sets one.
using WorkFolderTestHook = void (*)(const char* point);
void SetWorkFolderTestHook(WorkFolderTestHook hook);

// Element 0 stays empty; the registered paths are elements 1 to size() - 1.
extern std::vector<std::string> gv_WorkFiles;

// Appends the path; false (nothing changed) for an empty path or a full list (32767 entries).
bool AddWorkFile(const std::string& path);
// Deletes the files of the list that the mode selects, empties the list and, for
// DeleteAllFiles, sweeps the engine's movies and packages from the temporary folder.
// Only files inside gv_TempFolder are deleted. The result is False in every case.
bool RemoveWorkFiles(int32_t deleteType);
// Deletes the files of gv_TempFolder that match the pattern ("*.zvk", letter case ignored)
// and that this system made: work-file names ("kq354123.SWF"), ordinary files only. The work
// folders of other processes that no longer run (their lock is free), with the files they
// recorded making outside them (see MakeOutsideFile), and the folders that killed runs left
// while making theirs, are removed whole, links in them removed as links and
// nothing on another mount entered; those of running processes are not touched, nor is
// anything that a link named like a work folder leads to.
void DeleteMatchingTempFiles(const std::string& pattern);
// True for a file name of the form that common::FileIO::GetTempName gives a work file.
bool IsEngineWorkFileName(const std::string& name);

void ResetWorkFiles();

}  // namespace core
