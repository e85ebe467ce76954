// Diagrams drawn from their drawing parts; charts, diagrams and table styles whose parts are
// missing or can't be read.
#include <gtest/gtest.h>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;

class Diagrams : public ppt_test::ModelTest {
 protected:
  std::shared_ptr<Presentation> Open(const std::string& path) {
    return Application::Running()->Presentations()->Open(path, true, false, false);
  }
  // A copy of a fixture deck without one of its parts, or with other bytes in it.
  std::string Without(const std::string& deck, const std::string& part, const std::string& bytes = "") {
    std::string path = Path(std::to_string(++copies_) + deck);
    pptx_test::EditPart(std::string(QUILLON_FIXTURES) + "/" + deck, path, part,
                        [&](const std::string&) { return bytes; });
    return path;
  }
  int copies_ = 0;
};

TEST_F(Diagrams, TheDrawingsShapesAreAGroupOverTheFrame) {
  auto p = Open(std::string(QUILLON_FIXTURES) + "/diagrams.pptx");
  auto g = p->Slides()->Item(1)->Shapes()->Item(2);
  ASSERT_EQ(g->Type(), msoGroup);
  EXPECT_EQ(g->Name(), "Diagram 1");
  auto items = g->GroupItems();
  // Three steps, each followed by a text box at the place the drawing gives its text, and two
  // arrows between them.
  ASSERT_EQ(items->Count(), 8);
  struct Member {
    int index;
    int32_t shape;
    float left, top;
    const char* text;
  };
  // The drawing's offsets are from the frame's corner (36, 126); the text boxes are inset by
  // 40174 EMU (3.16 pt).
  const Member members[] = {{1, msoShapeRoundedRectangle, 36, 198, ""},
                            {2, msoShapeRectangle, 39.16f, 201.16f, "Order"},
                            {3, msoShapeRightArrow, 223.92f, 229.67f, ""},
                            {4, msoShapeRoundedRectangle, 270, 198, ""},
                            {5, msoShapeRectangle, 273.16f, 201.16f, "Pack"},
                            {8, msoShapeRectangle, 507.16f, 201.16f, "Ship"}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.index);
    auto s = items->Item(m.index);
    EXPECT_EQ(s->AutoShapeType(), m.shape);
    EXPECT_NEAR(s->Left(), m.left, 0.01f);
    EXPECT_NEAR(s->Top(), m.top, 0.01f);
    if (s->HasTextFrame()) {
      EXPECT_EQ(s->TextFrame()->TextRange()->Text(), m.text);
    }
  }
  EXPECT_EQ(items->Item(2)->Type(), msoTextBox);
  EXPECT_NEAR(items->Item(2)->Width(), 180 - 2 * 3.1633f, 0.01f);
  EXPECT_EQ(items->Item(1)->Fill()->ForeColor()->RGB(), RGB(79, 129, 189));
  EXPECT_FALSE(items->Item(2)->Fill()->Visible());
  EXPECT_EQ(items->Item(2)->TextFrame()->TextRange()->Font()->Color()->RGB(), RGB(255, 255, 255));
  EXPECT_TRUE(p->Notes().empty());
  p->Close();
}

TEST_F(Diagrams, ChartsDiagramsAndTableStylesWithoutReadablePartsAreNotedAndTheRestIsRead) {
  struct Case {
    const char* deck;
    const char* part;
    const char* bytes;  // empty: the part is removed
    int slide;
    const char* note;
    int shapes = 1;  // on the slide: the title, and what is still read
  };
  const Case cases[] = {
      {"diagrams.pptx", "ppt/diagrams/drawing1.xml", "", 1, "diagram not drawn: it holds no drawing of its shapes"},
      {"diagrams.pptx", "ppt/diagrams/drawing1.xml", "<dsp:drawing", 1,
       "diagram not drawn: its drawing \"ppt/diagrams/drawing1.xml\" is not readable"},
      {"charts.pptx", "ppt/charts/chart2.xml", "", 2, "chart not drawn: its part is missing"},
      {"charts.pptx", "ppt/charts/chart3.xml", "<c:chartSpace><c:chart>", 3,
       "chart not drawn: its part \"ppt/charts/chart3.xml\" is not readable"},
      {"tables.pptx", "ppt/tableStyles.xml", "<a:tblStyleLst>", 1,
       "table styles not read: the part \"ppt/tableStyles.xml\" is not readable", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.bytes);
    auto p = Open(Without(c.deck, c.part, c.bytes));
    ASSERT_GE(p->Notes().size(), 1u);
    EXPECT_EQ(p->Notes()[0].slide, c.slide);
    EXPECT_EQ(p->Notes()[0].text, c.note);
    EXPECT_EQ(p->Slides()->Item(c.slide)->Shapes()->Count(), c.shapes);
    p->Close();
  }
}

}  // namespace
