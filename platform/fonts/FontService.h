// The shared font service: finds the face for a family name and style with fontconfig, loads
// it with FreeType and keeps it for the life of the process, so that every user of a family
// (the presentation's text layout, the movie's text) measures and draws with the same face.
//
// Matching: the family name "Webdings" (any letter case) is the small built-in symbol font
// (SymbolFont.h); every other name goes to fontconfig, and the font that fontconfig matches is
// the one used. fontconfig's own substitution makes metric-compatible fonts stand in for the
// common Windows families (Arial, Times New Roman, Courier New -> Liberation; Calibri ->
// Carlito; Cambria -> Caladea). A family that no installed font has gets fontconfig's default
// match, the face it gives the generic name "sans-serif" (DejaVu Sans on a Debian machine with
// the packages of scripts/deps/fonts.apt).
//
// Fallback: a character the matched face lacks takes the face that fontconfig offers for it
// (FaceFor), so that Arabic, Hebrew or CJK text in a Latin font still draws.
//
// Thread-safe: faces may be matched and used from several threads.
#pragma once

#include "platform/fonts/Font.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fonts {

class FontService {
 public:
  // The one service of the process.
  static FontService& Instance();

  // The face for a family name and style. Never empty; raises vb error 53 when no font at
  // all can be loaded (a machine without fonts).
  std::shared_ptr<const Face> Match(std::string_view family, bool bold = false,
                                    bool italic = false);

  // The face that draws a character of a text set in `face`: `face` itself when it has the
  // character's glyph (and for controls and spaces); else the face fontconfig offers for the
  // character, the families of `preferred` (a run's east-Asian and complex-script fonts) tried
  // first and a fallback face already used for the same request next, so that a run stays in
  // one face where it can; else `face`, whose missing glyph then stands for the character.
  std::shared_ptr<const Face> FaceFor(const std::shared_ptr<const Face>& face, char32_t cp,
                                      const std::vector<std::string>& preferred = {});

  // The installed families, sorted (letter case ignored) and unique: every family fontconfig
  // lists, the Windows families that a metric-compatible installed font stands in for (only
  // where fontconfig's match for the Windows name gives that font), and "Webdings".
  std::vector<std::string> Families();

  FontService(const FontService&) = delete;
  FontService& operator=(const FontService&) = delete;
  ~FontService();

 private:
  FontService();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fonts
