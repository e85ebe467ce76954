// Diagrams drawn from their drawing parts; charts and diagrams whose parts are missing.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "platform/ppt/Ppt.h"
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
    std::filesystem::copy_file(std::string(QUILLON_FIXTURES) + "/" + deck, path);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), 0, &err);
    EXPECT_NE(z, nullptr);
    zip_int64_t i = zip_name_locate(z, part.c_str(), 0);
    EXPECT_GE(i, 0) << part;
    if (bytes.empty()) {
      zip_delete(z, static_cast<zip_uint64_t>(i));
    } else {
      zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
      EXPECT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(i), src, 0), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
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
  ASSERT_EQ(items->Count(), 5);  // three steps and two arrows between them
  struct Member {
    int index;
    int32_t shape;
    float left, top;
    const char* text;
  };
  // The drawing's offsets are from the frame's corner (36, 126).
  const Member members[] = {{1, msoShapeRoundedRectangle, 36, 198, "Order"},
                            {2, msoShapeRightArrow, 223.92f, 229.67f, ""},
                            {3, msoShapeRoundedRectangle, 270, 198, "Pack"},
                            {5, msoShapeRoundedRectangle, 504, 198, "Ship"}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.index);
    auto s = items->Item(m.index);
    EXPECT_EQ(s->AutoShapeType(), m.shape);
    EXPECT_NEAR(s->Left(), m.left, 0.01f);
    EXPECT_NEAR(s->Top(), m.top, 0.01f);
    EXPECT_EQ(s->TextFrame()->TextRange()->Text(), m.text);
  }
  EXPECT_EQ(items->Item(1)->Fill()->ForeColor()->RGB(), RGB(79, 129, 189));
  EXPECT_EQ(items->Item(1)->TextFrame()->TextRange()->Font()->Color()->RGB(), RGB(255, 255, 255));
  EXPECT_TRUE(p->Notes().empty());
  p->Close();
}

TEST_F(Diagrams, ChartsAndDiagramsWithoutReadablePartsAreNotedAndTheRestIsRead) {
  struct Case {
    const char* deck;
    const char* part;
    const char* bytes;  // empty: the part is removed
    int slide;
    const char* note;
  };
  const Case cases[] = {
      {"diagrams.pptx", "ppt/diagrams/drawing1.xml", "", 1, "diagram not drawn: it holds no drawing of its shapes"},
      {"diagrams.pptx", "ppt/diagrams/drawing1.xml", "<dsp:drawing", 1,
       "diagram not drawn: its drawing \"ppt/diagrams/drawing1.xml\" is not readable"},
      {"charts.pptx", "ppt/charts/chart2.xml", "", 2, "chart not drawn: its part is missing"},
      {"charts.pptx", "ppt/charts/chart3.xml", "<c:chartSpace><c:chart>", 3,
       "chart not drawn: its part \"ppt/charts/chart3.xml\" is not readable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.bytes);
    auto p = Open(Without(c.deck, c.part, c.bytes));
    ASSERT_GE(p->Notes().size(), 1u);
    EXPECT_EQ(p->Notes()[0].slide, c.slide);
    EXPECT_EQ(p->Notes()[0].text, c.note);
    EXPECT_EQ(p->Slides()->Item(c.slide)->Shapes()->Count(), 1);  // the title is still there
    p->Close();
  }
}

}  // namespace
