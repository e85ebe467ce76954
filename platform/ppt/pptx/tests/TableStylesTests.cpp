// Tables in their styles: the built-in ones a deck names by id, and the deck's own.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/TableStyles.h"
#include "platform/ppt/pptx/tests/EditDeck.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/tests/Support.h"

namespace {

using namespace ppt;

TEST(TableStyles, BuiltInStylesByIdInAnyLetterCase) {
  const std::string medium2 = pptx::BuiltInTableStyle("{5c22544a-7ee6-4342-b048-85bdc9fd1c3a}");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(medium2.c_str()));
  pugi::xml_node st = doc.child("a:tblStyle");
  // Header and body of the default style: accent 1 under white bold text, the body in tints
  // of it, white lines between the cells.
  EXPECT_STREQ(st.first_element_by_path("a:firstRow/a:tcStyle/a:fill/a:solidFill/a:schemeClr").attribute("val").value(),
               "accent1");
  EXPECT_STREQ(st.child("a:firstRow").child("a:tcTxStyle").attribute("b").value(), "on");
  EXPECT_STREQ(st.first_element_by_path("a:wholeTbl/a:tcStyle/a:fill/a:solidFill/a:schemeClr/a:tint")
                   .attribute("val").value(), "20000");
  EXPECT_STREQ(st.first_element_by_path("a:band1H/a:tcStyle/a:fill/a:solidFill/a:schemeClr/a:tint")
                   .attribute("val").value(), "40000");
  EXPECT_TRUE(st.first_element_by_path("a:wholeTbl/a:tcStyle/a:tcBdr/a:insideH/a:ln"));
  // The accent variants differ only in their colour.
  std::string accent4 = pptx::BuiltInTableStyle("{00A15C55-8517-42AA-B614-E9B94910E393}");
  ASSERT_FALSE(accent4.empty());
  EXPECT_NE(accent4.find("accent4"), std::string::npos);
  EXPECT_EQ(accent4.find("accent1"), std::string::npos);
  EXPECT_TRUE(pptx::BuiltInTableStyle("{00000000-0000-0000-0000-000000000000}").empty());
  EXPECT_TRUE(pptx::BuiltInTableStyle("").empty());
}

class Tables : public ppt_test::ModelTest {
 protected:
  std::shared_ptr<Presentation> Open() {
    return Application::Running()->Presentations()->Open(std::string(QUILLON_FIXTURES) + "/tables.pptx", true, false,
                                                         false);
  }
  static std::shared_ptr<Shape> CellOf(const std::shared_ptr<Shape>& table, int r, int c) {
    return table->Table()->Cell(r, c)->Shape();
  }
  static int32_t FillOf(const std::shared_ptr<Shape>& cell) { return cell->Fill()->ForeColor()->RGB(); }
  static int32_t BoldOf(const std::shared_ptr<Shape>& cell) { return cell->TextFrame()->TextRange()->Font()->Bold(); }
};

TEST_F(Tables, HeaderAndBandedRowsOfTheDefaultStyleAndRowsGrowToTheirText) {
  auto p = Open();
  auto table = p->Slides()->Item(1)->Shapes()->Item(2);
  ASSERT_TRUE(table->HasTable());
  struct Row {
    int row;
    int32_t fill;
    bool bold;
  };
  // accent1 4F81BD; tinted 40% (band 1) and 20% (the table's own fill, band 2).
  const Row rows[] = {{1, RGB(79, 129, 189), true}, {2, RGB(208, 216, 232), false}, {3, RGB(233, 237, 244), false},
                      {4, RGB(208, 216, 232), false}, {5, RGB(233, 237, 244), false}};
  for (const Row& r : rows)
    for (int c = 1; c <= 3; ++c) {
      SCOPED_TRACE("row " + std::to_string(r.row) + " column " + std::to_string(c));
      EXPECT_EQ(FillOf(CellOf(table, r.row, c)), r.fill);
      if (c < 3 || r.row < 5) {  // Sunday's last cell is empty
        EXPECT_EQ(BoldOf(CellOf(table, r.row, c)), r.bold ? msoTrue : msoFalse);
      }
    }
  EXPECT_EQ(CellOf(table, 1, 1)->TextFrame()->TextRange()->Font()->Color()->RGB(), RGB(255, 255, 255));
  // Saturday's long opening time takes two lines; the rows below move down.
  auto monday = CellOf(table, 2, 2), saturday = CellOf(table, 4, 2), sunday = CellOf(table, 5, 2);
  EXPECT_NEAR(monday->Height(), 29.2f, 0.1f);
  EXPECT_GT(saturday->Height(), monday->Height() + 15);
  EXPECT_NEAR(sunday->Top(), saturday->Top() + saturday->Height(), 0.01f);
  EXPECT_NEAR(table->Height(), sunday->Top() + sunday->Height() - table->Top(), 0.01f);
  p->Close();
}

TEST_F(Tables, TheDecksOwnStyleAndAnotherBuiltInFamily) {
  auto p = Open();
  auto own = p->Slides()->Item(2)->Shapes()->Item(2), light = p->Slides()->Item(2)->Shapes()->Item(3);
  // The header is one cell over both columns; the cell it covers is not shown.
  EXPECT_NEAR(CellOf(own, 1, 1)->Width(), 309.6f, 0.01f);
  EXPECT_FALSE(CellOf(own, 1, 2)->Visible());
  EXPECT_TRUE(CellOf(own, 2, 2)->Visible());
  EXPECT_EQ(FillOf(CellOf(own, 1, 1)), RGB(0x38, 0x57, 0x23));
  EXPECT_EQ(BoldOf(CellOf(own, 1, 1)), msoTrue);
  EXPECT_EQ(FillOf(CellOf(own, 2, 1)), RGB(0xA9, 0xD1, 0x8E));
  EXPECT_EQ(FillOf(CellOf(own, 3, 2)), RGB(0xE2, 0xF0, 0xD9));
  EXPECT_EQ(CellOf(own, 3, 2)->TextFrame()->TextRange()->Font()->Color()->RGB(), RGB(0x1E, 0x3D, 0x1E));
  // Light Style 1: no fill but the bands; the header row and first column bold.
  EXPECT_EQ(BoldOf(CellOf(light, 3, 1)), msoTrue);
  EXPECT_EQ(BoldOf(CellOf(light, 3, 2)), msoFalse);
  EXPECT_FALSE(CellOf(light, 3, 2)->Fill()->Visible());
  EXPECT_TRUE(CellOf(light, 2, 2)->Fill()->Visible());
  // The own style's grey line between the rows (y 202.4 pt), none inside a row: at two pixels a
  // point.
  render::Picture pic = render::Draw(*p->Slides()->Item(2), 1440, 1080);
  EXPECT_EQ(pic.Rgb(172, 404), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pic.Rgb(172, 420), RGB(0xE2, 0xF0, 0xD9));
  p->Close();
}

// Without a style a table has no lines but those its cells set themselves.
TEST_F(Tables, WithoutAStyleOnlyTheCellsOwnLines) {
  const std::string copy = Path("plain.pptx");
  pptx_test::EditPart(std::string(QUILLON_FIXTURES) + "/tables.pptx", copy, "ppt/slides/slide1.xml",
                      [](const std::string& xml) {
                        std::string out = xml;
                        size_t at = out.find("<a:tableStyleId>");
                        out.erase(at, out.find("</a:tableStyleId>") - at + 17);
                        at = out.find("<a:tcPr/>");  // the first cell gets a red line at its foot
                        return out.replace(at, 9, "<a:tcPr><a:lnB w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                                                  "</a:solidFill></a:lnB></a:tcPr>");
                      });
  auto p = Application::Running()->Presentations()->Open(copy, true, false, false);
  auto table = p->Slides()->Item(1)->Shapes()->Item(2);
  EXPECT_FALSE(CellOf(table, 2, 2)->Fill()->Visible());
  EXPECT_FALSE(CellOf(table, 2, 2)->Line()->Visible());
  EXPECT_EQ(BoldOf(CellOf(table, 1, 1)), msoFalse);
  // Drawn at two pixels a point: the red line under "Day" (y 155.6 pt), nothing under "Opens".
  render::Picture pic = render::Draw(*p->Slides()->Item(1), 1440, 1080);
  EXPECT_EQ(pic.Rgb(100, 311), RGB(255, 0, 0));
  EXPECT_EQ(pic.Rgb(600, 311), RGB(255, 255, 255));
  p->Close();
}

// The parts of a style in their order: the whole table, banded columns, last and first column,
// last and first row, each over the one before.
TEST_F(Tables, FirstAndLastRowsAndColumnsOverBandedColumns) {
  const std::string copy = Path("parts.pptx");
  pptx_test::EditPart(std::string(QUILLON_FIXTURES) + "/tables.pptx", copy, "ppt/slides/slide1.xml",
                      [](const std::string& xml) {
                        std::string out = xml;
                        const std::string flags = "firstRow=\"1\" bandRow=\"1\"";
                        return out.replace(out.find(flags), flags.size(),
                                           "firstRow=\"1\" lastRow=\"1\" firstCol=\"1\" lastCol=\"1\" bandCol=\"1\"");
                      });
  auto p = Application::Running()->Presentations()->Open(copy, true, false, false);
  auto table = p->Slides()->Item(1)->Shapes()->Item(2);
  const int32_t accent = RGB(79, 129, 189), band = RGB(208, 216, 232);
  const int32_t fills[5][3] = {{accent, accent, accent},  // the header row
                               {accent, band, accent},    // the first and last columns, a banded column
                               {accent, band, accent},
                               {accent, band, accent},
                               {accent, accent, accent}};  // the last row
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 3; ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      EXPECT_EQ(FillOf(CellOf(table, r, c)), fills[r - 1][c - 1]);
    }
  EXPECT_EQ(BoldOf(CellOf(table, 3, 1)), msoTrue);
  EXPECT_EQ(BoldOf(CellOf(table, 3, 2)), msoFalse);
  EXPECT_EQ(BoldOf(CellOf(table, 5, 2)), msoTrue);
  p->Close();
}

}  // namespace
