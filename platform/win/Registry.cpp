/*
 * Emulates registry calls over two text hive files, user.reg and machine.reg, in one per-user
 * folder. Every public call holds the process mutex through Guard and resolves its handle to a
 * hive and a folded key path. Reads go through Sync, which reloads the tree when the file's stamp
 * changed; writes go through Mutate, which locks the folder, reloads if needed, applies the change
 * and saves by atomic rename. Handles are only numbers mapped to a hive and a path, so a key
 * deleted later makes calls on its handle return ERROR_KEY_DELETED. A damaged file is moved aside
 * and reported by message box once the mutex is released.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Vb.h"
#include "platform/win/Hooks.h"

namespace win {
namespace {

// ---- The in-memory hive ---------------------------------------------------------------------

struct Value {
  // Keeps the spelling of the first write; a later write in other case only changes type and data.
  std::string name;  // as first written
  DWORD type = REG_NONE;
  // May hold any bytes, NUL included; AppendQuoted escapes them for the file.
  std::string data;  // raw bytes
};

// Names match regardless of case: subkeys are indexed by folded name, values are found by folding
// each stored name.
struct Key {
  std::string name;  // as first written
  std::vector<Value> values;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name
};

// Every lookup compares names only after this fold, so two names that fold alike are the same key
// or value.
std::string Fold(std::string_view name) { return vb::LCase(name); }

// Linear search that folds each stored name per call; Parse and RegSetValueExA update an existing
// match instead of adding one, so at most one value matches.
Value* FindValue(Key& key, std::string_view name) {
  const std::string folded = Fold(name);
  for (Value& v : key.values) {
    if (Fold(v.name) == folded) return &v;
  }
  return nullptr;
}

// Walks folded names down from root: an empty path gives root itself, and any missing step gives
// null.
Key* FindKey(Key& root, const std::vector<std::string>& foldedPath) {
  Key* k = &root;
  for (const std::string& part : foldedPath) {
    auto it = k->subkeys.find(part);
    if (it == k->subkeys.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

// Splits "A\B\C" into its names; "" is the key itself and one trailing "\" is allowed. A
// leading "\" or an empty name inside is malformed.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  // "A\B\" gives A and B; "A\\B" and a lone "\" both leave an empty part and fail.
  if (path.back() == '\\') path.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// ---- The file format ------------------------------------------------------------------------

constexpr std::string_view kHeader = "quillon-registry 1";

// Printable ASCII passes through; every other byte, and the quote and percent signs themselves,
// become %XX in upper-case hex, so a newline becomes %0A. LineParser::Quoted reverses this.
void AppendQuoted(std::string& out, std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
}

// A non-root key always gets a record, so empty keys survive a save; the root gets one, under the
// empty path, only when it has values. Subkeys follow in folded-name order with paths joined from
// their first spellings, e.g. "Software" then "Software\App".
void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += "key ";
    AppendQuoted(out, path);
    out += '\n';
    for (const Value& v : key.values) {
      out += "value ";
      AppendQuoted(out, v.name);
      out += ' ';
      out += std::to_string(v.type);
      out += ' ';
      AppendQuoted(out, v.data);
      out += '\n';
    }
  }
  for (const auto& [folded, sub] : key.subkeys) {
    WriteKey(out, *sub, isRoot ? sub->name : path + "\\" + sub->name, false);
  }
}

// A comment line comes before the header; Parse skips lines starting with # anywhere.
std::string Serialize(const Key& root) {
  std::string out = "# Quillon registry hive: see platform/win/Registry.h for the format.\n";
  out += kHeader;
  out += '\n';
  WriteKey(out, root, "", true);
  return out;
}

// Reads one line left to right. Space, Quoted and Number may move pos_ even when they fail, so a
// line that fails one record type is re-read with a fresh parser.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : s_(line) {}

  bool Word(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Consumes one character even when it isn't a space; the caller then rejects the line.
  bool Space() { return pos_ < s_.size() && s_[pos_++] == ' '; }
  bool AtEnd() const { return pos_ == s_.size(); }

  std::optional<std::string> Quoted() {
    if (pos_ >= s_.size() || s_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_];
      if (c == '%') {
        // Both hex digits must lie inside the line; hi * 16 + lo rebuilds the byte, so %7f and %7F
        // both give 127.
        if (pos_ + 2 >= s_.size()) return std::nullopt;
        int hi = Hex(s_[pos_ + 1]), lo = Hex(s_[pos_ + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        pos_ += 3;
      } else {
        out += c;
        ++pos_;
      }
    }
    // Running off the line without a closing quote is malformed.
    if (pos_ >= s_.size()) return std::nullopt;
    ++pos_;
    return out;
  }

  // Unsigned decimal only; the limit is checked after each digit, so 4294967296 fails on its last
  // digit and n never overflows.
  std::optional<DWORD> Number() {
    uint64_t n = 0;
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      n = n * 10 + static_cast<uint64_t>(s_[pos_] - '0');
      if (n > 0xFFFFFFFFu) return std::nullopt;
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return static_cast<DWORD>(n);
  }

 private:
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  std::string_view s_;
  size_t pos_ = 0;
};

// Parses a hive file into `root`; on failure returns a description of the first bad line.
std::optional<std::string> Parse(std::string_view text, Key& root) {
  bool sawHeader = false;
  Key* current = nullptr;
  size_t lineNumber = 0;
  size_t start = 0;
  // A last line without a newline is still read; a trailing newline pushes start past the end and
  // adds no empty line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // A carriage return before the newline is dropped, so CRLF files parse too; blank and # lines
    // are skipped even before the header.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto bad = [&](const char* why) { return "line " + std::to_string(lineNumber) + ": " + why; };
    if (!sawHeader) {
      if (line != kHeader) return bad("not a Quillon registry file of format 1");
      sawHeader = true;
      continue;
    }
    LineParser p(line);
    // A key record is "key", one space, a quoted path and nothing more. The empty path is the
    // root, as WriteKey writes it; a path ending in a backslash is refused here though
    // SplitKeyPath would take it. Missing keys along the path are created with the first spelling
    // seen, and later value records go to this key.
    if (p.Word("key") && p.Space()) {
      auto path = p.Quoted();
      if (!path || !p.AtEnd()) return bad("malformed key record");
      std::optional<std::vector<std::string>> parts;
      if (path->empty()) {
        parts.emplace();
      } else if (path->back() == '\\' || !(parts = SplitKeyPath(*path))) {
        return bad("malformed key path");
      }
      Key* k = &root;
      for (const std::string& part : *parts) {
        auto& slot = k->subkeys[Fold(part)];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = part;
        }
        k = slot.get();
      }
      current = k;
      continue;
    }
    // The first parser may have moved past part of the line, so the value attempt starts over.
    LineParser v(line);
    if (v.Word("value") && v.Space()) {
      auto name = v.Quoted();
      std::optional<DWORD> type;
      std::optional<std::string> data;
      // A value record is name, decimal type and data separated by single spaces; any type number
      // is kept. A name repeated within one key overwrites the earlier type and data.
      if (name && v.Space() && (type = v.Number()) && v.Space() && (data = v.Quoted()) && v.AtEnd()) {
        if (!current) return bad("value before any key");
        if (Value* existing = FindValue(*current, *name)) {
          existing->type = *type;
          existing->data = std::move(*data);
        } else {
          current->values.push_back({std::move(*name), *type, std::move(*data)});
        }
        continue;
      }
      return bad("malformed value record");
    }
    return bad("unknown record");
  }
  // A file of only blank and comment lines, or no text at all, is treated as damaged.
  if (!sawHeader) return std::string("the file is empty");
  return std::nullopt;
}

// ---- Hive files -----------------------------------------------------------------------------

std::string RegistryFolder() {
  // A nonempty QUILLON_REGISTRY_DIR wins; XDG_CONFIG_HOME counts only when absolute; otherwise
  // HOME, or the password entry's home, plus /.config/quillon/registry. With no home found the
  // path starts at "/.config".
  const char* dir = std::getenv("QUILLON_REGISTRY_DIR");
  if (dir && *dir) return dir;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quillon/registry";
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "";
  if (h.empty()) {
    if (const passwd* pw = getpwuid(getuid())) h = pw->pw_dir;
  }
  return h + "/.config/quillon/registry";
}

// A default Stamp means no file. Equal stamps are read as an unchanged file: a replace by rename
// changes the inode, an edit in place changes size or times.
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const struct stat& st) {
  Stamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  // Seconds and nanoseconds combine, e.g. 12 s and 5 ns give 12000000005.
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// Permission and read-only errors become access denied; every other errno, 0 included, becomes
// ERROR_CANTWRITE.
LONG CodeOfErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_CANTWRITE;
  }
}

// Exclusive flock on the registry folder itself, so processes using the same folder load and save
// one at a time; ok() reports only whether the folder opened.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      // Waits while another process holds the lock and retries when a signal interrupts the wait.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Makes each prefix up to a slash, then the whole path, mode 0700, accepting ones that exist:
// "/a/b" runs mkdir "/a" then "/a/b". The final stat rejects a non-folder at that path.
bool MakeFolders(const std::string& folder) {
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Local time as YYYYMMDD-HHMMSS, naming set-aside hive files.
std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// One per root key: a location recomputed on each call, the parsed tree, and the stamp of the file
// that tree came from.
struct Hive {
  const char* fileName;
  std::string folder;
  std::string path;
  Key root;
  Stamp stamp;
  bool valid = false;  // root reflects the file with `stamp`
};

// Orders calls within this process; FolderLock orders them across processes.
std::mutex g_mutex;
std::vector<std::string> g_pendingReports;  // shown once the registry is unlocked

// Holds the registry for one call; on the way out shows what the call had to report, after
// unlocking, so that a message-box hook may use the registry itself.
class Guard {
 public:
  Guard() { g_mutex.lock(); }
  // Reports are taken while still locked and shown after unlocking; any a hook's own registry call
  // raises go to a fresh list.
  ~Guard() {
    std::vector<std::string> reports;
    reports.swap(g_pendingReports);
    g_mutex.unlock();
    for (const std::string& text : reports) MsgBox(text, vbExclamation, "Quillon");
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// Index 0 backs HKEY_CURRENT_USER and 1 HKEY_LOCAL_MACHINE, as Resolve and RegistryHivePath map
// them.
Hive g_hives[2] = {{"user.reg"}, {"machine.reg"}};

// A hive and a path checked only when opened; if the key vanishes later, calls on the handle
// return ERROR_KEY_DELETED.
struct Handle {
  int hive = 0;
  std::vector<std::string> path;  // folded names from the hive's root
};
std::map<HKEY, Handle> g_handles;
// Numbers run from 0x100 and wrap before 0x80000000 in NewHandle.
HKEY g_nextHandle = 0x100;

// Moves a damaged hive file aside and tells the user; the hive starts empty.
void PutAside(Hive& h, const std::string& reason) {
  // Adds -1, -2 and so on while the stamped name is taken, e.g.
  // user.reg.damaged-YYYYMMDD-HHMMSS-1.
  std::string aside = h.path + ".damaged-" + LocalStamp();
  struct stat st;
  for (int n = 1; ::lstat(aside.c_str(), &st) == 0; ++n) {
    aside = h.path + ".damaged-" + LocalStamp() + "-" + std::to_string(n);
  }
  std::string text;
  if (::rename(h.path.c_str(), aside.c_str()) == 0) {
    text = "The settings file '" + h.path + "' is damaged (" + reason + "). It was kept as '" + aside +
           "' and the settings start empty.";
  } else {
    text = "The settings file '" + h.path + "' is damaged (" + reason +
           ") and could not be moved aside: " + std::strerror(errno) + ".";
  }
  // Queued rather than shown, since the caller holds g_mutex; Guard shows it after unlocking.
  g_pendingReports.push_back(std::move(text));
}

// Reloads the hive from its file. The caller holds the folder lock (or the folder is missing).
// A file that exists but cannot be read fails, so that no write replaces it.
LONG LoadLocked(Hive& h) {
  // Cleared first, so any failure below leaves an empty, invalid hive that the next call reloads.
  h.root = Key{};
  h.valid = false;
  int fd = ::open(h.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file means an empty hive with a default stamp, the same state Sync sets for a missing
    // file.
    if (errno == ENOENT) {
      h.stamp = Stamp{};
      h.valid = true;
      return ERROR_SUCCESS;
    }
    return ERROR_ACCESS_DENIED;
  }
  struct stat st;
  std::string text;
  // Only a regular file is read; a folder or device of that name fails as access denied. The stamp
  // comes from this fstat of the opened file.
  bool readOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (readOk) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    // Only a clean end of file (read returning 0) counts; -1 leaves readOk false.
    readOk = n == 0;
  }
  ::close(fd);
  if (!readOk) return ERROR_ACCESS_DENIED;
  // A parse failure drops the partial tree and moves the file aside; if the rename failed the file
  // is still there, and the call fails so that no save overwrites it.
  if (auto problem = Parse(text, h.root)) {
    h.root = Key{};
    PutAside(h, *problem);
    h.stamp = Stamp{};
    struct stat now;
    if (::stat(h.path.c_str(), &now) == 0) return ERROR_ACCESS_DENIED;  // still there: leave it
    h.valid = true;
    return ERROR_SUCCESS;
  }
  h.stamp = StampOf(st);
  h.valid = true;
  return ERROR_SUCCESS;
}

// Runs on every call, so a changed environment moves the hive; a new path drops the tree and
// forces a reload.
void SetLocation(Hive& h) {
  std::string folder = RegistryFolder();
  std::string path = folder + "/" + h.fileName;
  if (path != h.path) {
    h.folder = folder;
    h.path = path;
    h.root = Key{};
    h.valid = false;
  }
}

// Brings the hive up to date with its file when the file changed since it was read.
LONG Sync(Hive& h) {
  SetLocation(h);
  struct stat st;
  Stamp now;
  if (::stat(h.path.c_str(), &st) == 0) now = StampOf(st);
  else if (errno != ENOENT && errno != ENOTDIR) return ERROR_ACCESS_DENIED;
  // Unchanged stamp: the loaded tree is current and no folder lock is taken.
  if (h.valid && now == h.stamp) return ERROR_SUCCESS;
  if (!now.exists) {
    h.root = Key{};
    h.stamp = Stamp{};
    h.valid = true;
    return ERROR_SUCCESS;
  }
  // A changed file is reloaded under the folder lock, as LoadLocked expects; if the folder can't
  // be opened the load runs without it.
  FolderLock lock(h.folder);
  return LoadLocked(h);
}

// Writes the whole hive to a temporary file in the same folder, flushes it and renames it over the
// hive, so readers see either the old or the new file. The new stamp is recorded so that this
// process's next Sync doesn't reload its own write.
LONG SaveLocked(Hive& h, int folderFd) {
  const std::string text = Serialize(h.root);
  std::string temp = h.folder + "/." + h.fileName + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return CodeOfErrno(errno);
  // The file gets owner-only read and write; short writes resume at `done` and EINTR retries.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // errno is kept from right after fsync; if close or rename fails later, their errno replaces it.
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), h.path.c_str()) == 0;
  if (!ok) {
    err = errno ? errno : err;
    ::unlink(temp.c_str());
    h.valid = false;  // the next call reloads what the file still holds
    return CodeOfErrno(err);
  }
  ::fsync(folderFd);
  struct stat st;
  // A failed stat after the rename marks the hive stale, so the next call reloads.
  if (::stat(h.path.c_str(), &st) == 0) h.stamp = StampOf(st);
  else h.valid = false;
  return ERROR_SUCCESS;
}

// Runs a change on the current state of the hive and saves it when `change` reports one.
LONG Mutate(Hive& h, const std::function<LONG(Key& root, bool& changed)>& change) {
  SetLocation(h);
  // Unlike reads, writes need the folder to exist; a failure with errno 0 still maps to
  // ERROR_CANTWRITE.
  if (!MakeFolders(h.folder)) return CodeOfErrno(errno ? errno : ENOTDIR);
  FolderLock lock(h.folder);
  if (!lock.ok()) return CodeOfErrno(errno);
  struct stat st;
  Stamp now;
  if (::stat(h.path.c_str(), &st) == 0) now = StampOf(st);
  // Rechecked under the lock because another process may have saved since this one's last Sync;
  // running the change on a stale tree would discard that save.
  if (!h.valid || !(now == h.stamp)) {
    if (LONG r = LoadLocked(h)) return r;
  }
  bool changed = false;
  LONG r = change(h.root, changed);
  // A failed or no-op change skips the save and leaves the file untouched.
  if (r != ERROR_SUCCESS || !changed) return r;
  return SaveLocked(h, lock.fd());
}

// The two predefined roots give their hive with an empty path; any other value must be a live
// handle, copied out so later changes to g_handles don't affect it.
LONG Resolve(HKEY key, Handle& out) {
  if (key == HKEY_CURRENT_USER) {
    out = {0, {}};
    return ERROR_SUCCESS;
  }
  if (key == HKEY_LOCAL_MACHINE) {
    out = {1, {}};
    return ERROR_SUCCESS;
  }
  auto it = g_handles.find(key);
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

// Skips numbers still open; loops only while the candidate is in use.
HKEY NewHandle(Handle h) {
  HKEY id;
  do {
    id = g_nextHandle++;
    if (g_nextHandle >= 0x80000000u) g_nextHandle = 0x100;
  } while (g_handles.count(id));
  g_handles.emplace(id, std::move(h));
  return id;
}

std::vector<std::string> FoldAll(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (const std::string& p : parts) out.push_back(Fold(p));
  return out;
}

}  // namespace

// Both the base and the full path must exist in the synced hive: a base gone from the file gives
// ERROR_KEY_DELETED, a missing subkey ERROR_FILE_NOT_FOUND. An empty subKey opens a new handle to
// the base itself.
LONG RegOpenKeyExA(HKEY key, std::string_view subKey, DWORD /*options*/, REGSAM /*desired*/, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  auto parts = SplitKeyPath(subKey);
  if (!parts) return ERROR_BAD_PATHNAME;
  Hive& h = g_hives[base.hive];
  if (LONG r = Sync(h)) return r;
  if (!FindKey(h.root, base.path)) return ERROR_KEY_DELETED;
  Handle opened = base;
  for (const std::string& p : FoldAll(*parts)) opened.path.push_back(p);
  if (!FindKey(h.root, opened.path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(std::move(opened));
  return ERROR_SUCCESS;
}

// Only when the full path is missing from the synced hive does it use Mutate, which walks the path
// again in the current file and creates each missing step with its given spelling. disposition
// tells whether this call added a key, so one made by another process in between counts as opened.
LONG RegCreateKeyExA(HKEY key, std::string_view subKey, DWORD /*reserved*/, std::string_view /*keyClass*/,
                     DWORD /*options*/, REGSAM /*desired*/, const void* /*security*/, HKEY* result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  auto parts = SplitKeyPath(subKey);
  if (!parts) return ERROR_BAD_PATHNAME;
  Hive& h = g_hives[base.hive];
  if (LONG r = Sync(h)) return r;
  Handle opened = base;
  for (const std::string& p : FoldAll(*parts)) opened.path.push_back(p);
  bool created = false;
  if (!FindKey(h.root, opened.path)) {
    LONG r = Mutate(h, [&](Key& root, bool& changed) {
      Key* k = FindKey(root, base.path);
      if (!k) return ERROR_KEY_DELETED;
      for (const std::string& part : *parts) {
        auto& slot = k->subkeys[Fold(part)];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = part;
          changed = true;
        }
        k = slot.get();
      }
      created = changed;
      return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
  } else if (!FindKey(h.root, base.path)) {
    return ERROR_KEY_DELETED;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(std::move(opened));
  return ERROR_SUCCESS;
}

// With size but no data it reports the byte count; with too small a buffer it sets the count and
// returns ERROR_MORE_DATA, so a 10-byte value with *size 8 leaves data untouched and sets *size to
// 10. Without size only the type is returned.
LONG RegQueryValueExA(HKEY key, std::string_view valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                      DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  Hive& h = g_hives[base.hive];
  if (LONG r = Sync(h)) return r;
  Key* k = FindKey(h.root, base.path);
  if (!k) return ERROR_KEY_DELETED;
  const Value* v = FindValue(*k, valueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  const DWORD needed = static_cast<DWORD>(v->data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, v->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies the caller's bytes first; null data with size 0 stores an empty value. The same type and
// bytes report no change, so the file is not rewritten.
LONG RegSetValueExA(HKEY key, std::string_view valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  return Mutate(g_hives[base.hive], [&](Key& root, bool& changed) {
    Key* k = FindKey(root, base.path);
    if (!k) return ERROR_KEY_DELETED;
    if (Value* v = FindValue(*k, valueName)) {
      if (v->type == type && v->data == bytes) return ERROR_SUCCESS;
      v->type = type;
      v->data = bytes;
    } else {
      k->values.push_back({std::string(valueName), type, bytes});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Deletes only a leaf: a key with subkeys is refused both in the synced view and again in the
// current file inside Mutate. An empty combined path names a hive root.
LONG RegDeleteKeyA(HKEY key, std::string_view subKey) {
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  auto parts = SplitKeyPath(subKey);
  if (!parts) return ERROR_BAD_PATHNAME;
  std::vector<std::string> path = base.path;
  for (const std::string& p : FoldAll(*parts)) path.push_back(p);
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
  Hive& h = g_hives[base.hive];
  if (LONG r = Sync(h)) return r;
  Key* target = FindKey(h.root, path);
  // Tells a missing target (base still present) from a vanished base.
  if (!target) return FindKey(h.root, base.path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
  return Mutate(h, [&](Key& root, bool& changed) {
    // path is nonempty here, so end() - 1 is valid; the parent is looked up in the reloaded tree,
    // which may differ from the one checked above.
    std::vector<std::string> parent(path.begin(), path.end() - 1);
    Key* p = FindKey(root, parent);
    if (!p) return ERROR_FILE_NOT_FOUND;
    auto it = p->subkeys.find(path.back());
    if (it == p->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    if (!it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
    p->subkeys.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Checks the synced hive first, then removes the value from the current file inside Mutate, where
// it may already be gone (ERROR_FILE_NOT_FOUND).
LONG RegDeleteValueA(HKEY key, std::string_view valueName) {
  Guard guard;
  Handle base;
  if (LONG r = Resolve(key, base)) return r;
  Hive& h = g_hives[base.hive];
  if (LONG r = Sync(h)) return r;
  Key* k = FindKey(h.root, base.path);
  if (!k) return ERROR_KEY_DELETED;
  if (!FindValue(*k, valueName)) return ERROR_FILE_NOT_FOUND;
  return Mutate(h, [&](Key& root, bool& changed) {
    Key* current = FindKey(root, base.path);
    if (!current) return ERROR_KEY_DELETED;
    const std::string folded = Fold(valueName);
    for (auto it = current->values.begin(); it != current->values.end(); ++it) {
      if (Fold(it->name) == folded) {
        current->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

// Roots aren't tracked and close without locking; closing any other handle twice gives
// ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  Guard guard;
  return g_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Replaces %NAME% with the variable's value; an unset or empty name keeps its text, and an
// unmatched % copies the rest as is. With X unset and HOME=/h, "%X%HOME%" keeps "%X", then the
// second % opens "%HOME%", giving "%X/h".
std::string ExpandEnvironmentStrings(std::string_view source) {
  std::string out;
  size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    size_t close = source.find('%', i + 1);
    if (close == std::string_view::npos) {
      out.append(source.substr(i));
      break;
    }
    std::string name(source.substr(i + 1, close - i - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else {
      // Not a variable: keep "%name" and let the closing "%" open the next name.
      out += '%';
      out += name;
      i = close;
    }
  }
  return out;
}

// Returns length plus one for the terminator whether or not it copied, so a call with null
// destination learns the size to allocate: "ab" returns 3.
DWORD ExpandEnvironmentStringsA(std::string_view source, char* destination, DWORD size) {
  // The text ends at its first NUL, as a C string does.
  source = source.substr(0, source.find('\0'));
  const std::string expanded = ExpandEnvironmentStrings(source);
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (destination && size >= needed) {
    std::memcpy(destination, expanded.c_str(), needed);
  }
  return needed;
}

// Updates the location as any call does, dropping a loaded tree if the folder moved; any other key
// gives an empty string.
std::string RegistryHivePath(HKEY root) {
  Guard guard;
  Hive* h = root == HKEY_CURRENT_USER ? &g_hives[0] : root == HKEY_LOCAL_MACHINE ? &g_hives[1] : nullptr;
  if (!h) return {};
  SetLocation(*h);
  return h->path;
}

}  // namespace win
