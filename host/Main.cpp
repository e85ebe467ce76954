// quillon: the program that plays the part of the presentation program for the add-on.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/Convert.h"
#include "host/Open.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? std::cerr : std::cout) << host::Usage();
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "open") return host::RunOpen(argc, argv, std::cerr);
  if (args[0] == "convert") {
    host::ConvertOptions options;
    std::string error;
    if (!host::ParseConvertArguments({args.begin() + 1, args.end()}, options, error)) {
      std::cerr << "quillon: " << error << "\n" << host::Usage();
      return 2;
    }
    options.progressBar = isatty(STDOUT_FILENO) != 0;
    return host::RunConvert(options, std::cout, std::cerr);
  }
  std::cerr << "quillon: unknown command \"" << args[0] << "\"\n" << host::Usage();
  return 2;
}
