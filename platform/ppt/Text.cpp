/*
 * Works on a frame's TextBody, which holds chars (UTF-32 text), fmt (one format index per
 * character), formats (a table of distinct CharFormats), paras (one ParaFormat per paragraph) and
 * endFmt (the format kept for empty text). TextRange stores a 0-based start and length into chars
 * and re-clamps them through CheckAlive before each use. Font, ParagraphFormat, BulletFormat and
 * ActionSettings do not hold text themselves: they read and write through CharSlot or ParaSlot,
 * reached through the One, Put and Member helpers. Character writes intern each changed format so
 * the table stays free of duplicates, and every write ends with the shape's Changed. Line and
 * bound queries come from the layout module, and TextFrame and Ruler expose TextFrameData fields
 * through DirectSlot.
 */
#include "platform/ppt/Text.h"

#include <algorithm>

#include "platform/ppt/Effects.h"
#include "platform/ppt/Formats.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/TextLayout.h"

namespace ppt {
using detail::One;
using detail::Put;
using detail::CharFormat;
using detail::Member;
using detail::ParaFormat;
using detail::TextBody;
using detail::Uniform;

namespace {

// Collapses per-item flags into MsoTriState: {true,true} gives msoTrue, {false} gives msoFalse,
// and {true,false} or an empty list gives mixed.
int32_t TriOf(const std::vector<bool>& values) {
  if (values.empty()) return msoTriStateMixed;
  for (bool v : values)
    if (v != values.front()) return msoTriStateMixed;
  return values.front() ? msoTrue : msoFalse;
}

// A linear search returns the index of an equal format if one exists; otherwise the format is
// appended. The 0xFFFF cap keeps every index small enough for the uint16_t entries of fmt.
uint16_t Intern(TextBody& b, const CharFormat& f) {
  for (size_t i = 0; i < b.formats.size(); ++i)
    if (b.formats[i] == f) return static_cast<uint16_t>(i);
  if (b.formats.size() >= 0xFFFF) vb::Raise(vb::kOutOfMemory, "Too many character formats.", "ppt");
  b.formats.push_back(f);
  return static_cast<uint16_t>(b.formats.size() - 1);
}

// The paragraph holding position pos (0-based); a CR belongs to the paragraph it ends.
int32_t ParaOf(const TextBody& b, int32_t pos) {
  // Counts the CRs strictly before pos. In "ab\rcd", pos 2 (the CR) gives 0 and pos 3 gives 1; a
  // pos past the end stops at the text's size.
  int32_t p = 0;
  for (int32_t i = 0; i < pos && i < static_cast<int32_t>(b.chars.size()); ++i)
    if (b.chars[i] == U'\r') ++p;
  return p;
}

// Picks the format for new text. An empty body uses endFmt, replaced text takes the format of its
// first character, and an insertion point takes the character before it, or character 0 at the
// start. For example, start 3 with length 0 gives fmt[2].
uint16_t InsertFormat(const TextBody& b, int32_t start, int32_t length) {
  if (b.chars.empty()) return b.endFmt;
  if (length > 0) return b.fmt[start];
  if (start > 0) return b.fmt[start - 1];
  return b.fmt[0];
}

// The characters of a range of a text frame.
class CharSlot final : public detail::Slot<CharFormat> {
 public:
  // The shared_ptr keeps the shape alive, while frame_ points into data that the shape owns.
  CharSlot(std::shared_ptr<Shape> shape, detail::TextFrameData* frame, int32_t start, int32_t length)
      : shape_(std::move(shape)), frame_(frame), start_(start), length_(length) {}
  void Check() const override { shape_->CheckAlive(); }
  // An empty range reports the single format that inserted text would get. Otherwise it reports
  // each distinct format once, in order of first use.
  std::vector<CharFormat> Read() const override {
    Check();
    const TextBody& b = frame_->body;
    std::vector<CharFormat> out;
    if (length_ == 0) {
      out.push_back(b.formats[InsertFormat(b, start_, 0)]);
      return out;
    }
    // The seen list is indexed by format number, so a range of a thousand characters in one format
    // yields one entry.
    std::vector<bool> seen(b.formats.size(), false);
    for (int32_t i = start_; i < start_ + length_; ++i)
      if (!seen[b.fmt[i]]) {
        seen[b.fmt[i]] = true;
        out.push_back(b.formats[b.fmt[i]]);
      }
    return out;
  }
  void Visit(const std::function<void(const CharFormat&)>& visit) const override {
    Check();
    const TextBody& b = frame_->body;
    if (length_ == 0) {
      visit(b.formats[InsertFormat(b, start_, 0)]);
      return;
    }
    std::vector<bool> seen(b.formats.size(), false);
    for (int32_t i = start_; i < start_ + length_; ++i)
      if (!seen[b.fmt[i]]) {
        seen[b.fmt[i]] = true;
        visit(b.formats[b.fmt[i]]);
      }
  }
  // Applies change once per distinct old format and caches the old-to-new index in mapped, so
  // characters that shared a format still share one afterwards.
  void Write(const std::function<void(CharFormat&)>& change) override {
    Check();
    TextBody& b = frame_->body;
    // With no characters, the change goes to endFmt so that text typed later carries it.
    if (b.chars.empty()) {
      CharFormat f = b.formats[b.endFmt];
      change(f);
      b.endFmt = Intern(b, f);
    }
    std::vector<int32_t> mapped(b.formats.size(), -1);
    for (int32_t i = start_; i < start_ + length_; ++i) {
      uint16_t old = b.fmt[i];
      if (mapped[old] < 0) {
        CharFormat f = b.formats[old];
        change(f);
        mapped[old] = Intern(b, f);
        // Intern may have appended a format, so mapped grows to match the table's new length.
        if (mapped.size() < b.formats.size()) mapped.resize(b.formats.size(), -1);
      }
      b.fmt[i] = static_cast<uint16_t>(mapped[old]);
    }
    shape_->Changed();
  }

 private:
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
  int32_t start_, length_;
};

// The paragraphs that a range touches.
class ParaSlot final : public detail::Slot<ParaFormat> {
 public:
  ParaSlot(std::shared_ptr<Shape> shape, detail::TextFrameData* frame, int32_t start, int32_t length)
      : shape_(std::move(shape)), frame_(frame), start_(start), length_(length) {}
  void Check() const override { shape_->CheckAlive(); }
  // The last paragraph is the one holding the range's last character, so a range ending on a CR
  // stays in that CR's paragraph. For "ab\rcd", start 1 with length 3 gives {0,1}, while start 0
  // with length 3 gives {0,0}; an empty range covers only its first paragraph.
  std::pair<int32_t, int32_t> Span() const {
    const TextBody& b = frame_->body;
    int32_t first = ParaOf(b, start_);
    int32_t last = length_ > 0 ? ParaOf(b, start_ + length_ - 1) : first;
    // Clamped so the span never indexes past the paras list.
    last = std::min<int32_t>(last, static_cast<int32_t>(b.paras.size()) - 1);
    return {first, last};
  }
  std::vector<ParaFormat> Read() const override {
    Check();
    auto [first, last] = Span();
    return {frame_->body.paras.begin() + first, frame_->body.paras.begin() + last + 1};
  }
  void Visit(const std::function<void(const ParaFormat&)>& visit) const override {
    Check();
    auto [first, last] = Span();
    for (int32_t p = first; p <= last; ++p) visit(frame_->body.paras[p]);
  }
  void Write(const std::function<void(ParaFormat&)>& change) override {
    Check();
    auto [first, last] = Span();
    for (int32_t p = first; p <= last; ++p) change(frame_->body.paras[p]);
    shape_->Changed();
  }

 private:
  std::shared_ptr<Shape> shape_;
  detail::TextFrameData* frame_;
  int32_t start_, length_;
};

}  // namespace

// ---- Font -----------------------------------------------------------------------------

using FD = detail::FontData;
Font::Font(std::shared_ptr<detail::Slot<FD>> slot) : slot_(std::move(slot)) {}
std::string Font::Name() const { return One(slot_, &FD::name, std::string()); }
void Font::SetName(const std::string& name) { Put(slot_, &FD::name, name); }
std::string Font::NameFarEast() const { return One(slot_, &FD::eastAsian, std::string()); }
void Font::SetNameFarEast(const std::string& name) { Put(slot_, &FD::eastAsian, name); }
std::string Font::NameComplexScript() const { return One(slot_, &FD::complexScript, std::string()); }
void Font::SetNameComplexScript(const std::string& name) { Put(slot_, &FD::complexScript, name); }
float Font::Size() const { return One(slot_, &FD::size, 0.0f); }
void Font::SetSize(float points) {
  // Sizes outside 1 to 4000 points raise error 5 before anything is written.
  if (points < 1 || points > 4000) vb::Raise(vb::kInvalidProcedureCall, "Font size out of range.", "ppt");
  Put(slot_, &FD::size, points);
}
namespace {
// Reads one bool member from every format in the slot and collapses the results to a tri-state.
int32_t TriField(const std::shared_ptr<detail::Slot<FD>>& s, bool FD::*m) {
  std::vector<bool> v;
  for (const FD& f : s->Read()) v.push_back(f.*m);
  return TriOf(v);
}
}  // namespace
int32_t Font::Bold() const { return TriField(slot_, &FD::bold); }
void Font::SetBold(bool on) { Put(slot_, &FD::bold, on); }
int32_t Font::Italic() const { return TriField(slot_, &FD::italic); }
void Font::SetItalic(bool on) { Put(slot_, &FD::italic, on); }
int32_t Font::Underline() const { return TriField(slot_, &FD::underline); }
void Font::SetUnderline(bool on) { Put(slot_, &FD::underline, on); }
int32_t Font::Shadow() const { return TriField(slot_, &FD::shadow); }
void Font::SetShadow(bool on) { Put(slot_, &FD::shadow, on); }
int32_t Font::Superscript() const {
  std::vector<bool> v;
  // Superscript is derived from the sign of the baseline offset, so any positive offset counts,
  // not only 0.3.
  for (const FD& f : slot_->Read()) v.push_back(f.baselineOffset > 0);
  return TriOf(v);
}
void Font::SetSuperscript(bool on) { Put(slot_, &FD::baselineOffset, on ? 0.3f : 0.0f); }
int32_t Font::Subscript() const {
  std::vector<bool> v;
  for (const FD& f : slot_->Read()) v.push_back(f.baselineOffset < 0);
  return TriOf(v);
}
void Font::SetSubscript(bool on) { Put(slot_, &FD::baselineOffset, on ? -0.25f : 0.0f); }
float Font::BaselineOffset() const { return One(slot_, &FD::baselineOffset, 0.0f); }
void Font::SetBaselineOffset(float offset) {
  if (offset < -1 || offset > 1) vb::Raise(vb::kInvalidProcedureCall, "Baseline offset out of range.", "ppt");
  Put(slot_, &FD::baselineOffset, offset);
}
std::shared_ptr<ColorFormat> Font::Color() const {
  // The check runs now, so a dead shape raises here rather than on the first use of the colour.
  slot_->Check();
  return std::make_shared<ColorFormat>(Member(slot_, &FD::color));
}

// ---- Bullets and paragraphs -------------------------------------------------------------

using BD = detail::BulletData;
BulletFormat::BulletFormat(std::shared_ptr<detail::Slot<BD>> slot) : slot_(std::move(slot)) {}
int32_t BulletFormat::Visible() const {
  std::vector<bool> v;
  for (const BD& b : slot_->Read()) v.push_back(b.visible);
  return TriOf(v);
}
void BulletFormat::SetVisible(bool visible) {
  // Turning on a bullet whose type is none also sets it to unnumbered, so a visible bullet always
  // has a type to show.
  slot_->Write([&](BD& b) {
    b.visible = visible;
    if (visible && b.type == ppBulletNone) b.type = ppBulletUnnumbered;
  });
}
int32_t BulletFormat::Type() const { return One(slot_, &BD::type, int32_t(ppBulletMixed)); }
void BulletFormat::SetType(int32_t type) {
  // Visibility follows the type: ppBulletNone hides the bullet, and every other type shows it.
  slot_->Write([&](BD& b) {
    b.type = type;
    b.visible = type != ppBulletNone;
  });
}
int32_t BulletFormat::Character() const { return One(slot_, &BD::character, 0); }
void BulletFormat::SetCharacter(int32_t code) { Put(slot_, &BD::character, code); }
std::shared_ptr<Font> BulletFormat::Font() const {
  slot_->Check();
  return std::make_shared<ppt::Font>(Member(slot_, &BD::font));
}
int32_t BulletFormat::UseTextFont() const {
  std::vector<bool> v;
  for (const BD& b : slot_->Read()) v.push_back(b.useTextFont);
  return TriOf(v);
}
void BulletFormat::SetUseTextFont(bool use) { Put(slot_, &BD::useTextFont, use); }
int32_t BulletFormat::UseTextColor() const {
  std::vector<bool> v;
  for (const BD& b : slot_->Read()) v.push_back(b.useTextColor);
  return TriOf(v);
}
void BulletFormat::SetUseTextColor(bool use) { Put(slot_, &BD::useTextColor, use); }
float BulletFormat::RelativeSize() const { return One(slot_, &BD::relativeSize, 0.0f); }
void BulletFormat::SetRelativeSize(float size) { Put(slot_, &BD::relativeSize, size); }
int32_t BulletFormat::Style() const { return One(slot_, &BD::style, int32_t(ppBulletStyleMixed)); }
void BulletFormat::SetStyle(int32_t style) { Put(slot_, &BD::style, style); }
int32_t BulletFormat::StartValue() const { return One(slot_, &BD::startValue, 1); }
void BulletFormat::SetStartValue(int32_t value) { Put(slot_, &BD::startValue, value); }
// Returns the start value and does not work out the paragraph's place in the list.
int32_t BulletFormat::Number() const { return StartValue(); }
void BulletFormat::UserPictureData(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  UserPicture(detail::MediaPart::Of(std::move(bytes)));
}
void BulletFormat::UserPicture(detail::Media picture) {
  slot_->Write([&](BD& b) {
    b.type = ppBulletPicture;
    b.visible = true;
    b.picture = picture;
  });
}
std::shared_ptr<const std::vector<uint8_t>> BulletFormat::PictureData() const {
  auto values = slot_->Read();
  // Only the first bullet in the slot is consulted; an empty slot or a missing picture gives
  // nullptr.
  return values.empty() || !values.front().picture ? nullptr : detail::BytesOf(values.front().picture);
}

using PF = ParaFormat;
ParagraphFormat::ParagraphFormat(std::shared_ptr<detail::Slot<PF>> slot) : slot_(std::move(slot)) {}
int32_t ParagraphFormat::Alignment() const { return One(slot_, &PF::alignment, int32_t(ppAlignmentMixed)); }
void ParagraphFormat::SetAlignment(int32_t a) {
  // The check relies on the alignment constants being consecutive from ppAlignLeft to
  // ppAlignDistribute.
  if (a < ppAlignLeft || a > ppAlignDistribute) vb::Raise(vb::kInvalidProcedureCall, "Alignment out of range.", "ppt");
  Put(slot_, &PF::alignment, a);
}
int32_t ParagraphFormat::TextDirection() const {
  slot_->Check();
  std::vector<bool> v;
  for (const PF& p : slot_->Read()) v.push_back(p.rightToLeft);
  const int32_t tri = TriOf(v);
  // Maps the tri-state of rightToLeft onto PpDirection: mixed stays mixed, true means
  // right-to-left and false means left-to-right.
  return tri == msoTriStateMixed ? ppDirectionMixed : tri == msoTrue ? ppDirectionRightToLeft : ppDirectionLeftToRight;
}
void ParagraphFormat::SetTextDirection(int32_t direction) {
  if (direction != ppDirectionLeftToRight && direction != ppDirectionRightToLeft)
    vb::Raise(vb::kInvalidProcedureCall, "Text direction out of range.", "ppt");
  Put(slot_, &PF::rightToLeft, direction == ppDirectionRightToLeft);
}
std::shared_ptr<BulletFormat> ParagraphFormat::Bullet() const {
  slot_->Check();
  return std::make_shared<BulletFormat>(Member(slot_, &PF::bullet));
}
float ParagraphFormat::SpaceBefore() const { return One(slot_, &PF::spaceBefore, 0.0f); }
void ParagraphFormat::SetSpaceBefore(float v) { Put(slot_, &PF::spaceBefore, v); }
float ParagraphFormat::SpaceAfter() const { return One(slot_, &PF::spaceAfter, 0.0f); }
void ParagraphFormat::SetSpaceAfter(float v) { Put(slot_, &PF::spaceAfter, v); }
float ParagraphFormat::SpaceWithin() const { return One(slot_, &PF::spaceWithin, 0.0f); }
void ParagraphFormat::SetSpaceWithin(float v) { Put(slot_, &PF::spaceWithin, v); }

// ---- TextRange --------------------------------------------------------------------------

TextRange::TextRange(std::shared_ptr<Shape> shape, detail::TextFrameData* frame, int32_t start,
                     int32_t length, Unit unit)
    : shape_(std::move(shape)), frame_(frame), start_(start), length_(length), unit_(unit) {}

std::shared_ptr<TextRange> TextRange::Whole(std::shared_ptr<Shape> shape, detail::TextFrameData* frame) {
  auto r = std::make_shared<TextRange>(std::move(shape), frame, 0, static_cast<int32_t>(frame->body.chars.size()));
  // With whole_ set, CheckAlive re-spans the full text on every call, so the range follows edits
  // made through other ranges.
  r->whole_ = true;
  return r;
}

// The const_cast lets the const accessors re-clamp the position fields before they are used.
void TextRange::CheckAlive() const {
  shape_->CheckAlive();
  if (whole_) {
    auto& self = const_cast<TextRange&>(*this);
    self.start_ = 0;
    self.length_ = static_cast<int32_t>(frame_->body.chars.size());
    return;
  }
  // The frame's text may have shrunk since the range was taken: keep the range inside it.
  auto& self = const_cast<TextRange&>(*this);
  int32_t n = static_cast<int32_t>(frame_->body.chars.size());
  // start_ is clamped first, so the next line measures what remains after the new start. With
  // start 5 and length 4 over text shrunk to 7 characters, the result is start 5, length 2; shrunk
  // to 3 characters, it is start 3, length 0.
  self.start_ = std::min(start_, n);
  self.length_ = std::min(length_, n - start_);
}

std::string TextRange::Text() const {
  CheckAlive();
  return vb::EncodeUtf8(std::u32string_view(frame_->body.chars).substr(start_, length_));
}

void TextRange::SetText(const std::string& text) {
  CheckAlive();
  // A CR that is directly followed by LF is dropped, and the LF then becomes a CR. So "a\r\nb" and
  // "a\nb" both become "a\rb".
  std::u32string in = vb::DecodeUtf8(text), clean;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') continue;  // CRLF -> CR
    clean.push_back(in[i] == U'\n' ? U'\r' : in[i]);
  }
  TextBody& b = frame_->body;
  // The format is chosen before the characters change, because it reads the fmt entries of the
  // text being replaced.
  uint16_t f = InsertFormat(b, start_, length_);
  if (f < b.formats.size() && b.formats[f].field != 0) {  // text written over a field is plain text
    CharFormat plain = b.formats[f];
    plain.field = 0;
    f = Intern(b, plain);
  }
  // Worked out before the replace, while positions still refer to the old text.
  int32_t firstPara = ParaOf(b, start_);
  int32_t removedCr = 0;
  for (int32_t i = start_; i < start_ + length_; ++i)
    if (b.chars[i] == U'\r') ++removedCr;
  int32_t addedCr = static_cast<int32_t>(std::count(clean.begin(), clean.end(), U'\r'));
  b.chars.replace(start_, length_, clean);
  b.fmt.erase(b.fmt.begin() + start_, b.fmt.begin() + start_ + length_);
  b.fmt.insert(b.fmt.begin() + start_, clean.size(), f);
  // The format is copied, not referenced, because erase and insert on paras can move elements.
  // Paragraphs ended by removed CRs are dropped and new ones copy the first paragraph's format.
  // For example, replacing "a\rb" with "x\ry\rz" erases one entry and inserts two.
  ParaFormat pf = b.paras[firstPara];
  b.paras.erase(b.paras.begin() + firstPara + 1, b.paras.begin() + firstPara + 1 + removedCr);
  b.paras.insert(b.paras.begin() + firstPara + 1, addedCr, pf);
  // When the text becomes empty, endFmt keeps the format so the next text typed picks it up.
  if (b.chars.empty()) b.endFmt = f;
  // The start stays put, and the length now covers exactly the new text.
  length_ = static_cast<int32_t>(clean.size());
  shape_->Changed();
}

int32_t TextRange::Start() const {
  CheckAlive();
  // The stored start is 0-based, and callers see it 1-based.
  return start_ + 1;
}
int32_t TextRange::Length() const {
  CheckAlive();
  return length_;
}

namespace {
// The spans (start, length) of the paragraphs or runs inside [start, start + length).
std::vector<std::pair<int32_t, int32_t>> Spans(const TextBody& b, int32_t start, int32_t length, bool runs) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t end = start + length;
  // Paragraph bounds around the range.
  int32_t s = start;
  while (s > 0 && b.chars[s - 1] != U'\r' && !runs) --s;
  for (int32_t i = s; i < end;) {
    int32_t j = i;
    if (runs) {
      while (j < end && b.fmt[j] == b.fmt[i] && (j == i || b.chars[j - 1] != U'\r')) ++j;
    } else {
      while (j < static_cast<int32_t>(b.chars.size()) && b.chars[j] != U'\r') ++j;
      if (j < static_cast<int32_t>(b.chars.size())) ++j;  // the CR
    }
    int32_t a = std::max(i, start), z = std::min(j, end);
    if (z > a) out.emplace_back(a, z - a);
    i = j;
  }
  // Text that ends with CR has an empty last paragraph.
  bool atEnd = end == static_cast<int32_t>(b.chars.size());
  // A range that yields nothing still counts as one empty paragraph. Text that ends in a CR, with
  // a range reaching that end, gains an empty last paragraph, so the whole of "ab\r" gives (0,3)
  // and (3,0).
  if (!runs && (out.empty() || (atEnd && end > 0 && b.chars[end - 1] == U'\r' && length > 0)))
    out.emplace_back(end, 0);
  return out;
}
}  // namespace

int32_t TextRange::Count() const {
  CheckAlive();
  switch (unit_) {
    case Unit::Characters: return length_;
    case Unit::Paragraphs: return static_cast<int32_t>(Spans(frame_->body, start_, length_, false).size());
    case Unit::Runs: return static_cast<int32_t>(Spans(frame_->body, start_, length_, true).size());
    case Unit::Lines: return static_cast<int32_t>(layout::LineSpans(*shape_, start_, length_).size());
    case Unit::Range: break;
  }
  // Reached for Unit::Range, which counts the range itself as one.
  return 1;
}

std::shared_ptr<TextRange> TextRange::Characters(int32_t start, int32_t length) const {
  CheckAlive();
  // A negative start is the no-argument form: the same span, now counting characters.
  if (start < 0) return std::make_shared<TextRange>(shape_, frame_, start_, length_, Unit::Characters);
  // Positions are relative to this range. With length 5, Characters(4,10) gives s 3 and len 2,
  // while Characters(0) starts at the first character.
  int32_t s = std::max(start, 1) - 1;
  if (s > length_) s = length_;
  int32_t len = std::min(length < 0 ? 1 : length, length_ - s);
  return std::make_shared<TextRange>(shape_, frame_, start_ + s, len, Unit::Range);
}

namespace {
// start is 1-based into spans. With spans (0,3),(3,4),(7,2), Pick(2,5) clips the last to 3 and
// returns the range from 3 to 9. A start past the spans, or no spans at all, gives an empty range
// at end; a length below 1 counts as 1.
std::shared_ptr<TextRange> Pick(const std::shared_ptr<Shape>& shape, detail::TextFrameData* frame,
                                const std::vector<std::pair<int32_t, int32_t>>& spans, int32_t start,
                                int32_t length, int32_t end) {
  int32_t n = static_cast<int32_t>(spans.size());
  int32_t s = std::max(start, 1);
  if (s > n || n == 0) return std::make_shared<TextRange>(shape, frame, end, 0);
  int32_t last = std::min(n, s + std::max(length, 1) - 1);
  int32_t a = spans[s - 1].first;
  int32_t z = spans[last - 1].first + spans[last - 1].second;
  return std::make_shared<TextRange>(shape, frame, a, z - a);
}
}  // namespace

std::shared_ptr<TextRange> TextRange::Paragraphs(int32_t start, int32_t length) const {
  CheckAlive();
  if (start < 0) return std::make_shared<TextRange>(shape_, frame_, start_, length_, Unit::Paragraphs);
  return Pick(shape_, frame_, Spans(frame_->body, start_, length_, false), start, length, start_ + length_);
}

std::shared_ptr<TextRange> TextRange::Runs(int32_t start, int32_t length) const {
  CheckAlive();
  if (start < 0) return std::make_shared<TextRange>(shape_, frame_, start_, length_, Unit::Runs);
  return Pick(shape_, frame_, Spans(frame_->body, start_, length_, true), start, length, start_ + length_);
}

std::shared_ptr<TextRange> TextRange::Lines(int32_t start, int32_t length) const {
  CheckAlive();
  if (start < 0) return std::make_shared<TextRange>(shape_, frame_, start_, length_, Unit::Lines);
  return Pick(shape_, frame_, layout::LineSpans(*shape_, start_, length_), start, length, start_ + length_);
}
float TextRange::BoundLeft() const {
  CheckAlive();
  // Each bound recomputes the layout for this range; nothing is cached between the four calls.
  return layout::RangeBounds(*shape_, start_, length_, whole_).left;
}
float TextRange::BoundTop() const {
  CheckAlive();
  return layout::RangeBounds(*shape_, start_, length_, whole_).top;
}
float TextRange::BoundWidth() const {
  CheckAlive();
  return layout::RangeBounds(*shape_, start_, length_, whole_).width;
}
float TextRange::BoundHeight() const {
  CheckAlive();
  return layout::RangeBounds(*shape_, start_, length_, whole_).height;
}

std::shared_ptr<Font> TextRange::Font() const {
  CheckAlive();
  // The CharSlot copies the current start and length, so the Font does not follow later changes to
  // this range's position.
  return std::make_shared<ppt::Font>(Member<CharFormat, detail::FontData>(
      std::make_shared<CharSlot>(shape_, frame_, start_, length_), &CharFormat::font));
}
std::shared_ptr<ParagraphFormat> TextRange::ParagraphFormat() const {
  CheckAlive();
  return std::make_shared<ppt::ParagraphFormat>(std::make_shared<ParaSlot>(shape_, frame_, start_, length_));
}
int32_t TextRange::IndentLevel() const {
  CheckAlive();
  return ParaSlot(shape_, frame_, start_, length_).Read().front().indentLevel;
}
void TextRange::SetIndentLevel(int32_t level) {
  CheckAlive();
  if (level < 1 || level > 5) vb::Raise(vb::kInvalidProcedureCall, "IndentLevel must be 1 to 5.", "ppt");
  // Every paragraph the range touches gets the new level.
  ParaSlot(shape_, frame_, start_, length_).Write([&](ParaFormat& p) { p.indentLevel = level; });
}
std::shared_ptr<ActionSettings> TextRange::ActionSettings() const {
  CheckAlive();
  return std::make_shared<ppt::ActionSettings>(Member<CharFormat, detail::ActionPair>(
      std::make_shared<CharSlot>(shape_, frame_, start_, length_), &CharFormat::actions));
}
std::shared_ptr<TextRange> TextRange::InsertAfter(const std::string& text) const {
  CheckAlive();
  // The new range starts empty at this range's end and is then filled, so this range itself does
  // not grow to include the inserted text.
  auto r = std::make_shared<TextRange>(shape_, frame_, start_ + length_, 0);
  r->SetText(text);
  return r;
}
std::shared_ptr<TextRange> TextRange::InsertBefore(const std::string& text) const {
  CheckAlive();
  auto r = std::make_shared<TextRange>(shape_, frame_, start_, 0);
  r->SetText(text);
  // This range's start moves past the inserted text so it still covers the same characters; with
  // start 4 and "ab" inserted, start becomes 6.
  const_cast<TextRange*>(this)->start_ += r->length_;
  return r;
}
// Leaves the range empty at its old start.
void TextRange::Delete() { SetText(""); }

// ---- Rulers and the frame ---------------------------------------------------------------

using RL = detail::RulerLevelData;
RulerLevel::RulerLevel(std::shared_ptr<detail::Slot<RL>> slot) : slot_(std::move(slot)) {}
float RulerLevel::FirstMargin() const { return One(slot_, &RL::firstMargin, 0.0f); }
void RulerLevel::SetFirstMargin(float v) { Put(slot_, &RL::firstMargin, v); }
float RulerLevel::LeftMargin() const { return One(slot_, &RL::leftMargin, 0.0f); }
void RulerLevel::SetLeftMargin(float v) { Put(slot_, &RL::leftMargin, v); }

RulerLevels::RulerLevels(std::shared_ptr<Shape> shape, detail::TextFrameData* frame)
    : shape_(std::move(shape)), frame_(frame) {}
std::shared_ptr<RulerLevel> RulerLevels::Item(int32_t level) const {
  shape_->CheckAlive();
  if (level < 1 || level > 5) detail::RaiseIndex(level, 5);
  // Levels 1 to 5 map to levels[0] to levels[4], and the slot points straight at that array
  // element.
  return std::make_shared<RulerLevel>(std::make_shared<detail::DirectSlot<RL>>(shape_, &frame_->levels[level - 1]));
}
Ruler::Ruler(std::shared_ptr<Shape> shape, detail::TextFrameData* frame) : shape_(std::move(shape)), frame_(frame) {}
std::shared_ptr<RulerLevels> Ruler::Levels() const {
  shape_->CheckAlive();
  return std::make_shared<RulerLevels>(shape_, frame_);
}

using TF = detail::TextFrameData;
TextFrame::TextFrame(std::shared_ptr<Shape> shape, detail::TextFrameData* frame) : shape_(std::move(shape)), frame_(frame) {}
std::shared_ptr<detail::Slot<TF>> TextFrame::Slot() const {
  // Each call builds a new slot over the whole frame data, which One and Put then read or write.
  return std::make_shared<detail::DirectSlot<TF>>(shape_, frame_);
}
bool TextFrame::HasText() const {
  shape_->CheckAlive();
  return !frame_->body.chars.empty();
}
std::shared_ptr<TextRange> TextFrame::TextRange() const {
  shape_->CheckAlive();
  return ppt::TextRange::Whole(shape_, frame_);
}
// Deletes through a whole-text range, so the paragraph and endFmt rules of SetText apply.
void TextFrame::DeleteText() { TextRange()->Delete(); }
int32_t TextFrame::AutoSize() const {
  shape_->CheckAlive();
  return frame_->autoSize;
}
void TextFrame::SetAutoSize(int32_t a) {
  // Only ppAutoSizeNone and ppAutoSizeShapeToFitText are accepted.
  if (a != ppAutoSizeNone && a != ppAutoSizeShapeToFitText)
    vb::Raise(vb::kInvalidProcedureCall, "AutoSize must be ppAutoSizeNone or ppAutoSizeShapeToFitText.", "ppt");
  Put(Slot(), &TF::autoSize, a);
}
bool TextFrame::WordWrap() const {
  shape_->CheckAlive();
  return frame_->wordWrap;
}
void TextFrame::SetWordWrap(bool v) { Put(Slot(), &TF::wordWrap, v); }
float TextFrame::MarginLeft() const { return One(Slot(), &TF::marginLeft, 0.0f); }
void TextFrame::SetMarginLeft(float v) { Put(Slot(), &TF::marginLeft, v); }
float TextFrame::MarginRight() const { return One(Slot(), &TF::marginRight, 0.0f); }
void TextFrame::SetMarginRight(float v) { Put(Slot(), &TF::marginRight, v); }
float TextFrame::MarginTop() const { return One(Slot(), &TF::marginTop, 0.0f); }
void TextFrame::SetMarginTop(float v) { Put(Slot(), &TF::marginTop, v); }
float TextFrame::MarginBottom() const { return One(Slot(), &TF::marginBottom, 0.0f); }
void TextFrame::SetMarginBottom(float v) { Put(Slot(), &TF::marginBottom, v); }
int32_t TextFrame::Columns() const { return One(Slot(), &TF::columns, int32_t(1)); }
float TextFrame::ColumnSpacing() const { return One(Slot(), &TF::columnSpacing, 0.0f); }
void TextFrame::SetColumns(int32_t columns, float spacing) {
  // Because a NaN comparison is false, !(spacing >= 0) rejects NaN as well as negative spacing.
  if (columns < 1 || columns > 16 || !(spacing >= 0) || spacing > 1000)
    vb::Raise(vb::kInvalidProcedureCall, "The columns are out of range.", "ppt");
  // Both fields are set in a single Write.
  Slot()->Write([&](TF& t) {
    t.columns = columns;
    t.columnSpacing = spacing;
  });
}
int32_t TextFrame::VerticalAnchor() const { return One(Slot(), &TF::verticalAnchor, int32_t(msoVerticalAnchorMixed)); }
void TextFrame::SetVerticalAnchor(int32_t v) {
  // The check relies on the anchor constants being consecutive from msoAnchorTop to
  // msoAnchorBottomBaseLine.
  if (v < msoAnchorTop || v > msoAnchorBottomBaseLine)
    vb::Raise(vb::kInvalidProcedureCall, "Unknown vertical anchor.", "ppt");
  Put(Slot(), &TF::verticalAnchor, v);
}
int32_t TextFrame::Orientation() const { return One(Slot(), &TF::orientation, int32_t(msoTextOrientationMixed)); }
void TextFrame::SetOrientation(int32_t v) { Put(Slot(), &TF::orientation, v); }
std::shared_ptr<Ruler> TextFrame::Ruler() const {
  shape_->CheckAlive();
  return std::make_shared<ppt::Ruler>(shape_, frame_);
}

}  // namespace ppt
