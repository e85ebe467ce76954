// Shared pieces of the facade's tests: a client that records every event, scratch files and
// a captured message box.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/facade/EngineEvents.h"
#include "platform/runtime/Vb.h"

namespace ppt {
class Presentation;
}

namespace facade_tests {

// Records every event as one text: "Status 0x80040205 0 0", "Info 0x800402C1 <text>",
// "Error <number> <description>". OnInfo may answer questions.
class RecordingClient : public core::EngineEvents {
 public:
  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override;
  void InfoMsg(core::euInfoMsg code, const vb::Variant& value) override;
  void ErrorMsg(int32_t number, const std::string& description) override;

  std::vector<std::string> events;
  std::function<void(core::euInfoMsg, const std::string&)> onInfo;
  std::function<void(core::euStatusMsg)> onStatus;
};

std::string Hex(int32_t code);
std::string StatusText(core::euStatusMsg code, int32_t value, int32_t scale);

// A new empty folder under the test program's temporary folder.
std::string ScratchFolder(const std::string& name);
void WriteFile(const std::string& path, const vb::Bytes& bytes);
vb::Bytes ReadFile(const std::string& path);

// Captures plain message boxes while it lives.
class CapturedMessageBoxes {
 public:
  CapturedMessageBoxes();
  ~CapturedMessageBoxes();
  std::vector<std::string> texts;
};

// Puts the engine's process-wide state back and points the temporary folder at the private one.
void ResetEngine();

// Registers what the engine creates by identifier (the presentation program and the tag
// objects) over a presentation program that isn't running yet; the second takes them away again.
void RegisterEngineObjects();
void UnregisterEngineObjects();

// tests/fixtures/fields.pptx opened as three slides of a title only. The master's box holding
// only the slide number stands at the foot of the slide in 18 points, as slide numbers usually
// do: from one slide's picture to the next only a few pixels and the file's last bytes change.
std::shared_ptr<ppt::Presentation> OpenNumberedTitles();

}  // namespace facade_tests
