// `quillon open DECK`: opens the deck as the active presentation and starts the add-on's
// session, which shows the main window until the user closes it.
#pragma once

#include <iosfwd>
#include <string>

namespace host {

// True when a window can be shown: a Qt platform that needs no server, or an X or Wayland
// display that is set and, for a local X display, has its socket. Otherwise false, with the
// reason in `why`.
bool DisplayAvailable(std::string& why);

// True when the window would be seen by a person: an X or Wayland display (a Qt platform that
// draws nowhere, such as offscreen, is not).
bool ScreenSeenByAPerson();

// The text of the box that tells why the window can't be opened: the reason as one sentence.
std::string CantOpenMessage(const std::string& reason);

// Runs `quillon open` with the program's arguments (argv[1] is "open"); the exit status. While
// the deck opens, what is being done goes to `out` ("Opening DECK", the notes of what the
// opening could not show, as `quillon convert` prints them, "Showing the window"); a stop
// signal meanwhile ends the picture being decoded, its decoder with it, and the program, with
// 128 + the signal. One while the window shows ends the program as Exit does, whatever the
// window is doing, with its work files and work folder gone, also with 128 + the signal.
int RunOpen(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace host

// What the program looks up in the library: RunOpen, reporting to standard output and error.
extern "C" int quillon_run_open(int argc, char** argv);
