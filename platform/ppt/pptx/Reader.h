// The reader of an Open XML deck, shared by the importer's source files: each file reads one
// subject (package and sheets, fills, text, shapes, media, timing) into the model.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/pptx/Package.h"
#include "platform/ppt/pptx/Styles.h"

namespace ppt::pptx {

using pugi::xml_node;

constexpr float kEmu = 12700.0f;  // EMU per point

inline float Pt(pugi::xml_attribute a, float def = 0) { return a ? static_cast<float>(a.as_llong()) / kEmu : def; }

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

inline PhKey KeyOf(xml_node ph) {
  PhKey k;
  k.type = ph.attribute("type").as_string("obj");
  k.hasIdx = static_cast<bool>(ph.attribute("idx"));
  k.idx = ph.attribute("idx").as_int(0);
  return k;
}

inline bool TitleLike(const std::string& t) { return t == "title" || t == "ctrTitle"; }
inline bool FooterLike(const std::string& t) { return t == "dt" || t == "ftr" || t == "sldNum" || t == "hdr"; }

constexpr int kMaxNesting = 64;  // groups in groups, deeper ones are refused

// The placeholder shapes of a tree, groups included.
void CollectPh(xml_node tree, std::vector<xml_node>& out, int depth = 0);
xml_node PhOf(xml_node shape);
// The placeholder of the sheet that a placeholder of the sheet below inherits from.
xml_node FindPh(const Sheet* sheet, const PhKey& key, bool fromLayout);
int32_t PlaceholderType(const std::string& t, bool vertical);
int32_t LayoutOf(const std::string& t);
int32_t AutoShapeOf(const std::string& prst);
int32_t DateFormatOf(const std::string& fieldType);
// What a field of that type (a:fld's) shows: the slide number, the date in its format, or 0
// for its stored text.
int32_t FieldOf(const std::string& fieldType);

// Where a shape's child coordinates land on the slide (groups scale their members). A turned or
// flipped group turns and flips its members with it, about its centre (cx, cy), then its own
// group turns them further (`outer`).
struct Frame {
  double offX = 0, offY = 0, scaleX = 1, scaleY = 1;
  float rot = 0;  // degrees clockwise
  bool flipH = false, flipV = false;
  double cx = 0, cy = 0;
  const Frame* outer = nullptr;
  double X(double emu) const { return offX + emu * scaleX; }
  double Y(double emu) const { return offY + emu * scaleY; }
  bool Turns() const { return rot != 0 || flipH || flipV || (outer && outer->Turns()); }
  // Where the groups take a point that X and Y placed.
  void Turn(double& x, double& y) const {
    if (flipH) x = 2 * cx - x;
    if (flipV) y = 2 * cy - y;
    if (rot != 0) {
      const double a = rot * 3.14159265358979323846 / 180, dx = x - cx, dy = y - cy;
      x = cx + dx * std::cos(a) - dy * std::sin(a);
      y = cy + dx * std::sin(a) + dy * std::cos(a);
    }
    if (outer) outer->Turn(x, y);
  }
  // A member's own turn and flips as the groups leave them: a group flipped one way turns
  // its members the other way round.
  void Turn(float& degrees, bool& h, bool& v) const {
    if (flipH != flipV) degrees = -degrees;
    degrees += rot;
    h = h != flipH;
    v = v != flipV;
    if (outer) outer->Turn(degrees, h, v);
  }
};

struct Box {
  bool found = false;
  double x = 0, y = 0, cx = 0, cy = 0;
  float rot = 0;
  bool flipH = false, flipV = false;
};

Box ReadXfrm(xml_node xfrm);

// The chain of a placeholder: the sheets' placeholder shapes from the master down.
struct PhChain {
  std::vector<xml_node> shapes;  // master first, the shape itself last
  std::vector<std::string> parts;  // the part of each shape
  std::string type;              // normalised type of the shape itself
};

// What a master gives the sheets under it: its theme and its colour map.
struct MasterLook {
  const Sheet* master = nullptr;
  Theme theme;
  std::shared_ptr<pugi::xml_document> themeDoc;
  std::string themePart;
  ColorMap map;
};

class Reader {
 public:
  Reader(const std::string& fileName, Presentation& p) : fileName_(fileName), pres_(p), pkg_(fileName) {}

  void Read();

 private:
  // ---- the package, masters, layouts and slides ------------------------------------------
  // The text styles, whose colours depend on the colour map in use.
  void LoadStyles();
  // The colour map of a slide or layout: its own override, else its layout's, else the master's.
  ColorMap MapOf(const Sheet& sheet) const;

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
  // Reads sheets under another master while it lives: that master's theme, colour map and
  // text styles.
  class MasterScope {
   public:
    MasterScope(Reader& r, const Sheet& master);
    ~MasterScope();
    MasterScope(const MasterScope&) = delete;
    MasterScope& operator=(const MasterScope&) = delete;
    bool Changed() const { return saved_.master != nullptr; }

   private:
    Reader& r_;
    MasterLook saved_;
  };
  void ReadTheme(const std::string& part);
  void ReadMasters();
  const Sheet& LoadLayout(const std::string& part);
  // A sheet's part read, its root element `rootName` checked (else "... is not `kind`").
  Sheet OpenSheet(const std::string& part, const char* rootName, const char* kind);
  // The master a layout belongs to, read when first asked; the first master when it names none
  // (or that one).
  const Sheet& MasterOf(const std::string& layoutPart);
  static bool IsShapeElement(const std::string& name);
  // The sheet of a layout as a slide drawing with colour map `map` sees it, when it shows
  // more than the master (shapes of its own, its own background, or master shapes switched
  // off) or in other colours than the layout's own map gives it; empty when the master's own
  // serves.
  std::shared_ptr<Master> LayoutSheet(const Sheet& layout, const ColorMap& map);
  void Scheme(SlideBase& s);
  static void ClearShapes(SlideBase& s);
  void ReadSlide(const std::string& part, Slide& slide);

  // Keeps a note of something the deck holds that is not shown, with the slide being read. The
  // notes are given in order once the deck's pictures are checked (FinishNotes).
  void Note(const std::string& text) {
    if (quiet_ == 0) notes_.push_back({noteSlide_, text, {}});
  }
  void FinishNotes();

  // ---- tags and actions ------------------------------------------------------------------
  void Tags(xml_node holder, const std::string& part, ppt::Tags& tags);
  detail::ActionData Action(xml_node link, const std::string& part);
  detail::ActionPair Actions(xml_node holder, const std::string& part);

  // ---- fills, lines, backgrounds (ReadFills.cpp) -----------------------------------------
  // The fill among the holder's children (a:spPr, p:bgPr, a:tcPr ...); false when it has none.
  // Pictures are found through the relationships of `part`.
  bool ReadFill(xml_node holder, const std::string& part, detail::FillData& f);
  bool ReadFillElement(xml_node fill, const std::string& part, detail::FillData& f);
  // The theme's fill style `idx` (a fillRef's or bgRef's), its placeholder colour `color`.
  bool StyleFill(int idx, std::optional<detail::ColorData> color, detail::FillData& f);
  bool ReadBackground(xml_node bg, const std::string& part, detail::FillData& f);
  // Reads a theme style with "phClr" standing for `color`.
  template <class Read>
  bool WithPlaceholderColor(std::optional<detail::ColorData> color, Read read) {
    auto saved = pal_.phClr;
    pal_.phClr = color;
    bool done = read();
    pal_.phClr = saved;
    return done;
  }
  void Background(const Sheet& sheet, detail::FillData& f);
  void ReadLine(xml_node ln, detail::LineData& l);
  void StyleRefs(xml_node style, ppt::Shape::Data& d);

  // ---- text, headers and footers, notes (ReadText.cpp) -----------------------------------
  // The list style a shape's text starts from, and the body properties down its chain.
  ListStyle BaseStyle(const PhChain* chain);
  static void BodyProps(xml_node bodyPr, detail::TextFrameData& f);
  static uint16_t FormatIndex(detail::TextBody& body, const detail::CharFormat& cf);
  detail::FontData Font(const RunStyle& rs) const;
  // Reads a text body into the frame; true when the frame shrinks its text to fit it.
  bool ReadText(xml_node txBody, const std::string& part, const PhChain* chain, const RunStyle& shapeRun,
                detail::TextFrameData& frame);
  std::string PlainText(xml_node shape);
  void DateOf(xml_node shape, detail::HeaderFooterData& d);
  void SlideHeadersFooters(const Sheet& sheet, Slide& slide);
  void FinishHeadersFooters();
  void Notes(const std::string& part, Slide& slide);

  // ---- shapes and geometry (ReadShapes.cpp) ----------------------------------------------
  PhChain ChainOf(const Sheet& sheet, xml_node shape);
  Box BoxOf(xml_node spPr, const PhChain* chain);
  // Reads the shapes of a tree onto `shapes`; returns the indexes they got.
  std::vector<int32_t> ReadTree(const Sheet& sheet, xml_node tree, Shapes& shapes, const Frame& fr,
                                std::map<int, std::shared_ptr<ppt::Shape>>* byId,
                                const std::vector<int32_t>&, bool skipPlaceholders = false);
  xml_node NvOf(xml_node shape);
  // What a graphic frame holds, from its data's kind: "a chart", "an embedded object" ...
  static std::string FrameKind(xml_node graphicData);
  // The outline of an autoshape: its preset and adjust values, or its custom geometry.
  static void Geometry(xml_node spPr, ppt::Shape::Data& d);
  std::shared_ptr<ppt::Shape> ReadShape(const Sheet& sheet, xml_node n, Shapes& shapes, const Frame& fr,
                                        std::map<int, std::shared_ptr<ppt::Shape>>* byId);

  // ---- pictures and media (ReadMedia.cpp) ------------------------------------------------
  std::shared_ptr<ppt::Shape> Picture(const Sheet& sheet, xml_node n, xml_node nvPr, Shapes& shapes, float l, float t,
                                      float w, float h);
  // A linked picture: the file when it is a picture in the deck's folder or below it, else a
  // box saying which picture is not shown. Web addresses and files elsewhere are never read:
  // the link comes from the deck.
  std::shared_ptr<ppt::Shape> LinkedPicture(const std::string& target, Shapes& shapes, float l, float t, float w,
                                            float h);
  // The box standing in for a picture that is not shown, saying why ("why: name"), noted.
  std::shared_ptr<ppt::Shape> MissingPicture(const std::string& why, const std::string& target, Shapes& shapes,
                                             float l, float t, float w, float h);
  // The bytes of a linked file inside the deck's folder; nothing (and why in `why`) for a web
  // address, a file outside the folder (also through a symbolic link), a missing or huge one.
  std::optional<std::vector<uint8_t>> ReadLinkedFile(const std::string& target, std::string& why);
  static std::string SoundProblem(const detail::MediaPart& sound);
  // The picture that a chart, diagram or object frame carries for readers that can't show it
  // (an object's p:oleObj/p:pic, also inside mc:Fallback); nothing when it has none.
  std::shared_ptr<ppt::Shape> FramePicture(const Sheet& sheet, xml_node data, Shapes& shapes, float l, float t, float w,
                                           float h);
  // The picture an a:blip embeds, read through the relationships of `part`; nothing (and a
  // note saying what is not shown) when it is linked or its part is missing.
  detail::Media BlipData(xml_node blip, const std::string& part, const std::string& what);
  // A linked file's full path: relative targets are relative to the presentation's folder.
  std::string LinkedPath(const std::string& target);
  // The relationship of the picture an a:blip embeds: its own, else its SVG's when it has no
  // stand-in.
  static std::string EmbedOf(xml_node blip);
  // Notes a picture that can't be drawn (damaged, too large, in a format that can't be read),
  // by its part's or file's name.
  void NoteIfUndrawable(const detail::Media& bytes, const std::string& name);

  // ---- charts, diagrams and table styles (Charts.cpp, Diagrams.cpp, TableStyles.cpp) ------
  // A chart frame's chart, drawn from its part's cached values; nothing when its part is missing.
  std::shared_ptr<ppt::Shape> ChartFrame(const Sheet& sheet, xml_node data, Shapes& shapes, float l, float t, float w,
                                         float h);
  // A diagram frame's shapes as its drawing part lays them out (child coordinates from `inner`),
  // grouped; its picture, or nothing and a note, when it has no drawing.
  std::shared_ptr<ppt::Shape> DiagramFrame(const Sheet& sheet, xml_node data, Shapes& shapes, const Frame& inner,
                                           float l, float t, float w, float h);
  std::string DiagramDrawing(const Sheet& sheet, xml_node data);
  // A table: its grid, and each cell's look from the table style under its own.
  std::shared_ptr<ppt::Shape> Table(const Sheet& sheet, xml_node tbl, Shapes& shapes, float l, float t, float w,
                                    float h);
  // The table style of that id: the deck's own, else the built-in one; nothing for neither.
  xml_node TableStyle(const std::string& id);

  // ---- transitions and animations (ReadTiming.cpp) ---------------------------------------
  void Transition(const Sheet& sheet, detail::TransitionData& t);
  static int32_t EntranceEffect(int preset, int sub);
  static int SpidOf(xml_node n);
  void Timing(xml_node timing, std::map<int, std::shared_ptr<ppt::Shape>>& byId);

  std::string fileName_;
  Presentation& pres_;
  Package pkg_;
  Theme theme_;
  std::shared_ptr<pugi::xml_document> presDoc_;
  std::string presPart_;
  std::shared_ptr<pugi::xml_document> themeDoc_;  // its fill styles serve fillRef and bgRef
  std::string themePart_;
  ColorMap clrMap_, masterMap_;
  Palette pal_;
  ListStyle defaultStyle_, titleStyle_, bodyStyle_, otherStyle_;
  Sheet master_;
  const Sheet* masterNow_ = &master_;  // the master of the sheet being read
  std::map<std::string, Sheet> otherMasters_;      // master part -> the masters after the first
  std::map<std::string, MasterLook> otherLooks_;  // master part -> its theme and colour map
  std::map<std::string, Sheet> layouts_;
  // Layout part and colour map -> its sheet, or empty.
  std::map<std::pair<std::string, ColorMap>, std::shared_ptr<Master>> sheets_;
  std::string titleLayout_;
  std::map<std::string, int32_t> slideIndex_, slideIdOf_;
  // Pictures recoloured by a:duotone, by picture and colours: a theme's picture is read for each sheet.
  std::map<std::tuple<detail::Media, int32_t, int32_t>, detail::Media> duotones_;
  // The notes to give, in order: a text, or the note of a picture (by its name) when its check
  // finds it can't be drawn; the pictures to check, each once, in the order met.
  struct PendingNote {
    int32_t slide;
    std::string text, picture;
    const SlideBase* design = nullptr;  // the layout or master a picture's note is of
  };
  std::vector<PendingNote> notes_;
  std::map<std::string, size_t> toCheck_;  // picture name -> its place in checkOrder_
  std::vector<detail::Media> checkOrder_;
  // Plans the presentation's pictures, checks them side by side and gives the notes in order
  // (FinishNotes; later, for an opening that deferred its checks).
  static void CheckAndNote(Presentation& pres, const std::vector<detail::Media>& pictures,
                           const std::map<std::string, size_t>& placeOf, const std::vector<PendingNote>& notes);
  // Where each picture to check is shown: the slides that show it by its name, and whether the
  // slide master does (its pictures are noted as its, also where a layout shows them).
  struct ShownOn {
    std::set<int32_t> slides;
    bool ofMaster = false;
  };
  std::vector<ShownOn> shownOn_;
  bool titleShown_ = false, otherShown_ = false;
  int titleSlides_ = 0;
  int depth_ = 0;
  int32_t noteSlide_ = 0;  // the slide being read, for the notes of what is not shown
  // The layout or master being read, whose pictures that can't be drawn are noted as its.
  const SlideBase* noteDesign_ = nullptr;
  int quiet_ = 0;  // above 0 while reading content that has a fallback
  std::shared_ptr<pugi::xml_document> tableStyles_;  // the deck's, read when a table first asks
  std::map<std::string, std::shared_ptr<pugi::xml_document>> builtInStyles_;
};

}  // namespace ppt::pptx
