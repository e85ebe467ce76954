// SVG (librsvg), EMF (libemf2svg, then librsvg) and WMF (libwmf) pictures, drawn at the size
// they are shown at.
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/ppt/render/PictureRead.h"

namespace ppt::render::read {

namespace {

// Its own size for a picture that gives none.
constexpr double kDefaultSide = 96;

int32_t Side(double v) { return static_cast<int32_t>(std::clamp<double>(std::lround(v), 1, kMaxSide)); }

// The largest font, in its own units, of text drawn at a scale of at most 1. Text of size s
// drawn at a scale of k is given fonts of s k and of s k k pixels (and of no less than s), and
// FreeType makes no font of more than 65535 pixels. A font it refuses is not that text's loss
// alone: cairo keeps its face of the font file in error, and every font of that file made before
// (at the sizes of the pictures drawn earlier) then draws nothing, and fails the picture it is in.
// Half of that, for transforms inside the document; librsvg itself aborts the program at about
// two million.
constexpr double kLargestFont = 32767;

// The largest font, in the document's units, of text drawn at kx x ky pixels a unit.
double LargestFont(double kx, double ky) {
  const double k = std::max({1.0, kx, ky});
  return kLargestFont / (k * k);
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names that differ only in the case of their letters, as CSS takes its names and units.
bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return Letter(c) ? static_cast<char>(c | 0x20) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The size of the text of an element that gives none: CSS's "medium", a little more than
// librsvg gives (12 pixels).
constexpr double kMediumFont = 16;

// A font size as written in svg[start, end): pixels (a number of px, pt, pc, in, cm or mm, or of
// no unit; or a keyword of an absolute size, taken as large as those go), a factor of the
// parent's size (em, ex, %, "larger", "smaller"), the parent's size ("inherit"), a negative
// number (which can't be drawn), or something else, left as it is.
struct FontSize {
  enum Kind { kNone, kPixels, kFactor, kInherit, kNegative } kind = kNone;
  double value = 0;
  size_t start = 0, end = 0;
};

// The size in svg[at, end): a number and its unit, or a keyword, then nothing but spaces (or
// "!important").
FontSize ReadSize(std::string_view svg, size_t at, size_t end) {
  FontSize f;
  while (at < end && Space(svg[at])) ++at;
  f.start = at;
  auto ends = [&](size_t after) {
    while (after < end && Space(svg[after])) ++after;
    return after == end || svg[after] == '!';
  };
  size_t word = at;
  while (word < end && (Letter(svg[word]) || svg[word] == '-')) ++word;
  if (word > at) {
    const std::string_view name = svg.substr(at, word - at);
    static constexpr std::string_view kAbsolute[] = {"xx-small", "x-small", "small",   "medium",
                                                     "large",    "x-large", "xx-large", "xxx-large"};
    f.end = word;
    if (!ends(word)) return f;
    if (SameName(name, "larger")) f.kind = FontSize::kFactor, f.value = 1.2;
    else if (SameName(name, "smaller")) f.kind = FontSize::kFactor, f.value = 1 / 1.2;
    else if (SameName(name, "inherit")) f.kind = FontSize::kInherit;
    else if (std::any_of(std::begin(kAbsolute), std::end(kAbsolute), [&](std::string_view k) { return SameName(name, k); }))
      f.kind = FontSize::kPixels, f.value = 48;
    return f;
  }
  if (at < end && svg[at] == '+') ++at;
  const size_t digits = at + (at < end && svg[at] == '-');
  if (digits >= end || !((svg[digits] >= '0' && svg[digits] <= '9') || svg[digits] == '.')) return f;
  double value = 0;
  const auto read = std::from_chars(svg.data() + at, svg.data() + end, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond what a double holds: too small to matter (a negative exponent), or too large.
    const std::string_view number = svg.substr(at, static_cast<size_t>(read.ptr - svg.data()) - at);
    const size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') return f;
    value = svg[at] == '-' ? -1 : HUGE_VAL;
  } else if (read.ec != std::errc()) {
    return f;
  }
  const size_t unit = static_cast<size_t>(read.ptr - svg.data());
  size_t after = unit;
  if (after < end && svg[after] == '%') {
    ++after;
  } else {
    while (after < end && Letter(svg[after])) ++after;
  }
  // Pixels of each unit, at 96 an inch (librsvg takes 90: a little more is brought down); the
  // parent's size of each relative one (librsvg takes an ex for half an em).
  static constexpr struct {
    std::string_view name;
    double value;
    FontSize::Kind kind;
  } kUnits[] = {{"", 1, FontSize::kPixels},          {"px", 1, FontSize::kPixels},        {"pt", 96.0 / 72, FontSize::kPixels},
                {"pc", 16, FontSize::kPixels},        {"in", 96, FontSize::kPixels},       {"cm", 96 / 2.54, FontSize::kPixels},
                {"mm", 96 / 25.4, FontSize::kPixels}, {"em", 1, FontSize::kFactor},        {"ex", 0.5, FontSize::kFactor},
                {"%", 0.01, FontSize::kFactor}};
  const auto* known = std::find_if(std::begin(kUnits), std::end(kUnits),
                                   [&](const auto& u) { return SameName(u.name, svg.substr(unit, after - unit)); });
  if (known == std::end(kUnits) || !ends(after)) return f;
  f.end = after;
  f.kind = value < 0 ? FontSize::kNegative : known->kind;
  f.value = value * known->value;
  return f;
}

// The size in svg[at, end) as ReadSize finds it; one that isn't a size spans the whole value
// (up to "!important"), which librsvg leaves out, so that the text takes its parent's size.
FontSize ReadFontSize(std::string_view svg, size_t at, size_t end) {
  FontSize f = ReadSize(svg, at, end);
  if (f.kind == FontSize::kNone) {
    f.end = std::min(svg.find('!', f.start), end);
    while (f.end > f.start && Space(svg[f.end - 1])) --f.end;
  }
  return f;
}

// Brings the font sizes of an SVG document within `largest` pixels: those given in a font-size
// attribute and in a font-size declaration of a style attribute or a style sheet, as pixels or
// relative to the parent's size, whose sizes are followed through the nesting of the elements.
// A size beyond `largest` becomes `largest` pixels; a negative one, which can't be drawn, the
// parent's. A style sheet's rules are taken to apply to any element; when one relative to the
// parent's can take a size beyond `largest`, each of its rules that makes text larger than
// its parent's becomes `largest` pixels. Text of no size given takes librsvg's own, which may
// be beyond `largest` too: then the outermost element that gives none is given `largest`
// pixels. The text, the comments and everything else are left as they are.
class FontMender {
 public:
  FontMender(std::string_view svg, double largest) : svg_(svg), largest_(largest) {}

  // The mended document; empty when nothing is brought down.
  std::string Mend() {
    // What the style sheets hold, then how large the parents of elements can be, then the mending.
    Scan(Pass::kSheets);
    Scan(Pass::kParents);
    mendSheets_ = sheetFactor_ * sheetParents_ > largest_;
    if (mendSheets_) sheetPixels_ = largest_, sheetFactor_ = std::min(sheetFactor_, 1.0);
    Scan(Pass::kMend);
    if (!mended_) return {};
    out_.append(svg_.substr(copied_));
    return out_;
  }

 private:
  enum class Pass { kSheets, kParents, kMend };

  void Replace(size_t from, size_t to, std::string_view with) {
    out_.append(svg_.substr(copied_, from - copied_)).append(with);
    copied_ = to;
    mended_ = true;
  }

  // `largest_` in pixels, as CSS writes them.
  std::string Largest() const {
    char number[40];
    auto written = std::to_chars(number, number + sizeof number - 2, largest_, std::chars_format::fixed, 4);
    *written.ptr++ = 'p', *written.ptr++ = 'x';
    return std::string(number, static_cast<size_t>(written.ptr - number));
  }

  // Mends a size whose parent's is `parent` (a relative one when `tooLarge`, or when it takes
  // more than `largest`); its size after.
  double Mended(const FontSize& f, double parent, bool tooLarge) {
    double size = parent;
    if (f.kind == FontSize::kPixels) size = f.value;
    if (f.kind == FontSize::kFactor) size = tooLarge ? HUGE_VAL : parent * f.value;
    const bool mend = f.kind == FontSize::kNegative || !(size <= largest_);
    if (pass_ == Pass::kMend && mend) {
      Replace(f.start, f.end, f.kind == FontSize::kNegative ? "inherit" : Largest());
    }
    return f.kind == FontSize::kNegative ? parent : std::min(size, largest_);
  }

  // The font-size declarations of CSS in svg[begin, end), mended as a style sheet's or as
  // those of the element whose parent's size is `parent`; the size the last one gives, or -1.
  double Declarations(size_t begin, size_t end, bool sheet, double parent) {
    static constexpr std::string_view kName = "font-size";
    double last = -1;
    for (size_t at = begin; at + kName.size() <= end; ++at) {
      if (!SameName(svg_.substr(at, kName.size()), kName) ||
          (at > begin && !Space(svg_[at - 1]) && svg_[at - 1] != ';' && svg_[at - 1] != '{'))
        continue;
      size_t colon = at + kName.size();
      while (colon < end && Space(svg_[colon])) ++colon;
      if (colon == end || svg_[colon] != ':') continue;
      size_t stop = colon + 1;
      while (stop < end && svg_[stop] != ';' && svg_[stop] != '}') ++stop;
      const FontSize f = ReadFontSize(svg_, colon + 1, stop);
      if (!sheet) {
        last = Mended(f, parent, false);
      } else if (pass_ == Pass::kSheets) {
        if (f.kind == FontSize::kPixels) sheetPixels_ = std::max(sheetPixels_, std::min(f.value, largest_));
        if (f.kind == FontSize::kFactor) sheetFactor_ = std::max(sheetFactor_, f.value);
        rules_ = true;
      } else {
        Mended(f, kMediumFont, mendSheets_ && f.kind == FontSize::kFactor && f.value > 1);
      }
      at = stop;
    }
    return last;
  }

  // The size of the text of an element whose parent's is `parent`, its own as `own` (or -1).
  double SizeOf(double parent, double own) {
    double size = own >= 0 ? own : parent;
    if (rules_) size = std::max({size, sheetPixels_, std::min(parent * sheetFactor_, largest_)});
    if (pass_ == Pass::kParents && rules_) sheetParents_ = std::max(sheetParents_, parent);
    return size;
  }

  size_t SkipTo(size_t at, std::string_view mark) const {
    const size_t found = svg_.find(mark, at);
    return found == std::string_view::npos ? svg_.size() : found + mark.size();
  }

  void Scan(Pass pass) {
    pass_ = pass;
    outermostSeen_ = false;
    std::vector<double> sizes;  // of the elements open, the outermost first
    bool sheet = false;  // in a style element
    for (size_t at = 0; at < svg_.size();) {
      const double parent = sizes.empty() ? kMediumFont : sizes.back();
      if (svg_[at] != '<') {
        const size_t next = std::min(svg_.find('<', at), svg_.size());
        if (sheet) Declarations(at, next, true, parent);
        at = next;
      } else if (svg_.compare(at, 4, "<!--") == 0) {
        at = SkipTo(at + 4, "-->");
      } else if (svg_.compare(at, 9, "<![CDATA[") == 0) {
        const size_t end = SkipTo(at + 9, "]]>");
        if (sheet) Declarations(at + 9, end, true, parent);
        at = end;
      } else if (svg_.compare(at, 2, "<?") == 0) {
        at = SkipTo(at + 2, "?>");
      } else if (svg_.compare(at, 2, "<!") == 0) {
        // A document type, its declarations in brackets.
        const size_t close = std::min(svg_.find('>', at), svg_.size()), open = svg_.find('[', at);
        at = open < close ? SkipTo(SkipTo(open, "]"), ">") : std::min(close + 1, svg_.size());
      } else {
        // A tag: its name (without a prefix), then its attributes.
        const bool closing = svg_.compare(at, 2, "</") == 0;
        size_t name = at + 1 + closing, nameEnd = name;
        while (nameEnd < svg_.size() && !Space(svg_[nameEnd]) && svg_[nameEnd] != '>' && svg_[nameEnd] != '/') ++nameEnd;
        std::string_view element = svg_.substr(name, nameEnd - name);
        if (const size_t colon = element.rfind(':'); colon != std::string_view::npos) element.remove_prefix(colon + 1);
        at = nameEnd;
        const bool outermost = !closing && !outermostSeen_;
        outermostSeen_ = outermostSeen_ || !closing;
        // Given librsvg's size when it is too large and the element gives none (as the pass
        // before found).
        const bool sizeTheOutermost = outermost && !outermostSized_ && !(kMediumFont <= largest_);
        if (sizeTheOutermost && pass_ == Pass::kMend) Replace(nameEnd, nameEnd, " font-size=\"" + Largest() + "\"");
        bool empty = false;
        double attribute = -1, style = -1;  // the sizes they give
        while (at < svg_.size() && svg_[at] != '>') {
          if (svg_[at] == '/') {
            empty = true, ++at;
            continue;
          }
          if (Space(svg_[at])) {
            ++at;
            continue;
          }
          const size_t attributeAt = at;
          while (at < svg_.size() && svg_[at] != '=' && svg_[at] != '>' && svg_[at] != '/' && !Space(svg_[at])) ++at;
          const std::string_view attributeName = svg_.substr(attributeAt, at - attributeAt);
          while (at < svg_.size() && Space(svg_[at])) ++at;
          if (at == svg_.size() || svg_[at] != '=') continue;
          ++at;
          while (at < svg_.size() && Space(svg_[at])) ++at;
          if (at == svg_.size() || (svg_[at] != '"' && svg_[at] != '\'')) continue;
          const size_t value = at + 1, valueEnd = std::min(svg_.find(svg_[at], value), svg_.size());
          if (attributeName == "font-size") attribute = Mended(ReadFontSize(svg_, value, valueEnd), parent, false);
          else if (attributeName == "style") style = Declarations(value, valueEnd, false, parent);
          at = std::min(valueEnd + 1, svg_.size());
          empty = false;
        }
        at = std::min(at + 1, svg_.size());
        if (outermost && pass_ == Pass::kParents) outermostSized_ = attribute >= 0 || style >= 0;
        if (sizeTheOutermost && attribute < 0 && style < 0) attribute = largest_;
        if (element == "style") sheet = !closing && !empty;
        // A style attribute's size before the attribute's, as CSS takes them.
        if (closing) {
          if (!sizes.empty()) sizes.pop_back();
        } else if (!empty) {
          sizes.push_back(SizeOf(parent, style >= 0 ? style : attribute));
        } else {
          SizeOf(parent, -1);
        }
      }
    }
  }

  const std::string_view svg_;
  const double largest_;
  Pass pass_ = Pass::kSheets;
  // What the style sheets give: whether they give sizes, the largest in pixels, the largest
  // factor of a parent's size; the largest size of the parent of an element they may apply to.
  bool rules_ = false, mendSheets_ = false;
  // Whether a tag was seen in this pass; whether the outermost element gives its size.
  bool outermostSeen_ = false, outermostSized_ = false;
  double sheetPixels_ = 0, sheetFactor_ = 0, sheetParents_ = 0;
  std::string out_;
  size_t copied_ = 0;  // the bytes before are in `out_`
  bool mended_ = false;
};

std::string MendFonts(std::string_view svg, double largest) { return FontMender(svg, largest).Mend(); }

// Draws an SVG document stretched over the picture: its own size w x h (pixels, 0 to take the
// document's) drawn at the size shown.
DecodedPicture DrawSvg(const char* data, size_t length, double w, double h, const ShownFn& shown,
                       const std::string& kind, std::string& problem) {
  GError* error = nullptr;
  using Handle = std::unique_ptr<RsvgHandle, void (*)(RsvgHandle*)>;
  auto read = [&](const char* bytes, size_t count) {
    // No base address: the document can't reach files or the network.
    Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes), count, &error),
                  [](RsvgHandle* r) { g_object_unref(r); });
    if (error) g_error_free(error), error = nullptr;
    if (!handle) problem = "its " + kind + " can't be read";
    return handle;
  };
  Handle owner = read(data, length);
  if (!owner) return {};
  double sw = 0, sh = 0;
  gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
  RsvgLength lw, lh;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(owner.get(), &hasW, &lw, &hasH, &lh, &hasBox, &box);
  hasBox = hasBox && box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height);
  if (!rsvg_handle_get_intrinsic_size_in_pixels(owner.get(), &sw, &sh)) {
    sw = hasBox ? box.width : kDefaultSide;
    sh = hasBox ? box.height : kDefaultSide;
  }
  if (!(sw > 0 && sh > 0 && std::isfinite(sw) && std::isfinite(sh))) sw = sh = kDefaultSide;
  if (w <= 0 || h <= 0) w = sw, h = sh;
  const PixelSize size = DrawSize(w, h, shown);
  // Its fonts within what can be drawn at the scale it is drawn at: of the viewport, then of its
  // view box in it (as large as the larger of the two ratios, whichever way it is fitted).
  double kx = static_cast<double>(size.width) / sw, ky = static_cast<double>(size.height) / sh;
  if (hasBox) {
    const double fit = std::max(sw / box.width, sh / box.height);
    kx *= fit, ky *= fit;
  }
  const std::string mended = MendFonts(std::string_view(data, length), LargestFont(kx, ky));
  if (!mended.empty() && !(owner = read(mended.data(), mended.size()))) return {};
  RsvgHandle* handle = owner.get();
  Surface surface = NewSurface(true, size.width, size.height);
  if (!surface) {
    problem = "its " + kind + " is too large to draw";
    return {};
  }
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, static_cast<double>(size.width) / sw, static_cast<double>(size.height) / sh);
  const RsvgRectangle viewport = {0, 0, sw, sh};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  if (!drawn) {
    problem = "its " + kind + " can't be drawn";
    return {};
  }
  cairo_surface_flush(surface.get());
  return {std::move(surface), Side(w), Side(h)};
}

// Mends what the converter writes that can't be read or drawn. It writes a picture's text as it
// is, in "<![CDATA[...]]></text>": a "]]>" in the text would end its section early, and U+FFFE
// and U+FFFF are characters that XML doesn't hold; either leaves a document that can't be read.
// The first is split over two sections, the others become U+FFFD.
void MendDocument(std::string& svg) {
  static constexpr std::string_view kOpen = "<![CDATA[", kClose = "]]></text>", kSplit = "]]]]><![CDATA[>";
  for (size_t at = svg.find(kOpen); at != std::string::npos; at = svg.find(kOpen, at)) {
    at += kOpen.size();
    size_t end = svg.find(kClose, at);
    if (end == std::string::npos) break;
    for (; at < end; ++at)
      if (svg.compare(at, 3, "]]>") == 0) {
        svg.replace(at, 3, kSplit);
        at += kSplit.size() - 1, end += kSplit.size() - 3;
      } else if (svg.compare(at, 2, "\xEF\xBF") == 0 && at + 2 < end && (svg[at + 2] == '\xBE' || svg[at + 2] == '\xBF')) {
        svg[at + 2] = '\xBD';
      }
    at = end + kClose.size();
  }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t i) {
  return uint32_t{b[i]} | (uint32_t{b[i + 1]} << 8) | (uint32_t{b[i + 2]} << 16) | (uint32_t{b[i + 3]} << 24);
}

// Appends an EMF record: its type, its size, its values (kept to what 32 bits hold).
void PutRecord(std::vector<uint8_t>& out, uint32_t type, std::initializer_list<int64_t> values) {
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put(type);
  put(static_cast<uint32_t>(8 + 4 * values.size()));
  for (int64_t v : values) put(static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))));
}

// The EMF as the converter is to read it; empty when that is the picture's own.
// - The text of an ExtTextOut record that gives glyph numbers (ETO_GLYPH_INDEX) is left out: the
//   converter reads it through the font files it finds, then shuts fontconfig down for the whole
//   program (FcFini), under everything else that draws text; and the glyph numbers are those of
//   a font that is rarely the one found.
// - The converter takes an ExcludeClipRect for an IntersectClipRect, clipping to the rectangle
//   excluded: each becomes a clip path, the plane around the picture with the rectangle cut out.
//   Like all the converter's clips, it takes the place of the clip before it.
// - It writes a Rectangle, Ellipse or RoundRect in a path into the path's own element, a
//   document that can't be read: there each becomes the polygon or Bezier curves of its outline.
std::vector<uint8_t> ForConverter(const std::vector<uint8_t>& bytes) {
  constexpr uint32_t kPolyBezier = 2, kPolygon = 3, kPolyPolygon = 8, kExcludeClipRect = 29, kEllipse = 42,
                     kRectangle = 43, kRoundRect = 44, kBeginPath = 59, kEndPath = 60, kSelectClipPath = 67,
                     kAbortPath = 68, kExtTextOutA = 83, kExtTextOutW = 84, kRgnCopy = 5, kGlyphIndex = 0x10;
  // Far enough around the rectangle to hold the picture, near enough to draw in 24.8 fixed point.
  constexpr int64_t kAround = 1 << 16;
  std::vector<uint8_t> out;
  size_t copied = 0;  // the bytes before are in `out`
  uint32_t added = 0;  // records
  bool edited = false, inPath = false;
  auto copyTo = [&](size_t at) {
    if (at <= copied) return;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    copied = at;
  };
  // Record by record as the converter goes, which reads a record's fields whatever size it gives.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t type = Le32(bytes, at), size = Le32(bytes, at + 4);
    if (size == 0 || size > bytes.size() - at) break;
    auto value = [&](size_t i) { return int64_t{static_cast<int32_t>(Le32(bytes, at + i))}; };
    inPath = type == kBeginPath || (inPath && type != kEndPath && type != kAbortPath);
    const bool shape = inPath && (type == kRectangle || type == kEllipse || type == kRoundRect);
    if ((type == kExtTextOutA || type == kExtTextOutW) && at + 56 <= bytes.size() && (Le32(bytes, at + 52) & kGlyphIndex)) {
      // No characters (their count at 44), no glyph numbers (in the options at 52).
      copyTo(at + 56);
      const size_t here = out.size() - (copied - at);
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(here + 44), 4, uint8_t{0});
      out[here + 52] &= static_cast<uint8_t>(~kGlyphIndex);
      edited = true;
    } else if ((type == kExcludeClipRect || shape) && at >= copied && at + 24 <= bytes.size()) {
      copyTo(at);
      copied = at + size;
      edited = true;
      int64_t l = value(8), t = value(12), r = value(16), b = value(20);
      if (type == kExcludeClipRect) {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        const int64_t L = l - kAround, T = t - kAround, R = r + kAround, B = b + kAround;
        // Two polygons of four points: around, then the rectangle the other way round.
        PutRecord(out, kBeginPath, {});
        PutRecord(out, kPolyPolygon, {L, T, R, B, 2, 8, 4, 4, L, T, R, T, R, B, L, B, l, t, l, b, r, b, r, t});
        PutRecord(out, kEndPath, {});
        PutRecord(out, kSelectClipPath, {kRgnCopy});
        added += 3;
      } else if (type == kRectangle) {
        PutRecord(out, kPolygon, {l, t, r, b, 4, l, t, r, t, r, b, l, b});
      } else {
        // Quarters of an ellipse of 2w x 2h at the corners, joined by straight lines (as curves).
        int64_t w = (r - l) / 2, h = (b - t) / 2;
        if (type == kRoundRect && at + 32 <= bytes.size()) w = std::min(w, value(24) / 2), h = std::min(h, value(28) / 2);
        const int64_t kw = std::llround(static_cast<double>(w) * 0.5523), kh = std::llround(static_cast<double>(h) * 0.5523);
        PutRecord(out, kPolyBezier,
                  {l, t, r, b, 25, l + w, t,                                                   // bounds, count, start
                   l + w, t, r - w, t, r - w, t, r - w + kw, t, r, t + h - kh, r, t + h,       // top, top right
                   r, t + h, r, b - h, r, b - h, r, b - h + kh, r - w + kw, b, r - w, b,       // right, bottom right
                   r - w, b, l + w, b, l + w, b, l + w - kw, b, l, b - h + kh, l, b - h,       // bottom, bottom left
                   l, b - h, l, t + h, l, t + h, l, t + h - kh, l + w - kw, t, l + w, t});     // left, top left
      }
    }
    at += size;
  }
  if (!edited) return {};
  copyTo(bytes.size());
  // The header's size of the whole and its count of records.
  const int64_t grown = static_cast<int64_t>(out.size()) - static_cast<int64_t>(bytes.size());
  const uint32_t whole = static_cast<uint32_t>(Le32(bytes, 48) + grown), records = Le32(bytes, 52) + added;
  for (int k = 0; k < 4; ++k) {
    out[48 + k] = static_cast<uint8_t>(whole >> (8 * k));
    out[52 + k] = static_cast<uint8_t>(records >> (8 * k));
  }
  return out;
}

}  // namespace

DecodedPicture DecodeSvg(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  return DrawSvg(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0, 0, shown, "SVG", problem);
}

DecodedPicture DecodeEmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  if (bytes.size() < 88) {
    problem = "its EMF header can't be read";
    return {};
  }
  // Its own size: the frame (hundredths of a millimetre) at 96 pixels an inch, else its bounds.
  auto at = [&](size_t i) { return static_cast<int32_t>(Le32(bytes, i)); };
  double w = (static_cast<double>(at(32)) - at(24)) * 96 / 2540, h = (static_cast<double>(at(36)) - at(28)) * 96 / 2540;
  if (!(w >= 1 && h >= 1)) w = static_cast<double>(at(16)) - at(8) + 1, h = static_cast<double>(at(20)) - at(12) + 1;
  if (!(w >= 1 && h >= 1)) w = h = kDefaultSide;
  // Converted at the size it is drawn at, so that it is drawn at a scale of 1: no larger, where a
  // font is made at the square of the scale (see kLargestFont).
  const PixelSize drawn = DrawSize(w, h, shown);
  const std::vector<uint8_t> edited = ForConverter(bytes);
  const std::vector<uint8_t>& emf = edited.empty() ? bytes : edited;
  char* svg = nullptr;
  size_t length = 0;
  {
    // The converter keeps state of its own between records; one conversion at a time.
    static std::mutex converting;
    std::lock_guard<std::mutex> lock(converting);
    generatorOptions options{};
    // No prefix: its elements are plain SVG in the default namespace. With one, it closes its
    // clip paths without it, a document that can't be read.
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.imgWidth = static_cast<double>(drawn.width);
    options.imgHeight = static_cast<double>(drawn.height);
    // It writes its numbers with printf: in the C locale, whatever locale the program runs in.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t before = uselocale(c);
    const int converted =
        emf2svg(const_cast<char*>(reinterpret_cast<const char*>(emf.data())), emf.size(), &svg, &length, &options);
    uselocale(before);
    if (!converted || !svg) {
      std::free(svg);
      problem = "its EMF can't be read";
      return {};
    }
  }
  std::unique_ptr<char, void (*)(void*)> owner(svg, std::free);
  std::string document(svg, length);
  MendDocument(document);
  return DrawSvg(document.data(), document.size(), w, h, shown, "EMF", problem);
}

DecodedPicture DecodeWmf(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  problem = "its WMF can't be read";
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* api = nullptr;
  static std::mutex playing;  // the player's fonts are set up once for all
  std::lock_guard<std::mutex> lock(playing);
  if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG, &options) !=
      wmf_E_None)
    return {};
  std::unique_ptr<wmfAPI, void (*)(wmfAPI*)> owner(api, [](wmfAPI* a) { wmf_api_destroy(a); });
  wmfD_Rect box;
  unsigned int w = 0, h = 0;
  // The player only reads the bytes.
  if (wmf_mem_open(api, const_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size())) != wmf_E_None ||
      wmf_scan(api, 0, &box) != wmf_E_None || wmf_display_size(api, &w, &h, 96, 96) != wmf_E_None)
    return {};
  if (w == 0 || h == 0) w = h = static_cast<unsigned int>(kDefaultSide);
  const PixelSize size = DrawSize(w, h, shown);
  wmf_gd_t* device = WMF_GD_GetData(api);
  device->type = wmf_gd_image;
  device->width = static_cast<unsigned int>(size.width);
  device->height = static_cast<unsigned int>(size.height);
  device->bbox = box;
  if (wmf_play(api, 0, &box) != wmf_E_None || !device->gd_image) return {};
  const int* pixels = wmf_gd_image_pixels(device->gd_image);
  Surface surface = NewSurface(true, size.width, size.height);
  if (!pixels || !surface) return {};
  // The player's pixels: 7 bits of transparency (0 opaque), then red, green and blue.
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int64_t y = 0; y < size.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int64_t x = 0; x < size.width; ++x) {
      const auto p = static_cast<uint32_t>(pixels[y * size.width + x]);
      const uint32_t clear = (p >> 24) & 127, a = clear == 0 ? 255 : (127 - clear) * 255 / 127;
      row[x] = Argb(a, (p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  problem.clear();
  return {std::move(surface), Side(w), Side(h)};
}

}  // namespace ppt::render::read
