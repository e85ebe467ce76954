// Colours, fills, lines, colour schemes, backgrounds, headers and footers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"
#include "platform/ppt/Object.h"

namespace ppt {

class ColorFormat {
 public:
  explicit ColorFormat(std::shared_ptr<detail::Slot<detail::ColorData>> slot);
  int32_t RGB() const;  // 0 for mixed values
  void SetRGB(int32_t rgb);
  int32_t SchemeColor() const;
  void SetSchemeColor(int32_t index);  // takes the colour from the slide's scheme

  // ---- model internals ---------------------------------------------------------------
  // Sets value and scheme index as they are: a scheme colour lightened or darkened keeps its
  // index with a value the scheme doesn't give.
  void SetData(const detail::ColorData& color);

 private:
  std::shared_ptr<detail::Slot<detail::ColorData>> slot_;
};

class FillFormat {
 public:
  explicit FillFormat(std::shared_ptr<detail::Slot<detail::FillData>> slot);
  bool Visible() const;
  void SetVisible(bool visible);
  int32_t Type() const;  // MsoFillType
  std::shared_ptr<ColorFormat> ForeColor() const;
  std::shared_ptr<ColorFormat> BackColor() const;
  void Solid();
  void Background();  // the shape shows the slide's background
  // A gradient from the fore colour to the back colour (style and variant are kept by the
  // program; the renderer draws a vertical gradient).
  void TwoColorGradient(int32_t style = 1, int32_t variant = 1);
  // The direction of a gradient in degrees, clockwise from left-to-right (90: top to bottom).
  float GradientAngle() const;
  void SetGradientAngle(float degrees);
  // A picture fill from the bytes of a PNG or JPEG file; PictureData() is empty otherwise.
  void UserPictureData(std::vector<uint8_t> bytes);
  void UserPictureData(std::shared_ptr<const std::vector<uint8_t>> bytes);  // shared, not copied
  void UserPicture(detail::Media picture);  // a part, shared (the model's own)
  std::shared_ptr<const std::vector<uint8_t>> PictureData() const;
  // A picture fill repeated as a texture (at its own size times the scales) instead of
  // stretched over the shape.
  bool TextureTile() const;
  void SetTextureTile(bool tile);
  float TextureHorizontalScale() const;
  float TextureVerticalScale() const;
  void SetTextureScale(float horizontal, float vertical);
  float Transparency() const;
  void SetTransparency(float value);
  // A two-colour pattern (MsoPatternType): the fore colour's dots and lines on the back colour.
  void Patterned(int32_t pattern);
  int32_t Pattern() const;

 private:
  std::shared_ptr<detail::Slot<detail::FillData>> slot_;
};

class LineFormat {
 public:
  explicit LineFormat(std::shared_ptr<detail::Slot<detail::LineData>> slot);
  bool Visible() const;
  void SetVisible(bool visible);
  std::shared_ptr<ColorFormat> ForeColor() const;
  float Weight() const;
  void SetWeight(float points);

 private:
  std::shared_ptr<detail::Slot<detail::LineData>> slot_;
};

// The background of a slide or master: its fill.
class Background {
 public:
  explicit Background(std::shared_ptr<detail::Slot<detail::FillData>> slot);
  std::shared_ptr<FillFormat> Fill() const;

 private:
  std::shared_ptr<detail::Slot<detail::FillData>> slot_;
};

// One colour of a colour scheme.
class RGBColor {
 public:
  explicit RGBColor(std::shared_ptr<detail::Slot<int32_t>> slot);
  int32_t RGB() const;
  void SetRGB(int32_t rgb);

 private:
  std::shared_ptr<detail::Slot<int32_t>> slot_;
};

class ColorScheme {
 public:
  ColorScheme(std::shared_ptr<detail::Node> owner, detail::SchemeColors* colors);
  int32_t Count() const { return 8; }
  std::shared_ptr<RGBColor> Colors(int32_t index) const;  // PpColorSchemeIndex 1..8, else error 9

 private:
  std::shared_ptr<detail::Node> owner_;
  detail::SchemeColors* colors_;
};

class Shape;
class Slide;

// One of the footer, header, slide number and date-and-time items.
class HeaderFooter {
 public:
  explicit HeaderFooter(std::shared_ptr<detail::Slot<detail::HeaderFooterData>> slot);
  // A slide's footer, date or slide number is its placeholder of that type: visible while the
  // slide has one, hidden by deleting it, shown again by adding one where the slide master has
  // its own. Its text is the placeholder's.
  HeaderFooter(std::shared_ptr<detail::Slot<detail::HeaderFooterData>> slot, std::shared_ptr<Slide> slide,
               int32_t placeholderType);
  bool Visible() const;
  void SetVisible(bool visible);
  std::string Text() const;
  void SetText(const std::string& text);
  int32_t Format() const;  // PpDateTimeFormat, for the date and time
  void SetFormat(int32_t format);
  bool UseFormat() const;  // the date is the current one in Format (else the fixed Text)
  void SetUseFormat(bool use);

 private:
  std::vector<std::shared_ptr<Shape>> Placeholders() const;  // the slide's, of this item's type
  std::shared_ptr<detail::Slot<detail::HeaderFooterData>> slot_;
  std::shared_ptr<Slide> slide_;  // set for a slide's footer, date and slide number
  int32_t placeholderType_ = 0;
};

class HeadersFooters {
 public:
  HeadersFooters(std::shared_ptr<detail::Node> owner, detail::HeadersFootersData* data);
  std::shared_ptr<HeaderFooter> Footer() const;
  std::shared_ptr<HeaderFooter> Header() const;
  std::shared_ptr<HeaderFooter> SlideNumber() const;
  std::shared_ptr<HeaderFooter> DateAndTime() const;
  bool DisplayOnTitleSlide() const;
  void SetDisplayOnTitleSlide(bool display);

 private:
  std::shared_ptr<detail::Node> owner_;
  detail::HeadersFootersData* data_;
};

}  // namespace ppt
