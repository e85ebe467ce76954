#include "ui/HelpAboutLogic.h"

#include <utility>

#include "ui/TraceLog.h"

namespace desk {

HelpAboutLogic::HelpAboutLogic(Opener opener) : opener_(std::move(opener)) {
  if (!opener_) opener_ = [](const std::string& target) { OpenInShell(target); };
}

std::string HelpAboutLogic::VersionTip(const std::string& version) {
  return "Quillon Zodi (ver. " + version + ")";
}

void HelpAboutLogic::OnlineHelp() { opener_(kOnlineHelpURL); }

bool HelpAboutLogic::AltRight(PressButton button, PressKeys keys) {
  return button == PressButton::Right && keys.alt && !keys.shift && !keys.ctrl;
}

void HelpAboutLogic::BackgroundPressed(PressButton button, PressKeys keys) {
  if (!AltRight(button, keys)) return;
  width_ = width_ == kWideWidth ? kNarrowWidth : kWideWidth;
}

void HelpAboutLogic::HeadingPressed(PressButton button, PressKeys keys) {
  if (AltRight(button, keys)) {
    heading_ = "Our Incredible Support Staff - Thanks!!";
    headingColor_ = kBlue;
  } else {
    heading_ = "Support Staff";
    headingColor_ = kBlack;
  }
}

void HelpAboutLogic::SecondCreditPressed(PressButton button, PressKeys keys) {
  if (AltRight(button, keys)) secondCreditColor_ = kBlue;
}

}  // namespace desk
