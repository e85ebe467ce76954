// Sound shapes and event sounds: finding a sound shape's file, asking the user about a file
// that can't be used, the WAV check, the slide-sound queue and the event sound of a slide.
#include <memory>
#include <string>

#include "common/FileIO.h"
#include "engine/content/Sound.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Sounds.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"

namespace core {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kWithoutSound =
    "Press <OK> to continue without sound, <Cancel> to end conversion now.";

// Passes the checker's events on to the Converter that owns it.
class WaveRelay : public EngineEvents {
 public:
  explicit WaveRelay(Converter& owner) : owner_(owner) {}
  void StatusMsg(euStatusMsg ipMessage, int32_t ipValue, int32_t ipScale) override {
    owner_.oWave_StatusMsg(ipMessage, ipValue, ipScale);
  }
  void InfoMsg(euInfoMsg ipMessage, const vb::Variant& ipValue) override {
    owner_.oWave_InfoMsg(ipMessage, ipValue);
  }
  void ErrorMsg(int32_t ipNumber, const std::string& ipValue) override {
    owner_.oWave_ErrorMsg(ipNumber, ipValue);
  }

 private:
  Converter& owner_;
};

// A checker together with the relay of its events, which lives as long as the checker.
struct WaveChecker {
  Sounds sounds;
  std::shared_ptr<WaveRelay> relay;
};

std::shared_ptr<Sounds> NewWaveChecker(Converter& owner) {
  auto checker = std::make_shared<WaveChecker>();
  checker->relay = std::make_shared<WaveRelay>(owner);
  checker->sounds.Events.Advise(checker->relay);
  return std::shared_ptr<Sounds>(checker, &checker->sounds);
}

// Asks the user about a sound that can't be used. Cancel ends the conversion (reported by the
// caller's trap); any other answer leaves the caller quietly, without the sound.
[[noreturn]] void RejectSound(Converter& converter, euInfoMsg code, const std::string& question) {
  gv_UserResponse = UserUnset;
  converter.Events.Fire([&](EngineEvents& e) { e.InfoMsg(code, vb::Variant(question)); });
  if (gv_UserResponse == UserCancel) {
    vb::Raise(EM_UNEXPECTED_ERROR, "The conversion was ended at a rejected sound.");
  }
  vb::Raise(EM_LEAVE_ROUTINE);
}

}  // namespace

void Converter::oWave_InfoMsg(euInfoMsg ipMessage, const vb::Variant& ipValue) {
  Events.Fire([&](EngineEvents& e) { e.InfoMsg(ipMessage, ipValue); });
}

void Converter::oWave_ErrorMsg(int32_t ipNumber, const std::string& ipValue) {
  Events.Fire([&](EngineEvents& e) { e.ErrorMsg(ipNumber, ipValue); });
}

void Converter::oWave_StatusMsg(euStatusMsg ipMessage, int32_t ipValue, int32_t ipScale) {
  Events.Fire([&](EngineEvents& e) { e.StatusMsg(ipMessage, ipValue, ipScale); });
}

bool Converter::ConvertSoundShape(std::shared_ptr<ppt::Shape>& shape, bool& found, bool dryRun) {
  found = false;
  try {
    oWave = NewWaveChecker(*this);
    if (!shape) vb::Raise(vb::kObjectVariableNotSet, "There is no sound shape to convert.");
    if (shape->Type() != ppt::msoMedia || shape->MediaType() != ppt::ppMediaTypeSound) return false;
    const std::shared_ptr<ppt::Slide> slide = shape->ParentSlide();
    if (!slide) vb::Raise(vb::kObjectVariableNotSet, "The sound shape is not on a slide.");
    const std::string rejected = "Sound on slide " + std::to_string(slide->SlideNumber()) +
                                 " REJECTED." + kCrLf + kCrLf;

    // The sound's file: an embedded WAV exported to a work file, a linked WAV or MP3 file, or
    // a file of the linked file's name beside the user's presentation.
    const std::shared_ptr<ppt::SoundFormat> sound = shape->SoundFormat();
    const std::string source = sound->SourceFullName();
    common::FileIO files;
    std::string path;
    if (source.empty()) {
      if (sound->Type() != ppt::ppSoundWAV) {
        if (dryRun) return false;
        RejectSound(*this, IM_INVALID_AUDIO_FILE,
                    rejected + "Embedded non-wav format is not supported by Quillon Zodi." +
                        kCrLf + kWithoutSound);
      }
      // The work file is created exclusively before the sound is written over it.
      std::string folder = gv_TempFolder;
      path = folder + files.GetTempName(folder, ".wav") + ".wav";
      AddWorkFile(path);
      // Read from the deck's file as it is written out: a part found damaged only now (or a
      // deck changed on disk since it was opened) is the sound's question, not the deck's end.
      try {
        sound->Export(path);
      } catch (const vb::ErrObject& error) {
        if (dryRun) return false;
        RejectSound(*this, IM_INVALID_AUDIO_FILE,
                    rejected + "The embedded sound can't be read: " + error.Description + kCrLf + kWithoutSound);
      }
    } else if (files.FileExists(source)) {
      const std::string extension = vb::LCase(vb::Right(source, 4));
      if (extension != ".wav" && extension != ".mp3") {
        if (dryRun) return false;
        RejectSound(*this, IM_INVALID_AUDIO_FILE,
                    rejected + "Only wav and mp3 audio formats supported by Quillon Zodi." +
                        kCrLf + kWithoutSound);
      }
      path = source;
    } else {
      const std::string beside = PresFolder + "/" + files.GetFileName(source);
      if (!files.FileExists(beside)) {
        if (dryRun) return false;
        RejectSound(*this, IM_LINKED_FILE_INACCESSIBLE,
                    rejected + "Path to linked audio file is invalid: " + kCrLf + source + kCrLf +
                        kCrLf + "Please move audio file to local directory (along with presentation)." +
                        kCrLf + "Press <OK> to continue without sound, <Cancel> to end conversion now.");
      }
      path = beside;
    }

    // The checker asks its own questions (a Cancel there is reported by the checker), once per
    // sound of the conversion; a dry run asks nothing and leaves out what would be rejected.
    if (IsWavFile(path)) {
      if (dryRun) {
        if (!Sounds::IsAcceptableWav(path)) return false;
      } else {
        const std::string key = source.empty() ? "embedded " + std::to_string(slide->SlideID()) +
                                                       "/" + std::to_string(shape->Id())
                                                 : path;
        auto checked = gv_CheckedWavSounds.find(key);
        if (checked == gv_CheckedWavSounds.end()) {
          const bool accepted = oWave->ValidateWav(path, slide);
          if (ConversionMustStop()) return false;
          checked = gv_CheckedWavSounds.emplace(key, accepted).first;
        }
        if (!checked->second) return false;
      }
    }

    // Only a sound that starts by itself in the slide show is converted.
    const std::shared_ptr<ppt::AnimationSettings> animation = shape->AnimationSettings();
    if (!animation->Animate()) return false;
    const std::shared_ptr<ppt::PlaySettings> play = animation->PlaySettings();
    if (play->StopAfterSlides() > 1 && !play->PauseAnimation()) {
      // A sound that plays on over several slides is streamed at once.
      if (!dryRun) AddSoundStreamSprite(path, shape);
      found = true;
      return true;
    }
    if (QueueSlideSound(shape, path)) {
      found = true;
      return true;
    }
  } catch (const vb::ErrObject& error) {
    found = false;
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::QueueSlideSound(std::shared_ptr<ppt::Shape>& /*shape*/, const std::string& path) {
  try {
    const SlideSound entry = SoundWithSettings(path, gv_SWFFrameRate);
    if (gv_SlideSounds.empty()) gv_SlideSounds.resize(1);
    gv_SlideSounds.push_back(entry);
    gv_SlideSoundIndex = static_cast<int32_t>(gv_SlideSounds.size()) - 1;
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::IsWavFile(const std::string& path) {
  return vb::LCase(vb::Right(path, 4)) == ".wav";
}

bool Converter::AddEventSound(const std::string& fileName) {
  try {
    if (gv_SlideSounds.size() <= 1) return false;
    const swf::SoundRecord record = ToSoundRecord(SoundWithSettings(fileName, 0), 0);
    const int32_t character = swf::AddSound(MovieHandle, record);
    if (character == 0) {
      // A file that passed every test but still can't be made a sound: the slide converts
      // without it, and the user is told.
      const std::string notice =
          "Invalid Audio format, unsuccessful attempt to add the sound " + fileName +
          " to visible slide " + std::to_string(gv_CurrentSlideNumber) +
          "; the slide is converted without it.";
      Events.Fire([&](EngineEvents& e) { e.InfoMsg(IM_INVALID_AUDIO_FILE, vb::Variant(notice)); });
      return false;
    }
    swf::PlaceObject(MovieHandle, character, NextDepth(DepthBand::EventSound), 0, 0, 0, 0, "", 0);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

}  // namespace core
