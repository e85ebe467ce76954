// Speed of slide pictures and text layout, and the memory a slide with a large picture takes.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "platform/jobs/Jobs.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/MadePictures.h"

namespace {

using namespace ppt;

std::string Words(size_t chars) {
  static const char* words[] = {"slide", "movie", "text", "layout", "quick", "brown", "fox", "jumps"};
  std::string s;
  for (size_t i = 0; s.size() < chars; ++i) {
    s += words[i % 8];
    s += (i % 23 == 22) ? "\r" : " ";
  }
  s.resize(chars);
  return s;
}

// A 720 x 540 slide with 20 shapes: 10 autoshapes (one rotated) and 10 text boxes holding 500
// characters in all, written as a JPEG of the slide's size.
void BM_ExportSlide(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  for (int i = 0; i < 10; ++i) {
    int32_t types[] = {msoShapeRectangle, msoShapeOval, msoShapeRoundedRectangle, msoShapeIsoscelesTriangle,
                       msoShapeRightArrow};
    auto s = slide->Shapes()->AddShape(types[i % 5], 20.0f + 60 * i, 20, 50, 80);
    s->Fill()->ForeColor()->SetRGB(RGB(20 * i, 100, 200));
    if (i == 3) s->SetRotation(30);
  }
  for (int i = 0; i < 10; ++i) {
    auto t = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 20.0f + (i % 2) * 350, 120.0f + 40 * (i / 2), 330, 40);
    t->TextFrame()->TextRange()->SetText(Words(50));
  }
  std::string path = "/tmp/quillon-render-benchmark.jpg";
  for (auto _ : state) slide->Export(path, "JPG", 720, 540);
  std::remove(path.c_str());
  Application::ResetRunning();
}
BENCHMARK(BM_ExportSlide)->Unit(benchmark::kMillisecond);

// The process's resident memory in MB ("VmRSS"), or its peak ("VmHWM") since it was last set
// back to what is resident.
double MemoryMB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Exports a slide showing `picture` over its whole size as a conversion exports each slide: its
// picture at 720 x 540, then its thumbnail; with `checked`, each round first checks the picture
// as opening a deck does. Each round reads the picture anew (its bytes are a new copy).
// "peak_MB" is the process's peak memory over the rounds, the deck and a spare copy of the
// picture's bytes included; "rise_MB" is how far the rounds took it above where it was.
void ExportShowing(benchmark::State& state, const std::vector<uint8_t>& bytes, bool checked = false) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  auto picture = slide->Shapes()->AddPictureFromData({bytes.begin(), bytes.begin() + 16}, 0, 0, 720, 540);
  const std::string path = "/tmp/quillon-render-benchmark-large.jpg", thumb = "/tmp/quillon-render-benchmark-thumb.jpg";
  picture->data().picture.data = detail::MediaPart::Of(bytes);
  ResetPeakMemory();
  const double before = MemoryMB("VmRSS");
  for (auto _ : state) {
    state.PauseTiming();
    picture->data().picture.data = nullptr;
    picture->data().picture.data = detail::MediaPart::Of(bytes);
    state.ResumeTiming();
    if (checked && !render::PictureProblem(picture->data().picture.data).empty()) state.SkipWithError("the picture can't be drawn");
    slide->Export(path, "JPG", 720, 540);
    slide->Export(thumb, "JPG", 136, 102);
    jobs::WaitForFile(path);
    jobs::WaitForFile(thumb);
  }
  state.counters["peak_MB"] = MemoryMB("VmHWM");
  state.counters["rise_MB"] = MemoryMB("VmHWM") - before;
  state.counters["picture_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  std::remove(path.c_str());
  std::remove(thumb.c_str());
  Application::ResetRunning();
}

// A 20000 x 15000 photograph (a baseline JPEG of colour gradients under a fine grain, about
// 60 MB), drawn (0), or checked as an opened deck checks it, then drawn (1).
void BM_ExportLargePicture(benchmark::State& state) {
  std::mt19937 grain(1);
  const std::vector<uint8_t> photo = ppt_test::MakeJpeg(20000, 15000, [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < 20000; ++x) {
      const uint32_t g = grain();
      rgb[3 * x] = static_cast<uint8_t>(x / 100 + (g & 31));
      rgb[3 * x + 1] = static_cast<uint8_t>(y / 75 + ((g >> 5) & 31));
      rgb[3 * x + 2] = static_cast<uint8_t>((x + y) / 175 + ((g >> 10) & 31));
    }
  });
  ExportShowing(state, photo, state.range(0) != 0);
}
BENCHMARK(BM_ExportLargePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pictures of colour gradients, checked as an opened deck checks them, then drawn: a PNG of
// 12000 x 9000 pixels, read reduced (0), a JPEG (1) and a PNG (2) of 2000 x 1500, read whole.
void BM_ExportCheckedPicture(benchmark::State& state) {
  const uint32_t w = state.range(0) == 0 ? 12000 : 2000, h = state.range(0) == 0 ? 9000 : 1500;
  auto gradients = [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < w; ++x) {
      rgb[3 * x] = static_cast<uint8_t>(x * 256 / w);
      rgb[3 * x + 1] = static_cast<uint8_t>(y * 256 / h);
      rgb[3 * x + 2] = static_cast<uint8_t>((x + y) % 256);
    }
  };
  ExportShowing(state, state.range(0) == 1 ? ppt_test::MakeJpeg(w, h, gradients) : ppt_test::MakePng(w, h, 8, PNG_COLOR_TYPE_RGB, gradients),
                true);
}
BENCHMARK(BM_ExportCheckedPicture)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A 20000 x 15000 GIF of colour bands (300 million pixels, read line by line), its rows in
// order (0) or interlaced (1).
void BM_ExportLargeGif(benchmark::State& state) {
  const std::vector<uint8_t> gif = ppt_test::MakeGif(20000, 15000, [](uint32_t y, uint8_t* row) {
    for (uint32_t x = 0; x < 20000; ++x) row[x] = static_cast<uint8_t>(x / 100 + y / 75);
  }, state.range(0) != 0);
  ExportShowing(state, gif);
}
BENCHMARK(BM_ExportLargeGif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A tiled TIFF of colour bands, checked as an opened deck checks it, then drawn: 16384 x 65520
// RGB pixels in tiles of 16 x 65520 (0), 65520 x 16384 in tiles of 65520 x 16 (1), or 65520 x
// 16384 grey pixels in tiles of 65520 x 1024 (2). Every tile holds the same compressed data, so
// that the file is small (5 to 19 MB) for its billion pixels.
void BM_ExportLargeTiff(benchmark::State& state) {
  ppt_test::TiffLayout layout;
  layout.deflate = layout.sameTiles = true;
  if (state.range(0) == 0) {
    layout.width = 16384, layout.height = 65520, layout.tileWidth = 16, layout.tileHeight = 65520;
  } else {
    layout.width = 65520, layout.height = 16384, layout.tileWidth = 65520, layout.tileHeight = state.range(0) == 1 ? 16 : 1024;
    if (state.range(0) == 2) layout.samples = 1;
  }
  const std::vector<uint8_t> tiff = ppt_test::MakeTiff(layout, [&](uint32_t x, uint32_t y, uint8_t* samples) {
    for (uint16_t k = 0; k < layout.samples; ++k) samples[k] = static_cast<uint8_t>(x / 4 + y / 256 + 80 * k);
  });
  ExportShowing(state, tiff, true);
}
BENCHMARK(BM_ExportLargeTiff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A large grey TIFF, checked as an opened deck checks it, then drawn: 65535 x 16384 pixels in 16
// strips of 1024 rows (0) or the same picture in tiles of 256 x 1024 (1), 32768 x 32768 pixels in
// tiles of 4096 x 4096 (2) or 8192 x 8192 (3). About 1 MB each.
void BM_ExportLargeGreyTiff(benchmark::State& state) {
  static const uint32_t layouts[][4] = {{65535, 16384, 0, 1024}, {65535, 16384, 256, 1024}, {32768, 32768, 4096, 4096},
                                        {32768, 32768, 8192, 8192}};
  const uint32_t* l = layouts[state.range(0)];
  ExportShowing(state, ppt_test::MakeLargeGreyTiff(l[0], l[1], l[2], l[3]), true);
}
BENCHMARK(BM_ExportLargeGreyTiff)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Layout of 10 000 characters in one text frame, made again after each change of its text.
void BM_Layout10000(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  auto t = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 20, 20, 680, 500);
  std::string text = Words(10000);
  auto range = t->TextFrame()->TextRange();
  bool flip = false;
  for (auto _ : state) {
    text[0] = flip ? 'a' : 'b';  // a change, so that the cached layout is not reused
    flip = !flip;
    range->SetText(text);
    benchmark::DoNotOptimize(layout::LayoutOf(*t));
  }
  Application::ResetRunning();
}
BENCHMARK(BM_Layout10000)->Unit(benchmark::kMillisecond);

// A WMF of 1 x 0.75 inch, a rectangle over it filled in one colour.
std::vector<uint8_t> SolidWmf() {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
    word(static_cast<uint32_t>(3 + params.size()));
    word(0);
    word(function);
    for (uint16_t p : params) word(p);
  };
  const uint16_t placeable[] = {0xCDD7, 0x9AC6, 0, 0, 0, 1440, 1080, 1440, 0, 0};
  uint16_t check = 0;
  for (uint16_t w : placeable) check ^= w, word(w);
  word(check);
  const std::vector<uint16_t> header = {1, 9, 0x0300, 0, 0, 2, 9, 0, 0};
  const size_t headerAt = out.size();
  for (uint16_t w : header) word(w);
  record(0x020B, {0, 0});
  record(0x020C, {1080, 1440});
  record(0x02FC, {0, 0x9628, 20, 0});
  record(0x012D, {0});
  record(0x02FA, {5, 0, 0, 0, 0});
  record(0x012D, {1});
  record(0x041B, {1081, 1441, 0, 0});
  record(0x0000, {});
  const auto words = static_cast<uint32_t>((out.size() - headerAt) / 2);
  out[headerAt + 6] = static_cast<uint8_t>(words);
  out[headerAt + 7] = static_cast<uint8_t>(words >> 8);
  out[headerAt + 8] = static_cast<uint8_t>(words >> 16);
  return out;
}

// A deck of pictures decoded apart, read as a conversion reads a deck whose thumbnails it packs:
// each picture checked as opening the deck checks it, each slide drawn at the stage's size and
// in its four thumbnails, then the pictures checked again as opening the deck once more (to
// read its notes) checks them; four pictures to a slide: 64 small JPEG XR pictures (0), 20 WMF
// (1) or 20 SVG (2) pictures. Each round reads new copies, each picture's bytes its own (a
// comment or trailing bytes tell them apart).
void BM_ExportApartPictures(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  int count = 20;
  if (state.range(0) == 0) {
    std::ifstream in(std::string(QUILLON_FIXTURES) + "/jxr/bands.wdp", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    count = 64;
  } else if (state.range(0) == 1) {
    bytes = SolidWmf();
  } else {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='72'><rect width='96' height='72' fill='#3050c0'/>"
        "<circle cx='48' cy='36' r='30' fill='#f0c83c'/><text x='8' y='44' font-size='18'>Quillon</text></svg>";
    bytes.assign(svg.begin(), svg.end());
  }
  auto pres = Application::Running()->Presentations()->Add();
  std::vector<std::shared_ptr<Slide>> slides;
  std::vector<std::shared_ptr<Shape>> pictures;
  for (int i = 0; i < count; ++i) {
    if (i % 4 == 0) slides.push_back(pres->Slides()->Add(static_cast<int32_t>(slides.size()) + 1, ppLayoutBlank));
    pictures.push_back(slides.back()->Shapes()->AddPictureFromData({bytes.begin(), bytes.begin() + 16},
                                                                   360.0f * (i % 2), 270.0f * ((i / 2) % 2), 360, 270));
  }
  const std::string path = "/tmp/quillon-render-benchmark-apart.jpg";
  uint32_t made = 0;
  std::vector<std::vector<uint8_t>> copies(pictures.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < pictures.size(); ++i) {
      copies[i] = bytes;
      const std::string mark = state.range(0) == 2 ? "<!-- " + std::to_string(++made) + " -->" : std::to_string(++made);
      copies[i].insert(copies[i].end(), mark.begin(), mark.end());
      pictures[i]->data().picture.data = detail::MediaPart::Of(copies[i]);
    }
    state.ResumeTiming();
    for (auto& p : pictures)
      if (!render::PictureProblem(p->data().picture.data).empty()) state.SkipWithError("a picture can't be drawn");
    for (auto& slide : slides) {
      for (const auto& [w, h] : {std::pair{720, 540}, {576, 432}, {432, 324}, {288, 216}, {136, 102}}) {
        slide->Export(path, "JPG", w, h);
        jobs::WaitForFile(path);
      }
    }
    for (const auto& copy : copies) render::PictureProblem(detail::MediaPart::Of(copy));
  }
  std::remove(path.c_str());
  Application::ResetRunning();
}
BENCHMARK(BM_ExportApartPictures)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A photograph of w x h pixels, the `n`th of its deck: colour gradients of its own under a
// grain, as a baseline JPEG (a grain of 4 bits, about 3 MB for 12 million pixels), or as a PNG
// (a finer one, about 5 MB: the package's bounds take 40 of them).
std::vector<uint8_t> Photo(uint32_t w, uint32_t h, uint32_t n, bool png) {
  uint32_t grain = 2463534242u + n;
  const uint32_t fine = png ? 0 : 15, green = png ? 1 : 15;
  auto row = [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < w; ++x) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      rgb[3 * x] = static_cast<uint8_t>((x + 37 * n) * 224 / w + (grain & fine));
      rgb[3 * x + 1] = static_cast<uint8_t>((y + 53 * n) * 224 / h + ((grain >> 4) & green));
      rgb[3 * x + 2] = static_cast<uint8_t>((x + y) * 112 / w + 11 * n + ((grain >> 8) & fine));
    }
  };
  return png ? ppt_test::MakePng(w, h, 8, PNG_COLOR_TYPE_RGB, row) : ppt_test::MakeJpeg(w, h, row);
}

// A deck of photos of 4000 x 3000 pixels (or w x h), one over each slide, made side by side in
// a process of its own, whose memory the benchmark's peak leaves out.
std::string PhotoDeck(const std::string& name, int slides, const std::function<bool(int)>& png, uint32_t w = 4000,
                      uint32_t h = 3000) {
  const std::string path = (std::filesystem::temp_directory_path() / ("quillon-bench-" + name + ".pptx")).string();
  const pid_t maker = ::fork();
  if (maker == 0) {
    std::vector<std::vector<uint8_t>> photos(static_cast<size_t>(slides));
    std::vector<std::thread> makers;
    std::atomic<int> next{0};
    for (unsigned k = 0; k < std::max(1u, std::thread::hardware_concurrency()); ++k)
      makers.emplace_back([&] {
        for (int i; (i = next++) < slides;) photos[static_cast<size_t>(i)] = Photo(w, h, static_cast<uint32_t>(i), png(i));
      });
    for (std::thread& t : makers) t.join();
    bench::WritePhotoDeck(std::string(QUILLON_FIXTURES) + "/basic.pptx", photos, path);
    ::_exit(0);
  }
  int status = 0;
  if (maker < 0 || ::waitpid(maker, &status, 0) != maker || status != 0) return "";
  return path;
}

// A deck converted as a conversion draws it: opened (its pictures checked), each slide drawn
// at the stage's size and as its thumbnail, the first also in the three thumbnails of the
// presentation, the background test's copy of each slide at the stage's size. The decks: 30
// slides of 4000 x 3000 photos, JPEG and PNG by turns (0); 40 of PNG (1); 40 of JPEG (2); the
// 120 slides of basic.pptx repeated (3); 30, 60 and 120 slides of 2000 x 1500 photos, JPEG and
// PNG by turns, drawn pass after pass over the deck (4, 5, 6). Wall time and the whole process's processor time; "peak_MB" is the
// process's peak memory over the rounds, the deck's file bytes included; "reads" the pictures'
// reads of a round, over all its passes.
void BM_ConvertDeck(benchmark::State& state) {
  std::string path;
  if (state.range(0) == 0) path = PhotoDeck("photos", 30, [](int i) { return i % 2 == 1; });
  if (state.range(0) == 1) path = PhotoDeck("png", 40, [](int) { return true; });
  if (state.range(0) == 2) path = PhotoDeck("jpeg", 40, [](int) { return false; });
  if (state.range(0) >= 4) {
    const int slides = 30 << (state.range(0) - 4);
    path = PhotoDeck("photos-" + std::to_string(slides), slides, [](int i) { return i % 2 == 1; }, 2000, 1500);
  }
  if (state.range(0) == 3) {
    path = (std::filesystem::temp_directory_path() / "quillon-bench-text.pptx").string();
    bench::WriteRepeatedDeck(std::string(QUILLON_FIXTURES) + "/basic.pptx", 120, path);
  }
  if (path.empty()) {
    state.SkipWithError("the deck can't be made");
    return;
  }
  state.counters["deck_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  const std::string out = (std::filesystem::temp_directory_path() / "quillon-bench-convert.jpg").string();
  auto app = Application::Running();
  render::read::ForgetChecks();
  ResetPeakMemory();
  int64_t rounds = 0;
  const int64_t readsBefore = render::read::Reads();
  for (auto _ : state) {
    ++rounds;
    auto pres = app->Presentations()->Open(path, true, false, false);
    auto slides = pres->Slides();
    const std::pair<int, int> sizes[] = {{720, 540}, {136, 102}, {576, 432}, {432, 324}, {288, 216}};
    if (state.range(0) < 4) {
      for (int32_t i = 1; i <= slides->Count(); ++i) {
        auto slide = slides->Item(i);
        for (size_t k = 0; k < (i == 1 ? std::size(sizes) : 2); ++k) {
          slide->Export(out, "JPG", sizes[k].first, sizes[k].second);
          jobs::WaitForFile(out);
        }
        slide->Export(out, "JPG", 720, 540);
        jobs::WaitForFile(out);
      }
    } else {
      // Pass after pass over the deck: every slide, then every thumbnail, the first slide's three
      // others, then every copy.
      for (const auto& [w, h] : {sizes[0], sizes[1]})
        for (int32_t i = 1; i <= slides->Count(); ++i) {
          slides->Item(i)->Export(out, "JPG", w, h);
          jobs::WaitForFile(out);
        }
      for (size_t k = 2; k < std::size(sizes); ++k) {
        slides->Item(1)->Export(out, "JPG", sizes[k].first, sizes[k].second);
        jobs::WaitForFile(out);
      }
      for (int32_t i = 1; i <= slides->Count(); ++i) {
        slides->Item(i)->Export(out, "JPG", 720, 540);
        jobs::WaitForFile(out);
      }
    }
    pres->Close();
    // Each round a conversion of its own, as a new program: nothing known of the deck.
    render::read::ForgetChecks();
  }
  state.counters["peak_MB"] = MemoryMB("VmHWM");
  state.counters["reads"] = static_cast<double>(render::read::Reads() - readsBefore) / static_cast<double>(std::max<int64_t>(rounds, 1));
  std::remove(out.c_str());
  // Kept on asking, for measuring the program itself on it.
  if (!std::getenv("QUILLON_BENCH_KEEP_DECKS")) std::remove(path.c_str());
  Application::ResetRunning();
}
BENCHMARK(BM_ConvertDeck)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The exact area reduction of a picture's own pixels onto a w x h slide picture, white where it
// isn't, for a frame at (left, top) of fw x fh pixels: each pixel the average of the picture over
// it, an edge pixel laid over the white as much as the frame covers it.
render::Picture ExactReduction(const render::DecodedPicture& whole, int32_t w, int32_t h, double left, double top,
                               double fw, double fh, render::Picture out) {
  const int pw = whole.width, ph = whole.height, stride = cairo_image_surface_get_stride(whole.surface.get());
  const uint8_t* data = cairo_image_surface_get_data(whole.surface.get());
  const double kx = pw / fw, ky = ph / fh;
  for (int y = 0; y < h; ++y) {
    const double y0 = std::max<double>(y, top), y1 = std::min<double>(y + 1, top + fh);
    if (!(y1 > y0)) continue;
    for (int x = 0; x < w; ++x) {
      const double x0 = std::max<double>(x, left), x1 = std::min<double>(x + 1, left + fw);
      if (!(x1 > x0)) continue;
      double sum[3] = {0, 0, 0};
      const double py0 = (y0 - top) * ky, py1 = (y1 - top) * ky, px0 = (x0 - left) * kx, px1 = (x1 - left) * kx;
      for (int py = static_cast<int>(py0); py < std::min<int>(ph, static_cast<int>(std::ceil(py1))); ++py) {
        const double wy = std::min<double>(py + 1, py1) - std::max<double>(py, py0);
        for (int px = static_cast<int>(px0); px < std::min<int>(pw, static_cast<int>(std::ceil(px1))); ++px) {
          const double wx = std::min<double>(px + 1, px1) - std::max<double>(px, px0);
          const uint8_t* p = data + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
          for (int k = 0; k < 3; ++k) sum[k] += wx * wy * p[k];
        }
      }
      const double covered = (x1 - x0) * (y1 - y0), area = (px1 - px0) * (py1 - py0);
      uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * out.stride + static_cast<size_t>(x) * 4;
      for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(std::lround(covered * sum[k] / area + (1 - covered) * 255.0));
    }
  }
  return out;
}

// A slide picture put through the movie's JPEG, as its pixels come back.
render::DecodedPicture ThroughJpeg(const render::Picture& picture) {
  return render::DecodePicture(ppt::detail::MediaPart::Of(render::EncodeJpeg(picture)));
}

// The energy of the changes from pixel to pixel inside (x0, y0)-(x1, y1).
double Energy(const render::DecodedPicture& p, int x0, int y0, int x1, int y1) {
  const int stride = cairo_image_surface_get_stride(p.surface.get());
  const uint8_t* d = cairo_image_surface_get_data(p.surface.get());
  double e = 0;
  for (int y = y0; y + 1 < y1; ++y)
    for (int x = x0; x + 1 < x1; ++x)
      for (int k = 0; k < 3; ++k) {
        const auto at = [&](int px, int py) { return static_cast<double>(d[static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4 + k]); };
        const double gx = at(x + 1, y) - at(x, y), gy = at(x, y + 1) - at(x, y);
        e += gx * gx + gy * gy;
      }
  return e;
}

// How sharp photos of sharp detail drawn on a 720 x 540 slide come out, against an exact area
// reduction of their own pixels, both through the movie's JPEG: the energy of their changes from
// pixel to pixel inside each frame as a share of the exact one's (1 as sharp), as a conversion
// draws the slide (the deck planned and checked). Decks: four photos at whole, quarter, half and three-quarter
// points (0); four photos at half-point places (1); one photo at three sizes within half a point
// (2). "mean" and "worst" over the pictures.
void BM_PictureSharpness(benchmark::State& state) {
  struct Frame {
    float left, top, width, height;
  };
  std::vector<Frame> frames;
  if (state.range(0) == 0) frames = {{10, 10, 340, 255}, {370.25f, 10.25f, 340, 255}, {10.5f, 275.5f, 340, 255}, {370.75f, 275.75f, 340, 255}};
  if (state.range(0) == 1) frames = {{10.5f, 10.5f, 340.5f, 255.5f}, {370.5f, 10.5f, 339.5f, 254.5f}, {10.5f, 275.5f, 340, 255}, {370.5f, 275.5f, 340.5f, 255}};
  if (state.range(0) == 2) frames = {{100, 100, 500, 375}};
  const std::vector<float> sizes = state.range(0) == 2 ? std::vector<float>{0, 0.25f, 0.5f} : std::vector<float>{0};
  // Photos with sharp detail: stripes and rings under a grain, JPEG and PNG by turns.
  std::vector<std::vector<uint8_t>> photos;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint32_t w = 2400 + 400 * static_cast<uint32_t>(i), h = 1800 + 300 * static_cast<uint32_t>(i), n = static_cast<uint32_t>(i);
    const auto rows = ppt_test::PhotoRows(w, h, n);
    photos.push_back(i % 2 == 1 ? ppt_test::MakePng(w, h, 8, PNG_COLOR_TYPE_RGB, rows) : ppt_test::MakeJpeg(w, h, rows));
  }
  double mean = 0, worst = 1e9;
  for (auto _ : state) {
    mean = 0, worst = 1e9;
    int n = 0;
    for (float grow : sizes) {
      render::read::ForgetChecks();
      auto pres = Application::Running()->Presentations()->Add();
      auto slide = pres->Slides()->Add(1, ppLayoutBlank);
      std::vector<std::shared_ptr<Shape>> shapes;
      for (size_t i = 0; i < frames.size(); ++i)
        shapes.push_back(slide->Shapes()->AddPictureFromData(photos[i], frames[i].left, frames[i].top, frames[i].width + grow, frames[i].height + grow));
      render::PlanPictures(*pres);
      for (const auto& s : shapes) render::PictureProblem(s->data().picture.data);
      const render::DecodedPicture drawn = ThroughJpeg(render::Draw(*slide, 720, 540));
      for (size_t i = 0; i < frames.size(); ++i) {
        const render::DecodedPicture whole = render::DecodePicture(shapes[i]->data().picture.data);
        render::Picture white;
        white.width = 720, white.height = 540, white.stride = 720 * 4;
        white.pixels.assign(static_cast<size_t>(white.stride) * 540, 255);
        const render::DecodedPicture exact = ThroughJpeg(
            ExactReduction(whole, 720, 540, frames[i].left, frames[i].top, frames[i].width + grow, frames[i].height + grow, std::move(white)));
        const int x0 = static_cast<int>(std::ceil(frames[i].left)) + 1, y0 = static_cast<int>(std::ceil(frames[i].top)) + 1;
        const int x1 = static_cast<int>(frames[i].left + frames[i].width + grow) - 1, y1 = static_cast<int>(frames[i].top + frames[i].height + grow) - 1;
        const double sharp = Energy(drawn, x0, y0, x1, y1) / Energy(exact, x0, y0, x1, y1);
        mean += sharp, worst = std::min(worst, sharp), ++n;
      }
      pres->Close();
    }
    mean /= n;
  }
  state.counters["mean"] = mean;
  state.counters["worst"] = worst;
  Application::ResetRunning();
}
BENCHMARK(BM_PictureSharpness)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a deck of photos as a conversion opens it, its pictures read side by side: 16 PNGs
// of 4000 x 3000 pixels, each cropped by a quarter on every side, so read larger than the
// slide (0); 12 progressive JPEGs of 8000 x 6000 (1). The deck is made (and cropped) in a
// process of its own. "peak_MB" is the process's peak memory over the open, "resident_MB"
// what it holds once the deck is open, the deck's own bytes included; "rise_MB" how far the
// open took it above where it was.
void BM_OpenPhotoDeck(benchmark::State& state) {
  const bool cropped = state.range(0) == 0;
  const std::string path = (std::filesystem::temp_directory_path() / "quillon-bench-open.pptx").string();
  const pid_t maker = ::fork();
  if (maker == 0) {
    const int slides = cropped ? 16 : 12;
    std::vector<std::vector<uint8_t>> photos(static_cast<size_t>(slides));
    std::vector<std::thread> makers;
    for (int i = 0; i < slides; ++i)
      makers.emplace_back([&, i] {
        const auto n = static_cast<uint32_t>(i);
        if (cropped) {
          photos[n] = Photo(4000, 3000, n, true);
          return;
        }
        photos[n] = ppt_test::MakeJpeg(8000, 6000, [n](uint32_t y, uint8_t* rgb) {
          for (uint32_t x = 0; x < 8000; ++x) {
            rgb[3 * x] = static_cast<uint8_t>((x + 37 * n) / 32);
            rgb[3 * x + 1] = static_cast<uint8_t>((y + 53 * n) / 24);
            rgb[3 * x + 2] = static_cast<uint8_t>((x + y) / 56 + 11 * n);
          }
        }, true);
      });
    for (std::thread& t : makers) t.join();
    bench::WritePhotoDeck(std::string(QUILLON_FIXTURES) + "/basic.pptx", photos, path);
    if (cropped) {
      auto entries = bench::ReadZip(path);
      for (auto& [name, data] : entries) {
        const size_t at = name.rfind("ppt/slides/slide", 0) == 0 ? data.find("<a:stretch>") : std::string::npos;
        if (at != std::string::npos) data.insert(at, "<a:srcRect l=\"25000\" t=\"25000\" r=\"25000\" b=\"25000\"/>");
      }
      bench::WriteZip(entries, path);
    }
    ::_exit(0);
  }
  int status = 0;
  if (maker < 0 || ::waitpid(maker, &status, 0) != maker || status != 0) {
    state.SkipWithError("the deck can't be made");
    return;
  }
  state.counters["deck_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  auto app = Application::Running();
  double peak = 0, resident = 0;
  const double before = MemoryMB("VmRSS");
  for (auto _ : state) {
    render::read::ForgetChecks();
    ResetPeakMemory();
    auto pres = app->Presentations()->Open(path, true, false, false);
    peak = std::max(peak, MemoryMB("VmHWM"));
    resident = std::max(resident, MemoryMB("VmRSS"));
    state.PauseTiming();
    pres->Close();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.counters["resident_MB"] = resident;
  state.counters["rise_MB"] = peak - before;
  std::remove(path.c_str());
  Application::ResetRunning();
}
BENCHMARK(BM_OpenPhotoDeck)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The measuring loop of the text conversion: one character at a time in a scratch text box.
void BM_ScratchBoxCharacter(benchmark::State& state) {
  auto pres = Application::Running()->Presentations()->Add();
  auto slide = pres->Slides()->Add(1, ppLayoutBlank);
  auto box = slide->Shapes()->AddTextbox(msoTextOrientationHorizontal, 1, 1, 100, 100);
  auto range = box->TextFrame()->TextRange();
  const char* letters[] = {"a", "b", "c", "W"};
  int i = 0;
  for (auto _ : state) {
    range->SetText(letters[i++ & 3]);
    benchmark::DoNotOptimize(range->Characters(1)->BoundWidth());
  }
  Application::ResetRunning();
}
BENCHMARK(BM_ScratchBoxCharacter);

}  // namespace
