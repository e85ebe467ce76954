// quillon: the program that plays the part of the presentation program for the add-on.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "host/Convert.h"

namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// `quillon open`: the window's library, beside the program, is loaded only now.
int RunOpen(int argc, char** argv) {
  std::string folder;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    folder.assign(self, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') + 1);
  }
  void* library = ::dlopen((folder + QUILLON_OPEN_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* run = library ? reinterpret_cast<int (*)(int, char**)>(::dlsym(library, "quillon_run_open")) : nullptr;
  if (!run) {
    std::cerr << "quillon: the window can't be started: " << ::dlerror() << "\n";
    return 1;
  }
  return run(argc, argv);
}

}  // namespace

// A standard stream the caller closed (`>&-`) would otherwise hand its number to the first file
// the program opens, and what is printed would land in that file: an output being written, say.
void KeepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null != -1 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    }
  }
}

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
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
  if (args[0] == "open") return RunOpen(argc, argv);
  if (args[0] == "convert") {
    host::NoteStopSignals();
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
