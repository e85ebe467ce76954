/*
 * Implements the engine's public object. The constructor sets up process-wide state in steps that
 * each tolerate their own failure: temp folder, platform, the presentation program, the converter,
 * the WAV checker, tag objects, settings, fonts and version. Relay objects subscribe to the events
 * of the Converter and of Sounds and pass them to RelayStatus, RelayInfo and RelayError, which
 * fire them again on Startup's Events; a fatal status first tries one restore of the original
 * presentation. Convert refuses to run while gv_ConversionRunning is set, and its
 * RunningConversion guard carries out any deletion that DeleteTempFiles deferred. Most properties
 * read or write the settings globals directly; a few clamp, range-check or store their value.
 */
#include "engine/facade/Startup.h"

#include <utility>

#include "common/FileIO.h"
#include "common/Utilities.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Projector.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Sounds.h"
#include "engine/facade/UploadURL.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"

namespace core {

// Receives the events of the Converter or of the WAV checker and hands them to Startup.
class Startup::Relay : public EngineEvents {
 public:
  // fromConverter_ marks the converter's relay: only from there does SM_CANCEL_GRACEFULLY count as
  // fatal and set FatalConverterError.
  Relay(Startup& owner, bool fromConverter) : owner_(owner), fromConverter_(fromConverter) {}
  void StatusMsg(euStatusMsg code, int32_t value, int32_t scale) override {
    owner_.RelayStatus(code, value, scale, fromConverter_);
  }
  void InfoMsg(euInfoMsg code, const vb::Variant& value) override { owner_.RelayInfo(code, value); }
  void ErrorMsg(int32_t number, const std::string& description) override {
    owner_.RelayError(number, description);
  }

 private:
  Startup& owner_;
  bool fromConverter_;
};

namespace {

DebugFormHook& DebugForm() {
  // A function-local static, so the hook exists on first use whatever the order of static
  // initialisation.
  static DebugFormHook hook;
  return hook;
}

// Marks the process's conversion as running for the life of the guard; a deletion asked for
// meanwhile is carried out when it ends.
struct RunningConversion {
  RunningConversion() { gv_ConversionRunning = true; }
  ~RunningConversion() {
    gv_ConversionRunning = false;
    // Reset to -1 (no pending deletion) before deleting, so a deferred request runs once. The
    // destructor runs on every exit from Convert, exceptions included.
    int32_t pending = std::exchange(gv_PendingDeleteType, -1);
    if (pending >= 0) RemoveWorkFiles(pending);
  }
};

// Swallows every exception type, not only vb errors.
template <class Step>
void Ignoring(Step step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

DebugFormHook SetDebugFormHook(DebugFormHook hook) {
  // Returns the previous hook so that the caller can put it back.
  return std::exchange(DebugForm(), std::move(hook));
}

void RegisterQuillonCore(com::ObjectFactory& factory) {
  factory.RegisterClass<Startup>("QuillonCore.Startup");
}

Startup::Startup() {
  // Each step ignores its own failure; the next one follows.
  Ignoring([] { gv_TempFolder = win::GetTempPath(); });
  Ignoring([] {
    win::OSVERSIONINFOA info;
    bool ok = win::GetVersionExA(&info);
    if (gv_DebugOn) win::MsgBox("Windows 'OSInfo.dwPlatformId' = " + std::to_string(info.dwPlatformId));
    // Failure of the call, Win32s and the Win9x family give 1; NT gives 2; any other platform id
    // leaves gv_OSPlatform as it was.
    if (!ok) {
      gv_OSPlatform = 1;
    } else if (info.dwPlatformId == win::VER_PLATFORM_WIN32s ||
               info.dwPlatformId == win::VER_PLATFORM_WIN32_WINDOWS) {
      gv_OSPlatform = 1;
      if (gv_DebugOn) {
        win::MsgBox(info.dwPlatformId == 0 ? "Windows Version = Win95" : "Windows Version = Win98");
      }
    } else if (info.dwPlatformId == win::VER_PLATFORM_WIN32_NT) {
      gv_OSPlatform = 2;
      if (gv_DebugOn) win::MsgBox("Windows Version = Win 2k");
    }
  });
  // On failure application_ stays null; Convert and SetPPT_Ref try to create it again.
  Ignoring([this] { application_ = CreatePowerPoint(); });
  Ignoring([this] {
    converter_ = NewConverter();
    // The relay is made even without a converter, but it is advised only when one exists.
    converterRelay_ = std::make_shared<Relay>(*this, true);
    if (converter_) converter_->Events.Advise(converterRelay_);
  });
  Ignoring([this] {
    sounds_ = std::make_shared<Sounds>();
    soundsRelay_ = std::make_shared<Relay>(*this, false);
    sounds_->Events.Advise(soundsRelay_);
  });
  // Creates only the tag objects still missing; Convert calls it again and checks the result.
  CreateTagObjects();
  Ignoring([this] { fileObject_ = std::make_shared<common::FileIO>(); });
  Ignoring([] { ResetWorkFiles(); });
  Ignoring([] {
    // The built-in translation defaults are set before LoadEngineSettings, which falls back on
    // them for missing or unconvertible values.
    gv_BuiltInTranslationCharacter = vb::Chr(127);
    gv_BuiltInCharacterTranslation = kBuiltInCharacterTranslation;
  });
  Ignoring([] { LoadEngineSettings(); });
  Ignoring([] { InstalledFontList(); });
  Ignoring([] {
    gv_EngVersion = std::to_string(EngineVersionMajor()) + "." +
                    std::to_string(EngineVersionMinor()) + "." +
                    std::to_string(EngineVersionRevision());
  });
}

Startup::~Startup() {
  // The presentation is released before the application that owns it.
  presentation_.reset();
  application_.reset();
  fileObject_.reset();
  sounds_.reset();
}

void Startup::CreateTagObjects() {
  if (!ovraSlide_) ovraSlide_ = com::CreateObject<ovra::IOvraSlide>(ovra::kProgIdOvraSlide);
  if (!ovra_) ovra_ = com::CreateObject<ovra::IOvra>(ovra::kProgIdOvra);
  if (!ovraPres_) ovraPres_ = com::CreateObject<ovra::IOvraPres>(ovra::kProgIdOvraPres);
}

// ---- The relay ---------------------------------------------------------------------------

void Startup::RelayStatus(euStatusMsg code, int32_t value, int32_t scale, bool fromConverter) {
  // SM_CONVERSION_ABEND is fatal from either source; SM_CANCEL_GRACEFULLY only from the converter.
  // Every other status passes through unchanged.
  bool fatal = code == SM_CONVERSION_ABEND || (fromConverter && code == SM_CANCEL_GRACEFULLY);
  if (!fatal) {
    Events.Fire([&](EngineEvents& e) { e.StatusMsg(code, value, scale); });
    return;
  }
  // The restore reports its own failure with SM_CONVERSION_ABEND: that report starts no other
  // restore, and the status that started this restore follows at once.
  if (restoring_) return;
  // restoreFailed_ is cleared at the start of each Convert, so a conversion makes at most one
  // failed restore attempt.
  if (!restoreFailed_ && converter_) {
    restoring_ = true;
    bool restored = false;
    try {
      restored = converter_->RestoreOriginalPresentation(application_, presentation_);
    } catch (const vb::ErrObject& error) {
      // A restore that throws is reported as ErrorMsg and counts as failed.
      RelayError(error.Number, error.Description);
    }
    restoring_ = false;
    if (!restored) restoreFailed_ = true;
  }
  // Value and scale are always sent as zero for a fatal status.
  Events.Fire([&](EngineEvents& e) { e.StatusMsg(code, 0, 0); });
  if (fromConverter) fatalConverterError_ = true;
}

void Startup::RelayInfo(euInfoMsg code, const vb::Variant& value) {
  vb::Variant copy = value;
  Events.Fire([&](EngineEvents& e) { e.InfoMsg(code, copy); });
}

void Startup::RelayError(int32_t number, const std::string& description) {
  Events.Fire([&](EngineEvents& e) { e.ErrorMsg(number, description); });
}

// ---- Operations ----------------------------------------------------------------------------

void Startup::ShowDebugForm() {
  if (DebugForm()) DebugForm()();
}

bool Startup::Convert(const std::string& FileName) {
  // Checked before the guard is created, so the running conversion's flag and its pending deletion
  // stay as they are.
  if (gv_ConversionRunning) {
    // Refused without touching the running conversion's state (no cancel flag cleared, no
    // restore, no abend status that the client would take for the running one's end).
    RelayError(EM_UNEXPECTED_ERROR, "A conversion is already running; another can't start.");
    return false;
  }
  RunningConversion running;
  try {
    // Clears the previous conversion's cancel request and restore failure.
    gv_CancelConversion = false;
    restoreFailed_ = false;
    if (!application_) application_ = CreatePowerPoint();
    if (!application_) {
      vb::Raise(vb::kCantCreateObject, "The presentation program (PowerPoint.Application) is not available.");
    }
    // A non-empty FileName is opened; an empty one uses the active presentation when any is open,
    // otherwise the call fails.
    if (!FileName.empty()) {
      common::FileIO file;
      if (!file.FileExists(FileName)) {
        vb::Raise(EM_PRESENTATION_MISSING, "The presentation " + FileName + " doesn't exist.");
      }
      presentation_ = OpenPresentation(*application_, FileName);
    } else if (PresentationsCount(*application_) > 0) {
      presentation_ = ActivePresentation(*application_);
    } else {
      vb::Raise(EM_PRESENTATION_MISSING, "No presentation is open.");
    }
    CreateTagObjects();
    // Checked in this order; the first missing object raises kCantCreateObject with its
    // programmatic identifier.
    const std::pair<bool, std::string_view> tags[] = {{ovraSlide_ != nullptr, ovra::kProgIdOvraSlide},
                                                      {ovra_ != nullptr, ovra::kProgIdOvra},
                                                      {ovraPres_ != nullptr, ovra::kProgIdOvraPres}};
    for (const auto& [made, progId] : tags) {
      if (!made) vb::Raise(vb::kCantCreateObject, "The tag object " + std::string(progId) + " can't be created.");
    }
    if (!converter_) vb::Raise(vb::kObjectVariableNotSet, "The converter could not be created.");
    if (gv_DebugOn) win::MsgBox("ENG - Preparing to start Converter class");
    // Passed to the converter empty.
    std::shared_ptr<ppt::Slide> slide;
    std::shared_ptr<ppt::Shape> shape;
    if (converter_->Convert(presentation_, application_, slide, shape, ovra_, ovraSlide_, ovraPres_)) {
      return true;
    }
    // A False result from the converter becomes EM_LEAVE_ROUTINE and goes through the same
    // ReportFailure as other failures.
    vb::Raise(EM_LEAVE_ROUTINE);
  } catch (const vb::ErrObject& error) {
    ReportFailure(Events, error);
  } catch (const std::exception& error) {
    // Non-vb exceptions are reported as EM_UNEXPECTED_ERROR with their message, so none leaves
    // Convert.
    ReportFailure(Events, vb::ErrObject(EM_UNEXPECTED_ERROR, error.what()));
  }
  return false;
}

// Sets only the process-wide flag, which Convert clears at its next start.
void Startup::CancelConversion() { gv_CancelConversion = true; }

bool Startup::SaveAsExe(const std::string& OutFile) {
  try {
    // The input is the conversion file in the temp folder. The result is False even when the
    // projector is written.
    CreateProjector(gv_TempFolder + gv_ConversionFileName, OutFile);
  } catch (const vb::ErrObject& error) {
    ReportFailure(Events, error);
  }
  return false;
}

bool Startup::DeleteTempFiles(int32_t DeleteType) {
  if (gv_ConversionRunning) {
    // The running conversion still uses its files: delete when it ends.
    gv_PendingDeleteType = DeleteType;
    return false;
  }
  return RemoveWorkFiles(DeleteType);
}

vb::Variant Startup::SetPPT_Ref() {
  auto application = CreatePowerPoint();
  // The old reference is replaced only once a new application exists.
  if (!application) vb::Raise(vb::kCantCreateObject, "PowerPoint.Application can't be created.");
  application_ = std::move(application);
  return {};
}

vb::Variant Startup::DestroyPPT_Ref() {
  application_.reset();
  presentation_.reset();
  return {};
}

// UploadURL and BaseUploadURL both set the same variable.
void Startup::UploadURL(const std::string& value) { gv_UploadURL = value; }
void Startup::BaseUploadURL(const std::string& value) { gv_UploadURL = value; }

// Without a presentation the result is empty. If composing fails after the name is read, the
// stored base URL is returned; errors go out as ErrorMsg prefixed "UploadURL - ".
std::string Startup::UploadURL() {
  std::string result;
  try {
    if (!presentation_) vb::Raise(vb::kObjectVariableNotSet);
    std::string name = PresentationName(*presentation_);
    result = gv_UploadURL;
    if (gv_DebugOn) {
      win::MsgBox("'UploadURL': ConvFileName=" + vb::LTrim(gv_TempFolder + gv_ConversionFileName) +
                  "\r\nzvkfile=" + gv_TempFolder + gv_PackageFileName);
    }
    // Height is passed before width.
    result = ComposeUploadURL(name, static_cast<float>(SlideHeight(*presentation_)),
                              static_cast<float>(SlideWidth(*presentation_)));
  } catch (const vb::ErrObject& error) {
    RelayError(error.Number, "UploadURL - " + error.Description);
  }
  return result;
}

// ---- Properties ---------------------------------------------------------------------------

void Startup::Activate_Screen_Navigation(bool) {}
void Startup::Activate_Arrow_Navigation(bool value) { gv_IncludeNavButtons = value; }
void Startup::Activate_Slide_Counter(bool value) { gv_IncludeSlideCounter = value; }
void Startup::Navigation_Arrows_Color(int32_t value) {
  StoreColorSetting(value, "NavButtonColor", gv_NavButtonColor);
}
void Startup::Slide_Counter_Color(int32_t value) {
  StoreColorSetting(value, "SlideCounterColor", gv_SlideCounterColor);
}
std::string Startup::ConversionFileName() const { return gv_ConversionFileName; }
std::string Startup::TempFolder() const { return gv_TempFolder; }
std::string Startup::ThumbnailFileName() const { return gv_ThumbnailFileName; }
std::string Startup::SwfDir() const { return gv_TempFolder; }
bool Startup::FatalConverterError() const { return fatalConverterError_; }
bool Startup::DebugOn() const { return gv_DebugOn; }
void Startup::DebugOn(bool value) { gv_DebugOn = value; }
bool Startup::DebugOn_Sld() const { return gv_DebugOn_Sld; }
void Startup::DebugOn_Sld(bool value) { gv_DebugOn_Sld = value; }
bool Startup::DebugOn_ConvertText() const { return gv_DebugOn_ConvertText; }
void Startup::DebugOn_ConvertText(bool value) { gv_DebugOn_ConvertText = value; }
bool Startup::ProcOpt_DeleteTempFiles() const { return gv_DeleteWorkFiles; }
void Startup::ProcOpt_DeleteTempFiles(bool value) { gv_DeleteWorkFiles = value; }
int32_t Startup::AudioType() const { return gv_AudioType; }
void Startup::AudioType(int32_t value) { gv_AudioType = static_cast<int16_t>(value); }
int32_t Startup::JPG_Quality() const { return gv_JPGQuality; }
void Startup::JPG_Quality(int32_t value) {
  // Out-of-range values are ignored, not clamped: 0 leaves the quality unchanged. The value is not
  // written to the settings key.
  if (value >= 1 && value <= 100) gv_JPGQuality = value;
}
bool Startup::BackgroundOptimization() const { return gv_BackgroundOptimization; }
void Startup::BackgroundOptimization(bool value) {
  StoreBooleanSetting(value, "BackgroundOptimization", gv_BackgroundOptimization);
}
int16_t Startup::NavAndSlideNbrPosition() const { return gv_NavAndSlideNumberPosition; }
void Startup::NavAndSlideNbrPosition(int16_t value) {
  StoreIntegerSetting(value, "NavAndSlideNumberPosition", gv_NavAndSlideNumberPosition);
}
int16_t Startup::FlyDefaultDirection() const { return gv_FlyDefaultDirection; }
void Startup::FlyDefaultDirection(int16_t value) {
  StoreIntegerSetting(value, "FlyDefaultDirection", gv_FlyDefaultDirection);
}
int16_t Startup::BackgroundOptimizationSampleSize() const { return gv_BgOptSampleSize; }
void Startup::BackgroundOptimizationSampleSize(int16_t value) {
  // Clamped before being stored: 150 becomes 100 and 0 becomes the default 15. It is written to
  // the settings key as text.
  value = UsableSampleSize(value);
  common::WriteSettingText(vb::CStr(int64_t{value}), "BgOptSampleSize");
  gv_BgOptSampleSize = value;
}
int16_t Startup::MovieBufferPercent() const { return gv_MovieBufferPercent; }
void Startup::MovieBufferPercent(int16_t value) {
  // Values outside 1..100 are ignored.
  if (value >= 1 && value <= 100) gv_MovieBufferPercent = value;
}
int32_t Startup::UserResponse() const { return gv_UserResponse; }
// The value is cast to eUserResponse without a range check.
void Startup::UserResponse(int32_t value) { gv_UserResponse = static_cast<eUserResponse>(value); }
std::string Startup::UI_Version() const { return gv_UI_Version; }
void Startup::UI_Version(const std::string& value) { gv_UI_Version = value; }
std::string Startup::EngVersion() const { return gv_EngVersion; }
void Startup::SuppressTracking(bool value) { gv_SuppressTracking = value; }
bool Startup::SuppressTracking() const { return gv_SuppressTracking; }
void Startup::TrailingProfessionalSlide(bool value) { gv_ProcOpt_TrailingProfessionalSlide = value; }
bool Startup::TrailingProfessionalSlide() const { return gv_ProcOpt_TrailingProfessionalSlide; }
void Startup::DeleteWorkFiles(bool value) { gv_DeleteWorkFiles = value; }
bool Startup::DeleteWorkFiles() const { return gv_DeleteWorkFiles; }
// Clamped: 0 gives 12 and 200 gives 120. Not written to the settings key.
void Startup::FramesPerSecond(int16_t value) { gv_SWFFrameRate = UsableFrameRate(value); }
int16_t Startup::FramesPerSecond() const { return gv_SWFFrameRate; }

}  // namespace core
