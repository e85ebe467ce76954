// Diagrams: the shapes of a diagram as laid out in the drawing part stored beside its data,
// read as ordinary shapes in a group over the diagram's frame.
#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {
namespace {

// The drawing's elements under the names of a slide's shape tree (dsp:sp -> p:sp ...).
void Rename(xml_node n) {
  std::string name = n.name();
  if (name.rfind("dsp:", 0) == 0) n.set_name(("p:" + name.substr(4)).c_str());
  for (auto c : n.children())
    if (c.type() == pugi::node_element) Rename(c);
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
  auto members = ReadTree(drawing, copy, shapes, inner, nullptr, {});
  if (members.empty()) {
    Note("diagram not drawn: its drawing holds no shapes");
    return nullptr;
  }
  if (members.size() == 1) return shapes.Item(members[0]);
  return shapes.Range(members)->Group();
}

}  // namespace ppt::pptx
