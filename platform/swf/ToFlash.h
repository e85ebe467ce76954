// The movie-writing library that the engine calls: plain functions over integer handles that
// write a SWF 6 movie (zlib-compressed, the same calls always giving the same bytes).
//
// Units: positions and sizes are whole points of the stage (one point is one pixel at scale 1).
// Colours are VB colour values, red in the low byte (RGB(r, g, b) = r + 256 g + 65536 b).
// Texts are UTF-8; a text is cut at a NUL, as the C strings of the original calls were.
//
// Failures raise vb::ErrObject with a clear description: 5 for a handle that is not a live one
// of the kind asked for (never made, used up or deleted) and for a bad argument, 6 for a limit of
// the format (16000 frames, depths 1..16000, 65535 characters), 53 / 75 / 481 for a picture that
// is missing, unreadable or not a usable JPEG, 70 / 75 / 61 for a movie file that can't be
// written. A call that raises changes nothing. CreateMovie alone reports failure by its result
// (0), and CreateActionTag by a result below 1, as the engine expects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Side a character flies in from.
enum fp_FlyDirection : int32_t {
  fTop = 0,
  fTopRight = 1,
  fRight = 2,
  fBottomRight = 3,
  fBottom = 4,
  fBottomLeft = 5,
  fLeft = 6,
  fTopLeft = 7,
};

// The picture record of AddGraphic2: the JPEG file to show; the other fields are unused.
struct GraphicRecord {
  std::string FileName;
  int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
  int16_t Reserved4 = 0, Reserved5 = 0;
};

// The polygon record of AddPolygon. `Filled` 0 draws the outline only (one point wide).
struct PolygonRecord {
  int32_t PointCount = 4;
  int32_t Reserved1 = 0, Reserved2 = 0;
  int32_t Color = 0;
  uint8_t Alpha = 255;
  int32_t Filled = 1;
};

struct PolygonPoint {
  int32_t X = 0, Y = 0;
};

// ---- Movies and sprites ------------------------------------------------------------------

// A new, empty movie with a white background; `options` is accepted for the call's form and
// selects nothing. 0 when no movie can be made.
int32_t CreateMovie(int32_t options = -1);
// Frees the movie with its action tags, effects and matrices.
void DeleteMovie(int32_t movie);
// Writes the movie (frame size width x height points, frame rate 1..255 frames a second) to
// `path`, replacing the file; a written file is always complete. Tags added after the last
// frame break are written after the last ShowFrame. The movie stays open.
void WriteMovie(int32_t movie, const std::string& path, int32_t width, int32_t height,
                int16_t frameRate);
void SetBackground(int32_t movie, int32_t color);
// Quality 1..100 of the JPEG pictures that follow (process-wide; 80 until set).
void SetJPEGQuality(int32_t quality);
// The library's own folder; kept for the call's form, nothing else needs it.
void SetMagickPath(const std::string& folder);
const std::string& MagickPath();

// Ends the frame being built; a non-empty label names the frame that begins.
void NewFrame(int32_t target, const std::string& label = {});
// Places `character` at `depth` in the frame being built, moved by (x, y) points; with
// `useName` non-zero and a non-empty name the placed object gets that instance name. `reserved`
// and `reserved2` are accepted for the call's form. A depth that shows an object is replaced.
void PlaceObject(int32_t target, int32_t character, int32_t depth, int32_t x = 0, int32_t y = 0,
                 int32_t reserved = 0, int32_t useName = 0, const std::string& name = {},
                 int32_t reserved2 = 0);
void RemoveObject(int32_t target, int32_t depth);

// A sprite being built: a target for NewFrame, PlaceObject, RemoveObject, WriteActionTag.
int32_t CreateSprite();
// Adds the sprite to the movie and returns its character id; the sprite handle is used up.
int32_t AddSprite(int32_t movie, int32_t sprite);

// ---- Pictures and shapes -------------------------------------------------------------------

// Adds the JPEG file of the record as a picture of its own size in points and returns the
// character id of the shape that shows it: re-encoded at the SetJPEGQuality quality when
// `*lossy` is non-zero (or lossy is null), else without loss. The file is read by content:
// only JPEG pictures are taken.
int32_t AddGraphic2(int32_t movie, const GraphicRecord& record, const int16_t* lossy);
// The same, always lossy.
int32_t AddGraphic(int32_t movie, const GraphicRecord& record);
// A polygon of record.PointCount (3 or more) points, in the record's colour and alpha.
int32_t AddPolygon(int32_t movie, const PolygonRecord& record,
                   std::span<const PolygonPoint> points);

// ---- Placing with matrices and fly-in effects --------------------------------------------

// A matrix of the movie: scale and skew factors, translation in points.
int32_t Matrix(int32_t movie, double scaleX, double scaleY, double rotateSkew0,
               double rotateSkew1, int32_t translateX, int32_t translateY);
// Places with a matrix (0 for none), an alpha (255 opaque) and an instance name ("" for none).
void FullPlaceObject(int32_t target, int32_t character, int32_t depth, int32_t matrix,
                     int32_t alpha = 255, const std::string& name = {});
// Gives the object at `depth` a new matrix; an empty depth stays empty.
void MoveObject(int32_t target, int32_t depth, int32_t matrix);

// A fly-in of `character` to its place (where it was drawn) at `depth`: (x, y, width, height)
// is its box in points, (stageWidth, stageHeight) the stage; `direction` an fp_FlyDirection;
// `reserved` selects nothing; `frames` the number of steps. Step 0 places it fully off the stage
// on the side it comes from, step `frames` at its place, steps in between evenly on the way.
int32_t FlyAnimation(int32_t movie, int32_t character, int32_t depth, int32_t x, int32_t y,
                     int32_t width, int32_t height, int32_t stageWidth, int32_t stageHeight,
                     int32_t direction, int32_t reserved, int32_t frames);
// Writes step `step` (0..frames; beyond is the place) into the frame being built.
void IterateEffect(int32_t effect, int32_t step);
// Ends the effect; a character not yet at its place is moved there. The handle is used up.
void EndEffect(int32_t effect);

// ---- Buttons -------------------------------------------------------------------------------

// An invisible button over the rectangle (points, corners in any order) at `depth` of the frame
// being built: releasing the mouse over it runs `action` (used up). Returns its character id.
int32_t TransparentButton(int32_t movie, int32_t depth, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, int32_t action);
// The same, stopping all sounds before the action.
int32_t TransparentButtonStopAudio(int32_t movie, int32_t depth, int32_t x1, int32_t y1,
                                   int32_t x2, int32_t y2, int32_t action);
// Stops all sounds as soon as the mouse is pressed over it and runs the action on release.
int32_t TransparentButtonStopAudio2(int32_t movie, int32_t depth, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2, int32_t action);

// ---- Text ----------------------------------------------------------------------------------

// One text object: a line of text in one font, size and colour, drawn with its top left at
// (X, Y) points and its baseline at Y plus the font's ascent.
struct TextRecord {
  std::string Text;       // UTF-8
  std::string FontName;   // family name; "Webdings" is the built-in symbol font
  int32_t Size = 12;      // whole points, 1..3276
  int32_t X = 0;          // points from the stage's left edge
  int32_t Y = 0;          // points from the stage's top edge: the top of the line
  int32_t Color = 0;      // 0x00BBGGRR
  uint8_t Alpha = 255;    // 255 opaque; below 255 the text is written with alpha colours
  int32_t Italic = 0;     // non-zero: italic
  int32_t Underline = 0;  // non-zero: underlined (a thin bar under the text, in its colour)
  int32_t Reserved1 = 0;  // selects nothing
  int32_t Weight = 400;   // above 400: bold
  int32_t Reserved2 = 0;  // selects nothing
  // Families tried first, in order, for characters FontName lacks (the run's east-Asian and
  // complex-script fonts); empty names are skipped. Empty: the face fontconfig offers.
  std::vector<std::string> FallbackFonts;
};

// One entry of an advance table: the advance of one character in twips (1/20 point). The
// second half selects nothing.
struct AdvanceEntry {
  int32_t Advance = 0;
  int32_t Reserved = 0;
};

// Each adds a text character and returns its id. The movie holds one font character per face
// and style, with the glyphs of all the movie's text in it; it is written at WriteMovie ahead
// of the first frame, so text added to a sprite or after an earlier WriteMovie finds it too.
//
// AddText advances every character by the font's own advance. AddText2 and AddText3 take one
// advance entry per character (a code point of the UTF-8 text; a UTF-16 code unit of
// AddText3's text, the two units of a surrogate pair adding up), used as given, also 0; a
// table shorter than the text leaves the rest to the font's advances.
// Right-to-left characters are shown in visual order, in the direction of the text's first
// strong character; a text that starts with U+200F (right-to-left mark) or U+200E (left-to-right
// mark) takes that direction instead, the mark itself being neither shown nor advanced. Text in
// complex scripts or with combining marks is shaped: its glyphs take their own advances.
// A character the font lacks is drawn, measured and shaped in the first of FallbackFonts
// that has it, else in the face fontconfig offers; such a face is a font character of its own.
// Underlined text is a one-frame sprite holding the text and its bar.
// Raises error 5 for a bad handle, size or colour, 6 for text too wide for the format.
int32_t AddText(int32_t target, const TextRecord& record);
int32_t AddText2(int32_t target, const TextRecord& record, std::span<const AdvanceEntry> advances);
// `text`: UTF-16 code units ending in a 0 unit (null raises error 5); `alpha` is its low 8 bits;
// `fallbackFonts` as TextRecord::FallbackFonts.
int32_t AddText3(int32_t target, const char16_t* text, const std::string& fontName, int32_t size,
                 int32_t x, int32_t y, int32_t color, int32_t alpha, int32_t italic,
                 int32_t underline, int32_t reserved1, int32_t weight, int32_t reserved2,
                 std::span<const AdvanceEntry> advances,
                 const std::vector<std::string>& fallbackFonts = {});

// ---- Sound ---------------------------------------------------------------------------------

// A sound file (WAV: PCM 8 or 16 bits, mono or stereo; or MP3) and how to encode it.
struct SoundRecord {
  std::string FileName;
  int16_t OptionFlag = -1;  // selects nothing
  int32_t OptionValue = 0;  // selects nothing
  int32_t FrameRate = 0;    // streams: the movie's frame rate (as WriteMovie will be given it)
  int32_t StereoMode = 1;   // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int32_t SampleRate = 2;   // 0 5512 (MP3: 11025), 1 11025, 2 22050, 3 44100 Hz
  int32_t BitRate = 16;     // MP3 kbit/s; the nearest one MP3 allows
  int16_t HighQuality = -1; // non-zero: the encoder's high quality
};

// An event sound (MP3) for the movie; 0 when the file is unusable (missing, damaged, not WAV
// or MP3) or the settings are. Placing the returned character with PlaceObject on the movie
// starts the sound in that frame (a StartSound tag; no depth is taken).
int32_t AddSound(int32_t movie, const SoundRecord& record);
// A stream for the movie or sprite: its header goes into the frame being built, and every
// AddMP3SoundStreamBlock call adds the next block (one movie frame of sound) to the frame
// being built, returning its number (1, 2, ...), and 0 once every block is added. The blocks
// are cut for record.FrameRate (1..120), which must be the rate the movie is written with:
// their number depends only on the file, the settings and that rate. 0 when the file or the
// settings are unusable. A stream is MP3, two channels unless StereoMode is 3 (mono), so
// that every stream of one timeline has the same format.
int32_t AddMP3SoundStreamHeader(int32_t target, const SoundRecord& record);
int32_t AddMP3SoundStreamBlock(int32_t target, int32_t stream);
// The same with uncompressed 16-bit blocks (BitRate and HighQuality select nothing).
int32_t AddPCMSoundStreamHeader(int32_t target, const SoundRecord& record);
int32_t AddPCMSoundStreamBlock(int32_t target, int32_t stream);

// ---- Actions -------------------------------------------------------------------------------

// A DoAction tag being collected for the movie; 0 when the movie handle is not an open movie.
int32_t CreateActionTag(int32_t movie);
// Appends the action (used up) to the tag.
void AddActionToTag(int32_t tag, int32_t action);
// Writes the tag into the frame being built of the movie or sprite; the tag is used up.
void WriteActionTag(int32_t target, int32_t tag);

// Action makers: each returns a handle (1 or more) of one SWF action.
int32_t ActionPlay();
int32_t ActionStop();
int32_t ActionNextFrame();
int32_t ActionPrevFrame();
int32_t ActionStopSounds();
int32_t ActionSetVariable();  // name and value pushed before it
int32_t ActionGotoFrame(int32_t frame);  // 0-based frame index
int32_t ActionGotoLabel(const std::string& label);
int32_t ActionWaitForFrame(int32_t frame, int32_t skipCount);
int32_t ActionGetURL(const std::string& url, const std::string& window);
int32_t ActionGetURL2(int16_t method);  // 0 none, 1 GET, 2 POST; address and window pushed
int32_t ActionPushString(const std::string& text);

}  // namespace swf
