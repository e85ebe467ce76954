// Shapes, groups and tables, with the placeholder chain each placeholder inherits from.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {

// Appends, in document order, each child of the tree that has a p:nv... element whose p:nvPr holds
// a p:ph. A p:grpSp is descended into before its own children are checked, so a group's members
// come before the group itself. It throws once nesting passes kMaxNesting.
void CollectPh(xml_node tree, std::vector<xml_node>& out, int depth) {
  if (depth > kMaxNesting) throw std::runtime_error("its groups are nested too deeply");
  for (auto n : tree.children()) {
    std::string name = n.name();
    if (name == "p:grpSp") CollectPh(n, out, depth + 1);
    for (auto nv : n.children()) {
      if (std::string(nv.name()).rfind("p:nv", 0) != 0) continue;
      if (nv.child("p:nvPr").child("p:ph")) out.push_back(n);
    }
  }
}

// Only the first p:nv... child is looked at. The result is an empty node when the shape has none
// or is not a placeholder, so callers can test it as a bool.
xml_node PhOf(xml_node shape) {
  for (auto nv : shape.children())
    if (std::string(nv.name()).rfind("p:nv", 0) == 0) return nv.child("p:nvPr").child("p:ph");
  return {};
}

// Finds, on a parent sheet, the placeholder that a placeholder inherits from. A null sheet finds
// nothing.
xml_node FindPh(const Sheet* sheet, const PhKey& key, bool fromLayout) {
  if (!sheet) return {};
  std::vector<xml_node> phs;
  CollectPh(sheet->Tree(), phs);
  // Only the type family counts here: title-like types look for "title", footer-like types keep
  // their own type, and every other type looks for "body". For example, a layout's "subTitle"
  // finds the master's "body".
  if (fromLayout) {  // a layout's placeholder finds the master's by type
    std::string want = TitleLike(key.type) ? "title" : FooterLike(key.type) ? key.type : "body";
    for (auto s : phs)
      if (KeyOf(PhOf(s)).type == want) return s;
    return {};
  }
  // Same index and same title-likeness wins; when the key has no idx of its own, the type must
  // match too. For example, a slide's body idx 1 finds the layout's non-title placeholder with idx
  // 1.
  for (auto s : phs) {  // a slide's placeholder finds the layout's by index, then by type
    PhKey k = KeyOf(PhOf(s));
    if (k.idx == key.idx && (TitleLike(k.type) == TitleLike(key.type)) && (key.hasIdx || k.type == key.type))
      return s;
  }
  // Then any placeholder of exactly the same type, and for a title any title-like one.
  for (auto s : phs)
    if (KeyOf(PhOf(s)).type == key.type) return s;
  if (TitleLike(key.type))
    for (auto s : phs)
      if (TitleLike(KeyOf(PhOf(s)).type)) return s;
  return {};
}

// Orientation changes only the title and body kinds. Any other or empty type becomes an object
// placeholder, or a vertical body when vertical.
int32_t PlaceholderType(const std::string& t, bool vertical) {
  if (t == "title") return vertical ? ppPlaceholderVerticalTitle : ppPlaceholderTitle;
  if (t == "ctrTitle") return ppPlaceholderCenterTitle;
  if (t == "subTitle") return ppPlaceholderSubtitle;
  if (t == "body") return vertical ? ppPlaceholderVerticalBody : ppPlaceholderBody;
  if (t == "dt") return ppPlaceholderDate;
  if (t == "ftr") return ppPlaceholderFooter;
  if (t == "sldNum") return ppPlaceholderSlideNumber;
  if (t == "hdr") return ppPlaceholderHeader;
  if (t == "chart") return ppPlaceholderChart;
  if (t == "tbl") return ppPlaceholderTable;
  if (t == "pic" || t == "clipArt") return ppPlaceholderBitmap;
  if (t == "media") return ppPlaceholderMediaClip;
  if (t == "dgm") return ppPlaceholderOrgChart;
  return vertical ? ppPlaceholderVerticalBody : ppPlaceholderObject;
}

// The map is built once. A preset not in it, empty included, becomes a rectangle, while Geometry
// still records the preset name in the shape's data.
int32_t AutoShapeOf(const std::string& prst) {
  static const std::map<std::string, int32_t> m = {
      {"rect", msoShapeRectangle},        {"parallelogram", msoShapeParallelogram},
      {"trapezoid", msoShapeTrapezoid},   {"diamond", msoShapeDiamond},
      {"roundRect", msoShapeRoundedRectangle}, {"octagon", msoShapeOctagon},
      {"triangle", msoShapeIsoscelesTriangle}, {"rtTriangle", msoShapeRightTriangle},
      {"ellipse", msoShapeOval},          {"hexagon", msoShapeHexagon},
      {"plus", msoShapeCross},            {"pentagon", msoShapeRegularPentagon},
      {"can", msoShapeCan},               {"cube", msoShapeCube},
      {"rightArrow", msoShapeRightArrow}, {"leftArrow", msoShapeLeftArrow},
      {"upArrow", msoShapeUpArrow},       {"downArrow", msoShapeDownArrow},
      {"actionButtonBlank", msoShapeActionButtonCustom}, {"actionButtonHome", msoShapeActionButtonHome},
      {"actionButtonBackPrevious", msoShapeActionButtonBackorPrevious},
      {"actionButtonForwardNext", msoShapeActionButtonForwardorNext},
      {"actionButtonSound", msoShapeActionButtonSound}, {"star5", msoShape5pointStar}};
  auto it = m.find(prst);
  return it == m.end() ? msoShapeRectangle : it->second;
}

// Offsets and sizes stay in the file's units, and missing attributes read as 0. The box counts as
// found when a:off or a:ext is present. Rotation is in 60000ths of a degree, so rot="5400000"
// gives 90.
Box ReadXfrm(xml_node xfrm) {
  Box b;
  if (!xfrm) return b;
  auto off = xfrm.child("a:off"), ext = xfrm.child("a:ext");
  if (!off && !ext) return b;
  b.found = true;
  b.x = static_cast<double>(off.attribute("x").as_llong());
  b.y = static_cast<double>(off.attribute("y").as_llong());
  b.cx = static_cast<double>(ext.attribute("cx").as_llong());
  b.cy = static_cast<double>(ext.attribute("cy").as_llong());
  b.rot = static_cast<float>(xfrm.attribute("rot").as_llong()) / 60000.0f;
  b.flipH = xfrm.attribute("flipH").as_bool();
  b.flipV = xfrm.attribute("flipV").as_bool();
  return b;
}

// Walks up from the sheet through its parents, looking each level up with the key of the
// placeholder found one level below. It stops at the first level without a match.
PhChain Reader::ChainOf(const Sheet& sheet, xml_node shape) {
  PhChain c;
  xml_node ph = PhOf(shape);
  PhKey key = KeyOf(ph);
  c.type = key.type;
  std::vector<xml_node> up;
  std::vector<std::string> upParts;
  const Sheet* s = &sheet;
  // This is true only when the sheet's parent has no parent, that is, a layout looking into its
  // master. After the first step every lookup is by type family.
  bool fromLayout = s->parent && !s->parent->parent;  // a layout looks up into the master
  while (s->parent) {
    xml_node found = FindPh(s->parent, key, fromLayout);
    if (!found) break;
    up.push_back(found);
    upParts.push_back(s->parent->part);
    key = KeyOf(PhOf(found));
    s = s->parent;
    fromLayout = true;
  }
  // Both lists run from the topmost level down to the shape itself and stay parallel. For a slide
  // this gives master, layout, slide, so index i's part resolves index i's relationships.
  std::reverse(up.begin(), up.end());
  c.shapes = up;
  c.shapes.push_back(shape);
  std::reverse(upParts.begin(), upParts.end());
  c.parts = upParts;
  c.parts.push_back(sheet.part);
  return c;
}

// The shape's own a:xfrm wins. Otherwise the nearest one up the chain is used, so a slide
// placeholder without a position takes its layout's, else its master's.
Box Reader::BoxOf(xml_node spPr, const PhChain* chain) {
  Box b = ReadXfrm(spPr.child("a:xfrm"));
  if (!b.found && chain)
    for (auto it = chain->shapes.rbegin(); it != chain->shapes.rend() && !b.found; ++it)
      b = ReadXfrm(it->child("p:spPr").child("a:xfrm"));
  return b;
}

// Reads the shapes of a tree onto `shapes`; returns the indexes they got.
std::string Reader::FrameKind(xml_node graphicData) {
  // Picks the words for notes from the uri, tested in this order, so a uri holding both "chart"
  // and "diagram" reads as a chart. An empty node gives the last phrase.
  std::string uri = graphicData.attribute("uri").as_string();
  return uri.find("chart") != std::string::npos     ? "a chart"
         : uri.find("diagram") != std::string::npos ? "a diagram"
         : uri.find("ole") != std::string::npos     ? "an embedded object"
         : graphicData                              ? "a graphic frame"
                                                    : "content of a kind not read";
}

// Only "val N" guides are kept as adjustments; for example fmla "val 16667" gives 16667. Guides
// with other formulas are skipped. A custom outline is kept as its raw XML text.
void Reader::Geometry(xml_node spPr, ppt::Shape::Data& d) {
  if (xml_node prst = spPr.child("a:prstGeom")) {
    d.geometry = prst.attribute("prst").as_string();
    for (auto gd : prst.child("a:avLst").children("a:gd")) {
      std::string f = gd.attribute("fmla").as_string();
      if (f.rfind("val ", 0) == 0) d.adjustments.emplace_back(gd.attribute("name").as_string(), std::atof(f.c_str() + 4));
    }
  } else if (xml_node cust = spPr.child("a:custGeom")) {
    std::ostringstream xml;
    cust.print(xml, "", pugi::format_raw);
    d.geometry = xml.str();
  }
  if (d.geometry == "rect") d.geometry.clear();  // the type's own outline
}

// The guard counts depth_, which is shared by recursion through groups and mc:AlternateContent.
// Its destructor undoes the count also when a throw unwinds. The result holds the z-order
// positions of the shapes added.
std::vector<int32_t> Reader::ReadTree(const Sheet& sheet, xml_node tree, Shapes& shapes, const Frame& fr,
                              std::map<int, std::shared_ptr<ppt::Shape>>* byId,
                              const std::vector<int32_t>&, bool skipPlaceholders) {
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) {
      if (++d > kMaxNesting) throw std::runtime_error("its groups are nested too deeply");
    }
    ~Depth() { --d; }
  } guard(depth_);
  std::vector<int32_t> added;
  for (auto n : tree.children()) {
    std::string name = n.name();
    if (name == "mc:AlternateContent") {
      // The choice when this reader makes something of it (a chart does not), else the
      // fallback, which usually is its picture.
      std::vector<int32_t> got;
      // The choice is tried only when it has an element child.
      xml_node choice = n.child("mc:Choice");
      const bool chosen = static_cast<bool>(choice.find_child([](xml_node c) { return c.type() == pugi::node_element; }));
      if (chosen) {
        // While quiet_ is above zero, NoteIfUndrawable queues no picture notes.
        ++quiet_;  // what the choice can't show, the fallback may
        got = ReadTree(sheet, choice, shapes, fr, byId, {}, skipPlaceholders);
        --quiet_;
      }
      // The fallback is read only when the choice added nothing, so the same content is never
      // added twice.
      if (got.empty()) got = ReadTree(sheet, n.child("mc:Fallback"), shapes, fr, byId, {}, skipPlaceholders);
      if (got.empty() && chosen) {
        xml_node data;
        for (auto x : choice.select_nodes(".//a:graphicData")) {
          data = x.node();
          break;
        }
        Note(FrameKind(data) + " without a picture of its own is not shown");
      }
      added.insert(added.end(), got.begin(), got.end());
      continue;
    }
    if (name != "p:sp" && name != "p:pic" && name != "p:grpSp" && name != "p:graphicFrame" && name != "p:cxnSp")
      continue;
    if (skipPlaceholders && PhOf(n)) continue;
    auto s = ReadShape(sheet, n, shapes, fr, byId);
    // The positions let a group build a Range of its members.
    if (s) added.push_back(s->ZOrderPosition());
  }
  return added;
}

xml_node Reader::NvOf(xml_node shape) {
  for (auto nv : shape.children())
    if (std::string(nv.name()).rfind("p:nv", 0) == 0) return nv;
  return {};
}

// Maps the element through the enclosing groups' frame and builds the matching model shape. It
// then applies the name, turn, flips, fill, outline, text, tags and actions, and records the shape
// under its id.
std::shared_ptr<ppt::Shape> Reader::ReadShape(const Sheet& sheet, xml_node n, Shapes& shapes, const Frame& fr,
                                      std::map<int, std::shared_ptr<ppt::Shape>>* byId) {
  std::string name = n.name();
  xml_node nv = NvOf(n);
  xml_node cNvPr = nv.first_child();
  xml_node nvPr = nv.child("p:nvPr");
  xml_node ph = nvPr.child("p:ph");
  xml_node spPr = name == "p:grpSp" ? n.child("p:grpSpPr") : n.child("p:spPr");
  if (name == "p:graphicFrame") spPr = n;  // its p:xfrm sits on the frame itself
  PhChain chain;
  bool isPh = static_cast<bool>(ph);
  if (isPh) chain = ChainOf(sheet, n);
  // Slide-image placeholders are not read at all.
  if (isPh && KeyOf(ph).type == "sldImg") return nullptr;
  Box b = name == "p:graphicFrame" ? ReadXfrm(n.child("p:xfrm")) : BoxOf(spPr, isPh ? &chain : nullptr);
  if (name == "p:grpSp") b = ReadXfrm(spPr.child("a:xfrm"));
  float l = static_cast<float>(fr.X(b.x) / kEmu), t = static_cast<float>(fr.Y(b.y) / kEmu);
  float w = static_cast<float>(b.cx * fr.scaleX / kEmu), h = static_cast<float>(b.cy * fr.scaleY / kEmu);
  // own keeps the box as read, for the group frame and connector ends below. b's turn and flips
  // are the ones applied to the shape at the end.
  const Box own = b;
  if (fr.Turns()) {  // in a turned group: its centre moves with the group, its size stays
    double midX = fr.X(b.x) + b.cx * fr.scaleX / 2, midY = fr.Y(b.y) + b.cy * fr.scaleY / 2;
    fr.Turn(midX, midY);
    l = static_cast<float>(midX / kEmu) - w / 2;
    t = static_cast<float>(midY / kEmu) - h / 2;
    fr.Turn(b.rot, b.flipH, b.flipV);
  }

  std::shared_ptr<ppt::Shape> s;
  std::string prst = spPr.child("a:prstGeom").attribute("prst").as_string();
  if (name == "p:grpSp") {
    xml_node x = spPr.child("a:xfrm");
    double chx = static_cast<double>(x.child("a:chOff").attribute("x").as_llong());
    double chy = static_cast<double>(x.child("a:chOff").attribute("y").as_llong());
    double chcx = static_cast<double>(x.child("a:chExt").attribute("cx").as_llong());
    double chcy = static_cast<double>(x.child("a:chExt").attribute("cy").as_llong());
    Frame inner;
    // Child coordinates map onto the group's box. For example, cx 2,000,000 over chExt cx
    // 1,000,000 doubles the outer scale, and chOff x then lands on the group's x. A zero chExt
    // keeps the outer scale.
    inner.scaleX = fr.scaleX * (chcx > 0 ? b.cx / chcx : 1);
    inner.scaleY = fr.scaleY * (chcy > 0 ? b.cy / chcy : 1);
    inner.offX = fr.X(b.x) - chx * inner.scaleX;
    inner.offY = fr.Y(b.y) - chy * inner.scaleY;
    inner.rot = own.rot;  // the group's own turn and flips, about its centre
    inner.flipH = own.flipH;
    inner.flipV = own.flipV;
    inner.cx = fr.X(own.x) + own.cx * fr.scaleX / 2;
    inner.cy = fr.Y(own.y) + own.cy * fr.scaleY / 2;
    // Linking to the outer frame lets nested group turns be applied one after the other.
    inner.outer = &fr;
    auto members = ReadTree(sheet, n, shapes, inner, byId, {});
    // An empty group adds nothing, and a single member is returned as it is, ungrouped.
    if (members.empty()) return nullptr;
    if (members.size() == 1) return shapes.Item(members[0]);
    s = shapes.Range(members)->Group();
  } else if (name == "p:cxnSp" || prst == "line" || prst == "straightConnector1" || prst.rfind("bentConnector", 0) == 0 ||
             prst.rfind("curvedConnector", 0) == 0) {
    // Lines run corner to corner; flips swap the ends. For example, with l 10, w 100 and flipH,
    // the line runs from x 110 to x 10.
    float x1 = l, y1 = t, x2 = l + w, y2 = t + h;
    if (b.flipH) std::swap(x1, x2);
    if (b.flipV) std::swap(y1, y2);
    // Zeroing b.rot keeps the line from being turned again when the rotation is set below.
    if (fr.Turns()) {  // its ends, flipped and turned about its centre, then where the groups take them
      double ends[2][2] = {{fr.X(own.x), fr.Y(own.y)}, {fr.X(own.x + own.cx), fr.Y(own.y + own.cy)}};
      if (own.flipH) std::swap(ends[0][0], ends[1][0]);
      if (own.flipV) std::swap(ends[0][1], ends[1][1]);
      const double mx = (ends[0][0] + ends[1][0]) / 2, my = (ends[0][1] + ends[1][1]) / 2;
      const Frame self{0, 0, 1, 1, own.rot, false, false, mx, my, &fr};
      for (auto& e : ends) self.Turn(e[0], e[1]);
      x1 = static_cast<float>(ends[0][0] / kEmu), y1 = static_cast<float>(ends[0][1] / kEmu);
      x2 = static_cast<float>(ends[1][0] / kEmu), y2 = static_cast<float>(ends[1][1] / kEmu);
      b.rot = 0;
    }
    s = shapes.AddLine(x1, y1, x2, y2);
    // The flips already sit in the ends.
    b.flipH = b.flipV = false;
  } else if (name == "p:pic") {
    s = Picture(sheet, n, nvPr, shapes, l, t, w, h);
    // Media objects keep their own outline.
    if (s && s->data().type == msoPicture) Geometry(spPr, s->data());  // cropped to a shape
  } else if (name == "p:graphicFrame") {
    xml_node data = n.child("a:graphic").child("a:graphicData");
    xml_node tbl = data.child("a:tbl");
    if (!tbl) {
      if (data.child("c:chart")) {
        s = ChartFrame(sheet, data, shapes, l, t, w, h);  // notes what it can't draw
      } else if (data.child("dgm:relIds")) {
        // The diagram gets a frame placed at this frame's position, in the outer scale.
        s = DiagramFrame(sheet, data, shapes, Frame{fr.X(b.x), fr.Y(b.y), fr.scaleX, fr.scaleY}, l, t, w, h);
      } else if (!(s = FramePicture(sheet, data, shapes, l, t, w, h))) {  // an object
        std::string shapeName = cNvPr.attribute("name").as_string();
        Note(FrameKind(data) + (shapeName.empty() ? "" : " (\"" + shapeName + "\")") + " without a picture of its own is not shown");
      }
      if (!s) return nullptr;
    } else {
      s = Table(sheet, tbl, shapes, l, t, w, h);
      if (!s) return nullptr;
    }
  } else if (isPh) {
    std::string type = KeyOf(ph).type;
    bool vert = std::string(ph.attribute("orient").as_string()) == "vert";
    s = shapes.AddPlaceholder(PlaceholderType(type, vert), l, t, w, h);
    // The outline comes from the nearest level with a preset or custom geometry: the shape itself,
    // then its layout's, then its master's.
    for (auto it = chain.shapes.rbegin(); it != chain.shapes.rend(); ++it) {  // the nearest outline
      xml_node pr = it->child("p:spPr");
      if (!pr.child("a:prstGeom") && !pr.child("a:custGeom")) continue;
      Geometry(pr, s->data());
      break;
    }
  } else if (cNvPr && nv.child("p:cNvSpPr").attribute("txBox").as_bool()) {
    s = shapes.AddTextbox(msoTextOrientationHorizontal, l, t, w, h);
    s->data().text.autoSize = ppAutoSizeNone;
    Geometry(spPr, s->data());
  } else {
    s = shapes.AddShape(AutoShapeOf(prst.empty() ? "rect" : prst), l, t, w, h);
    Geometry(spPr, s->data());
  }
  if (!s) return nullptr;
  auto& d = s->data();
  // The name is set only when it is non-empty.
  if (*cNvPr.attribute("name").as_string()) d.name = cNvPr.attribute("name").as_string();  // else the model's name
  if (b.rot != 0) s->SetRotation(b.rot);
  // Flip toggles, so it is called only when the current state differs from the wanted one.
  if (b.flipH != (s->HorizontalFlip() != 0)) s->Flip(0);
  if (b.flipV != (s->VerticalFlip() != 0)) s->Flip(1);
  if (cNvPr.attribute("hidden").as_bool()) d.visible = false;
  d.actions = Actions(cNvPr, sheet.part);
  if (name == "p:grpSp") {
    ReadFill(spPr, sheet.part, d.fill);
  } else if (name != "p:graphicFrame") {
    // A placeholder takes its chain's theme styles and properties from the master down.
    if (isPh)
      for (size_t i = 0; i < chain.shapes.size(); ++i) {
        xml_node sh = chain.shapes[i];
        StyleRefs(sh.child("p:style"), d);
        ReadFill(sh.child("p:spPr"), chain.parts[i], d.fill);
        ReadLine(sh.child("p:spPr").child("a:ln"), d.line);
      }
    else {
      StyleRefs(n.child("p:style"), d);
      // Fill and outline start hidden and only then take what ReadFill and ReadLine read. A
      // gradient or pattern outline is made visible here.
      if (!n.child("p:style") && (name == "p:sp" || name == "p:cxnSp")) {
        // Without a style a shape has only the fill and outline its properties give it.
        xml_node ln = spPr.child("a:ln");
        d.fill.visible = false;
        d.line.visible = ln.child("a:gradFill") || ln.child("a:pattFill");
      }
      ReadFill(spPr, sheet.part, d.fill);
      ReadLine(spPr.child("a:ln"), d.line);
    }
    // A shape filled with the slide's background shows it, whatever its style's fill.
    if (n.attribute("useBgFill").as_bool()) {
      d.fill.visible = true;
      d.fill.type = msoFillBackground;
    }
  }
  if (xml_node tx = n.child("p:txBody"); tx && d.hasTextFrame) {
    RunStyle shapeRun;
    // The style's a:fontRef gives the default run colour, and its idx picks the theme's major or
    // minor font.
    if (auto fr2 = n.child("p:style").child("a:fontRef"))
      if (auto c = pal_.Color(fr2)) shapeRun.color = *c;
    if (auto fr2 = n.child("p:style").child("a:fontRef"); fr2 && fr2.attribute("idx"))
      shapeRun.font = std::string(fr2.attribute("idx").as_string()) == "major" ? theme_.majorFont : theme_.minorFont;
    // When ReadText returns true, the text is shrunk to fit the shape.
    if (ReadText(tx, sheet.part, isPh ? &chain : nullptr, shapeRun, d.text)) layout::ShrinkToFit(*s);
  } else if (isPh && d.hasTextFrame) {
    // A placeholder without its own text still takes its chain's fonts for new text.
    ReadText(xml_node(), sheet.part, &chain, {}, d.text);
  }
  Tags(nvPr, sheet.part, *s->Tags());
  // A missing id reads as -1 and is not recorded. A repeated id keeps the last shape read.
  int id = cNvPr.attribute("id").as_int(-1);
  if (byId && id >= 0) (*byId)[id] = s;
  return s;
}

}  // namespace ppt::pptx
