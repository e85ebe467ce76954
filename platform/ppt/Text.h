// Text frames, text ranges and their fonts, paragraph formats, bullets and rulers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ppt/Data.h"
#include "platform/ppt/Object.h"

namespace ppt {

class ActionSettings;
class ColorFormat;
class Shape;

class Font {
 public:
  explicit Font(std::shared_ptr<detail::Slot<detail::FontData>> slot);
  std::string Name() const;  // "" when the range mixes fonts
  void SetName(const std::string& name);
  // The fonts of east-Asian and complex-script characters ("" when none is named or mixed).
  std::string NameFarEast() const;
  void SetNameFarEast(const std::string& name);
  std::string NameComplexScript() const;
  void SetNameComplexScript(const std::string& name);
  float Size() const;  // 0 when mixed
  void SetSize(float points);
  // MsoTriState: msoTrue (-1), msoFalse (0) or msoTriStateMixed (-2).
  int32_t Bold() const;
  void SetBold(bool on);
  int32_t Italic() const;
  void SetItalic(bool on);
  int32_t Underline() const;
  void SetUnderline(bool on);
  int32_t Shadow() const;
  void SetShadow(bool on);
  int32_t Superscript() const;
  void SetSuperscript(bool on);  // baseline offset 0.3 (off: 0)
  int32_t Subscript() const;
  void SetSubscript(bool on);  // baseline offset -0.25 (off: 0)
  float BaselineOffset() const;
  void SetBaselineOffset(float offset);
  std::shared_ptr<ColorFormat> Color() const;

 private:
  std::shared_ptr<detail::Slot<detail::FontData>> slot_;
};

class BulletFormat {
 public:
  explicit BulletFormat(std::shared_ptr<detail::Slot<detail::BulletData>> slot);
  int32_t Visible() const;  // MsoTriState
  void SetVisible(bool visible);
  int32_t Type() const;  // PpBulletType
  void SetType(int32_t type);
  int32_t Character() const;
  void SetCharacter(int32_t code);
  std::shared_ptr<ppt::Font> Font() const;
  int32_t UseTextFont() const;  // MsoTriState
  void SetUseTextFont(bool use);
  int32_t UseTextColor() const;
  void SetUseTextColor(bool use);
  float RelativeSize() const;
  void SetRelativeSize(float size);
  int32_t Style() const;
  void SetStyle(int32_t style);
  int32_t StartValue() const;
  void SetStartValue(int32_t value);
  int32_t Number() const;  // the paragraph's number in a numbered list; needs the paragraph
  // Makes the bullet a picture bullet (ppBulletPicture) showing the bytes of a picture file,
  // shared, not copied; PictureData() is empty for a bullet that never had a picture.
  void UserPictureData(std::shared_ptr<const std::vector<uint8_t>> bytes);
  void UserPicture(detail::Media picture);  // a part, shared (the model's own)
  std::shared_ptr<const std::vector<uint8_t>> PictureData() const;

 private:
  std::shared_ptr<detail::Slot<detail::BulletData>> slot_;
};

class ParagraphFormat {
 public:
  explicit ParagraphFormat(std::shared_ptr<detail::Slot<detail::ParaFormat>> slot);
  int32_t Alignment() const;  // PpParagraphAlignment, ppAlignmentMixed when mixed
  void SetAlignment(int32_t alignment);
  std::shared_ptr<BulletFormat> Bullet() const;
  float SpaceBefore() const;
  void SetSpaceBefore(float points);
  float SpaceAfter() const;
  void SetSpaceAfter(float points);
  float SpaceWithin() const;
  void SetSpaceWithin(float lines);
  int32_t TextDirection() const;  // PpDirection, ppDirectionMixed when mixed
  void SetTextDirection(int32_t direction);

 private:
  std::shared_ptr<detail::Slot<detail::ParaFormat>> slot_;
};

// A stretch of the text of a frame: characters Start() .. Start() + Length() - 1 (1-based).
// A range got from Paragraphs(), Runs() or Characters() without arguments counts those units
// (Count); any other range counts itself as one.
class TextRange {
 public:
  enum class Unit { Range, Characters, Paragraphs, Runs, Lines };

  TextRange(std::shared_ptr<Shape> shape, detail::TextFrameData* frame, int32_t start,
            int32_t length, Unit unit = Unit::Range);
  // The range of TextFrame.TextRange: it always spans the frame's whole text.
  static std::shared_ptr<TextRange> Whole(std::shared_ptr<Shape> shape, detail::TextFrameData* frame);

  // The text with CR (13) between paragraphs and VT (11) for a line break.
  std::string Text() const;
  // Replaces the range's text; the new characters take the format of the first one replaced
  // (or of the one before). LF and CRLF become CR. The range then spans the new text.
  void SetText(const std::string& text);
  int32_t Start() const;
  int32_t Length() const;
  int32_t Count() const;

  // start is 1-based; a start beyond the end gives an empty range at the end; the length
  // is 1 when left out. Without arguments: the whole range, counting that unit.
  std::shared_ptr<TextRange> Characters(int32_t start = -1, int32_t length = -1) const;
  std::shared_ptr<TextRange> Paragraphs(int32_t start = -1, int32_t length = -1) const;
  std::shared_ptr<TextRange> Runs(int32_t start = -1, int32_t length = -1) const;
  // Lines and the bounds come from the frame's text layout (platform/ppt/layout); bounds are
  // in slide points, a range's lines boxed together.
  std::shared_ptr<TextRange> Lines(int32_t start = -1, int32_t length = -1) const;
  float BoundLeft() const;
  float BoundTop() const;
  float BoundWidth() const;
  float BoundHeight() const;

  std::shared_ptr<ppt::Font> Font() const;
  std::shared_ptr<ppt::ParagraphFormat> ParagraphFormat() const;
  int32_t IndentLevel() const;  // of the first paragraph; ppAlignmentMixed-like -2 never
  void SetIndentLevel(int32_t level);  // 1..5, else error 5
  std::shared_ptr<ppt::ActionSettings> ActionSettings() const;

  std::shared_ptr<TextRange> InsertAfter(const std::string& text) const;
  std::shared_ptr<TextRange> InsertBefore(const std::string& text) const;
  void Delete();

 private:
  void CheckAlive() const;
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
  int32_t start_;   // 0-based inside the frame
  int32_t length_;
  Unit unit_;
  bool whole_ = false;
};

class RulerLevel {
 public:
  explicit RulerLevel(std::shared_ptr<detail::Slot<detail::RulerLevelData>> slot);
  float FirstMargin() const;
  void SetFirstMargin(float points);
  float LeftMargin() const;
  void SetLeftMargin(float points);

 private:
  std::shared_ptr<detail::Slot<detail::RulerLevelData>> slot_;
};

class RulerLevels {
 public:
  RulerLevels(std::shared_ptr<Shape> shape, detail::TextFrameData* frame);
  int32_t Count() const { return 5; }
  std::shared_ptr<RulerLevel> Item(int32_t level) const;  // 1..5, else error 9
  std::shared_ptr<RulerLevel> operator()(int32_t level) const { return Item(level); }

 private:
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
};

class Ruler {
 public:
  Ruler(std::shared_ptr<Shape> shape, detail::TextFrameData* frame);
  std::shared_ptr<RulerLevels> Levels() const;

 private:
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
};

class TextFrame {
 public:
  TextFrame(std::shared_ptr<Shape> shape, detail::TextFrameData* frame);
  bool HasText() const;
  std::shared_ptr<ppt::TextRange> TextRange() const;
  void DeleteText();
  int32_t AutoSize() const;  // PpAutoSize
  void SetAutoSize(int32_t autoSize);
  bool WordWrap() const;
  void SetWordWrap(bool wrap);
  float MarginLeft() const;
  void SetMarginLeft(float points);
  float MarginRight() const;
  void SetMarginRight(float points);
  float MarginTop() const;
  void SetMarginTop(float points);
  float MarginBottom() const;
  void SetMarginBottom(float points);
  // Columns the text flows through (1 to 16), each line as wide as a column; the spacing in
  // points between them.
  int32_t Columns() const;
  float ColumnSpacing() const;
  void SetColumns(int32_t columns, float spacing);
  int32_t VerticalAnchor() const;  // MsoVerticalAnchor: where the text sits in a taller frame
  void SetVerticalAnchor(int32_t anchor);
  int32_t Orientation() const;  // MsoTextOrientation
  void SetOrientation(int32_t orientation);
  std::shared_ptr<ppt::Ruler> Ruler() const;

 private:
  std::shared_ptr<detail::Slot<detail::TextFrameData>> Slot() const;
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
};

}  // namespace ppt
