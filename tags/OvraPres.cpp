/*
 * Holds the presentation's six conversion options and moves them between these fields and the
 * presentation's tag. GetTags resets every option to its default, then reads each option whose key
 * the tag value holds. Save deletes the tag and writes all six as one run of items, without the
 * parentheses that the slide's tag gets. Setting a presentation or a tag source clears the object
 * first, so old option values never outlive the change.
 */
#include "tags/OvraPres.h"

#include "tags/Failure.h"
#include "tags/TagFormat.h"
#include "tags/modOvra.h"

namespace ovra {

void OvraPres::SetDefaults() {
  audioType_ = 0;
  includeNavButtons_ = 1;
  includeSlideCounter_ = 1;
  isFinalExam_ = 1;
  hasAudio_ = 0;
  addTransBrowserButton_ = 1;
}

void OvraPres::Clear() {
  presentation_.reset();
  presentationTags_ = nullptr;
  SetDefaults();
}

void OvraPres::SetPresentationTags(TagsSource presentationTags) {
  Clear();
  presentationTags_ = std::move(presentationTags);
}

void OvraPres::GetTags() {
  SetDefaults();
  if (!presentationTags_) return;
  try {
    TagsSource tags = presentationTags_;
    if (Deref(tags()).Count() == 0) return;
    std::string value = Deref(tags()).Item(std::string(kTagName));
    if (value.empty()) return;
    struct Option {
      std::string_view key;
      int16_t OvraPres::*field;
    };
    // In the order the options are read: a failure leaves the later ones at their defaults.
    const Option options[] = {
        {key::AUDIO_TYPE, &OvraPres::audioType_},
        {key::INCLUDE_NAV_BUTTONS, &OvraPres::includeNavButtons_},
        {key::INCLUDE_SLIDE_COUNTER, &OvraPres::includeSlideCounter_},
        {key::IS_FINAL_EXAM, &OvraPres::isFinalExam_},
        {key::HAS_AUDIO, &OvraPres::hasAudio_},
        {key::ADD_TRANS_BRWSR_BTN, &OvraPres::addTransBrowserButton_},
    };
    for (const Option& option : options) {
      if (HasItem(value, option.key)) {
        // ExtractTag reads the first MARV_TAGS tag by position, so "AUDIO_TYPE=2;HAS_AUDIO=1;"
        // gives 2 and 1 and leaves the other four at their defaults; a non-numeric value raises,
        // and the catch below reports it.
        this->*option.field = ToInteger(ExtractTag(std::string(option.key), tags()));
      }
    }
  } catch (...) {
    ShowLibraryMessage(FailureText("Error in Pres_GetTags: "));
  }
}

void OvraPres::Save() {
  if (!presentationTags_) return;
  try {
    TagsSource tags = presentationTags_;
    try {
      Deref(tags()).Delete(std::string(kTagName));
    } catch (...) {
      // A missing tag, or one that cannot be removed, is replaced below all the same.
    }
    // With the defaults this gives
    // "AUDIO_TYPE=0;INCLUDE_NAV_BUTTONS=1;INCLUDE_SLIDE_COUNTER=1;IS_FINAL_EXAM=1;HAS_AUDIO=0;ADD_TRANS_BRWSR_BTN=1;".
    std::string items = NumberItem(key::AUDIO_TYPE, audioType_) +
                        NumberItem(key::INCLUDE_NAV_BUTTONS, includeNavButtons_) +
                        NumberItem(key::INCLUDE_SLIDE_COUNTER, includeSlideCounter_) +
                        NumberItem(key::IS_FINAL_EXAM, isFinalExam_) +
                        NumberItem(key::HAS_AUDIO, hasAudio_) +
                        NumberItem(key::ADD_TRANS_BRWSR_BTN, addTransBrowserButton_);
    Deref(tags()).Add(std::string(kTagName), items);
  } catch (...) {
    // The presentation's save reports with the same text as the slide's.
    ShowLibraryMessage(FailureText("Error in Slide_Save: "));
  }
}

}  // namespace ovra
