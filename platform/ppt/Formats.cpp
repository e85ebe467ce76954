/*
 * Wraps colours, fills, lines, colour schemes, backgrounds and header/footer settings around Slot
 * objects that hold the model's data. Getters pass One a data member and a fallback value, and
 * setters write through Put or the slot's Write. A ColorFormat taken from a fill or line is built
 * on Member's slot for that nested colour, so its writes land in the fill's or line's own data.
 * HeadersFooters and ColorScheme keep their owner node and a raw pointer into its data, check that
 * the owner is alive, and hand out DirectSlot-backed items. A slide's footer, date and slide
 * number also read and change the slide's placeholder shapes.
 */
#include "platform/ppt/Formats.h"

#include "platform/ppt/Internal.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Slides.h"
#include "platform/ppt/Text.h"

namespace ppt {
using detail::One;
using detail::Put;
using detail::Member;
using detail::Uniform;

ColorFormat::ColorFormat(std::shared_ptr<detail::Slot<detail::ColorData>> slot) : slot_(std::move(slot)) {}
int32_t ColorFormat::RGB() const { return One(slot_, &detail::ColorData::rgb, 0); }
void ColorFormat::SetRGB(int32_t rgb) {
  // Keeps only the low 24 bits, so 0x12345678 becomes 0x345678. Marking the colour
  // ppNotSchemeColor detaches it from the scheme.
  slot_->Write([&](detail::ColorData& c) { c = {rgb & 0xFFFFFF, ppNotSchemeColor}; });
}
int32_t ColorFormat::SchemeColor() const {
  return One(slot_, &detail::ColorData::schemeColor, int32_t(ppSchemeColorMixed));
}
void ColorFormat::SetSchemeColor(int32_t index) {
  // Only scheme indices 1..8 are accepted; anything else raises an invalid procedure call before
  // any write.
  if (index < 1 || index > 8) vb::Raise(vb::kInvalidProcedureCall, "Scheme colour index out of range.", "ppt");
  auto scheme = detail::DefaultScheme();
  // Writes the DefaultScheme value at that index together with the index.
  slot_->Write([&](detail::ColorData& c) { c = {scheme[index], index}; });
}

void ColorFormat::SetData(const detail::ColorData& color) {
  // Unlike SetRGB, this keeps the given scheme index, so an adjusted scheme colour keeps both its
  // index and its own value.
  slot_->Write([&](detail::ColorData& c) { c = {color.rgb & 0xFFFFFF, color.schemeColor}; });
}

FillFormat::FillFormat(std::shared_ptr<detail::Slot<detail::FillData>> slot) : slot_(std::move(slot)) {}
bool FillFormat::Visible() const { return One(slot_, &detail::FillData::visible, false); }
void FillFormat::SetVisible(bool v) { Put(slot_, &detail::FillData::visible, v); }
int32_t FillFormat::Type() const { return One(slot_, &detail::FillData::type, int32_t(msoFillMixed)); }
std::shared_ptr<ColorFormat> FillFormat::ForeColor() const {
  // Each call returns a new ColorFormat on a slot for the foreColor member; it does not cache one.
  return std::make_shared<ColorFormat>(Member(slot_, &detail::FillData::foreColor));
}
std::shared_ptr<ColorFormat> FillFormat::BackColor() const {
  return std::make_shared<ColorFormat>(Member(slot_, &detail::FillData::backColor));
}
void FillFormat::Solid() {
  // Only the type and visibility change; the colours already set stay.
  slot_->Write([](detail::FillData& f) {
    f.type = msoFillSolid;
    f.visible = true;
  });
}
void FillFormat::TwoColorGradient(int32_t, int32_t) {
  // The style and variant arguments are ignored; only the type and visibility are set.
  slot_->Write([](detail::FillData& f) {
    f.type = msoFillGradient;
    f.visible = true;
  });
}
float FillFormat::GradientAngle() const { return One(slot_, &detail::FillData::gradientAngle, 90.0f); }
void FillFormat::SetGradientAngle(float v) { Put(slot_, &detail::FillData::gradientAngle, v); }
void FillFormat::UserPictureData(std::vector<uint8_t> bytes) {
  // The bytes are moved into one shared buffer, which the overload below passes on.
  UserPictureData(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}
void FillFormat::UserPictureData(std::shared_ptr<const std::vector<uint8_t>> picture) {
  UserPicture(detail::MediaPart::Of(std::move(picture)));
}
void FillFormat::UserPicture(detail::Media picture) {
  slot_->Write([&](detail::FillData& f) {
    f.type = msoFillPicture;
    f.visible = true;
    f.picture = picture;
    // Every picture fill set here starts stretched, even when the fill was tiled before.
    f.textureTile = false;  // stretched, as a picture of the user's is
  });
}
std::shared_ptr<const std::vector<uint8_t>> FillFormat::PictureData() const {
  auto values = slot_->Read();
  // Reads only the first value the slot gives. It returns null when there is no value or no
  // picture; otherwise BytesOf may raise for a damaged part.
  return values.empty() || !values.front().picture ? nullptr : detail::BytesOf(values.front().picture);
}
bool FillFormat::TextureTile() const { return One(slot_, &detail::FillData::textureTile, false); }
void FillFormat::SetTextureTile(bool tile) { Put(slot_, &detail::FillData::textureTile, tile); }
float FillFormat::TextureHorizontalScale() const { return One(slot_, &detail::FillData::textureScaleX, 1.0f); }
float FillFormat::TextureVerticalScale() const { return One(slot_, &detail::FillData::textureScaleY, 1.0f); }
void FillFormat::SetTextureScale(float horizontal, float vertical) {
  // Each scale must be greater than 0 and at most 100. The negated test also rejects NaN, which
  // fails any comparison.
  if (!(horizontal > 0 && vertical > 0) || horizontal > 100 || vertical > 100)
    vb::Raise(vb::kInvalidProcedureCall, "The texture scale is out of range.", "ppt");
  slot_->Write([&](detail::FillData& f) {
    f.textureScaleX = horizontal;
    f.textureScaleY = vertical;
  });
}
void FillFormat::Patterned(int32_t pattern) {
  // The pattern must lie between msoPattern5Percent and msoPatternDiagonalCross, inclusive.
  if (pattern < msoPattern5Percent || pattern > msoPatternDiagonalCross)
    vb::Raise(vb::kInvalidProcedureCall, "The pattern is out of range.", "ppt");
  slot_->Write([&](detail::FillData& f) {
    f.type = msoFillPatterned;
    f.visible = true;
    f.pattern = pattern;
  });
}
int32_t FillFormat::Pattern() const { return One(slot_, &detail::FillData::pattern, int32_t(msoPatternMixed)); }
// Sets only the type; the visible flag is left as it was.
void FillFormat::Background() { Put(slot_, &detail::FillData::type, int32_t(msoFillBackground)); }
float FillFormat::Transparency() const { return One(slot_, &detail::FillData::transparency, 0.0f); }
void FillFormat::SetTransparency(float v) { Put(slot_, &detail::FillData::transparency, v); }

LineFormat::LineFormat(std::shared_ptr<detail::Slot<detail::LineData>> slot) : slot_(std::move(slot)) {}
bool LineFormat::Visible() const { return One(slot_, &detail::LineData::visible, false); }
void LineFormat::SetVisible(bool v) { Put(slot_, &detail::LineData::visible, v); }
std::shared_ptr<ColorFormat> LineFormat::ForeColor() const {
  return std::make_shared<ColorFormat>(Member(slot_, &detail::LineData::foreColor));
}
float LineFormat::Weight() const { return One(slot_, &detail::LineData::weight, 0.0f); }
void LineFormat::SetWeight(float v) { Put(slot_, &detail::LineData::weight, v); }

Background::Background(std::shared_ptr<detail::Slot<detail::FillData>> slot) : slot_(std::move(slot)) {}
std::shared_ptr<FillFormat> Background::Fill() const { return std::make_shared<FillFormat>(slot_); }

RGBColor::RGBColor(std::shared_ptr<detail::Slot<int32_t>> slot) : slot_(std::move(slot)) {}
int32_t RGBColor::RGB() const {
  auto v = slot_->Read();
  // Gives 0 when the slot has no value.
  return v.empty() ? 0 : v.front();
}
void RGBColor::SetRGB(int32_t rgb) {
  slot_->Write([&](int32_t& c) { c = rgb & 0xFFFFFF; });
}

ColorScheme::ColorScheme(std::shared_ptr<detail::Node> owner, detail::SchemeColors* colors)
    : owner_(std::move(owner)), colors_(colors) {}
std::shared_ptr<RGBColor> ColorScheme::Colors(int32_t index) const {
  // colors_ is a raw pointer into data the owner holds, so the owner is checked first.
  owner_->CheckAlive();
  // Indexes 1..8 are accepted; any other index raises the index error with a count of 8.
  if (index < 1 || index > 8) detail::RaiseIndex(index, 8);
  return std::make_shared<RGBColor>(std::make_shared<detail::DirectSlot<int32_t>>(owner_, &(*colors_)[index]));
}

HeaderFooter::HeaderFooter(std::shared_ptr<detail::Slot<detail::HeaderFooterData>> slot) : slot_(std::move(slot)) {}
HeaderFooter::HeaderFooter(std::shared_ptr<detail::Slot<detail::HeaderFooterData>> slot, std::shared_ptr<Slide> slide,
                           int32_t placeholderType)
    : slot_(std::move(slot)), slide_(std::move(slide)), placeholderType_(placeholderType) {}

std::vector<std::shared_ptr<Shape>> HeaderFooter::Placeholders() const {
  std::vector<std::shared_ptr<Shape>> found;
  // Collects every placeholder of this item's type, in the slide's shape order.
  for (auto shape : slide_->Shapes()) {
    if (shape->Type() == msoPlaceholder && shape->PlaceholderFormat()->Type() == placeholderType_) found.push_back(shape);
  }
  return found;
}
bool HeaderFooter::Visible() const {
  // Only an item without a slide reads the stored flag. A slide item is visible exactly when the
  // slide has a matching placeholder.
  if (!slide_) return One(slot_, &detail::HeaderFooterData::visible, false);
  slot_->Check();
  return !Placeholders().empty();
}
void HeaderFooter::SetVisible(bool v) {
  // The stored flag is written first, even for a slide item.
  Put(slot_, &detail::HeaderFooterData::visible, v);
  if (!slide_) return;
  auto placeholders = Placeholders();
  if (!v) {
    // Hiding deletes every matching placeholder, not only the first.
    for (auto& shape : placeholders) shape->Delete();
    return;
  }
  // Showing adds nothing when a placeholder already exists, so repeated calls do not stack copies.
  if (!placeholders.empty()) return;
  // The new placeholder stands where the slide master has its own; a master without one gives
  // it a place along the bottom of the slide.
  auto setup = slide_->Parent()->PageSetup();
  // The fallback box lies along the bottom of the slide: on a 720×540 slide it gives left 36, top
  // 490, width 648 and height 28.
  float left = 36, top = setup->SlideHeight() - 50, width = setup->SlideWidth() - 72, height = 28;
  for (auto shape : slide_->Parent()->SlideMaster()->Shapes()) {
    if (shape->Type() == msoPlaceholder && shape->PlaceholderFormat()->Type() == placeholderType_) {
      // Takes the box of the master's first placeholder of the same type.
      left = shape->Left(), top = shape->Top(), width = shape->Width(), height = shape->Height();
      break;
    }
  }
  auto added = slide_->Shapes()->AddPlaceholder(placeholderType_, left, top, width, height);
  // The slide number placeholder gets the slide's number as plain text; the footer and date get
  // the stored text.
  const std::string text = placeholderType_ == ppPlaceholderSlideNumber
                               ? std::to_string(slide_->SlideNumber())
                               : One(slot_, &detail::HeaderFooterData::text, std::string());
  added->TextFrame()->TextRange()->SetText(text);
}
std::string HeaderFooter::Text() const {
  if (slide_) {
    slot_->Check();
    auto placeholders = Placeholders();
    // The first placeholder's text comes first, and the stored text is used only when there is
    // none.
    if (!placeholders.empty()) return placeholders.front()->TextFrame()->TextRange()->Text();
  }
  return One(slot_, &detail::HeaderFooterData::text, std::string());
}
void HeaderFooter::SetText(const std::string& v) {
  // The text is stored even when the item has no slide, then copied to every matching placeholder.
  Put(slot_, &detail::HeaderFooterData::text, v);
  if (!slide_) return;
  for (auto& shape : Placeholders()) shape->TextFrame()->TextRange()->SetText(v);
}
int32_t HeaderFooter::Format() const { return One(slot_, &detail::HeaderFooterData::format, int32_t(ppDateTimeFormatMixed)); }
void HeaderFooter::SetFormat(int32_t v) { Put(slot_, &detail::HeaderFooterData::format, v); }
bool HeaderFooter::UseFormat() const { return One(slot_, &detail::HeaderFooterData::useFormat, false); }
void HeaderFooter::SetUseFormat(bool v) { Put(slot_, &detail::HeaderFooterData::useFormat, v); }

HeadersFooters::HeadersFooters(std::shared_ptr<detail::Node> owner, detail::HeadersFootersData* data)
    : owner_(std::move(owner)), data_(data) {}
namespace {
std::shared_ptr<HeaderFooter> Item(const std::shared_ptr<detail::Node>& owner, detail::HeaderFooterData* d) {
  owner->CheckAlive();
  return std::make_shared<HeaderFooter>(std::make_shared<detail::DirectSlot<detail::HeaderFooterData>>(owner, d));
}
// A slide's footer, date and number are its placeholders; a master's are settings of its own.
std::shared_ptr<HeaderFooter> SlideItem(const std::shared_ptr<detail::Node>& owner, detail::HeaderFooterData* d,
                                        int32_t placeholderType) {
  owner->CheckAlive();
  auto slot = std::make_shared<detail::DirectSlot<detail::HeaderFooterData>>(owner, d);
  // Only a Slide owner gets an item bound to placeholders; any other owner, such as a master, gets
  // the stored settings alone.
  if (auto slide = std::dynamic_pointer_cast<Slide>(owner)) return std::make_shared<HeaderFooter>(slot, slide, placeholderType);
  return std::make_shared<HeaderFooter>(slot);
}
}  // namespace
std::shared_ptr<HeaderFooter> HeadersFooters::Footer() const {
  return SlideItem(owner_, &data_->footer, ppPlaceholderFooter);
}
// The header is never bound to placeholders.
std::shared_ptr<HeaderFooter> HeadersFooters::Header() const { return Item(owner_, &data_->header); }
std::shared_ptr<HeaderFooter> HeadersFooters::SlideNumber() const {
  return SlideItem(owner_, &data_->slideNumber, ppPlaceholderSlideNumber);
}
std::shared_ptr<HeaderFooter> HeadersFooters::DateAndTime() const {
  return SlideItem(owner_, &data_->dateAndTime, ppPlaceholderDate);
}
bool HeadersFooters::DisplayOnTitleSlide() const {
  owner_->CheckAlive();
  return data_->displayOnTitleSlide;
}
void HeadersFooters::SetDisplayOnTitleSlide(bool v) {
  owner_->CheckAlive();
  // Written straight into the owner's data, with Changed called afterwards, not through a slot.
  data_->displayOnTitleSlide = v;
  owner_->Changed();
}

}  // namespace ppt
