// Opening a 120-slide .pptx: the four slides of basic.pptx repeated 30 times (every copy with
// its own slide part, relationships and entry in the slide list).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ppt/Ppt.h"

namespace {

std::map<std::string, std::string> ReadZip(const std::string& path) {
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

std::string MakeDeck(int slides) {
  auto e = ReadZip(std::string(QUILLON_FIXTURES) + "/basic.pptx");
  std::string ids, rels, types;
  for (int i = 1; i <= slides; ++i) {
    int src = (i - 1) % 4 + 1;
    std::string name = "ppt/slides/slide" + std::to_string(i) + ".xml";
    if (i > 4) {
      e[name] = e["ppt/slides/slide" + std::to_string(src) + ".xml"];
      e["ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels"] =
          e["ppt/slides/_rels/slide" + std::to_string(src) + ".xml.rels"];
    }
    ids += "<p:sldId id=\"" + std::to_string(1000 + i) + "\" r:id=\"rIdS" + std::to_string(i) + "\"/>";
    rels += "<Relationship Id=\"rIdS" + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide" +
            std::to_string(i) + ".xml\"/>";
    if (i > 4)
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

  std::string path = (std::filesystem::temp_directory_path() / "quillon-bench-120.pptx").string();
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("can't write " + path);
  for (auto& [n, d] : e) zip_file_add(z, n.c_str(), zip_source_buffer(z, d.data(), d.size(), 0), ZIP_FL_OVERWRITE);
  if (zip_close(z) != 0) throw std::runtime_error("can't write " + path);
  return path;
}

void BM_Open120Slides(benchmark::State& state) {
  std::string path = MakeDeck(120);
  auto app = ppt::Application::Running();
  for (auto _ : state) {
    auto p = app->Presentations()->Open(path, true, false, false);
    if (p->Slides()->Count() != 120) state.SkipWithError("wrong slide count");
    p->Close();
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_Open120Slides)->Unit(benchmark::kMillisecond);

}  // namespace
