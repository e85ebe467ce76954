// The tag objects over the presentation model: its Tags collections seen as TagCollection, and
// the members that take the model's shapes, slides and presentations.
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Slides.h"
#include "platform/ppt/Tags.h"
#include "tags/Failure.h"
#include "tags/Ovra.h"
#include "tags/OvraPres.h"
#include "tags/OvraSlide.h"
#include "tags/modOvra.h"

namespace ovra {
namespace {

class ModelTags final : public TagCollection {
 public:
  explicit ModelTags(std::shared_ptr<ppt::Tags> tags) : tags_(std::move(tags)) {}
  int32_t Count() override { return tags_->Count(); }
  std::string Name(int32_t index) override { return tags_->Name(index); }
  std::string Value(int32_t index) override { return tags_->Value(index); }
  std::string Item(const std::string& name) override { return tags_->Item(name); }
  void Add(const std::string& name, const std::string& value) override { tags_->Add(name, value); }
  void Delete(const std::string& name) override { tags_->Delete(name); }

 private:
  std::shared_ptr<ppt::Tags> tags_;
};

TagsPtr Wrap(std::shared_ptr<ppt::Tags> tags) {
  Deref(tags);
  return std::make_shared<ModelTags>(std::move(tags));
}

// Each call asks the owner for its collection again, as a late-bound "owner.Tags" does; the
// owner is held weakly, so a tag object never keeps a deleted or closed object alive.
template <class Owner>
TagsSource TagsOf(const std::shared_ptr<Owner>& owner) {
  std::weak_ptr<Owner> weak = owner;
  return [weak]() -> TagsPtr {
    std::shared_ptr<Owner> alive = weak.lock();
    return Wrap(Deref(alive).Tags());
  };
}

}  // namespace

std::string ExtractTag(const std::string& key, const std::shared_ptr<ppt::Tags>& tags) {
  return ExtractTag(key, tags ? Wrap(tags) : TagsPtr());
}

void Ovra::SetShape(std::shared_ptr<ppt::Shape> shape) {
  TagsSource shapeTags;
  TagsSource slideTags;
  if (shape) {
    shapeTags = TagsOf(shape);
    std::weak_ptr<ppt::Shape> weak = shape;
    slideTags = [weak]() -> TagsPtr {
      std::shared_ptr<ppt::SlideBase> slide = Deref(weak.lock()).Parent();
      return Wrap(Deref(slide).Tags());
    };
  }
  Describe(std::move(shape), std::move(shapeTags), std::move(slideTags));
}

void OvraSlide::SetSlide(std::shared_ptr<ppt::SlideBase> slide) {
  Clear();
  if (slide) slideTags_ = TagsOf(slide);
  slide_ = std::move(slide);
}

void OvraPres::SetPresentation(std::shared_ptr<ppt::Presentation> presentation) {
  Clear();
  if (presentation) presentationTags_ = TagsOf(presentation);
  presentation_ = std::move(presentation);
}

}  // namespace ovra
