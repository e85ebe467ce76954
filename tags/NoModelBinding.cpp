// Used while the build has no presentation model: the members that take the model's objects
// store them, and any read or write of their tags fails with error 438.
#include "platform/runtime/Vb.h"
#include "tags/Ovra.h"
#include "tags/OvraPres.h"
#include "tags/OvraSlide.h"
#include "tags/modOvra.h"

namespace ovra {
namespace {

TagsPtr Unsupported() { vb::Raise(vb::kObjectDoesntSupportMethod); }

}  // namespace

std::string ExtractTag(const std::string&, const std::shared_ptr<ppt::Tags>&) { return {}; }

void Ovra::SetShape(std::shared_ptr<ppt::Shape> shape) {
  TagsSource source = shape ? TagsSource(Unsupported) : TagsSource();
  Describe(std::move(shape), source, source);
}

void OvraSlide::SetSlide(std::shared_ptr<ppt::SlideBase> slide) {
  SetSlideTags(slide ? TagsSource(Unsupported) : TagsSource());
  slide_ = std::move(slide);
}

void OvraPres::SetPresentation(std::shared_ptr<ppt::Presentation> presentation) {
  SetPresentationTags(presentation ? TagsSource(Unsupported) : TagsSource());
  presentation_ = std::move(presentation);
}

}  // namespace ovra
