// Startup: the engine's public class, the only engine object the user interface sees. It
// carries the settings as properties and the operations Convert, CancelConversion, SaveAsExe,
// DeleteTempFiles, SetPPT_Ref, DestroyPPT_Ref and the upload-page address, and raises the
// events StatusMsg, InfoMsg and ErrorMsg (Events) while its calls run.
//
// Created by the programmatic identifier "QuillonCore.Startup" (RegisterQuillonCore) or
// directly. The engine's state apart from the object's own references is process-wide and
// shared by every Startup object; creating one reloads every setting from the registry.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/facade/EngineEvents.h"
#include "platform/com/ObjectFactory.h"
#include "tags/OvraInterfaces.h"

namespace ppt {
class Application;
class Presentation;
}  // namespace ppt

namespace core {

class Converter;
class Sounds;

class Startup : public com::Object {
 public:
  Startup();
  ~Startup() override;
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // The members of _Startup, in their order.
  void ShowDebugForm();
  void UploadURL(const std::string& value);
  std::string UploadURL();
  void Activate_Screen_Navigation(bool value);
  // Runs one whole conversion; True when it succeeded. Never throws: failures are reported
  // through the events. A second Convert while one runs is refused.
  bool Convert(const std::string& FileName = "");
  void Activate_Arrow_Navigation(bool value);
  void Activate_Slide_Counter(bool value);
  void Navigation_Arrows_Color(int32_t value);
  void Slide_Counter_Color(int32_t value);
  std::string ConversionFileName() const;
  std::string TempFolder() const;
  std::string ThumbnailFileName() const;
  // Raises (vb error 429) when the application can't be had; the old reference then stays.
  vb::Variant SetPPT_Ref();
  vb::Variant DestroyPPT_Ref();
  std::string SwfDir() const;
  bool FatalConverterError() const;
  bool DebugOn() const;
  void DebugOn(bool value);
  bool DebugOn_Sld() const;
  void DebugOn_Sld(bool value);
  bool DebugOn_ConvertText() const;
  void DebugOn_ConvertText(bool value);
  bool ProcOpt_DeleteTempFiles() const;
  void ProcOpt_DeleteTempFiles(bool value);
  // Deletes work files by the mode; during a conversion the deletion waits for its end.
  // The result is False in every case.
  bool DeleteTempFiles(int32_t DeleteType = 0);
  int32_t AudioType() const;
  void AudioType(int32_t value);
  int32_t JPG_Quality() const;
  void JPG_Quality(int32_t value);
  bool BackgroundOptimization() const;
  void BackgroundOptimization(bool value);
  int16_t NavAndSlideNbrPosition() const;
  void NavAndSlideNbrPosition(int16_t value);
  int16_t FlyDefaultDirection() const;
  void FlyDefaultDirection(int16_t value);
  int16_t BackgroundOptimizationSampleSize() const;
  void BackgroundOptimizationSampleSize(int16_t value);
  int16_t MovieBufferPercent() const;
  void MovieBufferPercent(int16_t value);
  // Writes the self-running program from the last conversion's movie. Always False.
  bool SaveAsExe(const std::string& OutFile);
  int32_t UserResponse() const;
  void UserResponse(int32_t value);
  std::string UI_Version() const;
  void UI_Version(const std::string& value);
  std::string EngVersion() const;
  void SuppressTracking(bool value);
  bool SuppressTracking() const;
  void CancelConversion();
  void BaseUploadURL(const std::string& value);
  void TrailingProfessionalSlide(bool value);
  bool TrailingProfessionalSlide() const;
  void DeleteWorkFiles(bool value);
  bool DeleteWorkFiles() const;
  void FramesPerSecond(int16_t value);
  int16_t FramesPerSecond() const;

  // The events of __Startup.
  EngineEventSource Events;

  // The references the object holds (for the host and tests).
  const std::shared_ptr<ppt::Application>& Application() const { return application_; }
  const std::shared_ptr<ppt::Presentation>& Presentation() const { return presentation_; }

 private:
  class Relay;
  void RelayStatus(euStatusMsg code, int32_t value, int32_t scale, bool fromConverter);
  void RelayInfo(euInfoMsg code, const vb::Variant& value);
  void RelayError(int32_t number, const std::string& description);
  void CreateTagObjects();

  std::shared_ptr<ppt::Presentation> presentation_;
  std::shared_ptr<ppt::Application> application_;
  std::shared_ptr<Converter> converter_;
  std::shared_ptr<Sounds> sounds_;
  std::shared_ptr<void> fileObject_;
  std::shared_ptr<ovra::IOvraSlide> ovraSlide_;
  std::shared_ptr<ovra::IOvra> ovra_;
  std::shared_ptr<ovra::IOvraPres> ovraPres_;
  std::shared_ptr<Relay> converterRelay_;
  std::shared_ptr<Relay> soundsRelay_;
  bool fatalConverterError_ = false;
  bool restoring_ = false;       // a restore runs: its own failure report starts no other
  bool restoreFailed_ = false;   // a restore of this conversion failed: none is tried again
};

// Makes "QuillonCore.Startup" creatable.
void RegisterQuillonCore(com::ObjectFactory& factory);

// The engine's debug window, which the user interface supplies; ShowDebugForm shows it.
using DebugFormHook = std::function<void()>;
DebugFormHook SetDebugFormHook(DebugFormHook hook);

}  // namespace core
