// Converting decks end to end (the slides of the sample presentation repeated): wall time and
// CPU time per slide (the CPU of every thread of the process) and the process's peak memory. A 100-slide deck alone; decks of 10, 100 and 500 slides, so that
// the cost per slide can be seen not to grow with the deck; decks of 30, 60 and 120 distinct
// photos and one of a 600 MB movie shown by its picture, so that the cost can be seen to grow
// with the pictures but not with the media's bytes; and the time the office suite takes to
// render the same 100-slide deck to PDF (headless, fresh profile), as a yardstick, skipped when
// it is missing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Startup.h"
#include "platform/com/ObjectFactory.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/ppt/render/DecoderTesting.h"
#include "platform/ppt/tests/MadePictures.h"
#include "platform/win/Hooks.h"
#include "tags/Register.h"

namespace {

namespace fs = std::filesystem;

class Quiet : public core::EngineEvents {
 public:
  void StatusMsg(core::euStatusMsg code, int32_t, int32_t) override {
    if (code == core::SM_CONVERSION_ABEND) failed = true;
  }
  void InfoMsg(core::euInfoMsg, const vb::Variant&) override {}
  void ErrorMsg(int32_t, const std::string&) override { failed = true; }
  bool failed = false;
};

fs::path BenchFolder() {
  const fs::path dir = fs::temp_directory_path() / "quillon-convert-bench";
  fs::create_directories(dir / "registry");
  return dir;
}

std::string Deck(int slides) {
  const std::string deck = (BenchFolder() / ("deck-" + std::to_string(slides) + ".pptx")).string();
  ppt::bench::WriteRepeatedDeck(std::string(QUILLON_SOURCE_ROOT) + "/examples/sample.pptx", slides, deck);
  return deck;
}

// A photograph of w x h pixels, the `n`th of its deck: colour gradients of its own under a
// grain, as a baseline JPEG.
std::vector<uint8_t> Photo(uint32_t w, uint32_t h, uint32_t n) {
  uint32_t grain = 2463534242u + n;
  auto row = [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < w; ++x) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      rgb[3 * x] = static_cast<uint8_t>((x + 37 * n) * 224 / w + (grain & 15));
      rgb[3 * x + 1] = static_cast<uint8_t>((y + 53 * n) * 224 / h + ((grain >> 4) & 15));
      rgb[3 * x + 2] = static_cast<uint8_t>((x + y) * 112 / w + 11 * n + ((grain >> 8) & 15));
    }
  };
  return ppt_test::MakeJpeg(w, h, row);
}

// A deck of `slides` distinct 4000 x 3000 photos, one over each slide, made side by side in a
// process of its own, whose memory the benchmark's peak leaves out.
std::string PhotoDeck(int slides) {
  const std::string path = (BenchFolder() / ("photos-" + std::to_string(slides) + ".pptx")).string();
  if (fs::exists(path)) return path;
  const pid_t maker = ::fork();
  if (maker == 0) {
    std::vector<std::vector<uint8_t>> photos(static_cast<size_t>(slides));
    std::vector<std::thread> makers;
    for (int i = 0; i < slides; ++i)
      makers.emplace_back([&, i] { photos[static_cast<size_t>(i)] = Photo(4000, 3000, static_cast<uint32_t>(i)); });
    for (std::thread& t : makers) t.join();
    ppt::bench::WritePhotoDeck(std::string(QUILLON_SOURCE_ROOT) + "/tests/fixtures/basic.pptx", photos, path + ".part");
    ::_exit(0);
  }
  int status = 0;
  if (maker < 0 || ::waitpid(maker, &status, 0) != maker || status != 0) return "";
  fs::rename(path + ".part", path);
  return path;
}

// The deck of sounds and a movie with its movie made 600 MB of bytes that don't compress, as
// a movie's, stored: the movie is shown by its picture, and nothing needs its bytes.
std::string MovieDeck() {
  const std::string path = (BenchFolder() / "movie-600MB.pptx").string();
  if (fs::exists(path)) return path;
  const std::string movie = (BenchFolder() / "movie.bin").string();
  {
    std::ofstream out(movie, std::ios::binary);
    std::vector<uint32_t> chunk(1 << 18);
    uint32_t x = 2463534242u;
    for (int k = 0; k < 600; ++k) {
      for (uint32_t& v : chunk) x ^= x << 13, x ^= x >> 17, x ^= x << 5, v = x;
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 4));
    }
  }
  fs::copy_file(std::string(QUILLON_SOURCE_ROOT) + "/tests/fixtures/codecs.pptx", path + ".part",
                fs::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open((path + ".part").c_str(), 0, &err);
  bool made = false;
  if (z) {
    const zip_int64_t i = zip_name_locate(z, "ppt/media/clip.mp4", 0);
    zip_source_t* src = i >= 0 ? zip_source_file(z, movie.c_str(), 0, -1) : nullptr;
    made = src && zip_file_replace(z, static_cast<zip_uint64_t>(i), src, 0) == 0 &&
           zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0) == 0;
    if (made) made = zip_close(z) == 0;
    else zip_discard(z);
  }
  fs::remove(movie);
  if (!made) return "";
  fs::rename(path + ".part", path);
  return path;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU time of the timed runs, kept apart from the benchmark's own clocks so that both
// are reported whichever one a case is timed by.
struct Clocks {
  double wall = 0, cpu = 0;
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart = 0;
  void Start() {
    wallStart = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuSeconds();
  }
  void Stop() {
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpu += ProcessCpuSeconds() - cpuStart;
  }
};

// Milliseconds per slide, wall and CPU; the peak memory of this process, or of the child
// processes for a case that runs another program.
void PerSlideCounters(benchmark::State& state, int slides, const Clocks& clocks, int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  const double runs = static_cast<double>(slides) * static_cast<double>(state.iterations());
  if (runs > 0) {
    state.counters["wall_ms_per_slide"] = clocks.wall * 1e3 / runs;
    state.counters["cpu_ms_per_slide"] = clocks.cpu * 1e3 / runs;
  }
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What a deck of the benchmark shows: the sample's slides repeated, photos, a large movie.
enum class Kind { kSample, kPhotos, kMovie };

// The engine's settings in the benchmark's own folder, and the objects a conversion creates.
void RegisterEngine() {
  setenv("QUILLON_REGISTRY_DIR", (BenchFolder() / "registry").c_str(), 1);
  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
}

void ConvertDeckOf(benchmark::State& state, int slides, Kind kind = Kind::kSample) {
  RegisterEngine();
  const std::string deck = kind == Kind::kPhotos ? PhotoDeck(slides) : kind == Kind::kMovie ? MovieDeck() : Deck(slides);
  if (deck.empty()) {
    state.SkipWithError("the deck can't be made");
    return;
  }
  auto startup = std::make_shared<core::Startup>();
  auto events = std::make_shared<Quiet>();
  startup->Events.Advise(events);
  core::gv_DeleteWorkFiles = true;
  Clocks clocks;
  for (auto _ : state) {
    clocks.Start();
    const bool converted = startup->Convert(deck) && !events->failed;
    clocks.Stop();
    if (!converted) {
      state.SkipWithError("the conversion failed");
      break;
    }
  }
  PerSlideCounters(state, slides, clocks);
}

void BM_Convert100Slides(benchmark::State& state) { ConvertDeckOf(state, 100); }
BENCHMARK(BM_Convert100Slides)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The slides of the deck, and what they show (Kind: 0 the sample's slides, 1 photos, 2 a
// large movie on a deck of 3 slides).
void BM_ConvertDeck(benchmark::State& state) {
  ConvertDeckOf(state, static_cast<int>(state.range(0)), static_cast<Kind>(state.range(1)));
}
BENCHMARK(BM_ConvertDeck)
    ->ArgNames({"slides", "kind"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
// Once each: the decks of photos take long, and a second run of the same deck says the same.
BENCHMARK(BM_ConvertDeck)
    ->ArgNames({"slides", "kind"})
    ->Args({30, 1})
    ->Args({60, 1})
    ->Args({120, 1})
    ->Args({3, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

// The 100-slide deck without worker threads, as on a single core.
void BM_Convert100SlidesOneWorker(benchmark::State& state) {
  const int workers = jobs::Workers();
  jobs::SetWorkers(1);
  ConvertDeckOf(state, 100);
  jobs::SetWorkers(workers);
}
BENCHMARK(BM_Convert100SlidesOneWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// A stop asked while the 30-photo deck converts, as the window asks it: `stop_ms` after the
// conversion starts a click waits for the next yield to the event loop (between steps, shapes
// and slides, and every tenth of a second while a picture is read), which then stops the
// conversion. `answer_ms` (the mean) and `answer_max_ms` are the time from the click to the
// engine's notice that the conversion has stopped, which the window shows; `seen_ms` until a
// yield saw the click. The deck is the .pptx (format 0) or a copy in the model's own format (1);
// each run is a first conversion of it, none of its pictures read before.
void BM_StopDuringPhotoConversion(benchmark::State& state) {
  RegisterEngine();
  std::string deck = PhotoDeck(30);
  if (deck.empty()) {
    state.SkipWithError("the deck can't be made");
    return;
  }
  if (state.range(1) == 1) {
    const std::string own = (BenchFolder() / "photos-30.ppt").string();
    if (!fs::exists(own)) {
      auto copy = ppt::Application::Running()->Presentations()->Open(deck);
      copy->SaveAs(own);
      copy->Close();
    }
    deck = own;
  }
  using Clock = std::chrono::steady_clock;
  struct Answer : Quiet {
    void ErrorMsg(int32_t number, const std::string&) override {
      if (number == core::EM_USER_CANCEL) answered = Clock::now();
    }
    Clock::time_point answered;
  };
  auto startup = std::make_shared<core::Startup>();
  auto events = std::make_shared<Answer>();
  startup->Events.Advise(events);
  core::gv_DeleteWorkFiles = true;
  std::atomic<bool> clicked{false};
  Clock::time_point click, seen;
  const win::DoEventsHook previousYield = win::SetDoEventsHook([&] {
    if (clicked && !core::gv_CancelConversion) {
      seen = Clock::now();
      startup->CancelConversion();
    }
  });
  const ppt::render::StopHook previousStop = ppt::render::SetDecodingStopHook([] {
    win::DoEvents();
    return core::gv_CancelConversion;
  });
  double answer = 0, longest = 0, noticed = 0;
  for (auto _ : state) {
    ppt::render::decoder::UseDecoderForTests("", std::chrono::milliseconds(0));
    clicked = false;
    events->answered = {};
    std::thread clicker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
      click = Clock::now();
      clicked = true;
    });
    startup->Convert(deck);
    clicker.join();
    if (events->answered == Clock::time_point()) {
      state.SkipWithError("the conversion ended before the stop");
      break;
    }
    const double took = std::chrono::duration<double, std::milli>(events->answered - click).count();
    answer += took;
    longest = std::max(longest, took);
    noticed += std::chrono::duration<double, std::milli>(seen - click).count();
  }
  win::SetDoEventsHook(previousYield);
  ppt::render::SetDecodingStopHook(previousStop);
  const double runs = static_cast<double>(state.iterations());
  state.counters["answer_ms"] = answer / runs;
  state.counters["answer_max_ms"] = longest;
  state.counters["seen_ms"] = noticed / runs;
}
BENCHMARK(BM_StopDuringPhotoConversion)
    ->ArgNames({"stop_ms", "format"})
    ->ArgsProduct({{300, 1000, 1500}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The office suite's PDF render of the 100-slide deck; every run with a fresh profile.
void BM_OfficePdf100Slides(benchmark::State& state) {
  constexpr int kSlides = 100;
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("soffice is not installed");
    return;
  }
  const std::string deck = Deck(kSlides);
  const fs::path out = BenchFolder() / "pdf";
  int run = 0;
  Clocks clocks;
  for (auto _ : state) {
    const fs::path profile = BenchFolder() / ("profile-" + std::to_string(run++));
    fs::remove_all(profile);
    const std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                                " --headless --convert-to pdf --outdir '" + out.string() + "' '" + deck +
                                "' >/dev/null 2>&1";
    clocks.Start();
    const int status = std::system(command.c_str());
    clocks.Stop();
    if (status != 0) {
      state.SkipWithError("soffice failed");
      break;
    }
    state.PauseTiming();
    fs::remove_all(profile);
    state.ResumeTiming();
  }
  // The office suite works in child processes: their CPU and memory, not this process's.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  clocks.cpu = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
               static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1e-6;
  PerSlideCounters(state, kSlides, clocks, RUSAGE_CHILDREN);
}
BENCHMARK(BM_OfficePdf100Slides)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
