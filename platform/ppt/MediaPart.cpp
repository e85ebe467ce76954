/*
 * Reads media parts out of a deck's zip without holding the whole archive in memory. Archive opens
 * the zip once, retrying with a shortened length when bytes follow the end record, and every
 * libzip call on it goes through its lock. A MediaPart records an entry's directory facts (sizes,
 * CRC, method) or wraps bytes made in memory, and Bytes, Head and Open read it through an
 * EntryReader. That reader takes compressed chunks under the lock, inflates them outside it and
 * checks length and CRC against the directory, while inflated bytes are cached only weakly.
 */
#include "platform/ppt/MediaPart.h"

#include "platform/ppt/Internal.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

namespace ppt::detail {
namespace {

// Output of every EntryReader in the process, added in Count and read by BytesInflated; atomic so
// readers on different threads can add to it.
std::atomic<uint64_t> inflated{0};

// The length of a zip that ends with bytes after its end record (some programs and transfers
// add them), from the file's last bytes `tail`: the end, within the tail, of the last end record
// whose comment fits, or 0 for none.
size_t EndOfZip(const std::vector<uint8_t>& b) {
  // An end record is at least 22 bytes: signature, fixed fields, and a two-byte comment length at
  // offsets 20 and 21.
  if (b.size() < 22) return 0;
  // Scans backwards from the last place a record could start, and no further back than a record
  // with the longest comment (65535) plus 4096 trailing bytes.
  for (size_t at = b.size() - 22 + 1; at-- > 0 && b.size() - at <= 22 + 65535 + 4096;) {
    if (b[at] != 'P' || b[at + 1] != 'K' || b[at + 2] != 5 || b[at + 3] != 6) continue;
    // The record ends after its 22 fixed bytes and its comment: a record at 100 with comment
    // length 10 ends at 132.
    size_t end = at + 22 + (b[at + 20] | (b[at + 21] << 8));
    // A comment that would run past the tail marks a false match inside later bytes, so the scan
    // goes on backwards.
    if (end <= b.size()) return end;
  }
  return 0;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds in one count, so a rewrite within the same second still changes the
  // identity.
  id.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// The zip in the first `length` bytes of the file (-1: all of it), or nothing and why; what
// the file opened was in `identity`.
zip* OpenZip(const std::string& fileName, zip_int64_t length, int& code, std::string& why, FileIdentity& identity) {
  FILE* f = std::fopen(fileName.c_str(), "rbe");
  if (!f) {
    code = ZIP_ER_OPEN;
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Taken from the descriptor just opened, not the path, so it describes the file this zip
  // actually reads.
  if (::fstat(fileno(f), &st) == 0) identity = IdentityOf(st);
  zip_error_t e;
  zip_error_init(&e);
  zip* z = nullptr;
  // A length of -1 reads to the end of the file; a smaller one makes libzip treat the file as
  // ending there. Once the source exists it owns f, so f is closed here only when creating the
  // source failed.
  if (zip_source_t* src = zip_source_filep_create(f, 0, length, &e)) {
    // ZIP_CHECKCONS rejects a zip whose directory and end record disagree, which is how trailing
    // bytes surface for Archive::Open to retry.
    z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &e);
    if (!z) zip_source_free(src);
  } else {
    std::fclose(f);
  }
  if (!z) {
    code = zip_error_code_zip(&e);
    why = zip_error_strerror(&e);
  }
  zip_error_fini(&e);
  return z;
}

[[noreturn]] void Damaged(const std::string& name) { throw std::runtime_error("the part \"" + name + "\" is damaged"); }

std::string KeyOf(uint64_t size, uint32_t crc) {
  char buf[40];
  // Size in hex, a colon, then the CRC as eight hex digits: 255 bytes with CRC 0x1a give
  // "ff:0000001a".
  std::snprintf(buf, sizeof buf, "%llx:%08x", static_cast<unsigned long long>(size), crc);
  return buf;
}

// The most a deflate stream inflates to for its compressed length (a stream of one repeated
// byte comes close): past it the directory lies, as a zip bomb's does.
uint64_t MostInflated(uint64_t compressed) { return compressed * 1032 + 4096; }

}  // namespace

bool FileIdentity::Of(const std::string& path, FileIdentity& out) {
  struct stat st {};
  // Follows the path as it is now, so comparing with Archive::Identity tells whether the file
  // changed since it was opened.
  if (::stat(path.c_str(), &st) != 0) return false;
  out = IdentityOf(st);
  return true;
}

// ---- Archive --------------------------------------------------------------------------------

std::shared_ptr<Archive> Archive::Open(const std::string& fileName) {
  std::shared_ptr<Archive> a(new Archive());
  a->fileName_ = fileName;
  std::error_code ec;
  a->path_ = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  // When the absolute path can't be made, the name as given is kept.
  if (ec) a->path_ = fileName;
  int code = 0;
  std::string why;
  a->zip_ = OpenZip(fileName, -1, code, why, a->identity_);
  if (a->zip_) return a;
  // Bytes after the end record: the zip read without them.
  if (code == ZIP_ER_INCONS || code == ZIP_ER_NOZIP) {
    if (FILE* f = std::fopen(fileName.c_str(), "rbe")) {
      std::vector<uint8_t> tail;
      long size = -1;
      if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
      // The tail covers EndOfZip's scan window plus one more record length, starting at 0 for a
      // small file.
      const long from = std::max(0L, size - long{22 + 65535 + 4096 + 22});
      if (size > 0 && std::fseek(f, from, SEEK_SET) == 0) {
        tail.resize(static_cast<size_t>(size - from));
        tail.resize(std::fread(tail.data(), 1, tail.size(), f));
      }
      std::fclose(f);
      const size_t end = EndOfZip(tail);
      // An end equal to the tail's size means nothing follows the record, so a second open would
      // fail the same way.
      if (end > 0 && end < tail.size()) {
        int ignored = 0;
        std::string unused;
        // The zip's length is the tail's offset in the file plus the record's end within the tail;
        // the first failure's reason is kept for the raise.
        a->zip_ = OpenZip(fileName, static_cast<zip_int64_t>(from) + static_cast<zip_int64_t>(end), ignored, unused,
                          a->identity_);
        if (a->zip_) return a;
      }
    }
  }
  throw std::runtime_error("the zip is damaged (" + why + ")");
}

Archive::~Archive() {
  if (zip_) zip_discard(zip_);
}

// ---- reading an entry -----------------------------------------------------------------------

// An entry read in chunks: its compressed bytes taken under the archive's lock, a chunk at a
// time, and inflated outside it; its length and CRC checked against the directory's.
class EntryReader final : public MediaPart::Reader {
 public:
  EntryReader(const MediaPart& part, size_t chunk, std::shared_ptr<const MediaPart> keep = nullptr)
      : part_(part), keep_(std::move(keep)), chunk_(chunk) {
    // Checked before anything is read: 1000 compressed bytes may claim at most 1,036,096 inflated
    // ones.
    if (part.method_ == ZIP_CM_DEFLATE && part.size_ > MostInflated(part.compressed_)) Damaged(part.name_);
    // Stored and deflated entries are read raw, inflated and CRC-checked here; other methods are
    // left to libzip to decompress.
    raw_ = part.method_ == ZIP_CM_DEFLATE || part.method_ == ZIP_CM_STORE;
    if (raw_ && part.method_ == ZIP_CM_STORE && part.compressed_ != part.size_) Damaged(part.name_);
    {
      // The lock covers only the libzip call, so other parts of the archive can be read between
      // chunks.
      auto lock = part.archive_->Lock();
      file_ = zip_fopen_index(part.archive_->Zip(), part.index_, raw_ ? ZIP_FL_COMPRESSED : 0);
    }
    if (!file_) Damaged(part.name_);
    if (part.method_ == ZIP_CM_DEFLATE) {
      std::memset(&z_, 0, sizeof z_);
      // Negative window bits select raw deflate without zlib header or trailer, as zip entries
      // hold it.
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
        // A throwing constructor gets no destructor call, so the entry is closed here.
        Close();
        throw std::bad_alloc();
      }
      inflating_ = true;
    }
    crc_ = crc32(0, nullptr, 0);
  }
  ~EntryReader() override { Close(); }

  size_t Read(uint8_t* out, size_t n) override {
    if (n == 0 || done_) return 0;
    size_t made = 0;
    if (!inflating_) {
      // Asking for one byte more than remains lets an over-long entry show: that byte pushes the
      // counts past the directory's and Take or Count raises. An empty read runs Finish's checks.
      made = Take(out, static_cast<size_t>(std::min<uint64_t>(n, part_.size_ - produced_ + 1)));
      if (made == 0) Finish();
    } else {
      z_.next_out = out;
      // avail_out is a 32-bit count, so one call is capped at 1 GiB.
      z_.avail_out = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
      while (z_.avail_out > 0 && !done_) {
        if (z_.avail_in == 0 && !inputEnded_) {
          in_.resize(chunk_);
          const size_t got = Take(in_.data(), in_.size());
          // Input marked ended; inflate still runs to drain what it holds.
          if (got == 0) inputEnded_ = true;
          z_.next_in = in_.data();
          z_.avail_in = static_cast<uInt>(got);
        }
        const uInt before = z_.avail_out;
        const int r = inflate(&z_, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
          made = static_cast<size_t>(z_.next_out - out);
          Count(out, made);
          Finish();
          return made;
        }
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR) Damaged(part_.name_);
        // The compressed bytes ended before the stream did.
        if (r == Z_BUF_ERROR && inputEnded_ && z_.avail_in == 0 && z_.avail_out == before) Damaged(part_.name_);
        // When no output came, the loop takes more input.
        if (z_.avail_out != before) break;  // a chunk made: given back at once
      }
      made = static_cast<size_t>(z_.next_out - out);
    }
    Count(out, made);
    return made;
  }

 private:
  // Up to n compressed (or, for a method of its own, inflated) bytes; 0 at the end.
  size_t Take(uint8_t* out, size_t n) {
    zip_int64_t got;
    {
      auto lock = part_.archive_->Lock();
      got = zip_fread(file_, out, n);
    }
    if (got < 0) Damaged(part_.name_);
    if (raw_) taken_ += static_cast<uint64_t>(got);
    // More raw bytes than the directory's compressed size means the entry doesn't end where the
    // directory says.
    if (raw_ && taken_ > part_.compressed_) Damaged(part_.name_);
    return static_cast<size_t>(got);
  }
  void Count(const uint8_t* out, size_t made) {
    produced_ += made;
    inflated += made;
    // Output past the directory's size raises before Read returns it.
    if (produced_ > part_.size_) Damaged(part_.name_);
    if (raw_) crc_ = crc32_z(crc_, out, made);
  }
  void Finish() {
    done_ = true;
    // Runs once, at the end of input.
    if (produced_ != part_.size_ || (raw_ && crc_ != part_.crc_)) Damaged(part_.name_);
  }
  void Close() {
    if (inflating_) inflateEnd(&z_);
    inflating_ = false;
    if (file_) {
      auto lock = part_.archive_->Lock();
      zip_fclose(file_);
    }
    file_ = nullptr;
  }

  // Referenced, not owned: Bytes and Head use the reader within their own call, and Open sets
  // keep_ so the part outlives the reader it hands out.
  const MediaPart& part_;
  const std::shared_ptr<const MediaPart> keep_;  // a reader's own hold of its part
  const size_t chunk_;
  zip_file_t* file_ = nullptr;
  bool raw_ = false, inflating_ = false, inputEnded_ = false, done_ = false;
  z_stream z_;
  std::vector<uint8_t> in_;
  uint64_t produced_ = 0, taken_ = 0;
  uLong crc_ = 0;
};

// ---- MediaPart ------------------------------------------------------------------------------

std::shared_ptr<const MediaPart> MediaPart::Of(std::vector<uint8_t> bytes) {
  return Of(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

std::shared_ptr<const MediaPart> MediaPart::Of(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (!bytes) bytes = std::make_shared<const std::vector<uint8_t>>();
  std::shared_ptr<MediaPart> p(new MediaPart());
  // Bytes in memory count as stored: both sizes equal and method 0.
  p->size_ = p->compressed_ = bytes->size();
  // The same CRC as an entry's, so equal content gives equal keys.
  p->crc_ = static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), bytes->data(), bytes->size()));
  p->key_ = KeyOf(p->size_, p->crc_);
  p->held_ = std::move(bytes);
  return p;
}

std::shared_ptr<const MediaPart> MediaPart::InArchive(std::shared_ptr<Archive> archive, uint64_t index, std::string name) {
  zip_stat_t st;
  zip_stat_init(&st);
  {
    auto lock = archive->Lock();
    if (zip_stat_index(archive->Zip(), index, 0, &st) != 0) Damaged(name);
  }
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  // All four values are needed to read and check the entry later.
  if ((st.valid & kNeeded) != kNeeded) Damaged(name);
  std::shared_ptr<MediaPart> p(new MediaPart());
  p->name_ = std::move(name);
  p->size_ = st.size;
  p->compressed_ = st.comp_size;
  p->crc_ = st.crc;
  p->method_ = st.comp_method;
  p->key_ = KeyOf(p->size_, p->crc_);
  p->archive_ = std::move(archive);
  p->index_ = index;
  return p;
}

std::shared_ptr<const std::vector<uint8_t>> MediaPart::Bytes() const {
  if (held_) return held_;
  // Held across the inflation, so concurrent callers inflate once and later ones take the cached
  // copy.
  std::lock_guard<std::mutex> lock(mutex_);
  // Weak: the bytes are reused while any caller holds them and freed when the last lets go.
  if (auto kept = inflated_.lock()) return kept;
  if (size_ > kMaxBytes) throw std::runtime_error("the part \"" + name_ + "\" is too large");
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size_));
  EntryReader reader(*this, 1u << 20);
  size_t at = 0;
  while (at < bytes->size()) {
    const size_t got = reader.Read(bytes->data() + at, bytes->size() - at);
    if (got == 0) Damaged(name_);  // shorter than the directory says
    at += got;
  }
  uint8_t past;
  // The buffer is full, so this read either reaches the end, which runs the reader's final length
  // and CRC check, or finds an extra byte.
  if (reader.Read(&past, 1) != 0) Damaged(name_);  // longer (raises before)
  std::shared_ptr<const std::vector<uint8_t>> out = std::move(bytes);
  // Only a complete, checked copy is cached.
  inflated_ = out;
  return out;
}

std::vector<uint8_t> MediaPart::Head(size_t n) const {
  // A 10-byte part asked for 4096 gives 10.
  n = static_cast<size_t>(std::min<uint64_t>(n, size_));
  if (held_) return {held_->begin(), held_->begin() + static_cast<ptrdiff_t>(n)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto kept = inflated_.lock()) return {kept->begin(), kept->begin() + static_cast<ptrdiff_t>(n)};
  }
  std::vector<uint8_t> head(n);
  // Only the first n bytes are inflated, so the entry's length and CRC are checked only by a full
  // read.
  EntryReader reader(*this, std::max<size_t>(n, 4096));
  size_t at = 0;
  while (at < n) {
    const size_t got = reader.Read(head.data() + at, n - at);
    if (got == 0) Damaged(name_);
    at += got;
  }
  return head;
}

namespace {

class HeldReader final : public MediaPart::Reader {
 public:
  explicit HeldReader(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(uint8_t* out, size_t n) override {
    // at_ never passes the size, so the subtraction can't wrap.
    n = std::min(n, bytes_->size() - at_);
    if (n > 0) std::memcpy(out, bytes_->data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<MediaPart::Reader> MediaPart::Open() const {
  if (held_) return std::make_unique<HeldReader>(held_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto kept = inflated_.lock()) return std::make_unique<HeldReader>(kept);
  }
  // shared_from_this gives the reader its own hold of the part.
  return std::make_unique<EntryReader>(*this, 1u << 20, shared_from_this());
}

uint64_t MediaPart::BytesInflated() { return inflated; }

}  // namespace ppt::detail

// ---- the model's reads of parts -------------------------------------------------------------

namespace ppt::detail {

std::string SniffPictureFormat(const Media& part) {
  if (!part) return "";
  try {
    // 4096 matches the window SniffPictureFormat searches for an svg element.
    return SniffPictureFormat(part->Head(4096));
  } catch (const std::runtime_error&) {
    return "";
  }
}

int32_t SniffSoundType(const Media& part, const std::string& name) {
  if (!part) return ppSoundNone;
  try {
    // 16 bytes cover the 12 the WAV test reads.
    return SniffSoundType(part->Head(16), name);
  } catch (const std::runtime_error&) {
    return ppSoundNone;
  }
}

std::shared_ptr<const std::vector<uint8_t>> BytesOf(const Media& part) {
  if (!part) return std::make_shared<const std::vector<uint8_t>>();
  try {
    return part->Bytes();
  } catch (const std::runtime_error& e) {
    // A damaged or too large part becomes an invalid-request error carrying the reason.
    RaiseRequest(std::string("The picture or sound can't be read: ") + e.what() + ".");
  }
}

}  // namespace ppt::detail
