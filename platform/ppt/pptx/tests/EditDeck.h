// Copies of fixture decks with one part changed, removed or made of a file, for the tests of
// the importer and of conversions.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pptx_test {

// Copies the deck `from` to `to` with `part` given to `change`: what it returns becomes the
// part, an empty text removes it.
inline void EditPart(const std::string& from, const std::string& to, const std::string& part,
                     const std::function<std::string(const std::string&)>& change) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open(to.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  zip_int64_t i = zip_name_locate(z, part.c_str(), 0);
  ASSERT_GE(i, 0) << part;
  std::string old;
  if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) {
    char buf[65536];
    for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;) old.append(buf, static_cast<size_t>(got));
    zip_fclose(f);
  }
  // The new text lives until the archive is written.
  const std::string text = change(old);
  if (text.empty()) {
    zip_delete(z, static_cast<zip_uint64_t>(i));
  } else {
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(i), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A copy of the deck with `part` made of the file `from`, deflated at `level`.
inline void ReplaceEntry(const std::string& deck, const std::string& to, const std::string& part, const std::string& from,
                  int level) {
  std::filesystem::copy_file(deck, to, std::filesystem::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open(to.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  zip_int64_t i = zip_name_locate(z, part.c_str(), 0);
  ASSERT_GE(i, 0) << part;
  zip_source_t* src = zip_source_file(z, from.c_str(), 0, -1);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(i), src, 0), 0);
  ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// A file of `size` bytes, zeros past `head` written without taking room on disk.
inline void SparseFile(const std::string& path, const std::vector<uint8_t>& head, uint64_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::filesystem::resize_file(path, size);
}

// The header of a 16-bit stereo WAV of `frames` frames at 44.1 kHz.
inline std::vector<uint8_t> WavHeader(uint32_t frames) {
  const uint32_t data = frames * 4;
  std::vector<uint8_t> h(44);
  auto u32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) h[at + k] = static_cast<uint8_t>(v >> (8 * k)); };
  auto u16 = [&](size_t at, uint32_t v) { for (int k = 0; k < 2; ++k) h[at + k] = static_cast<uint8_t>(v >> (8 * k)); };
  std::memcpy(&h[0], "RIFF", 4), u32(4, 36 + data), std::memcpy(&h[8], "WAVEfmt ", 8);
  u32(16, 16), u16(20, 1), u16(22, 2), u32(24, 44100), u32(28, 44100 * 4), u16(32, 4), u16(34, 16);
  std::memcpy(&h[36], "data", 4), u32(40, data);
  return h;
}

// Sets a little-endian 32-bit field of `part`'s local header (at `local`) and of its directory
// entry (at `central`), each to what `change` makes of it: a zip whose directory lies about it.
inline void PatchEntry(const std::string& path, const std::string& part, size_t local, size_t central,
                const std::function<uint32_t(uint32_t)>& change) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  in.close();
  auto patch = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + k])) << (8 * k);
    v = change(v);
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
  };
  int found = 0;
  for (size_t at = 0; (at = b.find("PK", at)) != std::string::npos; ++at) {
    const bool isLocal = b.compare(at, 4, std::string("PK\3\4", 4)) == 0, isCentral = b.compare(at, 4, "PK\1\2") == 0;
    const size_t nameAt = at + (isLocal ? 30 : 46);
    if ((isLocal || isCentral) && b.compare(nameAt, part.size(), part) == 0) {
      patch(at + (isLocal ? local : central));
      ++found;
    }
  }
  ASSERT_EQ(found, 2) << part;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
}

}  // namespace pptx_test
