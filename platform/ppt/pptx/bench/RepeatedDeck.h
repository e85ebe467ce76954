// A big .pptx for the benchmarks: the slides of a fixture deck repeated until the deck has the
// wanted number (every copy with its own slide part, relationships and entry in the slide list).
#pragma once

#include <zip.h>

#include <map>
#include <stdexcept>
#include <string>

namespace ppt::bench {

inline std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("can't open " + path);
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_discard(z);
  return out;
}

// Writes `path`: the deck `source` (slide parts slide1.xml .. slideN.xml) with its slides
// repeated in order until it has `slides` of them.
inline void WriteRepeatedDeck(const std::string& source, int slides, const std::string& path) {
  auto e = ReadZip(source);
  int have = 0;
  while (e.count("ppt/slides/slide" + std::to_string(have + 1) + ".xml")) ++have;
  if (have == 0) throw std::runtime_error(source + " has no slides");
  std::string ids, rels, types;
  for (int i = 1; i <= slides; ++i) {
    int src = (i - 1) % have + 1;
    std::string name = "ppt/slides/slide" + std::to_string(i) + ".xml";
    if (i > have) {
      e[name] = e["ppt/slides/slide" + std::to_string(src) + ".xml"];
      e["ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels"] =
          e["ppt/slides/_rels/slide" + std::to_string(src) + ".xml.rels"];
    }
    ids += "<p:sldId id=\"" + std::to_string(1000 + i) + "\" r:id=\"rIdS" + std::to_string(i) + "\"/>";
    rels += "<Relationship Id=\"rIdS" + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide" +
            std::to_string(i) + ".xml\"/>";
    if (i > have)
      types += "<Override PartName=\"/" + name +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
  }
  std::string& pres = e["ppt/presentation.xml"];
  auto a = pres.find("<p:sldIdLst>"), b = pres.find("</p:sldIdLst>");
  pres = pres.substr(0, a) + "<p:sldIdLst>" + ids + pres.substr(b);
  std::string& prels = e["ppt/_rels/presentation.xml.rels"];
  prels.insert(prels.rfind("</Relationships>"), rels);
  std::string& ct = e["[Content_Types].xml"];
  ct.insert(ct.rfind("</Types>"), types);

  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("can't write " + path);
  for (auto& [n, d] : e) zip_file_add(z, n.c_str(), zip_source_buffer(z, d.data(), d.size(), 0), ZIP_FL_OVERWRITE);
  if (zip_close(z) != 0) throw std::runtime_error("can't write " + path);
}

}  // namespace ppt::bench
