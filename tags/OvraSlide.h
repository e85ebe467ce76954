// The quiz role of one slide, kept in the slide's "MARV_TAGS" tag. A failure shows the
// library's message box and the call returns normally.
#pragma once

#include "platform/com/ObjectFactory.h"
#include "tags/OvraInterfaces.h"
#include "tags/TagCollection.h"

#include <memory>

namespace ovra {

class OvraSlide : public com::Object, public IOvraSlide {
 public:
  OvraSlide() { Clear(); }

  // SlideType from the slide's tag; 0 without a slide, a tag or a SLIDE_TYPE item.
  void GetTags() override;
  // Replaces the slide's tag by "(SLIDE_TYPE=n;)"; nothing without a slide.
  void Save();
  // Clears the object and stores the slide; the tag is read by GetTags.
  void SetSlide(std::shared_ptr<ppt::SlideBase> slide) override;
  std::shared_ptr<ppt::SlideBase> Slide() const { return slide_; }
  // As SetSlide, for a slide that is not an object of the presentation model.
  void SetSlideTags(TagsSource slideTags);
  eSlideType SlideType() const override { return slideType_; }
  void SetSlideType(eSlideType type) { slideType_ = type; }
  // No slide, SlideType 0.
  void Clear();

 private:
  std::shared_ptr<ppt::SlideBase> slide_;
  TagsSource slideTags_;
  eSlideType slideType_ = SLT_NOT_OVRA_TAGGED;
};

}  // namespace ovra
