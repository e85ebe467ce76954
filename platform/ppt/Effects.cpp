/*
 * Wraps detail::Slot objects that hold the animation, action, play, sound and transition data of
 * shapes and slides. Each wrapper keeps only a shared slot. Getters read through One or Uniform
 * with a fallback value, and setters write through Put or a Write lambda that can change related
 * fields in one step. Child objects such as PlaySettings and SoundEffect are built on request from
 * the parent's slot, narrowed by Member to one field after Check() on the parent. Several setters
 * keep fields in step: a hyperlink address sets the action, an entry effect sets Animate, and a
 * sound type other than a file drops the stored sound.
 */
#include "platform/ppt/Effects.h"

#include "platform/ppt/Internal.h"

namespace ppt {
using detail::One;
using detail::Put;
using detail::Member;
using detail::Uniform;
using AD = detail::ActionData;

// Holds the whole ActionData slot of its ActionSetting rather than a narrowed member, so its
// writes can change the action too.
Hyperlink::Hyperlink(std::shared_ptr<detail::Slot<AD>> slot) : slot_(std::move(slot)) {}
std::string Hyperlink::Address() const {
  // Reads the hyperlink member through Member and returns its address through Uniform, with an
  // empty string as the fallback.
  return Uniform(Member(slot_, &AD::hyperlink)->Read(), &detail::HyperlinkData::address, std::string());
}
void Hyperlink::SetAddress(const std::string& address) {
  // The address and the action are written in the same Write, so they change together.
  slot_->Write([&](AD& a) {
    a.hyperlink.address = address;
    a.action = ppActionHyperlink;
  });
}
std::string Hyperlink::SubAddress() const {
  return Uniform(Member(slot_, &AD::hyperlink)->Read(), &detail::HyperlinkData::subAddress, std::string());
}
void Hyperlink::SetSubAddress(const std::string& sub) {
  slot_->Write([&](AD& a) {
    a.hyperlink.subAddress = sub;
    a.action = ppActionHyperlink;
  });
}
std::string Hyperlink::ScreenTip() const {
  return Uniform(Member(slot_, &AD::hyperlink)->Read(), &detail::HyperlinkData::screenTip, std::string());
}
void Hyperlink::SetScreenTip(const std::string& tip) {
  // Unlike the address and sub-address, the screen tip leaves the action as it is.
  slot_->Write([&](AD& a) { a.hyperlink.screenTip = tip; });
}
void Hyperlink::Delete() {
  // Clears every hyperlink field, but resets the action only when it is the hyperlink action, so
  // an action such as ppActionNextSlide survives.
  slot_->Write([](AD& a) {
    a.hyperlink = {};
    if (a.action == ppActionHyperlink) a.action = ppActionNone;
  });
}

ActionSetting::ActionSetting(std::shared_ptr<detail::Slot<AD>> slot) : slot_(std::move(slot)) {}
int32_t ActionSetting::Action() const { return One(slot_, &AD::action, int32_t(ppActionMixed)); }
void ActionSetting::SetAction(int32_t action) { Put(slot_, &AD::action, action); }
std::shared_ptr<Hyperlink> ActionSetting::Hyperlink() const {
  slot_->Check();
  return std::make_shared<ppt::Hyperlink>(slot_);
}
std::string ActionSetting::Run() const { return One(slot_, &AD::run, std::string()); }
void ActionSetting::SetRun(const std::string& run) { Put(slot_, &AD::run, run); }
std::string ActionSetting::SlideShowName() const { return One(slot_, &AD::slideShowName, std::string()); }
void ActionSetting::SetSlideShowName(const std::string& name) { Put(slot_, &AD::slideShowName, name); }

ActionSettings::ActionSettings(std::shared_ptr<detail::Slot<detail::ActionPair>> slot) : slot_(std::move(slot)) {}
std::shared_ptr<ActionSetting> ActionSettings::Item(int32_t index) const {
  slot_->Check();
  // ppMouseClick maps to the click member and ppMouseOver to the over member; any other index
  // raises through RaiseIndex with a count of 2.
  if (index == ppMouseClick) return std::make_shared<ActionSetting>(Member(slot_, &detail::ActionPair::click));
  if (index == ppMouseOver) return std::make_shared<ActionSetting>(Member(slot_, &detail::ActionPair::over));
  detail::RaiseIndex(index, 2);
}

using PD = detail::PlayData;
PlaySettings::PlaySettings(std::shared_ptr<detail::Slot<PD>> slot) : slot_(std::move(slot)) {}
bool PlaySettings::PlayOnEntry() const { return One(slot_, &PD::playOnEntry, false); }
void PlaySettings::SetPlayOnEntry(bool v) { Put(slot_, &PD::playOnEntry, v); }
bool PlaySettings::PauseAnimation() const { return One(slot_, &PD::pauseAnimation, false); }
void PlaySettings::SetPauseAnimation(bool v) { Put(slot_, &PD::pauseAnimation, v); }
// The fallback of 1 is the lowest value the setter accepts.
int32_t PlaySettings::StopAfterSlides() const { return One(slot_, &PD::stopAfterSlides, 1); }
void PlaySettings::SetStopAfterSlides(int32_t v) {
  // A value of 0 or below raises before anything is written: 0 raises, while 1 is stored.
  if (v < 1) vb::Raise(vb::kInvalidProcedureCall, "StopAfterSlides must be 1 or more.", "ppt");
  Put(slot_, &PD::stopAfterSlides, v);
}
bool PlaySettings::HideWhileNotPlaying() const { return One(slot_, &PD::hideWhileNotPlaying, false); }
void PlaySettings::SetHideWhileNotPlaying(bool v) { Put(slot_, &PD::hideWhileNotPlaying, v); }
bool PlaySettings::LoopUntilStopped() const { return One(slot_, &PD::loopUntilStopped, false); }
void PlaySettings::SetLoopUntilStopped(bool v) { Put(slot_, &PD::loopUntilStopped, v); }
bool PlaySettings::RewindMovie() const { return One(slot_, &PD::rewindMovie, false); }
void PlaySettings::SetRewindMovie(bool v) { Put(slot_, &PD::rewindMovie, v); }

using SE = detail::SoundEffectData;
SoundEffect::SoundEffect(std::shared_ptr<detail::Slot<SE>> slot) : slot_(std::move(slot)) {}
int32_t SoundEffect::Type() const { return One(slot_, &SE::type, int32_t(ppSoundEffectsMixed)); }
void SoundEffect::SetType(int32_t type) {
  slot_->Write([&](SE& s) {
    s.type = type;
    // Any type other than ppSoundFile drops the name and media, so switching to
    // ppSoundStopPrevious loses an imported sound; setting ppSoundFile keeps what is stored.
    if (type != ppSoundFile) {
      s.name.clear();
      s.data.reset();
    }
  });
}
std::string SoundEffect::Name() const { return One(slot_, &SE::name, std::string()); }
void SoundEffect::ImportFromFile(const std::string& fileName) {
  auto bytes = detail::ReadWholeFile(fileName);
  // The stored name is what follows the last '/': "/tmp/ding.wav" gives "ding.wav", and a name
  // with no slash is kept whole. A backslash is not treated as a separator.
  auto slash = fileName.find_last_of('/');
  SetFromData(std::move(bytes), slash == std::string::npos ? fileName : fileName.substr(slash + 1));
}
void SoundEffect::SetFromData(std::vector<uint8_t> data, const std::string& name) {
  SetFromMedia(detail::MediaPart::Of(std::move(data)), name);
}
void SoundEffect::SetFromMedia(detail::Media media, const std::string& name) {
  // The type is forced to ppSoundFile in the same write as the name and media, so the three never
  // disagree.
  slot_->Write([&](SE& s) {
    s.type = ppSoundFile;
    s.name = name;
    s.data = media;
  });
}

std::shared_ptr<const std::vector<uint8_t>> SoundEffect::Data() const {
  auto v = slot_->Read();
  // With an empty slot or no media it returns a new empty vector, never a null pointer.
  if (v.empty() || !v.front().data) return std::make_shared<const std::vector<uint8_t>>();
  return detail::BytesOf(v.front().data);
}

using AN = detail::AnimationData;
AnimationSettings::AnimationSettings(std::shared_ptr<detail::Slot<AN>> slot) : slot_(std::move(slot)) {}
bool AnimationSettings::Animate() const { return One(slot_, &AN::animate, false); }
void AnimationSettings::SetAnimate(bool v) {
  slot_->Write([&](AN& a) {
    a.animate = v;
    // Switching on while the effect is ppEffectNone picks ppEffectCut, so Animate and EntryEffect
    // stay consistent; switching off leaves the effect alone.
    if (v && a.entryEffect == ppEffectNone) a.entryEffect = ppEffectCut;
  });
}
int32_t AnimationSettings::EntryEffect() const { return One(slot_, &AN::entryEffect, int32_t(ppEffectMixed)); }
void AnimationSettings::SetEntryEffect(int32_t effect) {
  slot_->Write([&](AN& a) {
    a.entryEffect = effect;
    // ppEffectNone switches Animate off, and any other effect switches it on.
    a.animate = effect != ppEffectNone;
  });
}
int32_t AnimationSettings::AnimationOrder() const { return One(slot_, &AN::animationOrder, 0); }
void AnimationSettings::SetAnimationOrder(int32_t v) { Put(slot_, &AN::animationOrder, v); }
int32_t AnimationSettings::AdvanceMode() const { return One(slot_, &AN::advanceMode, int32_t(ppAdvanceModeMixed)); }
void AnimationSettings::SetAdvanceMode(int32_t v) { Put(slot_, &AN::advanceMode, v); }
float AnimationSettings::AdvanceTime() const { return One(slot_, &AN::advanceTime, 0.0f); }
void AnimationSettings::SetAdvanceTime(float v) { Put(slot_, &AN::advanceTime, v); }
int32_t AnimationSettings::TextLevelEffect() const { return One(slot_, &AN::textLevelEffect, int32_t(ppAnimateLevelMixed)); }
void AnimationSettings::SetTextLevelEffect(int32_t v) { Put(slot_, &AN::textLevelEffect, v); }
bool AnimationSettings::AnimateBackground() const { return One(slot_, &AN::animateBackground, false); }
void AnimationSettings::SetAnimateBackground(bool v) { Put(slot_, &AN::animateBackground, v); }
bool AnimationSettings::AnimateTextInReverse() const { return One(slot_, &AN::animateTextInReverse, false); }
void AnimationSettings::SetAnimateTextInReverse(bool v) { Put(slot_, &AN::animateTextInReverse, v); }
std::shared_ptr<PlaySettings> AnimationSettings::PlaySettings() const {
  slot_->Check();
  // The child is narrowed to the play member, so its writes land inside this animation's data.
  return std::make_shared<ppt::PlaySettings>(Member(slot_, &AN::play));
}
std::shared_ptr<SoundEffect> AnimationSettings::SoundEffect() const {
  slot_->Check();
  return std::make_shared<ppt::SoundEffect>(Member(slot_, &AN::sound));
}

using MD = detail::MediaData;
SoundFormat::SoundFormat(std::shared_ptr<detail::Slot<MD>> slot) : slot_(std::move(slot)) {}
int32_t SoundFormat::Type() const { return One(slot_, &MD::soundType, int32_t(ppSoundFormatMixed)); }
std::string SoundFormat::SourceFullName() const { return One(slot_, &MD::sourceFullName, std::string()); }
std::shared_ptr<const std::vector<uint8_t>> SoundFormat::Data() const {
  auto v = slot_->Read();
  if (v.empty() || !v.front().data) return std::make_shared<const std::vector<uint8_t>>();
  return detail::BytesOf(v.front().data);
}
// Written from the part a chunk at a time: a long sound is never held whole.
void SoundFormat::Export(const std::string& fileName) const {
  auto v = slot_->Read();
  // Missing media becomes an empty part, so the export writes an empty file instead of failing.
  detail::Media part = v.empty() || !v.front().data ? detail::MediaPart::Of(std::vector<uint8_t>()) : v.front().data;
  std::unique_ptr<detail::MediaPart::Reader> reader;
  try {
    reader = part->Open();
    // The writer pulls bytes through the reader's Read callback; reader is declared outside the
    // try so that it outlives the write.
    detail::WriteFileAtomically(fileName, [&](uint8_t* out, size_t n) { return reader->Read(out, n); });
  } catch (const std::runtime_error& e) {
    // A runtime_error from opening or reading becomes a request error that carries the original
    // message.
    detail::RaiseRequest(std::string("The sound can't be read: ") + e.what() + ".");
  }
}

using TD = detail::TransitionData;
SlideShowTransition::SlideShowTransition(std::shared_ptr<detail::Slot<TD>> slot) : slot_(std::move(slot)) {}
// The stored bool is turned into a tri-state int by detail::Tri.
int32_t SlideShowTransition::Hidden() const { return detail::Tri(One(slot_, &TD::hidden, false)); }
void SlideShowTransition::SetHidden(bool v) { Put(slot_, &TD::hidden, v); }
int32_t SlideShowTransition::AdvanceOnClick() const { return detail::Tri(One(slot_, &TD::advanceOnClick, false)); }
void SlideShowTransition::SetAdvanceOnClick(bool v) { Put(slot_, &TD::advanceOnClick, v); }
int32_t SlideShowTransition::AdvanceOnTime() const { return detail::Tri(One(slot_, &TD::advanceOnTime, false)); }
void SlideShowTransition::SetAdvanceOnTime(bool v) { Put(slot_, &TD::advanceOnTime, v); }
float SlideShowTransition::AdvanceTime() const { return One(slot_, &TD::advanceTime, 0.0f); }
void SlideShowTransition::SetAdvanceTime(float v) {
  // Zero is allowed; only a negative time raises, and it does so before the write.
  if (v < 0) vb::Raise(vb::kInvalidProcedureCall, "AdvanceTime can't be negative.", "ppt");
  Put(slot_, &TD::advanceTime, v);
}
int32_t SlideShowTransition::EntryEffect() const { return One(slot_, &TD::entryEffect, int32_t(ppEffectMixed)); }
void SlideShowTransition::SetEntryEffect(int32_t v) { Put(slot_, &TD::entryEffect, v); }
// The fallback is -2, the same number the enumerations use for their mixed members.
int32_t SlideShowTransition::Speed() const { return One(slot_, &TD::speed, -2); }
void SlideShowTransition::SetSpeed(int32_t v) { Put(slot_, &TD::speed, v); }
std::shared_ptr<SoundEffect> SlideShowTransition::SoundEffect() const {
  slot_->Check();
  return std::make_shared<ppt::SoundEffect>(Member(slot_, &TD::sound));
}

}  // namespace ppt
