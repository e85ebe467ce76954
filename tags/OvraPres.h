// The presentation's conversion options, kept in the presentation's "MARV_TAGS" tag. 0 for
// AudioType and 1 for the four flags mean "not set"; for the flags 0 is off and any other value
// on. A failure shows the library's message box and the call returns normally.
#pragma once

#include "platform/com/ObjectFactory.h"
#include "tags/OvraInterfaces.h"
#include "tags/TagCollection.h"

#include <cstdint>
#include <memory>

namespace ovra {

class OvraPres : public com::Object, public IOvraPres {
 public:
  OvraPres() { Clear(); }

  // The defaults, then each option whose item the presentation's tag holds.
  void GetTags() override;
  void SetPresentation(std::shared_ptr<ppt::Presentation> presentation) override;
  std::shared_ptr<ppt::Presentation> Presentation() const { return presentation_; }
  // As SetPresentation, for a presentation that is not an object of the presentation model.
  void SetPresentationTags(TagsSource presentationTags);
  int16_t AudioType() const override { return audioType_; }
  void SetAudioType(int16_t value) { audioType_ = value; }
  int16_t IncludeNavButtons() const override { return includeNavButtons_; }
  void SetIncludeNavButtons(int16_t value) { includeNavButtons_ = value; }
  // Replaces the presentation's tag by the six options; nothing without a presentation.
  void Save();
  // No presentation and the six defaults.
  void Clear();
  int16_t IncludeSlideCounter() const override { return includeSlideCounter_; }
  void SetIncludeSlideCounter(int16_t value) { includeSlideCounter_ = value; }
  int16_t IsFinalExam() const override { return isFinalExam_; }
  void SetIsFinalExam(int16_t value) { isFinalExam_ = value; }
  int16_t AddSpecialTransparentBrowserButton() const override { return addTransBrowserButton_; }
  void SetAddSpecialTransparentBrowserButton(int16_t value) { addTransBrowserButton_ = value; }
  int16_t HasAudio() const { return hasAudio_; }
  void SetHasAudio(int16_t value) { hasAudio_ = value; }

 private:
  void SetDefaults();

  std::shared_ptr<ppt::Presentation> presentation_;
  TagsSource presentationTags_;
  int16_t audioType_ = 0;
  int16_t includeNavButtons_ = 1;
  int16_t includeSlideCounter_ = 1;
  int16_t isFinalExam_ = 1;
  int16_t hasAudio_ = 0;
  int16_t addTransBrowserButton_ = 1;
};

}  // namespace ovra
