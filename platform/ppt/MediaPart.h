// A media part of a deck: a picture's, a sound's or a movie's bytes, known by where they are
// (an entry of the deck's zip, or bytes made in memory), inflated only by whoever needs them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zip;

namespace ppt::detail {

// Which file a path names, and the state it was in: a file replaced, rewritten or cut short
// since has another.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
  // The file `path` names now; false when there is none.
  static bool Of(const std::string& path, FileIdentity& out);
};

// A zip opened for reading, shared by the package that parses it and by the media parts it
// holds. It keeps its file open: a part stays readable when the file is replaced or removed
// (a file cut short or rewritten in place is found damaged when a part is read). One reader at
// a time (Lock), each read a short one.
class Archive {
 public:
  // Raises std::runtime_error "the zip is damaged (...)". A zip followed by bytes after its end
  // record is read without them.
  static std::shared_ptr<Archive> Open(const std::string& fileName);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  zip* Zip() const { return zip_; }
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
  const std::string& FileName() const { return fileName_; }
  // The file's absolute path when it was opened, and what it was then.
  const std::string& Path() const { return path_; }
  const FileIdentity& Identity() const { return identity_; }

 private:
  Archive() = default;
  zip* zip_ = nullptr;
  std::string fileName_, path_;
  FileIdentity identity_;
  mutable std::mutex mutex_;
};

class MediaPart : public std::enable_shared_from_this<MediaPart> {
 public:
  // The most bytes one part is inflated to at once (what the picture readers take); a sound is
  // read in chunks (Open), whatever its size.
  static constexpr uint64_t kMaxBytes = uint64_t{512} << 20;

  // Bytes made in memory (a picture added or pasted, a file added by its path).
  static std::shared_ptr<const MediaPart> Of(std::vector<uint8_t> bytes);
  static std::shared_ptr<const MediaPart> Of(std::shared_ptr<const std::vector<uint8_t>> bytes);
  // The entry `index` of an archive, called `name`; raises std::runtime_error when the entry
  // can't be told.
  static std::shared_ptr<const MediaPart> InArchive(std::shared_ptr<Archive> archive, uint64_t index, std::string name);

  MediaPart(const MediaPart&) = delete;
  MediaPart& operator=(const MediaPart&) = delete;

  // The bytes, inflated on the calling thread when nobody holds them. A damaged entry (its CRC
  // wrong, shorter or longer than its directory says, its deflate ending early, a ratio no
  // deflate makes) raises std::runtime_error "the part \"...\" is damaged", one past kMaxBytes
  // "the part \"...\" is too large".
  std::shared_ptr<const std::vector<uint8_t>> Bytes() const;
  // The first n bytes (fewer when the part is shorter), without inflating the rest.
  std::vector<uint8_t> Head(size_t n) const;
  uint64_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // The package part name; "" for bytes made in memory.
  const std::string& Name() const { return name_; }
  // The content's key: the same content has the same key, wherever it is (its size and CRC).
  const std::string& Key() const { return key_; }

  // The bytes in chunks: Read fills up to n bytes and gives how many, 0 at the end; a damaged
  // entry raises as Bytes does, at the chunk where it is found.
  class Reader {
   public:
    virtual ~Reader() = default;
    virtual size_t Read(uint8_t* out, size_t n) = 0;
  };
  std::unique_ptr<Reader> Open() const;

  // The entry the part is, for a save that copies it as stored; null for bytes in memory.
  const std::shared_ptr<Archive>& StoredIn() const { return archive_; }
  uint64_t Index() const { return index_; }
  bool Stored() const { return method_ == 0; }  // kept as it is, not compressed
  uint64_t CompressedSize() const { return compressed_; }
  uint32_t Crc() const { return crc_; }
  int32_t Method() const { return method_; }
  // What tells one content apart from another where it is held: the bytes in memory (shared
  // by the parts made of them), else the part.
  const void* Identity() const { return held_ ? static_cast<const void*>(held_.get()) : this; }

  // The bytes inflated from entries so far, by all readers (a probe for tests).
  static uint64_t BytesInflated();

 private:
  MediaPart() = default;
  std::string name_, key_;
  uint64_t size_ = 0, compressed_ = 0;
  uint32_t crc_ = 0;
  int32_t method_ = 0;
  std::shared_ptr<Archive> archive_;
  uint64_t index_ = 0;
  std::shared_ptr<const std::vector<uint8_t>> held_;  // bytes made in memory
  mutable std::mutex mutex_;
  mutable std::weak_ptr<const std::vector<uint8_t>> inflated_;
  friend class EntryReader;
};

}  // namespace ppt::detail
