/*
 * Builds a small presentation through chained calls, each of which changes the presentation, the
 * current slide or the last shape and returns *this. It keeps three shared pointers: pres_, made
 * once by the constructor; slide_, set by Slide(); and shape_, set by each shape-adding call and
 * cleared by Slide(). Slide-level calls go through CurrentSlide, which begins a blank slide when
 * none exists yet. Shape-level calls go through CurrentShape, which raises when no shape has been
 * added since the last Slide(), so Name, Animate and the like must follow the shape they target.
 */
#include "platform/ppt/DeckBuilder.h"

#include "platform/ppt/Internal.h"

namespace ppt {

namespace {
// Sets every RunStyle field on the range's font, so a default RunStyle still writes Arial, 18,
// plain and color 0 (black) over whatever the range had.
void Style(const std::shared_ptr<TextRange>& r, const RunStyle& s) {
  auto f = r->Font();
  f->SetName(s.font);
  f->SetSize(s.size);
  f->SetBold(s.bold);
  f->SetItalic(s.italic);
  f->SetUnderline(s.underline);
  f->SetSuperscript(s.superscript);
  f->Color()->SetRGB(s.color);
}
}  // namespace

// Delegates to the two-argument constructor with the running application and withWindow left at
// its default of true.
DeckBuilder::DeckBuilder() : DeckBuilder(Application::Running()) {}
DeckBuilder::DeckBuilder(std::shared_ptr<Application> app, bool withWindow)
    : pres_(app->Presentations()->Add(withWindow)) {}

DeckBuilder& DeckBuilder::Size(float width, float height) {
  pres_->PageSetup()->SetSlideWidth(width);
  pres_->PageSetup()->SetSlideHeight(height);
  return *this;
}
DeckBuilder& DeckBuilder::FirstSlideNumber(int32_t number) {
  pres_->PageSetup()->SetFirstSlideNumber(number);
  return *this;
}
DeckBuilder& DeckBuilder::Tag(const std::string& name, const std::string& value) {
  pres_->Tags()->Add(name, value);
  return *this;
}
// Writes the footer on the slide master and then on each slide that exists at the time of the
// call; the loop does not reach slides added later.
DeckBuilder& DeckBuilder::Footer(const std::string& text) {
  auto f = pres_->SlideMaster()->HeadersFooters()->Footer();
  f->SetVisible(true);
  f->SetText(text);
  for (auto s : pres_->Slides()) {
    auto sf = s->HeadersFooters()->Footer();
    sf->SetVisible(true);
    sf->SetText(text);
  }
  return *this;
}

DeckBuilder& DeckBuilder::Slide(int32_t layout) {
  auto slides = pres_->Slides();
  // Count() + 1 puts the new slide last: with 3 slides it is added at index 4.
  slide_ = slides->AddEmpty(slides->Count() + 1, layout);
  slide_->HeadersFooters();
  // Clears the last shape so that shape-level calls after Slide() raise instead of changing a
  // shape on the previous slide.
  shape_.reset();
  return *this;
}
std::shared_ptr<ppt::Slide> DeckBuilder::CurrentSlide() {
  if (!slide_) Slide();
  return slide_;
}
std::shared_ptr<ppt::Shape> DeckBuilder::CurrentShape() const {
  if (!shape_) vb::Raise(vb::kObjectVariableNotSet, "DeckBuilder: add a shape first.", "ppt");
  return shape_;
}
DeckBuilder& DeckBuilder::SlideTag(const std::string& name, const std::string& value) {
  CurrentSlide()->Tags()->Add(name, value);
  return *this;
}
DeckBuilder& DeckBuilder::Hidden(bool hidden) {
  CurrentSlide()->SlideShowTransition()->SetHidden(hidden);
  return *this;
}
DeckBuilder& DeckBuilder::AdvanceAfter(float seconds) {
  auto t = CurrentSlide()->SlideShowTransition();
  t->SetAdvanceOnTime(true);
  t->SetAdvanceTime(seconds);
  return *this;
}
DeckBuilder& DeckBuilder::BackgroundColor(int32_t rgb) {
  auto s = CurrentSlide();
  s->SetFollowMasterBackground(false);
  auto fill = s->Background()->Fill();
  fill->Solid();
  fill->ForeColor()->SetRGB(rgb);
  return *this;
}
DeckBuilder& DeckBuilder::Notes(const std::string& text) {
  // Writes into the second shape of the notes page's first item, so it relies on that shape having
  // a text frame.
  auto notes = CurrentSlide()->NotesPage()->Item(1);
  notes->Shapes()->Item(2)->TextFrame()->TextRange()->SetText(text);
  return *this;
}

DeckBuilder& DeckBuilder::Title(const std::string& text) {
  auto s = CurrentSlide();
  // The title's box is taken from the current page size, so Size must come before Title to affect
  // it: on a 720 x 540 slide the box is left 72, top 21.6, width 576, height 91.8.
  float w = pres_->PageSetup()->SlideWidth(), h = pres_->PageSetup()->SlideHeight();
  shape_ = s->Shapes()->AddPlaceholder(ppPlaceholderTitle, w * 0.1f, h * 0.04f, w * 0.8f, h * 0.17f);
  shape_->TextFrame()->TextRange()->SetText(text);
  return *this;
}
DeckBuilder& DeckBuilder::TextBox(const std::string& text, float left, float top, float width, float height,
                                  const RunStyle& style) {
  shape_ = CurrentSlide()->Shapes()->AddTextbox(msoTextOrientationHorizontal, left, top, width, height);
  auto r = shape_->TextFrame()->TextRange();
  // The style is set on the new box's range first, and then the text is written into that same
  // range.
  Style(r, style);
  r->SetText(text);
  return *this;
}
DeckBuilder& DeckBuilder::Run(const std::string& text, const RunStyle& style) {
  auto shape = CurrentShape();
  // InsertAfter gives back only the inserted range, so the style touches just the new run; it
  // appends to whatever shape_ is, whether a text box or a title.
  auto r = shape->TextFrame()->TextRange()->InsertAfter(text);
  Style(r, style);
  return *this;
}
DeckBuilder& DeckBuilder::Rectangle(float left, float top, float width, float height, int32_t fillRgb) {
  shape_ = CurrentSlide()->Shapes()->AddShape(msoShapeRectangle, left, top, width, height);
  shape_->Fill()->ForeColor()->SetRGB(fillRgb);
  return *this;
}
DeckBuilder& DeckBuilder::Placeholder(int32_t type, const std::string& text, float left, float top, float width,
                                      float height) {
  shape_ = CurrentSlide()->Shapes()->AddPlaceholder(type, left, top, width, height);
  // A placeholder type without a text frame is still added, but its text argument is dropped.
  if (shape_->HasTextFrame()) shape_->TextFrame()->TextRange()->SetText(text);
  return *this;
}
DeckBuilder& DeckBuilder::Sound(std::vector<uint8_t> data, const std::string& sourceFullName, float left, float top) {
  shape_ = CurrentSlide()->Shapes()->AddMediaObjectFromData(std::move(data), sourceFullName, left, top);
  return *this;
}
DeckBuilder& DeckBuilder::Picture(std::vector<uint8_t> data, float left, float top, float width, float height) {
  shape_ = CurrentSlide()->Shapes()->AddPictureFromData(std::move(data), left, top, width, height);
  return *this;
}
DeckBuilder& DeckBuilder::Table(int32_t rows, int32_t columns, float left, float top, float width, float height) {
  shape_ = CurrentSlide()->Shapes()->AddTable(rows, columns, left, top, width, height);
  return *this;
}
DeckBuilder& DeckBuilder::Group(int32_t count) {
  auto shapes = CurrentSlide()->Shapes();
  std::vector<int32_t> idx;
  // Picks the last count indexes of the slide: with 5 shapes and count 3 it groups shapes 3, 4 and
  // 5, and the group becomes the last shape.
  for (int32_t i = shapes->Count() - count + 1; i <= shapes->Count(); ++i) idx.push_back(i);
  shape_ = shapes->Range(idx)->Group();
  return *this;
}
DeckBuilder& DeckBuilder::Name(const std::string& name) {
  CurrentShape()->SetName(name);
  return *this;
}
DeckBuilder& DeckBuilder::ShapeTag(const std::string& name, const std::string& value) {
  CurrentShape()->Tags()->Add(name, value);
  return *this;
}
DeckBuilder& DeckBuilder::Animate(int32_t entryEffect) {
  CurrentShape()->AnimationSettings()->SetEntryEffect(entryEffect);
  return *this;
}
DeckBuilder& DeckBuilder::PlayOnEntry(int32_t stopAfterSlides, bool pauseAnimation) {
  // Animate is switched on before the play settings are written; a stopAfterSlides below 1 raises
  // in SetStopAfterSlides.
  auto a = CurrentShape()->AnimationSettings();
  a->SetAnimate(true);
  auto p = a->PlaySettings();
  p->SetPlayOnEntry(true);
  p->SetStopAfterSlides(stopAfterSlides);
  p->SetPauseAnimation(pauseAnimation);
  return *this;
}
DeckBuilder& DeckBuilder::Link(const std::string& address) {
  // Uses the click action only; setting the address also turns that action into a hyperlink.
  CurrentShape()->ActionSettings()->Item(ppMouseClick)->Hyperlink()->SetAddress(address);
  return *this;
}
DeckBuilder& DeckBuilder::Rotate(float degrees) {
  CurrentShape()->SetRotation(degrees);
  return *this;
}
std::string DeckBuilder::SaveAs(const std::string& fileName) {
  pres_->SaveAs(fileName);
  // Returns the same name it was given, so callers can chain a save into a path.
  return fileName;
}

}  // namespace ppt
