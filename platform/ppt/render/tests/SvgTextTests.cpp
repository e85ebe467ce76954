// SVG text drawn by the picture decoder as rsvg-convert draws it (at 96 pixels an inch, as
// browsers draw): sizes within what the font library draws are left as they are at every scale,
// sizes beyond it are brought within it, and a large document is read as it is.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pack/tests/TempFolder.h"
#include "platform/ppt/render/Pictures.h"

namespace {

// A picture's bytes made in memory.
template <class... A>
ppt::detail::Media Made(A&&... a) {
  return ppt::detail::MediaPart::Of(std::vector<uint8_t>(std::forward<A>(a)...));
}

using namespace ppt;

// The alpha of each pixel of a picture drawn, row by row.
struct Alpha {
  int width = 0, height = 0;
  std::vector<uint8_t> values;
  explicit Alpha(cairo_surface_t* s) {
    if (!s) return;
    cairo_surface_flush(s);
    width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) values.push_back(static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24));
  }
  // The box of the pixels more than half opaque: left, top, right, bottom (all 0 when none).
  std::array<int, 4> Inked() const {
    std::array<int, 4> box = {width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (values[static_cast<size_t>(y * width + x)] > 128)
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box[2] < 0 ? std::array<int, 4>{} : box;
  }
};

// Drawn by the decoder as a picture filling a slide of w x h pixels.
render::DecodedPicture Decoded(const std::string& svg, int32_t w, int32_t h) {
  return render::DecodePicture(Made(svg.begin(), svg.end()),
                               [=](int32_t, int32_t) { return render::PixelSize{w, h}; });
}

// Drawn by rsvg-convert (of librsvg2-bin) over w x h pixels, the document's own size stretched
// over them as the decoder stretches it.
Alpha ByRsvgConvert(const std::string& svg, int32_t w, int32_t h) {
  const TempFolder folder;
  const std::string in = folder.Write("in.svg", svg), out = folder.path + "/out.png";
  const std::string command =
      "rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " -o '" + out + "' '" + in + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "rsvg-convert draws it";
  cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
  Alpha alpha(cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? s : nullptr);
  cairo_surface_destroy(s);
  return alpha;
}

// Pixels alike: the same inked box, within 2 pixels a side, and little difference in all.
void ExpectAlike(const Alpha& drawn, const Alpha& alone) {
  ASSERT_EQ(drawn.width, alone.width);
  ASSERT_EQ(drawn.height, alone.height);
  const auto box = drawn.Inked(), want = alone.Inked();
  ASSERT_GT(want[2], 0) << "rsvg-convert draws the text";
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 2) << "side " << k;
  double squares = 0;
  for (size_t i = 0; i < drawn.values.size(); ++i) squares += std::pow(drawn.values[i] - alone.values[i], 2);
  EXPECT_LT(std::sqrt(squares / static_cast<double>(drawn.values.size())), 4);
}

// A document whose view box is `side` units wide (and 3/4 of that high), holding `style` as its
// style sheet (when not empty), then `body`.
std::string Document(double side, const std::string& style, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(side) + " " + std::to_string(side * 0.75) +
         "\">" + (style.empty() ? "" : "<style>" + style + "</style>") + body + "</svg>";
}

// A text element at (x, y) in DejaVu Sans with `attributes`, holding `content`.
std::string Text(double x, double y, const std::string& attributes, const std::string& content) {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" font-family=\"DejaVu Sans\" " + attributes + ">" +
         content + "</text>";
}

// Valid text within what can be drawn at a slide's scale (and at a thumbnail's), of documents
// whose units are tens of pixels there: drawn at the sizes rsvg-convert draws them, pixels alike,
// sizes in points, picas, inches, centimetres, millimetres and keywords at 96 pixels an inch.
// Each size is within the largest font, though often not within its share of the parent's size
// that a rewrite taking CSS's 16 pixels for the root, keywords of 48 or every style sheet's rule
// for every element would reckon.
TEST(SvgText, TextWithinTheLargestFontIsDrawnAsRsvgConvertDrawsIt) {
  const std::string half = R"(font-size="0.5")";
  const struct {
    const char* what;
    std::string svg;
  } cases[] = {
      {"a style sheet's em on a tspan",
       Document(10, ".big { font-size: 1.5em }", Text(0.5, 3, half, R"(Hi <tspan class="big">big</tspan>)"))},
      {"an absolute size's keyword", Document(24, "", Text(1, 14, R"(font-size="small")", "Small"))},
      {"points", Document(10, "", Text(0.5, 3, R"(font-size="1.5pt")", "Points"))},
      {"picas", Document(10, "", Text(0.5, 3, R"(style="font-size: 0.12pc")", "Picas"))},
      {"inches", Document(10, "text { font-size: 0.02in }", Text(0.5, 3, "", "Inches"))},
      {"centimetres", Document(10, "", Text(0.5, 3, R"(font-size="0.05cm")", "Centimetres"))},
      {"millimetres", Document(10, "", Text(0.5, 3, R"(font-size="0.5mm")", "Millimetres"))},
      {"a document sized in millimetres",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="30mm">)" + Text(4, 60, R"(font-size="20")", "Sized") + "</svg>"},
      {"the largest keyword", Document(24, "", Text(1, 14, R"(style="font-size: xx-large")", "Big"))},
      // Within the largest font, 65535 / 72^2 = 12.6 units at 72 pixels a unit, and of the scale
      // the view box is drawn at.
      {"1.5 times half the largest font", Document(10, "", Text(0.2, 7.3, R"(font-size="9.5")", "H"))},
      {"1.9 times half the largest font", Document(10, "", Text(0.2, 7.3, R"(font-size="12")", "H"))},
      {"text of no size in a view box of 10 units", Document(10, "", Text(0.5, 7, "", "None"))},
      {"a view box fitted to the smaller ratio",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 10">)" + Text(1, 9, R"(font-size="9")", "Wide") +
           "</svg>"},
      {"a view box stretched",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 10" preserveAspectRatio="none">)" +
           Text(1, 9, R"(font-size="9")", "Wide") + "</svg>"},
      // Routes to a size or a scale: a parent's size in a font shorthand or a declaration holding
      // a comment; units scaled by a transform, an inner view box, a symbol's view box or a use;
      // text that isn't drawn, of no size; a transform of CSS, left as it is.
      {"a parent's font shorthand",
       Document(10, "", R"(<g style="font: italic 0.4px serif">)" + Text(0.5, 3, R"(font-size="1.5em")", "Shorthand") + "</g>")},
      {"a style sheet's font shorthand", Document(10, "g { font: bold 0.4px/1.2 serif !important }",
                                                  "<g>" + Text(0.5, 3, R"(font-size="150%")", "Shorthand") + "</g>")},
      {"a comment in a declaration",
       Document(10, ".a { font-size: /* half */ 0.5px }",
                R"(<g class="a"><g style="font-size: /* of it */ 40%">)" + Text(0.5, 3, R"(font-size="3em")", "Comment") + "</g></g>")},
      {"a scaled group", Document(10, "", R"x(<g transform="translate(0 1) scale(0.1)">)x" + Text(5, 30, R"(font-size="40")", "Scaled") + "</g>")},
      {"an inner view box", Document(10, "", R"(<svg width="10" height="7.5" viewBox="0 0 100 75">)" +
                                                 Text(5, 30, R"(font-size="40")", "Inner") + "</svg>")},
      {"a symbol used", Document(10, "", R"(<defs><symbol id="s" viewBox="0 0 100 75">)" + Text(5, 30, R"(font-size="40")", "Symbol") +
                                             R"(</symbol></defs><use href="#s" width="10" height="7.5"/>)")},
      {"a text used, scaled", Document(10, "", "<defs>" + Text(50, 300, R"(id="t" font-size="400")", "Used") +
                                                   R"x(</defs><use href="#t" transform="scale(0.01)"/>)x")},
      {"a transform of CSS", Document(10, "", R"x(<g style="transform: scale(0.1)">)x" + Text(5, 30, R"(font-size="40")", "CSS") + "</g>")},
      // At 144 pixels a unit, where librsvg's own size is beyond the largest font.
      {"a text of no size that isn't drawn",
       Document(5, "", "<defs><text>Unused</text></defs>" + Text(0.2, 3, R"(font-size="20%")", "Percent"))},
      {"text of no size", Document(15, "", Text(0.5, 10, "", "None"))},
      {"an ex", Document(10, ".big { font-size: 2.5ex }", Text(0.5, 3, half, R"(Hi <tspan class="big">ex</tspan>)"))},
      {"a percentage", Document(10, ".big { font-size: 150% }", Text(0.5, 3, half, R"(Hi <tspan class="big">per</tspan>)"))},
      {"larger", Document(10, "tspan { font-size: larger }", Text(0.5, 3, half, "Hi <tspan>larger</tspan>"))},
      {"smaller, in text of no size", Document(15, "", Text(0.5, 10, "", R"(No <tspan font-size="smaller">smaller</tspan>)"))},
      {"an em in text of no size", Document(15, "", Text(0.5, 10, "", R"(No <tspan font-size="1.1em">em</tspan>)"))},
      {"nested tspans", Document(10, ".big { font-size: 1.5em }",
                                 Text(0.5, 3, half, R"(a<tspan class="big">b<tspan class="big">c<tspan class="big">d</tspan></tspan></tspan>)"))},
      {"a style sheet of several rules",
       Document(10,
                "text { font-size: 0.4px } .big { font-size: 2em } #title { font-size: 0.8px; fill: #236 }"
                " g > text.small, .none { font-size: 0.5em !important }",
                Text(0.5, 1.5, R"(id="title")", "Title") + Text(0.5, 3, "", R"(a <tspan class="big">big</tspan>)") +
                    R"(<g font-size="3">)" + Text(0.5, 5, R"(class="small" style="font-size: 1em")", "small") + "</g>")},
  };
  for (const auto& c : cases) {
    for (const auto& [w, h] : {std::pair{720, 540}, {288, 216}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(w) + " pixels wide");
      const render::DecodedPicture pic = Decoded(c.svg, w, h);
      ASSERT_TRUE(pic.surface) << pic.problem;
      ExpectAlike(Alpha(pic.surface.get()), ByRsvgConvert(c.svg, w, h));
    }
  }
}

// Sizes that librsvg would take beyond the largest font: each is drawn no larger than it, and
// the text of a picture drawn after them is still drawn as librsvg draws it.
TEST(SvgText, TextBeyondTheLargestFontIsBroughtWithinIt) {
  // At 144 pixels a unit the largest font is 65535 / 144^2 = 3.16 units: an H of no more than
  // 0.729 of that, 332 pixels.
  const struct {
    const char* what;
    std::string style, body;
  } cases[] = {
      {"an absolute size's keyword", "", Text(0.2, 3, R"(font-size="small")", "H")},
      {"text of no size", "", Text(0.2, 3, "", "H")},
      {"text of no size in groups of no size", "", "<g><g>" + Text(0.2, 3, "", "H") + "</g></g>"},
      {"a style sheet's em", ".big { font-size: 100em }", Text(0.2, 3, R"(font-size="0.5")", R"(<tspan class="big">H</tspan>)")},
      {"a style sheet's em through nested groups", "g { font-size: 3em }", "<g><g><g>" + Text(0.2, 3, R"(font-size="1em")", "H") + "</g></g></g>"},
      {"a rule of a selector not followed", "text[x] { font-size: 40px }", Text(0.2, 3, "", "H")},
      {"larger, nested", "", R"(<g font-size="1.5"><g font-size="larger">)" + Text(0.2, 3, R"(font-size="larger")", "H") + "</g></g>"},
      {"an ex", "", Text(0.2, 3, R"(font-size="0.1")", R"(<tspan font-size="300ex">H</tspan>)")},
      {"a percentage", "", Text(0.2, 3, R"(font-size="0.1")", R"(<tspan style="font-size: 2000%">H</tspan>)")},
      {"a font shorthand", "text { font: 100px serif }", Text(0.2, 3, "", "H")},
      {"a scaled group", "", R"x(<g transform="scale(2)">)x" + Text(0.1, 1.5, R"(font-size="1")", "H") + "</g>"},
      {"a symbol used at a larger scale", "",
       R"(<defs><symbol id="s" viewBox="0 0 1 0.75">)" + Text(0.04, 0.6, R"(font-size="0.5")", "H") +
           R"(</symbol></defs><use href="#s" width="5" height="3.75"/>)"},
  };
  const std::string after = Document(10, "", Text(0.5, 3, R"(font-size="1")", "After"));
  const Alpha afterAlone = ByRsvgConvert(after, 720, 540);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = Document(5, c.style, c.body);
    EXPECT_EQ(render::PictureProblem(Made(svg.begin(), svg.end())), "");
    const render::DecodedPicture pic = Decoded(svg, 720, 540);
    ASSERT_TRUE(pic.surface) << pic.problem;
    const auto box = Alpha(pic.surface.get()).Inked();
    EXPECT_GT(box[3], 0) << "its text is drawn";
    EXPECT_LE(box[3] - box[1] + 1, 0.729 * 65535 / 144 + 2);
    const render::DecodedPicture later = Decoded(after, 720, 540);
    ASSERT_TRUE(later.surface);
    ExpectAlike(Alpha(later.surface.get()), afterAlone);
  }
}

// A large document (over 14 MB: 230,000 rectangles, kept in its definitions so that drawing
// them doesn't take the decoder's processor time) with one sized text, which needs no change:
// drawn, read once within the decoder's memory (twice would take more than it has).
TEST(SvgText, ALargeDocumentWithOneSizedTextIsDrawn) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 7.5"><defs>)";
  for (int i = 0; i < 230'000; ++i) {
    const int x = i % 500, y = i / 500;
    svg += "<rect x=\"" + std::to_string(x * 0.02) + "\" y=\"" + std::to_string(y * 0.01) + R"(" width="0.02" height="0.01" fill="#345"/>)";
  }
  svg += "</defs>" + Text(0.5, 7, R"(font-size="0.5")", "LARGE") + "</svg>";
  ASSERT_GT(svg.size(), size_t{14'000'000});
  const render::DecodedPicture pic = Decoded(svg, 720, 540);
  ASSERT_TRUE(pic.surface) << pic.problem;
  const auto box = Alpha(pic.surface.get()).Inked();
  EXPECT_NEAR(box[1], 504 - 0.729 * 36, 3) << "its text, 36 pixels, on its baseline at 504";
  EXPECT_NEAR(box[3], 504, 2);
}

}  // namespace
