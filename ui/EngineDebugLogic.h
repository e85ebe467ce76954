// The behaviour of the engine's debug window without a screen: a conversion of the active
// presentation with the stored settings, one line per engine event, the upload page and the
// finished movie opened for the user, and the installed-font list refilled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Vb.h"

namespace core {
class Startup;
}

namespace desk {

// The names of the engine's codes; "Unknown Status" or "Unknown Error" for any other.
std::string StatusName(int32_t code);
std::string InfoName(int32_t code);
std::string ErrorName(int32_t code);

// The list's lines. Numbers are written with a leading blank when not negative; a code is
// shown as its distance from 0x80040000.
std::string StatusLine(int32_t code, int32_t value, int32_t scale);
std::string InfoLine(int32_t code, const vb::Variant& value);
std::string ErrorLine(int32_t number);

// An address the Upload button may open: http:// or https:// with a host.
bool IsWebAddress(const std::string& address);
// The last conversion's movie when it is a regular file (no link) directly in the work
// folder; empty otherwise.
std::string MovieInWorkFolder(const std::string& workFolder, const std::string& fileName);

// Size of the list after the window was resized (twips); the list keeps its size while the
// window is minimised or too narrow for it.
struct ListSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ListSize&) const = default;
};
ListSize ResizedList(bool minimised, int32_t windowWidth, int32_t windowHeight, int32_t listLeft,
                     int32_t listTop, ListSize current);

class EngineDebugLogic {
 public:
  // Places (twips).
  static constexpr int32_t kWindowWidth = 9810;
  static constexpr int32_t kWindowHeight = 3750;
  static constexpr int32_t kListLeft = 1440;
  static constexpr int32_t kListTop = 120;
  static constexpr ListSize kListSize{8295, 3540};

  // `addLine` receives each line as it comes (the view lists it and lets the window repaint);
  // `open` opens an address or file for the user (win::ShellOpen unless replaced).
  using LineSink = std::function<void(const std::string& line)>;
  using Opener = std::function<void(const std::string& target)>;
  explicit EngineDebugLogic(LineSink addLine, Opener open = {});
  ~EngineDebugLogic();

  // "Convert": a new engine object converts the active presentation. While a conversion runs
  // a further Convert is ignored; the running object stays alive until its call returns.
  void Convert();
  // "Upload": the last engine object's upload page, when it is a web address.
  void Upload();
  // "View SWF": the last conversion's movie, when it is a file in the work folder.
  void ViewSwf();
  // "Test": refills the installed-font list.
  void Test();

  bool Converting() const { return converting_; }
  const std::shared_ptr<core::Startup>& Engine() const { return oStart_; }

 private:
  class Sink;
  LineSink addLine_;
  Opener open_;
  std::shared_ptr<core::Startup> oStart_;
  std::shared_ptr<Sink> sink_;
  bool converting_ = false;
};

}  // namespace desk
