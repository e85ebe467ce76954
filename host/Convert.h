// `quillon convert`: one conversion without a window, progress on the terminal, the outputs
// copied where asked.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ppt {
class NoteJournal;
}

namespace host {

struct ConvertOptions {
  std::string deck;
  std::string movie;     // -o
  std::string package;   // --package
  std::string map;       // --map
  std::string toc;       // --toc
  std::string exe;       // --exe
  bool cancelOnQuestion = false;
  bool progressBar = false;  // a bar redrawn in place (a terminal), else plain lines
};

// Reads the arguments after "convert". False, with the reason in `error`, when they are wrong.
bool ParseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options,
                           std::string& error);

// Runs the conversion; the exit status: 0 only when the movie and every asked output were made,
// 1 when they weren't, 128 + the signal when an interrupt, a termination, a hang-up or a quit
// signal cancelled it (one that comes once the outputs have started taking their final names
// cancels nothing). The outputs are checked before converting (each can be written, none is the
// presentation, no two are one file, none is a device, a named pipe or a socket) and again once
// their folders are locked, then written beside their final names, which they take only when
// all of them were written; they get the modes the user's umask gives new files. Those hidden
// files are recorded in the run's work folder (core::MakeOutsideFile): the ones a killed run
// left are removed by the next conversion of the same user and temporary folder, each only
// while it is still the very file made, never for its name.
// What the conversion's checks and draws could not open or draw (in the deck, its slides and
// their thumbnails) is printed after "Done", once each, with its slide (ppt::NoteJournal).
// A conversion naming an output that another conversion of the same user and temporary folder
// is writing waits until that one has ended, saying so; conversions that write into one
// folder, whatever their temporary folders and users, take turns as their outputs take their
// names there.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

// From now on, for the rest of the process, an interrupt, a termination, a hang-up or a quit
// signal is only noted, for RunConvert to answer, and a closed pipe on the standard output or
// error only ends the printing: `quillon convert` calls it first, so that no signal ends the
// program before or after a conversion with the run's files left behind or an exit status
// that doesn't tell what was written. A signal ignored when it is called stays ignored: a
// program started under nohup, or in a script's background job, is not stopped by it. One
// blocked when it is called is unblocked, so that it is answered as if it had not been.
void NoteStopSignals();

// For tests of signals at the edges of a conversion and of runs killed there: the hook is
// called at named points, "work-folder" (the engine's work folder is made), "converted" (the
// engine has returned), "part-made" (the first output's hidden file beside its final name is
// made, still empty), "written" (every output is written beside its final name) and "renaming"
// (the first output has taken its name). Only a program built for the tests sets one.
using TestPointHook = void (*)(const char* point);
void SetTestPointHook(TestPointHook hook);

// Prints, once each, with its slide, what the journal holds: what a deck's opening, checks
// and draws could not open or draw, as "note: slide N: ...".
void PrintNotes(const ppt::NoteJournal& notes, std::ostream& out);
// One of those lines, without its line end: "note: slide 3: ...".
std::string NoteLine(int slide, const std::string& text);

// The usage text.
std::string Usage();

}  // namespace host
