#include "engine/facade/Sounds.h"

#include "common/FileIO.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "platform/ppt/Slides.h"
#include "platform/win/Hooks.h"

namespace core {
namespace {

constexpr const char* kCrLf = "\r\n";

// The next `count` bytes; what lies beyond the end of the file reads as zeros.
vb::Bytes ReadBlock(common::FileIO& file, int32_t count) {
  vb::Bytes bytes = file.ReadBytes(count);
  bytes.resize(static_cast<size_t>(count), 0);
  return bytes;
}

int32_t Long(const vb::Bytes& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 |
                              uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24);
}

int16_t Integer(const vb::Bytes& b, size_t at) {
  return static_cast<int16_t>(uint16_t{b[at]} | uint16_t(b[at + 1] << 8));
}

std::string Id(const vb::Bytes& b, size_t at) {
  return Sounds::BytesToText(vb::Bytes(b.begin() + static_cast<long>(at),
                                       b.begin() + static_cast<long>(at) + 4));
}

}  // namespace

std::string Sounds::BytesToText(const vb::Bytes& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += vb::EncodeUtf8(vb::FromCp1252Byte(byte));
  return text;
}

bool Sounds::ValidateWav(const std::string& path, const std::shared_ptr<ppt::Slide>& slide) {
  int32_t number = 0;
  try {
    if (!slide) vb::Raise(vb::kObjectVariableNotSet);
    number = slide->SlideNumber();
  } catch (const vb::ErrObject& error) {
    ReportFailure(Events, error);
    return false;
  }
  return ValidateWav(path, number);
}

bool Sounds::ValidateWav(const std::string& path, int32_t slideNumber) {
  const std::string n = std::to_string(slideNumber);
  // Asks the question; true when the user answered Cancel.
  auto ask = [&](const std::string& question) {
    gv_UserResponse = UserUnset;
    Events.Fire([&](EngineEvents& e) { e.InfoMsg(IM_INVALID_AUDIO_FILE, vb::Variant(question)); });
    return gv_UserResponse == UserCancel;
  };
  auto reject = [&](const std::string& question) {
    if (ask(question)) vb::Raise(EM_UNEXPECTED_ERROR, "The conversion was ended at a rejected sound.");
    vb::Raise(EM_LEAVE_ROUTINE);
  };
  const std::string withoutSound =
      std::string(kCrLf) + "Press <OK> to continue without sound, <Cancel> to end conversion now.";
  try {
    common::FileIO file;
    if (!file.OpenFile(path)) vb::Raise(vb::kFileNotFound, "File not found: " + path);

    vb::Bytes riff = ReadBlock(file, 8);
    if (Id(riff, 0) != "RIFF") {
      reject("Sound on slide " + n + " REJECTED." + kCrLf +
             "Encountered invalid wav file (bad RIFF header)." + withoutSound);
    }
    const std::string badWave = "Sound on slide " + n + " REJECTED." + kCrLf +
                                "Encountered invalid wav file (bad WAVE header)." + withoutSound;
    vb::Bytes form = ReadBlock(file, 12);
    if (Id(form, 0) != "WAVE") reject(badWave);
    int32_t chunkLength = Long(form, 8);
    if (chunkLength < 16) reject(badWave);
    if (chunkLength > 20) {
      if (ask("Encountered suspicious wav file header belonging to sound on slide " + n +
              ". Header length > 20. Sound not rejected." + kCrLf +
              "Press <OK> to continue, <Cancel> to end conversion now.")) {
        vb::Raise(EM_UNEXPECTED_ERROR, "The conversion was ended at a suspicious sound.");
      }
    }
    vb::Bytes format = ReadBlock(file, 16);
    int16_t channels = Integer(format, 2);
    std::string trace = std::string("Valid Wav File Header Found") + kCrLf;
    if (channels == 1) {
      trace += "Mono";
    } else if (channels == 2) {
      trace += "Stereo";
    } else {
      reject("Sound on slide " + n + " REJECTED." + kCrLf + kCrLf +
             "Audio Channels Invalid: " + std::to_string(channels) + withoutSound);
    }
    if (gv_DebugOn) win::MsgBox(trace);
    return true;
  } catch (const vb::ErrObject& error) {
    if (error.Number != EM_LEAVE_ROUTINE) ReportFailure(Events, error);
    return false;
  }
}

}  // namespace core
