// The parts of an Open XML package (a zip) and their relationships, the XML read with caps on
// sizes; media parts are handed out as entries, inflated by whoever needs them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/ppt/MediaPart.h"

namespace ppt::pptx {

struct Relationship {
  std::string type;    // the last segment of the type URI: "slide", "image", "hyperlink" ...
  std::string target;  // a part name (no leading "/") or, for external ones, the URI as written
  bool external = false;
};
using Relationships = std::map<std::string, Relationship>;

// Raised (as a std::runtime_error) for anything damaged; the importer turns it into the
// presentation error that names the file.
class Package {
 public:
  static constexpr uint64_t kMaxXml = 32ull << 20;    // one XML part
  static constexpr uint64_t kMaxTotal = 512ull << 20;  // all the XML read from the package

  explicit Package(const std::string& fileName);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool Has(const std::string& part) const;
  std::vector<uint8_t> Read(const std::string& part, uint64_t cap);
  // The part parsed; a missing or malformed part raises.
  std::shared_ptr<pugi::xml_document> Xml(const std::string& part);
  // The relationships of a part (empty when it has none); targets resolved against the part.
  const Relationships& Rels(const std::string& part);
  // A media part, the same object for the same part; nothing of it is inflated here.
  std::shared_ptr<const detail::MediaPart> Media(const std::string& part);

 private:
  std::shared_ptr<detail::Archive> archive_;
  uint64_t total_ = 0;
  std::map<std::string, Relationships> rels_;
  std::map<std::string, std::shared_ptr<const detail::MediaPart>> media_;
};

// "ppt/slides/slide1.xml" + "../media/a.png" = "ppt/media/a.png".
std::string ResolvePart(const std::string& base, const std::string& target);

}  // namespace ppt::pptx
