/*
 * Turns the engine's status, information and error events into text lines for the debug list, and
 * runs conversions through a fresh core::Startup. The inner Sink receives the engine's events and
 * hands each, formatted by StatusLine, InfoLine or ErrorLine, to the line callback. Convert keeps
 * the engine object in oStart_, which Upload and ViewSwf later ask for the upload address and the
 * movie file; each checks that target before passing it to the opener. Every button action catches
 * all exceptions, so a failing engine call leaves only the lines its events produced.
 */
#include "ui/EngineDebugLogic.h"

#include <filesystem>
#include <utility>

#include "engine/facade/EngineEvents.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Startup.h"
#include "platform/win/Shell.h"

namespace desk {

namespace {

// The cast makes the base negative as an int32_t, matching how the codes are stored, so a code
// equal to it shows as 0 and the code five above it as 5; Offset subtracts in 64 bits so no
// difference overflows.
constexpr int64_t kCodeBase = static_cast<int32_t>(0x80040000);

struct Named {
  int32_t code;
  const char* name;
};

// Pairs each code with its own spelling, so a table entry's name always matches its constant.
#define QUILLON_NAMED(code) {core::code, #code}
constexpr Named kStatusNames[] = {
    QUILLON_NAMED(SM_BEGIN_CONVERSION), QUILLON_NAMED(SM_PERFORMING_INITIAL_TASKS),
    QUILLON_NAMED(SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS), QUILLON_NAMED(SM_PROCESSING_SLIDE_BACKGROUNDS),
    QUILLON_NAMED(SM_BEGIN_PROCESSING_MASTER_SLIDES), QUILLON_NAMED(SM_PROCESS_SLIDE_MASTER_SHAPE),
    QUILLON_NAMED(SM_PROCESS_TITLE_MASTER_SHAPE), QUILLON_NAMED(SM_BEGIN_SLIDE),
    QUILLON_NAMED(SM_BEGIN_SHAPE), QUILLON_NAMED(SM_BEGIN_WRITING_MOVIE),
    QUILLON_NAMED(SM_BEGIN_RESTORING_PRESENTATION), QUILLON_NAMED(SM_END_RESTORING_PRESENTATION),
    QUILLON_NAMED(SM_END_WRITING_MOVIE), QUILLON_NAMED(SM_PERFORMING_FINAL_PROCESSES),
    QUILLON_NAMED(SM_END_SHAPE), QUILLON_NAMED(SM_END_SLIDE), QUILLON_NAMED(SM_END_CONVERSION),
    QUILLON_NAMED(SM_CONVERSION_ABEND), QUILLON_NAMED(SM_MESSAGE), QUILLON_NAMED(SM_CANCEL_GRACEFULLY),
};
constexpr Named kInfoNames[] = {
    QUILLON_NAMED(IM_UNSUPPORTED_ANIMATION), QUILLON_NAMED(IM_UNSUPPORTED_SOUND_FORMAT),
    QUILLON_NAMED(IM_UNSUPPORTED_TRANSISTION), QUILLON_NAMED(IM_HIDDEN_SLIDE),
    QUILLON_NAMED(IM_LINKED_FILE_INACCESSIBLE), QUILLON_NAMED(IM_INVALID_AUDIO_FILE),
};
constexpr Named kErrorNames[] = {
    QUILLON_NAMED(EM_PRESENTATION_MISSING), QUILLON_NAMED(EM_PRESENTATION_READONLY),
    QUILLON_NAMED(EM_PRESENTATION_EMPTY), QUILLON_NAMED(EM_PRESENTATION_UNSAVED),
    QUILLON_NAMED(EM_PRESENTATION_INVALID_TYPE), QUILLON_NAMED(EM_CANNOT_SAVE),
    QUILLON_NAMED(EM_DISK_FULL), QUILLON_NAMED(EM_TAG_INVALID), QUILLON_NAMED(EM_TAG_ANSWER_MISSING),
    QUILLON_NAMED(EM_TAG_QUESTION_MISSING), QUILLON_NAMED(EM_LEAVE_ROUTINE),
    QUILLON_NAMED(EM_MOVIE_CREATION_FAILED), QUILLON_NAMED(EM_UNEXPECTED_ERROR),
    QUILLON_NAMED(EM_SYSTEM_COMMUNICATION_ERROR), QUILLON_NAMED(EM_FRAME_LIMIT_EXCEEDED),
    QUILLON_NAMED(EM_USER_CANCEL),
};
#undef QUILLON_NAMED

template <size_t N>
std::string NameIn(const Named (&names)[N], int32_t code, const char* unknown) {
  // Searches in order, so if two entries share a code the first one's name is used.
  for (const Named& entry : names) {
    if (entry.code == code) return entry.name;
  }
  return unknown;
}

// A count below one gives no tabs, so a long name is followed directly by the next field.
std::string Tabs(int64_t count) { return count < 1 ? std::string() : std::string(size_t(count), '\t'); }

// The code's distance from the interface-error base, as the list writes numbers.
std::string Offset(int32_t code) { return vb::Str(int64_t{code} - kCodeBase); }

}  // namespace

std::string StatusName(int32_t code) { return NameIn(kStatusNames, code, "Unknown Status"); }
std::string InfoName(int32_t code) { return NameIn(kInfoNames, code, "Unknown Status"); }
std::string ErrorName(int32_t code) { return NameIn(kErrorNames, code, "Unknown Error"); }

std::string StatusLine(int32_t code, int32_t value, int32_t scale) {
  return StatusName(code) + "\t" + vb::Str(int64_t{value}) + "\t" + vb::Str(int64_t{scale});
}

std::string InfoLine(int32_t code, const vb::Variant& value) {
  const std::string name = InfoName(code);
  std::string text;
  // A value that cannot be turned into text throws vb::ErrObject; the line is still written, with
  // an empty text.
  try {
    text = value.ToString();
  } catch (const vb::ErrObject&) {
  }
  // Aligns the offsets with tabs: "IM_HIDDEN_SLIDE" has 15 characters, 15 / 4 is 3, so 2 tabs
  // follow it.
  return name + Tabs(5 - int64_t(name.size()) / 4) + Offset(code) + "\t" + text;
}

std::string ErrorLine(int32_t number) {
  const std::string name = ErrorName(number);
  // Same alignment with a divisor of 6: "EM_DISK_FULL" has 12 characters, 12 / 6 is 2, so 3 tabs
  // follow it.
  return "ERROR: " + name + Tabs(5 - int64_t(name.size()) / 6) + Offset(number);
}

bool IsWebAddress(const std::string& address) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = scheme;
    // The scheme is compared without case, and at least one character must follow it.
    if (address.size() > prefix.size() && vb::EqualsNoCase(address.substr(0, prefix.size()), prefix)) {
      for (unsigned char c : address) {
        // A blank, any control character or DEL anywhere in the address rejects it.
        if (c <= ' ' || c == 0x7F) return false;
      }
      return address[prefix.size()] != '/';
    }
  }
  return false;
}

std::string MovieInWorkFolder(const std::string& workFolder, const std::string& fileName) {
  namespace fs = std::filesystem;
  // Rejects an empty folder, an empty name, "." and "..", and any name with a slash, so the result
  // can only name an entry directly inside the work folder.
  if (workFolder.empty() || fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find('/') != std::string::npos) {
    return {};
  }
  std::error_code error;
  const fs::path path = fs::path(workFolder) / fileName;
  // symlink_status does not follow links, so a link is never a regular file here; a failed lookup
  // sets `error` and also returns empty.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return {};
  return path.string();
}

ListSize ResizedList(bool minimised, int32_t windowWidth, int32_t windowHeight, int32_t listLeft,
                     int32_t listTop, ListSize current) {
  // For example, a window 9810 wide and 3750 high with the list at 1440, 120 gives 8170 by 3230.
  if (minimised || !(listLeft + 500 < windowWidth)) return current;
  return {windowWidth - 200 - listLeft, windowHeight - 400 - listTop};
}

// ---- the engine's events ----------------------------------------------------------------------

class EngineDebugLogic::Sink : public core::EngineEvents {
 public:
  explicit Sink(EngineDebugLogic& owner) : owner_(owner) {}
  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override {
    owner_.addLine_(StatusLine(code, value, scale));
  }
  void InfoMsg(core::euInfoMsg code, const vb::Variant& value) override {
    owner_.addLine_(InfoLine(code, value));
  }
  void ErrorMsg(int32_t number, const std::string&) override { owner_.addLine_(ErrorLine(number)); }

 private:
  EngineDebugLogic& owner_;
};

EngineDebugLogic::EngineDebugLogic(LineSink addLine, Opener open)
    : addLine_(std::move(addLine)), open_(std::move(open)), sink_(std::make_shared<Sink>(*this)) {
  // Empty callbacks are replaced, so later calls never check them first.
  if (!addLine_) addLine_ = [](const std::string&) {};
  if (!open_) open_ = [](const std::string& target) { win::ShellOpen(target); };
}

EngineDebugLogic::~EngineDebugLogic() = default;

void EngineDebugLogic::Convert() {
  // Blocked by this object's own conversion and by any conversion flagged in the engine's global.
  if (converting_ || core::gv_ConversionRunning) return;
  converting_ = true;
  try {
    // Each Convert replaces the previous engine object, so Upload and ViewSwf then ask the newest
    // one.
    oStart_ = std::make_shared<core::Startup>();
    oStart_->Events.Advise(sink_);
    // Held for the call: nothing done meanwhile (a click, the window closing) releases it.
    const std::shared_ptr<core::Startup> running = oStart_;
    running->Convert("");
  } catch (...) {
    // The window shows what the events reported; nothing else.
  }
  // Reached after success or after any exception, since the catch above swallows everything, so a
  // failed conversion still lets the next Convert run.
  converting_ = false;
}

void EngineDebugLogic::Upload() {
  try {
    // Before the first Convert there is no engine object to ask.
    if (!oStart_) return;
    const std::string address = oStart_->UploadURL();
    if (IsWebAddress(address)) open_(address);
  } catch (...) {
  }
}

void EngineDebugLogic::ViewSwf() {
  try {
    if (!oStart_) return;
    const std::string movie = MovieInWorkFolder(oStart_->TempFolder(), oStart_->ConversionFileName());
    if (!movie.empty()) open_(movie);
  } catch (...) {
  }
}

void EngineDebugLogic::Test() {
  try {
    core::InstalledFontList();
  } catch (...) {
  }
}

}  // namespace desk
