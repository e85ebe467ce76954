// Reads a .pptx into the model: the presentation part, its master, layouts and slides, with
// every value a placeholder inherits resolved down the chain presentation default text style
// -> master text styles -> master placeholder -> layout placeholder -> slide shape -> run.
#include "platform/ppt/pptx/PptxImporter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/ppt/Internal.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/Package.h"
#include "platform/ppt/pptx/Styles.h"

namespace ppt::pptx {

namespace {

using pugi::xml_node;

constexpr float kEmu = 12700.0f;  // EMU per point

float Pt(pugi::xml_attribute a, float def = 0) { return a ? static_cast<float>(a.as_llong()) / kEmu : def; }

// One sheet: a slide, a layout or the master, with the sheet it inherits from.
struct Sheet {
  std::string part;
  std::shared_ptr<pugi::xml_document> doc;
  xml_node root;                // p:sld, p:sldLayout, p:sldMaster, p:notes
  const Sheet* parent = nullptr;  // slide -> layout -> master
  xml_node Tree() const { return root.child("p:cSld").child("p:spTree"); }
};

struct PhKey {
  std::string type;  // "obj" when left out
  int idx = 0;
  bool hasIdx = false;
};

PhKey KeyOf(xml_node ph) {
  PhKey k;
  k.type = ph.attribute("type").as_string("obj");
  k.hasIdx = static_cast<bool>(ph.attribute("idx"));
  k.idx = ph.attribute("idx").as_int(0);
  return k;
}

bool TitleLike(const std::string& t) { return t == "title" || t == "ctrTitle"; }
bool FooterLike(const std::string& t) { return t == "dt" || t == "ftr" || t == "sldNum" || t == "hdr"; }

constexpr int kMaxNesting = 64;  // groups in groups, deeper ones are refused

void CollectPh(xml_node tree, std::vector<xml_node>& out, int depth = 0) {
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

xml_node PhOf(xml_node shape) {
  for (auto nv : shape.children())
    if (std::string(nv.name()).rfind("p:nv", 0) == 0) return nv.child("p:nvPr").child("p:ph");
  return {};
}

// The placeholder of the sheet that a placeholder of the sheet below inherits from.
xml_node FindPh(const Sheet* sheet, const PhKey& key, bool fromLayout) {
  if (!sheet) return {};
  std::vector<xml_node> phs;
  CollectPh(sheet->Tree(), phs);
  if (fromLayout) {  // a layout's placeholder finds the master's by type
    std::string want = TitleLike(key.type) ? "title" : FooterLike(key.type) ? key.type : "body";
    for (auto s : phs)
      if (KeyOf(PhOf(s)).type == want) return s;
    return {};
  }
  for (auto s : phs) {  // a slide's placeholder finds the layout's by index, then by type
    PhKey k = KeyOf(PhOf(s));
    if (k.idx == key.idx && (TitleLike(k.type) == TitleLike(key.type)) && (key.hasIdx || k.type == key.type))
      return s;
  }
  for (auto s : phs)
    if (KeyOf(PhOf(s)).type == key.type) return s;
  if (TitleLike(key.type))
    for (auto s : phs)
      if (TitleLike(KeyOf(PhOf(s)).type)) return s;
  return {};
}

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

int32_t LayoutOf(const std::string& t) {
  static const std::map<std::string, int32_t> m = {
      {"title", ppLayoutTitle},          {"tx", ppLayoutText},           {"obj", ppLayoutObject},
      {"twoColTx", ppLayoutTwoColumnText}, {"twoObj", ppLayoutTwoColumnText}, {"tbl", ppLayoutTable},
      {"txAndChart", ppLayoutTextAndChart}, {"chartAndTx", ppLayoutChartAndText}, {"dgm", ppLayoutOrgchart},
      {"chart", ppLayoutChart},          {"txAndClipArt", ppLayoutTextAndClipart},
      {"clipArtAndTx", ppLayoutClipartAndText}, {"titleOnly", ppLayoutTitleOnly}, {"blank", ppLayoutBlank},
      {"txAndObj", ppLayoutTextAndObject}, {"objAndTx", ppLayoutObjectAndText}, {"objOnly", ppLayoutLargeObject},
      {"txAndMedia", ppLayoutTextAndMediaClip}, {"mediaAndTx", ppLayoutMediaClipAndText}};
  auto it = m.find(t);
  return it == m.end() ? ppLayoutText : it->second;
}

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

// Where a shape's child coordinates land on the slide (groups scale their members).
struct Frame {
  double offX = 0, offY = 0, scaleX = 1, scaleY = 1;
  double X(double emu) const { return offX + emu * scaleX; }
  double Y(double emu) const { return offY + emu * scaleY; }
};

struct Box {
  bool found = false;
  double x = 0, y = 0, cx = 0, cy = 0;
  float rot = 0;
  bool flipH = false, flipV = false;
};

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

int32_t DateFormatOf(const std::string& fieldType) {
  if (fieldType.rfind("datetime", 0) == 0) {
    int n = std::atoi(fieldType.c_str() + 8);
    if (n >= 1 && n <= 13) return n;  // datetime1..13 are the program's formats in order
  }
  return ppDateTimeMdyy;
}

// The chain of a placeholder: the sheets' placeholder shapes from the master down.
struct PhChain {
  std::vector<xml_node> shapes;  // master first, the shape itself last
  std::string type;              // normalised type of the shape itself
};

class Reader {
 public:
  Reader(const std::string& fileName, Presentation& p) : fileName_(fileName), pres_(p), pkg_(fileName) {}

  void Read() {
    // The presentation part from the package relationships.
    std::string presPart;
    for (auto& [id, rel] : pkg_.Rels(""))
      if (rel.type == "officeDocument") presPart = rel.target;
    if (presPart.empty()) {
      if (!pkg_.Has("ppt/presentation.xml")) throw std::runtime_error("it holds no presentation");
      presPart = "ppt/presentation.xml";
    }
    if (!pkg_.Has(presPart)) throw std::runtime_error("it holds no presentation");
    presDoc_ = pkg_.Xml(presPart);
    xml_node pres = presDoc_->child("p:presentation");
    if (!pres) throw std::runtime_error("the presentation part is not a presentation");
    const Relationships& rels = pkg_.Rels(presPart);

    auto ps = pres_.PageSetup();
    if (auto sz = pres.child("p:sldSz")) {
      float w = Pt(sz.attribute("cx"), 720), h = Pt(sz.attribute("cy"), 540);
      if (w > 0 && h > 0) {
        ps->SetSlideWidth(w);
        ps->SetSlideHeight(h);
      }
    }
    ps->SetFirstSlideNumber(pres.attribute("firstSlideNum").as_int(1));

    // The (first) master, its theme and colour map.
    xml_node mid = pres.child("p:sldMasterIdLst").child("p:sldMasterId");
    auto mrel = rels.find(mid.attribute("r:id").as_string());
    if (mrel == rels.end()) throw std::runtime_error("the presentation has no slide master");
    master_.part = mrel->second.target;
    master_.doc = pkg_.Xml(master_.part);
    master_.root = master_.doc->child("p:sldMaster");
    if (!master_.root) throw std::runtime_error("the part \"" + master_.part + "\" is not a slide master");
    for (auto& [id, rel] : pkg_.Rels(master_.part))
      if (rel.type == "theme") ReadTheme(rel.target);
    for (auto a : master_.root.child("p:clrMap").attributes()) clrMap_[a.name()] = a.as_string();
    masterMap_ = clrMap_;
    pal_.theme = &theme_;
    pal_.map = &clrMap_;
    LoadStyles();

    // The slides' parts and ids first: links between slides need them.
    std::vector<std::string> slideParts;
    std::vector<int32_t> slideIds;
    for (auto sid : pres.child("p:sldIdLst").children("p:sldId")) {
      auto r = rels.find(sid.attribute("r:id").as_string());
      if (r == rels.end()) throw std::runtime_error("a slide of the list has no part");
      slideParts.push_back(r->second.target);
      slideIds.push_back(sid.attribute("id").as_int());
    }

    Tags(pres, presPart, *pres_.Tags());
    ReadMasters();

    auto slides = pres_.Slides();
    for (size_t i = 0; i < slideParts.size(); ++i) {
      auto s = slides->AddEmpty(slides->Count() + 1, ppLayoutBlank);
      slideIndex_[slideParts[i]] = static_cast<int32_t>(i + 1);
      slideIdOf_[slideParts[i]] = s->SlideID();
    }
    for (size_t i = 0; i < slideParts.size(); ++i) ReadSlide(slideParts[i], *slides->Item(static_cast<int32_t>(i) + 1));
    FinishHeadersFooters();
  }

 private:
  // ---- colour maps ----------------------------------------------------------------------
  // The text styles, whose colours depend on the colour map in use.
  void LoadStyles() {
    defaultStyle_ = ReadList(presDoc_->child("p:presentation").child("p:defaultTextStyle"), pal_);
    auto tx = master_.root.child("p:txStyles");
    titleStyle_ = ReadList(tx.child("p:titleStyle"), pal_);
    bodyStyle_ = ReadList(tx.child("p:bodyStyle"), pal_);
    otherStyle_ = ReadList(tx.child("p:otherStyle"), pal_);
  }

  // The colour map of a slide or layout: its own override, else the master's.
  ColorMap MapOf(xml_node root) const {
    xml_node o = root.child("p:clrMapOvr").child("a:overrideClrMapping");
    if (!o) return masterMap_;
    ColorMap m;
    for (auto a : o.attributes()) m[a.name()] = a.as_string();
    return m;
  }

  // Resolves colours through another colour map while it lives.
  class MapScope {
   public:
    MapScope(Reader& r, ColorMap map) : r_(r), saved_(r.clrMap_), changed_(map != r.clrMap_) {
      if (!changed_) return;
      r_.clrMap_ = std::move(map);
      r_.LoadStyles();
    }
    ~MapScope() {
      if (!changed_) return;
      r_.clrMap_ = std::move(saved_);
      r_.LoadStyles();
    }
    MapScope(const MapScope&) = delete;
    MapScope& operator=(const MapScope&) = delete;
    bool Changed() const { return changed_; }

   private:
    Reader& r_;
    ColorMap saved_;
    bool changed_;
  };

  // ---- theme, masters, layouts ----------------------------------------------------------
  void ReadTheme(const std::string& part) {
    auto doc = pkg_.Xml(part);
    xml_node te = doc->child("a:theme").child("a:themeElements");
    for (auto c : te.child("a:clrScheme").children()) {
      std::string n = c.name();
      if (n.rfind("a:", 0) != 0) continue;
      Palette raw;
      if (auto v = raw.Color(c)) theme_.colors[n.substr(2)] = v->rgb;
    }
    auto fonts = te.child("a:fontScheme");
    if (auto f = fonts.child("a:majorFont").child("a:latin")) theme_.majorFont = f.attribute("typeface").as_string("Arial");
    if (auto f = fonts.child("a:minorFont").child("a:latin")) theme_.minorFont = f.attribute("typeface").as_string("Arial");
  }

  void ReadMasters() {
    auto m = pres_.SlideMaster();
    m->SetName("SlideMaster");
    Scheme(*m);
    Background(master_, m->data().background);
    ClearShapes(*m);
    ReadTree(master_, master_.Tree(), *m->Shapes(), Frame{}, nullptr, {});
    // The layouts; a title layout stands in for the title master.
    for (auto& [id, rel] : pkg_.Rels(master_.part)) {
      if (rel.type != "slideLayout") continue;
      LoadLayout(rel.target);
    }
    for (auto& [part, layout] : layouts_) {
      if (std::string(layout.root.attribute("type").as_string()) != "title" || pres_.HasTitleMaster()) continue;
      auto t = pres_.AddTitleMaster();
      t->SetName("TitleMaster");
      Scheme(*t);
      Background(layout, t->data().background);
      ClearShapes(*t);
      if (layout.root.attribute("showMasterSp").as_bool(true))
        ReadTree(master_, master_.Tree(), *t->Shapes(), Frame{}, nullptr, {}, true);
      ReadTree(layout, layout.Tree(), *t->Shapes(), Frame{}, nullptr, {});
      titleLayout_ = part;
    }
    auto& hf = m->data().headersFooters;
    std::vector<xml_node> phs;
    CollectPh(master_.Tree(), phs);
    for (auto s : phs) {
      std::string t = KeyOf(PhOf(s)).type;
      if (t == "ftr") hf.footer.text = PlainText(s);
      if (t == "dt") DateOf(s, hf.dateAndTime);
    }
  }

  const Sheet& LoadLayout(const std::string& part) {
    auto it = layouts_.find(part);
    if (it != layouts_.end()) return it->second;
    Sheet s;
    s.part = part;
    s.doc = pkg_.Xml(part);
    s.root = s.doc->child("p:sldLayout");
    if (!s.root) throw std::runtime_error("the part \"" + part + "\" is not a slide layout");
    s.parent = &master_;
    return layouts_[part] = s;
  }

  static bool IsShapeElement(const std::string& name) {
    return name == "p:sp" || name == "p:pic" || name == "p:grpSp" || name == "p:graphicFrame" || name == "p:cxnSp" ||
           name == "mc:AlternateContent";
  }

  // The sheet of a layout that shows more than the master (shapes of its own, its own
  // background, or master shapes switched off); empty when the master's own serves.
  std::shared_ptr<Master> LayoutSheet(const Sheet& layout) {
    auto it = sheets_.find(layout.part);
    if (it != sheets_.end()) return it->second;
    bool showMaster = layout.root.attribute("showMasterSp").as_bool(true);
    bool own = !showMaster || static_cast<bool>(layout.root.child("p:cSld").child("p:bg"));
    for (auto n : layout.Tree().children())
      own = own || (IsShapeElement(n.name()) && !PhOf(n));
    std::shared_ptr<Master> m;
    if (own) {
      MapScope scope(*this, MapOf(layout.root));
      m = detail::AddLayoutSheet(pres_);
      if (*layout.root.child("p:cSld").attribute("name").as_string())
        m->data().name = layout.root.child("p:cSld").attribute("name").as_string();
      Scheme(*m);
      Background(layout, m->data().background);
      if (showMaster) ReadTree(master_, master_.Tree(), *m->Shapes(), Frame{}, nullptr, {}, true);
      ReadTree(layout, layout.Tree(), *m->Shapes(), Frame{}, nullptr, {}, true);
    }
    sheets_[layout.part] = m;
    return m;
  }

  void Scheme(SlideBase& s) {
    static const char* names[] = {"", "bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "hlink", "folHlink"};
    auto& sc = s.data().scheme;
    for (int i = 1; i <= 8; ++i)
      if (auto v = pal_.Scheme(names[i])) sc[static_cast<size_t>(i)] = *v;
  }

  static void ClearShapes(SlideBase& s) {
    auto shapes = s.Shapes();
    while (shapes->Count() > 0) shapes->Item(1)->Delete();
  }

  // ---- fills, lines, backgrounds --------------------------------------------------------
  bool ReadFill(xml_node holder, detail::FillData& f) {
    if (holder.child("a:noFill")) {
      f.visible = false;
      return true;
    }
    if (auto s = holder.child("a:solidFill")) {
      f.visible = true;
      f.type = msoFillSolid;
      if (auto c = pal_.Color(s)) f.foreColor = *c;
      if (auto a = s.first_child().child("a:alpha")) f.transparency = 1.0f - a.attribute("val").as_float() / 100000.0f;
      return true;
    }
    if (auto g = holder.child("a:gradFill")) {
      f.visible = true;
      f.type = msoFillGradient;
      std::vector<std::pair<int, detail::ColorData>> stops;
      for (auto gs : g.child("a:gsLst").children("a:gs"))
        if (auto c = pal_.Color(gs)) stops.emplace_back(gs.attribute("pos").as_int(), *c);
      std::sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
      if (!stops.empty()) {
        f.foreColor = stops.front().second;
        f.backColor = stops.back().second;
      }
      // A linear gradient's angle is in 60000ths of a degree, clockwise from left to right.
      if (auto lin = g.child("a:lin")) f.gradientAngle = lin.attribute("ang").as_float(5400000.0f) / 60000.0f;
      return true;
    }
    if (holder.child("a:blipFill")) {
      f.visible = true;
      f.type = msoFillPicture;
      return true;
    }
    if (holder.child("a:pattFill")) {
      f.visible = true;
      f.type = msoFillPatterned;
      if (auto c = pal_.Color(holder.child("a:pattFill").child("a:fgClr"))) f.foreColor = *c;
      if (auto c = pal_.Color(holder.child("a:pattFill").child("a:bgClr"))) f.backColor = *c;
      return true;
    }
    return false;
  }

  bool ReadBackground(xml_node bg, detail::FillData& f) {
    if (!bg) return false;
    if (auto pr = bg.child("p:bgPr")) return ReadFill(pr, f);
    if (auto ref = bg.child("p:bgRef")) {
      f.visible = true;
      f.type = msoFillSolid;
      if (auto c = pal_.Color(ref)) f.foreColor = *c;
      return true;
    }
    return false;
  }

  void Background(const Sheet& sheet, detail::FillData& f) {
    for (const Sheet* s = &sheet; s; s = s->parent)
      if (ReadBackground(s->root.child("p:cSld").child("p:bg"), f)) return;
    f.visible = true;
    f.type = msoFillSolid;
    if (auto c = pal_.Scheme("bg1")) f.foreColor = {*c, ppBackground};
  }

  void ReadLine(xml_node ln, detail::LineData& l) {
    if (!ln) return;
    if (ln.child("a:noFill")) l.visible = false;
    if (auto s = ln.child("a:solidFill")) {
      l.visible = true;
      if (auto c = pal_.Color(s)) l.foreColor = *c;
    }
    if (auto w = ln.attribute("w")) l.weight = Pt(w);
  }

  // ---- tags -----------------------------------------------------------------------------
  void Tags(xml_node holder, const std::string& part, ppt::Tags& tags) {
    xml_node list = holder.child("p:custDataLst");
    if (!list) return;
    const Relationships& rels = pkg_.Rels(part);
    for (auto t : list.children("p:tags")) {
      auto r = rels.find(t.attribute("r:id").as_string());
      if (r == rels.end() || r->second.external) throw std::runtime_error("a tag list of \"" + part + "\" is missing");
      auto doc = pkg_.Xml(r->second.target);
      for (auto tag : doc->child("p:tagLst").children("p:tag")) {
        std::string name = tag.attribute("name").as_string();
        if (!name.empty()) tags.Add(name, tag.attribute("val").as_string());
      }
    }
  }

  // ---- actions --------------------------------------------------------------------------
  detail::ActionData Action(xml_node link, const std::string& part) {
    detail::ActionData a;
    if (!link) return a;
    std::string action = link.attribute("action").as_string();
    std::string rid = link.attribute("r:id").as_string();
    a.hyperlink.screenTip = link.attribute("tooltip").as_string();
    const Relationships& rels = pkg_.Rels(part);
    auto rel = rid.empty() ? rels.end() : rels.find(rid);
    const std::string jump = "ppaction://hlinkshowjump?jump=";
    if (action.rfind(jump, 0) == 0) {
      std::string j = action.substr(jump.size());
      a.action = j == "nextslide" ? ppActionNextSlide : j == "previousslide" ? ppActionPreviousSlide
               : j == "firstslide" ? ppActionFirstSlide : j == "lastslide" ? ppActionLastSlide
               : j == "lastslideviewed" ? ppActionLastSlideViewed : j == "endshow" ? ppActionEndShow : ppActionNone;
    } else if (action == "ppaction://hlinksldjump") {
      if (rel != rels.end()) {
        auto idx = slideIndex_.find(rel->second.target);
        if (idx != slideIndex_.end()) {
          a.action = ppActionHyperlink;
          a.hyperlink.subAddress = std::to_string(slideIdOf_[rel->second.target]) + "," + std::to_string(idx->second) + ",";
        }
      }
    } else if (action.rfind("ppaction://program", 0) == 0) {
      a.action = ppActionRunProgram;
      if (rel != rels.end()) a.run = rel->second.target;
    } else if (action.rfind("ppaction://macro", 0) == 0) {
      a.action = ppActionRunMacro;
      auto q = action.find("name=");
      if (q != std::string::npos) a.run = action.substr(q + 5);
    } else if (action.empty() && rel != rels.end()) {
      a.action = ppActionHyperlink;
      a.hyperlink.address = rel->second.target;
    }
    return a;
  }

  detail::ActionPair Actions(xml_node holder, const std::string& part) {
    detail::ActionPair p;
    p.click = Action(holder.child("a:hlinkClick"), part);
    p.over = Action(holder.child("a:hlinkHover"), part);
    return p;
  }

  // ---- text -----------------------------------------------------------------------------
  // The list style a shape's text starts from, and the body properties down its chain.
  ListStyle BaseStyle(const PhChain* chain) {
    ListStyle l = defaultStyle_;
    if (chain) {
      if (TitleLike(chain->type)) l.Over(titleStyle_);
      else if (FooterLike(chain->type)) l.Over(otherStyle_);
      else l.Over(bodyStyle_);
      for (auto s : chain->shapes) l.Over(ReadList(s.child("p:txBody").child("a:lstStyle"), pal_));
    }
    return l;
  }

  static void BodyProps(xml_node bodyPr, detail::TextFrameData& f) {
    if (!bodyPr) return;
    if (auto a = bodyPr.attribute("lIns")) f.marginLeft = Pt(a);
    if (auto a = bodyPr.attribute("rIns")) f.marginRight = Pt(a);
    if (auto a = bodyPr.attribute("tIns")) f.marginTop = Pt(a);
    if (auto a = bodyPr.attribute("bIns")) f.marginBottom = Pt(a);
    if (auto a = bodyPr.attribute("wrap")) f.wordWrap = std::strcmp(a.as_string(), "none") != 0;
    if (auto a = bodyPr.attribute("anchor")) {
      std::string v = a.as_string();
      f.verticalAnchor = v == "ctr" ? msoAnchorMiddle : v == "b" ? msoAnchorBottom : msoAnchorTop;
    }
    if (bodyPr.child("a:spAutoFit")) f.autoSize = ppAutoSizeShapeToFitText;
    if (bodyPr.child("a:noAutofit") || bodyPr.child("a:normAutofit")) f.autoSize = ppAutoSizeNone;
    if (auto a = bodyPr.attribute("vert")) {
      std::string v = a.as_string();
      f.orientation = v == "horz" ? msoTextOrientationHorizontal
                    : v == "vert270" ? msoTextOrientationUpward : msoTextOrientationDownward;
    }
  }

  static uint16_t FormatIndex(detail::TextBody& body, const detail::CharFormat& cf) {
    for (size_t i = 0; i < body.formats.size(); ++i)
      if (body.formats[i] == cf) return static_cast<uint16_t>(i);
    if (body.formats.size() >= 65535) return 0;
    body.formats.push_back(cf);
    return static_cast<uint16_t>(body.formats.size() - 1);
  }

  detail::FontData Font(const RunStyle& rs) const {
    detail::FontData f;
    f.name = rs.font.value_or(theme_.minorFont);
    f.size = rs.size.value_or(18.0f);
    f.bold = rs.bold.value_or(false);
    f.italic = rs.italic.value_or(false);
    f.underline = rs.underline.value_or(false);
    f.baselineOffset = rs.baseline.value_or(0.0f);
    f.color = rs.color.value_or(detail::ColorData{pal_.Scheme("tx1").value_or(0), ppForeground});
    return f;
  }

  void ReadText(xml_node txBody, const std::string& part, const PhChain* chain, const RunStyle& shapeRun,
                detail::TextFrameData& frame) {
    // Body properties from the master down, then the shape's own.
    if (chain)
      for (auto s : chain->shapes) BodyProps(s.child("p:txBody").child("a:bodyPr"), frame);
    BodyProps(txBody.child("a:bodyPr"), frame);
    ListStyle style = BaseStyle(chain);
    for (auto& lv : style.levels) lv.run.Over(shapeRun);
    style.Over(ReadList(txBody.child("a:lstStyle"), pal_));

    detail::TextBody body;
    body.paras.clear();
    body.formats.clear();
    bool first = true;
    for (auto p : txBody.children("a:p")) {
      if (!first) {
        body.chars.push_back(U'\r');
        body.fmt.push_back(body.fmt.empty() ? 0 : body.fmt.back());
      }
      first = false;
      xml_node pPr = p.child("a:pPr");
      int lvl = std::clamp(pPr.attribute("lvl").as_int(0), 0, 8);
      ParaStyle ps = style.levels[static_cast<size_t>(lvl)];
      ps.Over(ReadPara(pPr, pal_));
      detail::ParaFormat pf;
      pf.alignment = ps.alignment.value_or(ppAlignLeft);
      pf.indentLevel = std::min(lvl + 1, 5);
      pf.spaceBefore = ps.spaceBefore.value_or(0.0f);
      pf.spaceAfter = ps.spaceAfter.value_or(0.0f);
      pf.spaceWithin = ps.spaceWithin.value_or(1.0f);
      int32_t kind = ps.bulletKind.value_or(ppBulletNone);
      auto& b = pf.bullet;
      b.visible = kind != ppBulletNone;
      b.type = kind;
      b.character = ps.bulletChar.value_or(8226);
      b.style = ps.bulletStyle.value_or(ppBulletArabicPeriod);
      b.startValue = ps.bulletStart.value_or(1);
      b.relativeSize = ps.bulletSize.value_or(1.0f);
      b.useTextFont = !ps.bulletFont;
      b.useTextColor = !ps.bulletColor;
      b.font = Font(ps.run);
      if (ps.bulletFont) b.font.name = *ps.bulletFont;
      if (ps.bulletColor) b.font.color = *ps.bulletColor;
      if (lvl < 5) {
        auto& rl = frame.levels[static_cast<size_t>(lvl)];
        float marL = ps.marL.value_or(0.0f);
        rl.leftMargin = marL;
        rl.firstMargin = marL + ps.indent.value_or(0.0f);
      }
      body.paras.push_back(pf);
      size_t paraStart = body.chars.size();
      for (auto r : p.children()) {
        std::string n = r.name();
        if (n != "a:r" && n != "a:fld" && n != "a:br") continue;
        RunStyle rs = ps.run;
        rs.Over(ReadRun(r.child("a:rPr"), pal_));
        detail::CharFormat cf;
        cf.font = Font(rs);
        cf.actions = Actions(r.child("a:rPr"), part);
        uint16_t idx = FormatIndex(body, cf);
        std::u32string text = n == "a:br" ? std::u32string(1, U'\v') : vb::DecodeUtf8(r.child_value("a:t"));
        for (char32_t c : text) {
          if (c == U'\r' || c == U'\n') c = U'\v';
          body.chars.push_back(c);
          body.fmt.push_back(idx);
        }
      }
      if (body.chars.size() == paraStart) {  // an empty paragraph keeps its end format
        RunStyle rs = ps.run;
        rs.Over(ReadRun(p.child("a:endParaRPr"), pal_));
        detail::CharFormat cf;
        cf.font = Font(rs);
        body.endFmt = FormatIndex(body, cf);
        if (!body.chars.empty()) body.fmt.back() = body.endFmt;  // the CR before takes it
      }
    }
    if (body.paras.empty()) body.paras.push_back(detail::ParaFormat{});
    if (body.formats.empty()) {
      detail::CharFormat cf;
      cf.font = Font(style.levels[0].run);
      body.formats.push_back(cf);
    }
    if (!body.chars.empty() && body.endFmt >= body.formats.size()) body.endFmt = 0;
    if (!body.fmt.empty() && body.chars.size() == body.fmt.size()) {
      // The format new text takes: that of the first character.
      body.endFmt = body.fmt.front();
    }
    frame.body = std::move(body);
  }

  std::string PlainText(xml_node shape) {
    std::string out;
    bool first = true;
    for (auto p : shape.child("p:txBody").children("a:p")) {
      if (!first) out += "\r";
      first = false;
      for (auto r : p.children()) {
        std::string n = r.name();
        if (n == "a:r" || n == "a:fld") out += r.child_value("a:t");
      }
    }
    return out;
  }

  void DateOf(xml_node shape, detail::HeaderFooterData& d) {
    d.text = PlainText(shape);
    for (auto p : shape.child("p:txBody").children("a:p"))
      for (auto f : p.children("a:fld")) {
        std::string t = f.attribute("type").as_string();
        if (t.rfind("datetime", 0) == 0) {
          d.useFormat = true;
          d.format = DateFormatOf(t);
        }
      }
  }

  // ---- shapes ---------------------------------------------------------------------------
  struct ShapeRefs {
    std::map<int, std::shared_ptr<ppt::Shape>>* byId = nullptr;
  };

  PhChain ChainOf(const Sheet& sheet, xml_node shape) {
    PhChain c;
    xml_node ph = PhOf(shape);
    PhKey key = KeyOf(ph);
    c.type = key.type;
    std::vector<xml_node> up;
    const Sheet* s = &sheet;
    bool fromLayout = s->parent && !s->parent->parent;  // a layout looks up into the master
    while (s->parent) {
      xml_node found = FindPh(s->parent, key, fromLayout);
      if (!found) break;
      up.push_back(found);
      key = KeyOf(PhOf(found));
      s = s->parent;
      fromLayout = true;
    }
    std::reverse(up.begin(), up.end());
    c.shapes = up;
    c.shapes.push_back(shape);
    return c;
  }

  Box BoxOf(xml_node spPr, const PhChain* chain) {
    Box b = ReadXfrm(spPr.child("a:xfrm"));
    if (!b.found && chain)
      for (auto it = chain->shapes.rbegin(); it != chain->shapes.rend() && !b.found; ++it)
        b = ReadXfrm(it->child("p:spPr").child("a:xfrm"));
    return b;
  }

  // Reads the shapes of a tree onto `shapes`; returns the indexes they got.
  std::vector<int32_t> ReadTree(const Sheet& sheet, xml_node tree, Shapes& shapes, const Frame& fr,
                                std::map<int, std::shared_ptr<ppt::Shape>>* byId,
                                const std::vector<int32_t>&, bool skipPlaceholders = false) {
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
        if (xml_node choice = n.child("mc:Choice"); choice.first_child())
          got = ReadTree(sheet, choice, shapes, fr, byId, {}, skipPlaceholders);
        if (got.empty()) got = ReadTree(sheet, n.child("mc:Fallback"), shapes, fr, byId, {}, skipPlaceholders);
        added.insert(added.end(), got.begin(), got.end());
        continue;
      }
      if (name != "p:sp" && name != "p:pic" && name != "p:grpSp" && name != "p:graphicFrame" && name != "p:cxnSp")
        continue;
      if (skipPlaceholders && PhOf(n)) continue;
      auto s = ReadShape(sheet, n, shapes, fr, byId);
      if (s) added.push_back(s->ZOrderPosition());
    }
    return added;
  }

  xml_node NvOf(xml_node shape) {
    for (auto nv : shape.children())
      if (std::string(nv.name()).rfind("p:nv", 0) == 0) return nv;
    return {};
  }

  std::shared_ptr<ppt::Shape> ReadShape(const Sheet& sheet, xml_node n, Shapes& shapes, const Frame& fr,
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
    if (isPh && KeyOf(ph).type == "sldImg") return nullptr;
    Box b = name == "p:graphicFrame" ? ReadXfrm(n.child("p:xfrm")) : BoxOf(spPr, isPh ? &chain : nullptr);
    if (name == "p:grpSp") b = ReadXfrm(spPr.child("a:xfrm"));
    float l = static_cast<float>(fr.X(b.x) / kEmu), t = static_cast<float>(fr.Y(b.y) / kEmu);
    float w = static_cast<float>(b.cx * fr.scaleX / kEmu), h = static_cast<float>(b.cy * fr.scaleY / kEmu);

    std::shared_ptr<ppt::Shape> s;
    std::string prst = spPr.child("a:prstGeom").attribute("prst").as_string();
    if (name == "p:grpSp") {
      xml_node x = spPr.child("a:xfrm");
      double chx = static_cast<double>(x.child("a:chOff").attribute("x").as_llong());
      double chy = static_cast<double>(x.child("a:chOff").attribute("y").as_llong());
      double chcx = static_cast<double>(x.child("a:chExt").attribute("cx").as_llong());
      double chcy = static_cast<double>(x.child("a:chExt").attribute("cy").as_llong());
      Frame inner;
      inner.scaleX = fr.scaleX * (chcx > 0 ? b.cx / chcx : 1);
      inner.scaleY = fr.scaleY * (chcy > 0 ? b.cy / chcy : 1);
      inner.offX = fr.X(b.x) - chx * inner.scaleX;
      inner.offY = fr.Y(b.y) - chy * inner.scaleY;
      auto members = ReadTree(sheet, n, shapes, inner, byId, {});
      if (members.empty()) return nullptr;
      if (members.size() == 1) return shapes.Item(members[0]);
      s = shapes.Range(members)->Group();
    } else if (name == "p:cxnSp" || prst == "line" || prst == "straightConnector1" || prst.rfind("bentConnector", 0) == 0 ||
               prst.rfind("curvedConnector", 0) == 0) {
      float x1 = l, y1 = t, x2 = l + w, y2 = t + h;
      if (b.flipH) std::swap(x1, x2);
      if (b.flipV) std::swap(y1, y2);
      s = shapes.AddLine(x1, y1, x2, y2);
      b.flipH = b.flipV = false;
    } else if (name == "p:pic") {
      s = Picture(sheet, n, nvPr, shapes, l, t, w, h);
    } else if (name == "p:graphicFrame") {
      xml_node data = n.child("a:graphic").child("a:graphicData");
      xml_node tbl = data.child("a:tbl");
      if (!tbl) {
        s = FramePicture(sheet, data, shapes, l, t, w, h);  // a chart, diagram or object
        if (!s) return nullptr;
      } else {
      std::vector<xml_node> rows;
      for (auto r : tbl.children("a:tr")) rows.push_back(r);
      int cols = 0;
      for (auto c : tbl.child("a:tblGrid").children("a:gridCol")) ++cols, (void)c;
      if (rows.empty() || cols == 0 || rows.size() > 75 || cols > 75) return nullptr;
      s = shapes.AddTable(static_cast<int32_t>(rows.size()), cols, l, t, w, h);
      auto table = s->Table();
      for (size_t r = 0; r < rows.size(); ++r) {
        int c = 0;
        for (auto tc : rows[r].children("a:tc")) {
          if (++c > cols) break;
          auto cell = table->Cell(static_cast<int32_t>(r) + 1, c)->Shape();
          auto& cd = cell->data();
          if (auto tcPr = tc.child("a:tcPr")) ReadFill(tcPr, cd.fill);
          if (tc.child("a:txBody")) ReadText(tc.child("a:txBody"), sheet.part, nullptr, {}, cd.text);
        }
      }
      }
    } else if (isPh) {
      std::string type = KeyOf(ph).type;
      bool vert = std::string(ph.attribute("orient").as_string()) == "vert";
      s = shapes.AddPlaceholder(PlaceholderType(type, vert), l, t, w, h);
    } else if (cNvPr && nv.child("p:cNvSpPr").attribute("txBox").as_bool()) {
      s = shapes.AddTextbox(msoTextOrientationHorizontal, l, t, w, h);
      s->data().text.autoSize = ppAutoSizeNone;
    } else {
      s = shapes.AddShape(AutoShapeOf(prst.empty() ? "rect" : prst), l, t, w, h);
    }
    if (!s) return nullptr;
    auto& d = s->data();
    if (*cNvPr.attribute("name").as_string()) d.name = cNvPr.attribute("name").as_string();  // else the model's name
    if (b.rot != 0) s->SetRotation(b.rot);
    if (b.flipH != (s->HorizontalFlip() != 0)) s->Flip(0);
    if (b.flipV != (s->VerticalFlip() != 0)) s->Flip(1);
    if (cNvPr.attribute("hidden").as_bool()) d.visible = false;
    d.actions = Actions(cNvPr, sheet.part);
    if (name == "p:grpSp") {
      ReadFill(spPr, d.fill);
    } else if (name != "p:graphicFrame") {
      StyleRefs(n.child("p:style"), d);
      if (isPh)
        for (auto sh : chain.shapes) {
          ReadFill(sh.child("p:spPr"), d.fill);
          ReadLine(sh.child("p:spPr").child("a:ln"), d.line);
        }
      else {
        ReadFill(spPr, d.fill);
        ReadLine(spPr.child("a:ln"), d.line);
      }
    }
    if (xml_node tx = n.child("p:txBody"); tx && d.hasTextFrame) {
      RunStyle shapeRun;
      if (auto fr2 = n.child("p:style").child("a:fontRef"))
        if (auto c = pal_.Color(fr2)) shapeRun.color = *c;
      if (auto fr2 = n.child("p:style").child("a:fontRef"); fr2 && fr2.attribute("idx"))
        shapeRun.font = std::string(fr2.attribute("idx").as_string()) == "major" ? theme_.majorFont : theme_.minorFont;
      ReadText(tx, sheet.part, isPh ? &chain : nullptr, shapeRun, d.text);
    } else if (isPh && d.hasTextFrame) {
      // A placeholder without its own text still takes its chain's fonts for new text.
      ReadText(xml_node(), sheet.part, &chain, {}, d.text);
    }
    Tags(nvPr, sheet.part, *s->Tags());
    int id = cNvPr.attribute("id").as_int(-1);
    if (byId && id >= 0) (*byId)[id] = s;
    return s;
  }

  void StyleRefs(xml_node style, ppt::Shape::Data& d) {
    if (!style) return;
    if (auto f = style.child("a:fillRef"); f && f.attribute("idx").as_int() > 0) {
      d.fill.visible = true;
      d.fill.type = msoFillSolid;
      if (auto c = pal_.Color(f)) d.fill.foreColor = *c;
    }
    if (auto l = style.child("a:lnRef"); l && l.attribute("idx").as_int() > 0) {
      d.line.visible = true;
      if (auto c = pal_.Color(l)) d.line.foreColor = *c;
    }
  }

  std::shared_ptr<ppt::Shape> Picture(const Sheet& sheet, xml_node n, xml_node nvPr, Shapes& shapes, float l, float t,
                                      float w, float h) {
    const Relationships& rels = pkg_.Rels(sheet.part);
    xml_node audio = nvPr.child("a:audioFile");
    if (!audio) audio = nvPr.child("a:wavAudioFile");
    xml_node video = nvPr.child("a:videoFile");
    if (audio || video) {
      // Embedded media sits behind p14:media r:embed; a:audioFile r:link names the file.
      std::string embed;
      for (auto ext : nvPr.child("p:extLst").children("p:ext"))
        if (auto m = ext.child("p14:media")) embed = m.attribute("r:embed").as_string();
      xml_node linkNode = audio ? audio : video;
      std::string link = linkNode.attribute("r:link").as_string();
      if (link.empty()) link = linkNode.attribute("r:embed").as_string();
      auto er = embed.empty() ? rels.end() : rels.find(embed);
      auto lr = link.empty() ? rels.end() : rels.find(link);
      std::shared_ptr<ppt::Shape> s;
      if (er != rels.end() && !er->second.external) {
        auto data = pkg_.Media(er->second.target);
        s = shapes.AddMediaObjectFromData(*data, er->second.target, l, t, w, h);
        s->data().media.data = data;
        s->data().media.sourceFullName = "";
      } else if (lr != rels.end() && !lr->second.external) {
        auto data = pkg_.Media(lr->second.target);
        s = shapes.AddMediaObjectFromData(*data, lr->second.target, l, t, w, h);
        s->data().media.data = data;
        s->data().media.sourceFullName = "";
      } else if (lr != rels.end()) {
        std::string path = LinkedPath(lr->second.target);
        s = shapes.AddMediaObjectFromData({}, path, l, t, w, h);
        std::vector<uint8_t> head;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
          head.resize(16);
          head.resize(std::fread(head.data(), 1, head.size(), f));
          std::fclose(f);
        }
        int32_t type = detail::SniffSoundType(head, path);
        std::string ext = std::filesystem::path(path).extension().string();
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type == ppSoundNone && ext == ".wav") type = ppSoundWAV;
        if (type == ppSoundNone && (ext == ".mid" || ext == ".midi")) type = ppSoundMIDI;
        s->data().media.soundType = type;
        s->data().media.data = nullptr;
      } else {
        return nullptr;
      }
      if (video) s->data().media.mediaType = ppMediaTypeMovie;
      return s;
    }
    xml_node blip = n.child("p:blipFill").child("a:blip");
    auto r = rels.find(blip.attribute("r:embed").as_string());
    if (r == rels.end()) r = rels.find(blip.attribute("r:link").as_string());
    if (r == rels.end() || r->second.external)
      return LinkedPicture(r == rels.end() ? std::string() : r->second.target, shapes, l, t, w, h);
    auto data = pkg_.Media(r->second.target);
    auto s = shapes.AddPictureFromData(*data, l, t, w, h);
    s->data().picture.data = data;
    return s;
  }

  // A linked picture: the file when it is a PNG or JPEG in the deck's folder or below it, else a
  // box saying which picture is not shown. Web addresses and files elsewhere are never read:
  // the link comes from the deck.
  std::shared_ptr<ppt::Shape> LinkedPicture(const std::string& target, Shapes& shapes, float l, float t, float w,
                                            float h) {
    std::string why = "Linked picture not found";
    if (auto bytes = ReadLinkedFile(target, why)) {
      std::string format = detail::SniffPictureFormat(*bytes);
      if (format == "png" || format == "jpg") return shapes.AddPictureFromData(std::move(*bytes), l, t, w, h);
      why = "Linked picture not readable";
    }
    std::string name = target.substr(target.find_last_of("/\\") == std::string::npos ? 0 : target.find_last_of("/\\") + 1);
    auto s = shapes.AddShape(msoShapeRectangle, l, t, w, h);
    auto& d = s->data();
    d.fill = {};
    d.fill.foreColor = {RGB(242, 242, 242), 0};
    d.line.visible = true;
    d.line.foreColor = {RGB(128, 128, 128), 0};
    d.line.weight = 0.75f;
    auto frame = s->TextFrame();
    frame->SetVerticalAnchor(msoAnchorMiddle);
    frame->SetWordWrap(true);
    auto text = frame->TextRange();
    text->SetText(name.empty() ? why : why + ": " + name);
    text->Font()->SetSize(10);
    text->Font()->Color()->SetRGB(RGB(89, 89, 89));
    text->ParagraphFormat()->SetAlignment(ppAlignCenter);
    return s;
  }

  // The bytes of a linked file inside the deck's folder; nothing (and why in `why`) for a web
  // address, a file outside the folder (also through a symbolic link), a missing or huge one.
  std::optional<std::vector<uint8_t>> ReadLinkedFile(const std::string& target, std::string& why) {
    namespace fs = std::filesystem;
    if (target.empty()) return std::nullopt;
    auto colon = target.find(':');
    if (colon != std::string::npos && colon > 1) {  // "x:" is a drive letter, not a scheme
      std::string scheme = target.substr(0, colon);
      bool isScheme = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
      for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (isScheme && scheme != "file") {
        why = "Linked picture not loaded from the web";
        return std::nullopt;
      }
    }
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(fileName_)).parent_path(), ec);
    if (ec) return std::nullopt;
    std::string full = LinkedPath(target);
    if (full.find('\0') != std::string::npos) return std::nullopt;
    fs::path path = fs::weakly_canonical(fs::path(full), ec);
    if (ec) return std::nullopt;
    fs::path rel = path.lexically_relative(folder);
    if (rel.empty() || *rel.begin() == "..") {
      why = "Linked picture outside the presentation's folder";
      return std::nullopt;
    }
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    if (ec || size > Package::kMaxMedia) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) return std::nullopt;
    return bytes;
  }

  // The picture that a chart, diagram or object frame carries for readers that can't show it
  // (an object's p:oleObj/p:pic, also inside mc:Fallback); nothing when it has none.
  std::shared_ptr<ppt::Shape> FramePicture(const Sheet& sheet, xml_node data, Shapes& shapes, float l, float t, float w,
                                           float h) {
    xml_node blip;
    for (auto x : data.select_nodes(".//a:blip[@r:embed]")) {
      blip = x.node();
      break;
    }
    if (!blip) return nullptr;
    const Relationships& rels = pkg_.Rels(sheet.part);
    auto r = rels.find(blip.attribute("r:embed").as_string());
    if (r == rels.end() || r->second.external) return nullptr;
    auto bytes = pkg_.Media(r->second.target);
    xml_node ole = data.child("p:oleObj");
    for (auto x : data.select_nodes(".//p:oleObj")) {
      if (ole) break;
      ole = x.node();
    }
    if (!ole) {
      auto s = shapes.AddPictureFromData(*bytes, l, t, w, h);
      s->data().picture.data = bytes;
      return s;
    }
    auto s = shapes.AddOLEObject(l, t, w, h, ole.attribute("progId").as_string());
    s->data().picture = {detail::SniffPictureFormat(*bytes), bytes};
    s->data().line.visible = false;
    return s;
  }

  // A linked file's full path: relative targets are relative to the presentation's folder.
  std::string LinkedPath(const std::string& target) {
    std::string t = target;
    if (t.rfind("file:///", 0) == 0) t = t.substr(7);
    else if (t.rfind("file://", 0) == 0) t = t.substr(7);
    for (auto& c : t)
      if (c == '\\') c = '/';
    std::string decoded;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '%' && i + 2 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(t[i + 2]))) {
        decoded += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += t[i];
      }
    }
    std::filesystem::path p(decoded);
    if (p.is_relative()) p = std::filesystem::absolute(std::filesystem::path(fileName_).parent_path()) / p;
    return p.lexically_normal().generic_string();
  }

  // ---- slides ---------------------------------------------------------------------------
  void ReadSlide(const std::string& part, Slide& slide) {
    Sheet sheet;
    sheet.part = part;
    sheet.doc = pkg_.Xml(part);
    sheet.root = sheet.doc->child("p:sld");
    if (!sheet.root) throw std::runtime_error("the part \"" + part + "\" is not a slide");
    std::string layoutPart, notesPart;
    for (auto& [id, rel] : pkg_.Rels(part)) {
      if (rel.type == "slideLayout") layoutPart = rel.target;
      if (rel.type == "notesSlide") notesPart = rel.target;
    }
    const Sheet* layout = layoutPart.empty() ? &master_ : &LoadLayout(layoutPart);
    sheet.parent = layout;
    auto& sd = slide.data();
    if (layout != &master_ && layoutPart != titleLayout_) sd.layoutSheet = LayoutSheet(*layout);
    MapScope scope(*this, MapOf(sheet.root));
    std::string ltype = layout == &master_ ? "obj" : layout->root.attribute("type").as_string("cust");
    sd.layout = layoutPart == titleLayout_ && !titleLayout_.empty() ? ppLayoutTitle : LayoutOf(ltype);
    if (ltype == "title") sd.layout = ppLayoutTitle;
    sd.scheme = pres_.SlideMaster()->data().scheme;
    if (scope.Changed()) Scheme(slide);
    sd.transition.hidden = !sheet.root.attribute("show").as_bool(true);
    sd.displayMasterShapes = sheet.root.attribute("showMasterSp").as_bool(true);
    if (xml_node bg = sheet.root.child("p:cSld").child("p:bg")) {
      sd.followMasterBackground = false;
      ReadBackground(bg, sd.background);
    } else {
      Background(*layout, sd.background);
    }
    std::map<int, std::shared_ptr<ppt::Shape>> byId;
    auto shapes = slide.Shapes();
    ReadTree(sheet, sheet.Tree(), *shapes, Frame{}, &byId, {});
    Tags(sheet.root.child("p:cSld"), part, *slide.Tags());
    Tags(sheet.root, part, *slide.Tags());
    Transition(sheet, sd.transition);
    Timing(sheet.root.child("p:timing"), byId);
    SlideHeadersFooters(sheet, slide);
    if (!notesPart.empty()) Notes(notesPart, slide);
  }

  void Transition(const Sheet& sheet, detail::TransitionData& t) {
    xml_node tr = sheet.root.child("p:transition");
    for (auto ac : sheet.root.children("mc:AlternateContent")) {
      if (tr) break;
      tr = ac.child("mc:Choice").child("p:transition");
      if (!tr) tr = ac.child("mc:Fallback").child("p:transition");
    }
    if (!tr) return;
    std::string spd = tr.attribute("spd").as_string("fast");
    t.speed = spd == "slow" ? 1 : spd == "med" ? 2 : 3;
    t.advanceOnClick = tr.attribute("advClick").as_bool(true);
    if (auto a = tr.attribute("advTm")) {
      t.advanceOnTime = true;
      t.advanceTime = static_cast<float>(a.as_llong()) / 1000.0f;
    }
    t.entryEffect = ppEffectNone;
    for (auto e : tr.children()) {
      std::string n = e.name();
      if (n == "p:sndAc" || n == "p:extLst") continue;
      std::string dir = e.attribute("dir").as_string();
      if (n == "p:fade") t.entryEffect = ppEffectFade;
      else if (n == "p:cut") t.entryEffect = e.attribute("thruBlk").as_bool() ? ppEffectCutThroughBlack : ppEffectCut;
      else if (n == "p:dissolve") t.entryEffect = ppEffectDissolve;
      else if (n == "p:random") t.entryEffect = ppEffectRandom;
      else if (n == "p:wipe") t.entryEffect = dir == "u" ? ppEffectWipeUp : dir == "r" ? ppEffectWipeRight
                                            : dir == "d" ? ppEffectWipeDown : ppEffectWipeLeft;
      else if (n == "p:cover") t.entryEffect = dir == "u" ? ppEffectCoverUp : dir == "r" ? ppEffectCoverRight
                                             : dir == "d" ? ppEffectCoverDown : ppEffectCoverLeft;
      else if (n == "p:pull") t.entryEffect = dir == "u" ? ppEffectUncoverUp : dir == "r" ? ppEffectUncoverRight
                                            : dir == "d" ? ppEffectUncoverDown : ppEffectUncoverLeft;
      else if (n == "p:blinds") t.entryEffect = dir == "vert" ? ppEffectBlindsVertical : ppEffectBlindsHorizontal;
      else if (n == "p:checker") t.entryEffect = dir == "vert" ? ppEffectCheckerboardDown : ppEffectCheckerboardAcross;
      else if (n == "p:randomBar") t.entryEffect = dir == "vert" ? ppEffectRandomBarsVertical : ppEffectRandomBarsHorizontal;
      else if (n == "p:zoom") t.entryEffect = std::string(e.attribute("dir").as_string()) == "in" ? ppEffectBoxIn : ppEffectBoxOut;
      else t.entryEffect = ppEffectFade;
    }
    xml_node snd = tr.child("p:sndAc");
    if (snd.child("p:endSnd")) t.sound.type = ppSoundStopPrevious;
    if (xml_node s = snd.child("p:stSnd").child("p:snd")) {
      auto& rels = pkg_.Rels(sheet.part);
      auto r = rels.find(s.attribute("r:embed").as_string());
      if (r != rels.end() && !r->second.external) {
        t.sound.type = ppSoundFile;
        t.sound.name = s.attribute("name").as_string();
        t.sound.data = pkg_.Media(r->second.target);
      }
    }
  }

  static int32_t EntranceEffect(int preset, int sub) {
    switch (preset) {
      case 2:  // fly in: the subtype's bits are top 1, right 2, bottom 4, left 8
        switch (sub) {
          case 8: return ppEffectFlyFromLeft;
          case 1: return ppEffectFlyFromTop;
          case 2: return ppEffectFlyFromRight;
          case 4: return ppEffectFlyFromBottom;
          case 9: return ppEffectFlyFromTopLeft;
          case 3: return ppEffectFlyFromTopRight;
          case 12: return ppEffectFlyFromBottomLeft;
          case 6: return ppEffectFlyFromBottomRight;
          default: return ppEffectFlyFromBottom;
        }
      case 1: return ppEffectAppear;
      case 9: return ppEffectDissolve;
      case 10: return ppEffectFade;
      case 3: return sub == 5 ? ppEffectBlindsVertical : ppEffectBlindsHorizontal;
      case 5: return sub == 5 ? ppEffectCheckerboardDown : ppEffectCheckerboardAcross;
      case 4: return sub == 32 ? ppEffectBoxIn : ppEffectBoxOut;
      case 14: return sub == 5 ? ppEffectRandomBarsVertical : ppEffectRandomBarsHorizontal;
      case 22:  // wipe, named for the side it starts from
        switch (sub) {
          case 1: return ppEffectWipeDown;
          case 2: return ppEffectWipeLeft;
          case 4: return ppEffectWipeUp;
          default: return ppEffectWipeRight;
        }
      case 24: return ppEffectRandom;
      case 53: case 23: return ppEffectZoomIn;
      default: return ppEffectAppear;
    }
  }

  static int SpidOf(xml_node n) {
    for (auto t : n.select_nodes(".//p:spTgt")) return t.node().attribute("spid").as_int(-1);
    return -1;
  }

  void Timing(xml_node timing, std::map<int, std::shared_ptr<ppt::Shape>>& byId) {
    if (!timing) return;
    xml_node main;
    for (auto c : timing.select_nodes(".//p:cTn[@nodeType='mainSeq']")) {
      main = c.node();
      break;
    }
    int32_t order = 0;
    std::set<int> textBuild;
    for (auto b : timing.child("p:bldLst").children("p:bldP"))
      if (std::string(b.attribute("build").as_string()) == "p") textBuild.insert(b.attribute("spid").as_int(-1));
    if (!main) return;
    // Each effect is a p:cTn carrying a node type: the click effects and the ones started with
    // or after them, in the order of the sequence.
    for (auto x : main.select_nodes(".//p:cTn[@presetClass]")) {
      xml_node c = x.node();
      std::string cls = c.attribute("presetClass").as_string();
      std::string nodeType = c.attribute("nodeType").as_string();
      int spid = SpidOf(c);
      auto it = byId.find(spid);
      if (it == byId.end()) continue;
      auto& a = it->second->data().animation;
      bool paragraphs = !c.select_nodes(".//p:txEl/p:pRg").empty();
      if (cls == "entr") {
        if (!a.animate) {
          a.animate = true;
          a.animationOrder = ++order;
          a.entryEffect = EntranceEffect(c.attribute("presetID").as_int(), c.attribute("presetSubtype").as_int());
          a.advanceMode = nodeType == "clickEffect" ? ppAdvanceOnClick : ppAdvanceOnTime;
          a.advanceTime = 0;
        }
        if (paragraphs || textBuild.count(spid)) a.textLevelEffect = ppAnimateByFirstLevel;
      } else if (cls == "mediacall") {
        if (it->second->Type() != msoMedia) continue;
        bool play = false;
        for (auto cmd : c.select_nodes(".//p:cmd"))
          if (std::string(cmd.node().attribute("cmd").as_string()).rfind("play", 0) == 0) play = true;
        if (!play) continue;
        if (!a.animate) {
          a.animate = true;
          a.animationOrder = ++order;
          a.advanceMode = nodeType == "clickEffect" ? ppAdvanceOnClick : ppAdvanceOnTime;
        }
        if (a.entryEffect == ppEffectNone) a.entryEffect = ppEffectCut;  // as the model gives an animated shape
        a.play.playOnEntry = true;
      }
    }
    // How long media plays on: p:audio / p:video nodes of the timing tree.
    for (auto x : timing.select_nodes(".//p:cMediaNode")) {
      xml_node m = x.node();
      int spid = SpidOf(m);
      auto it = byId.find(spid);
      if (it == byId.end() || it->second->Type() != msoMedia) continue;
      auto& play = it->second->data().animation.play;
      int slides = m.attribute("numSld").as_int(1);
      play.stopAfterSlides = std::max(1, slides);
      play.hideWhileNotPlaying = m.attribute("showWhenStopped").as_bool(true) == false;
      if (std::string(m.child("p:cTn").attribute("repeatCount").as_string()) == "indefinite") play.loopUntilStopped = true;
    }
  }

  // ---- headers and footers --------------------------------------------------------------
  void SlideHeadersFooters(const Sheet& sheet, Slide& slide) {
    auto& hf = slide.data().headersFooters;
    std::vector<xml_node> phs;
    CollectPh(sheet.Tree(), phs);
    for (auto s : phs) {
      std::string t = KeyOf(PhOf(s)).type;
      if (t == "ftr") {
        hf.footer.visible = true;
        hf.footer.text = PlainText(s);
      } else if (t == "dt") {
        hf.dateAndTime.visible = true;
        DateOf(s, hf.dateAndTime);
      } else if (t == "sldNum") {
        hf.slideNumber.visible = true;
      } else if (t == "hdr") {
        hf.header.visible = true;
        hf.header.text = PlainText(s);
      }
    }
    bool title = slide.data().layout == ppLayoutTitle;
    bool any = hf.footer.visible || hf.dateAndTime.visible || hf.slideNumber.visible;
    (title ? titleShown_ : otherShown_) |= any;
    if (title) ++titleSlides_;
    auto& mhf = pres_.SlideMaster()->data().headersFooters;
    if (hf.footer.visible) {
      mhf.footer.visible = true;
      if (!hf.footer.text.empty()) mhf.footer.text = hf.footer.text;
    }
    if (hf.dateAndTime.visible) {
      mhf.dateAndTime.visible = true;
      mhf.dateAndTime.text = hf.dateAndTime.text;
      mhf.dateAndTime.useFormat = hf.dateAndTime.useFormat;
      mhf.dateAndTime.format = hf.dateAndTime.format;
    }
    if (hf.slideNumber.visible) mhf.slideNumber.visible = true;
  }

  void FinishHeadersFooters() {
    // Footers are off on title slides when slides show them but no title slide does.
    bool display = titleSlides_ == 0 || titleShown_ || !otherShown_;
    // A master's p:hf switches single items off for every slide.
    if (xml_node h = master_.root.child("p:hf")) {
      auto& mhf = pres_.SlideMaster()->data().headersFooters;
      if (!h.attribute("ftr").as_bool(true)) mhf.footer.visible = false;
      if (!h.attribute("dt").as_bool(true)) mhf.dateAndTime.visible = false;
      if (!h.attribute("sldNum").as_bool(true)) mhf.slideNumber.visible = false;
      if (!h.attribute("hdr").as_bool(true)) mhf.header.visible = false;
    }
    pres_.SlideMaster()->data().headersFooters.displayOnTitleSlide = display;
    for (auto s : pres_.Slides()) s->data().headersFooters.displayOnTitleSlide = display;
    if (pres_.HasTitleMaster()) {
      auto& t = pres_.TitleMaster()->data().headersFooters;
      t = pres_.SlideMaster()->data().headersFooters;
      if (!display) t.footer.visible = t.dateAndTime.visible = t.slideNumber.visible = false;
    }
  }

  // ---- notes ----------------------------------------------------------------------------
  void Notes(const std::string& part, Slide& slide) {
    auto doc = pkg_.Xml(part);
    xml_node root = doc->child("p:notes");
    if (!root) throw std::runtime_error("the part \"" + part + "\" is not a notes page");
    auto page = slide.NotesPage()->Item(1);
    std::shared_ptr<ppt::Shape> body;
    for (auto s : page->Shapes())
      if (s->Type() == msoPlaceholder && s->PlaceholderFormat()->Type() == ppPlaceholderBody) body = s;
    std::vector<xml_node> phs;
    CollectPh(root.child("p:cSld").child("p:spTree"), phs);
    for (auto s : phs) {
      if (KeyOf(PhOf(s)).type != "body" || !body) continue;
      ReadText(s.child("p:txBody"), part, nullptr, {}, body->data().text);
      break;
    }
  }

  std::string fileName_;
  Presentation& pres_;
  Package pkg_;
  Theme theme_;
  std::shared_ptr<pugi::xml_document> presDoc_;
  ColorMap clrMap_, masterMap_;
  Palette pal_;
  ListStyle defaultStyle_, titleStyle_, bodyStyle_, otherStyle_;
  Sheet master_;
  std::map<std::string, Sheet> layouts_;
  std::map<std::string, std::shared_ptr<Master>> sheets_;  // layout part -> its sheet, or empty
  std::string titleLayout_;
  std::map<std::string, int32_t> slideIndex_, slideIdOf_;
  bool titleShown_ = false, otherShown_ = false;
  int titleSlides_ = 0;
  int depth_ = 0;
};

[[noreturn]] void Bad(const std::string& fileName, const std::string& why) {
  detail::RaiseRequest("The file \"" + fileName + "\" is not a readable presentation: " + why + ".");
}

// Registers the importer when the model's library is loaded.
const bool registered = [] {
  RegisterImporter(Importer{"Open XML presentation", LooksLikePackage, ReadPackage});
  return true;
}();

}  // namespace

bool LooksLikePackage(const std::vector<uint8_t>& head) {
  if (head.size() < 30 || std::memcmp(head.data(), "PK\3\4", 4) != 0) return false;
  std::string s(head.begin(), head.end());
  return s.find("[Content_Types].xml") != std::string::npos || s.find("_rels/.rels") != std::string::npos ||
         s.find("ppt/") != std::string::npos || s.find("docProps/") != std::string::npos;
}

void ReadPackage(const std::string& fileName, Presentation& into) {
  (void)registered;
  try {
    Reader(fileName, into).Read();
  } catch (const vb::ErrObject& e) {
    Bad(fileName, "it holds a value the model refuses (" + e.Description + ")");
  } catch (const std::bad_alloc&) {
    Bad(fileName, "it is too large");
  } catch (const std::exception& e) {
    Bad(fileName, e.what());
  }
}

}  // namespace ppt::pptx
