// quillon: the program that plays the part of the presentation program for the add-on.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "host/Convert.h"
#include "host/Open.h"

namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << host::Usage();
    return 2;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (IsHelp(args[0]) || (args[0] == "convert" && std::any_of(rest.begin(), rest.end(), IsHelp))) {
    std::cout << host::Usage();
    return 0;
  }
  if (args[0] == "open") return host::RunOpen(argc, argv, std::cerr);
  if (args[0] == "convert") {
    host::ConvertOptions options;
    std::string error;
    if (!host::ParseConvertArguments(rest, options, error)) {
      std::cerr << "quillon: " << error << "\n" << host::Usage();
      return 2;
    }
    options.progressBar = isatty(STDOUT_FILENO) != 0;
    return host::RunConvert(options, std::cout, std::cerr);
  }
  std::cerr << "quillon: unknown command \"" << args[0] << "\"\n" << host::Usage();
  return 2;
}
