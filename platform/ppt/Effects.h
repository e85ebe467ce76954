// Animation, sound, actions and hyperlinks of shapes and text; the slide transition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ppt/Data.h"
#include "platform/ppt/Object.h"

namespace ppt {

class Hyperlink {
 public:
  explicit Hyperlink(std::shared_ptr<detail::Slot<detail::ActionData>> slot);
  std::string Address() const;
  // Setting an address makes the action a hyperlink (Action becomes ppActionHyperlink).
  void SetAddress(const std::string& address);
  std::string SubAddress() const;
  void SetSubAddress(const std::string& subAddress);
  std::string ScreenTip() const;
  void SetScreenTip(const std::string& tip);
  void Delete();  // removes the link; the action becomes ppActionNone

 private:
  std::shared_ptr<detail::Slot<detail::ActionData>> slot_;
};

class ActionSetting {
 public:
  explicit ActionSetting(std::shared_ptr<detail::Slot<detail::ActionData>> slot);
  int32_t Action() const;  // PpActionType, ppActionMixed over text with several actions
  void SetAction(int32_t action);
  std::shared_ptr<ppt::Hyperlink> Hyperlink() const;
  std::string Run() const;
  void SetRun(const std::string& run);
  std::string SlideShowName() const;
  void SetSlideShowName(const std::string& name);

 private:
  std::shared_ptr<detail::Slot<detail::ActionData>> slot_;
};

// Item(ppMouseClick) and Item(ppMouseOver).
class ActionSettings {
 public:
  explicit ActionSettings(std::shared_ptr<detail::Slot<detail::ActionPair>> slot);
  int32_t Count() const { return 2; }
  std::shared_ptr<ActionSetting> Item(int32_t index) const;  // 1 or 2, else error 9
  std::shared_ptr<ActionSetting> operator()(int32_t index) const { return Item(index); }

 private:
  std::shared_ptr<detail::Slot<detail::ActionPair>> slot_;
};

class PlaySettings {
 public:
  explicit PlaySettings(std::shared_ptr<detail::Slot<detail::PlayData>> slot);
  bool PlayOnEntry() const;
  void SetPlayOnEntry(bool on);
  bool PauseAnimation() const;
  void SetPauseAnimation(bool on);
  int32_t StopAfterSlides() const;
  void SetStopAfterSlides(int32_t slides);  // 1 or more, else error 5
  bool HideWhileNotPlaying() const;
  void SetHideWhileNotPlaying(bool on);
  bool LoopUntilStopped() const;
  void SetLoopUntilStopped(bool on);
  bool RewindMovie() const;
  void SetRewindMovie(bool on);

 private:
  std::shared_ptr<detail::Slot<detail::PlayData>> slot_;
};

// A sound effect played with an animation or a transition.
class SoundEffect {
 public:
  explicit SoundEffect(std::shared_ptr<detail::Slot<detail::SoundEffectData>> slot);
  int32_t Type() const;  // PpSoundEffectType
  void SetType(int32_t type);
  std::string Name() const;
  void ImportFromFile(const std::string& fileName);  // error 53 for a missing file
  void SetFromData(std::vector<uint8_t> data, const std::string& name);  // model's own
  void SetFromMedia(detail::Media part, const std::string& name);         // model's own
  std::shared_ptr<const std::vector<uint8_t>> Data() const;  // the imported sound's bytes

 private:
  std::shared_ptr<detail::Slot<detail::SoundEffectData>> slot_;
};

class AnimationSettings {
 public:
  explicit AnimationSettings(std::shared_ptr<detail::Slot<detail::AnimationData>> slot);
  bool Animate() const;
  void SetAnimate(bool on);
  // PpEntryEffect. Setting an effect other than ppEffectNone turns Animate on.
  int32_t EntryEffect() const;
  void SetEntryEffect(int32_t effect);
  int32_t AnimationOrder() const;
  void SetAnimationOrder(int32_t order);
  int32_t AdvanceMode() const;
  void SetAdvanceMode(int32_t mode);
  float AdvanceTime() const;
  void SetAdvanceTime(float seconds);
  int32_t TextLevelEffect() const;
  void SetTextLevelEffect(int32_t effect);
  bool AnimateBackground() const;
  void SetAnimateBackground(bool on);
  bool AnimateTextInReverse() const;
  void SetAnimateTextInReverse(bool on);
  std::shared_ptr<ppt::PlaySettings> PlaySettings() const;
  std::shared_ptr<ppt::SoundEffect> SoundEffect() const;

 private:
  std::shared_ptr<detail::Slot<detail::AnimationData>> slot_;
};

// The sound of a media shape.
class SoundFormat {
 public:
  explicit SoundFormat(std::shared_ptr<detail::Slot<detail::MediaData>> slot);
  int32_t Type() const;  // PpSoundFormatType
  std::string SourceFullName() const;
  void Export(const std::string& fileName) const;  // writes the embedded sound (atomically)
  void Play() const {}
  // The sound's bytes, as kept in the presentation.
  std::shared_ptr<const std::vector<uint8_t>> Data() const;

 private:
  std::shared_ptr<detail::Slot<detail::MediaData>> slot_;
};

class SlideShowTransition {
 public:
  explicit SlideShowTransition(std::shared_ptr<detail::Slot<detail::TransitionData>> slot);
  int32_t Hidden() const;  // MsoTriState
  void SetHidden(bool hidden);
  int32_t AdvanceOnClick() const;
  void SetAdvanceOnClick(bool on);
  int32_t AdvanceOnTime() const;
  void SetAdvanceOnTime(bool on);
  float AdvanceTime() const;
  void SetAdvanceTime(float seconds);
  int32_t EntryEffect() const;
  void SetEntryEffect(int32_t effect);
  int32_t Speed() const;
  void SetSpeed(int32_t speed);
  std::shared_ptr<ppt::SoundEffect> SoundEffect() const;

 private:
  std::shared_ptr<detail::Slot<detail::TransitionData>> slot_;
};

}  // namespace ppt
