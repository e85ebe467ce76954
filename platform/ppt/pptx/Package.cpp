/*
 * Opens the package's zip archive and hands out its parts: presence checks, capped byte reads,
 * parsed XML, relationship maps per part and media entries. Each zip call is made under the
 * archive's lock. Xml reads through Read with the kMaxXml cap, and Read keeps the running total_
 * that holds all successful reads of one package within kMaxTotal. Rels and Media cache by part
 * name, so a second request returns the same map or the same media object, and Rels resolves
 * internal targets with ResolvePart against the part owning the relationships.
 */
#include "platform/ppt/pptx/Package.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace ppt::pptx {

// A target starting with "/" is taken from the package root; any other is appended to the base's
// directory (up to and including its last slash). For example, "ppt/slides/slide1.xml" with
// "../../../x.xml" keeps ppt, slides, pops both, ignores the third "..", and gives "x.xml".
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
  // Using <= lets the segment after the last slash be taken; an empty path or a trailing slash
  // yields an empty segment, which is dropped.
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

Package::Package(const std::string& fileName) : archive_(detail::Archive::Open(fileName)) {}

Package::~Package() = default;

bool Package::Has(const std::string& part) const {
  auto lock = archive_->Lock();
  return zip_name_locate(archive_->Zip(), part.c_str(), 0) >= 0;
}

// Raises for a missing part, one that can't be opened or inflated, or one growing past cap or past
// what remains of kMaxTotal; total_ grows only when the whole part was read.
std::vector<uint8_t> Package::Read(const std::string& part, uint64_t cap) {
  auto lock = archive_->Lock();
  zip* z = archive_->Zip();
  zip_int64_t index = zip_name_locate(z, part.c_str(), 0);
  if (index < 0) throw std::runtime_error("the part \"" + part + "\" is missing");
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) throw std::runtime_error("the part \"" + part + "\" can't be opened (" + zip_strerror(z) + ")");
  // The sizes in the zip's directory are not trusted: read in pieces up to the cap, room made
  // for the size the directory tells, within the cap.
  std::vector<uint8_t> out;
  zip_stat_t st;
  if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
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
    // Checked after each 64 KB piece, so a part whose real size exceeds its directory entry still
    // stops close to the limit.
    if (out.size() > cap || total_ + out.size() > kMaxTotal) {
      zip_fclose(f);
      throw std::runtime_error("the part \"" + part + "\" is too large");
    }
  }
  // An error reported on closing counts as damage too, and then the bytes are not added to total_.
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

// The relationships sit in "_rels/<name>.rels" beside the part: "ppt/slides/slide1.xml" gives
// "ppt/slides/_rels/slide1.xml.rels", and the package itself ("") gives "_rels/.rels". A part
// without such a file gets an empty map, which is cached too.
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
      // A type with no slash keeps the whole string, since npos + 1 is 0.
      rel.type = type.substr(type.rfind('/') + 1);
      rel.external = std::string(r.attribute("TargetMode").as_string()) == "External";
      std::string target = r.attribute("Target").as_string();
      rel.target = rel.external ? target : ResolvePart(part, target);
      // A repeated Id keeps the last relationship read under it.
      rels[r.attribute("Id").as_string()] = rel;
    }
  }
  return rels_[part] = std::move(rels);
}

// The index is looked up under the lock, which is released before the media part is built; a
// missing part is not cached and raises on every request.
std::shared_ptr<const detail::MediaPart> Package::Media(const std::string& part) {
  auto it = media_.find(part);
  if (it != media_.end()) return it->second;
  zip_int64_t index;
  {
    auto lock = archive_->Lock();
    index = zip_name_locate(archive_->Zip(), part.c_str(), 0);
  }
  if (index < 0) throw std::runtime_error("the part \"" + part + "\" is missing");
  return media_[part] = detail::MediaPart::InArchive(archive_, static_cast<uint64_t>(index), part);
}

}  // namespace ppt::pptx
