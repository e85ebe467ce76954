// Copies of fixture decks with one part changed or removed, for the importer's tests.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace pptx_test
