// For test programs that write movies for the movie checks (tests/movie/check.mjs).
//
// quillon_movie_checks() runs the writer program with --movie-dir=DIR; the program writes
// NAME.swf there and, to have the movie played, NAME.steps.json:
//
//   std::string dir = movie::MovieDir();          // "" when not run by the movie checks
//   if (!dir.empty()) {
//     WriteMyMovie(dir + "/buttons.swf");
//     movie::Steps().WaitFrames(2).Pixel(10, 10, "#ff0000").Click(150, 50).Trace("clicked")
//         .Write(dir + "/buttons.steps.json");
//   }
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace movie {

// The folder given as --movie-dir=DIR on the program's command line (also for GoogleTest
// programs, which don't pass their arguments on), else $QUILLON_MOVIE_DIR, else "". The folder
// is created when it is missing.
inline std::string MovieDir() {
  std::string dir;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string flag = "--movie-dir=";
  for (std::string arg; std::getline(cmdline, arg, '\0');) {
    if (arg.rfind(flag, 0) == 0) dir = arg.substr(flag.size());
  }
  if (dir.empty()) {
    const char* env = std::getenv("QUILLON_MOVIE_DIR");
    if (env) dir = env;
  }
  if (!dir.empty()) std::filesystem::create_directories(dir);
  return dir;
}

// A steps file: what the checker does with the movie in the player, in order.
class Steps {
 public:
  Steps& Wait(int ms) { return Add("{\"wait\": " + std::to_string(ms) + "}"); }
  Steps& WaitFrames(int frames) { return Add("{\"waitFrames\": " + std::to_string(frames) + "}"); }
  Steps& Screenshot(const std::string& png) { return Add("{\"screenshot\": " + Quote(png) + "}"); }
  // The stage pixel (x, y) has the colour "#rrggbb", each channel within `tolerance`.
  Steps& Pixel(int x, int y, const std::string& rgb, int tolerance = 24) {
    return Add("{\"pixel\": " + PixelSpec(x, y, rgb, tolerance) + "}");
  }
  Steps& NotPixel(int x, int y, const std::string& rgb, int tolerance = 24) {
    return Add("{\"notPixel\": " + PixelSpec(x, y, rgb, tolerance) + "}");
  }
  Steps& Click(int x, int y) {
    return Add("{\"click\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}");
  }
  Steps& Trace(const std::string& line) { return Add("{\"trace\": " + Quote(line) + "}"); }
  Steps& FsCommand(const std::string& command, const std::string& args) {
    return Add("{\"fscommand\": {\"command\": " + Quote(command) + ", \"args\": " + Quote(args) + "}}");
  }
  // At least `minDistinct` different colours in the rectangle: something is drawn there.
  Steps& Region(int x, int y, int w, int h, int minDistinct) {
    return Add("{\"region\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
               ", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) +
               ", \"minDistinct\": " + std::to_string(minDistinct) + "}}");
  }

  // The player's audio output reaches `level` (peak sample, 0 to 1) within `timeoutMs`: the
  // movie is not silent.
  Steps& Sound(double level = 0.01, int timeoutMs = 5000) {
    return Add("{\"sound\": {\"level\": " + std::to_string(level) + "}, \"timeout\": " +
               std::to_string(timeoutMs) + "}");
  }

  // A converted movie: forward through its slides with the right half of the stage, then back
  // to the first with the left half; each slide shows the same picture both ways.
  Steps& Walk() { return Add("{\"walk\": {}}"); }

  // A hyperlink of a converted movie: its rectangle on the stage and its address.
  struct Link {
    int slide;  // the visible slide's number, from 1
    int x, y, w, h;
    std::string url;
  };
  // Every click on each link's rectangle asks the page to open its address, and the slide stays.
  Steps& Links(const std::vector<Link>& links) {
    std::string list;
    for (const Link& l : links) {
      list += std::string(list.empty() ? "" : ", ") + "{\"slide\": " + std::to_string(l.slide) +
              ", \"x\": " + std::to_string(l.x) + ", \"y\": " + std::to_string(l.y) + ", \"w\": " +
              std::to_string(l.w) + ", \"h\": " + std::to_string(l.h) + ", \"url\": " + Quote(l.url) + "}";
    }
    return Add("{\"links\": [" + list + "]}");
  }

  // A converted movie's navigation arrows: every click over the drawn left arrow goes back a
  // slide, over the right one on a slide, and each arrow stands at the same place on every slide.
  Steps& Arrows() { return Add("{\"arrows\": {}}"); }

  std::string Json() const {
    std::string json = "[\n";
    for (size_t i = 0; i < steps_.size(); ++i) json += "  " + steps_[i] + (i + 1 < steps_.size() ? ",\n" : "\n");
    return json + "]\n";
  }
  void Write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Json();
    if (!out.flush()) throw std::runtime_error("can't write " + path);
  }

 private:
  Steps& Add(std::string step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  static std::string PixelSpec(int x, int y, const std::string& rgb, int tolerance) {
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"rgb\": " + Quote(rgb) +
           ", \"tolerance\": " + std::to_string(tolerance) + "}";
  }
  static std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        const char* hex = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  }
  std::vector<std::string> steps_;
};

}  // namespace movie
