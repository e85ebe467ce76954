/*
 * Gives the about box its behaviour without any widgets: it finds and opens the installed help
 * page, builds the version tooltip, and tracks the width and credit colours that the view reads
 * back. Each press handler takes the button and modifier keys and changes state only through
 * AltRight.
 */
#include "ui/HelpAboutLogic.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "platform/win/Hooks.h"
#include "ui/TraceLog.h"

namespace desk {

std::string HelpPagePath() {
  Dl_info info{};
  std::filesystem::path folder;
  // dladdr on this function's own address names the shared object holding the code. If that lookup
  // or canonical fails, folder stays empty and the result is the bare file name, relative to the
  // working directory.
  if (::dladdr(reinterpret_cast<void*>(&HelpPagePath), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ec;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
    if (!ec) folder = library.parent_path();
  }
  return (folder / kHelpPageName).string();
}

HelpAboutLogic::HelpAboutLogic(Opener opener) : opener_(std::move(opener)) {
  if (!opener_) opener_ = [](const std::string& target) { OpenInShell(target); };
}

std::string HelpAboutLogic::VersionTip(const std::string& version) {
  return "Quillon Zodi (ver. " + version + ")";
}

void HelpAboutLogic::OnlineHelp() {
  const std::string page = HelpPagePath();
  std::error_code ec;
  // The page is checked on each call, so a page removed after start-up is reported too.
  if (!std::filesystem::is_regular_file(page, ec)) {
    win::MsgBox("The help page " + page + " is missing: the program was not installed whole.");
    return;
  }
  opener_(page);
}

bool HelpAboutLogic::AltRight(PressButton button, PressKeys keys) {
  return button == PressButton::Right && keys.alt && !keys.shift && !keys.ctrl;
}

void HelpAboutLogic::BackgroundPressed(PressButton button, PressKeys keys) {
  if (!AltRight(button, keys)) return;
  // Each Alt+right press swaps the width: 6165 becomes 9870, and 9870 becomes 6165.
  width_ = width_ == kWideWidth ? kNarrowWidth : kWideWidth;
}

void HelpAboutLogic::HeadingPressed(PressButton button, PressKeys keys) {
  // Any other press, the plain left click included, puts back the plain heading in black.
  if (AltRight(button, keys)) {
    heading_ = "Our Incredible Support Staff - Thanks!!";
    headingColor_ = kBlue;
  } else {
    heading_ = "Support Staff";
    headingColor_ = kBlack;
  }
}

void HelpAboutLogic::SecondCreditPressed(PressButton button, PressKeys keys) {
  // Nothing here resets this colour, so it stays blue once set.
  if (AltRight(button, keys)) secondCreditColor_ = kBlue;
}

}  // namespace desk
