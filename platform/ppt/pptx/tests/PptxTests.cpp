// Opening the fixture decks (tests/fixtures, described in its README) into the model.
#include <gtest/gtest.h>
#include <png.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/pptx/Reader.h"
#include "platform/ppt/pptx/bench/RepeatedDeck.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/MadePictures.h"
#include "platform/ppt/tests/Support.h"
#include "platform/ppt/tests/TreeWriter.h"

namespace ppt {
// Notes as gtest shows them: "slide: text".
inline void PrintTo(const Presentation::Note& n, std::ostream* os) { *os << n.slide << ": " << n.text; }
}  // namespace ppt

namespace {

using namespace ppt;
using ppt_test::ErrorOf;
using ppt_test::ErrorText;

std::string Fixture(const std::string& name) { return std::string(QUILLON_FIXTURES) + "/" + name; }

class Pptx : public ppt_test::ModelTest {
 protected:
  std::shared_ptr<Presentation> Open(const std::string& name) {
    return Application::Running()->Presentations()->Open(Fixture(name), true, false, false);
  }
  static std::shared_ptr<Shape> Named(const std::shared_ptr<Slide>& s, const std::string& name) {
    return s->Shapes()->Item(name);
  }
  static std::shared_ptr<TextRange> Para(const std::shared_ptr<Shape>& s, int32_t i) {
    return s->TextFrame()->TextRange()->Paragraphs(i, 1);
  }
};

TEST_F(Pptx, EveryDeckOpensWithItsSlidesInOrder) {
  struct Case {
    const char* deck;
    int32_t slides;
    const char* firstTitle;
  } cases[] = {{"basic.pptx", 4, "Basic deck"}, {"hidden.pptx", 3, nullptr}, {"all-hidden.pptx", 2, nullptr},
               {"one.pptx", 1, nullptr},        {"masters.pptx", 3, "Masters and footers"},
               {"animation.pptx", 3, nullptr}, {"sound.pptx", 3, nullptr}, {"links.pptx", 3, nullptr},
               {"quiz.pptx", 4, nullptr},       {"inherit.pptx", 3, "Title from the layout and the master"},
               {"layouts.pptx", 4, "Layout shapes behind the slide"}, {"../../examples/sample.pptx", 6, nullptr},
               {"backgrounds.pptx", 4, "Picture on the slide"}, {"words.pptx", 1, "Words set apart"},
               {"colours.pptx", 1, "Tints, shades and luminance"}, {"fills.pptx", 3, "Theme styles and pictures"},
               {"shapes.pptx", 1, "Preset shapes"}, {"codecs.pptx", 3, nullptr},
               {"text.pptx", 2, "Text details"}, {"scripts.pptx", 7, nullptr},
               {"sheets.pptx", 4, "Art of the layout"},
               {"pictures.pptx", 2, "Cropped pictures"}, {"chart-fills.pptx", 2, "A filled chart"},
               {"chart-axes.pptx", 4, "Values running downwards"},
               {"colour-maps.pptx", 2, "Colours of the title layout"},
               {"shrink.pptx", 2, "Shrunk to fit"}, {"bullets.pptx", 1, "Picture bullets"},
               {"formats.pptx", 1, "Pictures in every format"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.deck);
    auto p = Open(c.deck);
    EXPECT_EQ(p->Slides()->Count(), c.slides);
    EXPECT_EQ(p->FileSource(), Presentation::Source::Imported);
    EXPECT_FLOAT_EQ(p->PageSetup()->SlideWidth(), 720);
    EXPECT_FLOAT_EQ(p->PageSetup()->SlideHeight(), 540);
    if (c.firstTitle) { EXPECT_EQ(p->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), c.firstTitle); }
  }
}

TEST_F(Pptx, HiddenSlidesAndTransitions) {
  auto hidden = Open("hidden.pptx");
  EXPECT_EQ(hidden->Slides()->Item(1)->SlideShowTransition()->Hidden(), msoFalse);
  EXPECT_EQ(hidden->Slides()->Item(2)->SlideShowTransition()->Hidden(), msoTrue);
  EXPECT_EQ(hidden->Slides()->Item(3)->SlideShowTransition()->Hidden(), msoFalse);
  auto all = Open("all-hidden.pptx");
  for (auto s : all->Slides()) EXPECT_EQ(s->SlideShowTransition()->Hidden(), msoTrue);

  auto anim = Open("animation.pptx");
  struct Case {
    int32_t slide;
    int32_t onTime;
    float time;
  } cases[] = {{1, msoFalse, 0}, {2, msoTrue, 3}, {3, msoTrue, 5}};
  for (auto& c : cases) {
    auto t = anim->Slides()->Item(c.slide)->SlideShowTransition();
    EXPECT_EQ(t->AdvanceOnTime(), c.onTime) << c.slide;
    EXPECT_FLOAT_EQ(t->AdvanceTime(), c.time) << c.slide;
  }
  EXPECT_EQ(anim->Slides()->Item(2)->SlideShowTransition()->EntryEffect(), ppEffectFade);

  auto sound = Open("sound.pptx");
  auto se = sound->Slides()->Item(3)->SlideShowTransition()->SoundEffect();
  EXPECT_EQ(se->Type(), ppSoundFile);
  EXPECT_EQ(se->Name(), "whoosh.wav");
  ASSERT_TRUE(se->Data());
  EXPECT_EQ(std::string(se->Data()->begin(), se->Data()->begin() + 4), "RIFF");
  EXPECT_EQ(sound->Slides()->Item(1)->SlideShowTransition()->SoundEffect()->Type(), ppSoundNoneEffect);
}

TEST_F(Pptx, MastersTitleMasterAndFooters) {
  auto p = Open("masters.pptx");
  EXPECT_EQ(p->PageSetup()->FirstSlideNumber(), 5);
  EXPECT_EQ(p->Slides()->Item(1)->SlideNumber(), 5);
  ASSERT_TRUE(p->HasTitleMaster());
  EXPECT_EQ(p->SlideMaster()->Name(), "SlideMaster");
  EXPECT_EQ(p->TitleMaster()->Name(), "TitleMaster");
  EXPECT_EQ(p->Slides()->Item(1)->Master()->Name(), "TitleMaster");
  EXPECT_EQ(p->Slides()->Item(2)->Master()->Name(), "SlideMaster");
  auto texts = [](const std::shared_ptr<Master>& m) {
    std::vector<std::string> out;
    for (auto s : m->Shapes())
      if (s->Type() != msoPlaceholder && s->HasTextFrame()) out.push_back(s->TextFrame()->TextRange()->Text());
    return out;
  };
  EXPECT_EQ(texts(p->SlideMaster()), (std::vector<std::string>{"Quillon Academy", "Module 2: Masters"}));
  EXPECT_EQ(texts(p->TitleMaster()),
            (std::vector<std::string>{"Quillon Academy", "Module 2: Masters", "Welcome to the course"}));
  EXPECT_TRUE(p->Slides()->Item(2)->DisplayMasterShapes());
  EXPECT_FALSE(p->Slides()->Item(3)->DisplayMasterShapes());

  auto mhf = p->SlideMaster()->HeadersFooters();
  EXPECT_FALSE(mhf->DisplayOnTitleSlide());
  EXPECT_TRUE(mhf->Footer()->Visible());
  EXPECT_EQ(mhf->Footer()->Text(), "Quillon fixtures - masters deck");
  EXPECT_TRUE(mhf->DateAndTime()->UseFormat());
  EXPECT_EQ(mhf->DateAndTime()->Format(), ppDateTimeMdyy);
  struct Case {
    int32_t slide;
    bool footer, date, number;
  } cases[] = {{1, false, false, false}, {2, true, true, true}, {3, true, false, true}};
  for (auto& c : cases) {
    auto hf = p->Slides()->Item(c.slide)->HeadersFooters();
    EXPECT_EQ(hf->Footer()->Visible(), c.footer) << c.slide;
    EXPECT_EQ(hf->DateAndTime()->Visible(), c.date) << c.slide;
    EXPECT_EQ(hf->SlideNumber()->Visible(), c.number) << c.slide;
    if (c.footer) { EXPECT_EQ(hf->Footer()->Text(), "Quillon fixtures - masters deck"); }
  }
  // They are the slide's own placeholders: hiding them removes them from that slide only.
  auto second = p->Slides()->Item(2);
  const int32_t shapes = second->Shapes()->Count();
  auto hf = second->HeadersFooters();
  for (auto item : {hf->Footer(), hf->DateAndTime(), hf->SlideNumber()}) item->SetVisible(false);
  EXPECT_EQ(second->Shapes()->Count(), shapes - 3);
  EXPECT_FALSE(hf->Footer()->Visible() || hf->DateAndTime()->Visible() || hf->SlideNumber()->Visible());
  EXPECT_TRUE(p->Slides()->Item(3)->HeadersFooters()->Footer()->Visible());
  EXPECT_FALSE(Open("basic.pptx")->HasTitleMaster());
}

TEST_F(Pptx, ShapeKindsAndGeometry) {
  auto p = Open("basic.pptx");
  auto s3 = p->Slides()->Item(3), s4 = p->Slides()->Item(4);
  struct Case {
    std::shared_ptr<Slide> slide;
    const char* name;
    int32_t type, autoShape;
    float rotation;
    bool visible;
  } cases[] = {{s3, "Badge picture", msoPicture, msoShapeMixed, 0, true},
               {s3, "Red rectangle", msoAutoShape, msoShapeRectangle, 0, true},
               {s3, "Green ellipse", msoAutoShape, msoShapeOval, 0, true},
               {s3, "Star", msoAutoShape, msoShape5pointStar, 0, true},
               {s3, "Blue line", msoLine, msoShapeMixed, 0, true},
               {s3, "Rotated text", msoTextBox, msoShapeRectangle, 330, true},
               {s4, "Group", msoGroup, msoShapeMixed, 0, true},
               {s4, "Connector", msoLine, msoShapeMixed, 270, true},
               {s4, "Hidden shape", msoAutoShape, msoShapeRectangle, 0, false},
               {s4, "Table", msoTable, msoShapeMixed, 0, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Named(c.slide, c.name);
    EXPECT_EQ(s->Type(), c.type);
    EXPECT_EQ(s->AutoShapeType(), c.autoShape);
    EXPECT_NEAR(s->Rotation(), c.rotation, 0.01);
    EXPECT_EQ(s->Visible(), c.visible);
  }
  // Text frames: margins, anchor and autofit from the body properties.
  auto rotated = Named(s3, "Rotated text")->TextFrame();
  EXPECT_NEAR(rotated->MarginLeft(), 14.17, 0.01);
  EXPECT_NEAR(rotated->MarginTop(), 8.5, 0.01);
  EXPECT_EQ(rotated->VerticalAnchor(), msoAnchorBottom);
  EXPECT_EQ(rotated->AutoSize(), ppAutoSizeNone);
  auto titleFrame = p->Slides()->Item(2)->Shapes()->Item(1)->TextFrame();
  EXPECT_EQ(titleFrame->VerticalAnchor(), msoAnchorMiddle);
  EXPECT_FLOAT_EQ(titleFrame->MarginLeft(), 0);
  EXPECT_EQ(Open("inherit.pptx")->Slides()->Item(3)->Shapes()->Item(2)->TextFrame()->AutoSize(), ppAutoSizeShapeToFitText);
  auto rect = Named(s3, "Red rectangle");
  EXPECT_NEAR(rect->Left(), 269.3, 0.1);
  EXPECT_NEAR(rect->Top(), 127.6, 0.1);
  EXPECT_NEAR(rect->Width(), 170.1, 0.1);
  EXPECT_NEAR(rect->Height(), 85.0, 0.1);
  EXPECT_TRUE(rect->Fill()->Visible());
  EXPECT_EQ(Named(s3, "Badge picture")->PictureFormat(), "png");
  EXPECT_EQ(Named(s4, "Group")->GroupItems()->Count(), 2);
  EXPECT_EQ(Named(s4, "Table")->Table()->Rows(), 2);
  EXPECT_EQ(Named(s4, "Table")->Table()->Columns(), 2);
  // A placeholder on the slide: its type and its box.
  auto body = p->Slides()->Item(2)->Shapes()->Item(2);
  EXPECT_EQ(body->Type(), msoPlaceholder);
  EXPECT_EQ(body->PlaceholderFormat()->Type(), ppPlaceholderObject);
  EXPECT_EQ(p->Slides()->Item(1)->Shapes()->Item(2)->PlaceholderFormat()->Type(), ppPlaceholderSubtitle);
  // Backgrounds: slide 2 has its own solid fill.
  auto s2 = p->Slides()->Item(2);
  EXPECT_FALSE(s2->FollowMasterBackground());
  EXPECT_EQ(s2->Background()->Fill()->ForeColor()->RGB(), RGB(0xff, 0xf2, 0xcc));
  EXPECT_EQ(p->Slides()->Item(1)->Background()->Fill()->Type(), msoFillGradient);
}

TEST_F(Pptx, RunsBulletsAndLevels) {
  auto p = Open("basic.pptx");
  auto body = p->Slides()->Item(2)->Shapes()->Item(2);
  auto runs = Para(body, 1)->Runs();
  struct Run {
    int32_t para, run;
    const char* text;
    int32_t bold, italic, underline, superscript;
    int32_t color;
    const char* font;
    float size;
  } cases[] = {{1, 2, "bold", msoTrue, msoFalse, msoFalse, msoFalse, 0, "Arial", 28},
               {1, 4, "red italic", msoFalse, msoTrue, msoFalse, msoFalse, RGB(0xc0, 0, 0), "Arial", 28},
               {1, 6, "underlined", msoFalse, msoFalse, msoTrue, msoFalse, 0, "Arial", 28},
               {2, 2, "2", msoFalse, msoFalse, msoFalse, msoTrue, 0, "Arial", 24},
               {3, 2, "green serif", msoFalse, msoFalse, msoFalse, msoFalse, RGB(0x38, 0x76, 0x1d), "Times New Roman", 20}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Para(body, c.para)->Runs(c.run, 1);
    EXPECT_EQ(vb::Replace(r->Text(), "\r", ""), c.text);
    auto f = r->Font();
    EXPECT_EQ(f->Bold(), c.bold);
    EXPECT_EQ(f->Italic(), c.italic);
    EXPECT_EQ(f->Underline(), c.underline);
    EXPECT_EQ(f->Superscript(), c.superscript);
    EXPECT_EQ(f->Color()->RGB(), c.color);
    EXPECT_EQ(f->Name(), c.font);
    EXPECT_FLOAT_EQ(f->Size(), c.size);
  }
  std::vector<int32_t> levels;
  for (int32_t i = 1; i <= 5; ++i) levels.push_back(Para(body, i)->IndentLevel());
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 3, 2, 1}));
  EXPECT_EQ(Para(body, 1)->ParagraphFormat()->Bullet()->Type(), ppBulletUnnumbered);

  auto list = Named(p->Slides()->Item(4), "Numbered list");
  struct Bullet {
    int32_t para, type, character;
  } bullets[] = {{1, ppBulletNumbered, -1}, {2, ppBulletNumbered, -1}, {3, ppBulletUnnumbered, 8211}, {4, ppBulletNone, -1}};
  for (auto& b : bullets) {
    auto bf = Para(list, b.para)->ParagraphFormat()->Bullet();
    EXPECT_EQ(bf->Type(), b.type) << b.para;
    EXPECT_EQ(bf->Visible(), b.type == ppBulletNone ? msoFalse : msoTrue) << b.para;
    if (b.character >= 0) { EXPECT_EQ(bf->Character(), b.character); }
  }
  EXPECT_EQ(Para(list, 1)->ParagraphFormat()->Bullet()->Style(), ppBulletArabicPeriod);
  auto title = p->Slides()->Item(4)->Shapes()->Item(1)->TextFrame()->TextRange()->Font();
  EXPECT_EQ(title->Color()->RGB(), RGB(255, 255, 255));
  EXPECT_FLOAT_EQ(title->Size(), 24);
}

TEST_F(Pptx, RunsOfOnlyBlanksKeepTheWordsApart) {
  auto p = Open("words.pptx");
  auto body = p->Slides()->Item(1)->Shapes()->Item(2);
  EXPECT_EQ(Para(body, 1)->Text(), "Bold italic bold two\r");
  EXPECT_EQ(Para(body, 2)->Text(), "Plain text between runs");
}

// Tints and shades in linear light, luminance and saturation in HSL, applied in their order:
// each swatch's colour as LibreOffice draws it (read off its rendering of colours.pptx).
TEST_F(Pptx, ColourChangesComeOutAsLibreOfficeDrawsThem) {
  struct Case {
    const char* swatch;
    int r, g, b;
  } cases[] = {
      {"tx1 tint 75", 139, 139, 139},         {"accent1 shade 50", 58, 95, 139},
      {"accent1 lumMod 60 lumOff 40", 149, 179, 215}, {"accent2 satMod 50", 163, 107, 106},
      {"accent6 tint 40", 251, 220, 207},     {"accent2 shade 75 satMod 120", 179, 60, 57},
      {"red lumMod 50", 128, 0, 0},           {"red tint 50 shade 50", 188, 139, 139},
      {"bg1 lumMod 85", 217, 217, 217},       {"accent3 lumMod 75", 119, 147, 60},
      {"tx2 lumOff 50", 113, 161, 220},
  };
  auto p = Open("colours.pptx");
  auto slide = p->Slides()->Item(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swatch);
    int32_t rgb = Named(slide, c.swatch)->Fill()->ForeColor()->RGB();
    EXPECT_NEAR(rgb & 255, c.r, 2);
    EXPECT_NEAR((rgb >> 8) & 255, c.g, 2);
    EXPECT_NEAR((rgb >> 16) & 255, c.b, 2);
  }
  // Alpha is the fill's transparency: drawn over the white slide it comes out half as strong.
  auto half = Named(slide, "accent1 alpha 50")->Fill();
  EXPECT_FLOAT_EQ(half->Transparency(), 0.5f);
  EXPECT_EQ(half->ForeColor()->RGB(), RGB(0x4f, 0x81, 0xbd));
}

TEST_F(Pptx, CapitalsScriptsLinksColumnsAndShrunkTitles) {
  auto p = Open("text.pptx");
  auto body = p->Slides()->Item(1)->Shapes()->Item(2);
  // Capitals: all of them, and small ones a fifth smaller than the run's size.
  auto caps = Para(body, 1);
  EXPECT_EQ(caps->Text(), "ALL CAPITALS and SMALL CAPITALS\r");
  EXPECT_FLOAT_EQ(caps->Characters(18, 1)->Font()->Size(), 28.0f);  // "S"
  EXPECT_FLOAT_EQ(caps->Characters(19, 1)->Font()->Size(), 22.4f);  // "M"
  // Superscript and subscript: raised or lowered, set smaller.
  auto scripts = Para(body, 2);
  EXPECT_GT(scripts->Characters(7, 1)->Font()->BaselineOffset(), 0.2f);
  EXPECT_LT(scripts->Characters(14, 1)->Font()->BaselineOffset(), 0.0f);
  auto layout = layout::LayoutOf(*body);
  int32_t start = scripts->Start() - 1;
  float two = layout->advance[static_cast<size_t>(start + 6)];   // "2" of mc2
  float plain = layout->advance[static_cast<size_t>(start + 2)];  // "="
  EXPECT_GT(two, 0);
  EXPECT_LT(two, plain);
  // Linked text: the theme's hyperlink colour, underlined.
  auto link = Para(body, 3)->Characters(11, 12);
  EXPECT_EQ(link->Text(), "the web site");
  EXPECT_EQ(link->Font()->Color()->RGB(), RGB(0, 0, 255));
  EXPECT_EQ(link->Font()->Underline(), msoTrue);
  EXPECT_EQ(Para(body, 3)->Characters(1, 1)->Font()->Underline(), msoFalse);

  // Two columns: the fifth paragraph starts the second one, at the top right of the frame.
  auto s2 = p->Slides()->Item(2);
  auto columns = s2->Shapes()->Item(2);
  EXPECT_EQ(columns->TextFrame()->Columns(), 2);
  EXPECT_FLOAT_EQ(columns->TextFrame()->ColumnSpacing(), 36.0f);
  auto cl = layout::LayoutOf(*columns);
  size_t fifth = static_cast<size_t>(Para(columns, 5)->Start() - 1);
  EXPECT_GT(cl->x[fifth], columns->Width() / 2);
  EXPECT_FLOAT_EQ(cl->lines[static_cast<size_t>(cl->line[fifth])].top, cl->lines[0].top);
  EXPECT_GT(cl->bullets[4].left, columns->Width() / 2);
  // The title shrinks its 40-point text to half, as its autofit says.
  EXPECT_FLOAT_EQ(s2->Shapes()->Item(1)->TextFrame()->TextRange()->Font()->Size(), 20.0f);
}

// Text that the program shrank to fit its box stays inside the box. Where this machine has its
// face (slide 1) it does so at the program's scale: the sizes it inherits from the layout
// scaled, its line spacing less the reduction (90% of a line less 20%: 70%), the space before
// its paragraphs a fifth less, an empty paragraph's line at its own size. Where a wider face stands in
// (slide 2), the text is set smaller still until it fits.
TEST_F(Pptx, TextShrunkToFitStaysInsideItsBox) {
  auto p = Open("shrink.pptx");
  for (int32_t slide : {1, 2}) {
    SCOPED_TRACE(slide);
    auto body = p->Slides()->Item(slide)->Shapes()->Item(2);
    auto text = body->TextFrame()->TextRange();
    ASSERT_EQ(text->Paragraphs()->Count(), 13);
    EXPECT_LE(text->BoundTop() + text->BoundHeight(),
              body->Top() + body->Height() - body->TextFrame()->MarginBottom() + 0.01f);
    auto link = Para(body, 12);
    EXPECT_EQ(link->Runs(2)->ActionSettings()->Item(ppMouseClick)->Hyperlink()->Address(), "https://example.com/fitted");
    EXPECT_NEAR(Para(body, 1)->ParagraphFormat()->SpaceWithin(), 0.7f, 1e-5f);
    EXPECT_NEAR(Para(body, 1)->ParagraphFormat()->SpaceBefore(), 11.34f * 0.8f, 1e-4f);
    // A second-level line is as tall before an empty first-level paragraph as before another.
    EXPECT_FLOAT_EQ(Para(body, 3)->BoundHeight(), Para(body, 2)->BoundHeight());
    const float first = Para(body, 1)->Font()->Size(), second = Para(body, 2)->Font()->Size();
    EXPECT_FLOAT_EQ(Para(body, 4)->Font()->Size(), first) << "an empty paragraph";
    EXPECT_NEAR(second / first, 24.0f / 28.0f, 1e-5f);
    if (slide == 1) {
      EXPECT_FLOAT_EQ(first, 28.0f * 0.775f);
    } else {
      EXPECT_LT(first, 28.0f * 0.775f);
      EXPECT_GT(first, 28.0f * 0.775f * 0.8f);
    }
  }
}

TEST_F(Pptx, RightToLeftParagraphsKeepTheirDirection) {
  auto p = Open("scripts.pptx");
  // Arabic and Hebrew paragraphs are right to left, the Chinese and Japanese ones are not.
  for (int32_t slide : {1, 2, 3, 4}) {
    SCOPED_TRACE(slide);
    auto body = p->Slides()->Item(slide)->Shapes()->Item(2);
    EXPECT_EQ(Para(body, 1)->ParagraphFormat()->TextDirection(),
              slide <= 2 ? ppDirectionRightToLeft : ppDirectionLeftToRight);
  }
  EXPECT_EQ(p->Slides()->Item(1)->Shapes()->Item(2)->TextFrame()->TextRange()->Text().substr(0, 10),
            "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");  // "مرحبا"
}

TEST_F(Pptx, StylesInheritDownToTheRun) {
  auto p = Open("inherit.pptx");
  auto s1 = p->Slides()->Item(1), s2 = p->Slides()->Item(2), s3 = p->Slides()->Item(3);
  const int32_t black = 0, accent1 = RGB(0x44, 0x72, 0xc4), accent2 = RGB(0xed, 0x7d, 0x31),
                accent6 = RGB(0x70, 0xad, 0x47), purple = RGB(0x70, 0x30, 0xa0), dark2 = RGB(0x1f, 0x38, 0x64);
  struct Case {
    const char* what;
    std::shared_ptr<Shape> shape;
    int32_t para;
    float size;
    int32_t bold, italic, color;
    const char* font;
    int32_t alignment;
  } cases[] = {
      {"layout title", s1->Shapes()->Item(1), 1, 36, msoTrue, msoFalse, accent2, "Liberation Serif", ppAlignCenter},
      {"layout body level 1", s1->Shapes()->Item(2), 1, 26, msoFalse, msoFalse, black, "Liberation Sans", ppAlignLeft},
      {"master level 2", s1->Shapes()->Item(2), 2, 24, msoFalse, msoTrue, accent1, "Liberation Sans", ppAlignLeft},
      {"run size only", s1->Shapes()->Item(2), 3, 20, msoFalse, msoFalse, black, "Liberation Sans", ppAlignLeft},
      {"scheme colour, heading font", s1->Shapes()->Item(2), 4, 26, msoFalse, msoFalse, accent6, "Liberation Serif", ppAlignLeft},
      {"left title not bold", s2->Shapes()->Item(1), 1, 36, msoFalse, msoFalse, accent2, "Liberation Serif", ppAlignLeft},
      {"shape list style", s2->Shapes()->Item(2), 1, 26, msoFalse, msoFalse, RGB(0xc0, 0, 0), "Liberation Sans", ppAlignLeft},
      {"master level 3", s2->Shapes()->Item(2), 2, 20, msoFalse, msoFalse, purple, "Liberation Sans", ppAlignLeft},
      {"master title", s3->Shapes()->Item(1), 1, 40, msoTrue, msoFalse, dark2, "Liberation Serif", ppAlignCenter},
      {"default text style 1", s3->Shapes()->Item(2), 1, 18, msoFalse, msoFalse, black, "Liberation Sans", ppAlignLeft},
      {"default text style 2", s3->Shapes()->Item(2), 2, 16, msoFalse, msoFalse, black, "Liberation Sans", ppAlignLeft},
      {"font reference", s3->Shapes()->Item(3), 1, 18, msoFalse, msoFalse, RGB(255, 255, 255), "Liberation Sans", ppAlignCenter},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto para = Para(c.shape, c.para);
    auto f = para->Characters(1, 1)->Font();
    EXPECT_FLOAT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->Bold(), c.bold);
    EXPECT_EQ(f->Italic(), c.italic);
    EXPECT_EQ(f->Color()->RGB(), c.color);
    EXPECT_EQ(f->Name(), c.font);
    EXPECT_EQ(para->ParagraphFormat()->Alignment(), c.alignment);
  }
  // Position from the layout's placeholder; bullets from the master, buNone on the slide.
  EXPECT_NEAR(s1->Shapes()->Item(2)->Top(), 126.0, 0.1);
  EXPECT_EQ(Para(s1->Shapes()->Item(2), 2)->ParagraphFormat()->Bullet()->Character(), 8211);
  EXPECT_EQ(Para(s2->Shapes()->Item(2), 2)->IndentLevel(), 3);
  EXPECT_EQ(Para(s2->Shapes()->Item(2), 3)->ParagraphFormat()->Bullet()->Visible(), msoFalse);
  EXPECT_EQ(s3->Shapes()->Item(3)->Fill()->ForeColor()->RGB(), accent1);
}

TEST_F(Pptx, LayoutShapesAreDrawnBehindTheSlideButAreNotItsShapes) {
  auto band = [](const std::shared_ptr<Slide>& s) { return render::Draw(*s, 96, 72).Rgb(10, 69); };
  const int32_t blue = RGB(0x2e, 0x75, 0xb6), white = RGB(255, 255, 255);
  auto p = Open("layouts.pptx");
  auto s1 = p->Slides()->Item(1), s2 = p->Slides()->Item(2);
  EXPECT_EQ(s1->Shapes()->Count(), 3);  // title, body and its own rectangle
  EXPECT_EQ(ErrorOf([&] { s1->Shapes()->Item("Layout band"); }), vb::kSubscriptOutOfRange);
  EXPECT_EQ(band(s1), blue);
  EXPECT_EQ(band(s2), white);  // master shapes off: the layout's too
  s1->SetDisplayMasterShapes(false);
  EXPECT_EQ(band(s1), white);
  s1->SetDisplayMasterShapes(true);
  // The model's own format keeps them.
  p->SaveAs(Path("layouts.qpr"));
  auto again = Application::Running()->Presentations()->Open(Path("layouts.qpr"), true, false, false);
  EXPECT_EQ(band(again->Slides()->Item(1)), blue);
  EXPECT_EQ(band(again->Slides()->Item(2)), white);
  // A slide pasted into another presentation leaves the layout behind.
  s1->Copy();
  auto other = Application::Running()->Presentations()->Add(false);
  auto pasted = other->Slides()->Paste()->Item(1);
  EXPECT_EQ(pasted->Shapes()->Count(), 3);
  EXPECT_NE(band(pasted), blue);
}

TEST_F(Pptx, SchemeColoursKeepTheirIndexAndFollowTheSlidesColourMap) {
  auto p = Open("layouts.pptx");
  auto master = p->SlideMaster()->ColorScheme();
  const int32_t dark = master->Colors(ppForeground)->RGB(), light = master->Colors(ppBackground)->RGB();
  ASSERT_NE(dark, light);
  // A darkened accent: its index stays, its value is not the scheme's.
  auto darker = p->Slides()->Item(1)->Shapes()->Item("Darker accent")->Fill()->ForeColor();
  EXPECT_EQ(darker->SchemeColor(), ppFill);
  EXPECT_NE(darker->RGB(), master->Colors(ppFill)->RGB());
  // Slide 3 swaps background and text colours.
  auto s3 = p->Slides()->Item(3);
  EXPECT_EQ(s3->ColorScheme()->Colors(ppBackground)->RGB(), dark);
  EXPECT_EQ(s3->ColorScheme()->Colors(ppForeground)->RGB(), light);
  auto box = s3->Shapes()->Item("Background box");
  EXPECT_EQ(box->Fill()->ForeColor()->RGB(), dark);
  EXPECT_EQ(box->Fill()->ForeColor()->SchemeColor(), ppBackground);
  EXPECT_EQ(box->TextFrame()->TextRange()->Font()->Color()->RGB(), light);
  auto plain = p->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Font()->Color();
  EXPECT_NE(plain->RGB(), light);  // slides without the override keep the master's map
}

TEST_F(Pptx, LinkedPicturesAndFallbackPictures) {
  auto p = Open("layouts.pptx");
  auto s4 = p->Slides()->Item(4);
  auto text = [&](const char* name) {
    auto s = Named(s4, name);
    return s->HasTextFrame() ? s->TextFrame()->TextRange()->Text() : std::string();
  };
  EXPECT_EQ(Named(s4, "Linked here")->Type(), msoPicture);
  EXPECT_EQ(Named(s4, "Linked here")->PictureFormat(), "png");
  EXPECT_EQ(text("Linked missing"), "Linked picture not found: missing.png");
  EXPECT_EQ(text("Linked outside"), "Linked picture outside the presentation's folder: README.md");
  EXPECT_EQ(text("Linked web"), "Linked picture not loaded from the web: picture.png");
  EXPECT_EQ(Named(s4, "Chart picture")->Type(), msoPicture);
  auto object = Named(s4, "Object");
  EXPECT_EQ(object->Type(), msoEmbeddedOLEObject);
  EXPECT_EQ(object->OLEProgID(), "Quillon.Sheet.1");
  EXPECT_EQ(object->PictureData()->size(), Named(s4, "Chart picture")->PictureData()->size());
  EXPECT_NE(render::Draw(*s4, 96, 72).Rgb(16, 30), RGB(255, 255, 255));  // the chart's picture is drawn
  // Each picture not shown is noted once with its slide.
  const std::vector<Presentation::Note> notes = {
      {4, "linked picture not found: media/missing.png"},
      {4, "linked picture outside the presentation's folder: ../README.md"},
      {4, "linked picture not loaded from the web: https://example.com/picture.png"}};
  EXPECT_EQ(p->Notes(), notes);

  // A link inside the folder that leads out of it through a symbolic link is not followed.
  namespace fs = std::filesystem;
  fs::create_directories(Path("deck/media"));
  fs::copy_file(Fixture("layouts.pptx"), Path("deck/layouts.pptx"));
  fs::create_symlink(fs::absolute(Fixture("media/badge.png")), Path("deck/media/badge.png"));
  auto linked = Application::Running()->Presentations()->Open(Path("deck/layouts.pptx"), true, false, false);
  auto here = linked->Slides()->Item(4)->Shapes()->Item("Linked here");
  EXPECT_EQ(here->Type(), msoAutoShape);
  EXPECT_EQ(here->TextFrame()->TextRange()->Text(), "Linked picture outside the presentation's folder: badge.png");
}

// A picture bullet takes its picture through the relationships of the part that names it: the
// master's list style (inherited by levels 1 and 2, level 2 sized in points), the slide's own
// paragraph (sized in percent). One whose picture the package lacks is noted with its slide.
TEST_F(Pptx, PictureBulletsTakeTheirPicturesDownTheListStyles) {
  auto p = Open("bullets.pptx");
  auto body = p->Slides()->Item(1)->Shapes()->Item(2);
  struct Case {
    int32_t para;
    const char* header;  // the picture's first bytes; nullptr for none
    float size;
  } cases[] = {{1, "GIF89a", 1.0f}, {2, "\x89PNG", 12.0f / 24.0f}, {3, "\x89PNG", 1.5f}, {4, nullptr, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.para);
    auto bullet = Para(body, c.para)->ParagraphFormat()->Bullet();
    EXPECT_EQ(bullet->Type(), ppBulletPicture);
    EXPECT_EQ(bullet->Visible(), msoTrue);
    EXPECT_FLOAT_EQ(bullet->RelativeSize(), c.size);
    auto picture = bullet->PictureData();
    if (!c.header) {
      EXPECT_FALSE(picture);
      continue;
    }
    ASSERT_TRUE(picture);
    const std::string header = c.header;
    EXPECT_EQ(std::string(picture->begin(), picture->begin() + static_cast<long>(header.size())), header);
  }
  // The slide's own picture is the wide one (32 pixels), not one of the master's.
  auto own = Para(body, 3)->ParagraphFormat()->Bullet()->PictureData();
  ASSERT_GE(own->size(), 24u);
  EXPECT_EQ((*own)[19], 32);
  const std::vector<Presentation::Note> notes = {
      {1, "the picture \"ppt/media/bullet-absent.gif\" of a picture bullet is missing and is not shown"}};
  EXPECT_EQ(p->Notes(), notes);
}

// A picture bullet is drawn where a character bullet would stand, before its paragraph's text
// and within its first line: as large as the bullet's size, the picture's shape kept. One
// without a picture draws nothing.
TEST_F(Pptx, PictureBulletsAreDrawnBeforeTheirText) {
  auto p = Open("bullets.pptx");
  auto body = p->Slides()->Item(1)->Shapes()->Item(2);
  render::Picture pic = render::Draw(*p->Slides()->Item(1), 720, 540);  // a pixel a point
  struct Case {
    int32_t para;
    int32_t color;
    int width, height;  // of what shows the colour
  } cases[] = {{1, RGB(255, 0, 0), 28, 28},    // GIF, the text's size
               {2, RGB(0, 176, 80), 12, 12},   // PNG, 12 points
               {3, RGB(0, 112, 192), 42, 21},  // PNG twice as wide as high, 150%
               {4, RGB(255, 255, 255), 0, 0}}; // none
  for (const Case& c : cases) {
    SCOPED_TRACE(c.para);
    auto line = Para(body, c.para)->Lines(1, 1);
    const int top = static_cast<int>(line->BoundTop()), bottom = static_cast<int>(line->BoundTop() + line->BoundHeight());
    const int left = static_cast<int>(body->Left()), textLeft = static_cast<int>(line->Characters(1, 1)->BoundLeft());
    int x0 = 720, y0 = 540, x1 = -1, y1 = -1, other = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < textLeft; ++x) {
        const int32_t v = pic.Rgb(x, y);
        bool near = true;
        for (int shift : {0, 8, 16}) near = near && std::abs(((v >> shift) & 255) - ((c.color >> shift) & 255)) < 48;
        if (!near) {
          other += v != RGB(255, 255, 255);
          continue;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    if (c.width == 0) {
      EXPECT_EQ(other, 0);
      continue;
    }
    if (x1 < 0) {
      ADD_FAILURE() << "the bullet's colour shows nowhere before its text";
      continue;
    }
    EXPECT_NEAR(x1 - x0 + 1, c.width, 2);
    EXPECT_NEAR(y1 - y0 + 1, c.height, 2);
  }
}

// Pictures show the part their crop leaves (a negative crop is an empty margin), inside their
// outline, turned and flipped as their own box says and as the group they are in turns; a
// shape without fill or style of its own has neither fill nor outline.
TEST_F(Pptx, PicturesCroppedTurnedAndFlippedAndShapesWithoutFills) {
  auto p = Open("pictures.pptx");
  auto s1 = p->Slides()->Item(1), s2 = p->Slides()->Item(2);
  struct Case {
    int slide;
    const char* name;
    std::array<float, 4> crop;
    float rotation;
    bool hflip, vflip;
  } cases[] = {{1, "Cropped left", {0.5f, 0, 0, 0}, 0, false, false},
               {1, "Cropped to a band", {0.25f, 0, 0.5f, 0}, 0, false, false},
               {1, "Cropped top", {0, 0.5f, 0, 0}, 0, false, false},
               {1, "Padded", {-0.25f, -0.25f, -0.25f, -0.25f}, 0, false, false},
               {2, "Turned", {}, 90, false, false},
               {2, "Flipped across", {}, 0, true, false},
               {2, "Flipped down", {}, 0, false, true},
               {2, "Turned and flipped", {}, 180, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = Named(c.slide == 1 ? s1 : s2, c.name);
    EXPECT_EQ(shape->Type(), msoPicture);
    EXPECT_EQ(shape->data().picture.crop, c.crop);
    EXPECT_FLOAT_EQ(shape->Rotation(), c.rotation);
    EXPECT_EQ(shape->HorizontalFlip() != 0, c.hflip);
    EXPECT_EQ(shape->VerticalFlip() != 0, c.vflip);
  }
  const int32_t red = RGB(200, 40, 40), yellow = RGB(240, 200, 60), green = RGB(60, 160, 80), blue = RGB(40, 80, 200),
                white = RGB(255, 255, 255), purple = RGB(0x70, 0x30, 0xA0);
  struct Pixel {
    int slide, x, y;
    int32_t rgb;
  } pixels[] = {
      {1, 72, 180, green},   {1, 144, 180, blue},    // the right half of the stripes
      {1, 210, 180, yellow}, {1, 330, 180, yellow},  // one band over the whole box
      {1, 534, 180, white},  {1, 560, 180, red},     // a margin, then the stripes
      {1, 360, 400, white},                          // no fill of its own
      {2, 126, 135, red},    {2, 126, 261, blue},    // turned: the bands run down
      {2, 240, 180, blue},   {2, 372, 180, red},     // flipped across
      {2, 468, 255, red},    {2, 468, 385, blue},    // the group's picture, turned with it
      {2, 486, 428, purple},                         // its square, moved below the picture
      {2, 579, 277, white},  {2, 600, 345, red},     // inside the ellipse only
  };
  render::Picture pictures[] = {render::Draw(*s1, 720, 540), render::Draw(*s2, 720, 540)};
  for (const Pixel& px : pixels)
    EXPECT_EQ(pictures[px.slide - 1].Rgb(px.x, px.y), px.rgb) << "slide " << px.slide << " at " << px.x << "," << px.y;
  auto plain = Named(s1, "No fill");
  EXPECT_FALSE(plain->Fill()->Visible());
  EXPECT_FALSE(plain->Line()->Visible());
  EXPECT_EQ(plain->TextFrame()->TextRange()->Text(), "A shape with no fill of its own");
}

// A picture of each format a slide may carry is drawn, each in its own colour: a GIF (the first
// frame of an animation), a BMP, a TIFF, a WMF, an EMF, a JPEG XR and an SVG held without a PNG
// beside it; none of them gets a note.
TEST_F(Pptx, PicturesOfEveryFormatAreDrawn) {
  auto p = Open("formats.pptx");
  EXPECT_EQ(p->Notes(), std::vector<Presentation::Note>{});
  struct Format {
    const char* name;
    int32_t rgb;
  } formats[] = {{"GIF", RGB(220, 40, 40)}, {"BMP", RGB(40, 170, 60)}, {"TIF", RGB(40, 70, 210)},
                 {"WMF", RGB(240, 150, 20)}, {"EMF", RGB(130, 40, 170)}, {"WDP", RGB(20, 170, 170)},
                 {"SVG", RGB(230, 80, 160)}};
  auto slide = p->Slides()->Item(1);
  for (int32_t width : {720, 96, 2880}) {
    const render::Picture picture = render::Draw(*slide, width, width * 3 / 4);
    const double k = width / 720.0;
    for (size_t i = 0; i < std::size(formats); ++i) {
      SCOPED_TRACE(std::string(formats[i].name) + " at " + std::to_string(width));
      auto shape = Named(slide, std::string("Picture ") + formats[i].name);
      const int x = static_cast<int>((shape->Left() + shape->Width() / 2) * k);
      const int y = static_cast<int>((shape->Top() + shape->Height() / 2) * k);
      const int32_t got = picture.Rgb(x, y), want = formats[i].rgb;
      for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 255, (want >> shift) & 255, 8) << std::hex << got;
    }
  }
}

// A picture that can't be drawn is named in a note on each slide that shows it (the deck
// still opens and its slides draw): a PNG whose header only claims its size, or claims one too
// large to read (sides that overflow a product of 64 bits among them), one whose data is cut
// short or damaged, a progressive JPEG too large to decode, random bytes, and a picture of each other format damaged or claiming a size too large.
TEST_F(Pptx, PicturesThatCantBeDrawnAreNoted) {
  const auto png = ppt_test::MakePng(30000, 30000, 1, PNG_COLOR_TYPE_PALETTE,
                                     [](uint32_t, uint8_t* row) { std::memset(row, 0, 30000 / 8); }, {{0, 0, 255}});
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)), damaged = png;
  damaged[damaged.size() / 2] ^= 0x55;
  // A small progressive JPEG whose frame header claims 20000 x 15000 pixels.
  auto progressive = ppt_test::MakeJpeg(16, 16, [](uint32_t, uint8_t* rgb) { std::memset(rgb, 128, 48); }, true);
  for (size_t i = 0; i + 8 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xC2) {
      progressive[i + 5] = 15000 >> 8, progressive[i + 6] = 15000 & 255;
      progressive[i + 7] = 20000 >> 8, progressive[i + 8] = 20000 & 255;
      break;
    }
  // A whole small PNG whose header (its checksum made anew) claims w x h pixels.
  auto claiming = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = ppt_test::MakePng(8, 8, 8, PNG_COLOR_TYPE_RGB, [](uint32_t, uint8_t* row) {
      std::memset(row, 90, 24);
    });
    for (int k = 0; k < 4; ++k) b[16 + k] = static_cast<uint8_t>(w >> (24 - 8 * k)), b[20 + k] = static_cast<uint8_t>(h >> (24 - 8 * k));
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), &b[12], 17);
    for (int k = 0; k < 4; ++k) b[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    return b;
  };
  std::mt19937 random(7);
  std::vector<uint8_t> noise(4096);
  for (auto& c : noise) c = static_cast<uint8_t>(random());
  using Change = std::function<std::string(std::string)>;
  auto is = [](const std::vector<uint8_t>& b) -> Change { return [b](std::string) { return std::string(b.begin(), b.end()); }; };
  const Change half = [](std::string b) { return b.substr(0, b.size() / 2); };
  // Little-endian 16- or 32-bit values set at `at`.
  auto set = [](size_t at, uint32_t v, int bytes) -> Change {
    return [=](std::string b) {
      for (int k = 0; k < bytes; ++k) b[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
      return b;
    };
  };
  const std::string big = "it is a PNG of 30000 x 30000 pixels";
  struct Case {
    const char* deck;
    const char* part;
    Change change;
    std::string why;
    std::vector<int32_t> slides = {};  // the slides that show it; none for every slide
    std::string of = "";  // the layout or master it is noted as of
  } cases[] = {
      {"pictures.pptx", "ppt/media/stripes.png", is(ppt_test::WithoutImageData(png)), big + " whose image data is missing or cut short"},
      {"pictures.pptx", "ppt/media/stripes.png", is(cut), big + " whose image data is missing or cut short"},
      {"pictures.pptx", "ppt/media/stripes.png", is(damaged), big + " whose data is damaged"},
      {"pictures.pptx", "ppt/media/beach.jpg", is(progressive), "it is a progressive JPEG of 20000 x 15000 pixels, too large to read"},
      {"pictures.pptx", "ppt/media/stripes.png", is(claiming(100000, 100000)), "it is a PNG of 100000 x 100000 pixels, too large to read"},
      {"pictures.pptx", "ppt/media/stripes.png", is(claiming(0xFFFFFFFF, 0xFFFFFFFF)),
       "it is a PNG of 4294967295 x 4294967295 pixels, too large to read"},
      {"pictures.pptx", "ppt/media/stripes.png", is(claiming(60000, 60000)), "it is a PNG of 60000 x 60000 pixels, too large to read"},
      {"pictures.pptx", "ppt/media/stripes.png", is(claiming(0, 8)), "it is a PNG of 0 x 8 pixels, which can't be drawn"},
      {"pictures.pptx", "ppt/media/stripes.png", is(noise), "it is in a format that can't be read"},
      {"formats.pptx", "ppt/media/solid.gif", half, "it is a GIF of 32 x 24 pixels whose data is damaged or cut short"},
      {"formats.pptx", "ppt/media/solid.gif", set(6, 0xFFFF'FFFF, 4), "it is a GIF of 65535 x 65535 pixels, too large to read"},
      {"formats.pptx", "ppt/media/solid.bmp", half, "it is a BMP of 32 x 24 pixels whose data is damaged or cut short"},
      {"formats.pptx", "ppt/media/solid.bmp", set(18, 70000, 4), "it is a BMP of 70000 x 24 pixels, too large to read"},
      {"formats.pptx", "ppt/media/solid.tif", half, "it is a TIFF of 32 x 24 pixels whose data is damaged or cut short"},
      {"formats.pptx", "ppt/media/solid.tif", [&](std::string b) { return set(18, 0xFFFF'FFFF, 4)(set(12, 4, 2)(b)); },
       "it is a TIFF of 4294967295 x 24 pixels, too large to read"},  // its width a 32-bit value
      {"formats.pptx", "ppt/media/solid.wdp", half, "it is a JPEG XR of 32 x 24 pixels whose data is damaged or cut short"},
      {"formats.pptx", "ppt/media/solid.svg", half, "its SVG can't be read"},
      {"formats.pptx", "ppt/media/solid.emf", half, "its EMF can't be read"},
      {"formats.pptx", "ppt/media/solid.wmf", half, "its WMF can't be read"},
      // A picture fill, the master's background (noted once, as the master's, slide 0: slide 3,
      // which shows it, draws it as the master's), an object's picture.
      {"fills.pptx", "ppt/media/stripes.png", is(noise), "it is in a format that can't be read", {1}},
      {"backgrounds.pptx", "ppt/media/tile.png", is(noise), "it is in a format that can't be read", {0},
       " of the slide master"},
      {"layouts.pptx", "ppt/media/badge.png", is(noise), "it is in a format that can't be read", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    pptx_test::EditPart(Fixture(c.deck), Path("unreadable.pptx"), c.part, c.change);
    auto p = Application::Running()->Presentations()->Open(Path("unreadable.pptx"), true, false, false);
    const std::string note = std::string("the picture \"") + c.part + "\"" + c.of + " is not shown: " + c.why;
    std::vector<Presentation::Note> notes;
    for (int32_t i = 0; i <= p->Slides()->Count(); ++i)
      if (c.slides.empty() ? i > 0 : std::count(c.slides.begin(), c.slides.end(), i) > 0) notes.push_back({i, note});
    auto about = [&] {
      std::vector<Presentation::Note> found;
      for (const Presentation::Note& n : p->Notes())
        if (n.text.find(c.part) != std::string::npos) found.push_back(n);
      return found;
    };
    EXPECT_EQ(about(), notes);
    // The draws of the slides that lack it note it as the check did.
    for (int32_t i = 1; i <= p->Slides()->Count(); ++i) render::Draw(*p->Slides()->Item(i), 72, 54);
    EXPECT_EQ(about(), notes) << "drawn";
    p->Close();
  }
}

// A group turns and flips its members about its centre, then the group it is in turns them.
TEST(GroupFrames, MembersTurnAndFlipWithTheirGroups) {
  pptx::Frame outer;
  outer.rot = 90;
  outer.cx = outer.cy = 100;
  pptx::Frame inner;  // flipped across, inside the turned group
  inner.flipH = true;
  inner.cx = 150;
  inner.cy = 100;
  inner.outer = &outer;
  struct Case {
    const pptx::Frame* frame;
    double x, y, wantX, wantY;
    float rot;
    bool flipV;
    float wantRot;
    bool wantH, wantV;
  } cases[] = {{&outer, 200, 100, 100, 200, 30, false, 120, false, false},
               {&inner, 160, 100, 100, 140, 30, false, 60, true, false},  // the flip turns it back
               {&inner, 150, 90, 110, 150, 0, true, 90, true, true}};
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    c.frame->Turn(x, y);
    EXPECT_NEAR(x, c.wantX, 1e-9);
    EXPECT_NEAR(y, c.wantY, 1e-9);
    float rot = c.rot;
    bool h = false, v = c.flipV;
    c.frame->Turn(rot, h, v);
    EXPECT_FLOAT_EQ(rot, c.wantRot);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(v, c.wantV);
  }
  EXPECT_TRUE(inner.Turns());
  EXPECT_FALSE(pptx::Frame{}.Turns());
}

TEST_F(Pptx, HyperlinksOnShapesAndRuns) {
  auto p = Open("links.pptx");
  auto s1 = p->Slides()->Item(1), s2 = p->Slides()->Item(2), s3 = p->Slides()->Item(3);
  auto click = [](const std::shared_ptr<Shape>& s) { return s->ActionSettings()->Item(ppMouseClick); };
  struct Case {
    std::shared_ptr<Shape> shape;
    int32_t action;
    const char* address;
    const char* sub;  // the slide index part of SubAddress, or nullptr
  } cases[] = {{Named(s1, "Web shape"), ppActionHyperlink, "https://example.com/quillon", nullptr},
               {Named(s1, "Jump shape"), ppActionHyperlink, "", ",3,"},
               {Named(s1, "Plain text"), ppActionNone, "", nullptr},
               {Named(s1, "Linked picture"), ppActionHyperlink, "https://example.net/picture", nullptr},
               {Named(s1, "Linked group"), ppActionHyperlink, "https://example.com/whole-group", nullptr},
               {Named(s1, "Linked group")->GroupItems()->Item(1), ppActionHyperlink, "https://example.com/group", nullptr},
               {Named(s2, "Previous"), ppActionPreviousSlide, "", nullptr},
               {Named(s2, "Next"), ppActionNextSlide, "", nullptr},
               {Named(s2, "First"), ppActionFirstSlide, "", nullptr},
               {Named(s2, "Last"), ppActionLastSlide, "", nullptr},
               {Named(s3, "Back"), ppActionHyperlink, "", ",1,"},
               {Named(s3, "Mail"), ppActionHyperlink, "mailto:quiz@example.com", nullptr}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.shape->Name());
    auto a = click(c.shape);
    EXPECT_EQ(a->Action(), c.action);
    EXPECT_EQ(a->Hyperlink()->Address(), c.address);
    if (c.sub) { EXPECT_NE(a->Hyperlink()->SubAddress().find(c.sub), std::string::npos) << a->Hyperlink()->SubAddress(); }
  }
  EXPECT_EQ(click(Named(s1, "Jump shape"))->Hyperlink()->SubAddress(),
            std::to_string(p->Slides()->Item(3)->SlideID()) + ",3,");
  // Run links: one to the web, one to slide 2.
  auto text = Named(s1, "Run links")->TextFrame()->TextRange();
  std::vector<std::pair<int32_t, std::string>> links;
  for (int32_t r = 1; r <= text->Runs()->Count(); ++r) {
    auto a = text->Runs(r, 1)->ActionSettings()->Item(ppMouseClick);
    if (a->Action() != ppActionNone) links.emplace_back(a->Action(), a->Hyperlink()->Address() + a->Hyperlink()->SubAddress());
  }
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].second, "https://example.org/run");
  EXPECT_EQ(links[1].second, std::to_string(p->Slides()->Item(2)->SlideID()) + ",2,");
}

TEST_F(Pptx, EntranceAnimations) {
  auto p = Open("animation.pptx");
  auto s1 = p->Slides()->Item(1), s2 = p->Slides()->Item(2), s3 = p->Slides()->Item(3);
  struct Case {
    std::shared_ptr<Shape> shape;
    bool animate;
    int32_t effect, order, advance;
  } cases[] = {{Named(s1, "From the left"), true, ppEffectFlyFromLeft, 1, ppAdvanceOnClick},
               {Named(s1, "From the top"), true, ppEffectFlyFromTop, 2, ppAdvanceOnClick},
               {Named(s1, "From the right"), true, ppEffectFlyFromRight, 3, ppAdvanceOnClick},
               {Named(s1, "From the bottom"), true, ppEffectFlyFromBottom, 4, ppAdvanceOnClick},
               {Named(s1, "Not animated"), false, ppEffectNone, 0, ppAdvanceOnClick},
               {s2->Shapes()->Item(2), true, ppEffectFlyFromRight, 1, ppAdvanceOnClick},
               {Named(s2, "Appears"), true, ppEffectAppear, 2, ppAdvanceOnClick},
               {Named(s2, "Wipes in"), true, ppEffectWipeRight, 3, ppAdvanceOnTime},
               {Named(s3, "From the bottom left"), true, ppEffectFlyFromBottomLeft, 1, ppAdvanceOnClick},
               {Named(s3, "With the previous"), true, ppEffectFlyFromTop, 2, ppAdvanceOnTime}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.shape->Name());
    auto a = c.shape->AnimationSettings();
    EXPECT_EQ(a->Animate(), c.animate);
    EXPECT_EQ(a->EntryEffect(), c.effect);
    EXPECT_EQ(a->AnimationOrder(), c.order);
    EXPECT_EQ(a->AdvanceMode(), c.advance);
  }
  EXPECT_EQ(s2->Shapes()->Item(2)->AnimationSettings()->TextLevelEffect(), ppAnimateByFirstLevel);
  EXPECT_EQ(Named(s2, "Appears")->AnimationSettings()->TextLevelEffect(), ppAnimateLevelNone);
}

TEST_F(Pptx, SoundsEmbeddedAndLinked) {
  auto p = Open("sound.pptx");
  auto media = [&](int32_t slide) {
    for (auto s : p->Slides()->Item(slide)->Shapes())
      if (s->Type() == msoMedia) return s;
    return std::shared_ptr<Shape>();
  };
  auto embedded = media(1), linked = media(2), icon = media(3);
  ASSERT_TRUE(embedded && linked && icon);
  EXPECT_EQ(embedded->MediaType(), ppMediaTypeSound);
  EXPECT_EQ(embedded->SoundFormat()->SourceFullName(), "");
  EXPECT_EQ(embedded->SoundFormat()->Type(), ppSoundWAV);
  EXPECT_TRUE(embedded->AnimationSettings()->Animate());
  EXPECT_TRUE(embedded->AnimationSettings()->PlaySettings()->PlayOnEntry());
  std::string out = Path("exported.wav");
  embedded->SoundFormat()->Export(out);
  EXPECT_EQ(ppt_test::ReadBytes(out), *embedded->SoundFormat()->Data());

  std::string chime = std::filesystem::weakly_canonical(Fixture("media/chime.wav")).generic_string();
  EXPECT_EQ(linked->MediaType(), ppMediaTypeSound);
  EXPECT_EQ(linked->SoundFormat()->SourceFullName(), chime);
  EXPECT_EQ(linked->SoundFormat()->Type(), ppSoundWAV);
  EXPECT_TRUE(linked->AnimationSettings()->Animate());
  EXPECT_EQ(icon->SoundFormat()->SourceFullName(), chime);
  EXPECT_FALSE(icon->AnimationSettings()->Animate());
}

TEST_F(Pptx, NotesAndTags) {
  auto basic = Open("basic.pptx");
  auto notesText = [](const std::shared_ptr<Slide>& s) {
    std::string out;
    for (auto sh : s->NotesPage()->Item(1)->Shapes())
      if (sh->HasTextFrame() && sh->TextFrame()->HasText()) out += sh->TextFrame()->TextRange()->Text();
    return out;
  };
  EXPECT_EQ(notesText(basic->Slides()->Item(1)), "Speaker notes of the title slide.");
  EXPECT_EQ(notesText(basic->Slides()->Item(2)), "");
  EXPECT_EQ(notesText(basic->Slides()->Item(4)), "Notes: the hidden shape must not be drawn.");

  auto quiz = Open("quiz.pptx");
  EXPECT_EQ(quiz->Tags()->Count(), 1);
  EXPECT_EQ(quiz->Tags()->Item("MARV_TAGS"),
            "AUDIO_TYPE=2;INCLUDE_NAV_BUTTONS=0;INCLUDE_SLIDE_COUNTER=2;IS_FINAL_EXAM=2;HAS_AUDIO=0;ADD_TRANS_BRWSR_BTN=1;");
  EXPECT_EQ(quiz->Slides()->Item(1)->Tags()->Count(), 0);
  EXPECT_EQ(quiz->Slides()->Item(2)->Tags()->Item("MARV_TAGS"), "SLIDE_TYPE=1");
  EXPECT_EQ(quiz->Slides()->Item(3)->Tags()->Item("MARV_TAGS"), "(SLIDE_TYPE=2;)");
  EXPECT_EQ(quiz->Slides()->Item(4)->Tags()->Item("MARV_TAGS"), "(SLIDE_TYPE=3;)");
  auto s2 = quiz->Slides()->Item(2);
  auto question = Named(s2, "Question")->Tags();
  ASSERT_EQ(question->Count(), 2);
  EXPECT_EQ(question->Name(1), "MARV_TAGS");
  EXPECT_EQ(question->Name(2), "AUTHOR_NOTE");
  EXPECT_NE(question->Value(1).find("Q_TEXT=Which figure has four equal sides?;"), std::string::npos);
  std::vector<std::string> shapeTypes;
  for (auto s : s2->Shapes()) {
    std::string v = s->Tags()->Item("MARV_TAGS");
    if (!v.empty()) shapeTypes.push_back(v.substr(0, v.find(';') + 1));
  }
  EXPECT_EQ(shapeTypes, (std::vector<std::string>{"(SHAPE_TYPE=1;", "(SHAPE_TYPE=2;", "(SHAPE_TYPE=2;", "(SHAPE_TYPE=2;",
                                                  "(SHAPE_TYPE=3;", "(SHAPE_TYPE=4;"}));
  EXPECT_NE(Named(s2, "Choice 1")->Tags()->Item("MARV_TAGS").find("C_IS_CORRECT=True;"), std::string::npos);
}

TEST_F(Pptx, ChangedDeckCantBeSavedBackButSavesAsTheModelsFormat) {
  std::string copy = Path("deck.pptx");
  std::filesystem::copy_file(Fixture("one.pptx"), copy);
  auto before = ppt_test::ReadBytes(copy);
  auto p = Application::Running()->Presentations()->Open(copy);
  p->Slides()->Item(1)->Shapes()->AddTextbox(1, 0, 0, 10, 10);
  EXPECT_EQ(ErrorOf([&] { p->Save(); }), kErrInvalidRequest);
  EXPECT_EQ(ppt_test::ReadBytes(copy), before);
  p->SaveAs(Path("deck.qpr"));
  auto again = Application::Running()->Presentations()->Open(Path("deck.qpr"));
  EXPECT_EQ(again->FileSource(), Presentation::Source::Native);
  EXPECT_EQ(again->Slides()->Item(1)->Shapes()->Count(), p->Slides()->Item(1)->Shapes()->Count());
}

TEST_F(Pptx, EveryImportedDeckSurvivesTheModelsOwnFormat) {
  for (const char* deck : {"basic.pptx", "masters.pptx", "animation.pptx", "sound.pptx", "links.pptx", "quiz.pptx",
                           "inherit.pptx", "layouts.pptx", "../../examples/sample.pptx", "backgrounds.pptx",
                           "fills.pptx", "shapes.pptx", "codecs.pptx", "text.pptx", "sheets.pptx",
                           "pictures.pptx", "colour-maps.pptx", "shrink.pptx", "bullets.pptx",
                           "fields.pptx", "formats.pptx"}) {
    SCOPED_TRACE(deck);
    auto p = Open(deck);
    std::string before = PresentationJson(*p);
    std::string saved = Path(std::filesystem::path(deck).filename().string() + ".qpr");
    p->SaveAs(saved);
    auto again = Application::Running()->Presentations()->Open(saved, true, false, false);
    EXPECT_EQ(PresentationJson(*again), before);
  }
}

TEST_F(Pptx, EveryFixtureDeckIsWrittenAsTheTreeWriterWroteIt) {
  std::vector<std::string> decks = {std::string(QUILLON_FIXTURES) + "/../../examples/sample.pptx"};
  for (const auto& e : std::filesystem::directory_iterator(QUILLON_FIXTURES))
    if (e.path().extension() == ".pptx") decks.push_back(e.path().string());
  std::sort(decks.begin(), decks.end());
  EXPECT_GE(decks.size(), 20u);
  for (const auto& deck : decks) {
    SCOPED_TRACE(deck);
    auto p = Application::Running()->Presentations()->Open(deck, true, false, false);
    ppt_test::ExpectSavedLikeTree(*p, Path(std::filesystem::path(deck).filename().string() + ".qpr"));
    p->Close();
  }
}

TEST_F(Pptx, BadInputsFailNamingTheFileAndWriteNothing) {
  for (const char* bad : {"not-a-zip.pptx", "truncated.pptx", "no-presentation.pptx", "broken-slide-xml.pptx",
                          "missing-slide.pptx", "huge-entry.pptx", "encrypted.pptx", "older.ppt"}) {
    SCOPED_TRACE(bad);
    std::string path = Path(bad);
    std::filesystem::copy_file(Fixture(std::string("bad/") + bad), path);
    std::string msg;
    int32_t err = 0;
    try {
      Application::Running()->Presentations()->Open(path);
    } catch (const vb::ErrObject& e) {
      err = e.Number;
      msg = e.Description;
    }
    EXPECT_EQ(err, kErrInvalidRequest);
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    EXPECT_EQ(Application::Running()->Presentations()->Count(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    std::filesystem::remove(path);
  }
  EXPECT_NE(ErrorText([&] { Open("bad/huge-entry.pptx"); }).find("too large"), std::string::npos);
  EXPECT_NE(ErrorText([&] { Open("bad/missing-slide.pptx"); }).find("ppt/slides/slide3.xml"), std::string::npos);
  EXPECT_NE(ErrorText([&] { Open("bad/encrypted.pptx"); }).find(": encrypted presentations can't be opened."),
            std::string::npos);
  EXPECT_NE(ErrorText([&] { Open("bad/older.ppt"); })
                .find(": the older binary format (.ppt) isn't read: save it as .pptx."),
            std::string::npos);
}

// Damage that loses nothing else: bytes after the zip's end record, a picture whose part is
// missing (drawn as the box that says so, and noted).
TEST_F(Pptx, DamagedDecksOpenWithWhatTheyHold) {
  auto stray = Open("damaged/stray-byte.pptx");
  EXPECT_EQ(stray->Slides()->Count(), 4);
  EXPECT_EQ(stray->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), "Basic deck");
  EXPECT_TRUE(stray->Notes().empty());

  auto missing = Open("damaged/missing-picture.pptx");
  ASSERT_EQ(missing->Slides()->Count(), 4);
  auto s3 = missing->Slides()->Item(3);
  bool box = false;
  for (auto s : s3->Shapes())
    box = box || (s->HasTextFrame() && s->TextFrame()->TextRange()->Text() == "Picture not found: NULL");
  EXPECT_TRUE(box);
  const std::vector<Presentation::Note> notes = {{3, "picture not found: ppt/slides/NULL"}};
  EXPECT_EQ(missing->Notes(), notes);
  render::Draw(*s3, 96, 72);
}

// An opening told to defer its picture checks (the restore's) notes no picture; checked later,
// the deck's pictures are noted as its opening notes them, the notes that are not of pictures
// given at the opening.
TEST_F(Pptx, AnOpeningThatDefersItsPictureChecksNotesThemWhenTheyAreChecked) {
  for (const char* deck : {"damaged/undrawn-repeated.pptx", "damaged/undrawn-pictures.pptx"}) {
    SCOPED_TRACE(deck);
    auto deferred = Application::Running()->Presentations()->Open(Fixture(deck), true, false, false, true);
    for (const Presentation::Note& n : deferred->Notes()) EXPECT_EQ(n.text.find("is not shown"), std::string::npos) << n.text;
    const std::vector<Presentation::Note> atOpening = deferred->Notes();
    deferred->CheckDeferredPictures();
    const std::vector<Presentation::Note> checked = deferred->Notes();
    deferred->CheckDeferredPictures();
    EXPECT_EQ(deferred->Notes(), checked) << "checked once";
    const std::vector<Presentation::Note> opened = Open(deck)->Notes();
    EXPECT_GT(opened.size(), atOpening.size()) << "the deck has notes of pictures";
    std::vector<Presentation::Note> pictures;
    for (const Presentation::Note& n : opened)
      if (std::find(atOpening.begin(), atOpening.end(), n) == atOpening.end()) pictures.push_back(n);
    std::vector<Presentation::Note> expected = atOpening;
    expected.insert(expected.end(), pictures.begin(), pictures.end());
    EXPECT_EQ(checked, expected);
  }
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
std::vector<std::pair<std::string, std::string>> ReadZip(const std::string& path);

TEST_F(Pptx, FoundFromTheContentAndDeepGroupsAreRefused) {
  std::string renamed = Path("deck.dat");
  std::filesystem::copy_file(Fixture("one.pptx"), renamed);
  EXPECT_EQ(Application::Running()->Presentations()->Open(renamed, true, false, false)->Slides()->Count(), 1);

  auto entries = ReadZip(Fixture("one.pptx"));
  for (auto& [name, data] : entries) {
    if (name != "ppt/slides/slide1.xml") continue;
    std::string open, close;
    for (int i = 0; i < 5000; ++i) {
      open += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(100 + i) + "\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
      close += "</p:grpSp>";
    }
    auto at = data.find("</p:spTree>");
    ASSERT_NE(at, std::string::npos);
    data.insert(at, open + close);
  }
  WriteZip(Path("deep.pptx"), entries);
  std::string msg = ErrorText([&] { Application::Running()->Presentations()->Open(Path("deep.pptx")); });
  EXPECT_NE(msg.find("nested too deeply"), std::string::npos) << msg;
}

// Writes a zip of the given entries, stored, so that changed bytes reach the XML parser.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(idx, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::vector<std::pair<std::string, std::string>> ReadZip(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out.emplace_back(st.name, data);
  }
  zip_discard(z);
  return out;
}

// A copy of a fixture deck with text replaced in its parts: {part, old text, new text}.
struct Edit {
  std::string part, from, to;
};
void EditDeck(const std::string& from, const std::string& to, const std::vector<Edit>& edits) {
  auto entries = ReadZip(from);
  for (const Edit& e : edits) {
    bool found = false;
    for (auto& [name, data] : entries) {
      if (name != e.part) continue;
      auto at = data.find(e.from);
      ASSERT_NE(at, std::string::npos) << e.part << ": " << e.from;
      data.replace(at, e.from.size(), e.to);
      found = true;
    }
    ASSERT_TRUE(found) << e.part;
  }
  WriteZip(to, entries);
}

// The colour of the slide's picture at (x, y) of 64x48.
int32_t PixelAt(Slide& s, int x, int y) { return render::Draw(s, 64, 48).Rgb(x, y); }

TEST_F(Pptx, TextOrientationFromTheBodyProperties) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"horz", msoTextOrientationHorizontal},       {"vert", msoTextOrientationDownward},
      {"vert270", msoTextOrientationUpward},        {"wordArtVert", msoTextOrientationVertical},
      {"wordArtVertRtl", msoTextOrientationVertical}, {"eaVert", msoTextOrientationVerticalFarEast},
      {"mongolianVert", msoTextOrientationVerticalFarEast},
  };
  for (const auto& [vert, orientation] : cases) {
    SCOPED_TRACE(vert);
    EditDeck(Fixture("one.pptx"), Path("vertical.pptx"),
             {{"ppt/slides/slide1.xml", "<a:bodyPr lIns=\"0\" rIns=\"0\" tIns=\"0\" bIns=\"0\" anchor=\"t\">",
               "<a:bodyPr vert=\"" + vert + "\" lIns=\"0\" rIns=\"0\" tIns=\"0\" bIns=\"0\" anchor=\"t\">"}});
    auto p = Application::Running()->Presentations()->Open(Path("vertical.pptx"), true, false, false);
    int32_t found = -1;
    for (auto shape : p->Slides()->Item(1)->Shapes()) {
      if (shape->HasTextFrame() && shape->TextFrame()->Orientation() != msoTextOrientationHorizontal) {
        found = shape->TextFrame()->Orientation();
      }
    }
    EXPECT_EQ(found, orientation == msoTextOrientationHorizontal ? -1 : orientation);
    p->Close();
  }
}

TEST_F(Pptx, ThemeFontReferencesTakeTheThemesFontOfTheirScript) {
  // A theme with a font of its own for each script, save the minor complex-script one.
  const std::string scheme =
      "<a:majorFont><a:latin typeface=\"Major Latin\"/><a:ea typeface=\"Major EA\"/>"
      "<a:cs typeface=\"Major CS\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Minor Latin\"/><a:ea typeface=\"Minor EA\"/>"
      "<a:cs typeface=\"\"/></a:minorFont>";
  const std::string original =
      "<a:majorFont>        <a:latin typeface=\"Arial\"/>        <a:ea typeface=\"DejaVu Sans\"/>"
      "        <a:cs typeface=\"DejaVu Sans\"/>      </a:majorFont>      <a:minorFont>        "
      "<a:latin typeface=\"Arial\"/>        <a:ea typeface=\"DejaVu Sans\"/>        "
      "<a:cs typeface=\"DejaVu Sans\"/>      </a:minorFont>";
  struct Case {
    const char *latin, *eastAsian, *complex;  // the Chinese run's typefaces
    const char *name, *nameFarEast, *nameComplexScript;
  } cases[] = {
      {"+mn-lt", "+mn-ea", "+mn-cs", "Minor Latin", "Minor EA", ""},
      {"+mj-lt", "+mj-ea", "+mj-cs", "Major Latin", "Major EA", "Major CS"},
      {"Arial", "Noto Sans CJK SC", "Noto Sans Arabic", "Arial", "Noto Sans CJK SC", "Noto Sans Arabic"},
      // A Latin font that would be the theme's empty one keeps the inherited font (here the
      // theme's minor Latin one); Latin references stand in the other slots too.
      {"+mn-cs", "+mj-lt", "+mn-lt", "Minor Latin", "Major Latin", "Minor Latin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latin) + " " + c.eastAsian + " " + c.complex);
    EditDeck(Fixture("scripts.pptx"), Path("theme-fonts.pptx"),
             {{"ppt/theme/theme1.xml", original, scheme},
              {"ppt/slides/slide3.xml", "<a:latin typeface=\"Arial\"/></a:rPr><a:t>你好",
               std::string("<a:latin typeface=\"") + c.latin + "\"/><a:ea typeface=\"" + c.eastAsian +
                   "\"/><a:cs typeface=\"" + c.complex + "\"/></a:rPr><a:t>你好"}});
    auto p = Application::Running()->Presentations()->Open(Path("theme-fonts.pptx"), true, false, false);
    auto font = Para(p->Slides()->Item(3)->Shapes()->Item(2), 1)->Characters(1, 1)->Font();
    EXPECT_EQ(font->Name(), c.name);
    EXPECT_EQ(font->NameFarEast(), c.nameFarEast);
    EXPECT_EQ(font->NameComplexScript(), c.nameComplexScript);
    p->Close();
  }
}

TEST_F(Pptx, BackgroundPicturesOfSlidesLayoutsMastersAndTheTheme) {
  auto p = Open("backgrounds.pptx");
  auto slideFill = p->Slides()->Item(1)->Background()->Fill();
  EXPECT_EQ(slideFill->Type(), msoFillPicture);
  ASSERT_TRUE(slideFill->PictureData());
  EXPECT_EQ(slideFill->PictureData()->at(0), 0xFF);  // a JPEG
  EXPECT_FALSE(slideFill->TextureTile());
  auto masterFill = p->SlideMaster()->Background()->Fill();
  EXPECT_EQ(masterFill->Type(), msoFillPicture);
  EXPECT_TRUE(masterFill->TextureTile());
  EXPECT_TRUE(p->Notes().empty());
  // Drawn: the beach's sand at the bottom, the layout's red band on the left, the master's
  // texture of 96-point squares (red at the top left, yellow beside it), the theme's gradient
  // of the slide's accent colour.
  EXPECT_EQ(PixelAt(*p->Slides()->Item(1), 32, 46), RGB(230, 200, 140));
  EXPECT_EQ(PixelAt(*p->Slides()->Item(2), 2, 40), RGB(200, 40, 40));
  EXPECT_EQ(PixelAt(*p->Slides()->Item(3), 2, 44), RGB(200, 60, 60));
  EXPECT_EQ(PixelAt(*p->Slides()->Item(3), 6, 44), RGB(240, 220, 120));
  auto themeFill = p->Slides()->Item(4)->Background()->Fill();
  EXPECT_EQ(themeFill->Type(), msoFillGradient);
  EXPECT_EQ(themeFill->ForeColor()->RGB(), RGB(0x4f, 0x81, 0xbd));  // the theme's accent1
  p->Close();

  // The master's background from the theme's background fill list: its picture is found
  // through the theme's relationships. A slide's picture whose part is missing is noted, and
  // the deck still opens.
  EditDeck(Fixture("backgrounds.pptx"), Path("theme.pptx"),
           {{"ppt/slideMasters/slideMaster1.xml", "<p:bg><p:bgPr>",
             "<p:bg><p:bgRef idx=\"1003\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:unused>"},
            {"ppt/slideMasters/slideMaster1.xml", "</p:bgPr></p:bg>", "</p:unused>"},
            {"ppt/slideMasters/_rels/slideMaster1.xml.rels", "tile.png", "missing.png"},
            {"ppt/slides/_rels/slide1.xml.rels", "beach.jpg", "nowhere.jpg"}});
  p = Application::Running()->Presentations()->Open(Path("theme.pptx"), true, false, false);
  EXPECT_EQ(PixelAt(*p->Slides()->Item(3), 2, 44), RGB(200, 60, 60));
  EXPECT_EQ(PixelAt(*p->Slides()->Item(3), 6, 44), RGB(240, 220, 120));
  ASSERT_EQ(p->Notes().size(), 1u);
  EXPECT_EQ(p->Notes()[0].slide, 1);
  EXPECT_EQ(p->Notes()[0].text, "the picture \"ppt/media/nowhere.jpg\" of a picture fill is missing and is not shown");
}

TEST_F(Pptx, ShapesFilledWithTheBackgroundShowTheSlidesBackgroundAsTheSlideShowsIt) {
  // A black box, and over it a box filled with the slide's background (useBgFill) whose style
  // would fill it in the accent colour, on the lower left quarter of the slide. Where only the
  // background showed before, the box shows it still, in the slide's place.
  const std::string quarter = "<a:xfrm><a:off x=\"0\" y=\"3429000\"/><a:ext cx=\"4572000\" cy=\"3429000\"/></a:xfrm>"
                              "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
  const std::string boxes =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"900\" name=\"Art\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + quarter +
      "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></p:spPr></p:sp>"
      "<p:sp useBgFill=\"1\"><p:nvSpPr><p:cNvPr id=\"901\" name=\"Backdrop\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
      "<p:spPr>" + quarter + "</p:spPr><p:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
      "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr "
      "val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style></p:sp>";
  const struct {
    const char* what;
    const char* deck;
    int slide, x, y;  // a spot of 64x48 where the slide shows only its background
  } cases[] = {
      {"the slide's own picture", "backgrounds.pptx", 1, 2, 46},
      {"its layout's picture", "backgrounds.pptx", 2, 20, 44},
      {"its master's texture", "backgrounds.pptx", 3, 6, 44},
      {"the theme's gradient in the slide's accent", "backgrounds.pptx", 4, 16, 40},
      {"the layout's, in the colour map of the slide", "colour-maps.pptx", 1, 3, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto original = Open(c.deck);
    const int32_t background = PixelAt(*original->Slides()->Item(c.slide), c.x, c.y);
    original->Close();
    pptx_test::EditPart(Fixture(c.deck), Path("backdrop.pptx"), "ppt/slides/slide" + std::to_string(c.slide) + ".xml",
                        [&](std::string xml) { return xml.insert(xml.rfind("</p:spTree>"), boxes); });
    auto p = Application::Running()->Presentations()->Open(Path("backdrop.pptx"), true, false, false);
    auto slide = p->Slides()->Item(c.slide);
    EXPECT_EQ(slide->Shapes()->Item("Backdrop")->Fill()->Type(), msoFillBackground);
    EXPECT_EQ(PixelAt(*slide, c.x, c.y), background);
    p->Close();
  }
}

TEST_F(Pptx, FieldsShowTheSlidesNumberAndTheDateWhereverTheyAre) {
  std::tm day{};  // Wednesday, 16 December 2026, 14:05:09
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 16;
  day.tm_wday = 3;
  day.tm_hour = 14;
  day.tm_min = 5;
  day.tm_sec = 9;
  ClockSource before = SetClock([day] { return day; });
  auto p = Open("fields.pptx");
  auto master = p->SlideMaster()->Shapes();
  auto text = [](const std::shared_ptr<Shape>& s) { return s->TextFrame()->TextRange()->Text(); };
  EXPECT_EQ(text(master->Item("Slide of the walk")), "Slide \u2039#\u203A of the walk");
  EXPECT_EQ(text(master->Item("Number")), "\u2039#\u203A");
  EXPECT_EQ(text(master->Item("Printed")), "December 16, 2026 at 2:05 PM");

  // Each slide's picture shows its own number where the master has the field: as the master
  // would draw that number as plain text.
  for (int32_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    pptx_test::EditPart(Fixture("fields.pptx"), Path("numbered.pptx"), "ppt/slideMasters/slideMaster1.xml",
                        [&](std::string xml) {
                          for (size_t at; (at = xml.find("type=\"slidenum\"")) != std::string::npos;)
                            xml.replace(at, 15, "type=\"other\"");
                          for (size_t at; (at = xml.find("&#8249;#&#8250;")) != std::string::npos;)
                            xml.replace(at, 15, std::to_string(k));
                          for (size_t at; (at = xml.find("\u2039#\u203A")) != std::string::npos;)
                            xml.replace(at, std::string("\u2039#\u203A").size(), std::to_string(k));
                          return xml;
                        });
    auto numbered = Application::Running()->Presentations()->Open(Path("numbered.pptx"), true, false, false);
    const render::Picture want = render::Draw(*numbered->Slides()->Item(k), 240, 180);
    const render::Picture got = render::Draw(*p->Slides()->Item(k), 240, 180);
    EXPECT_TRUE(std::equal(got.pixels.begin(), got.pixels.end(), want.pixels.begin(), want.pixels.end()));
    numbered->Close();
  }

  // A copy on a slide shows that slide's number, and follows the presentation's numbering; the
  // model's own format keeps the field; text written over a field is plain text.
  master->Item("Slide of the walk")->Copy();
  auto pasted = p->Slides()->Item(3)->Shapes()->Paste()->Item(1);
  EXPECT_EQ(text(pasted), "Slide 3 of the walk");
  p->PageSetup()->SetFirstSlideNumber(7);
  EXPECT_EQ(text(pasted), "Slide 9 of the walk");
  p->SaveAs(Path("fields.qpr"));
  auto again = Application::Running()->Presentations()->Open(Path("fields.qpr"), true, false, false);
  auto kept = again->Slides()->Item(3)->Shapes()->Item(again->Slides()->Item(3)->Shapes()->Count());
  EXPECT_EQ(text(kept), "Slide 9 of the walk");
  kept->TextFrame()->TextRange()->Characters(7, 1)->SetText("X");
  again->PageSetup()->SetFirstSlideNumber(1);
  EXPECT_EQ(text(kept), "Slide X of the walk");
  SetClock(before);
}

TEST_F(Pptx, ThemeStylesPicturesPatternsAndTheLayoutsColourMap) {
  auto p = Open("fills.pptx");
  auto s1 = p->Slides()->Item(1);
  // The body placeholder's theme styles: fill style 1 and line style 2 in accent1 (shaded).
  auto body = s1->Shapes()->Item(2);
  EXPECT_TRUE(body->Fill()->Visible());
  EXPECT_EQ(body->Fill()->Type(), msoFillSolid);
  EXPECT_EQ(body->Fill()->ForeColor()->RGB(), RGB(0x4f, 0x81, 0xbd));
  EXPECT_TRUE(body->Line()->Visible());
  EXPECT_NEAR(body->Line()->ForeColor()->RGB() & 255, 58, 2);
  EXPECT_FLOAT_EQ(body->Line()->Weight(), 1.0f);
  EXPECT_EQ(PixelAt(*s1, 32, 14), RGB(0x4f, 0x81, 0xbd));
  // Picture fills are drawn inside their shapes: the beach's sky above its sand.
  auto picture = Named(s1, "Picture rectangle")->Fill();
  EXPECT_EQ(picture->Type(), msoFillPicture);
  ASSERT_TRUE(picture->PictureData());
  render::Picture big = render::Draw(*s1, 720, 540);
  auto near = [](int32_t a, int32_t b) {  // JPEG's rounding
    for (int shift : {0, 8, 16})
      if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(big.Rgb(60, 230), RGB(120, 180, 235)));
  EXPECT_TRUE(near(big.Rgb(60, 335), RGB(230, 200, 140)));
  EXPECT_EQ(big.Rgb(280, 290), RGB(240, 200, 60));   // the ellipse's yellow band
  EXPECT_EQ(big.Rgb(210, 218), RGB(255, 255, 255));  // outside the ellipse, in its box

  // Patterns keep their kind and draw both colours, in the share their cell gives them.
  auto s3 = p->Slides()->Item(3);
  struct Case {
    const char* shape;
    int32_t pattern;
    int left;
    double foreShare;
  } cases[] = {{"Pattern dkDnDiag", msoPatternDarkDownwardDiagonal, 36, 0.5},
               {"Pattern smCheck", msoPatternSmallCheckerBoard, 205, 0.5},
               {"Pattern ltHorz", msoPatternLightHorizontal, 374, 0.25},
               {"Pattern pct50", msoPattern50Percent, 543, 0.5}};
  render::Picture patterns = render::Draw(*s3, 720, 540);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(Named(s3, c.shape)->Fill()->Type(), msoFillPatterned);
    EXPECT_EQ(Named(s3, c.shape)->Fill()->Pattern(), c.pattern);
    int fore = 0, back = 0;
    for (int y = 240; y < 288; ++y)
      for (int x = c.left + 10; x < c.left + 58; ++x) {
        int32_t v = patterns.Rgb(x, y);
        fore += v == RGB(0xc0, 0x50, 0x4d);
        back += v == RGB(255, 255, 255);
      }
    EXPECT_GT(fore, 0);
    EXPECT_GT(back, 0);
    EXPECT_NEAR(static_cast<double>(fore) / (fore + back), c.foreShare, 0.1);
  }

  // The layout's colour map: the master's bg1 background is dark, tx1 text light.
  auto s2 = p->Slides()->Item(2);
  EXPECT_EQ(PixelAt(*s2, 60, 40), RGB(0, 0, 0));
  auto box = Named(s2, "Background box");
  EXPECT_EQ(box->Fill()->ForeColor()->RGB(), RGB(0, 0, 0));
  EXPECT_EQ(box->TextFrame()->TextRange()->Font()->Color()->RGB(), RGB(255, 255, 255));
}

// Each slide takes what its own layout and master give it: their pictures, background and colours.
TEST_F(Pptx, SlidesShowTheirOwnLayoutAndMaster) {
  auto p = Open("sheets.pptx");
  const int32_t white = RGB(255, 255, 255);
  auto isDark = [](int32_t rgb) { return (rgb & 255) < 160 && ((rgb >> 8) & 255) < 100; };
  auto title = [](const std::shared_ptr<Slide>& s) {
    return s->Shapes()->Item(1)->TextFrame()->TextRange()->Font()->Color()->RGB();
  };
  // 1: a title layout other than the one the title master stands for draws its own picture.
  auto s1 = p->Slides()->Item(1);
  EXPECT_EQ(s1->Layout(), ppLayoutTitle);
  EXPECT_EQ(s1->Shapes()->Count(), 2);  // the picture is the layout's
  EXPECT_TRUE(isDark(render::Draw(*s1, 96, 72).Rgb(48, 60)));
  EXPECT_EQ(title(s1), white);
  // 2: the second master's background (a gradient of its own theme in its bg2, dark purple)
  // and its colour map: its text colour is the light one.
  auto s2 = p->Slides()->Item(2);
  auto pic2 = render::Draw(*s2, 96, 72);
  EXPECT_TRUE(isDark(pic2.Rgb(48, 40)));
  EXPECT_GT((pic2.Rgb(48, 2) >> 16) & 255, (pic2.Rgb(48, 70) >> 16) & 255);  // darker at the bottom
  EXPECT_EQ(title(s2), white);
  EXPECT_EQ(s2->Shapes()->Item(2)->TextFrame()->TextRange()->Font()->Color()->RGB(), white);
  EXPECT_EQ(s2->ColorScheme()->Colors(ppForeground)->RGB(), white);
  EXPECT_EQ(s2->ColorScheme()->Colors(ppShadow)->RGB(), RGB(0x3b, 0x1f, 0x5e));
  // The first master's slides keep its own colours.
  EXPECT_NE(p->Slides()->Item(3)->ColorScheme()->Colors(ppForeground)->RGB(), white);
  // 3: a title filled with a gradient takes the colour it starts with.
  EXPECT_EQ(title(p->Slides()->Item(3)), RGB(0xc0, 0, 0));
  // 4: a background picture in two colours, navy for black and yellow for white: the red band
  // turns a dull olive, the yellow one a light yellow.
  auto pic4 = render::Draw(*p->Slides()->Item(4), 96, 72);
  for (int32_t x : {12, 36, 60, 84}) {
    SCOPED_TRACE(x);
    const int32_t rgb = pic4.Rgb(x, 50), r = rgb & 255, g = (rgb >> 8) & 255;
    EXPECT_LE(std::abs(r - g), 3);
  }
  EXPECT_LT(pic4.Rgb(12, 50) & 255, 110);
  EXPECT_GT(pic4.Rgb(36, 50) & 255, 180);
  EXPECT_LT((pic4.Rgb(36, 50) >> 16) & 255, 60);
  // A slide given another layout leaves its layout's picture behind.
  s1->SetLayout(ppLayoutText);
  EXPECT_EQ(render::Draw(*s1, 96, 72).Rgb(48, 60), white);
}

// Everything a slide shows takes one colour map: the slide's own, else its layout's, else the
// master's; the background and art of its layout and master too.
TEST_F(Pptx, EverythingASlideShowsTakesOneColourMap) {
  // Slide 1 of colour-maps.pptx again, with a map of its own that maps as the master does.
  const std::string ownMap = Path("own-map.pptx");
  pptx_test::EditPart(Fixture("colour-maps.pptx"), ownMap, "ppt/slides/slide1.xml", [](std::string xml) {
    const std::string keep = "<a:masterClrMapping/>";
    auto at = xml.find(keep);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return xml;
    return xml.replace(at, keep.size(),
                       "<a:overrideClrMapping bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                       "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                       "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>");
  });
  const int32_t dark = RGB(0x1f, 0x49, 0x7d), light = RGB(0xee, 0xec, 0xe1), black = RGB(0, 0, 0),
                white = RGB(255, 255, 255);
  // The background (bg2 on the title layout, the master's bg1 else), the master's tx2 band at
  // the bottom, the title layout's bg1 band at the top and the tx1 text on it as the title
  // master holds it for the title slides that keep the layout's map (the movie moves it onto
  // them), and the slide's title (tx2 on the title slide, tx1 else).
  struct Case {
    const char* what;
    std::string deck;
    int32_t slide;
    int32_t background, masterBand;
    std::optional<int32_t> layoutBand, layoutText;
    int32_t title;
  } cases[] = {
      {"title layout mapping dark to light, slide keeping the master's", Fixture("colour-maps.pptx"), 1, dark, light,
       black, white, light},
      {"slide mapping of its own, on a layout without one", Fixture("colour-maps.pptx"), 2, black, light, {}, {}, white},
      {"slide mapping of its own on the title layout", ownMap, 1, light, dark, white, {}, dark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Application::Running()->Presentations()->Open(c.deck, true, false, false);
    auto s = p->Slides()->Item(c.slide);
    render::Picture pic = render::Draw(*s, 96, 72);
    EXPECT_EQ(pic.Rgb(4, 60), c.background);
    EXPECT_EQ(pic.Rgb(48, 70), c.masterBand);
    if (c.layoutBand) { EXPECT_EQ(pic.Rgb(80, 9), *c.layoutBand); }
    if (c.layoutText) {
      auto band = p->TitleMaster()->Shapes()->Item("Layout band");
      EXPECT_EQ(band->TextFrame()->TextRange()->Font()->Color()->RGB(), *c.layoutText);
    }
    EXPECT_EQ(s->Shapes()->Item(1)->TextFrame()->TextRange()->Font()->Color()->RGB(), c.title);
    p->Close();
  }
}

TEST_F(Pptx, PresetShapesAreDrawnFromTheirDefinitions) {
  auto p = Open("shapes.pptx");
  auto slide = p->Slides()->Item(1);
  render::Picture pic = render::Draw(*slide, 720, 540);  // a point a pixel
  const int32_t fill = RGB(0x4f, 0x81, 0xbd), white = RGB(255, 255, 255);
  struct Probe {
    const char* what;
    int x, y;
    int32_t rgb;
  } probes[] = {
      {"heart's middle", 193, 135, fill},       {"heart's notch", 193, 103, white},
      {"donut's ring", 151, 218, fill},         {"donut's hole", 193, 218, white},
      {"chevron's notch (adjusted to a quarter)", 376, 218, white},
      {"chevron past its notch", 392, 218, fill},
      {"custom triangle's corner", 615, 22, white}, {"custom triangle's base", 648, 82, RGB(0xc0, 0, 0)},
  };
  for (const Probe& pr : probes) EXPECT_EQ(pic.Rgb(pr.x, pr.y), pr.rgb) << pr.what;
}

TEST_F(Pptx, SoundsAndMoviesShowTheirPictures) {
  auto p = Open("codecs.pptx");
  auto icon = p->Slides()->Item(1)->Shapes()->Item(3);
  ASSERT_EQ(icon->Type(), msoMedia);
  EXPECT_EQ(icon->PictureFormat(), "png");  // the sound's icon
  auto movie = Named(p->Slides()->Item(2), "Movie");
  EXPECT_EQ(movie->Type(), msoMedia);
  EXPECT_EQ(movie->MediaType(), ppMediaTypeMovie);
  EXPECT_EQ(movie->PictureFormat(), "jpg");
  // Drawn where the movie sits (6.5 by 4 inches from the top left): the poster's sand.
  render::Picture pic = render::Draw(*p->Slides()->Item(2), 720, 540);
  int32_t sand = pic.Rgb(560, 500);
  EXPECT_NEAR(sand & 255, 230, 3);
  EXPECT_NEAR((sand >> 16) & 255, 140, 3);
  const std::vector<Presentation::Note> notes = {{2, "the movie \"Movie\" is shown as its picture only"}};
  EXPECT_EQ(p->Notes(), notes);
}

// What can't be shown is noted, once, with its slide: an object without its picture, a chart
// without a fallback, a transition sound whose part is missing.
TEST_F(Pptx, WhatIsNotShownIsNoted) {
  EditDeck(Fixture("layouts.pptx"), Path("unshown.pptx"),
           {{"ppt/slides/slide4.xml", "name=\"Object picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed",
             "name=\"Object picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:unused"},
            {"ppt/slides/slide4.xml", "<mc:Fallback>", "<mc:Fallback><p:unused>"},
            {"ppt/slides/slide4.xml", "</mc:Fallback>", "</p:unused></mc:Fallback>"}});
  auto p = Application::Running()->Presentations()->Open(Path("unshown.pptx"), true, false, false);
  const std::vector<Presentation::Note> notes = {
      {4, "linked picture not found: media/badge.png"},  // the copy has no media folder beside it
      {4, "linked picture not found: media/missing.png"},
      {4, "linked picture outside the presentation's folder: ../README.md"},
      {4, "linked picture not loaded from the web: https://example.com/picture.png"},
      {4, "a chart without a picture of its own is not shown"},  // its fallback holds nothing
      {4, "an embedded object (\"Object\") without a picture of its own is not shown"}};
  EXPECT_EQ(p->Notes(), notes);
  p->Close();

  // A sound that can't be decoded, a transition sound whose part is missing.
  EditDeck(Fixture("sound.pptx"), Path("nosound.pptx"),
           {{"ppt/slides/_rels/slide3.xml.rels", "whoosh.wav", "gone.wav"}, {"ppt/media/media1.wav", "fmt ", "fmx "}});
  p = Application::Running()->Presentations()->Open(Path("nosound.pptx"), true, false, false);
  EXPECT_EQ(p->Slides()->Item(3)->SlideShowTransition()->SoundEffect()->Type(), ppSoundNone);
  const std::vector<Presentation::Note> sounds = {
      {1, "the sound \"ppt/media/media1.wav\" can't be played: WAV file has no format chunk"},
      {3, "the transition sound \"ppt/media/gone.wav\" is missing from the file and is left out"}};
  EXPECT_EQ(p->Notes(), sounds);
}

// An embedded sound of a format the movie can't take (narration recorded as M4A, and others)
// is a sound shape all the same, as the deck says, noted by what it is.
TEST_F(Pptx, AnEmbeddedSoundOfAnotherFormatIsNotedByItsFormat) {
  using namespace std::string_literals;
  const std::string asf = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"s;
  const struct {
    const char* part;
    std::string bytes, format;
  } cases[] = {
      {"media1.m4a", "\0\0\0\x18" "ftypM4A \0\0\0\0M4A isom\0\0\0\x10mdat\x21\x10\x05\x20"s, "an AAC (M4A) sound"},
      {"media1.aac", "\xFF\xF1\x50\x80\x02\x1F\xFC\x21\x10\x05\x20"s, "an AAC (ADTS) sound"},
      {"media1.wma", asf + std::string(32, '\0'), "a WMA (ASF) sound"},
      // A container that may hold a movie, here said to be a sound.
      {"media1.mp4", "\0\0\0\x10" "ftypisom\0\0\0\0\0\0\0\x10mdat\x21\x10\x05\x20"s, "an MP4 file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    auto entries = ReadZip(Fixture("sound.pptx"));
    for (auto& [name, data] : entries) {
      if (name == "ppt/media/media1.wav") name = std::string("ppt/media/") + c.part, data = c.bytes;
      for (size_t at; name == "ppt/slides/_rels/slide1.xml.rels" && (at = data.find("media1.wav")) != std::string::npos;)
        data.replace(at, 10, c.part);
    }
    WriteZip(Path("other-sound.pptx"), entries);
    auto p = Application::Running()->Presentations()->Open(Path("other-sound.pptx"), true, false, false);
    std::shared_ptr<Shape> sound;
    for (auto s : p->Slides()->Item(1)->Shapes())
      if (s->Type() == msoMedia) sound = s;
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->MediaType(), ppMediaTypeSound);
    EXPECT_EQ(sound->SoundFormat()->SourceFullName(), "");
    EXPECT_NE(sound->SoundFormat()->Type(), ppSoundWAV);
    const std::vector<Presentation::Note> notes = {
        {1, "the sound \"ppt/media/" + std::string(c.part) + "\" can't be played: it is " + c.format +
                ", not a WAV or MP3 file"}};
    EXPECT_EQ(p->Notes(), notes);
    p->Close();
  }
}

// A picture that can't be drawn is noted once with each slide that shows it, by the part that
// slide shows, also when the slides are drawn: a master's picture once, as the master's, however
// many layouts' sheets show it; two parts of the same bytes each by its own name.
TEST_F(Pptx, APictureThatCantBeDrawnIsNotedOnceByThePartShown) {
  const std::vector<uint8_t> png = ppt_test::MakePng(64, 48, 8, PNG_COLOR_TYPE_RGB, [](uint32_t, uint8_t* row) {
    std::memset(row, 90, 64 * 3);
  });
  const std::string broken(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const std::string why = " is not shown: it is a PNG of 64 x 48 pixels whose image data is missing or cut short";
  auto notesAfterDraws = [](const std::shared_ptr<Presentation>& p) {
    const std::vector<Presentation::Note> opened = p->Notes();
    for (auto s : p->Slides()) render::Draw(*s, 72, 54);
    EXPECT_EQ(p->Notes(), opened) << "drawn";
    return opened;
  };

  // On the master of layouts.pptx, whose layout has shapes of its own (a sheet of its own, and
  // another for the slide that maps its colours otherwise).
  auto entries = ReadZip(Fixture("layouts.pptx"));
  for (auto& [name, data] : entries) {
    if (name == "ppt/slideMasters/slideMaster1.xml") {
      const size_t at = data.find("</p:grpSpPr>") + std::string("</p:grpSpPr>").size();
      data.insert(at, "<p:pic><p:nvPicPr><p:cNvPr id=\"90\" name=\"Broken\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                      "<p:blipFill><a:blip r:embed=\"rIdBroken\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                      "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"685800\"/></a:xfrm>"
                      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>");
    }
    if (name == "ppt/slideMasters/_rels/slideMaster1.xml.rels")
      data.insert(data.rfind("</Relationships>"), "<Relationship Id=\"rIdBroken\" Type=\"http://schemas.openxmlformats.org/"
                                                  "officeDocument/2006/relationships/image\" Target=\"../media/broken.png\"/>");
  }
  entries.emplace_back("ppt/media/broken.png", broken);
  WriteZip(Path("master.pptx"), entries);
  auto p = Application::Running()->Presentations()->Open(Path("master.pptx"), true, false, false);
  std::vector<Presentation::Note> notes;
  for (const Presentation::Note& n : notesAfterDraws(p))
    if (n.text.find("broken.png") != std::string::npos) notes.push_back(n);
  const std::vector<Presentation::Note> master = {{0, "the picture \"ppt/media/broken.png\" of the slide master" + why}};
  EXPECT_EQ(notes, master);
  p->Close();

  // Twins: slide 1 shows one part, slide 2 the other, of the same bytes.
  const std::vector<uint8_t> bytes(broken.begin(), broken.end());
  ppt::bench::WritePhotoDeck(Fixture("basic.pptx"), {bytes, bytes}, Path("twins.pptx"));
  p = Application::Running()->Presentations()->Open(Path("twins.pptx"), true, false, false);
  const std::vector<Presentation::Note> twins = {{1, "the picture \"ppt/media/photo1.png\"" + why},
                                                 {2, "the picture \"ppt/media/photo2.png\"" + why}};
  EXPECT_EQ(notesAfterDraws(p), twins);
  p->Close();
}

TEST_F(Pptx, CorruptedDecksOpenOrRaiseButNeverCrash) {
  for (const char* deck : {"one.pptx", "layouts.pptx", "shapes.pptx", "backgrounds.pptx", "fills.pptx", "codecs.pptx",
                           "text.pptx", "charts.pptx", "tables.pptx", "diagrams.pptx"}) {
    SCOPED_TRACE(deck);
    auto bytes = ppt_test::ReadBytes(Fixture(deck));
    auto entries = ReadZip(Fixture(deck));
    ASSERT_FALSE(entries.empty());
    std::mt19937 rng(7);
    int opened = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
      std::string path = Path("fuzz.pptx");
      if (round % 3 == 0) {  // the zip's own bytes: flipped or cut
        auto b = bytes;
        if (round % 2 == 0) b.resize(rng() % b.size());
        for (int k = 0; k < 4; ++k) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        ppt_test::WriteBytes(path, b);
      } else {  // one XML part's bytes, in a well-formed zip
        auto e = entries;
        auto& [name, data] = e[rng() % e.size()];
        (void)name;
        if (!data.empty()) {
          if (round % 2 == 0) data.resize(rng() % data.size());
          for (int k = 0; k < 3 && !data.empty(); ++k) data[rng() % data.size()] = "<>\"/=&x0 "[rng() % 9];
        }
        WriteZip(path, e);
      }
      try {
        auto p = Application::Running()->Presentations()->Open(path, true, false, false);
        for (auto s : p->Slides()) render::Draw(*s, 16, 12);  // the layouts' shapes too
        p->Close();
        ++opened;
      } catch (const vb::ErrObject&) {
        ++refused;
      }
    }
    EXPECT_EQ(opened + refused, 300);
    EXPECT_GT(refused, 0);
  }
}

}  // namespace
