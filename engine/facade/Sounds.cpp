/*
 * Checks a sound file's WAV header before the sound is used. ReadWavHeader reads the 12-byte RIFF
 * header and then walks the chunks until it has the first 16 bytes of the format chunk and has
 * seen a data chunk; the result is a WavHeader holding the first problem found. IsAcceptableWav
 * uses that result without asking the user anything. ValidateWav turns each problem into an
 * InfoMsg question and reads the answer back from gv_UserResponse: Cancel ends the conversion with
 * a reported error, while OK leaves with False and reports nothing.
 */
#include "engine/facade/Sounds.h"

#include <algorithm>
#include <optional>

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
  // Padding keeps Id(riff, 8) inside the buffer for files shorter than 12 bytes; the zeros then
  // fail the "RIFF" or "WAVE" test.
  bytes.resize(static_cast<size_t>(count), 0);
  return bytes;
}

// Little-endian 32-bit read: bytes 10 00 00 00 give 16.
int32_t Long(const vb::Bytes& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 |
                              uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24);
}

// Little-endian 16-bit read: bytes 02 00 give 2 channels.
int16_t Integer(const vb::Bytes& b, size_t at) {
  return static_cast<int16_t>(uint16_t{b[at]} | uint16_t(b[at + 1] << 8));
}

// Needs four bytes from `at`; the chunk loop checks that 8 were read before calling it.
std::string Id(const vb::Bytes& b, size_t at) {
  return Sounds::BytesToText(vb::Bytes(b.begin() + static_cast<long>(at),
                                       b.begin() + static_cast<long>(at) + 4));
}

}  // namespace

std::string Sounds::BytesToText(const vb::Bytes& bytes) {
  std::string text;
  // Bytes above 127 may become several UTF-8 bytes, but the chunk identifiers being compared are
  // plain ASCII.
  for (uint8_t byte : bytes) text += vb::EncodeUtf8(vb::FromCp1252Byte(byte));
  return text;
}

bool Sounds::ValidateWav(const std::string& path, const std::shared_ptr<ppt::Slide>& slide) {
  int32_t number = 0;
  try {
    // A null slide is reported and gives False before any question is asked.
    if (!slide) vb::Raise(vb::kObjectVariableNotSet);
    number = slide->SlideNumber();
  } catch (const vb::ErrObject& error) {
    ReportFailure(Events, error);
    return false;
  }
  return ValidateWav(path, number);
}

WavHeader Sounds::ReadWavHeader(const std::string& path) {
  common::FileIO file;
  if (!file.OpenFile(path)) vb::Raise(vb::kFileNotFound, "File not found: " + path);
  WavHeader header;
  const vb::Bytes riff = ReadBlock(file, 12);
  if (Id(riff, 0) != "RIFF") {
    header.problem = WavHeader::BadRiff;
    return header;
  }
  // Set in advance so that every later early return (no format chunk, no data chunk, or a format
  // chunk under 16 bytes) reports BadWave.
  header.problem = WavHeader::BadWave;
  if (Id(riff, 8) != "WAVE") return header;

  // The chunks one after the other, each padded to an even length, until the format chunk
  // and the data chunk are both found or the file ends.
  std::optional<vb::Bytes> format;
  uint32_t formatLength = 0;
  bool data = false;
  while (!(format && data)) {
    const vb::Bytes chunk = file.ReadBytes(8);
    if (chunk.size() < 8) break;
    const uint32_t length = static_cast<uint32_t>(Long(chunk, 4));
    // The limit keeps the skip below within int32_t for SeekRelative.
    if (length > 0x7FFFFFF0U) break;  // no real sound file has a chunk this long
    uint32_t read = 0;
    // Only the first format chunk is kept; any later one is skipped like any other chunk.
    if (Id(chunk, 0) == "fmt " && !format) {
      formatLength = length;
      // Only 16 bytes are read; the skip passes over the rest. A length of 17 gives read 16 and
      // skip 1 + 1 pad = 2.
      read = std::min<uint32_t>(length, 16);
      if (read > 0) format = file.ReadBytes(static_cast<int32_t>(read));
      if (!format || format->size() < read) break;
    } else if (Id(chunk, 0) == "data") {
      data = true;
      // A data chunk after the format ends the walk without reading the sound. One found before
      // the format is skipped and the walk goes on.
      if (format) break;
    }
    // RIFF pads odd-length chunks with one byte, which is why (length & 1) is added.
    const uint32_t skip = length - read + (length & 1U);
    if (skip > 0) file.SeekRelative(static_cast<int32_t>(skip));
  }
  if (!format || !data || formatLength < 16) return header;

  header.problem = WavHeader::None;
  // 16 to 20 bytes: plain PCM and its extended forms; 40 bytes: the extensible form.
  header.suspicious = formatLength > 20 && formatLength != 40;
  header.channels = Integer(*format, 2);
  if (header.channels != 1 && header.channels != 2) header.problem = WavHeader::BadChannels;
  return header;
}

bool Sounds::IsAcceptableWav(const std::string& path) {
  try {
    // A file that can't be opened counts as not acceptable.
    return ReadWavHeader(path).problem == WavHeader::None;
  } catch (const vb::ErrObject&) {
  }
  return false;
}

bool Sounds::ValidateWav(const std::string& path, int32_t slideNumber) {
  const std::string n = std::to_string(slideNumber);
  // Asks the question; true when the user answered Cancel.
  auto ask = [&](const std::string& question) {
    // Cleared first so that a stale answer isn't read; only an answer set by a handler during Fire
    // counts.
    gv_UserResponse = UserUnset;
    Events.Fire([&](EngineEvents& e) { e.InfoMsg(IM_INVALID_AUDIO_FILE, vb::Variant(question)); });
    return gv_UserResponse == UserCancel;
  };
  auto reject = [&](const std::string& question) {
    // Cancel raises an error that the catch below reports. OK raises EM_LEAVE_ROUTINE, which
    // returns False without a report.
    if (ask(question)) vb::Raise(EM_UNEXPECTED_ERROR, "The conversion was ended at a rejected sound.");
    vb::Raise(EM_LEAVE_ROUTINE);
  };
  const std::string withoutSound =
      std::string(kCrLf) + "Press <OK> to continue without sound, <Cancel> to end conversion now.";
  try {
    const WavHeader header = ReadWavHeader(path);
    if (header.problem == WavHeader::BadRiff) {
      reject("Sound on slide " + n + " REJECTED." + kCrLf +
             "Encountered invalid wav file (bad RIFF header)." + withoutSound);
    }
    if (header.problem == WavHeader::BadWave) {
      reject("Sound on slide " + n + " REJECTED." + kCrLf +
             "Encountered invalid wav file (bad WAVE header)." + withoutSound);
    }
    // Asked before the channel check, so after OK a bad channel count can still reject the file.
    if (header.suspicious) {
      if (ask("Encountered suspicious wav file header belonging to sound on slide " + n +
              ". Header length > 20. Sound not rejected." + kCrLf +
              "Press <OK> to continue, <Cancel> to end conversion now.")) {
        vb::Raise(EM_UNEXPECTED_ERROR, "The conversion was ended at a suspicious sound.");
      }
    }
    if (header.problem == WavHeader::BadChannels) {
      reject("Sound on slide " + n + " REJECTED." + kCrLf + kCrLf +
             "Audio Channels Invalid: " + std::to_string(header.channels) + withoutSound);
    }
    std::string trace = std::string("Valid Wav File Header Found") + kCrLf;
    trace += header.channels == 1 ? "Mono" : "Stereo";
    if (gv_DebugOn) win::MsgBox(trace);
    return true;
  } catch (const vb::ErrObject& error) {
    // EM_LEAVE_ROUTINE stands for a rejection the user accepted, so only other errors are
    // reported.
    if (error.Number != EM_LEAVE_ROUTINE) ReportFailure(Events, error);
    return false;
  }
}

}  // namespace core
