// Hyperlink buttons: a shape whose click action (or its text's) is a hyperlink gets an
// invisible button over its rectangle that opens the link. JavaScript links run in the page
// that hosts the movie; other links open in a browser window named after the address.
//
// The address comes from the presentation, so it is checked before it reaches the movie: a
// button may only open a web page, a mail form or a file next to the movie, or run the page's
// JavaScript. Addresses that would speak to the player itself ("FSCommand:", "asfunction:" and
// the like run commands of a self-running movie), to the local machine ("file:", drive paths,
// network shares) or through any other scheme get no button.
#include <cctype>
#include <string>

#include "engine/facade/Enums.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

namespace {

enum class LinkKind { Refused, Script, Page };

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

LinkKind ClassifyAddress(const std::string& address) {
  // A control character could be dropped on the way and leave another scheme than the one
  // seen here.
  for (unsigned char c : address) {
    if (c < 0x20 || c == 0x7F) return LinkKind::Refused;
  }
  if (Upper(address.substr(0, 11)) == "JAVASCRIPT:") return LinkKind::Script;
  // Windows paths and network shares ("\\server\share", "//server/share") reach the machine's
  // files when the movie plays from a disk.
  if (address.find('\\') != std::string::npos || address.rfind("//", 0) == 0) return LinkKind::Refused;
  // A ":" before the first "/", "?" or "#" ends a scheme; without one the address is relative.
  const size_t colon = address.find(':');
  const size_t pathStart = address.find_first_of("/?#");
  if (colon != std::string::npos && (pathStart == std::string::npos || colon < pathStart)) {
    const std::string scheme = Upper(address.substr(0, colon));
    const bool allowed = scheme == "HTTP" || scheme == "HTTPS" || scheme == "FTP" || scheme == "MAILTO";
    return allowed ? LinkKind::Page : LinkKind::Refused;
  }
  // The window is named after the address, and names beginning with "_" are the player's own
  // targets ("_level1" loads a movie into the player).
  if (address.empty() || address[0] == '_') return LinkKind::Refused;
  return LinkKind::Page;
}

// The click action's hyperlink address, when the action is a hyperlink.
std::string ClickAddress(const std::shared_ptr<ppt::ActionSettings>& settings) {
  if (!settings) vb::Raise(vb::kObjectVariableNotSet, "The action settings are not set.");
  auto click = settings->Item(ppt::ppMouseClick);
  if (click->Action() != ppt::ppActionHyperlink) return {};
  return click->Hyperlink()->Address();
}

// The text's link: that of the whole text, else that of its first run with a link (a link on
// text usually covers a few of its words, and the text as a whole then has mixed actions).
std::string TextAddress(const std::shared_ptr<ppt::TextRange>& text) {
  std::string address = ClickAddress(text->ActionSettings());
  const int32_t runs = text->Runs()->Count();
  for (int32_t i = 1; address.empty() && i <= runs; ++i) address = ClickAddress(text->Runs(i)->ActionSettings());
  return address;
}

}  // namespace

bool Converter::AddHyperlinkButton(std::shared_ptr<ppt::Shape>& shape) {
  try {
    if (!shape) vb::Raise(vb::kObjectVariableNotSet, "The shape is not set.");
    const int32_t type = shape->Type();
    if (type == ppt::msoGroup || type == ppt::msoOLEControlObject) return false;

    // The shape's own link wins over its text's.
    std::string address = ClickAddress(shape->ActionSettings());
    if (address.empty() && shape->HasTextFrame()) {
      auto frame = shape->TextFrame();
      if (frame->HasText()) address = TextAddress(frame->TextRange());
    }
    if (address.empty()) return true;
    const LinkKind kind = ClassifyAddress(address);
    if (kind == LinkKind::Refused) return true;

    const float left = shape->Left(), top = shape->Top();
    const float right = left + shape->Width(), bottom = top + shape->Height();
    const int32_t x1 = vb::CLng(left), y1 = vb::CLng(top);
    const int32_t x2 = vb::CLng(right), y2 = vb::CLng(bottom);

    const int32_t depth = NextDepth(DepthBand::Hyperlink);
    const int32_t action = kind == LinkKind::Script ? swf::ActionGetURL(address, "_self")
                                                    : swf::ActionGetURL(address, address);
    swf::TransparentButtonStopAudio(MovieHandle, depth, x1, y1, x2, y2, action);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

}  // namespace core
