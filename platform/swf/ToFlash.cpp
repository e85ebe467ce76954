// Movies, sprites, frames, placements and actions.
#include "platform/swf/ToFlash.h"

#include "platform/runtime/Vb.h"
#include "platform/swf/Serializer.h"
#include "platform/swf/Timeline.h"

#include <cmath>
#include <new>

namespace swf {

using namespace internal;

namespace {

int32_t gJpegQuality = 80;
std::string gMagickPath;

}  // namespace

int32_t JpegQuality() { return gJpegQuality; }

// ---- Movies --------------------------------------------------------------------------------

int32_t CreateMovie(int32_t /*options*/) {
  try {
    return NewMovie();
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const vb::ErrObject&) {
    return 0;
  }
}

void DeleteMovie(int32_t movie) { DropMovie(movie); }

void WriteMovie(int32_t movie, const std::string& path, int32_t width, int32_t height,
                int16_t frameRate) {
  // GetMovie runs before any argument check, so a bad handle is reported ahead of a bad path or
  // size, and nothing has been built when a later check fails.
  Movie& m = GetMovie(movie);
  if (path.empty()) BadArgument("no file name was given for the movie");
  if (width < 1 || height < 1) {
    BadArgument("the stage size " + std::to_string(width) + " x " + std::to_string(height) +
                " is not a size");
  }
  // Each side is converted separately so the error names the side that overflows; a 720-point
  // stage becomes 14400 twips.
  const Twips w = PointsToTwips(width, "the stage width");
  const Twips h = PointsToTwips(height, "the stage height");
  // The rate is written as 8.8 fixed point with the whole part in the high byte, so 1..255 is the
  // range that byte holds; 12 frames a second becomes 12 << 8 = 3072.
  if (frameRate < 1 || frameRate > 255) {
    BadArgument("frame rate " + std::to_string(frameRate) + " is outside 1..255");
  }
  // The header holds the stage rectangle, then the rate, the frame count and the background tag;
  // the frames themselves come from the movie's stream in WriteFile.
  std::vector<uint8_t> header;
  WriteRect(header, Rect{Twips(0), w, Twips(0), h});
  ByteWriter b(header);
  b.U16(static_cast<uint32_t>(frameRate) << 8);  // 8.8 fixed point
  // The count is read now, at write time, so frames ended after an earlier WriteMovie are counted
  // in a later one.
  b.U16(static_cast<uint32_t>(m.FrameCount()));
  WriteTag(header, SetBackgroundColor{m.background});
  m.Stream().WriteFile(MovieText(path), header, 6, m.LateDefinitions());
}

void SetBackground(int32_t movie, int32_t color) {
  Movie& m = GetMovie(movie);
  // ColorFromVb yields an alpha too, but the background record is plain RGB, so the alpha is
  // dropped.
  const Rgba c = ColorFromVb(color);
  m.background = Rgb{c.r, c.g, c.b};
}

void SetJPEGQuality(int32_t quality) {
  if (quality < 1 || quality > 100) {
    BadArgument("JPEG quality " + std::to_string(quality) + " is outside 1..100");
  }
  // Only pictures added after this call use the new value; pictures added earlier keep the quality
  // they were encoded with.
  gJpegQuality = quality;
}

void SetMagickPath(const std::string& folder) { gMagickPath = MovieText(folder); }
const std::string& MagickPath() { return gMagickPath; }

// ---- Frames and the display list ---------------------------------------------------------

void NewFrame(int32_t target, const std::string& label) { GetTarget(target).EndFrame(label); }

void PlaceObject(int32_t target, int32_t character, int32_t depth, int32_t x, int32_t y,
                 int32_t /*reserved*/, int32_t useName, const std::string& name,
                 int32_t /*reserved2*/) {
  Timeline& t = GetTarget(target);
  // The depth is checked before the sound branch, so a bad depth is rejected even when the
  // character turns out to be a sound.
  const uint16_t d = CheckDepth(depth);
  // A sound of the movie is not a display object: placing it starts it in this frame.
  if (auto* m = dynamic_cast<Movie*>(&t); m && m->sounds.count(character) != 0) {
    StartSoundAt(*m, character);
    return;
  }
  std::optional<swf::MatrixRecord> matrix;
  // A zero offset leaves the matrix out of the placement altogether; (3, 0) gives a translation of
  // 60 twips in x and 0 in y.
  if (x != 0 || y != 0) {
    matrix = swf::MatrixRecord::Translate(PointsToTwips(x, "x"), PointsToTwips(y, "y"));
  }
  std::optional<std::string> instance;
  // With useName 0 the name is ignored, and a name that MovieText leaves empty also gives no
  // instance name.
  if (useName != 0) {
    std::string text = MovieText(name);
    if (!text.empty()) instance = std::move(text);
  }
  t.Place(character, d, matrix, std::nullopt, std::move(instance));
}

void RemoveObject(int32_t target, int32_t depth) {
  Timeline& t = GetTarget(target);
  t.Remove(CheckDepth(depth));
}

int32_t CreateSprite() { return NewSprite(); }

int32_t AddSprite(int32_t movie, int32_t sprite) {
  Movie& m = GetMovie(movie);
  Sprite& s = GetSprite(sprite);
  // The sprite handle is dropped only after AddTo returns, so if adding raises, the sprite stays
  // usable.
  const int32_t id = s.AddTo(m);
  DropSprite(sprite);
  return id;
}

// ---- Matrices --------------------------------------------------------------------------------

int32_t Matrix(int32_t movie, double scaleX, double scaleY, double rotateSkew0,
               double rotateSkew1, int32_t translateX, int32_t translateY) {
  // The result is discarded: the call only checks that the handle is an open movie before any
  // factor is converted.
  GetMovie(movie);
  auto fixed = [](double v, const char* what) {
    // Factors become 16.16 fixed point, so 1.5 becomes 98304; the 32767 bound keeps v * 65536
    // inside int32_t (32767 * 65536 = 2147418112).
    if (!std::isfinite(v) || std::fabs(v) > 32767.0) {
      BadArgument(std::string(what) + " is not a factor between -32767 and 32767");
    }
    return static_cast<int32_t>(std::lround(v * 65536.0));
  };
  swf::MatrixRecord m;
  m.scaleX = fixed(scaleX, "the x scale");
  m.scaleY = fixed(scaleY, "the y scale");
  m.rotateSkew0 = fixed(rotateSkew0, "the first skew");
  m.rotateSkew1 = fixed(rotateSkew1, "the second skew");
  m.translateX = PointsToTwips(translateX, "the x translation");
  m.translateY = PointsToTwips(translateY, "the y translation");
  return NewMatrix(movie, m);
}

void FullPlaceObject(int32_t target, int32_t character, int32_t depth, int32_t matrix,
                     int32_t alpha, const std::string& name) {
  Timeline& t = GetTarget(target);
  const uint16_t d = CheckDepth(depth);
  std::optional<swf::MatrixRecord> m;
  if (matrix != 0) m = GetMatrix(matrix);
  // This check runs after the matrix lookup, so a bad matrix handle is reported before a bad
  // alpha.
  if (alpha < 0 || alpha > 255) BadArgument("alpha " + std::to_string(alpha) + " is outside 0..255");
  std::optional<ColorTransform> cx;
  // At 255 no colour transform is written. Otherwise the red, green and blue multipliers stay at
  // 256 (1.0 in 8.8) and alpha is multiplied by alpha/256, so 128 roughly halves it; the additive
  // terms are empty.
  if (alpha != 255) {
    cx = ColorTransform{std::array<int16_t, 4>{256, 256, 256, static_cast<int16_t>(alpha)}, {}};
  }
  std::optional<std::string> instance;
  // Unlike PlaceObject there is no useName flag: any non-empty name becomes the instance name.
  std::string text = MovieText(name);
  if (!text.empty()) instance = std::move(text);
  t.Place(character, d, m, cx, std::move(instance));
}

void MoveObject(int32_t target, int32_t depth, int32_t matrix) {
  Timeline& t = GetTarget(target);
  const uint16_t d = CheckDepth(depth);
  t.Move(d, GetMatrix(matrix));
}

// ---- Actions -------------------------------------------------------------------------------

int32_t CreateActionTag(int32_t movie) {
  try {
    // Only a bad movie handle is turned into 0; a failure inside NewActionTag still raises.
    GetMovie(movie);
  } catch (const vb::ErrObject&) {
    return 0;
  }
  return NewActionTag(movie);
}

void AddActionToTag(int32_t tag, int32_t action) {
  ActionTag& t = GetActionTag(tag);
  // GetActionTag runs first, so a bad tag handle raises before the action handle is consumed by
  // TakeAction.
  t.actions.push_back(TakeAction(action));
}

void WriteActionTag(int32_t target, int32_t tag) {
  Timeline& t = GetTarget(target);
  ActionTag& a = GetActionTag(tag);
  // The target and the tag are both looked up before the actions are moved out, so a bad target
  // leaves the tag and its actions intact; the tag is dropped only after the move.
  t.AppendControl(DoAction{std::move(a.actions)});
  DropActionTag(tag);
}

int32_t ActionPlay() { return NewAction(EncodeAction(ActionCode::Play)); }
int32_t ActionStop() { return NewAction(EncodeAction(ActionCode::Stop)); }
int32_t ActionNextFrame() { return NewAction(EncodeAction(ActionCode::NextFrame)); }
int32_t ActionPrevFrame() { return NewAction(EncodeAction(ActionCode::PrevFrame)); }
int32_t ActionStopSounds() { return NewAction(EncodeAction(ActionCode::StopSounds)); }
// SetVariable takes its operands from the stack, so the name and then the value must be pushed
// before it.
int32_t ActionSetVariable() { return NewAction(EncodeAction(ActionCode::SetVariable)); }

int32_t ActionGotoFrame(int32_t frame) {
  // The 0-based index is checked against kMaxFrames before the uint16_t cast, so the cast never
  // truncates.
  if (frame < 0 || frame >= kMaxFrames) {
    BadArgument("frame " + std::to_string(frame) + " is outside 0.." + std::to_string(kMaxFrames - 1));
  }
  return NewAction(EncodeGotoFrame(static_cast<uint16_t>(frame)));
}

int32_t ActionGotoLabel(const std::string& label) {
  return NewAction(EncodeGotoLabel(MovieText(label)));
}

int32_t ActionWaitForFrame(int32_t frame, int32_t skipCount) {
  if (frame < 0 || frame >= kMaxFrames) {
    BadArgument("frame " + std::to_string(frame) + " is outside 0.." + std::to_string(kMaxFrames - 1));
  }
  // The skip count is encoded in one byte, hence 0..255.
  if (skipCount < 0 || skipCount > 255) {
    BadArgument("skip count " + std::to_string(skipCount) + " is outside 0..255");
  }
  return NewAction(EncodeWaitForFrame(static_cast<uint16_t>(frame), static_cast<uint8_t>(skipCount)));
}

int32_t ActionGetURL(const std::string& url, const std::string& window) {
  return NewAction(EncodeGetUrl(MovieText(url), MovieText(window)));
}

int32_t ActionGetURL2(int16_t method) {
  // The method goes into one byte of the action, and the check limits it to 0, 1 or 2.
  if (method < 0 || method > 2) {
    BadArgument("method " + std::to_string(method) + " is not 0 (none), 1 (GET) or 2 (POST)");
  }
  return NewAction(EncodeGetUrl2(static_cast<uint8_t>(method)));
}

int32_t ActionPushString(const std::string& text) {
  return NewAction(EncodePushString(MovieText(text)));
}

}  // namespace swf
