// Text layout: lines, bounds and AutoSize, checked against the font service's own metrics.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/fonts/FontService.h"
#include "platform/runtime/Vb.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/LayoutCache.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pres_ = Application::Running()->Presentations()->Add();
    slide_ = pres_->Slides()->Add(1, ppLayoutBlank);
  }
  void TearDown() override { Application::ResetRunning(); }
  std::shared_ptr<Shape> Box(float width, const std::string& text, float height = 40) {
    auto s = slide_->Shapes()->AddTextbox(msoTextOrientationHorizontal, 100, 50, width, height);
    s->TextFrame()->TextRange()->SetText(text);
    return s;
  }
  static double W(const std::string& text, double size = 18) {
    return fonts::FontService::Instance().Match("Arial")->Measure(text, size);
  }
  static double LineHeight(double size = 18) {
    return fonts::FontService::Instance().Match("Arial")->Metrics(size).lineHeight;
  }
  std::shared_ptr<Presentation> pres_;
  std::shared_ptr<Slide> slide_;
};

std::vector<std::string> LineTexts(const std::shared_ptr<Shape>& s) {
  std::vector<std::string> out;
  auto r = s->TextFrame()->TextRange();
  for (int32_t i = 1; i <= r->Lines()->Count(); ++i) out.push_back(r->Lines(i)->Text());
  return out;
}

// The cases: text, frame settings, the lines expected and where the first line starts (from
// the shape's left edge) as a function of the first line's width.
struct Case {
  const char* name;
  std::string text;
  std::function<float()> width;  // the shape's width
  std::function<void(Shape&)> setup;
  std::vector<std::string> lines;
  std::function<double(double inner, double lineWidth)> firstLeft;
};

TEST_F(LayoutTest, TableOfCases) {
  const double m = 7.2;
  auto left = [m](double, double) { return m; };
  std::vector<Case> cases = {
      {"one line", "Hello", [] { return 300.0f; }, [](Shape&) {}, {"Hello"}, left},
      {"wrap after the space that hangs", "aaa bbb ccc",
       [] { return static_cast<float>(14.4 + W("aaa bbb") + 1); }, [](Shape&) {}, {"aaa bbb ", "ccc"}, left},
      {"a long word breaks between letters", "mmmmmmmmmm",
       [] { return static_cast<float>(14.4 + W("mmmm") + 1); }, [](Shape&) {}, {"mmmm", "mmmm", "mm"}, left},
      {"line break inside a paragraph", "ab\vcd", [] { return 300.0f; }, [](Shape&) {}, {"ab\v", "cd"}, left},
      {"paragraphs", "ab\rcd\r", [] { return 300.0f; }, [](Shape&) {}, {"ab\r", "cd\r", ""}, left},
      {"centred", "Hi", [] { return 300.0f; },
       [](Shape& s) { s.TextFrame()->TextRange()->ParagraphFormat()->SetAlignment(ppAlignCenter); }, {"Hi"},
       [m](double inner, double w) { return m + (inner - w) / 2; }},
      {"right aligned", "Hi", [] { return 300.0f; },
       [](Shape& s) { s.TextFrame()->TextRange()->ParagraphFormat()->SetAlignment(ppAlignRight); }, {"Hi"},
       [m](double inner, double w) { return m + inner - w; }},
      {"indent level 2 from the ruler", "Hi", [] { return 300.0f; },
       [](Shape& s) {
         s.TextFrame()->Ruler()->Levels()->Item(2)->SetFirstMargin(36);
         s.TextFrame()->Ruler()->Levels()->Item(2)->SetLeftMargin(54);
         s.TextFrame()->TextRange()->SetIndentLevel(2);
       },
       {"Hi"}, [m](double, double) { return m + 36; }},
      {"a bullet moves the text to the left margin", "Hi", [] { return 300.0f; },
       [](Shape& s) {
         s.TextFrame()->Ruler()->Levels()->Item(1)->SetLeftMargin(27);
         s.TextFrame()->TextRange()->ParagraphFormat()->Bullet()->SetVisible(true);
       },
       {"Hi"}, [m](double, double) { return m + 27; }},
      {"no wrap keeps one line", "aaa bbb ccc", [] { return 40.0f; },
       [](Shape& s) { s.TextFrame()->SetWordWrap(false); }, {"aaa bbb ccc"}, left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Box(c.width(), c.text);
    c.setup(*s);
    EXPECT_EQ(LineTexts(s), c.lines);
    auto first = s->TextFrame()->TextRange()->Lines(1);
    double inner = s->Width() - 14.4;
    EXPECT_NEAR(first->BoundLeft() - 100, c.firstLeft(inner, first->BoundWidth()), 0.01);
    EXPECT_NEAR(first->BoundTop(), 50 + 3.6, 0.01);
    EXPECT_NEAR(first->BoundHeight(), LineHeight(), 0.01);
    // The lines stack without gaps.
    auto whole = s->TextFrame()->TextRange();
    int32_t n = whole->Lines()->Count();
    EXPECT_NEAR(whole->BoundHeight(), n * LineHeight(), 0.02);
  }
}

TEST_F(LayoutTest, CharacterWidthsAddUpToTheirLeftEdges) {
  auto s = Box(400, "Wavy text, mixed");
  auto r = s->TextFrame()->TextRange();
  r->Characters(6, 4)->Font()->SetSize(30);
  r->Characters(12, 5)->Font()->SetBold(true);
  for (int32_t i = 1; i < r->Length(); ++i) {
    auto a = r->Characters(i), b = r->Characters(i + 1);
    EXPECT_NEAR(a->BoundLeft() + a->BoundWidth(), b->BoundLeft(), 1e-3) << i;
  }
  EXPECT_NEAR(r->BoundWidth(), r->Characters(16)->BoundLeft() + r->Characters(16)->BoundWidth() - r->BoundLeft(), 1e-3);
  // The larger run makes the line taller.
  EXPECT_NEAR(r->BoundHeight(), LineHeight(30), 0.01);
  EXPECT_EQ(r->Runs()->Count(), 4);
}

TEST_F(LayoutTest, ScratchBoxMeasuresOneCharacterAndALine) {
  auto s = slide_->Shapes()->AddTextbox(1, 1, 1, 100, 100);
  auto face = fonts::FontService::Instance().Match("Times New Roman", true, false);
  auto r = s->TextFrame()->TextRange();
  r->SetText("_");
  r->Font()->SetName("Times New Roman");
  r->Font()->SetSize(24);
  r->Font()->SetBold(true);
  for (std::string ch : {"W", "i", " ", "\xC3\xA9"}) {
    r->SetText(ch);
    EXPECT_NEAR(r->Characters(1)->BoundWidth(), face->Measure(ch, 24), 1e-4) << ch;
  }
  s->TextFrame()->SetAutoSize(ppAutoSizeShapeToFitText);
  EXPECT_NEAR(r->BoundHeight(), face->Metrics(24).lineHeight, 1e-3);
  EXPECT_NEAR(s->Height(), face->Metrics(24).lineHeight + 7.2, 1e-3);
}

TEST_F(LayoutTest, AutoSizeGrowsAndShrinksWithTheText) {
  auto s = Box(14.4f + static_cast<float>(W("aaa")) + 1, "aaa");
  EXPECT_NEAR(s->Height(), LineHeight() + 7.2, 0.01);
  s->TextFrame()->TextRange()->SetText("aaa aaa aaa");
  EXPECT_NEAR(s->Height(), 3 * LineHeight() + 7.2, 0.01);
  s->TextFrame()->TextRange()->SetText("a");
  EXPECT_NEAR(s->Height(), LineHeight() + 7.2, 0.01);
  // Without word wrap the width follows the text.
  s->TextFrame()->SetWordWrap(false);
  s->TextFrame()->TextRange()->SetText("wide wide wide");
  EXPECT_NEAR(s->Width(), W("wide wide wide") + 14.4, 0.01);
  // AutoSize off keeps the size the shape was given.
  s->TextFrame()->SetAutoSize(ppAutoSizeNone);
  s->SetHeight(200);
  s->TextFrame()->TextRange()->SetText("x");
  EXPECT_FLOAT_EQ(s->Height(), 200);
}

TEST_F(LayoutTest, LayoutFollowsChangesOfTextFontsAndSize) {
  auto s = Box(14.4f + static_cast<float>(W("aaa bbb")) + 1, "aaa bbb");
  s->TextFrame()->SetAutoSize(ppAutoSizeNone);
  auto r = s->TextFrame()->TextRange();
  EXPECT_EQ(r->Lines()->Count(), 1);
  r->Font()->SetSize(36);
  EXPECT_EQ(r->Lines()->Count(), 2);
  r->Font()->SetSize(18);
  EXPECT_EQ(r->Lines()->Count(), 1);
  s->SetWidth(14.4f + static_cast<float>(W("aaa")) + 1);
  EXPECT_EQ(r->Lines()->Count(), 2);
  s->SetLeft(10);
  EXPECT_NEAR(r->Lines(1)->BoundLeft(), 10 + 7.2, 1e-4);
  r->SetText("x");
  EXPECT_EQ(r->Lines()->Count(), 1);
  // A range taken from a line: its lines, paragraphs and characters.
  s->SetWidth(14.4f + static_cast<float>(W("two three")) - 1);
  r->SetText("one\rtwo three");
  auto p2 = r->Paragraphs(2);
  EXPECT_EQ(p2->Lines()->Count(), 2);
  EXPECT_EQ(p2->Lines(1)->Text(), "two ");
  EXPECT_EQ(p2->Lines(3)->Length(), 0);
  EXPECT_NEAR(p2->Lines(1)->Characters(1)->BoundLeft(), 10 + 7.2, 1e-4);
}

// Every kind of edit made after a shape was laid out shows in its next layout: its text, a
// character's format, a paragraph's format, the frame's settings, size and margins. Each case's
// box (300 by 100 at 100, 50, not auto-sized) is set up, measured, edited and measured again.
TEST_F(LayoutTest, AnEditAfterALayoutIsSeen) {
  const double lh = LineHeight();
  auto face = [](const char* name, bool bold) { return fonts::FontService::Instance().Match(name, bold, false); };
  using Edit = std::function<void(Shape&, TextRange&)>;
  using Probe = std::function<double(TextRange&)>;
  const Edit none = [](Shape&, TextRange&) {};
  const Probe left = [](TextRange& r) { return r.BoundLeft(); };
  const Probe top = [](TextRange& r) { return r.BoundTop(); };
  const Probe width = [](TextRange& r) { return r.BoundWidth(); };
  const Probe secondLeft = [](TextRange& r) { return r.Paragraphs(2)->BoundLeft(); };
  const Probe secondTop = [](TextRange& r) { return r.Paragraphs(2)->BoundTop(); };
  struct Case {
    const char* name;
    std::string text;
    Edit setup, edit;
    Probe probe;
    double expected;
  };
  const std::vector<Case> cases = {
      {"a character's text", "aaa bbb", none, [](Shape&, TextRange& r) { r.Characters(2, 1)->SetText("W"); },
       width, W("aWa bbb")},
      {"text added at the end", "aaa bbb", none, [](Shape&, TextRange& r) { r.InsertAfter(" c"); }, width,
       W("aaa bbb c")},
      {"a part made bold", "aaa bbb", none, [](Shape&, TextRange& r) { r.Characters(5, 3)->Font()->SetBold(true); },
       width, W("aaa ") + face("Arial", true)->Measure("bbb", 18)},
      {"the font's name", "aaa bbb", none, [](Shape&, TextRange& r) { r.Font()->SetName("Times New Roman"); },
       width, face("Times New Roman", false)->Measure("aaa bbb", 18)},
      {"the alignment", "aaa bbb", none,
       [](Shape&, TextRange& r) { r.ParagraphFormat()->SetAlignment(ppAlignRight); }, left,
       100 + 300 - 7.2 - W("aaa bbb")},
      {"the space before a paragraph", "aaa\rbbb", none,
       [](Shape&, TextRange& r) { r.Paragraphs(2)->ParagraphFormat()->SetSpaceBefore(12); }, secondTop,
       50 + 3.6 + lh + 12},
      {"a paragraph's indent level", "aaa\rbbb",
       [](Shape& s, TextRange&) { s.TextFrame()->Ruler()->Levels()->Item(2)->SetFirstMargin(36); },
       [](Shape&, TextRange& r) { r.Paragraphs(2)->SetIndentLevel(2); }, secondLeft, 100 + 7.2 + 36},
      {"a bullet shown", "aaa bbb",
       [](Shape& s, TextRange&) { s.TextFrame()->Ruler()->Levels()->Item(1)->SetLeftMargin(27); },
       [](Shape&, TextRange& r) { r.ParagraphFormat()->Bullet()->SetVisible(true); }, left, 100 + 7.2 + 27},
      {"the ruler's first margin", "aaa bbb", none,
       [](Shape& s, TextRange&) { s.TextFrame()->Ruler()->Levels()->Item(1)->SetFirstMargin(30); }, left,
       100 + 7.2 + 30},
      {"the left margin", "aaa bbb", none, [](Shape& s, TextRange&) { s.TextFrame()->SetMarginLeft(20); }, left,
       100 + 20},
      {"the top margin", "aaa bbb", none, [](Shape& s, TextRange&) { s.TextFrame()->SetMarginTop(10); }, top,
       50 + 10},
      {"the width", "aaa bbb", none,
       [](Shape& s, TextRange&) { s.SetWidth(static_cast<float>(14.4 + W("aaa ") + 1)); },
       [](TextRange& r) { return r.Characters(5)->BoundTop(); }, 50 + 3.6 + lh},
      {"word wrap", "aaa bbb", [](Shape& s, TextRange&) { s.SetWidth(static_cast<float>(14.4 + W("aaa ") + 1)); },
       [](Shape& s, TextRange&) { s.TextFrame()->SetWordWrap(false); },
       [](TextRange& r) { return r.Characters(5)->BoundTop(); }, 50 + 3.6},
      {"the height under a bottom anchor", "aaa bbb",
       [](Shape& s, TextRange&) { s.TextFrame()->SetVerticalAnchor(msoAnchorBottom); },
       [](Shape& s, TextRange&) { s.SetHeight(200); }, top, 50 + 200 - 3.6 - lh},
      {"two columns", "aaa\rbbb", [lh](Shape& s, TextRange&) { s.SetHeight(static_cast<float>(lh + 7.2 + 1)); },
       [](Shape& s, TextRange&) { s.TextFrame()->SetColumns(2, 10); }, secondLeft,
       100 + 7.2 + (300 - 14.4 - 10) / 2 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Box(300, c.text, 100);
    s->TextFrame()->SetAutoSize(ppAutoSizeNone);
    s->SetHeight(100);
    auto r = s->TextFrame()->TextRange();
    c.setup(*s, *r);
    const double before = c.probe(*r);
    c.edit(*s, *r);
    EXPECT_NE(c.probe(*r), before);
    EXPECT_NEAR(c.probe(*r), c.expected, 0.01);
  }
}

// Shapes alike share their layout, and an edit of one leaves the others as they were; a text
// put back as it was, and a new shape where a deleted one was, are laid out as their own.
TEST_F(LayoutTest, ShapesAlikeKeepTheirOwnLayouts) {
  auto a = Box(300, "aaa bbb"), b = Box(300, "aaa bbb");
  auto ra = a->TextFrame()->TextRange(), rb = b->TextFrame()->TextRange();
  EXPECT_EQ(layout::LayoutOf(*a), layout::LayoutOf(*b));
  ra->Font()->SetSize(36);
  EXPECT_NEAR(rb->BoundWidth(), W("aaa bbb"), 0.01);
  EXPECT_NEAR(ra->BoundWidth(), W("aaa bbb", 36), 0.01);
  for (const char* text : {"x", "aaa bbb", "x"}) {
    rb->SetText(text);
    EXPECT_NEAR(rb->BoundWidth(), W(text), 0.01) << text;
  }
  for (const char* text : {"one", "three"}) {
    b->Delete();
    b = Box(300, text);
    EXPECT_NEAR(b->TextFrame()->TextRange()->BoundWidth(), W(text), 0.01) << text;
  }
}

// A cache over its budget drops the layouts used least recently, and lays them out again when
// they are wanted; a shape whose layout was dropped gets one made from its text as it is.
TEST_F(LayoutTest, AFullCacheDropsTheLeastRecentlyUsed) {
  static std::vector<std::u32string> built;
  built.clear();
  const layout::LayoutCache::Build build = [](const layout::Inputs& in) -> std::shared_ptr<const layout::TextLayout> {
    built.push_back(in.chars);
    auto l = std::make_shared<layout::TextLayout>();
    l->textWidth = static_cast<float>(in.chars.size());
    return l;
  };
  const layout::LayoutCache::Fit fit = [](Shape::Data&, const layout::TextLayout&) {};
  auto one = Box(300, "one"), two = Box(300, "two"), six = Box(300, "six");
  size_t each = 0;
  {
    layout::LayoutCache probe(std::numeric_limits<size_t>::max());
    probe.Get(one.get(), one->data(), build, fit);
    each = probe.Bytes();
  }
  layout::LayoutCache cache(2 * each + each / 2);  // room for two layouts
  auto get = [&](const std::shared_ptr<Shape>& s) { return cache.Get(s.get(), s->data(), build, fit); };
  built.clear();
  get(one);
  get(two);
  get(one);  // kept: two is now the least recently used
  get(six);  // drops two
  EXPECT_EQ(cache.Layouts(), 2u);
  EXPECT_LE(cache.Bytes(), 2 * each + each / 2);
  get(one);
  get(two);  // made again, dropping six
  get(one);
  six->TextFrame()->TextRange()->SetText("sixty");
  EXPECT_EQ(get(six)->textWidth, 5);
  EXPECT_EQ(built, (std::vector<std::u32string>{U"one", U"two", U"six", U"two", U"sixty"}));
}

TEST_F(LayoutTest, EmptyTextAndSpacing) {
  auto s = Box(200, "");
  auto r = s->TextFrame()->TextRange();
  EXPECT_EQ(r->Lines()->Count(), 1);
  EXPECT_NEAR(r->BoundTop(), 50 + 3.6, 1e-4);
  EXPECT_NEAR(r->BoundWidth(), 0, 1e-6);
  EXPECT_NEAR(r->BoundHeight(), LineHeight(), 0.01);
  r->SetText("a\rb");
  r->Paragraphs(2)->ParagraphFormat()->SetSpaceBefore(10);
  r->ParagraphFormat()->SetSpaceWithin(1.5f);
  EXPECT_NEAR(r->Lines(2)->BoundTop(), 50 + 3.6 + 1.5 * LineHeight() + 10, 0.01);
  EXPECT_NEAR(r->BoundHeight(), 3 * LineHeight() + 10, 0.02);
}

TEST_F(LayoutTest, VerticalAnchorPlacesTheTextInATallerFrame) {
  auto s = Box(200, "a\rb", 200);
  s->TextFrame()->SetAutoSize(ppAutoSizeNone);
  s->SetHeight(200);
  auto r = s->TextFrame()->TextRange();
  double text = 2 * LineHeight();
  struct Case {
    int32_t anchor;
    double top;
  };
  for (Case c : {Case{msoAnchorTop, 50 + 3.6}, Case{msoAnchorMiddle, 50 + 3.6 + (200 - 7.2 - text) / 2},
                 Case{msoAnchorBottom, 50 + 200 - 3.6 - text}}) {
    s->TextFrame()->SetVerticalAnchor(c.anchor);
    EXPECT_NEAR(r->BoundTop(), c.top, 0.01) << c.anchor;
  }
  // An auto-sized frame hugs its text whatever the anchor.
  s->TextFrame()->SetAutoSize(ppAutoSizeShapeToFitText);
  EXPECT_NEAR(r->BoundTop(), 50 + 3.6, 0.01);
  EXPECT_EQ(ppt_test::ErrorOf([&] { s->TextFrame()->SetVerticalAnchor(9); }), vb::kInvalidProcedureCall);
  // An autoshape's text is centred both ways.
  auto shape = slide_->Shapes()->AddShape(msoShapeRectangle, 0, 0, 200, 100);
  EXPECT_EQ(shape->TextFrame()->VerticalAnchor(), msoAnchorMiddle);
  shape->TextFrame()->TextRange()->SetText("x");
  EXPECT_NEAR(shape->TextFrame()->TextRange()->BoundTop(), 3.6 + (100 - 7.2 - LineHeight()) / 2, 0.01);
}

TEST_F(LayoutTest, NumberedBulletsCountTheirParagraphs) {
  auto s = Box(300, "one\rtwo\rsub\rthree");
  auto r = s->TextFrame()->TextRange();
  auto b = r->ParagraphFormat()->Bullet();
  b->SetType(ppBulletNumbered);
  b->SetStyle(ppBulletAlphaUCPeriod);
  r->Paragraphs(3)->SetIndentLevel(2);
  r->Paragraphs(3)->ParagraphFormat()->Bullet()->SetStyle(ppBulletRomanLCParenRight);
  auto L = layout::LayoutOf(*s);
  std::vector<std::u32string> texts;
  for (const auto& bullet : L->bullets) texts.push_back(bullet.text);
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"A.", U"B.", U"i)", U"C."}));
  // Without a left margin the text starts right after its bullet.
  EXPECT_NEAR(r->Paragraphs(2)->BoundLeft(), 100 + 7.2 + W("B."), 1e-3);
  b->SetStartValue(4);
  b->SetStyle(ppBulletArabicPeriod);
  EXPECT_EQ(layout::LayoutOf(*s)->bullets[0].text, U"4.");
}

TEST_F(LayoutTest, ABulletThatNoFontHereCanShowBecomesARoundBullet) {
  auto s = Box(300, "one\rtwo");
  auto r = s->TextFrame()->TextRange();
  auto b = r->Paragraphs(1)->ParagraphFormat()->Bullet();
  b->SetVisible(true);
  b->SetUseTextFont(false);
  b->Font()->SetName("starbats");
  b->SetCharacter(0xE00C);  // a private-use character of a symbol font
  auto second = r->Paragraphs(2)->ParagraphFormat()->Bullet();
  second->SetVisible(true);
  second->SetCharacter(0x2013);  // an ordinary dash stays as it is
  auto L = layout::LayoutOf(*s);
  EXPECT_EQ(L->bullets[0].text, U"\u2022");
  EXPECT_EQ(L->bullets[1].text, U"\u2013");
}

// Right-to-left text is set in visual order: in a left-to-right paragraph a Hebrew word
// reads from the right, and a right-to-left paragraph is mirrored (its text on the right for
// right alignment) with its Latin words kept in their order. The bounds of a character and
// of a range follow the same places.
TEST_F(LayoutTest, RightToLeftTextIsSetInVisualOrder) {
  // "ab " then Hebrew alef, bet, gimel, then " cd".
  auto s = Box(400, "ab \xD7\x90\xD7\x91\xD7\x92 cd");
  auto L = layout::LayoutOf(*s);
  ASSERT_EQ(L->x.size(), 9u);
  EXPECT_LT(L->x[0], L->x[1]);                      // a b
  EXPECT_GT(L->x[3], L->x[4]);                      // alef right of bet
  EXPECT_GT(L->x[4], L->x[5]);                      // bet right of gimel
  EXPECT_GT(L->x[5], L->x[2]);                      // the Hebrew word after "ab "
  EXPECT_LT(L->x[3], L->x[7]);                      // and before " cd"
  EXPECT_NEAR(L->x[5], L->x[2] + L->advance[2], 0.01);  // gimel leftmost, right after the blank
  auto bet = s->TextFrame()->TextRange()->Characters(5, 1);
  EXPECT_NEAR(bet->BoundLeft(), s->Left() + L->x[4], 0.01);
  auto word = s->TextFrame()->TextRange()->Characters(4, 3);
  EXPECT_NEAR(word->BoundLeft(), s->Left() + L->x[5], 0.01);
  EXPECT_NEAR(word->BoundWidth(), L->advance[3] + L->advance[4] + L->advance[5], 0.01);

  // A right-to-left paragraph, right-aligned: the text ends at the right margin, the Latin
  // word keeps its order at the start (right) of the line, the Hebrew follows to its left.
  auto r = Box(400, "ab \xD7\x90\xD7\x91");
  auto pf = r->TextFrame()->TextRange()->ParagraphFormat();
  pf->SetTextDirection(ppDirectionRightToLeft);
  pf->SetAlignment(ppAlignRight);
  auto R = layout::LayoutOf(*r);
  const float rightMargin = 400 - 7.2f;
  EXPECT_NEAR(R->x[1] + R->advance[1], rightMargin, 0.01);  // "b" ends the line on the right
  EXPECT_LT(R->x[0], R->x[1]);
  EXPECT_LT(R->x[3], R->x[0]);  // the Hebrew left of "ab"
  EXPECT_GT(R->x[3], R->x[4]);
  // Left alignment in a right-to-left paragraph still puts the text on the left.
  pf->SetAlignment(ppAlignLeft);
  R = layout::LayoutOf(*r);
  EXPECT_NEAR(R->lines[0].left, 7.2f, 0.01);
  // Left-to-right text leaves the levels empty.
  EXPECT_TRUE(layout::LayoutOf(*Box(400, "plain text"))->level.empty());
}

// Shaped text is measured by its glyphs: a cluster's first character has the cluster's advance,
// so a word's bounds are the width of its glyphs; Latin text is not shaped.
TEST_F(LayoutTest, ShapedTextIsMeasuredByItsGlyphs) {
  struct Case {
    const char* text;
    size_t characters;
    bool fewerGlyphs;  // a ligature or conjunct takes in characters
  };
  for (const Case& c : {Case{"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 4, true},            // Arabic: seen lam-alef meem
                        Case{"\xD8\xA8\xD9\x8E\xD8\xA8", 3, false},                     // beh fatha beh
                        Case{"\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7", 3, true}}) {    // Devanagari ka virama ssa
    SCOPED_TRACE(c.text);
    auto s = Box(400, c.text);
    auto L = layout::LayoutOf(*s);
    ASSERT_EQ(L->x.size(), c.characters);
    ASSERT_EQ(L->shaped.size(), 1u);
    const layout::ShapedRun& run = L->shaped[0];
    if (run.face->GlyphIndex(vb::DecodeUtf8(c.text)[0]) == 0) continue;  // no font for the script here
    EXPECT_EQ(run.glyphs.size() < c.characters, c.fewerGlyphs);
    float glyphs = 0, characters = 0;
    for (const layout::ShapedGlyph& g : run.glyphs) glyphs += g.advance;
    for (float a : L->advance) characters += a;
    EXPECT_NEAR(characters, glyphs, 0.01);
    EXPECT_GT(glyphs, 0);
    auto word = s->TextFrame()->TextRange()->Characters(1, static_cast<int32_t>(c.characters));
    EXPECT_NEAR(word->BoundWidth(), glyphs, 0.01);
  }
  // Lam takes the ligature's advance and alef stands at its edge; the word reads from the right.
  auto L = layout::LayoutOf(*Box(400, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"));
  EXPECT_GT(L->advance[1], 0);
  EXPECT_EQ(L->advance[2], 0);
  EXPECT_GT(L->x[0], L->x[1]);
  EXPECT_GT(L->x[1], L->x[3]);
  EXPECT_TRUE(layout::LayoutOf(*Box(400, "plain text, \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"))->shaped.empty());
}

TEST_F(LayoutTest, GoneShapeRaises) {
  auto s = Box(200, "abc");
  auto r = s->TextFrame()->TextRange();
  s->Delete();
  EXPECT_EQ(ppt_test::ErrorOf([&] { r->BoundLeft(); }), kErrObjectGone);
  EXPECT_EQ(ppt_test::ErrorOf([&] { r->Lines(1); }), kErrObjectGone);
}

}  // namespace
