/*
 * Builds the upload-page address by joining the configured base address, with only its blanks
 * turned into %20, to a query of package, name, movie, slide size, platform, channel and versions.
 * Each query value passes through EncodeQueryValue, and the other functions here are the pieces
 * that ComposeUploadURL joins.
 */
#include "engine/facade/UploadURL.h"

#include <cctype>
#include <charconv>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/runtime/Vb.h"

namespace core {

std::string UploadName(const std::string& presentationName) {
  // The size check keeps compare from starting before the string; "a.ppt" gives "a", while "a.PPT"
  // and "x.pptx" come back unchanged.
  if (presentationName.size() >= 4 &&
      presentationName.compare(presentationName.size() - 4, 4, ".ppt") == 0) {
    return presentationName.substr(0, presentationName.size() - 4);
  }
  return presentationName;
}

std::string EncodeQueryValue(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps bytes above 127 non-negative for isalnum and the hex
  // lookup; "&" (0x26) becomes "%26".
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string SingleText(float value) {
  char text[64];
  // Fixed format with no precision writes the shortest text that reads back as the same float, so
  // 540.0f gives "540", never an exponent.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

std::string ComposeUploadURL(const std::string& presentationName, float slideHeight,
                             float slideWidth) {
  auto value = EncodeQueryValue;
  // Joined as "major.minor.revision"; the "t" value later is platform and PowerPoint major version
  // digits run together with no separator.
  std::string engineVersion = std::to_string(EngineVersionMajor()) + "." +
                              std::to_string(EngineVersionMinor()) + "." +
                              std::to_string(EngineVersionRevision());
  std::string movie = vb::LTrim(gv_TempFolder + gv_ConversionFileName);
  // The base address is the user's setting; as before, only its blanks are encoded.
  return vb::Replace(gv_UploadURL, " ", "%20") +
         "?zvkfile=" + value(gv_TempFolder + gv_PackageFileName) +
         "&name=" + value(UploadName(presentationName)) +
         "&fs=" + value(movie) +
         "&h=" + value(SingleText(slideHeight)) +
         "&w=" + value(SingleText(slideWidth)) +
         "&t=" + value(std::to_string(gv_OSPlatform) + std::to_string(gv_PptMajorVersion)) +
         "&srcdn=" + value(gv_DistSource) +
         "&engver=" + value(engineVersion) +
         "&pubver=" + value(gv_UI_Version);
}

}  // namespace core
