/*
 * Implements the slides, masters, notes pages and slide collections of the presentation model.
 * Most accessors first call CheckAlive, then return a wrapper bound to this node and to one field
 * of its Data, so edits made through the wrapper land in the slide itself. A presentation keeps
 * its slides in the vector data().slides: a slide's place in that vector is its index, and
 * nextSlideId hands out ids. Changes call Changed(), and a deleted slide is marked gone, so later
 * calls through its handle fail. The clipboard holds detached clones, and Paste clones them again,
 * so one copy can be pasted any number of times.
 */
#include "platform/ppt/Slides.h"

#include <algorithm>

#include "platform/ppt/Internal.h"
#include "platform/ppt/render/SlideRenderer.h"

namespace ppt {

// ---- SlideBase --------------------------------------------------------------------------

SlideBase::SlideBase(Kind kind) : kind_(kind), data_(std::make_unique<Data>()) {}
SlideBase::~SlideBase() = default;

// Both master kinds fall to the default case and report "master".
const char* SlideBase::KindName() const {
  switch (kind_) {
    case Kind::Slide: return "slide";
    case Kind::NotesPage: return "notes page";
    default: return "master";
  }
}

void SlideBase::Attach(const std::shared_ptr<detail::Node>& owner) { SetOwner(owner); }

std::string SlideBase::Name() const {
  CheckAlive();
  return data_->name;
}
void SlideBase::SetName(const std::string& name) {
  CheckAlive();
  if (name.empty()) vb::Raise(vb::kInvalidProcedureCall, "A name can't be empty.", "ppt");
  data_->name = name;
  Changed();
}
std::shared_ptr<Shapes> SlideBase::Shapes() {
  CheckAlive();
  // Each call builds a new wrapper that holds only a shared pointer to this slide, so any two
  // wrappers see the same shapes.
  return std::make_shared<ppt::Shapes>(std::static_pointer_cast<SlideBase>(shared_from_this()));
}
std::shared_ptr<Tags> SlideBase::Tags() {
  CheckAlive();
  return std::make_shared<ppt::Tags>(shared_from_this(), &data_->tags);
}
std::shared_ptr<Background> SlideBase::Background() {
  CheckAlive();
  // The DirectSlot points at this slide's own background field, so a fill set through the wrapper
  // changes that field directly.
  return std::make_shared<ppt::Background>(
      std::make_shared<detail::DirectSlot<detail::FillData>>(shared_from_this(), &data_->background));
}
std::shared_ptr<ColorScheme> SlideBase::ColorScheme() {
  CheckAlive();
  return std::make_shared<ppt::ColorScheme>(shared_from_this(), &data_->scheme);
}
std::shared_ptr<HeadersFooters> SlideBase::HeadersFooters() {
  CheckAlive();
  return std::make_shared<ppt::HeadersFooters>(shared_from_this(), &data_->headersFooters);
}
std::shared_ptr<Presentation> SlideBase::Parent() const {
  CheckAlive();
  // A slide is owned by the presentation, while a notes page is owned by its slide and reaches the
  // presentation by recursing once. Any other owner raises the error.
  auto o = OwnerNode();
  if (auto p = std::dynamic_pointer_cast<Presentation>(o)) return p;
  if (auto s = std::dynamic_pointer_cast<SlideBase>(o)) return s->Parent();  // a notes page
  vb::Raise(vb::kObjectVariableNotSet, "The slide is not in a presentation.", "ppt");
}
void SlideBase::Export(const std::string& fileName, const std::string& filterName, int32_t scaleWidth,
                       int32_t scaleHeight) {
  CheckAlive();
  render::Export(*this, fileName, filterName, scaleWidth, scaleHeight);
}
std::vector<std::string> SlideBase::DrawnFieldTexts() {
  CheckAlive();
  return render::DrawnFieldTexts(*this);
}

// ---- Slide ------------------------------------------------------------------------------

Slide::Slide() : SlideBase(Kind::Slide) {}
Slide::~Slide() = default;

std::shared_ptr<Slide> Slide::Self() const {
  return std::static_pointer_cast<Slide>(const_cast<Slide*>(this)->shared_from_this());
}

int32_t Slide::SlideIndex() const {
  auto pres = Parent();
  auto& list = pres->data().slides;
  // The slide is found by pointer identity. If it is not in the list, the result is 0.
  auto it = std::find(list.begin(), list.end(), Self());
  return it == list.end() ? 0 : static_cast<int32_t>(it - list.begin()) + 1;
}
int32_t Slide::SlideNumber() const {
  auto pres = Parent();
  // For example, the third slide with FirstSlideNumber 10 gets 3 + 10 - 1 = 12.
  return SlideIndex() + pres->data().firstSlideNumber - 1;
}
int32_t Slide::SlideID() const {
  CheckAlive();
  return data_->slideId;
}
int32_t Slide::Layout() const {
  CheckAlive();
  return data_->layout;
}
void Slide::SetLayout(int32_t layout) {
  CheckAlive();
  // Only values inside the PpSlideLayout range from ppLayoutTitle to ppLayoutMediaClipAndText are
  // accepted.
  if (layout < ppLayoutTitle || layout > ppLayoutMediaClipAndText)
    vb::Raise(vb::kInvalidProcedureCall, "Unknown slide layout.", "ppt");
  // A slide given another layout no longer shows the deck's own layout behind it.
  if (layout != data_->layout) data_->layoutSheet.reset();
  data_->layout = layout;
  Changed();
}
std::shared_ptr<Master> Slide::Master() const {
  auto pres = Parent();
  // The title master is used only for the title layout and only when the presentation has one.
  if (data_->layout == ppLayoutTitle && pres->HasTitleMaster()) return pres->TitleMaster();
  return pres->SlideMaster();
}

std::shared_ptr<SlideRange> Slide::NotesPage() {
  CheckAlive();
  if (!notes_) {
    // The notes page is made on first use and is the same object on every later call. Its kind is
    // set to NotesPage so that Copy and Delete refuse it. It is attached to this slide so that
    // Parent can recurse.
    notes_ = std::shared_ptr<Slide>(new Slide());
    notes_->kind_ = Kind::NotesPage;
    notes_->Attach(shared_from_this());
    auto p = Parent();
    // Width and height are swapped. A 720 x 540 slide gives a 540-wide, 720-tall page, and the
    // picture placeholder lands at left 81, top 57.6, with size 378 x 266.4.
    float w = p->data().slideHeight, h = p->data().slideWidth;  // notes pages are upright
    notes_->Shapes()->AddPlaceholder(ppPlaceholderBitmap, w * 0.15f, h * 0.08f, w * 0.7f, h * 0.37f);
    notes_->Shapes()->AddPlaceholder(ppPlaceholderBody, w * 0.1f, h * 0.48f, w * 0.8f, h * 0.4f);
  }
  return std::make_shared<SlideRange>(std::vector<std::shared_ptr<Slide>>{notes_});
}

std::shared_ptr<SlideShowTransition> Slide::SlideShowTransition() {
  CheckAlive();
  return std::make_shared<ppt::SlideShowTransition>(
      std::make_shared<detail::DirectSlot<detail::TransitionData>>(shared_from_this(), &data_->transition));
}
bool Slide::FollowMasterBackground() const {
  CheckAlive();
  return data_->followMasterBackground;
}
void Slide::SetFollowMasterBackground(bool follow) {
  CheckAlive();
  data_->followMasterBackground = follow;
  // Switching following off copies the master's current background as the slide's starting fill.
  // Switching it on leaves the stored fill untouched.
  if (!follow) data_->background = Master()->data().background;
  Changed();
}
bool Slide::DisplayMasterShapes() const {
  CheckAlive();
  return data_->displayMasterShapes;
}
void Slide::SetDisplayMasterShapes(bool display) {
  CheckAlive();
  data_->displayMasterShapes = display;
  Changed();
}

std::shared_ptr<Slide> Slide::Clone() const {
  auto c = std::make_shared<Slide>();
  auto& d = c->data();
  // All fields are copied, including slideId. The shape list is then rebuilt from deep clones
  // attached to the copy, so the copy shares no shape with the source. Callers that insert the
  // copy assign a new id.
  d = *data_;
  d.shapes.clear();
  for (auto& s : data_->shapes) {
    auto sc = s->Clone();
    sc->Attach(c);
    d.shapes.push_back(sc);
  }
  if (notes_) {
    c->notes_ = notes_->Clone();
    // The notes clone starts as kind Slide, so its kind is set back to NotesPage.
    c->notes_->kind_ = Kind::NotesPage;
    c->notes_->Attach(c);
  }
  return c;
}

void Slide::Copy() const {
  CheckAlive();
  if (kind_ != Kind::Slide) detail::RaiseRequest("Copy: only slides can be copied.");
  auto app = Parent()->Application();
  auto& clip = app->ModelClipboard();
  // The clipboard ends up holding only this slide. It holds a clone, so later edits to the source
  // do not change what gets pasted.
  clip.shapes.clear();
  clip.slides = {Clone()};
}

void Slide::Cut() {
  // Copy runs first, so the clone is taken before the slide is removed. Copy's kind check also
  // stops a notes page here.
  Copy();
  Delete();
}

void Slide::Delete() {
  CheckAlive();
  if (kind_ != Kind::Slide) detail::RaiseRequest("Delete: a notes page can't be deleted.");
  auto pres = Parent();
  auto& list = pres->data().slides;
  auto it = std::find(list.begin(), list.end(), Self());
  if (it != list.end()) list.erase(it);
  pres->Changed();
  // After this call, every call through this handle that checks liveness fails.
  MarkGone();
}

std::shared_ptr<SlideRange> Slide::Duplicate() {
  int32_t index = SlideIndex();
  auto pres = Parent();
  auto c = Clone();
  c->data().slideId = pres->data().nextSlideId++;
  c->Attach(pres);
  auto& list = pres->data().slides;
  // The index is 1-based, so inserting at begin() + index puts the copy right after the original.
  // For example, a slide at index 2 gets its copy at index 3.
  list.insert(list.begin() + index, c);
  pres->Changed();
  return std::make_shared<SlideRange>(std::vector<std::shared_ptr<Slide>>{c});
}

void Slide::MoveTo(int32_t toPos) {
  auto pres = Parent();
  auto& list = pres->data().slides;
  int32_t n = static_cast<int32_t>(list.size());
  if (toPos < 1 || toPos > n) detail::RaiseIndex(toPos, n);
  auto self = Self();
  // The slide is erased first, then inserted at toPos - 1 in the shortened list, so it ends up
  // exactly at toPos. For example, with 5 slides, moving slide 1 to 4 leaves 4 slides and inserts
  // at offset 3, which is position 4.
  list.erase(std::find(list.begin(), list.end(), self));
  list.insert(list.begin() + (toPos - 1), self);
  pres->Changed();
}

// ---- Master -----------------------------------------------------------------------------

Master::Master(Kind kind) : SlideBase(kind) {}
float Master::Width() const { return Parent()->data().slideWidth; }
float Master::Height() const { return Parent()->data().slideHeight; }
void Master::Delete() {
  auto pres = Parent();
  // Only the title master can be removed. The slide master always stays.
  if (kind_ != Kind::TitleMaster) detail::RaiseRequest("Delete: the slide master can't be deleted.");
  pres->data().titleMaster.reset();
  pres->Changed();
  MarkGone();
}

// ---- Slides -----------------------------------------------------------------------------

Slides::Slides(std::shared_ptr<Presentation> presentation) : pres_(std::move(presentation)) {}

int32_t Slides::Count() const {
  pres_->CheckAlive();
  return static_cast<int32_t>(pres_->data().slides.size());
}
std::shared_ptr<Slide> Slides::Item(int32_t index) const {
  int32_t n = Count();
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return pres_->data().slides[index - 1];
}
// This is a linear search over the current slides, and it raises error 9 when no slide has the id.
std::shared_ptr<Slide> Slides::FindBySlideID(int32_t id) const {
  pres_->CheckAlive();
  for (auto& s : pres_->data().slides)
    if (s->data().slideId == id) return s;
  vb::Raise(vb::kSubscriptOutOfRange, "No slide has the id " + std::to_string(id) + ".", "ppt");
}

std::shared_ptr<Slide> Slides::AddEmpty(int32_t index, int32_t layout) {
  int32_t n = Count();
  // Count + 1 is allowed so that a slide can be appended.
  if (index < 1 || index > n + 1) detail::RaiseIndex(index, n + 1);
  if (layout < ppLayoutTitle || layout > ppLayoutMediaClipAndText)
    vb::Raise(vb::kInvalidProcedureCall, "Unknown slide layout.", "ppt");
  pres_->SlideMaster();
  auto s = std::make_shared<Slide>();
  auto& d = s->data();
  auto& pd = pres_->data();
  d.layout = layout;
  d.slideId = pd.nextSlideId++;
  // The name comes from the new id. For example, id 7 gives "Slide7".
  d.name = "Slide" + std::to_string(d.slideId);
  // The background, scheme and headers/footers are taken from the slide master when the slide is
  // made.
  d.background = pd.slideMaster->data().background;
  d.scheme = pd.slideMaster->data().scheme;
  d.headersFooters = pd.slideMaster->data().headersFooters;
  s->Attach(pres_);
  pd.slides.insert(pd.slides.begin() + (index - 1), s);
  pres_->Changed();
  return s;
}

std::shared_ptr<Slide> Slides::Add(int32_t index, int32_t layout) {
  auto s = AddEmpty(index, layout);
  float w = pres_->data().slideWidth, h = pres_->data().slideHeight;
  auto shapes = s->Shapes();
  // Placeholders keep a 10% margin on each side. On a 720 x 540 slide, mx = 72 and tw = 576, and
  // the title sits at top 21.6 with height 91.8.
  float mx = w * 0.1f, tw = w * 0.8f;
  switch (layout) {
    case ppLayoutBlank: break;
    case ppLayoutTitle:
      shapes->AddPlaceholder(ppPlaceholderCenterTitle, mx, h * 0.31f, tw, h * 0.21f);
      shapes->AddPlaceholder(ppPlaceholderSubtitle, w * 0.15f, h * 0.56f, w * 0.7f, h * 0.25f);
      break;
    case ppLayoutTitleOnly: shapes->AddPlaceholder(ppPlaceholderTitle, mx, h * 0.04f, tw, h * 0.17f); break;
    case ppLayoutTwoColumnText:
      shapes->AddPlaceholder(ppPlaceholderTitle, mx, h * 0.04f, tw, h * 0.17f);
      shapes->AddPlaceholder(ppPlaceholderBody, mx, h * 0.23f, tw / 2 - 6, h * 0.66f);
      // Each column is tw / 2 - 6 wide. On a 720-wide slide, the first column spans 72 to 354 and
      // the second 366 to 648, leaving a 12 pt gap.
      shapes->AddPlaceholder(ppPlaceholderBody, mx + tw / 2 + 6, h * 0.23f, tw / 2 - 6, h * 0.66f);
      break;
    case ppLayoutText:
      shapes->AddPlaceholder(ppPlaceholderTitle, mx, h * 0.04f, tw, h * 0.17f);
      shapes->AddPlaceholder(ppPlaceholderBody, mx, h * 0.23f, tw, h * 0.66f);
      break;
    // Every other layout gets a title placeholder and an object placeholder.
    default:
      shapes->AddPlaceholder(ppPlaceholderTitle, mx, h * 0.04f, tw, h * 0.17f);
      shapes->AddPlaceholder(ppPlaceholderObject, mx, h * 0.23f, tw, h * 0.66f);
      break;
  }
  return s;
}

std::shared_ptr<SlideRange> Slides::Paste(int32_t index) {
  int32_t n = Count();
  // The value -1 is turned into an append before the range check.
  if (index == -1) index = n + 1;
  if (index < 1 || index > n + 1) detail::RaiseIndex(index, n + 1);
  auto app = pres_->Application();
  if (!app || app->ModelClipboard().slides.empty()) detail::RaiseRequest("Slides.Paste: the clipboard holds no slides.");
  std::vector<std::shared_ptr<Slide>> out;
  auto& pd = pres_->data();
  for (auto& c : app->ModelClipboard().slides) {
    // Each clipboard slide is cloned again and given a fresh id. The index advances after each
    // insert, so the pasted slides keep clipboard order. For example, two slides pasted at index 2
    // land at 2 and 3.
    auto s = c->Clone();
    s->data().slideId = pd.nextSlideId++;
    s->Attach(pres_);
    pd.slides.insert(pd.slides.begin() + (index - 1), s);
    ++index;
    out.push_back(s);
  }
  pres_->Changed();
  return std::make_shared<SlideRange>(out);
}

SlideRange::SlideRange(std::vector<std::shared_ptr<Slide>> slides) : slides_(std::move(slides)) {}
int32_t SlideRange::Count() const { return static_cast<int32_t>(slides_.size()); }
std::shared_ptr<Slide> SlideRange::Item(int32_t index) const {
  if (index < 1 || index > Count()) detail::RaiseIndex(index, Count());
  // A range keeps deleted slides in its Count, but fetching one of them raises the error.
  slides_[index - 1]->CheckAlive();
  return slides_[index - 1];
}

}  // namespace ppt
