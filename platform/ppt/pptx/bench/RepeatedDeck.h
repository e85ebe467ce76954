// Big .pptx decks for the benchmarks and tests, made from a fixture deck: its slides repeated
// until the deck has the wanted number (every copy with its own slide part, relationships and
// entry in the slide list), or a slide for each of the photos given.
#pragma once

#include <zip.h>

#include <map>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ppt::bench {

// Reads every entry of the zip into memory, keyed by entry name. zip_discard then closes the
// archive without writing anything.
inline std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("can't open " + path);
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer is sized from the entry's uncompressed size before the entry is read into it.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_discard(z);
  return out;
}

// Writes the entries as a .pptx at `path`.
inline void WriteZip(std::map<std::string, std::string>& e, const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("can't write " + path);
  // The buffer sources point into the map's strings, not copies of them. The entries must stay
  // unchanged until zip_close, which is when the archive is written.
  for (auto& [n, d] : e) zip_file_add(z, n.c_str(), zip_source_buffer(z, d.data(), d.size(), 0), ZIP_FL_OVERWRITE);
  if (zip_close(z) != 0) throw std::runtime_error("can't write " + path);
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
    // Source slides cycle in order: with 4 of them, slide 6 copies slide 2.
    int src = (i - 1) % have + 1;
    std::string name = "ppt/slides/slide" + std::to_string(i) + ".xml";
    // Slides the source already has are kept as they are; only the new numbers get copies of a
    // slide and its relationships.
    if (i > have) {
      e[name] = e["ppt/slides/slide" + std::to_string(src) + ".xml"];
      e["ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels"] =
          e["ppt/slides/_rels/slide" + std::to_string(src) + ".xml.rels"];
    }
    // Every slide, old or new, gets a list entry with id 1000+i and a presentation relationship
    // rIdSi, and the slide list is rebuilt from these.
    ids += "<p:sldId id=\"" + std::to_string(1000 + i) + "\" r:id=\"rIdS" + std::to_string(i) + "\"/>";
    rels += "<Relationship Id=\"rIdS" + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide" +
            std::to_string(i) + ".xml\"/>";
    // Only the new slide parts need content-type overrides; the source already declares its own.
    if (i > have)
      types += "<Override PartName=\"/" + name +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
  }
  std::string& pres = e["ppt/presentation.xml"];
  auto a = pres.find("<p:sldIdLst>"), b = pres.find("</p:sldIdLst>");
  // Everything between the slide list's opening and closing tags is replaced by the rebuilt
  // entries.
  pres = pres.substr(0, a) + "<p:sldIdLst>" + ids + pres.substr(b);
  std::string& prels = e["ppt/_rels/presentation.xml.rels"];
  prels.insert(prels.rfind("</Relationships>"), rels);
  std::string& ct = e["[Content_Types].xml"];
  ct.insert(ct.rfind("</Types>"), types);

  WriteZip(e, path);
}

// Writes `path`: the deck `source` with its slides replaced by one slide for each photo, the
// photo (PNG or JPEG, its own media part) over the whole slide, on the layout of the source's
// first slide.
inline void WritePhotoDeck(const std::string& source, const std::vector<std::vector<uint8_t>>& photos,
                           const std::string& path) {
  auto e = ReadZip(source);
  // The layout is taken from slide1's relationships: the first "../slideLayouts/" target, up to
  // its closing quote.
  const std::string layout = e["ppt/slides/_rels/slide1.xml.rels"];
  const auto at = layout.find("../slideLayouts/");
  const std::string layoutTarget = layout.substr(at, layout.find('"', at) - at);
  for (auto it = e.begin(); it != e.end();)
    it = it->first.rfind("ppt/slides/", 0) == 0 || it->first.rfind("ppt/notesSlides/", 0) == 0 ? e.erase(it) : std::next(it);
  std::string& prels = e["ppt/_rels/presentation.xml.rels"];
  // The closing quote in the pattern matches only the slide relationship type, not slideLayout or
  // slideMaster. Each match is cut from its "<Relationship " to its "/>".
  for (size_t a; (a = prels.find("relationships/slide\"")) != std::string::npos;) {
    const size_t from = prels.rfind("<Relationship ", a), to = prels.find("/>", a) + 2;
    prels.erase(from, to - from);
  }
  std::string& ct = e["[Content_Types].xml"];
  for (size_t a; (a = ct.find("<Override PartName=\"/ppt/slides/")) != std::string::npos ||
                 (a = ct.find("<Override PartName=\"/ppt/notesSlides/")) != std::string::npos;)
    ct.erase(a, ct.find("/>", a) + 2 - a);
  std::string ids, rels, types;
  if (ct.find("Extension=\"jpg\"") == std::string::npos) types += "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>";
  for (size_t i = 1; i <= photos.size(); ++i) {
    const std::string n = std::to_string(i);
    // A PNG file's second byte is 'P', so anything else is stored as JPEG.
    const bool png = photos[i - 1].size() > 1 && photos[i - 1][1] == 'P';
    const std::string media = "photo" + n + (png ? ".png" : ".jpg");
    e["ppt/media/" + media] = std::string(photos[i - 1].begin(), photos[i - 1].end());
    // The slide holds one picture at 9144000 by 6858000 EMU, which is 10 by 7.5 inches, stretched
    // from its blip rId2.
    e["ppt/slides/slide" + n + ".xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><p:sld "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
        "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:pic><p:nvPicPr>"
        "<p:cNvPr id=\"2\" name=\"Photo " + n + "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"9144000\" cy=\"6858000\"/></a:xfrm><a:prstGeom prst=\"rect\">"
        "<a:avLst/></a:prstGeom></p:spPr></p:pic></p:spTree></p:cSld></p:sld>";
    // rId1 is the layout and rId2 the photo, matching the r:embed in the slide.
    e["ppt/slides/_rels/slide" + n + ".xml.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" Target=\"" +
        layoutTarget +
        "\"/><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"../media/" + media + "\"/></Relationships>";
    ids += "<p:sldId id=\"" + std::to_string(1000 + i) + "\" r:id=\"rIdS" + n + "\"/>";
    rels += "<Relationship Id=\"rIdS" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide" + n +
            ".xml\"/>";
    types += "<Override PartName=\"/ppt/slides/slide" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
  }
  std::string& pres = e["ppt/presentation.xml"];
  auto a = pres.find("<p:sldIdLst>"), b = pres.find("</p:sldIdLst>");
  pres = pres.substr(0, a) + "<p:sldIdLst>" + ids + pres.substr(b);
  prels.insert(prels.rfind("</Relationships>"), rels);
  ct.insert(ct.rfind("</Types>"), types);
  WriteZip(e, path);
}

}  // namespace ppt::bench
