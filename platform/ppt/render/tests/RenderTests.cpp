// Slide pictures: pixels at known spots of drawn slides, and the JPEG files of Slide.Export.
#include <gtest/gtest.h>
#include <locale.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/MadePictures.h"
#include "platform/ppt/tests/Support.h"

namespace {

// A picture's bytes made in memory.
template <class... A>
ppt::detail::Media Made(A&&... a) {
  return ppt::detail::MediaPart::Of(std::vector<uint8_t>(std::forward<A>(a)...));
}

using namespace ppt;
using ppt_test::ErrorOf;

class RenderTest : public ppt_test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    pres_ = Application::Running()->Presentations()->Add();
    slide_ = pres_->Slides()->Add(1, ppLayoutBlank);
  }
  render::Picture Draw(int32_t w = 720, int32_t h = 540) { return render::Draw(*slide_, w, h); }
  // How many pixels of the rectangle are darker than mid grey.
  static int Dark(const render::Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        int32_t c = p.Rgb(x, y);
        if ((c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255) < 3 * 128) ++n;
      }
    return n;
  }
  std::shared_ptr<Presentation> pres_;
  std::shared_ptr<Slide> slide_;
};

// Width, height and whether the JPEG is baseline, from its SOF marker.
struct JpegInfo {
  int width = 0, height = 0;
  bool baseline = false;
};
JpegInfo ReadJpegInfo(const std::vector<uint8_t>& b) {
  JpegInfo info;
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return info;
  for (size_t i = 2; i + 9 < b.size();) {
    if (b[i] != 0xFF) return info;
    uint8_t marker = b[i + 1];
    size_t len = (b[i + 2] << 8) | b[i + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      info.baseline = marker == 0xC0;
      info.height = (b[i + 5] << 8) | b[i + 6];
      info.width = (b[i + 7] << 8) | b[i + 8];
      return info;
    }
    i += 2 + len;
  }
  return info;
}

TEST_F(RenderTest, BackgroundIsTheSlidesOrTheMasters) {
  pres_->SlideMaster()->Background()->Fill()->ForeColor()->SetRGB(RGB(0, 0, 200));
  EXPECT_EQ(Draw().Rgb(5, 5), RGB(0, 0, 200));
  slide_->SetFollowMasterBackground(false);
  slide_->Background()->Fill()->ForeColor()->SetRGB(RGB(200, 0, 0));
  auto p = Draw();
  EXPECT_EQ(p.Rgb(5, 5), RGB(200, 0, 0));
  EXPECT_EQ(p.Rgb(715, 535), RGB(200, 0, 0));
  // A gradient runs from the fore colour at the top to the back colour at the bottom.
  auto& bg = slide_->data().background;
  bg.type = msoFillGradient;
  bg.backColor.rgb = RGB(0, 0, 0);
  p = Draw();
  EXPECT_EQ(p.Rgb(360, 0), RGB(200, 0, 0));
  EXPECT_EQ(p.Rgb(360, 539) & 255, 0);
  // A picture fill stretches over the slide.
  auto other = pres_->Slides()->Add(2, ppLayoutBlank);
  other->SetFollowMasterBackground(false);
  other->Background()->Fill()->ForeColor()->SetRGB(RGB(0, 255, 0));
  bg.type = msoFillPicture;
  bg.picture = Made(render::EncodeJpeg(render::Draw(*other, 8, 6)));
  int32_t c = Draw().Rgb(700, 500);
  EXPECT_GT((c >> 8) & 255, 230);
  EXPECT_LT(c & 255, 30);
  slide_->SetFollowMasterBackground(true);
  EXPECT_EQ(Draw().Rgb(360, 270), RGB(0, 0, 200));
}

TEST_F(RenderTest, ShapesFillTheirOwnArea) {
  struct Case {
    int32_t type;
    int inX, inY, outX, outY;  // a pixel inside the shape and one outside it, in its box
  };
  // Each shape in the box (100, 100) .. (300, 200).
  std::vector<Case> cases = {
      {msoShapeRectangle, 102, 102, 99, 99},   {msoShapeRoundedRectangle, 200, 102, 101, 101},
      {msoShapeOval, 200, 150, 103, 103},      {msoShapeIsoscelesTriangle, 200, 190, 110, 110},
      {msoShapeRightArrow, 120, 150, 120, 105}, {msoShapeDownArrow, 200, 190, 110, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto s = slide_->Shapes()->AddShape(c.type, 100, 100, 200, 100);
    s->Fill()->ForeColor()->SetRGB(RGB(0, 160, 0));
    s->Line()->SetVisible(false);
    auto p = Draw();
    EXPECT_EQ(p.Rgb(c.inX, c.inY), RGB(0, 160, 0));
    EXPECT_EQ(p.Rgb(c.outX, c.outY), RGB(255, 255, 255));
    s->Delete();
  }
}

TEST_F(RenderTest, EachAxisScalesOnItsOwn) {
  auto s = slide_->Shapes()->AddShape(msoShapeRectangle, 0, 0, 360, 270);
  s->Fill()->ForeColor()->SetRGB(RGB(10, 20, 30));
  s->Line()->SetVisible(false);
  auto p = Draw(100, 300);
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 300);
  EXPECT_EQ(p.Rgb(48, 148), RGB(10, 20, 30));
  EXPECT_EQ(p.Rgb(52, 152), RGB(255, 255, 255));
}

TEST_F(RenderTest, RotatedTextIsDrawnAndBlankedTextIsNot) {
  auto box = slide_->Shapes()->AddTextbox(msoTextOrientationHorizontal, 200, 200, 300, 60);
  box->TextFrame()->TextRange()->SetText("WWWWWWWW");
  box->TextFrame()->TextRange()->Font()->SetSize(40);
  float cx = box->Left() + box->Width() / 2, cy = box->Top() + box->Height() / 2;
  EXPECT_GT(Dark(Draw(), 200, 200, 500, 260), 500);
  box->SetRotation(90);
  // Turned upright about its centre: dark pixels in a tall strip, none where it lay before.
  auto p = Draw();
  EXPECT_GT(Dark(p, static_cast<int>(cx) - 30, static_cast<int>(cy) - 140, static_cast<int>(cx) + 30,
                 static_cast<int>(cy) + 140), 500);
  EXPECT_EQ(Dark(p, 200, 200, static_cast<int>(cx) - 40, 260), 0);
  box->TextFrame()->TextRange()->SetText("");
  EXPECT_EQ(Dark(Draw(), 0, 0, 720, 540), 0);
}

TEST_F(RenderTest, VerticalTextRunsUpDownOrStacked) {
  // The bounds of the dark pixels of the picture.
  struct Ink {
    int left = 720, top = 540, right = -1, bottom = -1;
  };
  auto inkOf = [](const render::Picture& p) {
    Ink ink;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        int32_t c = p.Rgb(x, y);
        if ((c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255) >= 3 * 128) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
      }
    return ink;
  };
  // "L" has its foot on the right of its stem: turned, the foot shows where the text's start is.
  auto box = slide_->Shapes()->AddTextbox(msoTextOrientationHorizontal, 300, 100, 80, 300);
  box->TextFrame()->SetAutoSize(ppAutoSizeNone);
  box->TextFrame()->TextRange()->SetText("LLLLL");
  box->TextFrame()->TextRange()->Font()->SetSize(36);
  const Ink flat = inkOf(Draw());
  EXPECT_LT(flat.bottom - flat.top, 2 * 50) << "horizontal text wraps across the narrow box";

  struct Case {
    int32_t orientation;
    const char* name;
  };
  for (const Case& c : {Case{msoTextOrientationUpward, "upward"}, Case{msoTextOrientationDownward, "downward"},
                        Case{msoTextOrientationVertical, "stacked"}}) {
    SCOPED_TRACE(c.name);
    box->TextFrame()->SetOrientation(c.orientation);
    const render::Picture p = Draw();
    const Ink ink = inkOf(p);
    ASSERT_GE(ink.right, 0) << "the text is drawn";
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << "the text runs down the box";
    EXPECT_GE(ink.left, 300);
    EXPECT_LE(ink.right, 380);
    EXPECT_GE(ink.top, 100);
    EXPECT_LE(ink.bottom, 400);
  }
  // Turned a quarter either way, the same characters are mirror images of each other across
  // the box's middle: read from the bottom, the first line lies at the left; from the top, at
  // the right.
  box->TextFrame()->SetOrientation(msoTextOrientationUpward);
  const Ink up = inkOf(Draw());
  box->TextFrame()->SetOrientation(msoTextOrientationDownward);
  const Ink down = inkOf(Draw());
  EXPECT_LT(up.left, down.left);
}

TEST_F(RenderTest, MasterShapesPicturesAndBullets) {
  auto mark = pres_->SlideMaster()->Shapes()->AddShape(msoShapeRectangle, 0, 0, 50, 50);
  mark->Fill()->ForeColor()->SetRGB(RGB(255, 0, 0));
  EXPECT_EQ(Draw().Rgb(25, 25), RGB(255, 0, 0));
  slide_->SetDisplayMasterShapes(false);
  EXPECT_EQ(Draw().Rgb(25, 25), RGB(255, 255, 255));

  // A picture from a JPEG made by the renderer itself, stretched over its box.
  auto other = pres_->Slides()->Add(2, ppLayoutBlank);
  other->SetFollowMasterBackground(false);
  other->SetDisplayMasterShapes(false);
  other->Background()->Fill()->ForeColor()->SetRGB(RGB(0, 0, 255));
  auto jpeg = render::EncodeJpeg(render::Draw(*other, 40, 30));
  slide_->Shapes()->AddPictureFromData(jpeg, 400, 300, 100, 100);
  int32_t c = Draw().Rgb(450, 350);
  EXPECT_LT(c & 255, 30);
  EXPECT_GT((c >> 16) & 255, 220);
  // A broken picture draws nothing and raises nothing.
  slide_->Shapes()->AddPictureFromData({0xFF, 0xD8, 0xFF, 0x00, 1, 2}, 600, 0, 50, 50);
  EXPECT_EQ(Draw().Rgb(625, 25), RGB(255, 255, 255));

  // A bullet is drawn at the first margin, the text then starts at the left margin.
  auto box = slide_->Shapes()->AddTextbox(msoTextOrientationHorizontal, 100, 100, 300, 40);
  auto r = box->TextFrame()->TextRange();
  r->SetText("x");
  box->TextFrame()->Ruler()->Levels()->Item(1)->SetLeftMargin(40);
  EXPECT_NEAR(r->BoundLeft(), 107.2, 1e-4);
  r->ParagraphFormat()->Bullet()->SetVisible(true);
  EXPECT_NEAR(r->BoundLeft(), 147.2, 1e-4);
  EXPECT_GT(Dark(Draw(), 100, 100, 146, 140), 5);
  r->SetText(" ");  // no bullet for a paragraph without visible text
  EXPECT_EQ(Dark(Draw(), 100, 100, 146, 140), 0);
}

// What a draw can't show reaches the journal kept meanwhile, with its slide: a picture that
// can't be read, named as the file opened named its bytes when one did, also from a copy of
// the presentation in the model's own format that is closed before the journal is read (as a
// conversion's work copy is). Drawn again (a thumbnail, the copy), it is kept once; what was
// noted before the journal began is not in it.
TEST_F(RenderTest, AJournalKeepsWhatTheDrawsCouldNotShow) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0x00, 1, 2};
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0};
  const std::vector<uint8_t> earlier = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 1, 1};
  const auto app = Application::Running();
  app->NamePicture(jpeg, "ppt/media/image2.jpg");
  auto second = pres_->Slides()->Add(2, ppLayoutBlank);
  auto third = pres_->Slides()->Add(3, ppLayoutBlank);
  third->Shapes()->AddPictureFromData(earlier, 0, 0, 100, 100);
  render::Draw(*third, 720, 540);
  slide_->Shapes()->AddPictureFromData(jpeg, 100, 0, 100, 100);
  second->Shapes()->AddPictureFromData(png, 0, 0, 100, 100);
  pres_->SaveAs(Path("copy.qpr"));
  std::vector<Presentation::Note> notes;
  {
    const NoteJournal journal(app);
    auto copy = app->Presentations()->Open(Path("copy.qpr"), false, false, false);
    for (int32_t i = 1; i <= 2; ++i) {
      render::Draw(*copy->Slides()->Item(i), 720, 540);
      render::Draw(*copy->Slides()->Item(i), 136, 102);
    }
    copy->Close();
    render::Draw(*second, 720, 540);
    notes = journal.Notes();
  }
  ASSERT_EQ(notes.size(), 2u);
  const std::string named = "the picture \"ppt/media/image2.jpg\" is not shown: ";
  EXPECT_EQ(notes[0].slide, 1);
  EXPECT_EQ(notes[0].text.substr(0, named.size()), named);
  EXPECT_GT(notes[0].text.size(), named.size()) << "a reason follows";
  const std::string unnamed = "a picture is not shown: ";
  EXPECT_EQ(notes[1].slide, 2);
  EXPECT_EQ(notes[1].text.substr(0, unnamed.size()), unnamed);
  EXPECT_GT(notes[1].text.size(), unnamed.size()) << "a reason follows";
}

// A cropped picture shows the part its crop leaves, stretched over its box; a negative crop
// leaves an empty margin; crops that leave nothing of it draw nothing.
TEST_F(RenderTest, CroppedPicturesShowWhatTheirCropLeaves) {
  auto source = pres_->Slides()->Add(2, ppLayoutBlank);
  source->SetDisplayMasterShapes(false);
  auto left = source->Shapes()->AddShape(msoShapeRectangle, 0, 0, 360, 540);  // red, then blue
  left->Fill()->ForeColor()->SetRGB(RGB(255, 0, 0));
  left->Line()->SetVisible(false);
  auto right = source->Shapes()->AddShape(msoShapeRectangle, 360, 0, 360, 540);
  right->Fill()->ForeColor()->SetRGB(RGB(0, 0, 255));
  right->Line()->SetVisible(false);
  auto picture = slide_->Shapes()->AddPictureFromData(render::EncodeJpeg(render::Draw(*source, 64, 48)), 200, 200, 200, 100);
  const int32_t red = RGB(255, 0, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
  struct Case {
    std::array<float, 4> crop;
    int32_t at30, at170;  // 30 and 170 points into the box
  } cases[] = {{{}, red, blue},
               {{0.5f, 0, 0, 0}, blue, blue},
               {{0, 0.2f, 0.5f, 0.2f}, red, red},
               {{-1, 0, 0, 0}, white, blue},  // the picture in the box's right half
               {{0.6f, 0, 0.6f, 0}, white, white},
               {{-100, -100, -100, -100}, white, white}};
  for (const Case& c : cases) {
    picture->data().picture.crop = c.crop;
    render::Picture pic = Draw();
    for (auto [x, want] : {std::pair{230, c.at30}, std::pair{370, c.at170}}) {
      SCOPED_TRACE(std::to_string(c.crop[0]) + " " + std::to_string(c.crop[2]) + " at " + std::to_string(x));
      int32_t v = pic.Rgb(x, 250);
      for (int shift : {0, 8, 16}) EXPECT_NEAR((v >> shift) & 255, (want >> shift) & 255, 8) << v;  // JPEG's rounding
    }
  }
}

// Pictures too large to hold at their own size are drawn, read reduced: the slide's picture
// and its thumbnail show each quarter of the picture in its colour, their edges in place.
TEST_F(RenderTest, PicturesTooLargeToHoldAreDrawnReduced) {
  const std::array<uint8_t, 3> red = {220, 30, 30}, blue = {30, 30, 220};
  // Red at the top left and the bottom right, blue in the other quarters; in a two-colour
  // palette picture, one bit a pixel, both halves of a row a whole number of bytes.
  auto paletteRow = [](uint32_t w, uint32_t h) {
    return [w, h](uint32_t y, uint8_t* row) {
      const bool redFirst = y < h / 2;
      std::memset(row, redFirst ? 0x00 : 0xFF, w / 16);
      std::memset(row + w / 16, redFirst ? 0xFF : 0x00, w / 16);
    };
  };
  // The same quarters in a GIF, a byte a pixel.
  auto gifRow = [](uint32_t w, uint32_t h) {
    return [w, h](uint32_t y, uint8_t* row) {
      for (uint32_t x = 0; x < w; ++x) row[x] = (x < w / 2) == (y < h / 2) ? 0 : 1;
    };
  };
  struct Case {
    const char* picture;
    std::vector<uint8_t> bytes;
    int tolerance;
  } cases[] = {
      {"GIF, 20000 x 12000", ppt_test::MakeGif(20000, 12000, gifRow(20000, 12000), false, {red, blue}), 2},
      {"GIF, interlaced, 40000 x 2000", ppt_test::MakeGif(40000, 2000, gifRow(40000, 2000), true, {red, blue}), 2},
      {"PNG, 30000 x 30000", ppt_test::MakePng(30000, 30000, 1, PNG_COLOR_TYPE_PALETTE, paletteRow(30000, 30000), {red, blue}), 2},
      {"PNG, interlaced, 40000 x 2000",
       ppt_test::MakePng(40000, 2000, 1, PNG_COLOR_TYPE_PALETTE, paletteRow(40000, 2000), {red, blue}, true), 2},
      {"JPEG, 24000 x 3000", ppt_test::MakeJpeg(24000, 3000, [&](uint32_t y, uint8_t* rgb) {
         for (uint32_t x = 0; x < 24000; ++x) std::memcpy(rgb + 3 * x, (x < 12000) == (y < 1500) ? red.data() : blue.data(), 3);
       }), 10},
  };
  for (const Case& c : cases) {
    auto picture = slide_->Shapes()->AddPictureFromData(c.bytes, 0, 0, 720, 540);
    for (auto [w, h] : {std::pair{720, 540}, std::pair{136, 102}}) {
      render::Picture pic = Draw(w, h);
      const std::pair<int, int> redAt[] = {{w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 2 - 3, h / 4}, {w / 4, h / 2 - 3}};
      const std::pair<int, int> blueAt[] = {{3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {w / 2 + 2, h / 4}, {w / 4, h / 2 + 2}};
      for (const auto& [spots, want] : {std::pair{&redAt, red}, std::pair{&blueAt, blue}})
        for (auto [x, y] : *spots) {
          SCOPED_TRACE(std::string(c.picture) + " drawn at " + std::to_string(w) + ": (" + std::to_string(x) + ", " +
                       std::to_string(y) + ")");
          const int32_t v = pic.Rgb(x, y);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR((v >> (8 * k)) & 255, want[k], c.tolerance) << std::hex << v;
        }
    }
    picture->Delete();
  }
}

// An EMF with the records presentation programs write is drawn in the slide's picture: a clip
// rectangle, a clip path and a rectangle excluded (each in a saved state that is restored),
// polygons and a polyline of 16 and 32 bits, a rectangle and an ellipse (also in a path),
// brushes, a pen and a text (holding what XML can't hold as it is: "]]>", U+FFFF); the same
// where numbers are written with a decimal comma. A text given as glyph numbers is left out, and
// a damaged picture's font of millions of pixels is drawn no larger than the picture: neither
// stops the program, nor the text of the pictures drawn after.
TEST_F(RenderTest, EmfPicturesAreDrawnWithTheirClipsAndText) {
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  const auto colour = [&](int32_t r, int32_t g, int32_t b) { return u(r | g << 8 | b << 16); };
  // A polygon or polyline: its bounds, its count, its points (16 bits each, two to a value, or 32).
  auto poly = [&](uint32_t type, std::vector<std::array<int16_t, 2>> points) {
    std::vector<uint32_t> r = {type, 0, 0, 96, 72, u(static_cast<int32_t>(points.size()))};
    for (auto [x, y] : points)
      if (type >= 86) r.push_back(u(static_cast<uint16_t>(x) | y << 16));
      else r.insert(r.end(), {u(x), u(y)});
    return r;
  };
  using ppt_test::EmfText;
  std::vector<uint32_t> font = ppt_test::EmfFont(6, -12, u"DejaVu Sans");  // 12 pixels
  const uint32_t noPen = 0x80000008;
  const auto emf = ppt_test::MakeEmf(96, 72, {
      {75, 0, 5},                                                    // no clip region
      {39, 1, 0, colour(200, 30, 30), 0}, {37, 1}, {37, noPen},     // a red brush, no pen
      {33}, {30, 8, 8, 40, 32}, {43, 0, 0, 48, 40}, {34, u(-1)},    // a rectangle, clipped
      {33}, {59}, poly(86, {{56, 4}, {92, 4}, {92, 20}, {56, 20}}), {60}, {67, 5},  // a clip path
      {39, 2, 0, colour(30, 30, 200), 0}, {37, 2}, {42, 52, 0, 96, 40}, {34, u(-1)},  // a blue ellipse in it
      {33}, {29, 66, 30, 82, 38}, {39, 7, 0, colour(230, 200, 20), 0}, {37, 7}, {43, 52, 26, 96, 42}, {34, u(-1)},
      {39, 3, 0, colour(30, 160, 30), 0}, {37, 3}, {40, 2}, poly(3, {{4, 44}, {28, 44}, {28, 68}, {4, 68}}),
      {95, 4, 0, 0, 0, 0, 0x10000, 6, 0, colour(240, 140, 20), 0, 0}, {37, 4},  // an orange pen, 6 wide
      poly(87, {{36, 48}, {92, 48}}), {37, noPen},
      {39, 5, 0, colour(130, 40, 170), 0}, {37, 5}, poly(86, {{36, 54}, {60, 54}, {60, 70}, {36, 70}}),
      {59}, {43, 29, 50, 35, 58}, {42, 29, 60, 35, 70}, {60}, {62, 0, 0, 96, 72},  // a path filled
      font, {37, 6}, {24, colour(20, 20, 120)}, {18, 1}, EmfText(64, 56, u"MM]]>\uFFFF"),
      EmfText(64, 40, u"\x30\x50", 0x10),  // glyph numbers
  });
  EXPECT_EQ(render::PictureProblem(Made(emf)), "");
  slide_->Shapes()->AddPictureFromData(emf, 0, 0, 720, 540);
  const int32_t white = RGB(255, 255, 255);
  struct Spot {
    const char* what;
    double x, y;  // in the picture's pixels, 7.5 to the slide's
    int32_t rgb;
  } spots[] = {{"the rectangle inside its clip", 24, 20, RGB(200, 30, 30)},
               {"the rectangle outside its clip", 4, 4, white},
               {"the rectangle outside its clip, below", 44, 36, white},
               {"the ellipse inside the clip path", 74, 12, RGB(30, 30, 200)},
               {"the ellipse outside the clip path", 60, 22, white},
               {"the rectangle around the rectangle excluded", 56, 34, RGB(230, 200, 20)},
               {"the rectangle excluded", 74, 34, white},
               {"the 32-bit polygon, the clips lifted", 16, 56, RGB(30, 160, 30)},
               {"the polyline", 64, 48, RGB(240, 140, 20)},
               {"the 16-bit polygon", 48, 62, RGB(130, 40, 170)},
               {"the path's rectangle", 32, 54, RGB(130, 40, 170)},
               {"the path's ellipse", 32, 65, RGB(130, 40, 170)},
               {"between them", 32, 59, white}};
  auto inked = [](const render::Picture& p) {  // the text's pixels, in its colour
    int n = 0;
    for (int y = 420; y < 540; ++y)
      for (int x = 480; x < 720; ++x) {
        const int32_t v = p.Rgb(x, y);
        n += std::abs((v & 255) - 20) + std::abs(((v >> 8) & 255) - 20) + std::abs(((v >> 16) & 255) - 120) < 30;
      }
    return n;
  };
  // Also in a locale that writes numbers with a decimal comma (made for the test), as a desktop
  // program takes its user's.
  const std::string locales = Path("locales");
  std::filesystem::create_directories(locales);
  (void)std::system(("localedef -c -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1").c_str());
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_TRUE(setlocale(LC_ALL, locale)) << "localedef (of the locales package) makes it";
    unsetenv("LOCPATH");
    const render::Picture pic = Draw();
    setlocale(LC_ALL, "C");
    for (const Spot& s : spots) {
      SCOPED_TRACE(s.what);
      const int32_t v = pic.Rgb(static_cast<int>(s.x * 7.5), static_cast<int>(s.y * 7.5));
      for (int shift : {0, 8, 16}) EXPECT_NEAR((v >> shift) & 255, (s.rgb >> shift) & 255, 8) << std::hex << v;
    }
    EXPECT_GT(inked(pic), 300);
  }
  // Fonts of millions of pixels: librsvg would abort at the first, FreeType refuse the second
  // and leave the font unusable after.
  for (int32_t height : {2'000'000, 400'000'000}) {
    font[2] = u(-height);
    EXPECT_EQ(render::PictureProblem(Made(ppt_test::MakeEmf(96, 72, {font, {37, 6}, EmfText(0, 60, u"M")}))), "");
  }
  EXPECT_GT(inked(Draw()), 300);
}

// Pictures whose fonts are far too large to draw: each is drawn, and the pictures drawn after it
// keep their text at its size (a font that can't be made would leave the font file unusable for
// every size of it drawn before).
TEST(Pictures, HugeFontsLeaveTheTextOfLaterPicturesDrawn) {
  // Read at `scale` pixels a pixel of its own: 7.5 for a picture of 96 x 72 filling the slide.
  auto draw = [](std::vector<uint8_t> bytes, double scale = 7.5) {
    return render::DecodePicture(Made(std::move(bytes)), [=](int32_t w, int32_t h) {
      return render::PixelSize{std::lround(w * scale), std::lround(h * scale)};
    });
  };
  // Its inked pixels and the rows from the first to the last of them.
  struct Ink {
    int pixels = 0, rows = 0;
  };
  auto ink = [](const render::DecodedPicture& p) {
    Ink n;
    if (!p.surface) return n;
    cairo_surface_t* s = p.surface.get();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) > 128) ++n.pixels, top = std::min(top, y), bottom = y;
    n.rows = std::max(0, bottom - top + 1);
    return n;
  };
  // The groups that `head` opens are closed after the text, an H or `content`.
  auto svg = [](const std::string& head, const std::string& text, const std::string& content = "H") {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="72">)" + head +
                    R"(<text x="8" y="60" font-family="DejaVu Sans" )" + text + ">" + content + "</text>";
    for (size_t at = head.find("<g"); at != std::string::npos; at = head.find("<g", at + 1)) s += "</g>";
    s += "</svg>";
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  // A document of one unit a side: the document's `attributes` (or, after a ">", its first
  // elements) and those of its text.
  auto viewed = [](const std::string& attributes, const std::string& text) {
    const std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="72" viewBox="0 0 1 1" )" + attributes +
                          R"(><text y="1" font-family="DejaVu Sans" )" + text + ">H</text></svg>";
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  auto svgOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  auto emf = [](int32_t height) {
    return ppt_test::MakeEmf(96, 72, {ppt_test::EmfFont(6, height, u"DejaVu Sans"), {37, 6}, {18, 1}, ppt_test::EmfText(8, 40, u"HHHH")});
  };
  // An H of 40 pixels (or of `size`): 0.729 of them high in DejaVu Sans, at 7.5 pixels each.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    double size = 40;
  } normal[] = {{"librsvg's own size", svg("", ""), 12},
                {"an attribute", svg("", R"(font-size="40")")},
                {"a style", svg("", R"(style="fill:#000; font-size : 40px")")},
                {"a style sheet", svg("<style>text { font-size: 40px }</style>", "")},
                {"a style sheet, in a character section", svg("<style><![CDATA[text{font-size:40.0PX!important}]]></style>", "")},
                {"relative sizes, nested", svg(R"(<g font-size="32"><g style="font-size: 50%">)", R"(font-size="2.5em")")},
                {"a style sheet's relative size", svg(R"(<style>g { font-size: 20px } text { font-size: 2em }</style><g>)", "")}};
  auto expectTextDrawn = [&] {
    for (const auto& c : normal) {
      SCOPED_TRACE(c.what);
      EXPECT_NEAR(ink(draw(c.bytes)).rows, 0.729 * c.size * 7.5, 4);
    }
    EXPECT_GT(ink(draw(emf(-12))).pixels, 2000);
  };
  expectTextDrawn();
  // Drawn, and with `text`, its text too (a font too large to make draws nothing).
  const std::string kBlock = "\u2588";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    double scale = 7.5;
    bool text = false;
  } huge[] = {{"EMF, -2147483647", emf(-2147483647)},
              {"EMF, 8000", emf(8000)},
              {"EMF, INT32_MIN", emf(INT32_MIN)},
              {"EMF, INT32_MAX, drawn small", emf(INT32_MAX), 0.1},
              {"SVG, an attribute (librsvg aborts at no more than its own size)", svg("", R"(font-size="2000000")"), 1},
              {"SVG, an attribute of 20000", svg("", R"(font-size="20000")")},
              {"SVG, a style", svg("", R"(style="font-size:2e6px")"), 0.5},
              {"SVG, a style sheet", svg("<style>text { font-size: 1500000pt }</style>", ""), 1},
              {"SVG, a style sheet, in a character section", svg("<style><![CDATA[ text {font-size:1500000px !important} ]]></style>", ""), 1},
              // Sizes relative to the parent's, at the slide's size: a full block, which inks the
              // picture from its origin on at any size (where an H's stem lies beyond it).
              {"SVG, em", svg("", R"(font-size="30000em")", kBlock), 7.5, true},
              {"SVG, ex", svg("", R"(style="font-size: 60000ex")", kBlock), 7.5, true},
              {"SVG, %", svg("", R"(font-size="3000000%")", kBlock), 7.5, true},
              {"SVG, em, nested", svg(R"(<g font-size="400"><g font-size="100em">)", R"(font-size="100em")", kBlock), 7.5, true},
              {"SVG, larger, nested", svg(R"(<g font-size="580"><g font-size="larger"><g font-size="larger"><g font-size="larger"><g font-size="larger">)",
                                        R"(style="font-size:larger")", kBlock), 7.5, true},
              {"SVG, a style sheet's em, nested", svg(R"(<style>g { font-size: 1000em }</style><g><g>)", "", kBlock), 7.5, true},
              // Units of hundreds of pixels and more at the slide's size, where librsvg's own
              // size, 16, is far too large: text of no size given, and sizes that can't be
              // read, which take it, beside a size brought down.
              {"SVG, librsvg's own size", svgOf(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0.0000001 50">)"
                                                R"(<text y="30" font-family="DejaVu Sans">H</text></svg>)")},
              {"SVG, a size of no known unit", viewed(R"(font-size="3zz")", R"(font-size="1e9")")},
              {"SVG, a style sheet's size of no known unit", viewed(R"(><style>text{font-size:12qq !important}</style)", R"(font-size="1e9")")}};
  for (const auto& c : huge) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render::PictureProblem(Made(c.bytes)), "");
    const render::DecodedPicture pic = draw(c.bytes, c.scale);
    EXPECT_TRUE(pic.surface);
    if (c.text) {
      EXPECT_GT(ink(pic).pixels, 1000);
    }
    expectTextDrawn();
  }
}

// A BMP of `width` pixels with a 40-byte header: `height` negative for rows top down.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'B', 'M'};
  auto put = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  const uint32_t at = 54 + 4 * static_cast<uint32_t>(palette.size());
  put(at + static_cast<uint32_t>(data.size()), 4), put(0, 4), put(at, 4);
  put(40, 4), put(static_cast<uint32_t>(width), 4), put(static_cast<uint32_t>(height), 4), put(1, 2), put(bits, 2), put(compression, 4);
  put(static_cast<uint32_t>(data.size()), 4), put(2835, 4), put(2835, 4), put(static_cast<uint32_t>(palette.size()), 4), put(0, 4);
  for (uint32_t c : palette) put(c, 4);  // blue, green, red, 0
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// BMPs of each layout are read pixel for pixel: rows bottom up or top down, a palette of 2 or
// 16 colours, run-length coded, 5 bits a channel. Each is 2 x 2: red, blue over blue, red.
TEST(Pictures, BmpsOfEveryLayoutAreRead) {
  auto bmp = [](int32_t height, uint16_t bits, uint32_t compression, std::vector<uint32_t> palette, std::vector<uint8_t> data) {
    return Bmp(2, height, bits, compression, std::move(palette), std::move(data));
  };
  const uint32_t red = 0xDC1E1E, blue = 0x1E1EDC;
  std::vector<uint32_t> sixteen(16, 0);
  sixteen[1] = red, sixteen[2] = blue;
  struct Case {
    const char* layout;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"1 bit, bottom up", bmp(2, 1, 0, {red, blue}, {0x80, 0, 0, 0, 0x40, 0, 0, 0})},
      {"4 bits, top down", bmp(-2, 4, 0, sixteen, {0x12, 0, 0, 0, 0x21, 0, 0, 0})},
      {"8 bits, run-length coded", bmp(2, 8, 1, {0, red, blue}, {1, 2, 1, 1, 0, 0, 1, 1, 1, 2, 0, 1})},
      {"4 bits, run-length coded", bmp(2, 4, 2, sixteen, {2, 0x21, 0, 0, 2, 0x12, 0, 1})},
      {"16 bits", bmp(2, 16, 0, {}, {0x7B, 0x0C, 0x63, 0x6C, 0x63, 0x6C, 0x7B, 0x0C})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const auto bytes = Made(c.bytes);
    render::DecodedPicture pic = render::DecodePicture(bytes);
    ASSERT_TRUE(pic.surface) << render::PictureProblem(bytes);
    EXPECT_EQ(render::PictureProblem(bytes), "");
    cairo_surface_t* s = pic.surface.get();
    ASSERT_EQ(cairo_image_surface_get_width(s), 2);
    const uint8_t* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint32_t want[2][2] = {{red, blue}, {blue, red}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        uint32_t p;
        std::memcpy(&p, d + y * stride + 4 * x, 4);
        // 5 bits a channel: 0xDC comes back as 0xDE, 0x1E as 0x19.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((p >> (8 * k)) & 255, (want[y][x] >> (8 * k)) & 255, 7) << x << "," << y;
      }
  }
}

// TIFFs in tiles or strips of every shape and in the common layouts of their samples are read,
// each tile once, whatever their shape: a small one pixel for pixel (grey, palette, RGB, alpha,
// 1 to 16 bits, planes side by side or separate), its rows stored from the top or the bottom (and
// its columns from the right); a large one reduced, its top left quarter in its place, though a
// row of its tiles is too large to hold (tall tiles, a wide tile read in parts). A tile or strip
// whose data is damaged or cut short, or one too large to decode, is noted.
TEST(Pictures, TiffsInTilesOfEveryShapeAreRead) {
  // A small picture's pixels: a different colour at each spot (alpha too, with 4 samples).
  auto small = [](uint32_t x, uint32_t y, uint8_t* px) {
    px[0] = static_cast<uint8_t>(x * 37 + y * 11), px[1] = static_cast<uint8_t>(x * 5 + y * 29);
    px[2] = static_cast<uint8_t>((x ^ y) * 9), px[3] = static_cast<uint8_t>(128 + x + y);
  };
  // The palette of a picture of `bits` a pixel: entry i red i x 255 / the last entry, green the
  // opposite, blue 97 i, in 16-bit entries.
  auto palette = [](uint16_t bits) {
    const uint32_t n = 1u << bits;
    std::vector<uint16_t> map(3 * n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t r = i * 255 / (n - 1);
      map[i] = static_cast<uint16_t>(r * 257), map[n + i] = static_cast<uint16_t>((255 - r) * 257);
      map[2 * n + i] = static_cast<uint16_t>(i * 97 % 256 * 257);
    }
    return map;
  };
  // A small picture's pixel `px` as a layout stores it in `out`: grey levels and palette entries
  // from its first channel, RGB from the first three, the alpha from the fourth; samples of
  // fewer than 8 bits keep the top bits, 16-bit ones get a low byte that rounds away; min-is-white
  // stores grey the other way up, associated alpha the colours premultiplied. It gives the pixel
  // it comes back as: alpha, red, green, blue, the colours not yet premultiplied when the alpha
  // is not associated.
  auto store = [&](const ppt_test::TiffLayout& t, const uint8_t* px, uint8_t* out) {
    const bool rgb = t.photometric == PHOTOMETRIC_RGB || (t.photometric < 0 && t.samples >= 3);
    const uint32_t channels = rgb ? 3 : 1, most = t.bits == 16 ? 65535 : (1u << t.bits) - 1;
    const uint32_t a = t.samples > channels ? px[3] : 255;
    auto put = [&](uint32_t k, uint32_t v) {
      if (t.bits != 16) return void(out[k] = static_cast<uint8_t>(v));
      const auto v16 = static_cast<uint16_t>(v);
      std::memcpy(out + 2 * k, &v16, 2);
    };
    auto sample = [&](uint32_t level) {
      return t.bits == 16 ? level * 257 + 100 - (level < 128 ? 0 : 200) : level >> (8 - t.bits);
    };
    std::array<uint32_t, 4> want{a, 0, 0, 0};
    for (uint32_t k = 0; k < channels; ++k) {
      const uint32_t c = a < 255 && t.alpha == 1 ? (px[k] * a + 127) / 255 : px[k], v = sample(c);
      put(k, t.photometric == PHOTOMETRIC_MINISWHITE ? most - v : v);
      want[1 + k] = t.bits == 16 ? c : v * 255 / most;
    }
    if (t.photometric == PHOTOMETRIC_PALETTE) {
      const uint32_t v = sample(px[0]);
      for (int k = 0; k < 3; ++k) want[1 + static_cast<size_t>(k)] = t.colormap[static_cast<size_t>(k) * (most + 1) + v] >> 8;
    } else if (!rgb) {
      want[2] = want[3] = want[1];
    }
    if (a < 255 || t.samples > channels) put(channels, sample(a));
    return want;
  };
  // A large one's: grey 200 in its top left quarter, 40 elsewhere.
  auto large = [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) -> uint8_t { return x < w / 2 && y < h / 2 ? 200 : 40; };
  auto damage = [](uint32_t tile) {
    return [tile](uint32_t i, std::vector<uint8_t>& data) {
      if (i == tile) std::fill(data.begin() + static_cast<std::ptrdiff_t>(data.size() / 3), data.end(), uint8_t{0xFF});
    };
  };
  auto cut = [](uint32_t tile) {
    return [tile](uint32_t i, std::vector<uint8_t>& data) {
      if (i == tile) data.resize(data.size() / 2);
    };
  };
  using Layout = ppt_test::TiffLayout;
  struct Case {
    const char* layout;
    Layout tiff;  // width, height, tile width (0: strips), tile height, samples, orientation, deflate...
    std::function<void(uint32_t, std::vector<uint8_t>&)> change = {};
    std::string note = "";  // empty when it is drawn
  } cases[] = {
      {"square tiles", {40, 24, 16, 16, 3, 1, true}},
      {"tall tiles", {40, 24, 16, 48, 3, 1}},
      {"wide tiles", {40, 24, 48, 16, 3, 1, true}},
      {"a tile larger than the picture", {40, 24, 64, 64, 4, 1}},
      {"square tiles stored from the bottom", {40, 24, 16, 16, 3, 4}},
      {"square tiles stored from the bottom right", {40, 24, 16, 16, 4, 3}},
      {"strips of 5 rows stored from the bottom", {40, 24, 0, 5, 3, 4}},
      {"16-bit RGB in strips of 3 rows", {.width = 13, .height = 7, .tileHeight = 3, .bits = 16}},
      {"16-bit grey and alpha in tiles", {.width = 40, .height = 24, .tileWidth = 16, .tileHeight = 16, .samples = 2, .bits = 16}},
      {"8-bit grey and alpha in strips", {.width = 40, .height = 24, .tileHeight = 7, .samples = 2, .deflate = true}},
      {"16-bit grey, min-is-white, from the bottom right",
       {.width = 13, .height = 7, .tileHeight = 2, .samples = 1, .orientation = 3, .bits = 16, .photometric = PHOTOMETRIC_MINISWHITE}},
      {"1-bit grey, min-is-white", {.width = 13, .height = 9, .tileHeight = 5, .samples = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE}},
      {"2-bit grey stored from the bottom right", {.width = 13, .height = 9, .tileHeight = 4, .samples = 1, .orientation = 3, .bits = 2}},
      {"4-bit palette in tiles",
       {.width = 40, .height = 24, .tileWidth = 16, .tileHeight = 16, .samples = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE,
        .colormap = palette(4)}},
      {"8-bit palette in strips",
       {.width = 40, .height = 24, .tileHeight = 7, .samples = 1, .deflate = true, .photometric = PHOTOMETRIC_PALETTE, .colormap = palette(8)}},
      {"RGB in separate planes, in strips", {.width = 40, .height = 24, .tileHeight = 5, .deflate = true, .separate = true}},
      {"RGB and associated alpha in separate planes, in tiles",
       {.width = 40, .height = 24, .tileWidth = 16, .tileHeight = 16, .samples = 4, .separate = true, .alpha = 1}},
      {"16-bit RGB and associated alpha", {.width = 13, .height = 7, .tileHeight = 4, .samples = 4, .bits = 16, .alpha = 1}},
      {"tall tiles, 4096 x 8192", {4096, 8192, 16, 8192, 1, 1, true}},
      {"tall tiles stored from the bottom right, 4096 x 8192", {4096, 8192, 32, 8192, 1, 3, true}},
      {"one wide tile read in parts, 8192 x 4096", {8192, 4096, 8192, 4096, 1, 1, true}},
      {"strips of 1000 rows stored from the bottom, 4096 x 8192", {4096, 8192, 0, 1000, 1, 4, true}},
      {"a tile damaged", {40, 24, 16, 16, 3, 1, true}, damage(4), "it is a TIFF of 40 x 24 pixels whose data is damaged or cut short"},
      {"a tile cut short", {40, 24, 16, 16, 3, 1}, cut(5), "it is a TIFF of 40 x 24 pixels whose data is damaged or cut short"},
      {"a strip damaged", {40, 24, 0, 5, 3, 1, true}, damage(3), "it is a TIFF of 40 x 24 pixels whose data is damaged or cut short"},
      {"a plane's strip cut short", {.width = 40, .height = 24, .tileHeight = 5, .separate = true}, cut(12),
       "it is a TIFF of 40 x 24 pixels whose data is damaged or cut short"},
      {"a tall tile cut short", {4096, 8192, 16, 8192, 1, 1}, cut(200),
       "it is a TIFF of 4096 x 8192 pixels whose data is damaged or cut short"},
      {"a tile too large to decode", {64, 64, 8192, 8208, 1, 1}, [](uint32_t, std::vector<uint8_t>& data) { data.resize(1); },
       "it is a TIFF of 64 x 64 pixels in tiles of 8192 x 8208 pixels, too large to read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const uint32_t w = c.tiff.width, h = c.tiff.height;
    const bool flipH = c.tiff.orientation == 3, flipV = c.tiff.orientation >= 3, whole = w * h <= 4096 * 4096;
    // The pixel stored at (x, y) of the file is (x, y) of the picture, flipped as it is stored.
    const auto bytes = Made(ppt_test::MakeTiff(c.tiff, [&](uint32_t x, uint32_t y, uint8_t* px) {
      if (flipH) x = w - 1 - x;
      if (flipV) y = h - 1 - y;
      uint8_t v[4] = {large(x, y, w, h)};
      if (!whole) return std::memcpy(px, v, c.tiff.samples), void();
      small(x, y, v);
      store(c.tiff, v, px);
    }, c.change));
    EXPECT_EQ(render::PictureProblem(bytes), c.note);
    render::DecodedPicture pic = render::DecodePicture(bytes);
    ASSERT_EQ(pic.surface != nullptr, c.note.empty());
    if (!pic.surface) continue;
    cairo_surface_t* s = pic.surface.get();
    const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    const uint8_t* d = cairo_image_surface_get_data(s);
    auto at = [&](int x, int y) {
      uint32_t p;
      std::memcpy(&p, d + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
      return p;  // A, R, G, B from the top byte down
    };
    if (whole) {
      ASSERT_EQ(sw, static_cast<int>(w));
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t px[4], samples[8];
          small(x, y, px);
          const std::array<uint32_t, 4> want = store(c.tiff, px, samples);
          const uint32_t a = want[0], got = at(static_cast<int>(x), static_cast<int>(y));
          const bool premultiply = a < 255 && c.tiff.alpha != 1;
          ASSERT_EQ(got >> 24, a) << x << "," << y;
          for (int k = 0; k < 3; ++k) {  // premultiplied by the alpha, rounded either way
            const uint32_t colour = want[static_cast<size_t>(k) + 1];
            ASSERT_NEAR((got >> (16 - 8 * k)) & 255, premultiply ? (colour * a + 127) / 255 : colour, premultiply ? 1 : 0)
                << x << "," << y << " " << k;
          }
        }
      continue;
    }
    // Reduced: each quarter's colour, and the top left quarter's edges in place.
    ASSERT_LT(sw, static_cast<int>(w));
    const std::pair<int, int> light[] = {{sw / 4, sh / 4}, {sw / 2 - 3, sh / 4}, {sw / 4, sh / 2 - 3}};
    const std::pair<int, int> dark[] = {{3 * sw / 4, sh / 4}, {sw / 4, 3 * sh / 4}, {3 * sw / 4, 3 * sh / 4}, {sw / 2 + 2, sh / 4},
                                        {sw / 4, sh / 2 + 2}};
    for (auto [x, y] : light) EXPECT_EQ(at(x, y), 0xFFC8C8C8u) << x << "," << y;
    for (auto [x, y] : dark) EXPECT_EQ(at(x, y), 0xFF282828u) << x << "," << y;
  }
}

// A large picture that opening a deck checks (reading it through) is drawn from what the check
// read, not decoded again: the draw finds the check's read, larger than a draw of its own.
TEST(Pictures, ALargePictureCheckedIsDrawnFromTheCheck) {
  auto grey = [](uint32_t y, uint8_t* row) { std::memset(row, static_cast<int>(y % 256), 8192); };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"TIFF", ppt_test::MakeTiff({4096, 8192, 16, 8192, 1, 1, true},
                                           [](uint32_t x, uint32_t, uint8_t* px) { px[0] = static_cast<uint8_t>(x); })},
               {"PNG", ppt_test::MakePng(8192, 4096, 8, PNG_COLOR_TYPE_GRAY, grey)},
               {"JPEG", ppt_test::MakeJpeg(8192, 4096, [](uint32_t y, uint8_t* rgb) { std::memset(rgb, static_cast<int>(y % 256), 3 * 8192); })}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = Made(c.bytes);
    ASSERT_EQ(render::PictureProblem(bytes), "");
    const render::DecodedPicture pic = render::DecodePicture(bytes, [](int32_t, int32_t) { return render::PixelSize{100, 50}; });
    ASSERT_TRUE(pic.surface);
    EXPECT_EQ(cairo_image_surface_get_width(pic.surface.get()), 1024);
    EXPECT_EQ(cairo_image_surface_get_height(pic.surface.get()), 1024);
  }
}

// The PNG or JPEG with the byte `offset` bytes into its first segment of `marker` (a JPEG's) set
// to `value`.
std::vector<uint8_t> WithSegmentByte(std::vector<uint8_t> jpeg, uint8_t marker, size_t offset, uint8_t value) {
  for (size_t at = 2; at + 4 <= jpeg.size(); at += 2 + ((size_t{jpeg[at + 2]} << 8) | jpeg[at + 3])) {
    if (jpeg[at + 1] != marker) continue;
    jpeg[at + offset] = value;
    break;
  }
  return jpeg;
}

// PNGs and JPEGs whose chunks or header read but whose data can't be decoded are found by their
// check, which reads them through, and noted by a draw that finds them so (of bytes never
// checked). libjpeg's errors are damage, and data that ends early cuts a JPEG short; stray bytes,
// which libjpeg only warns of, leave it drawn.
TEST(Pictures, PngsAndJpegsWhoseDataCantBeDecodedAreFoundByTheirCheck) {
  auto colours = [](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < 64; ++x) rgb[3 * x] = static_cast<uint8_t>(4 * x), rgb[3 * x + 1] = static_cast<uint8_t>(5 * y), rgb[3 * x + 2] = static_cast<uint8_t>(x ^ y);
  };
  const std::vector<uint8_t> png = ppt_test::MakePng(64, 48, 8, PNG_COLOR_TYPE_RGB, colours);
  const std::vector<uint8_t> jpeg = ppt_test::MakeJpeg(64, 48, colours);
  // The PNG's rows, filtered, with the first row's filter changed to `filter`.
  auto filtered = [&](uint8_t filter) {
    return ppt_test::WithImageData(png, [&](std::vector<uint8_t>& zlib) {
      std::vector<uint8_t> rows(48 * (1 + 64 * 3));
      uLongf size = rows.size(), packed = compressBound(size);
      ASSERT_EQ(uncompress(rows.data(), &size, zlib.data(), zlib.size()), Z_OK);
      rows[0] = filter;
      zlib.assign(packed, 0);
      ASSERT_EQ(compress(zlib.data(), &packed, rows.data(), size), Z_OK);
      zlib.resize(packed);
    });
  };
  std::vector<uint8_t> stray = jpeg, cut = jpeg, unended = jpeg;
  stray.insert(stray.end() - 2, {0x12, 0x34});
  cut.resize(cut.size() * 3 / 4);
  unended.resize(unended.size() - 2);  // its end marker
  const std::string pngDamaged = "it is a PNG of 64 x 48 pixels whose data is damaged or cut short",
                    jpegDamaged = "it is a JPEG of 64 x 48 pixels whose data is damaged";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string note;
  } cases[] = {
      {"PNG, a row's filter unknown", filtered(9), pngDamaged},
      {"PNG, its zlib header damaged", ppt_test::WithImageData(png, [](std::vector<uint8_t>& zlib) { zlib[0] ^= 1; }), pngDamaged},
      {"PNG, its zlib stream cut short", ppt_test::WithImageData(png, [](std::vector<uint8_t>& zlib) { zlib.resize(zlib.size() / 2); }), pngDamaged},
      {"PNG, its rows' filters as they should be", filtered(0), ""},
      // The first component's quantisation table (SOF0 at 12), the first component's Huffman
      // tables (SOS at 6): tables 3, never defined.
      {"JPEG, a quantisation table that isn't there", WithSegmentByte(jpeg, 0xC0, 12, 3), jpegDamaged},
      {"JPEG, a Huffman table that isn't there", WithSegmentByte(jpeg, 0xDA, 6, 0x33), jpegDamaged},
      {"JPEG, cut short", cut, "it is a JPEG of 64 x 48 pixels whose data is cut short"},
      {"JPEG, stray bytes before its end", stray, ""},
      {"JPEG, every row there but its end marker missing", unended, ""},
  };
  auto shown = [](int32_t, int32_t) { return render::PixelSize{640, 480}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render::PictureProblem(Made(c.bytes)), c.note);
    const render::DecodedPicture drawn = render::DecodePicture(Made(c.bytes), shown);
    EXPECT_EQ(drawn.problem, c.note);
    EXPECT_EQ(drawn.surface != nullptr, c.note.empty());
  }
}

// A read of pictures no longer wanted (SetDecodingStopHook) is given up as soon as it begins,
// in each reader, neither noted nor taken for the picture's verdict: once pictures are wanted
// again, the same bytes are checked and drawn.
TEST(Pictures, AReadOfPicturesNoLongerWantedIsGivenUpAndNotKept) {
  auto rgb = [](uint32_t y, uint8_t* row) { std::memset(row, static_cast<int>(y), 3 * 96); };
  auto grey = [](uint32_t x, uint32_t y, uint8_t* px) { px[0] = static_cast<uint8_t>(x + y); };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"PNG", ppt_test::MakePng(96, 64, 8, PNG_COLOR_TYPE_RGB, rgb)},
      {"JPEG", ppt_test::MakeJpeg(96, 64, rgb)},
      {"JPEG, progressive", ppt_test::MakeJpeg(96, 64, rgb, true)},
      {"GIF", ppt_test::MakeGif(96, 64, [](uint32_t y, uint8_t* row) { std::memset(row, static_cast<int>(y), 96); })},
      {"BMP", Bmp(96, 64, 24, 0, {}, std::vector<uint8_t>(96 * 3 * 64, 0x80))},
      {"TIFF, in strips", ppt_test::MakeTiff({96, 64, 0, 16, 1}, grey)},
      {"TIFF, in tiles", ppt_test::MakeTiff({96, 64, 32, 32, 1}, grey)},
      {"TIFF, read in RGBA", ppt_test::MakeTiff({96, 64, 0, 16, 4, 1, false, false, 8, PHOTOMETRIC_SEPARATED}, grey)},
  };
  auto shown = [](int32_t, int32_t) { return render::PixelSize{96, 64}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = Made(c.bytes);
    render::SetDecodingStopHook([] { return true; });
    const render::DecodedPicture stopped = render::DecodePicture(bytes, shown);
    EXPECT_FALSE(stopped.surface);
    EXPECT_EQ(stopped.problem, "");
    EXPECT_EQ(render::PictureProblem(bytes), "");
    render::SetDecodingStopHook({});
    EXPECT_EQ(render::PictureProblem(bytes), "");
    EXPECT_TRUE(render::DecodePicture(bytes, shown).surface);
  }
}

// Opening a deck reads each of its pictures once, side by side, at the largest size the deck
// draws it at; the slides' pictures, their thumbnails and the copies the background test draws
// all take that read. A picture held twice (two parts of the same content) is read once.
TEST(Pictures, EachPictureOfADeckIsReadOnceForAllItsDraws) {
  const std::vector<uint8_t> jpeg = ppt_test::MakeJpeg(2400, 1800, ppt_test::PhotoRows(2400, 1800, 0));
  const std::vector<std::vector<uint8_t>> photos = {
      jpeg, ppt_test::MakePng(2000, 1500, 8, PNG_COLOR_TYPE_RGB, ppt_test::PhotoRows(2000, 1500, 1)),
      ppt_test::MakeGif(1600, 1200, [](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < 1600; ++x) row[x] = static_cast<uint8_t>((x / 7 + y / 5) % 256);
      }),
      jpeg};
  const std::string deck = (std::filesystem::temp_directory_path() / "ppt-read-once.pptx").string();
  bench::WritePhotoDeck(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx", photos, deck);
  render::read::ForgetChecks();
  const int64_t before = render::read::Reads();
  auto pres = Application::Running()->Presentations()->Open(deck, true, false, false);
  std::filesystem::remove(deck);
  EXPECT_TRUE(pres->Notes().empty());
  auto slides = pres->Slides();
  ASSERT_EQ(slides->Count(), 4);
  for (int32_t i = 1; i <= 4; ++i) {
    for (auto [w, h] : {std::pair{720, 540}, {576, 432}, {432, 324}, {288, 216}, {136, 102}}) render::Draw(*slides->Item(i), w, h);
    slides->Item(i)->Copy();
    auto copy = slides->Paste(i)->Item(1);
    render::Draw(*copy, 720, 540);
    copy->Delete();
  }
  EXPECT_EQ(render::read::Reads() - before, 3);
  Application::ResetRunning();
}

// A conversion draws each slide in passes over the deck (the slide pictures, the thumbnails,
// the background test's copies): at 120 pictures, more than the reads kept past their deck may
// hold, each picture is still read once, by the check when the deck opens, and the restore's
// re-opening of the deck reads none; the window's next conversion of the restored deck reads each
// once again (unless a read of it is still held), side by side as it starts, none as it draws.
TEST(Pictures, EveryPassOfA120PictureDeckTakesTheOneReadOfEachPicture) {
  std::vector<std::vector<uint8_t>> photos;
  for (uint32_t n = 0; n < 120; ++n) photos.push_back(ppt_test::MakeJpeg(800, 600, ppt_test::PhotoRows(800, 600, n)));
  const std::string deck = (std::filesystem::temp_directory_path() / "ppt-read-once-120.pptx").string();
  bench::WritePhotoDeck(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx", photos, deck);
  photos.clear();
  render::read::ForgetChecks();
  const auto draw = [](Presentation& pres) {
    auto slides = pres.Slides();
    ASSERT_EQ(slides->Count(), 120);
    for (auto [w, h] : {std::pair{720, 540}, {136, 102}, {576, 432}, {288, 216}})
      for (int32_t i = 1; i <= 120; ++i) render::Draw(*slides->Item(i), w, h);
    for (int32_t i = 1; i <= 120; ++i) {
      slides->Item(i)->Copy();
      auto copy = slides->Paste(i)->Item(1);
      render::Draw(*copy, 720, 540);
      copy->Delete();
    }
  };
  int64_t before = render::read::Reads();
  auto pres = Application::Running()->Presentations()->Open(deck, true, false, false);
  EXPECT_EQ(render::read::Reads() - before, 120);
  draw(*pres);
  pres->Close();
  pres = Application::Running()->Presentations()->Open(deck, true, false, false, true);
  EXPECT_EQ(render::read::Reads() - before, 120) << "read as the deck opens, none as it is drawn or restored";
  // The next conversion: all but the last slide's picture, which the clipboard still holds.
  before = render::read::Reads();
  pres->CheckDeferredPictures();
  const int64_t started = render::read::Reads() - before;
  EXPECT_GE(started, 119);
  EXPECT_LE(started, 120);
  draw(*pres);
  EXPECT_EQ(render::read::Reads() - before, started) << "read as the conversion starts, none as it draws";
  pres->Close();
  std::filesystem::remove(deck);
  Application::ResetRunning();
}

// A conversion tells the renderer when it has made a slide's last picture: the read planned for
// a picture is let go once every slide that shows it is done, so that what the reads hold falls
// as the slides are done, nothing kept but each picture's one read at its footprint, and each
// picture still read once (one that the first and the last slide show stays until the last).
TEST(Pictures, AConversionLetsGoOfEachReadAfterTheLastSlideThatShowsIt) {
  std::vector<std::vector<uint8_t>> photos;
  for (uint32_t n = 0; n < 119; ++n) photos.push_back(ppt_test::MakeJpeg(800, 600, ppt_test::PhotoRows(800, 600, n)));
  photos.push_back(photos.front());
  const std::string deck = (std::filesystem::temp_directory_path() / "ppt-let-go-120.pptx").string();
  bench::WritePhotoDeck(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/basic.pptx", photos, deck);
  photos.clear();
  render::read::ForgetChecks();
  const int64_t before = render::read::Reads();
  auto pres = Application::Running()->Presentations()->Open(deck, true, false, false);
  std::filesystem::remove(deck);
  auto slides = pres->Slides();
  ASSERT_EQ(slides->Count(), 120);
  // Each picture's read on the grid of its frame over the whole 720 x 540 slide, its opaque
  // pixels kept in 3 bytes each.
  constexpr int64_t kOne = int64_t{720} * 540 * 3;
  EXPECT_EQ(render::read::KeptBytes(), 119 * kOne);
  // The background test's copies, then each slide's thumbnail, its last picture.
  for (int32_t i = 1; i <= 120; ++i) {
    slides->Item(i)->Copy();
    auto copy = slides->Paste(i)->Item(1);
    render::Draw(*copy, 720, 540);
    copy->Delete();
  }
  for (int32_t i = 1; i <= 120; ++i) {
    render::Draw(*slides->Item(i), 136, 102);
    render::DoneDrawing(*slides->Item(i));
    EXPECT_EQ(render::read::KeptBytes(), (i < 120 ? 120 - i : 0) * kOne) << "after slide " << i;
  }
  EXPECT_EQ(render::read::KeptBytesPeak(), 119 * kOne);
  EXPECT_EQ(render::read::Reads() - before, 119);
  pres->Close();
  Application::ResetRunning();
}

// A picture whose reader gives fewer pixels than a draw asks (an interlaced PNG or a TIFF in
// tall tiles, whose every row is summed at once; one wider than a picture in memory may be),
// drawn large again and again, in thumbnails and again large: its one read serves every draw.
TEST(Pictures, APictureReadAsLargeAsItsReaderGivesIsReadOnce) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    render::PixelSize large;
  } cases[] = {
      {"PNG, interlaced", ppt_test::MakePng(4500, 4000, 8, PNG_COLOR_TYPE_GRAY,
                                            [](uint32_t y, uint8_t* row) {
                                              for (uint32_t x = 0; x < 4500; ++x) row[x] = static_cast<uint8_t>(x / 3 + y);
                                            }, {}, true),
       {2250, 2000}},
      {"TIFF, in tiles of 256 x 8192", ppt_test::MakeLargeGreyTiff(8192, 8192, 256, 8192), {3000, 3000}},
      {"TIFF, 65535 x 1024", ppt_test::MakeLargeGreyTiff(65535, 1024, 0, 1024), {65535, 1024}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = ppt::detail::MediaPart::Of(c.bytes);
    const int64_t before = render::read::Reads();
    const render::PixelSize smaller{c.large.width * 3 / 5, c.large.height * 3 / 5};
    for (const render::PixelSize& size : {c.large, smaller, render::PixelSize{136, 102}, c.large}) {
      const render::DecodedPicture pic = render::DecodePicture(bytes, [&](int32_t, int32_t) { return size; });
      ASSERT_TRUE(pic.surface);
      // Of the picture's shape, as it is shown in its shape.
      const double shape = static_cast<double>(cairo_image_surface_get_width(pic.surface.get())) / cairo_image_surface_get_height(pic.surface.get());
      EXPECT_NEAR(shape, static_cast<double>(pic.width) / pic.height, shape / 100);
    }
    EXPECT_EQ(render::read::Reads() - before, 1);
  }
}

// A picture read at the size it is drawn (a JPEG by its own scaling, then filtered; a PNG
// filtered row by row) draws as it does read whole and scaled by Cairo as it is painted, over the
// whole slide and cropped: no blur, no shift.
TEST(Pictures, PicturesReadAtTheirDrawnSizeDrawAsWhenReadWhole) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::array<float, 4> crop;
    bool jpeg;
  } cases[] = {
      {"JPEG, 4000 x 3000", ppt_test::MakeJpeg(4000, 3000, ppt_test::PhotoRows(4000, 3000, 2)), {}, true},
      {"JPEG, 3200 x 2400, cropped", ppt_test::MakeJpeg(3200, 2400, ppt_test::PhotoRows(3200, 2400, 4)), {0.1f, 0.2f, 0.15f, 0.05f}, true},
      {"PNG, 3000 x 2250", ppt_test::MakePng(3000, 2250, 8, PNG_COLOR_TYPE_RGB, ppt_test::PhotoRows(3000, 2250, 3)), {}, false},
      {"PNG, 1500 x 1125", ppt_test::MakePng(1500, 1125, 8, PNG_COLOR_TYPE_RGB, ppt_test::PhotoRows(1500, 1125, 5)), {}, false},
      {"PNG, 3200 x 2400, cropped", ppt_test::MakePng(3200, 2400, 8, PNG_COLOR_TYPE_RGB, ppt_test::PhotoRows(3200, 2400, 4)),
       {0.1f, 0.2f, 0.15f, 0.05f}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    render::read::ForgetChecks();
    auto pres = Application::Running()->Presentations()->Add();
    auto slide = pres->Slides()->Add(1, ppLayoutBlank);
    auto shape = slide->Shapes()->AddPictureFromData(c.bytes, 0, 0, 720, 540);
    shape->data().picture.crop = c.crop;
    const auto& bytes = shape->data().picture.data;
    render::PlanPictures(*pres);
    ASSERT_EQ(render::PictureProblem(bytes), "");
    const render::Picture drawn = render::Draw(*slide, 720, 540);
    // As a picture was drawn when read whole: its own pixels painted by Cairo, scaled over the
    // frame, the crop's part shown.
    const render::DecodedPicture whole = render::DecodePicture(bytes);
    ASSERT_TRUE(whole.surface);
    render::Picture painted;
    painted.width = 720, painted.height = 540, painted.stride = 720 * 4;
    painted.pixels.resize(720 * 540 * 4);
    cairo_surface_t* out = cairo_image_surface_create_for_data(painted.pixels.data(), CAIRO_FORMAT_RGB24, 720, 540, 720 * 4);
    cairo_t* cr = cairo_create(out);
    const double iw = whole.width, ih = whole.height;
    const double sw = (1 - c.crop[0] - c.crop[2]) * iw, sh = (1 - c.crop[1] - c.crop[3]) * ih;
    cairo_scale(cr, 720 / sw, 540 / sh);
    cairo_set_source_surface(cr, whole.surface.get(), -c.crop[0] * iw, -c.crop[1] * ih);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(out);
    double sum = 0;
    for (int y = 0; y < 540; ++y)
      for (int x = 0; x < 720; ++x)
        for (int k = 0; k < 24; k += 8) {
          const double d = ((drawn.Rgb(x, y) >> k) & 255) - ((painted.Rgb(x, y) >> k) & 255);
          sum += d * d;
        }
    // A JPEG's own scaling sums its blocks' frequencies, not its pixels: a little apart on
    // these sharp stripes and rings (a filter twice as wide, which blurs them, is 5 apart).
    EXPECT_LT(std::sqrt(sum / (720.0 * 540 * 3)), c.jpeg ? 4.0 : 1.0);
  }
  Application::ResetRunning();
}

// A picture reduced onto a slide is as sharp as an exact area reduction of its own pixels onto
// the slide's pixels, wherever its frame lies (whole, quarter and half points), planned as a
// deck opening plans it or drawn unplanned, as a PNG and as a JPEG: each slide pixel the average
// of the picture over it, an edge pixel laid over the white slide as much as the frame covers it.
TEST(Pictures, PicturesReducedOntoASlideAreAsSharpAsAnExactAreaReduction) {
  const std::vector<uint8_t> png = ppt_test::MakePng(1200, 900, 8, PNG_COLOR_TYPE_RGB, ppt_test::PhotoRows(1200, 900, 6));
  const std::vector<uint8_t> jpeg = ppt_test::MakeJpeg(1600, 1200, ppt_test::PhotoRows(1600, 1200, 7));
  const std::vector<uint8_t> big = ppt_test::MakeJpeg(4000, 3000, ppt_test::PhotoRows(4000, 3000, 8));
  const struct {
    const char* what;
    const std::vector<uint8_t>& bytes;
    float left, top, width, height;
    bool planned;
    double rms;  // at most, against the exact reduction
  } cases[] = {
      {"PNG at whole points", png, 100, 50, 400, 300, true, 0.6},
      {"PNG at quarter points", png, 100.25f, 50.75f, 400.5f, 300.25f, true, 0.6},
      {"PNG at half points", png, 100.5f, 50.5f, 300.5f, 225.5f, true, 0.6},
      {"PNG at half points, unplanned", png, 60.5f, 40.5f, 600, 450, false, 0.6},
      {"JPEG at whole points", jpeg, 20, 30, 400, 300, true, 0.6},
      {"JPEG at half points", jpeg, 20.5f, 30.5f, 700.5f, 500.5f, true, 0.6},
      // Its own scaling at twice the size left it 1.5 apart: a reduction in the frequencies of
      // its blocks, not in its pixels, is now a small part of it.
      {"JPEG of 4000 x 3000 at whole points, a tenth of it", big, 0, 0, 400, 300, true, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    render::read::ForgetChecks();
    auto pres = Application::Running()->Presentations()->Add();
    auto slide = pres->Slides()->Add(1, ppLayoutBlank);
    auto shape = slide->Shapes()->AddPictureFromData(c.bytes, c.left, c.top, c.width, c.height);
    const auto& bytes = shape->data().picture.data;
    if (c.planned) {
      render::PlanPictures(*pres);
      ASSERT_EQ(render::PictureProblem(bytes), "");
    }
    const render::Picture drawn = render::Draw(*slide, 720, 540);
    const render::DecodedPicture whole = render::DecodePicture(bytes);
    ASSERT_TRUE(whole.surface);
    const int pw = whole.width, ph = whole.height, stride = cairo_image_surface_get_stride(whole.surface.get());
    const uint8_t* data = cairo_image_surface_get_data(whole.surface.get());
    // The exact reduction: the picture pixels' shares of each slide pixel, in each channel.
    const double kx = pw / static_cast<double>(c.width), ky = ph / static_cast<double>(c.height);
    std::vector<double> exact(720 * 540 * 3, 255.0);
    for (int y = 0; y < 540; ++y) {
      const double y0 = std::max<double>(y, c.top), y1 = std::min<double>(y + 1, c.top + c.height);
      if (!(y1 > y0)) continue;
      for (int x = 0; x < 720; ++x) {
        const double x0 = std::max<double>(x, c.left), x1 = std::min<double>(x + 1, c.left + c.width);
        if (!(x1 > x0)) continue;
        double sum[3] = {0, 0, 0};
        const double py0 = (y0 - c.top) * ky, py1 = (y1 - c.top) * ky, px0 = (x0 - c.left) * kx, px1 = (x1 - c.left) * kx;
        for (int py = static_cast<int>(py0); py < std::min<int>(ph, static_cast<int>(std::ceil(py1))); ++py) {
          const double wy = std::min<double>(py + 1, py1) - std::max<double>(py, py0);
          for (int px = static_cast<int>(px0); px < std::min<int>(pw, static_cast<int>(std::ceil(px1))); ++px) {
            const double wx = std::min<double>(px + 1, px1) - std::max<double>(px, px0);
            const uint8_t* p = data + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
            for (int k = 0; k < 3; ++k) sum[k] += wx * wy * p[2 - k];  // red, green, blue
          }
        }
        const double covered = (x1 - x0) * (y1 - y0), area = (px1 - px0) * (py1 - py0);
        for (int k = 0; k < 3; ++k)
          exact[(static_cast<size_t>(y) * 720 + x) * 3 + k] = covered * sum[k] / area + (1 - covered) * 255.0;
      }
    }
    auto channel = [&](int x, int y, int k) { return static_cast<double>((drawn.Rgb(x, y) >> (8 * k)) & 255); };
    auto reference = [&](int x, int y, int k) { return exact[(static_cast<size_t>(y) * 720 + x) * 3 + k]; };
    double squares = 0, energy = 0, energyExact = 0;
    for (int y = 0; y + 1 < 540; ++y)
      for (int x = 0; x + 1 < 720; ++x)
        for (int k = 0; k < 3; ++k) {
          const double d = channel(x, y, k) - reference(x, y, k);
          squares += d * d;
          const auto grad = [&](const auto& v) {
            const double gx = v(x + 1, y, k) - v(x, y, k), gy = v(x, y + 1, k) - v(x, y, k);
            return gx * gx + gy * gy;
          };
          energy += grad(channel);
          energyExact += grad(reference);
        }
    EXPECT_LT(std::sqrt(squares / (719.0 * 539 * 3)), c.rms);
    // As sharp: the energy of its changes from pixel to pixel as the exact reduction's.
    EXPECT_GT(energy / energyExact, 0.97);
    EXPECT_LT(energy / energyExact, 1.03);
    pres->Close();
  }
  Application::ResetRunning();
}

// One filter reduces a picture whatever its encoding: its rows in order or interlaced, in strips
// or in tall tiles, the same pixels read at the same reduced size come out alike.
TEST(Pictures, APictureReducedComesOutAlikeWhateverItsEncoding) {
  auto indexes = [](uint32_t y, uint8_t* row) {
    for (uint32_t x = 0; x < 1000; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3 + (x * y) / 50) % 256);
  };
  auto rgb = [](uint32_t y, uint8_t* row) {
    for (uint32_t x = 0; x < 1000; ++x) {
      const uint32_t grain = (x * 2654435761u) ^ (y * 40503u);
      row[3 * x] = static_cast<uint8_t>(x / 4 + (grain >> 28)), row[3 * x + 1] = static_cast<uint8_t>((x + 2 * y) / 23 % 2 * 170 + (grain & 15));
      row[3 * x + 2] = static_cast<uint8_t>(y / 3 + ((grain >> 8) & 31));
    }
  };
  const struct {
    const char* what;
    std::vector<uint8_t> inOrder, anyOrder;
    render::PixelSize at;
  } cases[] = {
      {"PNG", ppt_test::MakePng(1000, 700, 8, PNG_COLOR_TYPE_RGB, rgb), ppt_test::MakePng(1000, 700, 8, PNG_COLOR_TYPE_RGB, rgb, {}, true),
       {203, 142}},
      {"GIF", ppt_test::MakeGif(1000, 700, indexes), ppt_test::MakeGif(1000, 700, indexes, true), {203, 142}},
      {"TIFF", ppt_test::MakeLargeGreyTiff(8192, 8192, 0, 1024), ppt_test::MakeLargeGreyTiff(8192, 8192, 256, 8192), {700, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = [&](const std::vector<uint8_t>& bytes) {
      return render::DecodePicture(ppt::detail::MediaPart::Of(bytes), [&](int32_t, int32_t) { return c.at; });
    };
    const render::DecodedPicture a = read(c.inOrder), b = read(c.anyOrder);
    ASSERT_TRUE(a.surface && b.surface);
    const int w = cairo_image_surface_get_width(a.surface.get()), h = cairo_image_surface_get_height(a.surface.get());
    ASSERT_EQ(w, cairo_image_surface_get_width(b.surface.get()));
    ASSERT_EQ(h, cairo_image_surface_get_height(b.surface.get()));
    ASSERT_LT(w, a.width);  // reduced
    const uint8_t* pa = cairo_image_surface_get_data(a.surface.get());
    const uint8_t* pb = cairo_image_surface_get_data(b.surface.get());
    const int sa = cairo_image_surface_get_stride(a.surface.get()), sb = cairo_image_surface_get_stride(b.surface.get());
    int most = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x) most = std::max(most, std::abs(pa[y * sa + x] - pb[y * sb + x]));
    EXPECT_LE(most, 1);
  }
}

// Recolouring in two colours reads a 16-bit picture of any kind as 8-bit pixels: black becomes
// the dark colour, white the light one, mid grey the colour half way, and a transparent
// pixel stays transparent.
TEST_F(RenderTest, DuotoneRecoloursSixteenBitPictures) {
  const int32_t dark = RGB(0, 0, 128), light = RGB(255, 255, 0);
  struct Case {
    const char* kind;
    int colourType, channels;
  } cases[] = {{"grey", PNG_COLOR_TYPE_GRAY, 1},
               {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2},
               {"RGB", PNG_COLOR_TYPE_RGB, 3},
               {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const bool alpha = c.channels % 2 == 0;
    // Black, white, mid grey, and (with alpha) a transparent white; big-endian 16-bit samples.
    const uint16_t greys[] = {0x0000, 0xFFFF, 0x8080, 0xFFFF};
    const auto png = ppt_test::MakePng(4, 1, 16, c.colourType, [&](uint32_t, uint8_t* row) {
      for (int x = 0; x < 4; ++x)
        for (int k = 0; k < c.channels; ++k) {
          const uint16_t v = alpha && k == c.channels - 1 ? (x == 3 ? 0 : 0xFFFF) : greys[x];
          row[(x * c.channels + k) * 2] = static_cast<uint8_t>(v >> 8);
          row[(x * c.channels + k) * 2 + 1] = static_cast<uint8_t>(v & 255);
        }
    });
    auto out = render::Duotone(Made(png), dark, light);
    ASSERT_TRUE(out);
    render::DecodedPicture pic = render::DecodePicture(out);
    ASSERT_TRUE(pic.surface);
    ASSERT_EQ(pic.width, 4);
    const uint8_t* data = cairo_image_surface_get_data(pic.surface.get());
    auto pixel = [&](int x) {
      uint32_t v;
      std::memcpy(&v, data + 4 * x, 4);
      return v;  // A, R, G, B from the top byte down
    };
    EXPECT_EQ(pixel(0) & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(pixel(1) & 0xFFFFFF, 0xFFFF00u);
    const uint32_t mid = pixel(2);
    for (auto [shift, want] : {std::pair{16, 128}, std::pair{8, 128}, std::pair{0, 64}})
      EXPECT_NEAR((mid >> shift) & 255, want, 1) << std::hex << mid;
    if (alpha) {
      EXPECT_EQ(pixel(3), 0u);
    }
  }
}

TEST_F(RenderTest, ExportWritesABaselineJpegOfTheAskedSize) {
  slide_->Shapes()->AddShape(msoShapeOval, 100, 100, 300, 200);
  std::string path = Path("Slide1.jpg");
  ppt_test::WriteBytes(path, {});  // reserved by the temporary-name function: replaced
  slide_->Export(path, "JPG", 136, 102);
  JpegInfo info = ReadJpegInfo(ppt_test::ReadBytes(path));
  EXPECT_EQ(info.width, 136);
  EXPECT_EQ(info.height, 102);
  EXPECT_TRUE(info.baseline);
  slide_->Export(path, "jpg", 720, 540);
  info = ReadJpegInfo(ppt_test::ReadBytes(path));
  EXPECT_EQ(info.width, 720);
  EXPECT_EQ(info.height, 540);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);

  EXPECT_EQ(ErrorOf([&] { slide_->Export(Path("a.png"), "PNG", 10, 10); }), vb::kInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { slide_->Export(Path("a.jpg"), "JPG", -1, 10); }), vb::kInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { slide_->Export(Path("no/such/folder/a.jpg"), "JPG", 10, 10); }), vb::kPermissionDenied);
  slide_->Delete();
  EXPECT_EQ(ErrorOf([&] { slide_->Export(path, "JPG", 10, 10); }), kErrObjectGone);
}

}  // namespace
