/*
 * Wraps one process-wide Package behind calls that return integers, with every call serialized by
 * the mutex of a State built on first use. The five packaging calls run through Guarded, which
 * turns a raised vb::ErrObject or std::exception into the result 0 and records its number and text
 * for LastResError and LastResErrorNumber. A success clears both, so they always describe the
 * latest call.
 */
#include "platform/pack/Extres.h"

#include <mutex>
#include <optional>

#include "platform/pack/Package.h"
#include "platform/runtime/Vb.h"

namespace pack {
namespace {

// Shared by every call: openPath is what Build uses for an empty path, and lastHandle counts
// successful opens.
struct State {
  std::mutex mutex;
  std::optional<Package> open;
  std::string openPath;
  int32_t lastHandle = 0;
  int32_t errorNumber = 0;
  std::string errorText;
};

State& Res() {
  static State state;
  return state;
}

// Runs `body` under the lock, turning a raised error into the result 0 and the error text.
template <class Body>
int32_t Guarded(Body&& body) {
  State& s = Res();
  std::lock_guard lock(s.mutex);
  try {
    int32_t result = body(s);
    s.errorNumber = 0;
    s.errorText.clear();
    return result;
  } catch (const vb::ErrObject& e) {
    s.errorNumber = e.Number;
    s.errorText = e.Description;
  } catch (const std::exception& e) {
    // Any other standard exception, such as std::bad_alloc, is reported as error 75 with its
    // what() text.
    s.errorNumber = vb::kPathFileAccessError;
    s.errorText = e.what();
  }
  return 0;
}

Package& OpenPackage(State& s, const char* call) {
  if (!s.open) vb::Raise(vb::kInvalidProcedureCall, std::string(call) + ": no package is open");
  return *s.open;
}

}  // namespace

int32_t OpenRes(const std::string& packagePath) {
  return Guarded([&](State& s) {
    // The old package is dropped before the path check, so a failed open leaves no package open.
    s.open.reset();
    if (packagePath.empty()) vb::Raise(vb::kPathFileAccessError, "OpenRes: no package path given");
    s.open.emplace();
    s.openPath = packagePath;
    // Only a successful open advances the handle, so handles run 1, 2, 3 across the process.
    return ++s.lastHandle;
  });
}

int32_t AddFile(const std::string& filePath, const std::string& entryName, int32_t flag) {
  return Guarded([&](State& s) {
    OpenPackage(s, "AddFile").AddFile(filePath, entryName, flag != 0);
    return 1;
  });
}

int32_t Build(const std::string& packagePath, int32_t /*flag*/) {
  return Guarded([&](State& s) {
    Package& package = OpenPackage(s, "Build");
    package.Build(packagePath.empty() ? s.openPath : packagePath);
    return 1;
  });
}

int32_t CloseRes() {
  return Guarded([&](State& s) {
    // Called only for its error, so closing with nothing open fails with error 5.
    OpenPackage(s, "CloseRes");
    s.open.reset();
    s.openPath.clear();
    return 1;
  });
}

int32_t GetFileDisk(const std::string& packagePath, const std::string& entryName,
                    const std::string& filePath) {
  // Works on a package file on disk rather than the open package, so it needs none open, yet it
  // still runs under the lock.
  return Guarded([&](State&) {
    WriteFileReplacing(filePath, ReadEntry(packagePath, entryName));
    return 1;
  });
}

std::string LastResError() {
  std::lock_guard lock(Res().mutex);
  return Res().errorText;
}

int32_t LastResErrorNumber() {
  std::lock_guard lock(Res().mutex);
  return Res().errorNumber;
}

}  // namespace pack
