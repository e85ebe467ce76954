/*
 * Moves one slide's SlideType between the object and the slide's tag. GetTags reads the SLIDE_TYPE
 * item through ExtractTag and converts it with ToLong. Save deletes the tag and writes the item
 * framed in parentheses.
 */
#include "tags/OvraSlide.h"

#include "tags/Failure.h"
#include "tags/TagFormat.h"
#include "tags/modOvra.h"

namespace ovra {

void OvraSlide::Clear() {
  slide_.reset();
  slideTags_ = nullptr;
  slideType_ = SLT_NOT_OVRA_TAGGED;
}

void OvraSlide::SetSlideTags(TagsSource slideTags) {
  Clear();
  slideTags_ = std::move(slideTags);
}

void OvraSlide::GetTags() {
  slideType_ = SLT_NOT_OVRA_TAGGED;
  if (!slideTags_) return;
  try {
    TagsSource tags = slideTags_;
    if (Deref(tags()).Count() == 0) return;
    std::string value = Deref(tags()).Item(std::string(kTagName));
    if (!value.empty() && HasItem(value, key::SLIDE_TYPE)) {
      // A value whose last item lacks its ";", such as "(SLIDE_TYPE=2)", reads "2)", which does
      // not convert, so the catch reports it and SlideType stays not tagged.
      slideType_ = static_cast<eSlideType>(ToLong(ExtractTag(std::string(key::SLIDE_TYPE), tags())));
    }
  } catch (...) {
    ShowLibraryMessage(FailureText("Error in Slide_ReadTag: "));
  }
}

void OvraSlide::Save() {
  if (!slideTags_) return;
  try {
    TagsSource tags = slideTags_;
    try {
      Deref(tags()).Delete(std::string(kTagName));
    } catch (...) {
      // A missing tag, or one that cannot be removed, is replaced below all the same.
    }
    Deref(tags()).Add(std::string(kTagName), Framed(NumberItem(key::SLIDE_TYPE, slideType_)));
  } catch (...) {
    ShowLibraryMessage(FailureText("Error in Slide_Save: "));
  }
}

}  // namespace ovra
