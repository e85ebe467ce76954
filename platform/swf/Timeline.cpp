/*
 * Builds movie and sprite timelines and streams a movie's tags through one long-lived deflate
 * compressor into a compressed SWF file. It also keeps the process-wide handle tables that name
 * movies, sprites, actions and related objects. Timeline keeps the display list and frame count,
 * and hands each control tag to Movie or Sprite. A Movie serializes each tag into its TagStream at
 * once. A Sprite collects its definitions and controls, and AddTo later replays them into a movie
 * with the ids rewritten. TagStream batches serialized bytes, holds tags whose data is still being
 * made until it arrives, and compresses them; WriteFile wraps what has been compressed so far into
 * a file without closing the live compressor.
 */
#include "platform/swf/Timeline.h"

#include "platform/runtime/Vb.h"
#include "platform/swf/Serializer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <unistd.h>
#include <unordered_map>
#include <variant>

namespace swf::internal {

// ---- Small helpers -------------------------------------------------------------------------

std::string MovieText(std::string_view text) {
  // Only the text before the first NUL is kept; the decode and re-encode round trip puts whatever
  // is left into the UTF-8 form the movie stores.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  return vb::EncodeUtf8(vb::DecodeUtf8(text));
}

void BadArgument(const std::string& description) {
  vb::Raise(vb::kInvalidProcedureCall, "ToFlash: " + description);
}

void LimitReached(const std::string& description) {
  vb::Raise(vb::kOverflow, "ToFlash: " + description);
}

// Valid depths are 1..kMaxDepth, for example 0 raises a bad-argument error and 16001 raises an
// overflow, so the cast to 16 bits never truncates.
uint16_t CheckDepth(int32_t depth) {
  if (depth < 1) BadArgument("depth " + std::to_string(depth) + " is not a depth (depths start at 1)");
  if (depth > kMaxDepth) {
    LimitReached("depth " + std::to_string(depth) + " is beyond the deepest depth " +
                 std::to_string(kMaxDepth));
  }
  return static_cast<uint16_t>(depth);
}

Twips PointsToTwips(int32_t points, const char* what) {
  if (points < -kMaxCoordinate || points > kMaxCoordinate) {
    LimitReached(std::string(what) + " " + std::to_string(points) + " is outside -" +
                 std::to_string(kMaxCoordinate) + ".." + std::to_string(kMaxCoordinate) +
                 " points");
  }
  return Twips::FromPoints(points);
}

// Red sits in the low byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
Rgba ColorFromVb(int32_t color, uint8_t alpha) {
  if (color < 0 || color > 0xFFFFFF) {
    BadArgument("colour " + std::to_string(color) + " is not an RGB value (0 to &HFFFFFF)");
  }
  return Rgba{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
              static_cast<uint8_t>(color >> 16), alpha};
}

// ---- Timeline ------------------------------------------------------------------------------

void Timeline::Place(int32_t character, uint16_t depth, std::optional<MatrixRecord> matrix,
                     std::optional<ColorTransform> cx, std::optional<std::string> name) {
  CheckPlaceable(character);
  PlaceObject2 p;
  p.depth = depth;
  // When the depth already shows an object, the tag carries both the move flag and a character, so
  // it replaces that object rather than adding a second one.
  p.move = occupied_[depth];  // with a character: replaces what the depth shows
  p.characterId = static_cast<uint16_t>(character);
  p.matrix = matrix;
  p.colorTransform = std::move(cx);
  p.name = std::move(name);
  // The character is passed along so a sprite can rewrite a provisional id when it is added to a
  // movie.
  AppendControl(std::move(p), character);
  occupied_[depth] = true;
}

void Timeline::Move(uint16_t depth, const MatrixRecord& matrix) {
  // Nothing is appended for an empty depth, so a move never creates an object.
  if (!occupied_[depth]) return;
  PlaceObject2 p;
  p.depth = depth;
  p.move = true;
  p.matrix = matrix;
  AppendControl(std::move(p));
}

void Timeline::Remove(uint16_t depth) {
  AppendControl(RemoveObject2{depth});
  occupied_[depth] = false;
}

void Timeline::EndFrame(const std::string& label) {
  // The limit is checked before anything is appended, so a refused call leaves the frame list
  // unchanged.
  if (frameCount_ >= kMaxFrames) {
    LimitReached("a movie or sprite can hold at most " + std::to_string(kMaxFrames) + " frames");
  }
  AppendControl(ShowFrame{});
  ++frameCount_;
  // The label goes after ShowFrame, so it names the frame that starts next.
  if (!label.empty()) AppendControl(FrameLabel{MovieText(label)});
}

// ---- TagStream -----------------------------------------------------------------------------

namespace {

// Compressed output is kept in chunks of at most 1 MiB, and serialized tags are passed to the
// compressor in batches of at least 256 KiB.
constexpr size_t kChunkSize = 1 << 20;
constexpr size_t kFeedSize = 256 << 10;

}  // namespace

struct TagStream::Impl {
  z_stream z{};
  std::deque<std::vector<uint8_t>> chunks;  // compressed output, kChunkSize each at most
  // A running checksum of every uncompressed tag byte fed so far; WriteFile combines it with the
  // checksum of the header and preamble.
  uLong adler = adler32(0, nullptr, 0);

  // Calls deflate repeatedly through a 64 KiB buffer and passes each piece of output to the sink.
  // With Z_FINISH it stops at the end of the stream. Otherwise it stops once all input is consumed
  // and deflate left part of the buffer unfilled, which means it had nothing more to emit.
  void Deflate(z_stream& s, const uint8_t* data, size_t size, int flush,
               const std::function<void(const uint8_t*, size_t)>& sink) {
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    uint8_t buffer[64 << 10];
    for (;;) {
      s.next_out = buffer;
      s.avail_out = sizeof buffer;
      const int rc = deflate(&s, flush);
      if (rc == Z_STREAM_ERROR) vb::Raise(vb::kOutOfMemory, "ToFlash: the compressor failed");
      sink(buffer, sizeof buffer - s.avail_out);
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (s.avail_in == 0 && s.avail_out != 0)) break;
    }
  }

  // Fills the last chunk before starting a new one: 1.5 MiB arriving while the last chunk holds
  // 0.9 MiB becomes 0.1 MiB in that chunk, then a full 1 MiB chunk, then a chunk of 0.4 MiB.
  void Keep(const uint8_t* data, size_t size) {
    while (size > 0) {
      if (chunks.empty() || chunks.back().size() == kChunkSize) {
        chunks.emplace_back();
        chunks.back().reserve(kChunkSize);
      }
      std::vector<uint8_t>& c = chunks.back();
      const size_t n = std::min(size, kChunkSize - c.size());
      c.insert(c.end(), data, data + n);
      data += n;
      size -= n;
    }
  }
};

TagStream::TagStream() : impl_(std::make_unique<Impl>()) {
  // Raw deflate: WriteFile puts the zlib header, the stored header block and the checksum
  // around it.
  if (deflateInit2(&impl_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    vb::Raise(vb::kOutOfMemory, "ToFlash: the compressor could not be started");
  }
  // Enough room for one feed batch plus the tag that pushes it over the limit, so most appends
  // don't reallocate.
  pending_.reserve(kFeedSize + 4096);
}

TagStream::~TagStream() { deflateEnd(&impl_->z); }

// The stored failure is cleared before rethrowing, so each failure is raised only once.
void TagStream::RaiseFailure() {
  if (!failure_) return;
  std::exception_ptr failure = failure_;
  failure_ = nullptr;
  std::rethrow_exception(failure);
}

void TagStream::Append(const Tag& tag) {
  // Held tags that are ready go in first, and any failure they cause is raised before this tag is
  // added.
  Release(false);
  RaiseFailure();
  // With nothing held, the tag goes straight to the batch. Otherwise it waits behind the newest
  // held tag, with its end offset recorded, so that it keeps its place in the order.
  if (held_.empty()) {
    WriteTag(pending_, tag);
    if (pending_.size() >= kFeedSize) FeedPending();
    return;
  }
  Held& last = held_.back();
  WriteTag(last.after, tag);
  last.ends.push_back(last.after.size());
}

void TagStream::AppendLater(std::shared_future<std::vector<uint8_t>> data,
                            std::function<Tag(const std::vector<uint8_t>&)> make) {
  Release(false);
  RaiseFailure();
  // The second Release makes this call block on the oldest held tag once more than eight are
  // waiting.
  held_.push_back(Held{std::move(data), std::move(make), {}, {}});
  Release(false);
}

// The bytes of one tag, fed in the same pieces as if it had been appended at once.
void TagStream::Take(const uint8_t* tag, size_t size) {
  pending_.insert(pending_.end(), tag, tag + size);
  if (pending_.size() >= kFeedSize) FeedPending();
}

void TagStream::Release(bool all) {
  // A few tags may wait; beyond that the stream waits for the oldest, so that the pictures
  // being made never pile up.
  constexpr size_t kMostHeld = 8;
  while (!held_.empty()) {
    Held& front = held_.front();
    const bool ready = front.data.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // Example: with nine tags held and the oldest not ready, it is popped anyway and data.get()
    // blocks until that data is there.
    if (!ready && !all && held_.size() <= kMostHeld) return;
    Held done = std::move(front);
    held_.pop_front();
    // A tag whose data failed is left out and the tags after it still go in; the failure is
    // raised by the call that found it, before that call adds anything.
    try {
      std::vector<uint8_t> tag;
      WriteTag(tag, done.make(done.data.get()));
      Take(tag.data(), tag.size());
    } catch (...) {
      // Only the first failure is kept; later ones are dropped, although their tags are also left
      // out.
      if (!failure_) failure_ = std::current_exception();
    }
    size_t start = 0;
    // Each tag that waited is fed on its own, as if it had been appended directly.
    for (size_t end : done.ends) {
      Take(done.after.data() + start, end - start);
      start = end;
    }
  }
}

void TagStream::FeedPending() {
  if (pending_.empty()) return;
  impl_->adler = adler32(impl_->adler, pending_.data(), static_cast<uInt>(pending_.size()));
  // size_ counts uncompressed tag bytes; WriteFile needs it for the file length and the checksum
  // combine.
  size_ += pending_.size();
  impl_->Deflate(impl_->z, pending_.data(), pending_.size(), Z_NO_FLUSH,
                 [this](const uint8_t* d, size_t n) { impl_->Keep(d, n); });
  pending_.clear();
}

// Counts only bytes the compressor has emitted; tags still pending or held are not included.
uint64_t TagStream::CompressedSize() const {
  uint64_t n = 0;
  for (const auto& c : impl_->chunks) n += c.size();
  return n;
}

void TagStream::WriteFile(const std::string& path, const std::vector<uint8_t>& header,
                          uint8_t version, const std::vector<uint8_t>& preamble) {
  // Every held tag is waited for and the batch is flushed, so the file holds every tag appended so
  // far.
  Release(true);
  RaiseFailure();
  FeedPending();
  const uint8_t endTag[2] = {0, 0};
  // The length field holds the uncompressed size: the 8-byte file head, the header, the preamble,
  // the tags and the 2-byte End tag.
  const uint64_t fileLength = 8 + header.size() + preamble.size() + size_ + sizeof endTag;
  if (fileLength > 0xFFFFFFFFu) LimitReached("the movie is larger than 4 GB");
  // A stored deflate block carries a 16-bit length, so the header has to fit in one block.
  if (header.size() > 0xFFFF) LimitReached("the movie header is too large");

  // Write next to the target and rename, so that a failure never leaves half a movie.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const int err = errno;
    // A missing directory maps to path-not-found; every other creation error is reported as
    // permission denied.
    vb::Raise(err == ENOENT ? vb::kPathNotFound : vb::kPermissionDenied,
              "ToFlash: can't create the movie file " + path + ": " + std::strerror(err));
  }
  FILE* file = fdopen(fd, "wb");
  bool ok = file != nullptr;
  // After the first failed write, put stops writing, and ok records the failure for the checks at
  // the end.
  auto put = [&](const uint8_t* d, size_t n) {
    if (ok && n > 0 && std::fwrite(d, 1, n, file) != n) ok = false;
  };

  uint8_t head[8] = {'C', 'W', 'S', version};
  // The length is written little-endian: 0x01020304 gives the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(fileLength >> (8 * i));
  put(head, sizeof head);
  const uint8_t zlibHeader[2] = {0x78, 0x9C};
  put(zlibHeader, 2);
  // The header as one stored, non-final deflate block.
  const uint16_t len = static_cast<uint16_t>(header.size());
  // A leading zero byte gives a non-final stored block, followed by LEN and its one's complement,
  // both little-endian. For a 300-byte header (0x012C) the bytes are 00 2C 01 D3 FE.
  const uint8_t stored[5] = {0x00, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                             static_cast<uint8_t>(~len), static_cast<uint8_t>(~len >> 8)};
  put(stored, sizeof stored);
  put(header.data(), header.size());
  // The preamble through a compressor of its own, ended on a byte boundary without a final
  // block (a sync flush): the tag stream's blocks follow it, and since they refer only to
  // their own bytes the two read as one stream.
  if (!preamble.empty()) {
    z_stream pre{};
    if (deflateInit2(&pre, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      // The stream exists only if fdopen worked; otherwise the raw descriptor is closed.
      if (file) std::fclose(file); else close(fd);
      unlink(temp.c_str());
      vb::Raise(vb::kOutOfMemory, "ToFlash: out of memory while writing " + path);
    }
    impl_->Deflate(pre, preamble.data(), preamble.size(), Z_SYNC_FLUSH, put);
    deflateEnd(&pre);
  }
  for (const auto& c : impl_->chunks) put(c.data(), c.size());

  // Finish a copy of the compressor, so the movie itself can take more tags afterwards.
  z_stream copy{};
  // Finishing the live stream would end it for good; a copy lets the End tag and the final block
  // be written while the movie keeps its compressor open.
  if (deflateCopy(&copy, &impl_->z) != Z_OK) {
    if (file) std::fclose(file); else close(fd);
    unlink(temp.c_str());
    vb::Raise(vb::kOutOfMemory, "ToFlash: out of memory while writing " + path);
  }
  impl_->Deflate(copy, endTag, sizeof endTag, Z_FINISH, put);
  deflateEnd(&copy);

  // The zlib checksum covers only the decompressed payload (header, preamble, tags, End tag), not
  // the 8-byte file head.
  uLong headerAdler = adler32(adler32(0, nullptr, 0), header.data(),
                              static_cast<uInt>(header.size()));
  if (!preamble.empty()) {
    headerAdler = adler32(headerAdler, preamble.data(), static_cast<uInt>(preamble.size()));
  }
  const uLong tagsAdler = adler32(impl_->adler, endTag, sizeof endTag);
  // The combine joins the header-and-preamble checksum with the checksum of the tags and End tag,
  // given the length of that second part.
  const uLong adler = adler32_combine(headerAdler, tagsAdler,
                                      static_cast<z_off_t>(size_ + sizeof endTag));
  // The trailer is big-endian, as zlib requires, unlike the file head's length.
  const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                              static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  put(trailer, sizeof trailer);

  int err = 0;
  if (!file) {
    err = errno;
    close(fd);
  } else {
    // When errno is zero, EIO is used so that a failed write is never taken for success.
    if (!ok || std::fflush(file) != 0) err = errno ? errno : EIO;
    if (std::fclose(file) != 0 && err == 0) err = errno;
  }
  // The rename happens only when everything was written and closed, so the target is either
  // replaced whole or left as it was.
  if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    // A full disk gets its own error; other write failures map to a file access error.
    vb::Raise(err == ENOSPC ? vb::kDiskFull : vb::kPathFileAccessError,
              "ToFlash: can't write the movie file " + path + ": " + std::strerror(err));
  }
}

// ---- Movie ---------------------------------------------------------------------------------

int32_t Movie::Define(const DefinitionFactory& make) {
  if (nextId_ > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  const int32_t id = nextId_;
  const int32_t last = nextId_ - 1;
  // The resolver accepts only ids already given out (1..id-1), so a definition can't refer to
  // itself or to a later character. If make raises, nextId_ is not advanced.
  Tag tag = make(static_cast<uint16_t>(id), [last](int32_t ref) -> uint16_t {
    if (ref < 1 || ref > last) BadArgument("character " + std::to_string(ref) + " is not defined in this movie");
    return static_cast<uint16_t>(ref);
  });
  stream_.Append(tag);
  ++nextId_;
  return id;
}

int32_t Movie::DefineLater(std::shared_future<std::vector<uint8_t>> data,
                           std::function<Tag(uint16_t id, const std::vector<uint8_t>&)> make) {
  if (nextId_ > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  const uint16_t id = static_cast<uint16_t>(nextId_);
  // The id is fixed now and captured in the callback; the tag is built later, when Release finds
  // the data.
  stream_.AppendLater(std::move(data), [id, make = std::move(make)](const std::vector<uint8_t>& bytes) {
    return make(id, bytes);
  });
  ++nextId_;
  return id;
}

int32_t Movie::DefineLate(std::function<Tag(uint16_t id)> make) {
  if (nextId_ > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  // The id is reserved at once; its definition is rebuilt from make on every LateDefinitions call,
  // so it reflects whatever was added up to that point.
  const uint16_t id = static_cast<uint16_t>(nextId_++);
  late_.emplace_back(id, std::move(make));
  return id;
}

std::vector<uint8_t> Movie::LateDefinitions() const {
  std::vector<uint8_t> out;
  for (const auto& [id, make] : late_) WriteTag(out, make(id));
  return out;
}

// Movie placements already carry real ids, so nothing needs rewriting later.
void Movie::AppendControl(Tag tag, int32_t /*character*/) { stream_.Append(tag); }

void Movie::CheckPlaceable(int32_t character) const {
  // Ids given out by DefineLater and DefineLate count as placeable too, since they are below
  // nextId_.
  if (character < 1 || character >= nextId_) {
    BadArgument("character " + std::to_string(character) + " is not defined in this movie");
  }
}

// ---- Sprite --------------------------------------------------------------------------------

namespace {

// Provisional ids start at 65536, above any movie id, and come from one counter for the whole
// process, so ids from different sprites never coincide.
constexpr int32_t kProvisionalBase = 0x10000;
int32_t gNextProvisional = kProvisionalBase;

}  // namespace

// The sprite's first definition in a fresh process gets 65536. The factory is only stored here and
// runs in AddTo.
int32_t Sprite::Define(const DefinitionFactory& make) {
  if (definitions_.size() >= static_cast<size_t>(kMaxCharacterId)) {
    LimitReached("a sprite can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  if (gNextProvisional == INT32_MAX) LimitReached("too many sprite characters in this process");
  const int32_t id = gNextProvisional++;
  definitions_.push_back(Definition{id, make});
  return id;
}

void Sprite::AppendControl(Tag tag, int32_t character) {
  controls_.push_back(Control{std::move(tag), character});
}

void Sprite::CheckPlaceable(int32_t character) const {
  // A provisional id is accepted only if this sprite gave it out. A real id is only checked to be
  // at least 1 here, and fully checked against the movie in AddTo.
  if (character >= kProvisionalBase) {
    for (const Definition& d : definitions_) {
      if (d.provisionalId == character) return;
    }
    BadArgument("character " + std::to_string(character) + " belongs to another sprite");
  }
  if (character < 1) BadArgument("character " + std::to_string(character) + " is not a character id");
}

int32_t Sprite::AddTo(Movie& movie) {
  // Check every placement first, so that a sprite that can't be added leaves the movie alone.
  for (const Control& c : controls_) {
    if (c.character > 0 && c.character < kProvisionalBase) movie.CheckPlaceable(c.character);
  }
  // Hooks are cleared after running, so they never run twice; they may define characters, which is
  // why the id budget is checked after them.
  for (const auto& hook : attachHooks) hook(movie);
  attachHooks.clear();
  // One id per definition plus one for the sprite: with LastCharacterId 65530, four definitions
  // fit exactly, and five would need 65536.
  const int32_t needed = static_cast<int32_t>(definitions_.size()) + 1;
  if (movie.LastCharacterId() + needed > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  std::map<int32_t, uint16_t> ids;
  // A provisional id maps only once its definition has been added, so a sprite definition can
  // refer only to earlier definitions of the same sprite.
  auto resolve = [&ids, &movie](int32_t ref) -> uint16_t {
    if (ref >= kProvisionalBase) {
      auto it = ids.find(ref);
      if (it == ids.end()) BadArgument("character " + std::to_string(ref) + " is not defined yet");
      return it->second;
    }
    movie.CheckPlaceable(ref);
    return static_cast<uint16_t>(ref);
  };
  for (const Definition& d : definitions_) {
    const int32_t id = movie.Define(
        [&](uint16_t newId, const CharacterResolver&) { return d.make(newId, resolve); });
    ids[d.provisionalId] = static_cast<uint16_t>(id);
  }
  DefineSprite sprite;
  sprite.frameCount = static_cast<uint16_t>(FrameCount());
  sprite.tags.reserve(controls_.size());
  for (Control& c : controls_) {
    // Only placements made by Place carry a character above zero, so the std::get finds a
    // PlaceObject2.
    if (c.character > 0) std::get<PlaceObject2>(c.tag).characterId = resolve(c.character);
    sprite.tags.push_back(std::move(c.tag));
  }
  // The tags have been moved into the DefineSprite, so the control list is emptied.
  controls_.clear();
  return movie.Define([&](uint16_t id, const CharacterResolver&) {
    sprite.id = id;
    return Tag(std::move(sprite));
  });
}

// ---- Handle tables -------------------------------------------------------------------------

namespace {

using Entry = std::variant<std::unique_ptr<Movie>, std::unique_ptr<Sprite>, ActionBytes,
                           ActionTag, FlyEffect, MatrixHandle>;

struct Tables {
  // Handles start at 1 and are never reused, so an old handle finds no entry.
  int32_t next = 1;
  std::unordered_map<int32_t, Entry> entries;
};

Tables& T() {
  static Tables t;
  return t;
}

int32_t Add(Entry e) {
  Tables& t = T();
  if (t.next == INT32_MAX) LimitReached("the process has used up its handles");
  const int32_t h = t.next++;
  t.entries.emplace(h, std::move(e));
  return h;
}

template <typename V>
V* Find(int32_t handle) {
  auto it = T().entries.find(handle);
  if (it == T().entries.end()) return nullptr;
  // Returns null both for an unknown handle and for a handle of another kind.
  return std::get_if<V>(&it->second);
}

// Declared noreturn because BadArgument always raises.
[[noreturn]] void NotA(const char* kind, int32_t handle) {
  BadArgument(std::to_string(handle) + " is not the handle of " + kind +
              " (never made, already used or deleted)");
}

}  // namespace

Movie& GetMovie(int32_t handle) {
  auto* m = Find<std::unique_ptr<Movie>>(handle);
  if (!m) NotA("an open movie", handle);
  return **m;
}

Sprite& GetSprite(int32_t handle) {
  auto* s = Find<std::unique_ptr<Sprite>>(handle);
  if (!s) NotA("a sprite being built", handle);
  return **s;
}

Timeline& GetTarget(int32_t handle) {
  // A movie is looked for first, then a sprite; a handle is only ever one of the two.
  if (auto* m = Find<std::unique_ptr<Movie>>(handle)) return **m;
  if (auto* s = Find<std::unique_ptr<Sprite>>(handle)) return **s;
  NotA("an open movie or sprite", handle);
}

bool IsTarget(int32_t handle) {
  return Find<std::unique_ptr<Movie>>(handle) != nullptr || Find<std::unique_ptr<Sprite>>(handle) != nullptr;
}

ActionTag& GetActionTag(int32_t handle) {
  auto* a = Find<ActionTag>(handle);
  if (!a) NotA("an action tag", handle);
  return *a;
}

FlyEffect& GetEffect(int32_t handle) {
  auto* e = Find<FlyEffect>(handle);
  if (!e) NotA("an effect", handle);
  return *e;
}

const MatrixRecord& GetMatrix(int32_t handle) {
  auto* m = Find<MatrixHandle>(handle);
  if (!m) NotA("a matrix", handle);
  return m->matrix;
}

int32_t NewMovie() { return Add(std::make_unique<Movie>()); }
int32_t NewSprite() { return Add(std::make_unique<Sprite>()); }
int32_t NewAction(ActionBytes action) { return Add(std::move(action)); }
int32_t NewActionTag(int32_t movie) { return Add(ActionTag{movie, {}}); }
int32_t NewEffect(FlyEffect effect) { return Add(std::move(effect)); }
int32_t NewMatrix(int32_t movie, const MatrixRecord& matrix) { return Add(MatrixHandle{movie, matrix}); }

// Shares the table counter, so numbers kept in other tables never collide with handles here.
int32_t NewHandleNumber() {
  Tables& t = T();
  if (t.next == INT32_MAX) LimitReached("the process has used up its handles");
  return t.next++;
}

ActionBytes TakeAction(int32_t handle) {
  auto* a = Find<ActionBytes>(handle);
  if (!a) NotA("an action", handle);
  ActionBytes out = std::move(*a);
  // After the move, the entry is erased so that the action can be taken only once.
  T().entries.erase(handle);
  return out;
}

void DropMovie(int32_t handle) {
  // Validates first, so a handle of another kind raises instead of being erased.
  GetMovie(handle);
  auto& entries = T().entries;
  for (auto it = entries.begin(); it != entries.end();) {
    int32_t owner = 0;
    if (auto* a = std::get_if<ActionTag>(&it->second)) owner = a->movie;
    if (auto* e = std::get_if<FlyEffect>(&it->second)) owner = e->movie;
    if (auto* m = std::get_if<MatrixHandle>(&it->second)) owner = m->movie;
    // Action tags, effects and matrices made for this movie are erased with it; erase returns the
    // next iterator, so the loop can erase while it walks.
    it = owner == handle ? entries.erase(it) : std::next(it);
  }
  entries.erase(handle);
}

void DropSprite(int32_t handle) {
  GetSprite(handle);
  T().entries.erase(handle);
}

void DropActionTag(int32_t handle) {
  // Each Drop checks the kind first, so a handle of a different kind is never erased by mistake.
  GetActionTag(handle);
  T().entries.erase(handle);
}

void DropEffect(int32_t handle) {
  GetEffect(handle);
  T().entries.erase(handle);
}

size_t LiveHandleCount() { return T().entries.size(); }

}  // namespace swf::internal
