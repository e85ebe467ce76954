// The model's slide pictures against LibreOffice's rendering of the same decks: the references in
// tests/fixtures/renders (written by `make-decks --renders`, 96x72) and the model's own drawing at
// that size, both averaged down to 24x18 so that text set in other fonts or at other places by a
// pixel or two still matches, while a missing background, shape or picture does not.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;

constexpr int kWidth = 96, kHeight = 72;  // the size of the references
constexpr int kCell = 4;                  // averaged in 4x4 blocks: 24x18
constexpr int kCols = kWidth / kCell, kRows = kHeight / kCell;
// The largest mean difference per channel (0-255) that still counts as alike. The matching
// slides below measure 0.2-8.6 (sample's slide 6: its buttons lack the hairline outline that
// LibreOffice draws); the wrong pairings measure 16 or more.
constexpr double kAlike = 12.0;

// Red, green and blue per cell, each the mean over its block.
using Coarse = std::vector<std::array<double, 3>>;

// Averages a picture in Cairo's RGB24/ARGB32 layout (B, G, R, A on a little-endian machine).
Coarse Shrink(const uint8_t* data, int stride) {
  Coarse out(kCols * kRows, {0, 0, 0});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = data + y * stride + x * 4;
      auto& c = out[(y / kCell) * kCols + x / kCell];
      c[0] += p[2];
      c[1] += p[1];
      c[2] += p[0];
    }
  for (auto& c : out)
    for (double& v : c) v /= kCell * kCell;
  return out;
}

std::string ReferencePath(const std::string& deck, int slide) {
  return std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/renders/" + deck + "-" +
         std::to_string(slide) + ".png";
}

std::string DeckPath(const std::string& deck) {
  return deck == "sample" ? std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx"
                          : std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + deck + ".pptx";
}

// The committed reference, decoded by Cairo; empty when it is missing or not 96x72.
Coarse Reference(const std::string& deck, int slide) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(
      cairo_image_surface_create_from_png(ReferencePath(deck, slide).c_str()),
      cairo_surface_destroy);
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return {};
  cairo_surface_flush(s.get());
  cairo_format_t f = cairo_image_surface_get_format(s.get());
  if ((f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_ARGB32) ||
      cairo_image_surface_get_width(s.get()) != kWidth ||
      cairo_image_surface_get_height(s.get()) != kHeight)
    return {};
  return Shrink(cairo_image_surface_get_data(s.get()), cairo_image_surface_get_stride(s.get()));
}

double MeanDifference(const Coarse& a, const Coarse& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k) sum += std::fabs(a[i][k] - b[i][k]);
  return sum / (a.size() * 3);
}

class LibreOfficeComparison : public ppt_test::ModelTest {
 protected:
  // The model's drawing of the slide at the references' size.
  Coarse Model(const std::string& deck, int slide) {
    auto p = Application::Running()->Presentations()->Open(DeckPath(deck), true, false, false);
    render::Picture pic = render::Draw(*p->Slides()->Item(slide), kWidth, kHeight);
    EXPECT_EQ(pic.width, kWidth);
    EXPECT_EQ(pic.height, kHeight);
    Coarse c = Shrink(pic.pixels.data(), pic.stride);
    p->Close();
    return c;
  }
};

struct Case {
  const char* deck;
  int slide;
};
constexpr Case kSlides[] = {
    {"basic", 1},   {"basic", 2},  {"basic", 3},  {"masters", 1}, {"masters", 2}, {"masters", 3},
    {"sample", 1},  {"sample", 2}, {"sample", 3}, {"sample", 5},  {"sample", 6},  {"one", 1},
    {"basic", 4},   {"sample", 4}, {"layouts", 1}, {"layouts", 2}, {"layouts", 3}, {"layouts", 4},
    {"backgrounds", 1}, {"backgrounds", 2}, {"backgrounds", 3}, {"backgrounds", 4}, {"words", 1}, {"colours", 1},
    {"fills", 1},       {"fills", 2},       {"shapes", 1},
    {"codecs", 1},      {"codecs", 2},      {"codecs", 3},      {"text", 1},        {"text", 2},
    {"charts", 1},  {"charts", 2},  {"charts", 3},  {"tables", 1},  {"tables", 2},
    {"diagrams", 1},
    {"scripts", 1},     {"scripts", 2},     {"scripts", 3},     {"scripts", 4},     {"scripts", 5},
    {"scripts", 6},     {"scripts", 7},     {"sheets", 1},      {"sheets", 2},      {"sheets", 3},
    {"sheets", 4},
    {"pictures", 1},    {"pictures", 2},    {"chart-fills", 1}, {"chart-fills", 2},
    {"chart-axes", 1},  {"chart-axes", 2},  {"chart-axes", 3},  {"chart-axes", 4},
    {"colour-maps", 1},
    {"shrink", 1},      {"shrink", 2},      {"bullets", 1},
};

TEST_F(LibreOfficeComparison, EverySlideLooksLikeLibreOfficesRendering) {
  for (const Case& c : kSlides) {
    SCOPED_TRACE(std::string(c.deck) + " slide " + std::to_string(c.slide));
    Coarse ref = Reference(c.deck, c.slide);
    ASSERT_FALSE(ref.empty()) << "no 96x72 reference " << ReferencePath(c.deck, c.slide);
    double d = MeanDifference(Model(c.deck, c.slide), ref);
    std::printf("%-8s %d: mean difference %.2f\n", c.deck, c.slide, d);
    EXPECT_LT(d, kAlike);
  }
}

// The comparison can fail: a slide set against another deck's slide is told apart.
TEST_F(LibreOfficeComparison, AnotherDecksSlideDoesNotLookAlike) {
  struct Wrong {
    Case model, reference;
  };
  constexpr Wrong kWrong[] = {
      {{"basic", 1}, {"masters", 1}},
      {{"sample", 1}, {"basic", 2}},
      {{"masters", 1}, {"one", 1}},
      {{"one", 1}, {"sample", 2}},
  };
  for (const Wrong& w : kWrong) {
    SCOPED_TRACE(std::string(w.model.deck) + " vs " + w.reference.deck);
    Coarse ref = Reference(w.reference.deck, w.reference.slide);
    ASSERT_FALSE(ref.empty());
    double d = MeanDifference(Model(w.model.deck, w.model.slide), ref);
    std::printf("%s %d vs %s %d: mean difference %.2f\n", w.model.deck, w.model.slide,
                w.reference.deck, w.reference.slide, d);
    EXPECT_GT(d, kAlike);
  }
}

}  // namespace
