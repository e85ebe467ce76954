// Opening a web address or a file with the desktop's default program.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace win {

// Told, on a thread of its own, how the started opener ended: "" when it opened the target,
// otherwise the reason it didn't (it found no program that could show the target, or the
// program it started gave up at once).
using OpenerEnded = std::function<void(const std::string& failure)>;

// Opens `target` with xdg-open, started directly (never through a shell). Only http:// and
// https:// addresses (no blanks or control characters) and existing regular files are
// opened; a file is passed by its absolute path. Returns true when the opener was started,
// and then calls `ended` (when given) once, when the opener ends within the report window
// after its start; otherwise false with the reason in `error` (may be null).
//
// An opener still running when the window has passed has started a program: some openers
// live as long as the browser they started and end unsuccessfully when it is closed or
// killed, which says nothing about the opening. Their end is not reported, and they are
// reaped all the same.
bool ShellOpen(const std::string& target, std::string* error = nullptr, OpenerEnded ended = {});

// The report window: 5 seconds unless set (tests set a shorter one).
inline constexpr std::chrono::milliseconds kShellOpenReportWindow{5000};
void SetShellOpenReportWindow(std::chrono::milliseconds window);

// The same with the result codes of the add-on's shell call: above 32 on success, 2 for a file
// that does not exist, 5 for a refused target, 31 when no opener could be started. Only the
// verb "open" (or an empty one) is supported; the show command is ignored.
int ShellExecuteA(const std::string& verb, const std::string& file, int showCommand);

// The program started to open things (default "xdg-open", found on PATH); tests set another.
void SetShellOpenProgram(const std::string& program);

}  // namespace win
