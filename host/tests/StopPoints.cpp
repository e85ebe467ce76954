// Linked into the program that the signal tests run, and into nothing else: that program is
// `quillon` itself, but stops itself (SIGSTOP) at the point of a conversion named by
// QUILLON_TEST_STOP_AT, so that a test can send its signal exactly there.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine/facade/WorkFiles.h"
#include "host/Convert.h"

namespace {

void StopHere(const char* point) {
  const char* wanted = std::getenv("QUILLON_TEST_STOP_AT");
  if (wanted && std::strcmp(wanted, point) == 0) std::raise(SIGSTOP);
}

// Set before main runs: the points of the conversion and those of making its work folder.
[[maybe_unused]] const bool hooked = (host::SetTestPointHook(StopHere), core::SetWorkFolderTestHook(StopHere), true);

}  // namespace
