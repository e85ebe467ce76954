// The model's own file format: save, reopen, re-target, refuse what it can't read or write.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/ppt/Internal.h"
#include "platform/ppt/JsonText.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/tests/Support.h"
#include "platform/ppt/tests/TreeWriter.h"

namespace {

using namespace ppt;
using ppt_test::ErrorOf;
using ppt_test::ErrorText;
using FileTests = ppt_test::ModelTest;

// One deck that sets a value of every kind the format keeps.
std::shared_ptr<Presentation> EverythingDeck() {
  // Every flag of this style is set, along with a size, colour and font, so that each run field is
  // stored with a value other than its default. The second style sets only superscript.
  RunStyle bold;
  bold.bold = true;
  bold.italic = true;
  bold.underline = true;
  bold.size = 28;
  bold.color = RGB(200, 10, 20);
  bold.font = "Courier New";
  RunStyle sup;
  sup.superscript = true;
  // These bytes are stored as picture data, and the round trip is checked by comparing them byte
  // for byte.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
  // The builder makes three slides. Slide 1 has a title, a text box with two extra runs, and a
  // named rectangle. Slide 2 is hidden and timed, and holds a sound, a picture, a table and notes.
  // Slide 3 holds two text boxes joined into a group that carries a tag.
  DeckBuilder b;
  b.Size(800, 600)
      .FirstSlideNumber(3)
      .Tag("MARV_TAGS", "(AUDIO_TYPE=2;)")
      .Tag("SlideCount", "4")
      .Footer("Footer text")
      .Slide(ppLayoutTitle)
      .Title("Welcome")
      .TextBox("Plain\vbreak\r", 40, 120, 300, 80)
      .Run("Bold", bold)
      .Run(" up", sup)
      .Animate(ppEffectFlyFromBottom)
      .Link("http://example.com/a")
      .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=2;C_QNBR=1;)")
      .Rotate(33)
      .Rectangle(10, 10, 50, 60, RGB(1, 2, 3))
      .Name("Box")
      .Slide()
      .Hidden()
      .AdvanceAfter(2.5f)
      .BackgroundColor(RGB(9, 8, 7))
      .SlideTag("MARV_TAGS", "(SLIDE_TYPE=1;)")
      .Sound(ppt_test::TinyWav(), "/home/user/ding.wav", 5, 6)
      .PlayOnEntry(3, true)
      .Picture(png, 100, 100, 40, 30)
      .Table(2, 2)
      .Notes("Speaker notes")
      .Slide(ppLayoutText)
      .TextBox("a")
      .TextBox("b")
      .Group(2)
      .ShapeTag("GROUPED", "yes");
  // The rest sets values the builder has no method for, through the object model.
  auto pres = b.Build();
  auto slides = pres->Slides();
  auto s1 = slides->Item(1);
  s1->SetDisplayMasterShapes(false);
  s1->ColorScheme()->Colors(ppAccent1)->SetRGB(RGB(4, 5, 6));
  s1->HeadersFooters()->DateAndTime()->SetVisible(true);
  s1->HeadersFooters()->DateAndTime()->SetUseFormat(true);
  s1->HeadersFooters()->DateAndTime()->SetFormat(ppDateTimeMMMMdyyyy);
  s1->HeadersFooters()->SlideNumber()->SetVisible(true);
  s1->HeadersFooters()->SetDisplayOnTitleSlide(false);
  s1->SlideShowTransition()->SoundEffect()->SetFromData(ppt_test::TinyWav(), "whoosh.wav");
  // The title comes first on slide 1, so Item(2) is the text box whose text and runs were added
  // above.
  auto box = s1->Shapes()->Item(2);
  auto tf = box->TextFrame();
  tf->SetAutoSize(ppAutoSizeNone);
  tf->SetWordWrap(false);
  tf->SetMarginLeft(1.5f);
  tf->SetVerticalAnchor(msoAnchorMiddle);
  // Only level 2 of the ruler gets margins, so a writer that mixes up the levels gives a different
  // dump.
  tf->Ruler()->Levels()->Item(2)->SetFirstMargin(18);
  tf->Ruler()->Levels()->Item(2)->SetLeftMargin(36);
  // The text is "Plain\vbreak\rBold up". \r ends a paragraph and \v does not, so paragraph 2 is
  // "Bold up".
  auto para = tf->TextRange()->Paragraphs(2);
  para->SetIndentLevel(2);
  para->ParagraphFormat()->SetAlignment(ppAlignRight);
  para->ParagraphFormat()->Bullet()->SetVisible(true);
  para->ParagraphFormat()->Bullet()->SetCharacter(8211);
  para->ParagraphFormat()->Bullet()->SetUseTextFont(false);
  para->ParagraphFormat()->Bullet()->Font()->SetName("Symbol");
  para->ParagraphFormat()->Bullet()->Font()->Color()->SetRGB(RGB(0, 0, 255));
  // Characters(1, 5) is "Plain", so this link belongs to a run. It is kept apart from the shape's
  // own link set by Link().
  tf->TextRange()->Characters(1, 5)->ActionSettings()->Item(1)->Hyperlink()->SetAddress("http://x.y/");
  // The mouse-over action is separate from Item(1), where the shape's hyperlink from Link() is
  // read back in the next test.
  box->ActionSettings()->Item(ppMouseOver)->SetAction(ppActionNextSlide);
  box->AnimationSettings()->SetAnimationOrder(2);
  box->AnimationSettings()->SetTextLevelEffect(ppAnimateByFirstLevel);
  box->AnimationSettings()->SoundEffect()->SetFromData(ppt_test::TinyWav(), "click.wav");
  box->Line()->SetWeight(3);
  auto rect = s1->Shapes()->Item("Box");
  rect->SetVisible(false);
  rect->Fill()->ForeColor()->SetRGB(RGB(1, 2, 3));
  rect->Fill()->BackColor()->SetRGB(RGB(7, 8, 9));
  // The colours are set before TwoColorGradient(), and the test after it checks that the back
  // colour and the angle survive as a gradient.
  rect->Fill()->TwoColorGradient();
  rect->Fill()->SetGradientAngle(30);
  rect->Fill()->SetTransparency(0.5f);
  rect->Flip(0);
  auto s2 = slides->Item(2);
  // On slide 2, Item(1) is the sound and Item(3) is the table. Only cell (1, 2) gets text, so an
  // empty cell sits next to a filled one.
  s2->Shapes()->Item(3)->Table()->Cell(1, 2)->Shape()->TextFrame()->TextRange()->SetText("cell");
  s2->Shapes()->AddLine(100, 50, 10, 5);
  auto filled = s2->Shapes()->AddShape(msoShapeRectangle, 1, 1, 9, 9);
  filled->SetName("Picture fill");
  filled->Fill()->UserPictureData({0x89, 'P', 'N', 'G'});
  s2->Shapes()->AddOLEObject(1, 2, 3, 4, "Excel.Sheet.8");
  // AddTitleMaster() creates the title master that HasTitleMaster() reports after the reopen.
  pres->AddTitleMaster()->Background()->Fill()->ForeColor()->SetRGB(RGB(50, 60, 70));
  pres->SlideMaster()->Tags()->Add("MASTER", "1");
  pres->SlideMaster()->Shapes()->AddTextbox(msoTextOrientationUpward, 5, 5, 100, 20);
  return pres;
}

TEST_F(FileTests, SaveAndReopenKeepsEveryValue) {
  auto pres = EverythingDeck();
  // The JSON dump of the whole model is taken before saving. Equality after the reopen means every
  // value in the dump came back.
  std::string before = PresentationJson(*pres);
  std::string path = Path("deck.qpr");
  pres->SaveAs(path);
  EXPECT_TRUE(pres->Saved());
  auto again = Application::Running()->Presentations()->Open(path);
  EXPECT_EQ(PresentationJson(*again), before);
  // A few values read through the model, not the format.
  auto s1 = again->Slides()->Item(1);
  // FirstSlideNumber(3) makes the first slide number 3 rather than 1.
  EXPECT_EQ(s1->SlideNumber(), 3);
  auto box = s1->Shapes()->Item(2);
  EXPECT_EQ(box->TextFrame()->TextRange()->Text(), "Plain\vbreak\rBold up");
  // Counting from 1, "Plain"=1-5, \v=6, "break"=7-11, \r=12, so "Bold" is 13-16. The space is 17
  // and "up" is 18-19, which the superscript check on the next line reads.
  EXPECT_EQ(box->TextFrame()->TextRange()->Characters(13, 4)->Font()->Bold(), msoTrue);
  EXPECT_EQ(box->TextFrame()->TextRange()->Characters(18, 2)->Font()->Superscript(), msoTrue);
  EXPECT_EQ(box->AnimationSettings()->EntryEffect(), ppEffectFlyFromBottom);
  EXPECT_EQ(box->ActionSettings()->Item(1)->Hyperlink()->Address(), "http://example.com/a");
  // The tag was stored as "MARV_TAGS" and is read as "marv_tags", as "SlideCount" is read as
  // "SLIDECOUNT" below: tag names match without regard to case.
  EXPECT_EQ(box->Tags()->Item("marv_tags"), "(SHAPE_TYPE=2;C_QNBR=1;)");
  auto sound = again->Slides()->Item(2)->Shapes()->Item(1);
  EXPECT_EQ(sound->MediaType(), ppMediaTypeSound);
  EXPECT_EQ(sound->SoundFormat()->SourceFullName(), "/home/user/ding.wav");
  EXPECT_EQ(*sound->SoundFormat()->Data(), ppt_test::TinyWav());
  // The value 3 comes from PlayOnEntry(3, true) in the builder.
  EXPECT_EQ(sound->AnimationSettings()->PlaySettings()->StopAfterSlides(), 3);
  EXPECT_EQ(again->Slides()->Item(2)->SlideShowTransition()->Hidden(), msoTrue);
  // Item(2) of the notes page shapes holds the text set by Notes().
  EXPECT_EQ(again->Slides()->Item(2)->NotesPage()->Item(1)->Shapes()->Item(2)->TextFrame()->TextRange()->Text(),
            "Speaker notes");
  EXPECT_TRUE(again->HasTitleMaster());
  EXPECT_EQ(again->Tags()->Item("SLIDECOUNT"), "4");
  auto gradient = s1->Shapes()->Item("Box")->Fill();
  EXPECT_EQ(gradient->Type(), msoFillGradient);
  EXPECT_EQ(gradient->BackColor()->RGB(), RGB(7, 8, 9));
  EXPECT_EQ(gradient->GradientAngle(), 30);
  auto pictureFill = again->Slides()->Item(2)->Shapes()->Item("Picture fill")->Fill();
  EXPECT_EQ(pictureFill->Type(), msoFillPicture);
  EXPECT_EQ(*pictureFill->PictureData(), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_TRUE(again->Saved());
}

// Values the writer must take care with: escapes and characters of every length, fractions
// and signed zeros, layouts, patterns, tiles, outlines with adjust values, columns, and media
// that is shared, empty or missing.
std::shared_ptr<Presentation> OddValuesDeck() {
  // This deck has two empty slides. Everything else is set through the model or written straight
  // into data().
  auto pres = DeckBuilder().Slide().Slide().Build();
  auto s1 = pres->Slides()->Item(1);
  // The values are a negative zero, a fraction, a very small value and a large value with a
  // fractional part. Each tests how the writer prints a float and keeps its sign.
  auto box = s1->Shapes()->AddTextbox(msoTextOrientationHorizontal, -0.0f, 0.1f, 1e-7f, 123456.789f);
  // The name holds escaped backslashes and quotes, raw control bytes, DEL, and UTF-8 characters of
  // two, three and four bytes.
  box->SetName(std::string("Tab\\t \"quoted\" back\\\\slash \x01\x1f\x7f caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"));
  auto text = box->TextFrame()->TextRange();
  // The text has a \v line break, a tab and two \r paragraph ends, and paragraph 2 holds
  // right-to-left characters. Characters(2, 3) on the next line covers "ne\v".
  text->SetText(std::string("one\vtwo\tthree\r\xE2\x80\x8F\xD9\x85\xD8\xB1\r"));
  text->Characters(2, 3)->Font()->SetItalic(true);
  text->Paragraphs(2)->ParagraphFormat()->SetTextDirection(ppDirectionRightToLeft);
  box->TextFrame()->SetColumns(2, 12.5f);
  // An empty tag value must be written and read back as empty rather than dropped.
  box->Tags()->Add("Empty", "");
  auto empty = s1->Shapes()->AddShape(msoShapeOval, 1, 2, 3, 4);
  empty->TextFrame()->TextRange()->SetText("");
  empty->Fill()->Patterned(msoPatternDiagonalCross);
  // data() gives direct access to stored members, so the geometry name and adjust values are set
  // without going through a setter.
  empty->data().geometry = "wedgeRectCallout";
  empty->data().adjustments = {{"adj1", -20833.0}, {"adj2", 0.5}};
  // The same shared bytes are used by the tiled fill, the background and the movie's poster
  // picture, so the file should hold them once.
  auto picture = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1});
  auto tiled = s1->Shapes()->AddShape(msoShapeRectangle, 5, 6, 7, 8);
  tiled->Fill()->UserPictureData(picture);
  tiled->Fill()->SetTextureTile(true);
  tiled->Fill()->SetTextureScale(0.25f, 3);
  s1->Background()->Fill()->UserPictureData(picture);  // the same bytes: one entry
  // The media has no bytes and an upper-case extension.
  auto movie = s1->Shapes()->AddMediaObjectFromData({}, "clip.MP4", 1, 1, 2, 2);
  movie->data().picture = {"png", detail::MediaPart::Of(picture)};
  auto bare = s1->Shapes()->AddPictureFromData({}, 3, 3, 3, 3);
  // Resetting the pointer leaves a picture entry that has no bytes at all. This differs from the
  // empty vector used above.
  bare->data().picture.data.reset();  // a picture whose bytes are gone
  auto s2 = pres->Slides()->Item(2);
  s2->SlideShowTransition()->SoundEffect()->SetFromData({}, "silence");
  // The transition sound keeps its name "silence" but loses its data pointer.
  s2->data().transition.sound.data.reset();  // a sound file without its bytes
  // The layout sheet has a gradient-filled shape and is attached to slide 2, so a sheet used by a
  // slide is written too.
  auto sheet = detail::AddLayoutSheet(*pres);
  sheet->Shapes()->AddShape(msoShapeRectangle, 0, 0, 10, 10)->Fill()->TwoColorGradient();
  s2->data().layoutSheet = sheet;
  // The call is made only for what it creates on slide 2; the returned page is not used.
  s2->NotesPage();
  // Distinct values in members that usually share a default, so that one written for another
  // shows.
  auto& d = box->data();
  d.rotation = 12.5f;
  d.hflip = true;
  d.line = {false, {RGB(4, 5, 6), 2}, 1.25f};
  d.fill = {.visible = true, .type = msoFillSolid, .foreColor = {RGB(7, 8, 9), 2}, .backColor = {RGB(9, 8, 7), 6},
            .transparency = 0.3f};
  d.animation = {.animate = true, .entryEffect = ppEffectFlyFromTop, .animationOrder = 4, .advanceMode = 2,
                 .advanceTime = 1.5f, .textLevelEffect = 3, .animateBackground = true, .animateTextInReverse = false,
                 .play = {true, false, 2, true, false, true}};
  auto& f = d.text;
  f.autoSize = ppAutoSizeNone;
  f.wordWrap = false;
  f.marginLeft = 1, f.marginRight = 2, f.marginTop = 3, f.marginBottom = 4;
  f.orientation = msoTextOrientationUpward;
  f.verticalAnchor = msoAnchorBottom;
  // The levels get distinct pairs: level 0 is {0, 1} and level 2 is {3, 5.5}, so writing one
  // level's margins for another changes the file.
  for (size_t i = 0; i < f.levels.size(); ++i) f.levels[i] = {i * 1.5f, i * 2.25f + 1};
  auto& para = f.body.paras[0];
  para.spaceBefore = 6, para.spaceAfter = 3, para.spaceWithin = 1.5f, para.indentLevel = 3;
  para.alignment = ppAlignJustify;
  para.bullet = {true, ppBulletNumbered, 9679,
                 {.name = "Wingdings", .size = 9, .bold = true, .italic = false, .underline = true, .shadow = false,
                  .baselineOffset = 0.25f, .color = {RGB(1, 2, 3), 5}, .eastAsian = "MS Mincho",
                  .complexScript = "Tahoma"},
                 false, true, 0.75f, 3, 4};
  // fmt[0] is an index into formats, so this edits the format used by the first run.
  auto& run = f.body.formats[f.body.fmt[0]];
  run.font.shadow = true;
  run.font.baselineOffset = -0.25f;
  run.font.eastAsian = "SimSun";
  run.font.complexScript = "Arial";
  run.font.color = {RGB(10, 20, 30), 4};
  // There are two actions: one hyperlink with an address, sub-address and tip, and one macro
  // action whose hyperlink is empty.
  run.actions = {{ppActionHyperlink, {"http://a/", "sub", "tip"}, "macro", "show"}, {ppActionRunMacro, {}, "m2", ""}};
  auto& t = s2->data().transition;
  t = {.hidden = false, .advanceOnClick = false, .advanceOnTime = true, .advanceTime = 4.5f, .entryEffect = 257,
       .speed = 2, .sound = t.sound};
  // The header, footer and slide number each get different visibility, text and flag values.
  s2->data().headersFooters.header = {true, "Head", 5, true};
  s2->data().headersFooters.footer = {false, "Foot", 2, false};
  s2->data().headersFooters.slideNumber = {true, "", 3, false};
  return pres;
}

// Each deck is saved and the file is compared with what TreeWriter produces for the same model.
// "nothing built" is a presentation with no slides.
TEST_F(FileTests, WrittenFilesHoldWhatTheTreeWriterWrote) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Presentation>()> deck;
  } cases[] = {{"everything", EverythingDeck},
               {"odd values", OddValuesDeck},
               {"nothing built", [] { return DeckBuilder().Build(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pres = c.deck();
    ppt_test::ExpectSavedLikeTree(*pres, Path(std::string(c.name) + ".qpr"));
    // Reopened and saved again, the file is the same.
    auto again = Application::Running()->Presentations()->Open(Path(std::string(c.name) + ".qpr"));
    // Reopening must give the same dump, and saving the reopened deck must again match the tree
    // writer, so a second save does not drift.
    EXPECT_EQ(PresentationJson(*again), PresentationJson(*pres));
    ppt_test::ExpectSavedLikeTree(*again, Path(std::string(c.name) + "-again.qpr"));
  }
}

// Each value goes both to JsonText and to nlohmann::json. The expected text is the library's dumps
// joined by commas inside one array.
TEST_F(FileTests, JsonTextIsWhatTheJsonLibraryDumps) {
  using nlohmann::json;
  detail::JsonText j;
  std::string expected;
  auto add = [&](const json& value) { expected += (expected.empty() ? "" : ",") + value.dump(); };
  j.Open('[');
  for (float f : {0.0f, -0.0f, 1.0f, -18.0f, 0.1f, 7.2f, 1e-5f, 1e-7f, 123456.789f, 3.4e38f, 1.17549435e-38f,
                  1e-45f, 16777216.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    j.Float(f);
    // Each float is widened to double before the library dumps it. JsonText::Float must therefore
    // print what the double prints, not a shorter float text. The library writes NaN and infinity
    // as null.
    add(static_cast<double>(f));
  }
  // The doubles include large values around 1e15, a negative adjust value, 1e300 and the smallest
  // subnormal, 5e-324.
  for (double d : {1e14, 999999999999999.0, 1e15, -1e15, 1e16, 0.5, -20833.0, 1e300, 5e-324}) {
    j.Double(d);
    add(d);
  }
  // The integers include the int32 minimum and the int64 maximum, so Int must not narrow its
  // argument.
  for (int64_t i : {int64_t{0}, int64_t{-1}, int64_t{std::numeric_limits<int32_t>::min()},
                    std::numeric_limits<int64_t>::max()}) {
    j.Int(i);
    add(i);
  }
  j.Bool(true);
  add(true);
  // JsonText must match the library's escaping for quotes, backslash, slash, named controls, \v,
  // DEL and an embedded NUL. The explicit length 4 keeps that NUL in the string.
  for (const std::string& s : std::vector<std::string>{"", "plain", "q\"b\\s/", "\b\f\n\r\t\v",
                                                       std::string("\x00\x01\x1f\x7f", 4),
                                                       "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"}) {
    j.String(s);
    add(s);
  }
  // The u32string overload is checked against vb::EncodeUtf8 of the same text. That includes a
  // lone surrogate and a value above the Unicode range, whatever that function makes of them.
  for (const std::u32string& s : {std::u32string(U"\r\v\"\\x"), std::u32string(1, char32_t{0xD800}),
                                 std::u32string(1, char32_t{0x110000}), std::u32string(U"\u00e9\u65e5\U0001F600")}) {
    j.String(s);
    add(vb::EncodeUtf8(s));
  }
  // Empty containers nested under keys test that commas are placed only between siblings and never
  // after Key or Open.
  j.Open('{');
  j.Key("k");
  j.Open('[');
  j.Close(']');
  j.Key("m");
  j.Open('{');
  j.Close('}');
  j.Close('}');
  add(json::parse(R"({"k":[],"m":{}})"));
  j.Close(']');
  EXPECT_EQ(j.Take(), "[" + expected + "]");
  // What isn't UTF-8 is refused, as the library refuses it.
  for (const char* bad :
       {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "a\x80", "\xFF", "\xF0\x9F\x98"}) {
    detail::JsonText k;
    EXPECT_THROW(k.String(bad), detail::BadUtf8) << bad;
    EXPECT_THROW(json(bad).dump(), json::type_error) << bad;
  }
}

TEST_F(FileTests, TextThatIsNotUtf8IsRefusedAndWritesNothing) {
  auto pres = DeckBuilder().Slide().TextBox("fine").Build();
  // \xE9 on its own is not valid UTF-8, so the shape name cannot be written.
  pres->Slides()->Item(1)->Shapes()->Item(1)->SetName("Latin-1 caf\xE9");
  std::string path = Path("bad.qpr");
  EXPECT_NE(ErrorText([&] { pres->SaveAs(path); }).find("not valid UTF-8"), std::string::npos);
  // The directory must stay empty, so neither the target nor any temporary file is left after the
  // failed save.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// SaveAs moves Name, Path and FullName to the new file. Later Save calls then write there and
// leave the first file's bytes alone.
TEST_F(FileTests, SaveAsRetargetsThePresentationAndLeavesTheOldFile) {
  auto pres = DeckBuilder().Slide().TextBox("v1").Build();
  std::string first = Path("first.qpr"), second = Path("second.QPR");
  pres->SaveAs(first);
  EXPECT_EQ(pres->Name(), "first.qpr");
  EXPECT_EQ(pres->Path(), dir_.string());
  EXPECT_EQ(pres->FullName(), first);
  auto original = ppt_test::ReadBytes(first);
  pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->SetText("v2");
  EXPECT_FALSE(pres->Saved());
  // The second path has an upper-case extension and passes msoTriStateMixed as the third argument;
  // the save must still succeed and retarget.
  pres->SaveAs(second, ppSaveAsDefault, msoTriStateMixed);
  EXPECT_EQ(pres->FullName(), second);
  EXPECT_EQ(ppt_test::ReadBytes(first), original);
  pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->SetText("v3");
  pres->Save();
  EXPECT_EQ(ppt_test::ReadBytes(first), original);
  auto reopened = Application::Running()->Presentations()->Open(second);
  EXPECT_EQ(reopened->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), "v3");
  // No temporary files are left beside the saved ones.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  // Exactly two regular files remain, the two saves, so no temporary files are left beside them.
  EXPECT_EQ(files, 2);
}

TEST_F(FileTests, FormatIsFoundFromTheContentNotTheName) {
  auto pres = DeckBuilder().Slide().TextBox("working copy").Build();
  // The name ends in .PPT, but the content is the native format, and Open must read it by content.
  std::string path = Path("work.PPT");
  pres->SaveAs(path, ppSaveAsDefault);
  auto open = Application::Running()->Presentations()->Open(path);
  EXPECT_EQ(open->Name(), "work.PPT");
  // Opening makes the new presentation the active one, both for the application and for its active
  // window.
  EXPECT_EQ(Application::Running()->ActivePresentation(), open);
  EXPECT_EQ(Application::Running()->ActiveWindow()->Presentation(), open);
  EXPECT_FALSE(open->ReadOnly());
}

TEST_F(FileTests, UnwritableFormatsAndFilesAreRefused) {
  auto pres = DeckBuilder().Slide().Build();
  struct Case {
    int32_t format;
    bool ok;
  } cases[] = {{ppSaveAsPresentation, true}, {ppSaveAsDefault, true}, {ppSaveAsHTML, false},
               {ppSaveAsJPG, false}, {ppSaveAsOpenXMLPresentation, false}};
  for (const auto& c : cases) {
    std::string path = Path("f" + std::to_string(c.format));
    EXPECT_EQ(ErrorOf([&] { pres->SaveAs(path, c.format); }) == 0, c.ok) << c.format;
    EXPECT_EQ(std::filesystem::exists(path), c.ok) << c.format;
  }
  auto fresh = DeckBuilder().Build();
  // A presentation that was never saved has no file to Save to.
  EXPECT_EQ(ErrorOf([&] { fresh->Save(); }), kErrInvalidRequest);
  // A missing folder reports vb::kPermissionDenied.
  EXPECT_EQ(ErrorOf([&] { pres->SaveAs(Path("no/such/folder/x.qpr")); }), vb::kPermissionDenied);

  std::string path = Path("ro.qpr");
  pres->SaveAs(path);
  auto ro = Application::Running()->Presentations()->Open(path, true);
  EXPECT_TRUE(ro->ReadOnly());
  EXPECT_EQ(ErrorOf([&] { ro->Save(); }), kErrInvalidRequest);
  // After chmod 0444, an open that does not ask for read-only must still report ReadOnly().
  if (geteuid() != 0) {  // root can write any file
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(Application::Running()->Presentations()->Open(path)->ReadOnly());
  }
}

TEST_F(FileTests, ImportedPresentationsAreNeverWrittenBackIncompletely) {
  // A stand-in importer: the plug-in point other formats use.
  RegisterImporter({"test format",
                    [](const std::vector<uint8_t>& head) { return head.size() >= 7 && std::string(head.begin(), head.begin() + 7) == "TESTFMT"; },
                    [](const std::string&, Presentation& p) { p.Slides()->AddEmpty(1, ppLayoutBlank); }});
  std::string path = Path("imported.dat");
  ppt_test::WriteBytes(path, {'T', 'E', 'S', 'T', 'F', 'M', 'T', '\n'});
  auto pres = Application::Running()->Presentations()->Open(path);
  EXPECT_EQ(pres->FileSource(), Presentation::Source::Imported);
  EXPECT_EQ(pres->Slides()->Count(), 1);
  // Save on an imported deck succeeds only while nothing has changed. After the text box is added
  // it is refused, and the file keeps its 8 bytes.
  EXPECT_EQ(ErrorOf([&] { pres->Save(); }), 0);  // unchanged: nothing to write
  pres->Slides()->Item(1)->Shapes()->AddTextbox(1, 0, 0, 10, 10);
  EXPECT_EQ(ErrorOf([&] { pres->Save(); }), kErrInvalidRequest);
  EXPECT_EQ(ppt_test::ReadBytes(path).size(), 8u);
  // SaveAs to .qpr turns the deck native, after which Save is allowed again.
  pres->SaveAs(Path("converted.qpr"));
  EXPECT_EQ(pres->FileSource(), Presentation::Source::Native);
  EXPECT_EQ(ErrorOf([&] { pres->Save(); }), 0);
}

TEST_F(FileTests, DamagedOpenXmlFilesAreRefusedNamingTheFile) {
  std::string path = Path("deck.pptx");
  // The file starts like a zip entry whose name is [Content_Types].xml and then ends, so it looks
  // like OpenXML but cannot be read.
  std::string head = std::string("PK\3\4") + std::string(26, '\0') + "[Content_Types].xml";
  ppt_test::WriteBytes(path, std::vector<uint8_t>(head.begin(), head.end()));
  std::string msg = ErrorText([&] { Application::Running()->Presentations()->Open(path); });
  EXPECT_NE(msg.find("not a readable presentation"), std::string::npos) << msg;
  EXPECT_NE(msg.find(path), std::string::npos) << msg;
  EXPECT_EQ(ErrorOf([&] { Application::Running()->Presentations()->Open(Path("missing.qpr")); }), vb::kFileNotFound);
  // Failed opens, including the missing file, leave nothing in the Presentations collection.
  EXPECT_EQ(Application::Running()->Presentations()->Count(), 0);
}

TEST_F(FileTests, TruncatedAndGarbageFilesAreRejectedNamingTheFile) {
  std::string good = Path("good.qpr");
  EverythingDeck()->SaveAs(good);
  auto bytes = ppt_test::ReadBytes(good);
  std::string bad = Path("bad.qpr");
  // A fixed seed makes the corruptions the same on every run.
  std::mt19937 rng(20261215);
  auto app = Application::Running();
  int32_t opened = 0;
  // Each attempt either opens, and the deck is counted and closed, or throws an error whose
  // description must contain the path.
  auto attempt = [&](const std::vector<uint8_t>& content, const std::string& what) {
    ppt_test::WriteBytes(bad, content);
    try {
      auto p = app->Presentations()->Open(bad);
      ++opened;  // a change the format can't notice (a byte of stored media) still opens
      p->Close();
    } catch (const vb::ErrObject& e) {
      EXPECT_NE(e.Description.find(bad), std::string::npos) << what << ": " << e.Description;
    }
  };
  // The truncated lengths are empty, one byte, 30 bytes, half the file and all but the last byte.
  for (size_t len : {size_t(0), size_t(1), size_t(30), bytes.size() / 2, bytes.size() - 1})
    attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(len)), "truncated to " + std::to_string(len));
  for (int i = 0; i < 200; ++i) {
    auto copy = bytes;
    int flips = 1 + static_cast<int>(rng() % 8);
    // 1 + rng() % 255 is never zero, so each XOR changes its byte, though two flips at the same
    // position can cancel.
    for (int k = 0; k < flips; ++k) copy[rng() % copy.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    attempt(copy, "corrupted " + std::to_string(i));
  }
  std::vector<uint8_t> garbage(4096);
  for (auto& g : garbage) g = static_cast<uint8_t>(rng());
  attempt(garbage, "garbage");
  // Fewer than 200 opens means at least one of the 200 corrupted files, or one of the other bad
  // files, was refused rather than read as valid.
  EXPECT_LT(opened, 200);
  EXPECT_EQ(app->Presentations()->Count(), 1);  // only the deck that was built
}

}  // namespace
