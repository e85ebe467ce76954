// A movie of text and sound for the movie checks: real players draw its glyphs where the font's
// outlines say, and play its event sound and stream through to the end.
#include "platform/fonts/FontService.h"
#include "platform/swf/tests/SoundFixture.h"
#include "platform/swf/tests/TestUtil.h"

#include "tests/movie/MovieDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace swf::test {
namespace {

struct Placed {
  double left = 0, top = 0, right = 0, bottom = 0;  // the glyph's box on the stage, in points
  double baseline = 0;
};

// Adds one character of text at (x, y) through AddText3 with the font's advances, places it at
// `depth` and returns where its glyph's outline lands.
Placed Letter(int32_t movie, int32_t depth, char16_t c, const std::string& family, bool bold,
              int32_t size, int32_t x, int32_t y, int32_t color, int32_t underline = 0) {
  auto face = fonts::FontService::Instance().Match(family, bold, false);
  const char16_t text[] = {c, 0};
  const AdvanceEntry adv[] = {{static_cast<int32_t>(std::lround(face->Advance(c, size) * 20)), 0}, {}};
  PlaceObject(movie, AddText3(movie, text, family, size, x, y, color, 255, 0, underline, 0,
                              bold ? 700 : 0, 0, adv),
              depth);
  const fonts::Bounds b = face->GlyphOutline(c).GetBounds();
  const double scale = double(size) / fonts::kEmUnits;
  Placed p;
  p.baseline = y + std::lround(face->Metrics(size).ascent * 20) / 20.0;
  p.left = x + b.xMin * scale;
  p.right = x + b.xMax * scale;
  p.top = p.baseline + b.yMin * scale;
  p.bottom = p.baseline + b.yMax * scale;
  return p;
}

int R(double v) { return static_cast<int>(std::lround(v)); }

// The last frame of a movie that plays its sound frames: a green square, and stop.
void EndMarker(int32_t movie) {
  const PolygonPoint p[4] = {{300, 20}, {380, 20}, {380, 80}, {300, 80}};
  PlaceObject(movie, AddPolygon(movie, PolygonRecord{4, 0, 0, 0x00C000, 255, 1}, p), 6);
  const int32_t tag = CreateActionTag(movie);
  AddActionToTag(tag, ActionStop());
  WriteActionTag(movie, tag);
  NewFrame(movie);
}

// Streams the file into the movie, one frame per block; returns the number of blocks.
int StreamFrames(int32_t movie, const SoundRecord& record) {
  const int32_t stream = AddMP3SoundStreamHeader(movie, record);
  EXPECT_GT(stream, 0);
  int blocks = 0;
  while (AddMP3SoundStreamBlock(movie, stream) != 0) {
    ++blocks;
    NewFrame(movie);
  }
  return blocks;
}

TEST(Movies, TextAndSoundForThePlayers) {
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks with --movie-dir";
  const std::string wav = dir + "/beep.wav", mp3 = dir + "/tone.mp3";
  WriteBytesTo(wav, SineWav(22050, 1, 16, 0.5, 660));
  WriteBytesTo(mp3, SineMp3(44100, 2, 2.0));

  const int32_t movie = CreateMovie(-1);
  SetBackground(movie, 0xFFFFFF);
  // A large bold I (a plain stem), a bold O (its counter must stay clear), red.
  const Placed i = Letter(movie, 1, u'I', "Liberation Sans", true, 120, 20, 10, 0x0000FF);
  const Placed o = Letter(movie, 2, u'O', "Liberation Sans", true, 120, 90, 10, 0x0000FF);
  // The navigation arrows of the symbol font, black, and an underlined blue x.
  const Placed left = Letter(movie, 3, u'3', "Webdings", false, 48, 20, 200, 0x000000);
  const Placed right = Letter(movie, 4, u'4', "Webdings", false, 48, 90, 200, 0x000000);
  const Placed u = Letter(movie, 5, u'x', "Liberation Sans", false, 40, 250, 200, 0xFF0000, -1);

  // The event sound starts in frame 0; the stream plays over the frames after it.
  SoundRecord beep;
  beep.FileName = wav;
  const int32_t sound = AddSound(movie, beep);
  ASSERT_GT(sound, 0);
  PlaceObject(movie, sound, 101);
  NewFrame(movie);
  SoundRecord tone;
  tone.FileName = mp3;
  tone.FrameRate = 12;
  tone.SampleRate = 3;
  tone.BitRate = 64;
  const int blocks = StreamFrames(movie, tone);
  EXPECT_GE(blocks, 24);  // two seconds, and the fixture MP3's own padding
  EndMarker(movie);
  WriteMovie(movie, dir + "/textsound.swf", 400, 300, 12);
  DeleteMovie(movie);

  const int ix = R((i.left + i.right) / 2);
  const int ox = R((o.left + o.right) / 2), oy = R((o.top + o.bottom) / 2);
  const int stroke = R(o.left + 0.06 * 120);  // inside the O's left stroke
  const auto bar = fonts::FontService::Instance().Match("Liberation Sans").get()->Metrics(40);
  movie::Steps()
      .Sound(0.01, 15000)
      .Pixel(ix, R((i.top + i.bottom) / 2), "#ff0000")
      .Pixel(ix, R(i.top + 3), "#ff0000")
      .Pixel(ix, R(i.baseline - 3), "#ff0000")
      .Pixel(ix, R(i.top - 4), "#ffffff")
      .Pixel(ix, R(i.baseline + 4), "#ffffff")
      .Pixel(R(i.left - 4), R((i.top + i.bottom) / 2), "#ffffff")
      .Pixel(R(i.right + 4), R((i.top + i.bottom) / 2), "#ffffff")
      .Pixel(stroke, oy, "#ff0000")
      .Pixel(ox, oy, "#ffffff")
      .Pixel(R((left.left + left.right) / 2), R((left.top + left.bottom) / 2), "#000000")
      .Pixel(R(left.left + 2), R(left.top + 2), "#ffffff")
      .Pixel(R((right.left + right.right) / 2), R((right.top + right.bottom) / 2), "#000000")
      .Pixel(R(right.right - 2), R(right.top + 2), "#ffffff")
      .Pixel(R(left.left + 6), R((left.top + left.bottom) / 2), "#000000")
      .Pixel(R(right.right - 6), R((right.top + right.bottom) / 2), "#000000")
      .Pixel(R((u.left + u.right) / 2), R(u.baseline + bar.underlinePosition), "#0000ff", 60)
      .Screenshot("textsound.png")
      .WaitFrames(blocks + 2)
      .Pixel(340, 50, "#00c000")
      .Write(dir + "/textsound.steps.json");
}

// Each kind of sound alone, at the engine's default settings (22050 Hz, 16 kbit/s): the
// player's output is not silent while it plays, and the movie plays through to its end.
TEST(Movies, SoundsAloneAreHeard) {
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks with --movie-dir";
  const std::string wav = dir + "/long.wav";
  WriteBytesTo(wav, SineWav(11025, 2, 8, 3.0, 440));
  SoundRecord record;
  record.FileName = wav;
  record.FrameRate = 12;

  const int32_t event = CreateMovie(-1);
  PlaceObject(event, AddSound(event, record), 101);
  for (int i = 0; i < 36; ++i) NewFrame(event);
  EndMarker(event);
  WriteMovie(event, dir + "/event.swf", 400, 300, 12);
  DeleteMovie(event);

  const int32_t stream = CreateMovie(-1);
  NewFrame(stream);
  const int blocks = StreamFrames(stream, record);
  EXPECT_EQ(blocks, 36);
  EndMarker(stream);
  WriteMovie(stream, dir + "/stream.swf", 400, 300, 12);
  DeleteMovie(stream);

  for (const char* name : {"event", "stream"}) {
    movie::Steps().Sound(0.05, 15000).WaitFrames(40).Pixel(340, 50, "#00c000").Write(dir + "/" + name + ".steps.json");
  }

  // Two streams one after the other in one timeline (as slides stream their sounds), a mono
  // MP3 and the stereo WAV, with two seconds of silence between them: both are heard.
  const std::string mp3 = dir + "/short.mp3";
  WriteBytesTo(mp3, SineMp3(22050, 1, 1.0));
  SoundRecord first = record;
  first.FileName = mp3;
  const int32_t two = CreateMovie(-1);
  NewFrame(two);
  StreamFrames(two, first);
  for (int i = 0; i < 24; ++i) NewFrame(two);
  StreamFrames(two, record);
  EndMarker(two);
  WriteMovie(two, dir + "/twostreams.swf", 400, 300, 12);
  DeleteMovie(two);
  movie::Steps().Sound(0.05, 15000).WaitFrames(36).Sound(0.05, 15000).WaitFrames(40).Pixel(340, 50, "#00c000")
      .Write(dir + "/twostreams.steps.json");
}

}  // namespace
}  // namespace swf::test
