// The object model's behaviour: collections, shapes, text, tags, clipboard, lifetime.
#include "platform/ppt/Internal.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;
using ppt_test::ErrorOf;
using ModelTests = ppt_test::ModelTest;

// Each builder call applies to the item made last. Tag names come back upper-cased and lookups
// ignore case, so 'kind' finds 'Kind'. A shape's Parent is its slide seen as the slide base type.
TEST_F(ModelTests, BuilderMakesSlidesShapesAndTags) {
  auto pres = DeckBuilder()
                  .Tag("marv_tags", "(AUDIO_TYPE=2;)")
                  .Slide()
                  .SlideTag("Kind", "quiz")
                  .TextBox("Hello\rWorld")
                  .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=2;)")
                  .Build();
  EXPECT_EQ(pres->Tags()->Name(1), "MARV_TAGS");
  auto slide = pres->Slides()->Item(1);
  EXPECT_EQ(slide->Tags()->Item("kind"), "quiz");
  auto shape = slide->Shapes()->Item(1);
  EXPECT_EQ(shape->TextFrame()->TextRange()->Text(), "Hello\rWorld");
  EXPECT_EQ(shape->Tags()->Value(1), "(SHAPE_TYPE=2;)");
  EXPECT_EQ(shape->Parent(), std::static_pointer_cast<SlideBase>(slide));
  EXPECT_EQ(shape->ParentSlide(), slide);
}

// A slide's number is first + index - 1, e.g. first 10 and index 3 give 12; indexes outside 1 to
// Count raise subscript out of range.
TEST_F(ModelTests, CollectionsAreOneBasedAndSlideNumbersFollowFirstSlideNumber) {
  struct Case {
    int32_t first, index, number;
  } cases[] = {{1, 1, 1}, {1, 3, 3}, {0, 1, 0}, {5, 2, 6}, {10, 3, 12}};
  for (const auto& c : cases) {
    auto pres = DeckBuilder().FirstSlideNumber(c.first).Slide().Slide().Slide().Build();
    auto slides = pres->Slides();
    EXPECT_EQ(slides->Count(), 3);
    EXPECT_EQ(slides->Item(c.index)->SlideIndex(), c.index);
    EXPECT_EQ(slides->Item(c.index)->SlideNumber(), c.number) << "first " << c.first;
    EXPECT_EQ(ErrorOf([&] { slides->Item(0); }), vb::kSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { slides->Item(4); }), vb::kSubscriptOutOfRange);
    pres->Close();
  }
}

TEST_F(ModelTests, IterationWalksTheLiveCollectionByIndex) {
  // Deleting the current item moves the next one into its place, so the loop skips it.
  auto pres = DeckBuilder().Slide().TextBox("a").TextBox("b").TextBox("c").TextBox("d").Build();
  auto shapes = pres->Slides()->Item(1)->Shapes();
  std::string seen;
  // Iteration reads by position: after a deletes itself, b moves to 1 and position 2 gives c, so a
  // and c are seen and deleted while b and d remain.
  for (auto s : shapes) {
    seen += s->TextFrame()->TextRange()->Text();
    s->Delete();
  }
  EXPECT_EQ(seen, "ac");
  EXPECT_EQ(shapes->Count(), 2);
  // A slide added during the loop is reached.
  auto slides = pres->Slides();
  int visited = 0;
  for (auto s : slides) {
    (void)s;
    // The slide appended in the first step is reached, since the loop goes by the live count: two
    // visits.
    if (++visited == 1) slides->Add(slides->Count() + 1, ppLayoutBlank);
  }
  EXPECT_EQ(visited, 2);
}

// Each case moves shape `from` among a, b, c, d, with the last item in front. Forward and backward
// move one step, and a front shape brought forward or a back shape sent backward keeps its place.
// ZOrderPosition must match the moved shape's index afterwards.
TEST_F(ModelTests, ZOrderMovesTheShapeInsideShapes) {
  struct Case {
    int32_t cmd, from;
    std::string order;
  } cases[] = {{msoBringToFront, 1, "bcda"}, {msoSendToBack, 4, "dabc"}, {msoBringForward, 2, "acbd"},
               {msoSendBackward, 3, "acbd"}, {msoBringForward, 4, "abcd"}, {msoSendBackward, 1, "abcd"}};
  for (const auto& c : cases) {
    auto pres = DeckBuilder().Slide().TextBox("a").TextBox("b").TextBox("c").TextBox("d").Build();
    auto shapes = pres->Slides()->Item(1)->Shapes();
    auto moved = shapes->Item(c.from);
    moved->ZOrder(c.cmd);
    std::string order;
    for (auto s : shapes) order += s->TextFrame()->TextRange()->Text();
    EXPECT_EQ(order, c.order) << "cmd " << c.cmd << " from " << c.from;
    EXPECT_EQ(shapes->Item(moved->ZOrderPosition()), moved);
    pres->Close();
  }
}

// Grouping the last two of three shapes leaves two on the slide. Ungrouping restores three, and
// the group object then raises object gone.
TEST_F(ModelTests, UngroupBreaksGroupsAndTablesButNotOleObjects) {
  auto pres = DeckBuilder().Slide().TextBox("x").Rectangle(0, 0, 10, 10).TextBox("y").Group(2).Build();
  auto slide = pres->Slides()->Item(1);
  auto shapes = slide->Shapes();
  ASSERT_EQ(shapes->Count(), 2);
  auto group = shapes->Item(2);
  EXPECT_EQ(group->Type(), msoGroup);
  EXPECT_EQ(group->GroupItems()->Count(), 2);
  EXPECT_EQ(group->GroupItems()->Item(1)->Parent(), std::static_pointer_cast<SlideBase>(slide));
  auto parts = group->Ungroup();
  EXPECT_EQ(parts->Count(), 2);
  EXPECT_EQ(shapes->Count(), 3);
  EXPECT_EQ(shapes->Item(2)->Type(), msoAutoShape);
  EXPECT_EQ(shapes->Item(3)->TextFrame()->TextRange()->Text(), "y");
  EXPECT_EQ(ErrorOf([&] { group->Left(); }), kErrObjectGone);

  // A table ungroups into text boxes cell by cell, row by row, so cell (2, 3) of a 300-wide,
  // 3-column table at left 10 becomes item 6 at 10 + 2 * 100 = 210.
  auto table = shapes->AddTable(2, 3, 10, 10, 300, 60);
  table->Table()->Cell(2, 3)->Shape()->TextFrame()->TextRange()->SetText("last");
  auto cells = table->Ungroup();
  ASSERT_EQ(cells->Count(), 6);
  for (auto c : cells) EXPECT_EQ(c->Type(), msoTextBox);
  EXPECT_EQ(cells->Item(6)->TextFrame()->TextRange()->Text(), "last");
  EXPECT_FLOAT_EQ(cells->Item(6)->Left(), 210);

  auto grid = shapes->AddTable(1, 2, 0, 0, 20, 20);
  // A cell's shape can't be deleted on its own, and cells are named 'Cell row,column'.
  EXPECT_EQ(ErrorOf([&] { grid->Table()->Cell(1, 1)->Shape()->Delete(); }), kErrInvalidRequest);
  EXPECT_EQ(grid->Table()->Cell(1, 2)->Shape()->Name(), "Cell 1,2");

  auto ole = shapes->AddOLEObject(0, 0, 50, 50, "Equation.3");
  // An OLE object and a plain text box both refuse Ungroup with invalid request.
  EXPECT_EQ(ErrorOf([&] { ole->Ungroup(); }), kErrInvalidRequest);
  EXPECT_EQ(ErrorOf([&] { shapes->Item(1)->Ungroup(); }), kErrInvalidRequest);
}

// The clipboard is shared by presentations, and pasting slides into b appends them after its one
// slide, at index 2.
TEST_F(ModelTests, CopyAndPasteGoThroughTheModelsClipboard) {
  auto a = DeckBuilder().Slide().TextBox("one").ShapeTag("K", "v").Slide().TextBox("two").Build();
  auto b = DeckBuilder().Slide().Build();
  a->Slides()->Item(2)->Copy();
  auto pasted = b->Slides()->Paste();
  ASSERT_EQ(pasted->Count(), 1);
  EXPECT_EQ(b->Slides()->Count(), 2);
  EXPECT_EQ(pasted->Item(1)->SlideIndex(), 2);
  EXPECT_EQ(pasted->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), "two");
  // The copy is independent of the original.
  pasted->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->SetText("changed");
  EXPECT_EQ(a->Slides()->Item(2)->Shapes()->Item(1)->TextFrame()->TextRange()->Text(), "two");

  a->Slides()->Item(1)->Shapes()->Item(1)->Copy();
  EXPECT_EQ(ErrorOf([&] { b->Slides()->Paste(); }), kErrInvalidRequest);  // holds a shape now
  auto shapes = b->Slides()->Item(1)->Shapes();
  // A pasted shape keeps its tags, and a second paste adds another copy under a name of its own.
  auto range = shapes->Paste();
  ASSERT_EQ(shapes->Count(), 1);
  EXPECT_EQ(range->Item(1)->Tags()->Item("k"), "v");
  shapes->Paste();
  EXPECT_EQ(shapes->Count(), 2);
  EXPECT_NE(shapes->Item(1)->Name(), shapes->Item(2)->Name());
}

// Each layout's placeholders come in the listed order, and blank gives none. Adding at index 1
// puts the new slide first. With 5 slides at the end, index 7 is past Count + 1 = 6 and raises.
TEST_F(ModelTests, SlidesAddMakesTheLayoutsPlaceholders) {
  struct Case {
    int32_t layout;
    std::vector<int32_t> types;
  } cases[] = {{ppLayoutTitle, {ppPlaceholderCenterTitle, ppPlaceholderSubtitle}},
               {ppLayoutText, {ppPlaceholderTitle, ppPlaceholderBody}},
               {ppLayoutTitleOnly, {ppPlaceholderTitle}},
               {ppLayoutBlank, {}}};
  auto pres = DeckBuilder().Slide().Build();
  for (const auto& c : cases) {
    auto slide = pres->Slides()->Add(1, c.layout);
    EXPECT_EQ(slide->Layout(), c.layout);
    EXPECT_EQ(slide->SlideIndex(), 1);
    std::vector<int32_t> types;
    for (auto s : slide->Shapes()) {
      EXPECT_EQ(s->Type(), msoPlaceholder);
      types.push_back(s->PlaceholderFormat()->Type());
    }
    EXPECT_EQ(types, c.types) << "layout " << c.layout;
  }
  EXPECT_EQ(ErrorOf([&] { pres->Slides()->Add(7, ppLayoutBlank); }), vb::kSubscriptOutOfRange);
}

// The margins are 0.1 inch and 0.05 inch in points. A text box has no placeholder format or media
// type, so asking for either raises invalid request.
TEST_F(ModelTests, AddTextboxHasTheProgramsDefaults) {
  auto pres = DeckBuilder().Slide().Build();
  auto box = pres->Slides()->Item(1)->Shapes()->AddTextbox(msoTextOrientationHorizontal, 10, 20, 200, 50);
  EXPECT_EQ(box->Type(), msoTextBox);
  EXPECT_TRUE(box->HasTextFrame());
  auto tf = box->TextFrame();
  EXPECT_EQ(tf->AutoSize(), ppAutoSizeShapeToFitText);
  EXPECT_TRUE(tf->WordWrap());
  EXPECT_FLOAT_EQ(tf->MarginLeft(), 7.2f);
  EXPECT_FLOAT_EQ(tf->MarginRight(), 7.2f);
  EXPECT_FLOAT_EQ(tf->MarginTop(), 3.6f);
  EXPECT_FLOAT_EQ(tf->MarginBottom(), 3.6f);
  EXPECT_FALSE(tf->HasText());
  EXPECT_EQ(tf->TextRange()->Font()->Name(), "Arial");
  EXPECT_FLOAT_EQ(tf->TextRange()->Font()->Size(), 18);
  EXPECT_FALSE(box->Fill()->Visible());
  EXPECT_FLOAT_EQ(box->Left(), 10);
  EXPECT_FLOAT_EQ(box->Height(), 50);
  EXPECT_EQ(ErrorOf([&] { box->PlaceholderFormat(); }), kErrInvalidRequest);
  EXPECT_EQ(ErrorOf([&] { box->MediaType(); }), kErrInvalidRequest);
}

// Presentation, slide and shape tags follow the same rules. Add upper-cases names, and an existing
// name in any case keeps its place but takes the new value. The call form returns empty for a
// missing name, while Delete of one raises, and an empty name is refused.
TEST_F(ModelTests, TagsUpperCaseNamesFindWithoutCaseAndReplaceInPlace) {
  auto pres = DeckBuilder().Slide().TextBox("t").Build();
  auto owners = std::vector<std::shared_ptr<Tags>>{pres->Tags(), pres->Slides()->Item(1)->Tags(),
                                                   pres->Slides()->Item(1)->Shapes()->Item(1)->Tags()};
  for (auto& tags : owners) {
    tags->Add("first", "1");
    tags->Add("Second", "2");
    tags->Add("FIRST", "one");  // replaces in place
    ASSERT_EQ(tags->Count(), 2);
    EXPECT_EQ(tags->Name(1), "FIRST");
    EXPECT_EQ(tags->Value(1), "one");
    EXPECT_EQ(tags->Name(2), "SECOND");
    EXPECT_EQ(tags->Item("second"), "2");
    EXPECT_EQ((*tags)("missing"), "");
    tags->Delete("fIrSt");
    EXPECT_EQ(tags->Count(), 1);
    EXPECT_EQ(tags->Name(1), "SECOND");
    EXPECT_EQ(ErrorOf([&] { tags->Name(2); }), vb::kSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { tags->Delete("missing"); }), vb::kInvalidProcedureCall);
    EXPECT_EQ(ErrorOf([&] { tags->Add("", "x"); }), vb::kInvalidProcedureCall);
  }
}

// Setting an address turns only the click action into a hyperlink, and mouse-over stays none.
// Item(1) reads the click setting, and item 3 is out of range.
TEST_F(ModelTests, SettingAHyperlinkAddressMakesTheActionAHyperlink) {
  auto pres = DeckBuilder().Slide().TextBox("click here").Build();
  auto shape = pres->Slides()->Item(1)->Shapes()->Item(1);
  auto click = shape->ActionSettings()->Item(ppMouseClick);
  EXPECT_EQ(click->Action(), ppActionNone);
  click->Hyperlink()->SetAddress("http://example.com/");
  EXPECT_EQ(click->Action(), ppActionHyperlink);
  EXPECT_EQ(shape->ActionSettings()->Item(1)->Hyperlink()->Address(), "http://example.com/");
  EXPECT_EQ(shape->ActionSettings()->Item(ppMouseOver)->Action(), ppActionNone);
  // On text: only the characters of the range get the link.
  auto text = shape->TextFrame()->TextRange();
  // Characters 7 to 10 of 'click here' are 'here'; once parts differ, the whole range reads mixed.
  text->Characters(7, 4)->ActionSettings()->Item(1)->Hyperlink()->SetAddress("mailto:a@b.c");
  EXPECT_EQ(text->Characters(7, 4)->ActionSettings()->Item(1)->Action(), ppActionHyperlink);
  EXPECT_EQ(text->Characters(1, 5)->ActionSettings()->Item(1)->Action(), ppActionNone);
  EXPECT_EQ(text->ActionSettings()->Item(1)->Action(), ppActionMixed);
  EXPECT_EQ(ErrorOf([&] { shape->ActionSettings()->Item(3); }), vb::kSubscriptOutOfRange);
}

// \v is a line break inside a paragraph and \r ends one; the trailing \r leaves an empty third
// paragraph.
TEST_F(ModelTests, TextKeepsParagraphsLineBreaksAndRunFonts) {
  RunStyle bold;
  bold.bold = true;
  bold.font = "Times New Roman";
  bold.size = 24;
  auto pres = DeckBuilder().Slide().TextBox("Line one\vstill one\rTwo ").Run("bold", bold).Run("\r").Build();
  auto range = pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange();
  EXPECT_EQ(range->Text(), "Line one\vstill one\rTwo bold\r");
  EXPECT_EQ(range->Paragraphs()->Count(), 3);
  EXPECT_EQ(range->Paragraphs(1)->Text(), "Line one\vstill one\r");
  EXPECT_EQ(range->Paragraphs(2)->Text(), "Two bold\r");
  EXPECT_EQ(range->Paragraphs(3)->Text(), "");
  auto runs = range->Paragraphs(2)->Runs();
  // Paragraph 2 has three runs: 'Two ', 'bold' and the run holding '\r'.
  ASSERT_EQ(runs->Count(), 3);
  EXPECT_EQ(range->Paragraphs(2)->Runs(2)->Text(), "bold");
  EXPECT_EQ(range->Paragraphs(2)->Runs(2)->Font()->Bold(), msoTrue);
  EXPECT_EQ(range->Paragraphs(2)->Runs(2)->Font()->Name(), "Times New Roman");
  EXPECT_EQ(range->Paragraphs(2)->Runs(1)->Font()->Bold(), msoFalse);
  // Over runs that differ, Bold reads mixed and Name reads empty.
  EXPECT_EQ(range->Paragraphs(2)->Font()->Bold(), msoTriStateMixed);
  EXPECT_EQ(range->Paragraphs(2)->Font()->Name(), "");

  struct Case {
    int32_t start, length;
    std::string text;
  } cases[] = {{1, 4, "Line"}, {6, 999, "one\vstill one\rTwo bold\r"}, {3, -1, "n"}, {0, 2, "Li"}, {99, 3, ""}, {28, 5, "\r"}};
  // Starts below 1 count from 1, a length past the end stops at it, a negative length gives one
  // character and a start past the end gives empty. Character 28 is the final \r.
  for (const auto& c : cases) EXPECT_EQ(range->Characters(c.start, c.length)->Text(), c.text) << c.start;

  // LF and CRLF become CR; replacing text keeps the format of the first character replaced.
  range->Characters(20, 8)->SetText("Three\r\nFour\nFive");
  EXPECT_EQ(range->Text(), "Line one\vstill one\rThree\rFour\rFive\r");
  EXPECT_EQ(range->Paragraphs()->Count(), 5);
  EXPECT_EQ(range->Paragraphs(3)->Font()->Bold(), msoFalse);
  range->Paragraphs(2)->SetIndentLevel(3);
  EXPECT_EQ(range->Paragraphs(2)->IndentLevel(), 3);
  // Indent levels start at 1, and the first line ends at the \v.
  EXPECT_EQ(range->Paragraphs(1)->IndentLevel(), 1);
  EXPECT_EQ(range->Lines(1)->Text(), "Line one\v");
}

// Every object reached through a deleted slide raises object gone; deleting slide 1 of 2 leaves
// one slide.
TEST_F(ModelTests, ClosedAndDeletedObjectsRaiseInsteadOfDangling) {
  struct Probe {
    const char* what;
    std::function<void()> use;
  };
  auto pres = DeckBuilder().Slide().TextBox("t").ShapeTag("A", "1").Animate().Slide().Build();
  auto slide = pres->Slides()->Item(1);
  auto shape = slide->Shapes()->Item(1);
  auto text = shape->TextFrame()->TextRange();
  auto font = text->Font();
  auto tags = shape->Tags();
  auto anim = shape->AnimationSettings();
  auto slides = pres->Slides();
  auto window = Application::Running()->ActiveWindow();

  // Deleting the slide makes its shapes and their parts gone, not the rest.
  slide->Delete();
  std::vector<Probe> gone = {{"slide", [&] { slide->SlideIndex(); }},
                             {"shape", [&] { shape->Left(); }},
                             {"text", [&] { text->Text(); }},
                             {"font", [&] { font->SetBold(true); }},
                             {"tags", [&] { tags->Count(); }},
                             {"animation", [&] { anim->EntryEffect(); }}};
  for (auto& p : gone) EXPECT_EQ(ErrorOf(p.use), kErrObjectGone) << p.what;
  EXPECT_EQ(slides->Count(), 1);

  auto other = slides->Item(1);
  // After the close, the deck, its collections and its window raise object gone, no presentation
  // is open and ActivePresentation raises invalid request.
  pres->Close();
  std::vector<Probe> closed = {{"presentation", [&] { pres->Name(); }},
                               {"slides", [&] { slides->Count(); }},
                               {"slide", [&] { other->Shapes(); }},
                               {"window", [&] { window->ViewType(); }}};
  for (auto& p : closed) EXPECT_EQ(ErrorOf(p.use), kErrObjectGone) << p.what;
  EXPECT_EQ(Application::Running()->Presentations()->Count(), 0);
  EXPECT_EQ(ErrorOf([] { Application::Running()->ActivePresentation(); }), kErrInvalidRequest);
}

// The picture bytes stay alive after the shape's scope ends, so the model holds them, and Close
// must release them even while `pres` is still held.
TEST_F(ModelTests, AClosedPresentationLetsGoOfItsPicturesWhileItsObjectIsStillHeld) {
  auto pres = DeckBuilder().Slide().Build();
  std::weak_ptr<const detail::MediaPart> bytes;
  {
    auto picture = pres->Slides()->Item(1)->Shapes()->AddPictureFromData(std::vector<uint8_t>(1 << 20, 7), 0, 0, 10, 10);
    bytes = picture->data().picture.data;
  }
  ASSERT_FALSE(bytes.expired());
  pres->Close();
  EXPECT_TRUE(bytes.expired()) << "a closed deck's pictures stay in memory as long as anything holds its object";
  EXPECT_EQ(ErrorOf([&] { pres->Slides(); }), kErrObjectGone);
}

// Running returns the same object each time, and SetVersion changes what later calls read. The
// deck built last is active, and closing it makes the earlier one active.
TEST_F(ModelTests, ApplicationHasOneRunningObjectWithVersionAndWindows) {
  auto app = Application::Running();
  EXPECT_EQ(app, Application::Running());
  EXPECT_EQ(app->Version(), "10.0");
  app->SetVersion("9.0");
  EXPECT_EQ(Application::Running()->Version(), "9.0");
  auto a = DeckBuilder().Build();
  auto b = DeckBuilder().Build();
  EXPECT_EQ(app->Presentations()->Count(), 2);
  EXPECT_EQ(app->ActivePresentation(), b);
  auto w = app->ActiveWindow();
  EXPECT_EQ(w->ViewType(), ppViewNormal);
  EXPECT_EQ(w->WindowState(), ppWindowNormal);
  w->SetViewType(ppViewSlide);
  w->SetWindowState(ppWindowMinimized);
  EXPECT_EQ(app->ActiveWindow()->ViewType(), ppViewSlide);
  EXPECT_EQ(app->ActiveWindow()->WindowState(), ppWindowMinimized);
  EXPECT_EQ(ErrorOf([&] { w->SetViewType(99); }), vb::kInvalidProcedureCall);
  b->Close();
  EXPECT_EQ(app->ActivePresentation(), a);
  EXPECT_EQ(app->Presentations()->Item(1), a);
}

// Without a title master, title slides use the slide master. Adding one moves title-layout slides
// to it while others stay, and deleting it moves them back and makes it gone. The slide master
// itself can't be deleted.
TEST_F(ModelTests, TitleSlidesFollowTheTitleMaster) {
  auto pres = DeckBuilder().Slide(ppLayoutTitle).Slide(ppLayoutText).Build();
  auto title = pres->Slides()->Item(1), text = pres->Slides()->Item(2);
  EXPECT_EQ(title->Master(), pres->SlideMaster());
  EXPECT_FALSE(pres->HasTitleMaster());
  EXPECT_EQ(ErrorOf([&] { pres->TitleMaster(); }), kErrInvalidRequest);
  auto tm = pres->AddTitleMaster();
  EXPECT_EQ(title->Master(), tm);
  EXPECT_EQ(text->Master()->Name(), "SlideMaster");
  EXPECT_EQ(tm->Name(), "TitleMaster");
  EXPECT_EQ(ErrorOf([&] { pres->SlideMaster()->Delete(); }), kErrInvalidRequest);
  tm->Delete();
  EXPECT_EQ(title->Master(), pres->SlideMaster());
  EXPECT_EQ(ErrorOf([&] { tm->Shapes(); }), kErrObjectGone);
}

// Each kind of change (position, font, tags) clears Saved after it was set true.
TEST_F(ModelTests, SavedFollowsChanges) {
  auto pres = DeckBuilder().Slide().TextBox("t").Build();
  pres->SetSaved(true);
  pres->Slides()->Item(1)->Shapes()->Item(1)->SetLeft(5);
  EXPECT_FALSE(pres->Saved());
  pres->SetSaved(true);
  pres->Slides()->Item(1)->Shapes()->Item(1)->TextFrame()->TextRange()->Font()->SetItalic(true);
  EXPECT_FALSE(pres->Saved());
  pres->SetSaved(true);
  pres->Tags()->Add("X", "1");
  EXPECT_FALSE(pres->Saved());
}

}  // namespace

// A slide's footer, date and slide number are its placeholders of those types; the master's
// are settings of its own.
TEST_F(ModelTests, ASlidesFooterDateAndNumberAreItsPlaceholders) {
  auto pres = DeckBuilder().Slide().Slide().Build();
  // Finds the master's first placeholder of a type, or null when it has none.
  auto masterPlaceholder = [&](int32_t type) -> std::shared_ptr<Shape> {
    for (auto shape : pres->SlideMaster()->Shapes())
      if (shape->Type() == msoPlaceholder && shape->PlaceholderFormat()->Type() == type) return shape;
    return nullptr;
  };
  auto placeholders = [](const std::shared_ptr<Slide>& slide, int32_t type) {
    std::vector<std::shared_ptr<Shape>> found;
    for (auto shape : slide->Shapes())
      if (shape->Type() == msoPlaceholder && shape->PlaceholderFormat()->Type() == type) found.push_back(shape);
    return found;
  };
  auto first = pres->Slides()->Item(1), second = pres->Slides()->Item(2);
  // Counted first, so the end can check that the master gained no shapes.
  const int32_t masterShapes = pres->SlideMaster()->Shapes()->Count();
  struct Case {
    std::shared_ptr<HeaderFooter> item;
    int32_t type;
    std::string text;  // what the new placeholder says
  } cases[] = {{first->HeadersFooters()->Footer(), ppPlaceholderFooter, "Acme"},
               {first->HeadersFooters()->DateAndTime(), ppPlaceholderDate, "1 May"},
               {first->HeadersFooters()->SlideNumber(), ppPlaceholderSlideNumber, "1"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_FALSE(c.item->Visible());
    // A slide number takes no text; its placeholder shows the slide's number, '1' here.
    if (c.type != ppPlaceholderSlideNumber) c.item->SetText(c.text);
    c.item->SetVisible(true);
    c.item->SetVisible(true);  // shown once
    EXPECT_TRUE(c.item->Visible());
    auto shown = placeholders(first, c.type);
    ASSERT_EQ(shown.size(), 1u);
    auto master = masterPlaceholder(c.type);
    ASSERT_TRUE(master);
    // A shown placeholder takes the master placeholder's position and size.
    EXPECT_EQ(std::vector<float>({shown[0]->Left(), shown[0]->Top(), shown[0]->Width(), shown[0]->Height()}),
              std::vector<float>({master->Left(), master->Top(), master->Width(), master->Height()}));
    EXPECT_EQ(shown[0]->TextFrame()->TextRange()->Text(), c.text);
    shown[0]->TextFrame()->TextRange()->SetText("typed on the slide");
    // The footer item reads the placeholder's text, so typing on the slide changes it.
    EXPECT_EQ(c.item->Text(), "typed on the slide");
    c.item->SetVisible(false);
    EXPECT_FALSE(c.item->Visible());
    // Hiding removes the placeholder from the slide.
    EXPECT_TRUE(placeholders(first, c.type).empty());
  }
  // A placeholder the slide has of its own (as a slide read from a file) is its footer, and
  // hiding the footer removes it; the other slide and the master keep their shapes.
  second->Shapes()->AddPlaceholder(ppPlaceholderFooter, 10, 500, 200, 20)->TextFrame()->TextRange()->SetText("Own");
  auto footer = second->HeadersFooters()->Footer();
  EXPECT_TRUE(footer->Visible());
  EXPECT_EQ(footer->Text(), "Own");
  footer->SetVisible(false);
  // The footer was the slide's only shape, so hiding it leaves none.
  EXPECT_EQ(second->Shapes()->Count(), 0);
  pres->SlideMaster()->HeadersFooters()->Footer()->SetVisible(true);
  EXPECT_TRUE(pres->SlideMaster()->HeadersFooters()->Footer()->Visible());
  // The master's footer is a setting, so showing it adds no shape.
  EXPECT_EQ(pres->SlideMaster()->Shapes()->Count(), masterShapes);
}

TEST(DateFields, EachFormatShowsTheDayAndTimeItsWay) {
  std::tm day{};  // Wednesday, 6 March 2024, 09:07:05
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March; tm_wday is set by hand, not
  // computed.
  day.tm_year = 2024 - 1900;
  day.tm_mon = 2;
  day.tm_mday = 6;
  day.tm_wday = 3;
  day.tm_hour = 9;
  day.tm_min = 7;
  day.tm_sec = 5;
  // Same day at 21:07:05, for the 24-hour and PM forms.
  std::tm evening = day;
  evening.tm_hour = 21;
  const struct {
    int32_t format;
    const std::tm& time;
    const char* text;
  } cases[] = {
      {ppDateTimeMdyy, day, "3/6/24"},
      {ppDateTimeddddMMMMddyyyy, day, "Wednesday, March 06, 2024"},
      {ppDateTimedMMMMyyyy, day, "6 March 2024"},
      {ppDateTimeMMMMdyyyy, day, "March 6, 2024"},
      {ppDateTimedMMMyy, day, "6-Mar-24"},
      {ppDateTimeMMMMyy, day, "March 24"},
      {ppDateTimeMMyy, day, "Mar-24"},
      {ppDateTimeMMddyyHmm, evening, "3/6/24 21:07"},
      {ppDateTimeMMddyyhmmAMPM, evening, "3/6/24 9:07 PM"},
      {ppDateTimeHmm, day, "9:07"},
      {ppDateTimeHmmss, day, "9:07:05"},
      {ppDateTimehmmAMPM, day, "9:07 AM"},
      {ppDateTimehmmssAMPM, evening, "9:07:05 PM"},
      {99, day, "3/6/24"},
  };
  // Each format is applied in the C locale; an unknown format, such as 99, gives the M/d/yy form.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.time, "C"), c.text) << c.format;
}
