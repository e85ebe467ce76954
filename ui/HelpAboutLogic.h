// The behaviour of the about box without a screen: the version tooltip, the online help, and
// the credits panel that Alt and a right-click bring into view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace desk {

// The help page's file name; it is installed beside the library that holds the windows.
inline constexpr const char* kHelpPageName = "quillon-help.html";
// The help page installed with the program: kHelpPageName in the folder of this library.
std::string HelpPagePath();

// The mouse press as the logic sees it.
enum class PressButton { Left, Right, Middle };
struct PressKeys {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class HelpAboutLogic {
 public:
  // Widths of the window, borders included (twips).
  static constexpr int32_t kNarrowWidth = 6165;
  static constexpr int32_t kWideWidth = 9870;
  static constexpr int32_t kClientWidth = 6135;
  static constexpr int32_t kClientHeight = 4065;
  // Colours, 0x00BBGGRR.
  static constexpr int32_t kBlack = 0x000000;
  static constexpr int32_t kBlue = 0xFF0000;
  static constexpr int32_t kDarkRed = 0x000080;

  using Opener = std::function<void(const std::string& target)>;
  explicit HelpAboutLogic(Opener opener = {});

  // "Quillon Zodi (ver. 1.2.3)".
  static std::string VersionTip(const std::string& version);

  // "Online &Help": the installed help page in the browser (a plain message box says so when
  // it is missing); the box stays open.
  void OnlineHelp();

  // A press on the window's background: Alt alone with the right button switches the width.
  void BackgroundPressed(PressButton button, PressKeys keys);
  // A press on the panel's heading, and on its second credit line.
  void HeadingPressed(PressButton button, PressKeys keys);
  void SecondCreditPressed(PressButton button, PressKeys keys);

  int32_t Width() const { return width_; }
  bool CreditsVisible() const { return width_ == kWideWidth; }
  const std::string& HeadingText() const { return heading_; }
  int32_t HeadingColor() const { return headingColor_; }
  int32_t SecondCreditColor() const { return secondCreditColor_; }

 private:
  static bool AltRight(PressButton button, PressKeys keys);

  Opener opener_;
  int32_t width_ = kNarrowWidth;
  std::string heading_ = "Support Staff";
  int32_t headingColor_ = kBlack;
  int32_t secondCreditColor_ = kBlack;
};

}  // namespace desk
