// The plain values that the objects of the model keep. Copying one copies the data: that is
// how slides and shapes are duplicated, copied and pasted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ppt/Enums.h"
#include "platform/ppt/MediaPart.h"

namespace ppt::detail {

// A picture's, sound's or movie's bytes, where they are (MediaPart.h); shared by copies.
using Media = std::shared_ptr<const MediaPart>;

struct TagList {
  std::vector<std::pair<std::string, std::string>> items;  // names upper-cased, in order
};

struct ColorData {
  int32_t rgb = 0;
  int32_t schemeColor = ppNotSchemeColor;  // a scheme colour the value was set from, or 0
  bool operator==(const ColorData&) const = default;
};

struct FontData {
  std::string name = "Arial";
  float size = 18.0f;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool shadow = false;
  float baselineOffset = 0.0f;  // > 0 superscript, < 0 subscript
  ColorData color;
  // The run's fonts for east-Asian and for complex-script (Arabic, Hebrew, ...) characters,
  // tried first for a character the font lacks; empty when the run names none.
  std::string eastAsian;
  std::string complexScript;
  bool operator==(const FontData&) const = default;
};

struct HyperlinkData {
  std::string address;
  std::string subAddress;
  std::string screenTip;
  bool operator==(const HyperlinkData&) const = default;
};

struct ActionData {
  int32_t action = ppActionNone;
  HyperlinkData hyperlink;
  std::string run;           // program or macro
  std::string slideShowName;
  bool operator==(const ActionData&) const = default;
};

// The mouse-click and mouse-over actions of a shape or of characters.
struct ActionPair {
  ActionData click;
  ActionData over;
  bool operator==(const ActionPair&) const = default;
};

// What a field shows in place of its stored text: the number of the slide it is shown on, or
// the current date and time in a PpDateTimeFormat (1 to 13).
constexpr int32_t kSlideNumberField = -1;

struct CharFormat {
  FontData font;
  ActionPair actions;
  int32_t field = 0;  // the characters are a field's: kSlideNumberField or a date format; 0: plain text
  bool operator==(const CharFormat&) const = default;
};

struct BulletData {
  bool visible = false;
  int32_t type = ppBulletNone;
  int32_t character = 8226;
  FontData font;  // used when useTextFont is false
  bool useTextFont = true;
  bool useTextColor = true;
  float relativeSize = 1.0f;
  int32_t style = ppBulletArabicPeriod;
  int32_t startValue = 1;
  Media picture;  // the picture a picture bullet (ppBulletPicture) shows
  bool operator==(const BulletData&) const = default;
};

struct ParaFormat {
  int32_t alignment = ppAlignLeft;
  int32_t indentLevel = 1;
  BulletData bullet;
  float spaceBefore = 0.0f;
  float spaceAfter = 0.0f;
  float spaceWithin = 1.0f;
  bool rightToLeft = false;  // the paragraph's base direction is right to left
  bool operator==(const ParaFormat&) const = default;
};

// The text of a text frame, one character at a time: CR ends a paragraph, VT breaks a line.
// Each character points into the table of formats; each paragraph has its format.
struct TextBody {
  std::u32string chars;
  std::vector<uint16_t> fmt;              // one per character
  std::vector<CharFormat> formats{CharFormat{}};
  uint16_t endFmt = 0;                    // the format new text takes in an empty frame
  std::vector<ParaFormat> paras{ParaFormat{}};  // one more than the CRs in chars
  bool operator==(const TextBody&) const = default;
};

struct RulerLevelData {
  float firstMargin = 0.0f;
  float leftMargin = 0.0f;
  bool operator==(const RulerLevelData&) const = default;
};

struct TextFrameData {
  int32_t autoSize = ppAutoSizeNone;
  bool wordWrap = true;
  float marginLeft = 7.2f;
  float marginRight = 7.2f;
  float marginTop = 3.6f;
  float marginBottom = 3.6f;
  int32_t orientation = msoTextOrientationHorizontal;
  int32_t verticalAnchor = msoAnchorTop;
  std::array<RulerLevelData, 5> levels{};
  int32_t columns = 1;         // text columns, filled one after the other
  float columnSpacing = 0.0f;  // points between them
  TextBody body;
};

struct FillData {
  bool visible = true;
  int32_t type = msoFillSolid;
  ColorData foreColor{RGB(255, 255, 255), 0};
  ColorData backColor{RGB(255, 255, 255), 0};
  float transparency = 0.0f;
  Media picture;  // the picture of a picture fill (msoFillPicture)
  int32_t pattern = msoPattern50Percent;  // of a patterned fill: fore colour on back colour
  // A picture fill repeated at the picture's own size (96 pixels an inch) times the scales,
  // rather than stretched over the shape.
  bool textureTile = false;
  float textureScaleX = 1.0f, textureScaleY = 1.0f;
  float gradientAngle = 90.0f;  // degrees clockwise from left-to-right; 90 runs top to bottom
  bool operator==(const FillData&) const = default;
};

struct LineData {
  bool visible = true;
  ColorData foreColor{0, 0};
  float weight = 0.75f;
  bool operator==(const LineData&) const = default;
};

struct PlayData {
  bool playOnEntry = false;
  bool pauseAnimation = false;
  int32_t stopAfterSlides = 1;
  bool hideWhileNotPlaying = false;
  bool loopUntilStopped = false;
  bool rewindMovie = false;
  bool operator==(const PlayData&) const = default;
};

struct SoundEffectData {
  int32_t type = ppSoundNoneEffect;
  std::string name;
  Media data;  // the sound's bytes for ppSoundFile
  bool operator==(const SoundEffectData&) const = default;
};

struct AnimationData {
  bool animate = false;
  int32_t entryEffect = ppEffectNone;
  int32_t animationOrder = 0;
  int32_t advanceMode = ppAdvanceOnClick;
  float advanceTime = 0.0f;
  int32_t textLevelEffect = ppAnimateLevelNone;
  bool animateBackground = false;
  bool animateTextInReverse = false;
  PlayData play;
  SoundEffectData sound;
  bool operator==(const AnimationData&) const = default;
};

struct MediaData {
  int32_t mediaType = ppMediaTypeSound;
  int32_t soundType = ppSoundWAV;
  std::string sourceFullName;
  Media data;
};

struct PictureData {
  std::string format;  // "png", "jpg", ... from the content
  Media data;
  // What is cut from each side (left, top, right, bottom) as a fraction of the picture's width
  // or height; a negative one adds an empty margin on that side instead.
  std::array<float, 4> crop{};
};

struct TransitionData {
  bool hidden = false;
  bool advanceOnClick = true;
  bool advanceOnTime = false;
  float advanceTime = 0.0f;
  int32_t entryEffect = ppEffectNone;
  int32_t speed = 3;  // ppTransitionSpeedFast
  SoundEffectData sound;
  bool operator==(const TransitionData&) const = default;
};

struct HeaderFooterData {
  bool visible = false;
  std::string text;
  int32_t format = ppDateTimeMdyy;
  bool useFormat = false;
  bool operator==(const HeaderFooterData&) const = default;
};

struct HeadersFootersData {
  HeaderFooterData header, footer, slideNumber, dateAndTime;
  bool displayOnTitleSlide = true;
  bool operator==(const HeadersFootersData&) const = default;
};

// The eight colours of a colour scheme, by PpColorSchemeIndex (1-based; element 0 unused).
using SchemeColors = std::array<int32_t, 9>;
inline SchemeColors DefaultScheme() {
  return {0, RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128), RGB(0, 0, 0),
          RGB(0, 204, 153), RGB(51, 51, 204), RGB(255, 255, 255), RGB(0, 153, 153)};
}

}  // namespace ppt::detail
