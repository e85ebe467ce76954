#include "platform/ppt/pptx/Package.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace ppt::pptx {

std::string ResolvePart(const std::string& base, const std::string& target) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    auto slash = base.rfind('/');
    path = (slash == std::string::npos ? "" : base.substr(0, slash + 1)) + target;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

namespace {

// The length of a zip that ends with bytes after its end record (some programs and transfers
// add them): the end of the last end record whose comment fits in the file, or 0 for none.
size_t EndOfZip(const std::vector<uint8_t>& b) {
  if (b.size() < 22) return 0;
  for (size_t at = b.size() - 22 + 1; at-- > 0 && b.size() - at <= 22 + 65535 + 4096;) {
    if (b[at] != 'P' || b[at + 1] != 'K' || b[at + 2] != 5 || b[at + 3] != 6) continue;
    size_t end = at + 22 + (b[at + 20] | (b[at + 21] << 8));
    if (end <= b.size()) return end;
  }
  return 0;
}

}  // namespace

Package::Package(const std::string& fileName) {
  int err = 0;
  zip_ = zip_open(fileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (zip_) return;
  zip_error_t e;
  zip_error_init_with_code(&e, err);
  std::string why = zip_error_strerror(&e);
  zip_error_fini(&e);
  // Bytes after the end record: read the zip without them.
  if (err == ZIP_ER_INCONS || err == ZIP_ER_NOZIP) {
    if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
      std::vector<uint8_t> bytes;
      uint8_t chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMaxTotal)
        bytes.insert(bytes.end(), chunk, chunk + n);
      std::fclose(f);
      size_t end = EndOfZip(bytes);
      if (end > 0 && end < bytes.size()) {
        bytes.resize(end);
        bytes_ = std::move(bytes);
        zip_error_t se;
        zip_error_init(&se);
        zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &se);
        if (src) {
          zip_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &se);
          if (!zip_) zip_source_free(src);
        }
        zip_error_fini(&se);
        if (zip_) return;
      }
    }
  }
  throw std::runtime_error("the zip is damaged (" + why + ")");
}

Package::~Package() {
  if (zip_) zip_discard(zip_);
}

bool Package::Has(const std::string& part) const { return zip_name_locate(zip_, part.c_str(), 0) >= 0; }

std::vector<uint8_t> Package::Read(const std::string& part, uint64_t cap) {
  zip_int64_t index = zip_name_locate(zip_, part.c_str(), 0);
  if (index < 0) throw std::runtime_error("the part \"" + part + "\" is missing");
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) throw std::runtime_error("the part \"" + part + "\" can't be opened (" + zip_strerror(zip_) + ")");
  // The sizes in the zip's directory are not trusted: read in pieces up to the cap, room made
  // for the size the directory tells, within the cap.
  std::vector<uint8_t> out;
  zip_stat_t st;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
    out.reserve(static_cast<size_t>(std::min<uint64_t>({st.size, cap, kMaxTotal - std::min(total_, kMaxTotal)}) + 1));
  uint8_t buf[65536];
  for (;;) {
    zip_int64_t got = zip_fread(f, buf, sizeof buf);
    if (got < 0) {
      zip_fclose(f);
      throw std::runtime_error("the part \"" + part + "\" is damaged");
    }
    if (got == 0) break;
    out.insert(out.end(), buf, buf + got);
    if (out.size() > cap || total_ + out.size() > kMaxTotal) {
      zip_fclose(f);
      throw std::runtime_error("the part \"" + part + "\" is too large");
    }
  }
  if (zip_fclose(f) != 0) throw std::runtime_error("the part \"" + part + "\" is damaged");
  total_ += out.size();
  return out;
}

std::shared_ptr<pugi::xml_document> Package::Xml(const std::string& part) {
  auto bytes = Read(part, kMaxXml);
  auto doc = std::make_shared<pugi::xml_document>();
  // A run of only blanks (<a:t> </a:t>) is text: keep whitespace that is an element's only content.
  auto r = doc->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                            pugi::encoding_auto);
  if (!r) throw std::runtime_error("the part \"" + part + "\" is not well-formed XML (" + r.description() + ")");
  return doc;
}

const Relationships& Package::Rels(const std::string& part) {
  auto it = rels_.find(part);
  if (it != rels_.end()) return it->second;
  Relationships rels;
  auto slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  std::string relsPart = dir + "_rels/" + name + ".rels";
  if (Has(relsPart)) {
    auto doc = Xml(relsPart);
    for (auto r : doc->document_element().children()) {
      if (std::string(r.name()).find("Relationship") == std::string::npos) continue;
      Relationship rel;
      std::string type = r.attribute("Type").as_string();
      rel.type = type.substr(type.rfind('/') + 1);
      rel.external = std::string(r.attribute("TargetMode").as_string()) == "External";
      std::string target = r.attribute("Target").as_string();
      rel.target = rel.external ? target : ResolvePart(part, target);
      rels[r.attribute("Id").as_string()] = rel;
    }
  }
  return rels_[part] = std::move(rels);
}

std::shared_ptr<const std::vector<uint8_t>> Package::Media(const std::string& part) {
  auto it = media_.find(part);
  if (it != media_.end()) return it->second;
  auto data = std::make_shared<const std::vector<uint8_t>>(Read(part, kMaxMedia));
  return media_[part] = data;
}

}  // namespace ppt::pptx
