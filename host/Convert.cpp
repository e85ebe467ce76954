#include "host/Convert.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "host/Opening.h"
#include "platform/com/ObjectFactory.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/runtime/Vb.h"
#include "platform/win/Files.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"
#include "tags/Register.h"

namespace host {

namespace {

std::string Hex(int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(number));
  return text;
}

// Shows the conversion's events on the terminal and answers its questions.
class TerminalClient : public core::EngineEvents {
 public:
  TerminalClient(const ConvertOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override {
    using namespace core;
    switch (code) {
      case SM_PERFORMING_INITIAL_TASKS:
        if (!preparing_) Line("Preparing the presentation");
        preparing_ = true;
        break;
      case SM_BEGIN_PROCESSING_MASTER_SLIDES: Line("Master slides"); break;
      case SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS: Line("Slide backgrounds"); break;
      case SM_BEGIN_CONVERSION: slides_ = scale; break;
      case SM_BEGIN_SLIDE: Progress(value, scale); break;
      case SM_BEGIN_WRITING_MOVIE: Line("Writing the movie"); break;
      case SM_PERFORMING_FINAL_PROCESSES: Line("Packaging"); break;
      // A stopped or failed conversion ends with its restore too: "Done" waits for the end.
      case SM_END_CONVERSION: ended_ = true; break;
      case SM_CONVERSION_ABEND: failed_ = true; Line("The conversion failed."); break;
      case SM_CANCEL_GRACEFULLY: failed_ = true; Line("The conversion was cancelled."); break;
      default: break;
    }
  }

  void InfoMsg(core::euInfoMsg code, const vb::Variant& value) override {
    const std::string text = value.ToString();
    if (code == core::IM_LINKED_FILE_INACCESSIBLE || code == core::IM_INVALID_AUDIO_FILE) {
      EndBar();
      const bool cancel = options_.cancelOnQuestion;
      out_ << "question: " << text << " -> " << (cancel ? "Cancel" : "OK") << "\n";
      if (startup_) startup_->UserResponse(cancel ? core::UserCancel : core::UserOK);
      return;
    }
    EndBar();
    out_ << "note: " << text << "\n";
  }

  void ErrorMsg(int32_t number, const std::string& description) override {
    EndBar();
    errors_ += 1;
    err_ << "error: " << (description.empty() ? "the conversion stopped" : description) << " ("
         << Hex(number) << ")\n";
  }

  void SetStartup(core::Startup* startup) { startup_ = startup; }
  int errors() const { return errors_; }
  bool failed() const { return failed_; }
  void EndBar() {
    if (barShown_) out_ << "\n";
    barShown_ = false;
  }
  // Once the outputs have their names: "Done" for a conversion that ended neither failed nor
  // cancelled.
  void Finish() {
    EndBar();
    if (ended_ && !failed_ && errors_ == 0) Line("Done");
  }

 private:
  void Line(const std::string& text) {
    EndBar();
    out_ << text << "\n";
  }

  void Progress(int32_t slide, int32_t scale) {
    if (scale <= 0) scale = slides_;
    if (!options_.progressBar) {
      out_ << "Slide " << slide << " of " << scale << "\n";
      return;
    }
    constexpr int kWidth = 30;
    const int filled = scale > 0 ? static_cast<int>(static_cast<int64_t>(kWidth) * slide / scale) : 0;
    out_ << "\r[" << std::string(static_cast<size_t>(std::min(filled, kWidth)), '#')
         << std::string(static_cast<size_t>(kWidth - std::min(filled, kWidth)), '.') << "] slide "
         << slide << " of " << scale << std::flush;
    barShown_ = true;
  }

  const ConvertOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  core::Startup* startup_ = nullptr;
  int32_t slides_ = 0;
  int errors_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  bool barShown_ = false;
  bool preparing_ = false;
};

// One file the command writes: where it was asked for, the file it resolves to (links
// followed), the file that holds what it gets, and the hidden sibling in the target's folder
// that this is copied to before it takes the final name.
struct Output {
  std::string option;  // "-o", "--package", ...
  std::string asked;
  std::string target;
  std::string part;  // the sibling's name in `folder`
  bool program = false;
  std::string content;
  bool ownContent = false;  // made for this output in the work folder, removed at the end
  int folder = -1;          // the target's folder, open while the outputs take their names
};

// A file's identity: its device and inode when it exists, else its resolved path.
struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  bool operator==(const FileId& other) const {
    if (exists && other.exists) return device == other.device && inode == other.inode;
    return exists == other.exists && path == other.path;
  }
};

FileId IdOf(const std::string& path) {
  FileId id;
  id.path = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
  }
  return id;
}

// The path with every link of its existing part followed, absolute and without "." or "..".
std::string Resolved(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  return resolved.string();
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

void ResolveOutputs(std::vector<Output>& outputs) {
  for (Output& output : outputs) output.target = Resolved(output.asked);
}

// What a file that isn't a regular one is, for the message that refuses it.
const char* NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

// Checks every output: each can be written in its folder, none is the presentation, no two
// are one file, and a name that is taken is taken by a regular file (a device, a named pipe
// or a socket is never replaced). False, with the reason shown, when one can't be written.
bool CheckOutputs(const std::string& deck, const std::vector<Output>& outputs, std::ostream& err) {
  const FileId deckId = IdOf(deck);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const Output& output = outputs[i];
    const std::string name = output.option + " " + Quoted(output.asked);
    struct stat info {};
    for (const std::string* path : {&output.asked, &output.target}) {
      if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        err << "error: " << name << " is " << NotAFile(info.st_mode) << "\n";
        return false;
      }
    }
    const std::string folder = std::filesystem::path(output.target).parent_path().string();
    const bool found = ::stat(folder.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      err << "error: " << name << " can't be written: " << Quoted(folder)
          << (found ? " is not a folder" : " doesn't exist") << "\n";
      return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      err << "error: " << name << " can't be written in the folder " << Quoted(folder) << ": "
          << std::strerror(errno) << "\n";
      return false;
    }
    const FileId id = IdOf(output.target);
    if (id == deckId) {
      err << "error: " << name << " is the presentation itself; it would be overwritten\n";
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (IdOf(outputs[j].target) == id) {
        err << "error: " << name << " and " << outputs[j].option << " " << Quoted(outputs[j].asked)
            << " are the same file\n";
        return false;
      }
    }
  }
  return true;
}

// The mode a new file of the user gets: read-write (and executable for a program) as the
// umask allows.
mode_t NewFileMode(bool program) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (program ? 0777 : 0666) & ~mask;
}

// The hidden sibling of a file named NAME is ".NAME.quillon-XXXXXX" (six random letters or
// digits), NAME cut at a character's start where the whole would be longer than the 255 bytes
// of a file name. The name only keeps it out of sight and apart from the user's names: what
// removes a sibling that a killed run left is the run's record of it (core::MakeOutsideFile).
constexpr char kPartMark[] = ".quillon-";
constexpr size_t kPartMarkSize = sizeof kPartMark - 1;
constexpr size_t kPartRandom = 6;
constexpr size_t kNameMax = 255;
constexpr char kPartLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string PartName(const std::string& name) {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> letter(0, sizeof kPartLetters - 2);
  size_t keep = std::min(name.size(), kNameMax - 1 - kPartMarkSize - kPartRandom);
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string part = "." + name.substr(0, keep) + kPartMark;
  for (size_t i = 0; i < kPartRandom; ++i) part += kPartLetters[letter(random)];
  return part;
}

// Makes the empty hidden sibling of the output's final file, in its open folder, recorded in
// the work folder as a file of this run's: the open file, or -1 (reported) when it can't be
// made.
int MakePart(Output& output, std::ostream& err) {
  const std::filesystem::path target(output.target);
  const std::string name = target.filename().string();
  try {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string part = PartName(name);
      const int fd = core::MakeOutsideFile(output.folder, target.parent_path().string(), part);
      if (fd >= 0) {
        output.part = part;
        return fd;
      }
      if (errno != EEXIST) break;
    }
  } catch (const vb::ErrObject& error) {
    err << "error: " << output.asked << " can't be written: " << error.Description << "\n";
    return -1;
  }
  err << "error: " << output.asked << " can't be written: " << std::strerror(errno) << "\n";
  return -1;
}

// Removes the hidden siblings that didn't take their names and what was made for the outputs
// in the work folder; the record of the siblings goes with them.
void RemoveParts(std::vector<Output>& outputs) {
  for (Output& output : outputs) {
    if (!output.part.empty()) ::unlinkat(output.folder, output.part.c_str(), 0);
    output.part.clear();
    if (output.ownContent) ::unlink(output.content.c_str());
    output.ownContent = false;
  }
  core::ForgetOutsideFiles();
}

TestPointHook testPointHook = nullptr;

void TestPoint(const char* point) {
  if (testPointHook) testPointHook(point);
}

// Waits for the lock of the open file `fd` (win::TryLock, with `name` in the folder `at` when
// given), trying every 50 ms; after `patience` tries that found it held, `waiting` is called,
// once. The result, or Busy when a stop signal came meanwhile (`stopSignal` tells which).
win::LockTry WaitForLock(int fd, int at, const char* name, int patience, const std::function<void()>& waiting) {
  for (int tries = 1;; ++tries) {
    const win::LockTry got = win::TryLock(fd, at, name);
    if (got != win::LockTry::Busy) return got;
    if (tries == patience) waiting();
    if (stopSignal != 0) return win::LockTry::Busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Two conversions of one user and temporary folder that name one output file take turns for
// the whole conversion: from before the output check to the last rename a conversion holds a
// lock per output, on a file in the user's private temporary folder named after the output's
// resolved path. The locks are taken in the order of those names, so two runs naming the same
// files in other orders can't wait for each other; the holder removes its lock files as it lets
// them go, and the lock files of killed conversions, which nobody holds, are removed by the
// next one.
class OutputLocks {
 public:
  OutputLocks() = default;
  OutputLocks(const OutputLocks&) = delete;
  OutputLocks& operator=(const OutputLocks&) = delete;
  ~OutputLocks() {
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
      ::unlink(held->path.c_str());
      ::close(held->fd);
    }
  }

  // Takes the lock of every output, waiting while another conversion holds one (saying so once
  // for each). 0 when all are held, the stop signal that came while waiting, or -1 (reported)
  // when a lock can't be had.
  int Take(const std::vector<Output>& outputs, std::ostream& err) {
    std::map<std::string, const Output*> wanted;  // lock file -> the output it is for
    try {
      const std::string base = win::GetTempPath();
      SweepAbandoned(base);
      for (const Output& output : outputs) wanted.emplace(base + LockName(output.target), &output);
    } catch (const vb::ErrObject& error) {
      err << "error: " << error.Description << "\n";
      return -1;
    }
    for (const auto& [path, output] : wanted) {
      bool told = false;
      const auto waiting = [&, output = output] {
        if (!told) err << "quillon: waiting for another conversion that writes " << Quoted(output->asked) << "\n"
                       << std::flush;
        told = true;
      };
      for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return Refused(*output, errno, err);
        const win::LockTry got = WaitForLock(fd, AT_FDCWD, path.c_str(), 1, waiting);
        if (got == win::LockTry::Held) {
          held_.push_back({path, fd});
          break;
        }
        const int why = errno;
        ::close(fd);
        if (got == win::LockTry::Busy) return stopSignal;
        if (got == win::LockTry::Failed) return Refused(*output, why, err);
        // Its holder let it go and removed it meanwhile: the lock is made anew.
      }
    }
    return 0;
  }

 private:
  struct Held {
    std::string path;
    int fd;
  };

  static int Refused(const Output& output, int why, std::ostream& err) {
    err << "error: " << output.option << " " << Quoted(output.asked)
        << " can't be locked for this conversion: " << std::strerror(why) << "\n";
    return -1;
  }

  // Removes the lock files in the folder that nobody holds, each while holding its lock.
  static void SweepAbandoned(const std::string& base) {
    const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    for (const std::string& name : win::NamesIn(dir)) {
      if (!IsLockName(name)) continue;
      const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat info {};
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          win::TryLock(fd, dir, name.c_str()) == win::LockTry::Held) {
        ::unlinkat(dir, name.c_str(), 0);
      }
      ::close(fd);
    }
    ::close(dir);
  }

  static bool IsLockName(const std::string& name) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    return name.size() == 28 && name.rfind("output-", 0) == 0 && name.compare(23, 5, ".lock") == 0 &&
           std::all_of(name.begin() + 7, name.begin() + 23, hex);
  }

  // "output-" and a 64-bit FNV-1a hash of the path in hexadecimal, ".lock".
  static std::string LockName(const std::string& target) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : target) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "output-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
  }

  std::vector<Held> held_;
};

// Conversions that write into one folder, whatever their temporary folders and users, take
// turns while their outputs take their names there: each holds a lock on the folder itself
// (flock on the folder's descriptor, which leaves nothing behind and can't be redirected) from
// before its last check of the outputs until the last rename, and makes, writes and renames its
// hidden siblings there only under it. Their conversions run side by side; each one's outputs
// stay one conversion's set. The folders are locked in the order of their device and inode
// numbers, the same for every run however it names them. A folder that can't be locked (read
// is not allowed, or its file system has no locks) is written without the turn.
class FolderLocks {
 public:
  FolderLocks() = default;
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;
  ~FolderLocks() {
    for (const Folder& folder : folders_) ::close(folder.fd);
  }

  // Opens the folder of every output (its `folder` from now on, as long as this lives) and locks
  // each, waiting while another conversion holds one (saying so once for each, after a second:
  // a turn is usually shorter). 0 when all are held, the stop signal that came while waiting,
  // or -1 (reported) when a folder can't be opened.
  int Take(std::vector<Output>& outputs, std::ostream& err) {
    for (Output& output : outputs) {
      const std::string path = std::filesystem::path(output.target).parent_path().string();
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      bool lockable = fd >= 0;
      if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      struct stat info {};
      if (fd < 0 || ::fstat(fd, &info) != 0) {
        err << "error: " << output.asked << " can't be written: " << std::strerror(errno) << "\n";
        if (fd >= 0) ::close(fd);
        return -1;
      }
      const auto same = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& folder) {
        return folder.device == info.st_dev && folder.inode == info.st_ino;
      });
      if (same != folders_.end()) {
        ::close(fd);
        output.folder = same->fd;
        continue;
      }
      folders_.push_back({info.st_dev, info.st_ino, fd, path, lockable});
      output.folder = fd;
    }
    std::sort(folders_.begin(), folders_.end(), [](const Folder& a, const Folder& b) {
      return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    });
    for (Folder& folder : folders_) {
      if (!folder.lockable) continue;
      const win::LockTry got = WaitForLock(folder.fd, AT_FDCWD, nullptr, 20, [&] {
        err << "quillon: waiting for another conversion that writes into " << Quoted(folder.path) << "\n"
            << std::flush;
      });
      if (got == win::LockTry::Busy) return stopSignal;
      folder.lockable = got == win::LockTry::Held;
    }
    return 0;
  }

 private:
  struct Folder {
    dev_t device;
    ino_t inode;
    int fd;
    std::string path;
    bool lockable;
  };
  std::vector<Folder> folders_;
};

// Copies the file `source` into the open file `out`, gives it the mode and closes it: 0, or the
// error number of the call that failed (a full disk is ENOSPC).
int CopyInto(const std::string& source, int out, mode_t mode) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  int failed = in < 0 ? errno : 0;
  char buffer[1 << 16];
  while (failed == 0) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) failed = errno;
      break;
    }
    for (ssize_t done = 0; done < n && failed == 0;) {
      const ssize_t m = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (m < 0 && errno != EINTR) failed = errno;
      if (m > 0) done += m;
    }
  }
  if (failed == 0 && (::fchmod(out, mode) != 0 || ::fsync(out) != 0)) failed = errno;
  if (::close(out) != 0 && failed == 0) failed = errno;
  if (in >= 0) ::close(in);
  return failed;
}

// Makes what every output gets, from the conversion's package, in the work folder (the package
// is copied as it is). False, reported, when one can't be made.
bool MakeContents(core::Startup& startup, const TerminalClient& client, const std::string& package,
                  std::vector<Output>& outputs, std::ostream& err) {
  const std::map<std::string, const char*> entries = {{"-o", "SWF"}, {"--map", "TXT"}, {"--toc", "TOC"}};
  for (size_t i = 0; i < outputs.size(); ++i) {
    Output& output = outputs[i];
    output.content = package;
    if (output.option == "--package") continue;
    output.content = core::gv_TempFolder + "output-" + std::to_string(i + 1);
    output.ownContent = true;
    bool written = false;
    std::string why;
    if (output.program) {
      // The writer reports its own failures in a message box and answers False in every
      // case: the program made is the sign of success.
      const int before = client.errors();
      startup.SaveAsExe(output.content);
      std::error_code ec;
      written = client.errors() == before && std::filesystem::file_size(output.content, ec) > 0 && !ec;
      if (!written) why = "the self-running program was not written";
    } else {
      written = pack::GetFileDisk(package, entries.at(output.option), output.content) == 1;
      if (!written) why = pack::LastResError();
    }
    if (!written) {
      err << "error: " << output.asked << " can't be written: " << why << "\n";
      return false;
    }
  }
  return true;
}

// Writes every output to its hidden sibling beside its final name. False, reported, when one
// can't be written.
bool WriteParts(std::vector<Output>& outputs, std::ostream& err) {
  for (Output& output : outputs) {
    const int fd = MakePart(output, err);
    if (fd < 0) return false;
    if (&output == &outputs.front()) TestPoint("part-made");
    if (const int failed = CopyInto(output.content, fd, NewFileMode(output.program)); failed != 0) {
      err << "error: " << output.asked << " can't be written: " << std::strerror(failed) << "\n";
      return false;
    }
  }
  TestPoint("written");
  return true;
}

// Gives each written sibling its final name. False, reported, when one can't be renamed.
bool CommitParts(std::vector<Output>& outputs, std::ostream& err) {
  bool ok = true;
  for (Output& output : outputs) {
    const std::string name = std::filesystem::path(output.target).filename().string();
    if (::renameat(output.folder, output.part.c_str(), output.folder, name.c_str()) == 0) {
      output.part.clear();
      if (&output == &outputs.front()) TestPoint("renaming");
      continue;
    }
    err << "error: " << output.asked << " can't be written: " << std::strerror(errno) << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace

std::string Usage() {
  return "usage: quillon convert DECK -o OUT.swf [--package P] [--map M] [--toc T] [--exe E]\n"
         "                       [--cancel-on-question]\n"
         "       quillon open DECK\n"
         "       quillon --help\n";
}

bool ParseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options,
                           std::string& error) {
  options = ConvertOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* value = nullptr;
    if (arg == "-o" || arg == "--output") value = &options.movie;
    else if (arg == "--package") value = &options.package;
    else if (arg == "--map") value = &options.map;
    else if (arg == "--toc") value = &options.toc;
    else if (arg == "--exe") value = &options.exe;
    if (value) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs a file name";
        return false;
      }
      *value = args[++i];
    } else if (arg == "--cancel-on-question") {
      options.cancelOnQuestion = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      error = "unknown option " + arg;
      return false;
    } else if (options.deck.empty()) {
      options.deck = arg;
    } else {
      error = "only one presentation can be converted at a time";
      return false;
    }
  }
  if (options.deck.empty()) {
    error = "no presentation given";
    return false;
  }
  if (options.movie.empty()) {
    error = "no movie file given (-o OUT.swf)";
    return false;
  }
  return true;
}

// Prints, once each, with its slide, what the conversion's checks and draws found that they
// could not open or draw: of the user's deck, its work copy and the thumbnails.
void PrintNotes(const ppt::NoteJournal& notes, std::ostream& out) {
  for (const auto& note : notes.Notes()) out << NoteLine(note.slide, note.text) << "\n";
}

std::string NoteLine(int slide, const std::string& text) {
  return "note: " + (slide > 0 ? "slide " + std::to_string(slide) + ": " : std::string()) + text;
}

void NoteStopSignals() {
  NoteSignals(nullptr);
  // One the program was started with blocked would wait until the program ends: it is taken
  // now. One that is ignored stays ignored, and is left blocked if it was.
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler == OnStopSignal) sigaddset(&handled, signal);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  // A reader that goes away ends the printing (a write then fails), not the program.
  std::signal(SIGPIPE, SIG_IGN);
}

void SetTestPointHook(TestPointHook hook) { testPointHook = hook; }

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
  // Before anything of the run is made: a signal must find every file of it known.
  CancelOnSignals signals;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(options.deck, ec)) {
    err << "error: the presentation " << options.deck << " doesn't exist or isn't a file\n";
    return 1;
  }
  std::vector<Output> outputs;
  const std::pair<const char*, const std::string*> asked[] = {
      {"-o", &options.movie}, {"--package", &options.package}, {"--map", &options.map},
      {"--toc", &options.toc}, {"--exe", &options.exe}};
  for (const auto& [option, path] : asked) {
    if (!path->empty()) outputs.push_back({option, *path, "", "", std::string(option) == "--exe"});
  }
  ResolveOutputs(outputs);
  // The locks come before the checks, so that what was checked still holds after a wait.
  const char* const cancelled = "quillon: the conversion was cancelled; nothing was written\n";
  OutputLocks locks;
  if (const int waited = locks.Take(outputs, err); waited != 0) {
    err << (waited < 0 ? "quillon: nothing was converted\n" : cancelled);
    return waited < 0 ? 1 : 128 + waited;
  }
  if (!CheckOutputs(options.deck, outputs, err)) {
    err << "quillon: nothing was converted\n";
    return 1;
  }

  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);

  auto startup = com::CreateObject<core::Startup>("QuillonCore.Startup");
  if (!startup) {
    err << "error: the conversion engine can't be started\n";
    core::ReleaseWorkFolder();
    return 1;
  }
  TestPoint("work-folder");
  auto client = std::make_shared<TerminalClient>(options, out, err);
  client->SetStartup(startup.get());
  startup->Events.Advise(client);
  signals.CancelThrough(*startup);

  const std::string deck = std::filesystem::absolute(options.deck).lexically_normal().string();
  // What the conversion's checks and draws find, told at the end.
  const ppt::NoteJournal notes(ppt::Application::Running());
  out << "Converting " << deck << "\n" << std::flush;
  // A signal that came before the conversion starts cancels it before anything is done.
  const bool converted = signals.signal() == 0 && startup->Convert(deck);
  client->EndBar();
  TestPoint("converted");
  // The signal that cancels, read at each step until the outputs start taking their names.
  int cancelledBy = signals.signal();
  bool tooLate = false;
  int status = 0;
  if (cancelledBy == 0 && (!converted || client->failed() || client->errors() > 0)) {
    err << "quillon: " << options.deck << " was not converted\n";
    status = 1;
  }
  if (status == 0 && cancelledBy == 0) {
    const std::string package = core::gv_TempFolder + core::gv_PackageFileName;
    // Every output is made in the work folder, then, with its folder locked and checked again,
    // written beside its final name; they take their names only when all of them were
    // written, so a failure leaves the files from before whole.
    bool written = MakeContents(*startup, *client, package, outputs, err);
    FolderLocks folders;
    if (written) {
      const int waited = folders.Take(outputs, err);
      if (waited > 0) cancelledBy = waited;
      written = waited == 0 && CheckOutputs(options.deck, outputs, err) && WriteParts(outputs, err);
    }
    if (cancelledBy == 0) cancelledBy = signals.signal();
    // Once the outputs start taking their names they all take them, whatever signal comes,
    // and the status is the conversion's own.
    if (written && cancelledBy == 0) {
      written = CommitParts(outputs, err);
      tooLate = written && signals.signal() != 0;
    }
    if (!written && cancelledBy == 0) status = 1;
    RemoveParts(outputs);
  }
  if (cancelledBy != 0) {
    err << cancelled;
    status = 128 + cancelledBy;
  } else if (tooLate) {
    err << "quillon: the signal came as the outputs were taking their names; they were all written\n";
  }
  // The conversion's work files have been copied where they were asked for.
  if (startup->ProcOpt_DeleteTempFiles()) startup->DeleteTempFiles(core::DeleteAllFiles);
  core::ReleaseWorkFolder();
  if (status == 0) {
    client->Finish();
    PrintNotes(notes, out);
    for (const Output& output : outputs) out << "Wrote " << output.asked << "\n";
  }
  return status;
}

}  // namespace host
