// `quillon convert`: one conversion without a window, progress on the terminal, the outputs
// copied where asked.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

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
// 1 when they weren't, 128 + the signal when an interrupt or a termination signal cancelled it.
// The outputs are checked before converting (each can be written, none is the presentation, no
// two are one file) and written beside their final names, which they take only when all of
// them were written; they get the modes the user's umask gives new files.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

// The usage text.
std::string Usage();

}  // namespace host
