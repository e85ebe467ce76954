// Diagrams: the shapes of a diagram as laid out in the drawing part stored beside its data,
// read as ordinary shapes in a group over the diagram's frame.
#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {
namespace {

// The drawing's elements under the names of a slide's shape tree (dsp:sp -> p:sp ...), walked
// without recursion however deep they nest.
void Rename(xml_node n) {
  struct Walker : pugi::xml_tree_walker {
    bool for_each(xml_node& e) override {
      std::string name = e.name();
      if (e.type() == pugi::node_element && name.rfind("dsp:", 0) == 0) e.set_name(("p:" + name.substr(4)).c_str());
      return true;
    }
  } walker;
  n.traverse(walker);
  std::string name = n.name();
  if (name.rfind("dsp:", 0) == 0) n.set_name(("p:" + name.substr(4)).c_str());
}

bool SameBox(xml_node a, xml_node b) {
  auto v = [](xml_node x, const char* child, const char* attr) { return x.child(child).attribute(attr).as_llong(); };
  return v(a, "a:off", "x") == v(b, "a:off", "x") && v(a, "a:off", "y") == v(b, "a:off", "y") &&
         v(a, "a:ext", "cx") == v(b, "a:ext", "cx") && v(a, "a:ext", "cy") == v(b, "a:ext", "cy") &&
         a.attribute("rot").as_llong() == b.attribute("rot").as_llong();
}

// A shape whose text the drawing places in a box of its own (p:txXfrm: beside the shape, or
// inside it and unturned) becomes the shape without its text and, after it, a text box at that
// place holding the text in the shape's text colour.
void TextApart(xml_node tree, int depth = 0) {
  if (depth > kMaxNesting) return;  // the shapes' reading refuses such a tree
  for (xml_node sp = tree.child("p:sp"); sp; sp = sp.next_sibling("p:sp")) {
    xml_node tx = sp.child("p:txXfrm"), body = sp.child("p:txBody");
    if (!tx || !body || SameBox(tx, sp.child("p:spPr").child("a:xfrm"))) continue;
    xml_node box = tree.insert_child_after("p:sp", sp);
    xml_node nv = box.append_child("p:nvSpPr");
    nv.append_copy(sp.child("p:nvSpPr").child("p:cNvPr"));
    nv.append_child("p:cNvSpPr").append_attribute("txBox") = "1";
    nv.append_child("p:nvPr");
    xml_node xfrm = box.append_child("p:spPr").append_copy(tx);
    xfrm.set_name("a:xfrm");
    if (xml_node font = sp.child("p:style").child("a:fontRef")) box.append_child("p:style").append_copy(font);
    box.append_move(body);
    sp = box;
  }
  for (xml_node g = tree.child("p:grpSp"); g; g = g.next_sibling("p:grpSp")) TextApart(g, depth + 1);
}

}  // namespace

// The drawing part of a diagram frame: the one its data names (dsp:dataModelExt), else the
// slide's only diagram drawing.
std::string Reader::DiagramDrawing(const Sheet& sheet, xml_node data) {
  const Relationships& rels = pkg_.Rels(sheet.part);
  auto dm = rels.find(data.child("dgm:relIds").attribute("r:dm").as_string());
  if (dm != rels.end() && !dm->second.external && pkg_.Has(dm->second.target)) {
    std::shared_ptr<pugi::xml_document> doc;
    try {
      doc = pkg_.Xml(dm->second.target);
    } catch (const std::runtime_error&) {
      doc = std::make_shared<pugi::xml_document>();  // the data can't name the drawing
    }
    for (auto ext : doc->child("dgm:dataModel").child("dgm:extLst").children("a:ext")) {
      auto rel = rels.find(ext.child("dsp:dataModelExt").attribute("relId").as_string());
      if (rel != rels.end() && rel->second.type == "diagramDrawing" && !rel->second.external) return rel->second.target;
    }
  }
  std::string only;
  int count = 0;
  for (auto& [id, rel] : rels)
    if (rel.type == "diagramDrawing" && !rel.external) only = rel.target, ++count;
  return count == 1 ? only : std::string();
}

std::shared_ptr<ppt::Shape> Reader::DiagramFrame(const Sheet& sheet, xml_node data, Shapes& shapes, const Frame& inner,
                                                 float l, float t, float w, float h) {
  std::string part = DiagramDrawing(sheet, data);
  if (part.empty() || !pkg_.Has(part)) {
    if (auto pic = FramePicture(sheet, data, shapes, l, t, w, h)) return pic;
    Note("diagram not drawn: it holds no drawing of its shapes");
    return nullptr;
  }
  // A drawing that can't be read costs the diagram only, not the deck.
  std::shared_ptr<pugi::xml_document> src;
  try {
    src = pkg_.Xml(part);
  } catch (const std::runtime_error&) {
    Note("diagram not drawn: its drawing \"" + part + "\" is not readable");
    return nullptr;
  }
  xml_node tree = src->child("dsp:drawing").child("dsp:spTree");
  // A copy under the slide's names, read with the drawing part's relationships.
  Sheet drawing;
  drawing.part = part;
  drawing.doc = std::make_shared<pugi::xml_document>();
  xml_node copy = drawing.doc->append_copy(tree);
  Rename(copy);
  TextApart(copy);
  auto members = ReadTree(drawing, copy, shapes, inner, nullptr, {});
  if (members.empty()) {
    Note("diagram not drawn: its drawing holds no shapes");
    return nullptr;
  }
  if (members.size() == 1) return shapes.Item(members[0]);
  return shapes.Range(members)->Group();
}

}  // namespace ppt::pptx
