// Writing a large movie: 16 000 frames, 10 000 placed objects and 1 000 pictures of 720 x 540
// at full size, and 1/8, 1/4 and 1/2 of it to show that the time grows with the movie's size.
// Reports time per frame, output MB/s, and the process's peak memory against the output size.
#include "platform/swf/ToFlash.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Dir() {
  // Without TMPDIR the files go under /tmp; create_directories does nothing when the folder
  // already exists, so repeated calls are harmless.
  const char* tmp = std::getenv("TMPDIR");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / "swf-benchmark";
  fs::create_directories(dir);
  return dir;
}

// A slide-like picture: soft gradients with some detail, so its JPEG has a realistic size.
void WritePicture(const std::string& path, int seed) {
  // The red channel ramps with x, green with y, and blue follows a sine of x * y; every fifth 40 x
  // 30 block is white. For seed 0 the block at (0, 0) is white, since 0 % 5 == 0.
  const int w = 720, h = 540;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>((x + seed * 37) % 256);
      p[1] = static_cast<uint8_t>((y * 2 + seed * 11) % 256);
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x * y + seed) * 0.0007));
      if ((x / 40 + y / 30 + seed) % 5 == 0) p[0] = p[1] = p[2] = 255;
    }
  }
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // The pictures are stored at quality 90, so the quality-80 lossy add in the benchmark has to
  // re-encode them.
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * w * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

const std::vector<std::string>& Pictures() {
  // The static lambda runs once per process; the ten files are kept across runs and are only
  // written when missing.
  static std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
      out.push_back((Dir() / ("picture" + std::to_string(i) + ".jpg")).string());
      if (!fs::exists(out.back())) WritePicture(out.back(), i);
    }
    return out;
  }();
  return files;
}

double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is in kibibytes, so dividing by 1024 gives MiB.
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_WriteLargeMovie(benchmark::State& state) {
  // The argument is the movie's size in eighths: with 2, the run has 4000 frames, 2500 objects and
  // 250 pictures.
  const int64_t eighths = state.range(0);
  const int32_t frames = static_cast<int32_t>(16000 * eighths / 8);
  const int32_t objects = static_cast<int32_t>(10000 * eighths / 8);
  const int32_t pictures = static_cast<int32_t>(1000 * eighths / 8);
  const auto& files = Pictures();
  double pictureBytes = 0;
  // The pictures cycle through the ten files, so their total input size is summed with the same
  // index.
  for (int32_t i = 0; i < pictures; ++i) pictureBytes += static_cast<double>(fs::file_size(files[i % files.size()]));
  const std::string out = (Dir() / "large.swf").string();
  uintmax_t outputBytes = 0;
  // The quality is set once, outside the timed loop, since it is process-wide.
  swf::SetJPEGQuality(80);

  for (auto _ : state) {
    const int32_t movie = swf::CreateMovie(-1);
    int32_t placed = 0, added = 0;
    for (int32_t f = 0; f < frames; ++f) {
      // Pictures and objects spread evenly over the frames.
      if (added < pictures && static_cast<int64_t>(added) * frames <= static_cast<int64_t>(f) * pictures) {
        const int16_t lossy = 1;
        const int32_t id = swf::AddGraphic2(movie, swf::GraphicRecord{files[added % files.size()]}, &lossy);
        // The old picture at depth 100 is removed before the new one is placed; on the first
        // picture the depth is still empty.
        swf::RemoveObject(movie, 100);
        swf::PlaceObject(movie, id, 100);
        ++added;
      }
      // The loop spreads objects the same way but can add several in one frame; with 10000 objects
      // over 16000 frames, object k lands in the first frame f with 16f >= 10k.
      while (placed < objects && static_cast<int64_t>(placed) * frames <= static_cast<int64_t>(f) * objects) {
        const swf::PolygonPoint p[4] = {{placed % 700, 10}, {placed % 700 + 20, 10},
                                        {placed % 700 + 20, 30}, {placed % 700, 30}};
        const int32_t id = swf::AddPolygon(movie, swf::PolygonRecord{4, 0, 0, placed * 97 % 0xFFFFFF, 200, 1}, p);
        // Depths cycle through 1001..2000, so from the 1001st object on, each placement replaces
        // an earlier object.
        swf::PlaceObject(movie, id, 1001 + placed % 1000);
        ++placed;
      }
      // Every frame gets the same four actions: push "CS", push the frame number, set the
      // variable, then play.
      const int32_t tag = swf::CreateActionTag(movie);
      swf::AddActionToTag(tag, swf::ActionPushString("CS"));
      swf::AddActionToTag(tag, swf::ActionPushString(std::to_string(f)));
      swf::AddActionToTag(tag, swf::ActionSetVariable());
      swf::AddActionToTag(tag, swf::ActionPlay());
      swf::WriteActionTag(movie, tag);
      // Every thirtieth frame begins a labelled frame: when f is 60, the label is "S2PS".
      swf::NewFrame(movie, f % 30 == 0 ? "S" + std::to_string(f / 30) + "PS" : "");
    }
    swf::WriteMovie(movie, out, 720, 540, 12);
    swf::DeleteMovie(movie);
    // The output is measured after DeleteMovie, from the file WriteMovie left complete.
    outputBytes = fs::file_size(out);
  }
  state.SetComplexityN(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outputBytes));
  // An iteration-invariant rate, inverted, reports seconds per frame rather than frames per
  // second.
  state.counters["time_per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["output_MB"] = static_cast<double>(outputBytes) / 1e6;
  state.counters["pictures_MB"] = pictureBytes / 1e6;
  // 1.048576 turns MiB into decimal MB, to match the other counters.
  state.counters["peak_rss_MB"] = PeakRssMB() * 1.048576;
}

// Each size runs exactly once, and the oN fit checks whether time grows linearly with the frame
// count.
BENCHMARK(BM_WriteLargeMovie)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
