// The trace log "Debug.log" and two small utilities of the interface: the movie's size against
// the presentation's, and opening a document or web address with the desktop's opener.
//
// The log lies in the interface's data folder: the folder QuillonDesk was loaded from when
// the user can write there, otherwise the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state, then "quillon"). The Options dialog's slide snapshot lies there too. Each
// line is the text in Windows-1252 followed by CR LF; the log adds nothing of its own.
// The state lives in gv_TRACE_LOG_PATH, gv_TRACE_LOG_FILE and gv_TRACE_LOG_OPEN (ui/Settings.h).
#pragma once

#include <string>
#include <string_view>

namespace desk {

// The folder of "Debug.log" and "snap.jpg", created if need be (mode 0700 for the state folder).
// $QUILLON_DESK_DATA_DIR, when set to an absolute path, takes the place of both (each test
// program sets its own).
std::string GetDeskDataFolder();
// The folder GetDeskDataFolder() returns from now on; empty goes back to the default (tests).
void SetDeskDataFolder(const std::string& folder);
// The library's folder when it can be written, otherwise the state folder.
std::string ChooseDeskDataFolder(const std::string& libraryFolder, const std::string& stateFolder);

// The path of the trace log file: the data folder and "/Debug.log".
std::string GetTraceLogPath();

// Starts a new log: deletes the old file, creates it afresh and writes the six banner lines,
// setting gv_TRACE_LOG_OPEN. Every error is ignored; a log that can't be created leaves no
// file and gv_TRACE_LOG_OPEN as it was.
void StartTraceLog();

// Writes `text` as one line while gv_DEBUG_LOG_ON is set and a log is open; otherwise, and on
// a failed write, nothing happens.
void WriteTraceLine(std::string_view text);

// Closes the open log; without one it does nothing. gv_TRACE_LOG_OPEN stays as it is.
void CloseTraceLog();

// The movie's size (gv_WINDOWS_TEMP_PATH + gv_SWF_FILENAME) as a whole percentage, rounded
// down, of the presentation's (gv_PRESENTATION_PATH + "/" + gv_PRESENTATION_NAME), as decimal
// text; the empty text when a file is missing or the presentation is empty. With the debug
// switches on it shows and traces what it does. Never raises.
std::string CalcSizeReduction();

// Opens a web address (http, https) or an existing file with the desktop's default program,
// started directly with an argument vector, never through a shell. Raises nothing: when no
// program could be started to show the target, or the one started gave up within a few
// seconds, a plain message box says so and names the target for the user to open by hand
// (NothingOpenedMessage). An opener that ends later (with the browser it started) is no
// failure.
void OpenInShell(const std::string& target);
// That box's text; `reason` is the opener's own word, if any.
std::string NothingOpenedMessage(const std::string& target, const std::string& reason);

}  // namespace desk
