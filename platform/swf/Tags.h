// The records and tags of a SWF 6 movie as plain values. One serializer (Serializer.h) turns
// them into bytes; the tests' reader turns bytes back into the same values.
#pragma once

#include "platform/swf/Twips.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace swf {

// Tag codes of the published format that this writer emits (and those the text and sound
// code adds through RawTag or its own structs).
enum class TagCode : uint16_t {
  End = 0,
  ShowFrame = 1,
  DefineShape = 2,
  PlaceObject = 4,
  RemoveObject = 5,
  DefineBits = 6,
  DefineButton = 7,
  JpegTables = 8,
  SetBackgroundColor = 9,
  DefineFont = 10,
  DefineText = 11,
  DoAction = 12,
  DefineSound = 14,
  StartSound = 15,
  SoundStreamHead = 18,
  SoundStreamBlock = 19,
  DefineBitsLossless = 20,
  DefineBitsJpeg2 = 21,
  DefineShape2 = 22,
  PlaceObject2 = 26,
  RemoveObject2 = 28,
  DefineShape3 = 32,
  DefineText2 = 33,
  DefineButton2 = 34,
  DefineSprite = 39,
  FrameLabel = 43,
  SoundStreamHead2 = 45,
  DefineFont2 = 48,
};

// ---- Records ------------------------------------------------------------------------------

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Rect {
  Twips xMin, xMax, yMin, yMax;
  bool operator==(const Rect&) const = default;
};

// 16.16 fixed-point scale and skew, translation in twips.
struct MatrixRecord {
  int32_t scaleX = 0x10000, scaleY = 0x10000;
  int32_t rotateSkew0 = 0, rotateSkew1 = 0;
  Twips translateX, translateY;

  static MatrixRecord Translate(Twips x, Twips y) {
    MatrixRecord m;
    m.translateX = x;
    m.translateY = y;
    return m;
  }
  bool HasScale() const { return scaleX != 0x10000 || scaleY != 0x10000; }
  bool HasRotate() const { return rotateSkew0 != 0 || rotateSkew1 != 0; }
  bool operator==(const MatrixRecord&) const = default;
};

// A colour transform with alpha; multipliers in 8.8 (256 = unchanged).
struct ColorTransform {
  std::optional<std::array<int16_t, 4>> mult;  // r, g, b, a
  std::optional<std::array<int16_t, 4>> add;
  bool operator==(const ColorTransform&) const = default;
};

enum class FillType : uint8_t {
  Solid = 0x00,
  ClippedBitmap = 0x41,
};

struct FillStyle {
  FillType type = FillType::Solid;
  Rgba color;              // solid fills
  uint16_t bitmapId = 0;   // bitmap fills
  MatrixRecord bitmapMatrix;     // bitmap fills
  bool operator==(const FillStyle&) const = default;
};

struct LineStyle {
  Twips width;
  Rgba color;
  bool operator==(const LineStyle&) const = default;
};

// Shape records: a style change (with an optional move), a straight edge (relative).
struct StyleChange {
  std::optional<std::pair<Twips, Twips>> moveTo;
  std::optional<uint16_t> fillStyle0, fillStyle1, lineStyle;
  bool operator==(const StyleChange&) const = default;
};
struct StraightEdge {
  Twips dx, dy;
  bool operator==(const StraightEdge&) const = default;
};
using ShapeRecord = std::variant<StyleChange, StraightEdge>;

// ---- Tags -----------------------------------------------------------------------------------

struct ShowFrame {
  bool operator==(const ShowFrame&) const = default;
};

struct FrameLabel {
  std::string name;
  bool operator==(const FrameLabel&) const = default;
};

struct SetBackgroundColor {
  Rgb color;
  bool operator==(const SetBackgroundColor&) const = default;
};

struct PlaceObject2 {
  uint16_t depth = 0;
  bool move = false;
  std::optional<uint16_t> characterId;
  std::optional<MatrixRecord> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::string> name;
  bool operator==(const PlaceObject2&) const = default;
};

struct RemoveObject2 {
  uint16_t depth = 0;
  bool operator==(const RemoveObject2&) const = default;
};

// The action records of one DoAction tag, each already encoded (see Actions.h); the
// serializer adds the end-of-actions byte.
struct DoAction {
  std::vector<std::vector<uint8_t>> actions;
  bool operator==(const DoAction&) const = default;
};

// DefineShape (1), DefineShape2 or DefineShape3 (alpha colours) by `version`.
struct DefineShape {
  uint8_t version = 1;
  uint16_t id = 0;
  Rect bounds;
  std::vector<FillStyle> fillStyles;
  std::vector<LineStyle> lineStyles;
  std::vector<ShapeRecord> records;
  bool operator==(const DefineShape&) const = default;
};

struct DefineBitsJpeg2 {
  uint16_t id = 0;
  std::vector<uint8_t> jpeg;  // a complete JPEG stream, SOI to EOI
  bool operator==(const DefineBitsJpeg2&) const = default;
};

// DefineBitsLossless with 32-bit pixels (format 5): `pixels` holds zlib-compressed
// (0, r, g, b) quadruples, row by row.
struct DefineBitsLossless {
  uint16_t id = 0;
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> zlibPixels;
  bool operator==(const DefineBitsLossless&) const = default;
};

// Button states of a button record.
enum ButtonState : uint8_t { kButtonUp = 1, kButtonOver = 2, kButtonDown = 4, kButtonHitTest = 8 };
// Button transitions of a condition action (the 16-bit condition field, first byte high).
enum ButtonCondition : uint16_t {
  kCondIdleToOverUp = 0x0100,
  kCondOverUpToIdle = 0x0200,
  kCondOverUpToOverDown = 0x0400,   // pressed
  kCondOverDownToOverUp = 0x0800,   // released inside
  kCondOverDownToOutDown = 0x1000,
  kCondOutDownToOverDown = 0x2000,
  kCondOutDownToIdle = 0x4000,
  kCondIdleToOverDown = 0x8000,
};

struct ButtonRecord {
  uint8_t states = kButtonHitTest;
  uint16_t characterId = 0;
  uint16_t depth = 1;
  MatrixRecord matrix;
  bool operator==(const ButtonRecord&) const = default;
};

struct ButtonCondAction {
  uint16_t conditions = kCondOverDownToOverUp;
  std::vector<std::vector<uint8_t>> actions;
  bool operator==(const ButtonCondAction&) const = default;
};

struct DefineButton2 {
  uint16_t id = 0;
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonCondAction> actions;
  bool operator==(const DefineButton2&) const = default;
};

// Any tag given as its code and body; the text and sound code writes DefineFont2, DefineText,
// DefineSound, SoundStreamHead2 and SoundStreamBlock bodies this way (with the BitWriter of
// Serializer.h) until it brings structs of its own.
struct RawTag {
  TagCode code = TagCode::End;
  std::vector<uint8_t> body;
  bool operator==(const RawTag&) const = default;
};

struct DefineSprite;

using Tag = std::variant<ShowFrame, FrameLabel, SetBackgroundColor, PlaceObject2, RemoveObject2,
                         DoAction, DefineShape, DefineBitsJpeg2, DefineBitsLossless,
                         DefineButton2, RawTag, DefineSprite>;

struct DefineSprite {
  uint16_t id = 0;
  uint16_t frameCount = 0;
  std::vector<Tag> tags;  // control tags only; the serializer adds the End tag
  bool operator==(const DefineSprite&) const;
};

inline bool DefineSprite::operator==(const DefineSprite& o) const {
  return id == o.id && frameCount == o.frameCount && tags == o.tags;
}

}  // namespace swf
