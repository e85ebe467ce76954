// Reads a .pptx into the model: the presentation part, its masters, layouts and slides, with
// every value a placeholder inherits resolved down the chain presentation default text style
// -> master text styles -> master placeholder -> layout placeholder -> slide shape -> run.
#include "platform/ppt/pptx/PptxImporter.h"

#include <cstring>

#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {

// Both "twoColTx" and "twoObj" map to two-column text; any type not listed, such as "cust", falls
// back to ppLayoutText.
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

// Order matters here. The first master, its theme and colour map are set before LoadStyles, and
// every slide part and id is gathered and an empty slide added for each before any slide is read,
// so a slide-jump action in an early slide can find a later slide's number and model id.
void Reader::Read() {
  // The presentation part from the package relationships.
  std::string presPart;
  // Relationships are visited in Id order, so with more than one officeDocument relationship the
  // last by Id wins.
  for (auto& [id, rel] : pkg_.Rels(""))
    if (rel.type == "officeDocument") presPart = rel.target;
  if (presPart.empty()) {
    if (!pkg_.Has("ppt/presentation.xml")) throw std::runtime_error("it holds no presentation");
    presPart = "ppt/presentation.xml";
  }
  if (!pkg_.Has(presPart)) throw std::runtime_error("it holds no presentation");
  presDoc_ = pkg_.Xml(presPart);
  presPart_ = presPart;
  xml_node pres = presDoc_->child("p:presentation");
  if (!pres) throw std::runtime_error("the presentation part is not a presentation");
  const Relationships& rels = pkg_.Rels(presPart);

  auto ps = pres_.PageSetup();
  if (auto sz = pres.child("p:sldSz")) {
    float w = Pt(sz.attribute("cx"), 720), h = Pt(sz.attribute("cy"), 540);
    // A missing or non-positive size leaves the page setup's own width and height.
    if (w > 0 && h > 0) {
      ps->SetSlideWidth(w);
      ps->SetSlideHeight(h);
    }
  }
  ps->SetFirstSlideNumber(pres.attribute("firstSlideNum").as_int(1));

  // The (first) master, its theme and colour map.
  xml_node mid = pres.child("p:sldMasterIdLst").child("p:sldMasterId");
  // Only the first master of the list is read here; an absent list or an id with no relationship
  // raises.
  auto mrel = rels.find(mid.attribute("r:id").as_string());
  if (mrel == rels.end()) throw std::runtime_error("the presentation has no slide master");
  master_ = OpenSheet(mrel->second.target, "p:sldMaster", "a slide master");
  for (auto& [id, rel] : pkg_.Rels(master_.part))
    if (rel.type == "theme") ReadTheme(rel.target);
  for (auto a : master_.root.child("p:clrMap").attributes()) clrMap_[a.name()] = a.as_string();
  // masterMap_ keeps the current master's own map as MapOf's fallback, while clrMap_ may later be
  // replaced by scopes for one slide.
  masterMap_ = clrMap_;
  // The palette holds pointers to theme_ and clrMap_, so replacing those members (as the scopes
  // do) changes colour lookups without re-pointing it.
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
    // Inserting at Count() + 1 appends, so slide i + 1 of the model stands for slideParts[i].
    auto s = slides->AddEmpty(slides->Count() + 1, ppLayoutBlank);
    slideIndex_[slideParts[i]] = static_cast<int32_t>(i + 1);
    slideIdOf_[slideParts[i]] = s->SlideID();
  }
  for (size_t i = 0; i < slideParts.size(); ++i) {
    // noteSlide_ is the 1-based number of the slide being read, and 0 once all are read.
    noteSlide_ = static_cast<int32_t>(i) + 1;
    ReadSlide(slideParts[i], *slides->Item(noteSlide_));
  }
  noteSlide_ = 0;
  FinishHeadersFooters();
  FinishNotes();
}

// The text styles, whose colours depend on the colour map in use.
void Reader::LoadStyles() {
  // The lists resolve their colours through pal_, so they must be read again whenever the theme or
  // colour map changes, as MasterScope does on entry and exit.
  defaultStyle_ = ReadList(presDoc_->child("p:presentation").child("p:defaultTextStyle"), pal_, presPart_);
  auto tx = masterNow_->root.child("p:txStyles");
  titleStyle_ = ReadList(tx.child("p:titleStyle"), pal_, masterNow_->part);
  bodyStyle_ = ReadList(tx.child("p:bodyStyle"), pal_, masterNow_->part);
  otherStyle_ = ReadList(tx.child("p:otherStyle"), pal_, masterNow_->part);
}

// The colour map of a slide or layout: its own override, else the master's.
ColorMap Reader::MapOf(const Sheet& sheet) const {
  // Only sheets that have a parent are checked, so a master's own override is never consulted: a
  // slide's override wins, then its layout's, then masterMap_.
  for (const Sheet* s = &sheet; s && s->parent; s = s->parent) {
    xml_node o = s->root.child("p:clrMapOvr").child("a:overrideClrMapping");
    if (!o) continue;
    ColorMap m;
    for (auto a : o.attributes()) m[a.name()] = a.as_string();
    return m;
  }
  return masterMap_;
}

// Nothing is switched when the master is already current or has no look in otherLooks_ (the first
// master never has one), so saved_ stays unset.
Reader::MasterScope::MasterScope(Reader& r, const Sheet& master) : r_(r) {
  auto look = r.otherLooks_.find(master.part);
  if (&master == r.masterNow_ || look == r.otherLooks_.end()) return;
  saved_ = {r.masterNow_, r.theme_, r.themeDoc_, r.themePart_, r.masterMap_};
  r.masterNow_ = &master;
  r.theme_ = look->second.theme;
  r.themeDoc_ = look->second.themeDoc;
  r.themePart_ = look->second.themePart;
  // clrMap_ is replaced too, so a MapScope must be opened after this scope for its map to be in
  // effect, as ReadSlide does.
  r.masterMap_ = r.clrMap_ = look->second.map;
  r.LoadStyles();
}

Reader::MasterScope::~MasterScope() {
  if (!Changed()) return;
  r_.masterNow_ = saved_.master;
  r_.theme_ = std::move(saved_.theme);
  r_.themeDoc_ = std::move(saved_.themeDoc);
  r_.themePart_ = std::move(saved_.themePart);
  r_.masterMap_ = r_.clrMap_ = std::move(saved_.map);
  r_.LoadStyles();
}

// Overwrites theme_ by name without clearing it, so colours and fonts the part leaves out keep
// their previous values.
void Reader::ReadTheme(const std::string& part) {
  auto doc = pkg_.Xml(part);
  themeDoc_ = doc;
  themePart_ = part;
  xml_node te = doc->child("a:theme").child("a:themeElements");
  for (auto c : te.child("a:clrScheme").children()) {
    std::string n = c.name();
    if (n.rfind("a:", 0) != 0) continue;
    Palette raw;
    // A fresh Palette is used, not pal_, so an entry resolves without the current theme or colour
    // map.
    if (auto v = raw.Color(c)) theme_.colors[n.substr(2)] = v->rgb;
  }
  auto fonts = te.child("a:fontScheme");
  // Set only when a:latin is present; a latin element without a typeface gives "Arial".
  if (auto f = fonts.child("a:majorFont").child("a:latin")) theme_.majorFont = f.attribute("typeface").as_string("Arial");
  if (auto f = fonts.child("a:minorFont").child("a:latin")) theme_.minorFont = f.attribute("typeface").as_string("Arial");
  // The East Asian and complex-script faces are always replaced, becoming empty when the theme
  // gives none.
  theme_.majorEastAsian = fonts.child("a:majorFont").child("a:ea").attribute("typeface").as_string();
  theme_.minorEastAsian = fonts.child("a:minorFont").child("a:ea").attribute("typeface").as_string();
  theme_.majorComplexScript = fonts.child("a:majorFont").child("a:cs").attribute("typeface").as_string();
  theme_.minorComplexScript = fonts.child("a:minorFont").child("a:cs").attribute("typeface").as_string();
}

// Reads the first master's scheme, background and shapes, loads every layout it links, turns the
// first "title" layout into the title master, and takes footer text and date from the master's
// placeholders.
void Reader::ReadMasters() {
  auto m = pres_.SlideMaster();
  m->SetName("SlideMaster");
  Scheme(*m);
  noteDesign_ = m.get();
  Background(master_, m->data().background);
  ClearShapes(*m);
  ReadTree(master_, master_.Tree(), *m->Shapes(), Frame{}, nullptr, {});
  // The layouts; a title layout stands in for the title master.
  for (auto& [id, rel] : pkg_.Rels(master_.part)) {
    if (rel.type != "slideLayout") continue;
    LoadLayout(rel.target);
  }
  for (auto& [part, layout] : layouts_) {
    // Only one title master is made: once HasTitleMaster is true, further title layouts are
    // skipped.
    if (std::string(layout.root.attribute("type").as_string()) != "title" || pres_.HasTitleMaster()) continue;
    MapScope scope(*this, MapOf(layout));  // what the layout draws, it draws in its own colours
    auto t = pres_.AddTitleMaster();
    t->SetName("TitleMaster");
    Scheme(*t);
    noteDesign_ = t.get();
    Background(layout, t->data().background);
    ClearShapes(*t);
    if (layout.root.attribute("showMasterSp").as_bool(true)) {
      // The master's pictures are noted as its, once.
      noteDesign_ = m.get();
      // noteDesign_ points at the slide master while the master's shapes are copied, and back at
      // the title master for the layout's own shapes.
      ReadTree(master_, master_.Tree(), *t->Shapes(), Frame{}, nullptr, {}, true);
      noteDesign_ = t.get();
    }
    ReadTree(layout, layout.Tree(), *t->Shapes(), Frame{}, nullptr, {});
    // ReadSlide compares each slide's layout with titleLayout_ to give it ppLayoutTitle and to
    // decide whether it needs its own layout sheet.
    titleLayout_ = part;
  }
  noteDesign_ = nullptr;
  auto& hf = m->data().headersFooters;
  std::vector<xml_node> phs;
  CollectPh(master_.Tree(), phs);
  for (auto s : phs) {
    std::string t = KeyOf(PhOf(s)).type;
    if (t == "ftr") hf.footer.text = PlainText(s);
    if (t == "dt") DateOf(s, hf.dateAndTime);
  }
}

const Sheet& Reader::LoadLayout(const std::string& part) {
  auto it = layouts_.find(part);
  if (it != layouts_.end()) return it->second;
  Sheet s = OpenSheet(part, "p:sldLayout", "a slide layout");
  s.parent = &MasterOf(part);
  // Each layout gets its master as parent, which MapOf, Background and MasterScope follow.
  return layouts_[part] = s;
}

Sheet Reader::OpenSheet(const std::string& part, const char* rootName, const char* kind) {
  Sheet s;
  s.part = part;
  s.doc = pkg_.Xml(part);
  s.root = s.doc->child(rootName);
  if (!s.root) throw std::runtime_error("the part \"" + part + "\" is not " + kind);
  return s;
}

// A layout with no slideMaster relationship, or naming the first master, gets master_. Another
// master is opened once; ReadTheme overwrites theme_, themeDoc_ and themePart_, so they are saved
// in first and restored after the new look is copied. A master with no theme relationship thus
// gets the first master's theme, and colours its own theme doesn't name keep the first theme's
// values.
const Sheet& Reader::MasterOf(const std::string& layoutPart) {
  std::string part;
  for (auto& [id, rel] : pkg_.Rels(layoutPart))
    if (rel.type == "slideMaster") part = rel.target;
  if (part.empty() || part == master_.part) return master_;
  auto it = otherMasters_.find(part);
  if (it != otherMasters_.end()) return it->second;
  Sheet s = OpenSheet(part, "p:sldMaster", "a slide master");
  // Its theme (the first master's where it has none of its own) and its colour map.
  MasterLook first{nullptr, theme_, themeDoc_, themePart_, {}};
  for (auto& [id, rel] : pkg_.Rels(part))
    if (rel.type == "theme") ReadTheme(rel.target);
  MasterLook& look = otherLooks_[part];
  look = {nullptr, theme_, themeDoc_, themePart_, {}};
  for (auto a : s.root.child("p:clrMap").attributes()) look.map[a.name()] = a.as_string();
  theme_ = std::move(first.theme);
  themeDoc_ = std::move(first.themeDoc);
  themePart_ = std::move(first.themePart);
  return otherMasters_[part] = s;
}

bool Reader::IsShapeElement(const std::string& name) {
  return name == "p:sp" || name == "p:pic" || name == "p:grpSp" || name == "p:graphicFrame" || name == "p:cxnSp" ||
         name == "mc:AlternateContent";
}

// The sheet of a layout that shows more than the master (shapes of its own, its own
// background, or master shapes switched off), belongs to another master or is seen through
// another colour map than its own (a slide's override); empty when the first master's own
// serves.
std::shared_ptr<Master> Reader::LayoutSheet(const Sheet& layout, const ColorMap& map) {
  auto key = std::make_pair(layout.part, map);
  auto it = sheets_.find(key);
  if (it != sheets_.end()) return it->second;
  bool showMaster = layout.root.attribute("showMasterSp").as_bool(true);
  bool own = map != MapOf(layout) || !showMaster || layout.parent != &master_ ||
             static_cast<bool>(layout.root.child("p:cSld").child("p:bg")) ||
             static_cast<bool>(layout.root.child("p:clrMapOvr").child("a:overrideClrMapping"));
  for (auto n : layout.Tree().children())
    own = own || (IsShapeElement(n.name()) && !PhOf(n));
  std::shared_ptr<Master> m;
  if (own) {
    MapScope scope(*this, map);
    m = detail::AddLayoutSheet(pres_);
    if (*layout.root.child("p:cSld").attribute("name").as_string())
      m->data().name = layout.root.child("p:cSld").attribute("name").as_string();
    Scheme(*m);
    // The previous noteDesign_ is kept and restored after the layout's shapes are read.
    const SlideBase* slide = std::exchange(noteDesign_, m.get());
    Background(layout, m->data().background);
    if (showMaster) {
      // A master's pictures are noted as the slide master's, once.
      noteDesign_ = pres_.SlideMaster().get();
      // Master shapes go in first, so the layout's own shapes are drawn above them.
      ReadTree(*layout.parent, layout.parent->Tree(), *m->Shapes(), Frame{}, nullptr, {}, true);
      noteDesign_ = m.get();
    }
    ReadTree(layout, layout.Tree(), *m->Shapes(), Frame{}, nullptr, {}, true);
    noteDesign_ = slide;
  }
  sheets_[key] = m;
  return m;
}

void Reader::Scheme(SlideBase& s) {
  static const char* names[] = {"", "bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "hlink", "folHlink"};
  auto& sc = s.data().scheme;
  // Slot 0 is unused; a scheme name the palette can't resolve leaves that slot unchanged.
  for (int i = 1; i <= 8; ++i)
    if (auto v = pal_.Scheme(names[i])) sc[static_cast<size_t>(i)] = *v;
}

void Reader::ClearShapes(SlideBase& s) {
  auto shapes = s.Shapes();
  while (shapes->Count() > 0) shapes->Item(1)->Delete();
}

void Reader::Tags(xml_node holder, const std::string& part, ppt::Tags& tags) {
  xml_node list = holder.child("p:custDataLst");
  if (!list) return;
  const Relationships& rels = pkg_.Rels(part);
  for (auto t : list.children("p:tags")) {
    auto r = rels.find(t.attribute("r:id").as_string());
    // A tag list whose relationship is missing or external fails the whole read.
    if (r == rels.end() || r->second.external) throw std::runtime_error("a tag list of \"" + part + "\" is missing");
    auto doc = pkg_.Xml(r->second.target);
    for (auto tag : doc->child("p:tagLst").children("p:tag")) {
      std::string name = tag.attribute("name").as_string();
      // Tags with an empty name are skipped.
      if (!name.empty()) tags.Add(name, tag.attribute("val").as_string());
    }
  }
}

detail::ActionData Reader::Action(xml_node link, const std::string& part) {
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
    // A target that is not one of the presentation's slides leaves the action as first made.
    if (rel != rels.end()) {
      auto idx = slideIndex_.find(rel->second.target);
      if (idx != slideIndex_.end()) {
        a.action = ppActionHyperlink;
        // Example: the third slide of the list with model id 258 gives "258,3,".
        a.hyperlink.subAddress = std::to_string(slideIdOf_[rel->second.target]) + "," + std::to_string(idx->second) + ",";
      }
    }
  } else if (action.rfind("ppaction://program", 0) == 0) {
    a.action = ppActionRunProgram;
    if (rel != rels.end()) a.run = rel->second.target;
  } else if (action.rfind("ppaction://macro", 0) == 0) {
    a.action = ppActionRunMacro;
    auto q = action.find("name=");
    // The macro name is everything after "name=" to the end of the action.
    if (q != std::string::npos) a.run = action.substr(q + 5);
  } else if (action.empty() && rel != rels.end()) {
    a.action = ppActionHyperlink;
    a.hyperlink.address = rel->second.target;
  }
  return a;
}

detail::ActionPair Reader::Actions(xml_node holder, const std::string& part) {
  detail::ActionPair p;
  p.click = Action(holder.child("a:hlinkClick"), part);
  p.over = Action(holder.child("a:hlinkHover"), part);
  return p;
}

void Reader::ReadSlide(const std::string& part, Slide& slide) {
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
  // A slide with no layout relationship uses the first master itself as its layout.
  const Sheet* layout = layoutPart.empty() ? &master_ : &LoadLayout(layoutPart);
  sheet.parent = layout;
  auto& sd = slide.data();
  {  // the slide as its master shows it
    // A layout's master, or the first master when the slide has no layout.
    MasterScope look(*this, layout->parent ? *layout->parent : *layout);
    // One colour map for all the slide shows, its layout's and master's background and art
    // too: its own override, else its layout's, else its master's. The title master holds
    // its layout in the layout's own colours.
    ColorMap map = MapOf(sheet);
    // No layout sheet for a slide laid on the master itself, nor for one on the title layout seen
    // in that layout's own map, since the title master already shows it.
    if (layout != &master_ && (layoutPart != titleLayout_ || map != MapOf(*layout)))
      sd.layoutSheet = LayoutSheet(*layout, map);
    MapScope scope(*this, std::move(map));
    // A layout with no type attribute gives "cust", which LayoutOf turns into ppLayoutText.
    std::string ltype = layout == &master_ ? "obj" : layout->root.attribute("type").as_string("cust");
    sd.layout = layoutPart == titleLayout_ && !titleLayout_.empty() ? ppLayoutTitle : LayoutOf(ltype);
    if (ltype == "title") sd.layout = ppLayoutTitle;
    sd.scheme = pres_.SlideMaster()->data().scheme;
    // The slide keeps the slide master's scheme unless a scope changed the theme or colour map for
    // it.
    if (scope.Changed() || look.Changed()) Scheme(slide);
    sd.transition.hidden = !sheet.root.attribute("show").as_bool(true);
    sd.displayMasterShapes = sheet.root.attribute("showMasterSp").as_bool(true);
    if (xml_node bg = sheet.root.child("p:cSld").child("p:bg")) {
      sd.followMasterBackground = false;
      ReadBackground(bg, part, sd.background);
    } else {
      // Drawn from its layout or master, whose own reads note what of it can't be shown.
      ++quiet_;
      Background(*layout, sd.background);
      --quiet_;
    }
    // Shape ids mapped to the shapes read, for the timing's animations.
    std::map<int, std::shared_ptr<ppt::Shape>> byId;
    auto shapes = slide.Shapes();
    ReadTree(sheet, sheet.Tree(), *shapes, Frame{}, &byId, {});
    Tags(sheet.root.child("p:cSld"), part, *slide.Tags());
    Tags(sheet.root, part, *slide.Tags());
    Transition(sheet, sd.transition);
    Timing(sheet.root.child("p:timing"), byId);
    SlideHeadersFooters(sheet, slide);
  }
  // Notes are read after both scopes close, so in the first master's look.
  if (!notesPart.empty()) Notes(notesPart, slide);
}

namespace {

[[noreturn]] void Bad(const std::string& fileName, const std::string& why) {
  detail::RaiseRequest("The file \"" + fileName + "\" is not a readable presentation: " + why + ".");
}

// Registers the importer when the model's library is loaded.
const bool registered = [] {
  RegisterImporter(Importer{"Open XML presentation", LooksLikePackage, ReadPackage});
  return true;
}();

}  // namespace

// 30 bytes is the size of a zip local header, whose signature begins "PK\3\4". Any of the listed
// entry names found anywhere in the head is enough.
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
