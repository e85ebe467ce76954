// A movie written through the library for the movie checks: real players read it, draw it and
// take a click on its button.
#include "platform/swf/tests/TestUtil.h"

#include "tests/movie/MovieDir.h"

#include <gtest/gtest.h>

namespace swf::test {
namespace {

int32_t Rectangle(int32_t movie, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color,
                  uint8_t alpha = 255) {
  const PolygonPoint p[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  return AddPolygon(movie, PolygonRecord{4, 0, 0, color, alpha, 1}, p);
}

void Actions(int32_t target, std::initializer_list<int32_t> actions) {
  const int32_t tag = CreateActionTag(target);
  for (int32_t a : actions) AddActionToTag(tag, a);
  WriteActionTag(target, tag);
}

// Stage 400 x 300. Frame 0 shows a red square, a green JPEG picture, a blue lossless picture, a
// half-transparent black bar, a sprite, a black square faded by its placement and a grey indicator; a yellow square flies in from the left over
// frames 0..6; frame 7 ("S1PS" begins at frame 1) stops with an invisible button over the red
// square, whose release goes to the frame labelled "clicked", where the indicator is magenta.
void WriteTestMovie(const std::string& dir) {
  const std::string green = dir + "/green.jpg", blue = dir + "/blue.jpg";
  WriteTestJpeg(green, 80, 60, 0x00C000);
  WriteTestJpeg(blue, 60, 40, 0x0000E0);
  const int32_t movie = CreateMovie(-1);
  SetBackground(movie, 0xFFFFFF);
  SetJPEGQuality(70);
  SetMagickPath(dir);

  PlaceObject(movie, Rectangle(movie, 10, 10, 110, 110, 0x0000FF), 1);  // VB red
  const int16_t lossy = 1, lossless = 0;
  PlaceObject(movie, AddGraphic2(movie, GraphicRecord{green}, &lossy), 2, 150, 10);
  PlaceObject(movie, AddGraphic2(movie, GraphicRecord{blue}, &lossless), 3, 260, 10);
  PlaceObject(movie, Rectangle(movie, 10, 260, 110, 290, 0x000000, 128), 4);
  PlaceObject(movie, Rectangle(movie, 250, 150, 350, 250, 0x808080), 5, 0, 0, 0, -1, "indicator", -1);

  // A sprite of two frames with a cyan square, placed with a matrix; a black square made
  // half-transparent by the placement's colour transform.
  const int32_t cyan = Rectangle(movie, 0, 0, 40, 40, 0xFFFF00);
  const int32_t sprite = CreateSprite();
  PlaceObject(sprite, cyan, 1);
  NewFrame(sprite);
  NewFrame(sprite);
  FullPlaceObject(movie, AddSprite(movie, sprite), 7, Matrix(movie, 1, 1, 0, 0, 300, 80), 255,
                  "sprite1");
  FullPlaceObject(movie, Rectangle(movie, 150, 260, 200, 290, 0x000000), 8, 0, 128);

  const int32_t yellow = Rectangle(movie, 150, 150, 200, 200, 0x00FFFF);
  const int32_t fly = FlyAnimation(movie, yellow, 6, 150, 150, 50, 50, 400, 300, fLeft, 0, 6);
  IterateEffect(fly, 0);
  for (int step = 1; step <= 6; ++step) {
    NewFrame(movie, step == 1 ? "S1PS" : "");
    IterateEffect(fly, step);
  }
  NewFrame(movie, "#p");
  EndEffect(fly);
  TransparentButtonStopAudio(movie, 10, 10, 10, 110, 110, ActionGotoLabel("clicked"));
  Actions(movie, {ActionStop()});
  NewFrame(movie, "clicked");
  RemoveObject(movie, 5);
  PlaceObject(movie, Rectangle(movie, 250, 150, 350, 250, 0xFF00FF), 5);
  Actions(movie, {ActionStop()});
  NewFrame(movie);
  WriteMovie(movie, dir + "/library.swf", 400, 300, 12);
  DeleteMovie(movie);
}

TEST(Movies, LibraryMovieForThePlayers) {
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks with --movie-dir";
  WriteTestMovie(dir);
  movie::Steps()
      .WaitFrames(12)
      .Pixel(60, 60, "#ff0000")
      .Pixel(190, 40, "#00c000", 32)
      .Pixel(290, 30, "#0000e0", 32)
      .Pixel(60, 275, "#808080", 40)
      .Pixel(175, 175, "#ffff00")
      .Pixel(300, 200, "#808080")
      .Pixel(5, 175, "#ffffff")
      .Pixel(320, 100, "#00ffff")
      .Pixel(175, 275, "#808080", 40)
      .Screenshot("library.png")
      .Click(60, 60)
      .Pixel(300, 200, "#ff00ff")
      .Pixel(60, 60, "#ff0000")
      .Write(dir + "/library.steps.json");
}

}  // namespace
}  // namespace swf::test
