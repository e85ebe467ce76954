// Tables: their grid of columns and rows, each cell's fill, borders and text as the table style
// gives them for its place (header row, banded rows and columns, first and last column and
// row), under what the cell sets itself; rows grow to fit their text.
#include "platform/ppt/pptx/TableStyles.h"

#include <algorithm>
#include <cctype>

#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/pptx/Reader.h"
#include "platform/ppt/render/Tables.h"

namespace ppt::pptx {
namespace {

// ---- the built-in styles ---------------------------------------------------------------------

enum class Family { NoGrid, TableGrid, Themed1, Themed2, Light1, Light2, Light3, Medium1, Medium2, Medium3, Medium4,
                    Dark1, Dark2 };

// One built-in style. Its id is written in upper case because BuiltInTableStyle compares
// upper-cased ids against it. The family and accent are what StyleXml builds the XML from.
struct BuiltIn {
  const char* id;
  Family family;
  int accent;  // 0: the text colour (dk1), 1-6: accentN
};

// Every family but the two without colour has a plain member and one for each accent.
const BuiltIn kBuiltIns[] = {
    {"{2D5ABB26-0587-4C30-8999-92F81FD0307C}", Family::NoGrid, 0},
    {"{5940675A-B579-460E-94D1-54222C63F5DA}", Family::TableGrid, 0},
    {"{3C2FFA5D-87B4-456A-9821-1D502468CF0F}", Family::Themed1, 1},
    {"{284E427A-3D55-4303-BF80-6455036E1DE7}", Family::Themed1, 2},
    {"{69C7853C-536D-4A76-A0AE-DD22124D55A5}", Family::Themed1, 3},
    {"{775DCB02-9BB8-47FD-8907-85C794F793BA}", Family::Themed1, 4},
    {"{35758FB7-9AC5-4552-8A53-C91805E547FA}", Family::Themed1, 5},
    {"{08FB837D-C827-4EFA-A057-4D05807E0F7C}", Family::Themed1, 6},
    {"{D113A9D2-9D6B-4929-AA2D-F23B5EE8CBE7}", Family::Themed2, 1},
    {"{18603FDC-E32A-4AB5-989C-0864C3EAD2B8}", Family::Themed2, 2},
    {"{306799F8-075E-4A3A-A7F6-7FBC6576F1A4}", Family::Themed2, 3},
    {"{E269D01E-BC32-4049-B463-5C60D7B0CCD2}", Family::Themed2, 4},
    {"{327F97BB-C833-4FB7-BDE5-3F7075034690}", Family::Themed2, 5},
    {"{638B1855-1B75-4FBE-930C-398BA8C253C6}", Family::Themed2, 6},
    {"{9D7B26C5-4107-4FEC-AEDC-1716B250EE53}", Family::Light1, 0},
    {"{3B4B98B0-60AC-42C2-AFA5-B58CD77FA1E5}", Family::Light1, 1},
    {"{0E3FDE45-AF77-4B5C-9715-49D594BDF05E}", Family::Light1, 2},
    {"{C083E6E3-FA7D-4D7B-A595-EF9225AFEA82}", Family::Light1, 3},
    {"{D27102A9-8310-4765-A935-A1911B00CA55}", Family::Light1, 4},
    {"{5FD0F851-EC5A-4D38-B0AD-8093EC10F338}", Family::Light1, 5},
    {"{68D230F3-CF80-4859-8CE7-A43EE81993B5}", Family::Light1, 6},
    {"{7E9639D4-E3E2-4D34-9284-5A2195B3D0D7}", Family::Light2, 0},
    {"{69012ECD-51FC-41F1-AA8D-1B2483CD663E}", Family::Light2, 1},
    {"{72833802-FEF1-4C79-8D5D-14CF1EAF98D9}", Family::Light2, 2},
    {"{F2DE63D5-997A-4646-A377-4702673A728D}", Family::Light2, 3},
    {"{17292A2E-F333-43FB-9621-5CBBE7FDCDCB}", Family::Light2, 4},
    {"{5A111915-BE36-4E01-A7E5-04B1672EAD9A}", Family::Light2, 5},
    {"{912C8C85-51F0-491E-9774-3900AFEF0FD7}", Family::Light2, 6},
    {"{616DA210-FB5B-4158-B5E0-FEB733F419BA}", Family::Light3, 0},
    {"{BC89EF96-8CEA-46FF-86C4-4CE0E7609802}", Family::Light3, 1},
    {"{5DA37D80-6434-44C3-9E56-CA3B26D90DD4}", Family::Light3, 2},
    {"{8799B23B-EC83-4686-B30A-512413B5E67A}", Family::Light3, 3},
    {"{ED083AE6-46FA-4A59-8FB0-9F97EB10719F}", Family::Light3, 4},
    {"{BDBED569-4797-4DF1-A0F4-6AAB3CD982D8}", Family::Light3, 5},
    {"{E8B1032C-EA38-4F05-BA0D-38AFFFC7BED3}", Family::Light3, 6},
    {"{793D81CF-94F2-401A-BA57-92F5A7B2D0C5}", Family::Medium1, 0},
    {"{B301B821-A1FF-4177-AEE7-76D212191A09}", Family::Medium1, 1},
    {"{9DCAF9ED-07DC-4A11-8D7F-57B35C25682E}", Family::Medium1, 2},
    {"{1FECB4D8-DB02-4DC6-A0A2-4F2EBAE1DC90}", Family::Medium1, 3},
    {"{1E171933-4619-4E11-9A3F-F7608DF75F80}", Family::Medium1, 4},
    {"{FABFCF23-3B69-468F-B69F-88F6DE6A72F2}", Family::Medium1, 5},
    {"{10A1B5D5-9B99-4C35-A422-299274C87663}", Family::Medium1, 6},
    {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", Family::Medium2, 0},
    {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", Family::Medium2, 1},
    {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE8}", Family::Medium2, 2},
    {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", Family::Medium2, 3},
    {"{00A15C55-8517-42AA-B614-E9B94910E393}", Family::Medium2, 4},
    {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", Family::Medium2, 5},
    {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", Family::Medium2, 6},
    {"{8EC20E35-A176-4012-BC5E-935CFFF8708E}", Family::Medium3, 0},
    {"{6E25E649-3F16-4E02-A733-19D2CDBF48F0}", Family::Medium3, 1},
    {"{85BE263C-DBD7-4A20-BB59-AAB30ACAA65A}", Family::Medium3, 2},
    {"{EB344D84-9AFB-497E-A393-DC336BA19D2E}", Family::Medium3, 3},
    {"{EB9631B5-78F2-41C9-869B-9F39066F8104}", Family::Medium3, 4},
    {"{74C1A8A3-306A-4EB7-A6B1-4F7E0EB9C5D6}", Family::Medium3, 5},
    {"{2A488322-F2BA-4B5B-9748-0D474271808F}", Family::Medium3, 6},
    {"{D7AC3CCA-C797-4891-BE02-D94E43425B78}", Family::Medium4, 0},
    {"{69CF1AB2-1976-4502-BF36-3FF5EA218861}", Family::Medium4, 1},
    {"{8A107856-5554-42FB-B03E-39F5DBC370BA}", Family::Medium4, 2},
    {"{0505E3EF-67EA-436B-97B2-0124C06EBD24}", Family::Medium4, 3},
    {"{C4B1156A-380E-4F78-BDF5-A606A8083BF9}", Family::Medium4, 4},
    {"{22838BEF-8BB2-4498-84A7-C5851F593DF1}", Family::Medium4, 5},
    {"{16D9F66E-5EB9-4882-86FB-DCBF35E3C3E4}", Family::Medium4, 6},
    {"{E8034E78-7F5D-4C2E-B375-FC64B27BC917}", Family::Dark1, 0},
    {"{125E5076-3810-47DD-B79F-674D7AD40C01}", Family::Dark1, 1},
    {"{37CE84F3-28C3-443E-9E96-99CF82512B78}", Family::Dark1, 2},
    {"{D03447BB-5D67-496B-8E87-E561075AD55C}", Family::Dark1, 3},
    {"{E929F9F4-4A8F-4326-A1B4-22849713DDAB}", Family::Dark1, 4},
    {"{8FD4443E-F989-4FC4-A0C8-D5A2AF1F390B}", Family::Dark1, 5},
    {"{AF606853-7671-496A-8E4F-DF71F8EC918B}", Family::Dark1, 6},
    {"{5202B0CA-FC54-4496-8BCA-5EF66A818D29}", Family::Dark2, 0},
    {"{0660B408-B3CF-4A94-85FC-2B1E0A45F4A2}", Family::Dark2, 1},
    {"{91EBBBCC-DAD2-459C-BE2E-F6DE35CF9A28}", Family::Dark2, 3},
    {"{46F890A9-2807-4EBB-B81D-B2AA78EC7F39}", Family::Dark2, 5},
};

// Pieces of the style's XML.
std::string Clr(const std::string& name, const std::string& change = "") {
  // A scheme colour, with colour changes placed inside it; for example, Clr("accent1", Tint(40))
  // gives <a:schemeClr val="accent1"><a:tint val="40000"/></a:schemeClr>.
  return "<a:schemeClr val=\"" + name + "\">" + change + "</a:schemeClr>";
}
// DrawingML writes percentages in thousandths, so Tint(20) writes val="20000"; Shade below does
// the same.
std::string Tint(int percent) { return "<a:tint val=\"" + std::to_string(percent * 1000) + "\"/>"; }
std::string Shade(int percent) { return "<a:shade val=\"" + std::to_string(percent * 1000) + "\"/>"; }
// A solid fill in the a:fill form that Table's apply looks for in a:tcStyle before it tries an
// a:fillRef.
std::string Fill(const std::string& clr) { return "<a:fill><a:solidFill>" + clr + "</a:solidFill></a:fill>"; }
// Width is in EMU, at 12700 per point, so the default is a 1pt line; 25400 gives 2pt and 38100
// gives 3pt.
std::string Ln(const std::string& clr, int emu = 12700) {
  return "<a:ln w=\"" + std::to_string(emu) + "\" cmpd=\"sng\"><a:solidFill>" + clr + "</a:solidFill></a:ln>";
}
// Borders on the sides named ("left right top bottom insideH insideV").
std::string Borders(const std::string& sides, const std::string& ln) {
  // Each space-separated name becomes one side element holding the same line, so "top bottom"
  // writes a:top and then a:bottom.
  std::string out = "<a:tcBdr>";
  size_t at = 0;
  while (at < sides.size()) {
    size_t end = sides.find(' ', at);
    // The last name has no space after it and ends at the string's end; `at` then passes the size,
    // which stops the loop.
    if (end == std::string::npos) end = sides.size();
    std::string side = sides.substr(at, end - at);
    out += "<a:" + side + ">" + ln + "</a:" + side + ">";
    at = end + 1;
  }
  return out + "</a:tcBdr>";
}
// The text colour follows the a:fontRef as a direct child of a:tcTxStyle. Table's apply takes that
// colour first and falls back to the fontRef's black only when the first gives none.
std::string Text(const std::string& clr, bool bold) {
  return std::string("<a:tcTxStyle") + (bold ? " b=\"on\"" : "") +
         "><a:fontRef idx=\"minor\"><a:prstClr val=\"black\"/></a:fontRef>" + clr + "</a:tcTxStyle>";
}
// An empty `borders` writes an empty a:tcBdr, an empty `text` writes no a:tcTxStyle and an empty
// `fill` writes no fill. Applied to a cell, such a part leaves that aspect as the earlier parts
// set it.
std::string Part(const std::string& name, const std::string& text, const std::string& borders,
                 const std::string& fill) {
  return "<a:" + name + ">" + text + "<a:tcStyle>" + (borders.empty() ? "<a:tcBdr/>" : borders) + fill +
         "</a:tcStyle></a:" + name + ">";
}

// The outer sides and both inside lines, so every cell edge in the region gets the line.
const char* const kAll = "left right top bottom insideH insideV";

std::string StyleXml(const BuiltIn& b) {
  // `c` is the family's colour: accentN for an accented member, or dk1 for the plain one. For
  // example, {Medium1, 3} draws borders and the header fill in accent3 and odd bands in accent3 at
  // 20% tint.
  const std::string c = b.accent ? "accent" + std::to_string(b.accent) : "dk1";
  const std::string dk = Clr("dk1"), lt = Clr("lt1"), col = Clr(c);
  std::string p;
  // The first and last rows and columns share one fill and bold text colour. Only the rows get a
  // border: below the first row and above the last. An empty `under` leaves them none, and an
  // empty `fill` keeps the whole table's fill.
  auto header = [&](const std::string& fill, const std::string& text, const std::string& under) {
    p += Part("firstRow", Text(text, true), under.empty() ? "" : Borders("bottom", under), fill);
    p += Part("lastRow", Text(text, true), under.empty() ? "" : Borders("top", under), fill);
    p += Part("firstCol", Text(text, true), "", fill);
    p += Part("lastCol", Text(text, true), "", fill);
  };
  switch (b.family) {
    case Family::NoGrid:
      // No borders and no fill, so cells show only what they set themselves.
      p += Part("wholeTbl", Text(dk, false), "", "<a:fill><a:noFill/></a:fill>");
      break;
    case Family::TableGrid:
      // tx1 goes through the master's colour map rather than naming dk1 directly.
      p += Part("wholeTbl", Text(dk, false), Borders(kAll, Ln(Clr("tx1"))), "<a:fill><a:noFill/></a:fill>");
      break;
    case Family::Themed1:
      p += Part("wholeTbl", Text(dk, false), Borders(kAll, Ln(col)), "<a:fill><a:noFill/></a:fill>");
      // Only band1H and band1V are written. Table's apply finds no band2 part and returns, so even
      // bands keep the wholeTbl look.
      p += Part("band1H", "", "", Fill(Clr(c, Tint(40))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(40))));
      header(Fill(col), lt, Ln(lt, 38100));
      break;
    case Family::Themed2:
      p += Part("wholeTbl", Text(lt, false), Borders(kAll, Ln(Clr("lt1", Tint(50)))), Fill(col));
      p += Part("band1H", "", "", Fill(Clr(c, Shade(85))));
      p += Part("band1V", "", "", Fill(Clr(c, Shade(85))));
      // No header fill, so header cells keep the accent fill of wholeTbl and differ only by bold
      // text and the 2pt line.
      header("", lt, Ln(lt, 25400));
      break;
    case Family::Light1:
      p += Part("wholeTbl", Text(Clr("tx1"), false), Borders("top bottom", Ln(col)), "<a:fill><a:noFill/></a:fill>");
      p += Part("band1H", "", "", Fill(Clr(c, Tint(20))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(20))));
      header("", Clr("tx1"), Ln(col));
      break;
    case Family::Light2:
      p += Part("wholeTbl", Text(Clr("tx1"), false), Borders("left right top bottom", Ln(col)),
                "<a:fill><a:noFill/></a:fill>");
      // Light2's bands carry only borders: each banded row gets lines above and below it, and each
      // banded column gets lines at its sides.
      p += Part("band1H", "", Borders("top bottom", Ln(col)), "");
      p += Part("band1V", "", Borders("left right", Ln(col)), "");
      header(Fill(col), Clr("bg1"), "");
      break;
    case Family::Light3:
      p += Part("wholeTbl", Text(Clr("tx1"), false), Borders(kAll, Ln(col)), "<a:fill><a:noFill/></a:fill>");
      p += Part("band1H", "", "", Fill(Clr(c, Tint(20))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(20))));
      header("", col, Ln(col, 25400));
      break;
    case Family::Medium1:
      p += Part("wholeTbl", Text(dk, false), Borders("left right top bottom insideH", Ln(col)), Fill(lt));
      p += Part("band1H", "", "", Fill(Clr(c, Tint(20))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(20))));
      header(Fill(col), lt, Ln(col, 38100));
      break;
    case Family::Medium2:
      // Medium2 writes band2H and band2V as empty parts, which change nothing in a cell.
      p += Part("wholeTbl", Text(dk, false), Borders(kAll, Ln(lt)), Fill(Clr(c, Tint(20))));
      p += Part("band1H", "", "", Fill(Clr(c, Tint(40))));
      p += Part("band2H", "", "", "");
      p += Part("band1V", "", "", Fill(Clr(c, Tint(40))));
      p += Part("band2V", "", "", "");
      // These parts come in a different order from header(). That has no effect, because Table
      // looks each part up by name and applies them in its own fixed order.
      p += Part("lastCol", Text(lt, true), "", Fill(col));
      p += Part("firstCol", Text(lt, true), "", Fill(col));
      p += Part("lastRow", Text(lt, true), Borders("top", Ln(lt, 38100)), Fill(col));
      p += Part("firstRow", Text(lt, true), Borders("bottom", Ln(lt, 38100)), Fill(col));
      break;
    case Family::Medium3:
      // Medium3's bands and borders use dk1 whatever the accent; only the header takes the accent.
      p += Part("wholeTbl", Text(dk, false), Borders("top bottom", Ln(dk, 25400)), Fill(lt));
      p += Part("band1H", "", "", Fill(Clr("dk1", Tint(20))));
      p += Part("band1V", "", "", Fill(Clr("dk1", Tint(20))));
      header(Fill(col), lt, Ln(dk, 38100));
      break;
    case Family::Medium4:
      p += Part("wholeTbl", Text(dk, false), Borders(kAll, Ln(col)), Fill(Clr(c, Tint(20))));
      p += Part("band1H", "", "", Fill(Clr(c, Tint(40))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(40))));
      header(Fill(Clr(c, Tint(20))), col, Ln(col, 25400));
      break;
    case Family::Dark1:
      // The plain member uses tints of dk1, and the accented ones use shades of their accent, for
      // both the table and its bands.
      p += Part("wholeTbl", Text(lt, false), "", Fill(b.accent ? Clr(c, Shade(50)) : Clr("dk1", Tint(80))));
      p += Part("band1H", "", "", Fill(b.accent ? Clr(c, Shade(40)) : Clr("dk1", Tint(60))));
      p += Part("band1V", "", "", Fill(b.accent ? Clr(c, Shade(40)) : Clr("dk1", Tint(60))));
      header(Fill(dk), lt, Ln(lt, 38100));
      break;
    case Family::Dark2: {
      // Dark2 lists only accents 0, 1, 3 and 5, so the header's accentN+1 is at most accent6; the
      // plain member uses dk1.
      const std::string next = b.accent ? Clr("accent" + std::to_string(b.accent + 1)) : dk;
      p += Part("wholeTbl", Text(dk, false), "", Fill(Clr(c, Tint(20))));
      p += Part("band1H", "", "", Fill(Clr(c, Tint(40))));
      p += Part("band1V", "", "", Fill(Clr(c, Tint(40))));
      header(Fill(next), lt, "");
      break;
    }
  }
  // The a: namespace is declared on the root so the string parses as a document of its own, with
  // styleId set to the looked-up id.
  return std::string("<a:tblStyle xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" styleId=\"") +
         b.id + "\">" + p + "</a:tblStyle>";
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps std::toupper from seeing a negative value for bytes above 127,
  // which is undefined.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

std::string BuiltInTableStyle(const std::string& id) {
  // Matching is case-insensitive: a lower-case "{5c22544a-...}" is upper-cased and then equals the
  // listed id.
  const std::string want = Upper(id);
  for (const BuiltIn& b : kBuiltIns)
    if (want == b.id) return StyleXml(b);
  return {};
}

// ---- tables ----------------------------------------------------------------------------------

namespace {

// One part of a table style as it applies to a cell.
struct CellLook {
  // Unset until a part gives a fill, so a cell that no part fills gets its fill only from its own
  // properties.
  std::optional<detail::FillData> fill;
  render::CellBorders borders;
  // Set once any side comes from a part or from the cell itself; only then does the cell get a
  // CellBorders object.
  bool hasBorders = false;
  RunStyle text;
};

}  // namespace

// The table style a table names: the deck's own, else the built-in one of that id.
xml_node Reader::TableStyle(const std::string& id) {
  // A table without a style id gets no style, and Table then skips every style part.
  if (id.empty()) return {};
  // The deck's table styles are read only once. If the package has no such part, or the part
  // cannot be read, tableStyles_ stays the empty document created next, so the read is not tried
  // again.
  if (!tableStyles_) {
    tableStyles_ = std::make_shared<pugi::xml_document>();
    std::string presPart = "ppt/presentation.xml";
    // The package root's officeDocument relationship names the presentation part; if there is
    // none, the usual path is assumed.
    for (auto& [rid, rel] : pkg_.Rels(""))
      if (rel.type == "officeDocument") presPart = rel.target;
    for (auto& [rid, rel] : pkg_.Rels(presPart)) {
      // External targets and targets absent from the package are skipped.
      if (rel.type != "tableStyles" || rel.external || !pkg_.Has(rel.target)) continue;
      try {
        tableStyles_ = pkg_.Xml(rel.target);
      } catch (const std::runtime_error&) {  // the tables keep the built-in styles
        Note("table styles not read: the part \"" + rel.target + "\" is not readable");
      }
    }
  }
  // The deck's own styles are searched first, ignoring case, so a deck that holds a style under a
  // built-in id uses its own version.
  for (auto st : tableStyles_->child("a:tblStyleLst").children("a:tblStyle"))
    if (Upper(st.attribute("styleId").as_string()) == Upper(id)) return st;
  std::string xml = BuiltInTableStyle(id);
  if (xml.empty()) return {};
  // The returned node points into this document, so it is kept per upper-cased id for as long as
  // the reader lives, and each built-in is parsed only once.
  auto& doc = builtInStyles_[Upper(id)];
  if (!doc) {
    doc = std::make_shared<pugi::xml_document>();
    doc->load_string(xml.c_str());
  }
  return doc->child("a:tblStyle");
}

std::shared_ptr<ppt::Shape> Reader::Table(const Sheet& sheet, xml_node tbl, Shapes& shapes, float l, float t, float w,
                                          float h) {
  // Builds the table shape from a:tbl. The rows and grid columns fix its size; each cell takes the
  // style parts for its place, then its own fill, borders, text and margins. Rows grow to fit
  // single-row cells' text, and finally every cell is placed.
  std::vector<xml_node> rows;
  for (auto r : tbl.children("a:tr")) rows.push_back(r);
  std::vector<float> widths;
  // Negative grid widths count as zero.
  for (auto c : tbl.child("a:tblGrid").children("a:gridCol")) widths.push_back(std::max(0.0f, Pt(c.attribute("w"))));
  const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(widths.size());
  // An empty grid, or one with more than 75 rows or columns, gives no shape.
  if (nr == 0 || nc == 0 || nr > 75 || nc > 75) return nullptr;
  auto s = shapes.AddTable(nr, nc, l, t, w, h);
  auto table = s->Table();

  xml_node pr = tbl.child("a:tblPr");
  // A flag the table properties omit counts as off.
  auto flag = [&](const char* name) { return pr.attribute(name).as_bool(false); };
  const bool firstRow = flag("firstRow"), lastRow = flag("lastRow"), firstCol = flag("firstCol"),
             lastCol = flag("lastCol"), bandRow = flag("bandRow"), bandCol = flag("bandCol");
  xml_node style = TableStyle(pr.child_value("a:tableStyleId"));

  // A style part laid over a cell (rows r..rEnd, columns c..cEnd when merged): its fill, its
  // text, and the borders of the part's region (rows r0..r1, columns c0..c1) that fall on the
  // cell's sides.
  int rEnd = 0, cEnd = 0;
  // The lambda reads rEnd and cEnd, which the cell loop sets before applying any part to a cell.
  // Each part's fill starts from the fill set so far, and its text settings overwrite earlier
  // ones, so later parts win.
  auto apply = [&](const char* partName, int r, int c, int r0, int r1, int c0, int c1, CellLook& look) {
    xml_node part = style.child((std::string("a:") + partName).c_str());
    if (!part) return;
    xml_node tcStyle = part.child("a:tcStyle");
    detail::FillData f = look.fill.value_or(detail::FillData{});
    if (xml_node fill = tcStyle.child("a:fill"); fill && ReadFill(fill, sheet.part, f)) {
      look.fill = f;
    } else if (xml_node ref = tcStyle.child("a:fillRef"); ref && StyleFill(ref.attribute("idx").as_int(), pal_.Color(ref), f)) {
      look.fill = f;
    }
    // Sides are in the order left, top, right, bottom, matching lnL, lnT, lnR, lnB below. A side
    // on the region's edge takes the outer border, and any other side takes the inside one. In
    // wholeTbl over 4 columns, a cell in column 2 gets insideV on both sides, while column 3 gets
    // a:right.
    const char* names[4] = {c == c0 ? "a:left" : "a:insideV", r == r0 ? "a:top" : "a:insideH",
                            cEnd >= c1 ? "a:right" : "a:insideV", rEnd >= r1 ? "a:bottom" : "a:insideH"};
    for (size_t i = 0; i < 4; ++i) {
      xml_node side = tcStyle.child("a:tcBdr").child(names[i]);
      if (!side) continue;
      detail::LineData line;
      if (xml_node ln = side.child("a:ln")) ReadLine(ln, line);
      else if (xml_node ref = side.child("a:lnRef")) line.foreColor = pal_.Color(ref).value_or(line.foreColor);
      look.borders.sides[i] = line;
      look.hasBorders = true;
    }
    xml_node tx = part.child("a:tcTxStyle");
    if (!tx) return;
    // Only "on" sets bold; any other value written there turns it off.
    if (tx.attribute("b")) look.text.bold = std::string(tx.attribute("b").as_string()) == "on";
    if (tx.attribute("i")) look.text.italic = std::string(tx.attribute("i").as_string()) == "on";
    if (auto clr = pal_.Color(tx)) look.text.color = *clr;
    else if (auto fc = pal_.Color(tx.child("a:fontRef"))) look.text.color = *fc;
    // idx "major" takes the theme's major Latin font, and any other value takes the minor one.
    if (xml_node font = tx.child("a:fontRef"); font.attribute("idx"))
      look.text.font = std::string(font.attribute("idx").as_string()) == "major" ? theme_.majorFont : theme_.minorFont;
  };

  // Columns at their widths, scaled to the frame's; the cells read with the style's look.
  float total = 0;
  for (float cw : widths) total += cw;
  // Columns are scaled so the grid fills the frame's width. For example, a 200pt + 200pt grid in a
  // 300pt frame gives kx 0.75 and two 150pt columns; an all-zero grid is left unscaled.
  const float kx = total > 0 ? w / total : 1;
  std::vector<float> heights;
  // The heights start from each row's h, then only grow.
  for (int r = 0; r < nr; ++r) heights.push_back(std::max(0.0f, Pt(rows[static_cast<size_t>(r)].attribute("h"))));
  // How far each cell reaches (merged cells over several columns or rows); a cell that a merge
  // covers is not shown.
  std::vector<std::vector<std::pair<int, int>>> span(static_cast<size_t>(nr),
                                                     std::vector<std::pair<int, int>>(static_cast<size_t>(nc), {1, 1}));
  // The scaled width of n columns starting at column c; callers keep c + n within the grid.
  auto columnsWidth = [&](int c, int n) {
    float sum = 0;
    for (int k = c; k < c + n; ++k) sum += widths[static_cast<size_t>(k)] * kx;
    return sum;
  };
  for (int r = 0; r < nr; ++r) {
    int c = 0;
    // `band` counts rows from the first one below the header. With firstRow set, row 1 is band 0
    // (band1H) and row 2 is band 1 (band2H); bandC0 does the same for columns past the first
    // column.
    const int band = r - (firstRow ? 1 : 0), bandC0 = firstCol ? 1 : 0;
    for (auto tc : rows[static_cast<size_t>(r)].children("a:tc")) {
      // Cells beyond the grid's columns are ignored.
      if (c >= nc) break;
      auto cell = table->Cell(r + 1, c + 1)->Shape();
      auto& cd = cell->data();
      // A cell covered by a merge is hidden but keeps its {1,1} span and still takes up its grid
      // column, so the next a:tc lands in the right place.
      if (tc.attribute("hMerge").as_bool() || tc.attribute("vMerge").as_bool()) {
        cd.visible = false;
        ++c;
        continue;
      }
      // Spans are clamped to the grid: gridSpan 5 at column 3 of 5 gives 2 columns.
      const int cols = std::clamp(tc.attribute("gridSpan").as_int(1), 1, nc - c);
      const int rowsSpanned = std::clamp(tc.attribute("rowSpan").as_int(1), 1, nr - r);
      span[static_cast<size_t>(r)][static_cast<size_t>(c)] = {rowsSpanned, cols};
      rEnd = r + rowsSpanned - 1;
      cEnd = c + cols - 1;
      CellLook look;
      if (style) {
        const int last = nr - 1, lastC = nc - 1;
        // Parts are applied from widest to narrowest: table, bands, last then first column, last
        // then first row, then the corners. So the header row's look wins over a banded column's
        // look in the same cell.
        apply("wholeTbl", r, c, 0, last, 0, lastC, look);
        if (bandCol && c - bandC0 >= 0)
          apply((c - bandC0) % 2 == 0 ? "band1V" : "band2V", r, c, 0, last, c, c, look);
        if (bandRow && band >= 0) apply(band % 2 == 0 ? "band1H" : "band2H", r, c, r, r, 0, lastC, look);
        // A merged cell counts as being in the last column or row when its span reaches it.
        if (lastCol && cEnd == lastC) apply("lastCol", r, c, 0, last, c, cEnd, look);
        if (firstCol && c == 0) apply("firstCol", r, c, 0, last, c, c, look);
        if (lastRow && rEnd == last) apply("lastRow", r, c, r, rEnd, 0, lastC, look);
        if (firstRow && r == 0) apply("firstRow", r, c, r, r, 0, lastC, look);
        if (firstRow && firstCol && r == 0 && c == 0) apply("nwCell", r, c, r, r, c, c, look);
        if (firstRow && lastCol && r == 0 && cEnd == lastC) apply("neCell", r, c, r, r, c, cEnd, look);
        if (lastRow && firstCol && rEnd == last && c == 0) apply("swCell", r, c, r, rEnd, c, c, look);
        if (lastRow && lastCol && rEnd == last && cEnd == lastC) apply("seCell", r, c, r, rEnd, c, cEnd, look);
      }
      xml_node tcPr = tc.child("a:tcPr");
      if (look.fill) cd.fill = *look.fill;
      // The cell's own fill is read over the style's.
      ReadFill(tcPr, sheet.part, cd.fill);
      // The cell's own borders over the style's.
      const char* own[4] = {"a:lnL", "a:lnT", "a:lnR", "a:lnB"};
      for (size_t i = 0; i < 4; ++i)
        if (xml_node ln = tcPr.child(own[i])) {
          // The cell's line starts from the style's line for that side, so anything the cell's
          // line leaves unset keeps the style's value.
          detail::LineData line = look.borders.sides[i].value_or(detail::LineData{});
          ReadLine(ln, line);
          look.borders.sides[i] = line;
          look.hasBorders = true;
        }
      // A cell's lines are its borders, from its style or its own; without them it has none.
      cd.line.visible = false;
      if (look.hasBorders) cd.borders = std::make_shared<render::CellBorders>(look.borders);
      // The style part's text settings are the base run style that the cell's own text properties
      // go over.
      if (tc.child("a:txBody")) ReadText(tc.child("a:txBody"), sheet.part, nullptr, look.text, cd.text);
      // When the cell sets no margins, they are 7.2pt left and right and 3.6pt top and bottom.
      cd.text.marginLeft = Pt(tcPr.attribute("marL"), 7.2f);
      cd.text.marginRight = Pt(tcPr.attribute("marR"), 7.2f);
      cd.text.marginTop = Pt(tcPr.attribute("marT"), 3.6f);
      cd.text.marginBottom = Pt(tcPr.attribute("marB"), 3.6f);
      std::string anchor = tcPr.attribute("anchor").as_string("t");
      // Any anchor other than "ctr" or "b" places the text at the top.
      cd.text.verticalAnchor = anchor == "ctr" ? msoAnchorMiddle : anchor == "b" ? msoAnchorBottom : msoAnchorTop;
      // The row grows to hold the cell's text at the column's width (cells over several rows
      // are left out).
      cd.width = columnsWidth(c, cols);
      // Cells that span several rows, and empty cells, leave the row's height as it is.
      if (!cd.text.body.chars.empty() && rowsSpanned == 1) {
        auto lay = layout::LayoutOf(*cell);
        heights[static_cast<size_t>(r)] = std::max(heights[static_cast<size_t>(r)],
                                                   lay->textHeight + cd.text.marginTop + cd.text.marginBottom);
      }
      ++c;
    }
  }
  // The cells in place: columns left to right, rows top to bottom at their heights.
  float y = t;
  for (int r = 0; r < nr; ++r) {
    float x = l;
    for (int c = 0; c < nc; ++c) {
      auto& cd = table->Cell(r + 1, c + 1)->Shape()->data();
      cd.left = x;
      cd.top = y;
      auto [down, across] = span[static_cast<size_t>(r)][static_cast<size_t>(c)];
      cd.width = columnsWidth(c, across);
      cd.height = 0;
      // A merged cell is as tall as the final heights of all the rows it spans, including any
      // growth they got.
      for (int k = r; k < r + down; ++k) cd.height += heights[static_cast<size_t>(k)];
      // x advances by each grid column, hidden or not, so every cell starts at its own column even
      // after a merged cell.
      x += widths[static_cast<size_t>(c)] * kx;
    }
    y += heights[static_cast<size_t>(r)];
  }
  // The frame's height becomes the sum of the row heights; if every row is zero high, the given
  // height is kept.
  s->data().height = y > t ? y - t : h;
  return s;
}

}  // namespace ppt::pptx
