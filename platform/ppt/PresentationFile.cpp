// The file is a zip: first "mimetype" (stored, so that the start of the file tells the
// format), then "presentation.json" and the media under "media/". A working copy leaves media
// in the zip files they were read from: presentation.json names each under "external" (the
// file, its entry, and what both were), and the copy holds no entry for it. The reader fills
// the model through its public members; the writer reads the model's data and writes the JSON
// text straight out.
#include "platform/ppt/PresentationFile.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ppt/Internal.h"
#include "platform/ppt/JsonText.h"
#include "platform/ppt/MediaPart.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/layout/TextLayout.h"

namespace ppt {

using nlohmann::json;

namespace {

// Written as the first, stored entry, so that IsPresentationFile finds "mimetype" followed by this
// string near the start of the file.
constexpr const char* kMimeType = "application/x-quillon-presentation";
// The reader refuses a file whose "format" holds any other number.
constexpr int kFormatVersion = 1;
// 1 << 30 is 1073741824 bytes; ReadEntry refuses a larger entry before allocating room for it.
constexpr zip_uint64_t kMaxEntry = 1ull << 30;  // larger entries are refused, not read

// A function-local static is built on first use, so importers registered from other files' static
// initialisers find it ready; they are kept in the order registered.
std::vector<Importer>& Registry() {
  static std::vector<Importer> importers;
  return importers;
}

// A working copy whose media entry, kept in the file it was read from, has gone or changed.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Writing ----------------------------------------------------------------------------

using MediaList = std::vector<std::pair<std::string, detail::Media>>;

// A media entry of a working copy left in the zip file its part was read from: the working
// copy's name for it, the part, and the entry's name in that file.
struct Reference {
  std::string entry;
  detail::Media part;
  // Read from the source zip when writing; the reader compares it with the name found at the
  // recorded index before using the part.
  std::string sourceEntry;
};

// The media entries of a file, numbered in the order the parts are visited: the masters, the
// layouts, the slides; in a slide its background, shapes, transition sound and notes page; in
// a shape its fill, its animation's sound, its own picture or media, its cells and members,
// the pictures of its picture bullets.
// A picture or sound that several parts share is one entry. Each part's entry is found by the
// address of the member that holds it.
class MediaNames {
 public:
  // The constructor fixes the numbering: sheets in the order master, title master, layouts, then
  // each slide with its transition sound and notes page. The slide master is dereferenced without
  // a check; Writer makes it before building this member.
  explicit MediaNames(ppt::Presentation& p) {
    auto& d = p.data();
    Sheet(*d.slideMaster);
    if (d.titleMaster) Sheet(*d.titleMaster);
    for (auto& sheet : d.layoutSheets) Sheet(*sheet);
    for (auto& slide : d.slides) {
      Sheet(*slide);
      Sound(slide->data().transition.sound);
      if (auto notes = slide->NotesSlide()) Sheet(*notes);
    }
  }

  // The entry of the media held by the member at `holder`, "" when there is none.
  std::string_view Of(const detail::Media* holder) const {
    // The view points into entries, so it is valid only while entries is not changed.
    auto it = byHolder_.find(holder);
    return it == byHolder_.end() ? std::string_view() : std::string_view(entries[it->second].first);
  }

  MediaList entries;

 private:
  // A part whose media is missing gets an empty entry of its own when `emptyEntry`.
  void Add(const detail::Media* holder, const std::string& ext, bool emptyEntry) {
    const detail::Media& data = *holder;
    size_t index = entries.size();
    if (data) {
      index = byData_.try_emplace(data->Identity(), entries.size()).first->second;
    } else if (!emptyEntry) {
      return;
    }
    // The index equals entries.size() only for a new part or an empty entry. The third new entry
    // with ext "png" is named "media/3.png"; with no ext, "media/3".
    if (index == entries.size())
      entries.emplace_back("media/" + std::to_string(index + 1) + (ext.empty() ? "" : "." + ext),
                           data ? data : Empty());
    byHolder_[holder] = index;
  }
  static const detail::Media& Empty() {
    // One empty part is shared by every empty entry, though each of them still gets its own entry
    // name.
    static const detail::Media empty = detail::MediaPart::Of(std::vector<uint8_t>());
    return empty;
  }
  static bool HasBytes(const detail::Media& m) { return m && !m->Empty(); }

  void Sheet(ppt::SlideBase& s) {
    Fill(s.data().background);
    for (auto& shape : s.data().shapes) Shape(*shape);
  }
  void Fill(const detail::FillData& f) {
    if (f.type == msoFillPicture) Add(&f.picture, "", false);
  }
  void Sound(const detail::SoundEffectData& s) {
    if (s.type == ppSoundFile) Add(&s.data, "", true);
  }
  void Shape(ppt::Shape& s) {
    const auto& d = s.data();
    Fill(d.fill);
    Sound(d.animation.sound);
    if (d.type == msoMedia) {
      const std::string& src = d.media.sourceFullName;
      // The extension is the text after the last dot of the source name, only when no '/' follows
      // that dot: "/a/clip.mp4" gives "mp4", "/a.b/clip" gives none.
      auto dot = src.find_last_of('.');
      // A sound with no data gets an empty entry; a movie with none gets no entry. The poster is
      // numbered after the media itself.
      Add(&d.media.data, dot == std::string::npos || src.find('/', dot) != std::string::npos ? "" : src.substr(dot + 1),
          d.media.mediaType == ppMediaTypeSound);
      if (HasBytes(d.picture.data)) Add(&d.picture.data, d.picture.format, false);  // its poster
    }
    // A picture always gets an entry, empty when its bytes are missing; an OLE object gets one
    // only for bytes that are there.
    if (d.type == msoPicture) Add(&d.picture.data, d.picture.format, true);
    if (d.type == msoEmbeddedOLEObject && HasBytes(d.picture.data)) Add(&d.picture.data, d.picture.format, false);
    // Cells and group members are visited before this shape's bullet pictures, which changes the
    // numbers they get.
    for (const auto& child : d.children) Shape(*child);
    if (d.hasTextFrame)
      for (const auto& para : d.text.body.paras)
        if (para.bullet.type == ppBulletPicture) Add(&para.bullet.picture, "", false);
  }

  // byData_ is keyed by the part's identity, byHolder_ by the address of the member inside the
  // model's data, so that data must stay in place until the Writer has used these names.
  std::unordered_map<const void*, size_t> byData_;
  std::unordered_map<const detail::Media*, size_t> byHolder_;
};

// Writes presentation.json straight from the model's data, keys in sorted order, as compact
// JSON text.
class Writer {
 public:
  // master_ is declared before media_ and so is built first: SlideMaster makes the slide master if
  // needed before MediaNames dereferences it. Layout sheets are numbered from 1 in list order.
  explicit Writer(ppt::Presentation& p) : master_(p.SlideMaster()), media_(p) {
    const auto& sheets = p.data().layoutSheets;
    for (size_t i = 0; i < sheets.size(); ++i) sheetIndex_.emplace(sheets[i].get(), static_cast<int32_t>(i + 1));
  }

  // Keys are written in byte order by hand (external, firstSlideNumber, format, layouts,
  // slideHeight, slideMaster, slideWidth, slides, tags, titleMaster), so a new key must be written
  // where it sorts.
  void Presentation(ppt::Presentation& p, const std::vector<Reference>& references) {
    const auto& d = p.data();
    j_.Open('{');
    // The media kept elsewhere: where each one is, and what that file and entry were.
    if (!references.empty()) {
      j_.Key("external");
      j_.Open('[');
      // Each record holds what Reader::External compares on opening: the source file's device,
      // inode, modification time and size, and the entry's index, name, sizes, CRC and compression
      // method.
      for (const Reference& r : references) {
        const detail::MediaPart& part = *r.part;
        const detail::Archive& from = *part.StoredIn();
        j_.Open('{');
        Num("compressed", static_cast<int64_t>(part.CompressedSize()));
        Num("crc", part.Crc());
        Str("entry", r.sourceEntry);
        j_.Key("file");
        j_.Open('{');
        Num("device", static_cast<int64_t>(from.Identity().device));
        Num("inode", static_cast<int64_t>(from.Identity().inode));
        Num("modified", from.Identity().modified);
        Str("path", from.Path());
        Num("size", static_cast<int64_t>(from.Identity().size));
        j_.Close('}');
        Num("index", static_cast<int64_t>(part.Index()));
        Num("method", part.Method());
        Str("name", r.entry);
        Num("size", static_cast<int64_t>(part.Size()));
        j_.Close('}');
      }
      j_.Close(']');
    }
    Num("firstSlideNumber", d.firstSlideNumber);
    Num("format", kFormatVersion);
    // Layouts that show more than the master; a slide names the one it follows (from 1).
    if (!d.layoutSheets.empty()) {
      j_.Key("layouts");
      j_.Open('[');
      for (auto& sheet : d.layoutSheets) Sheet(*sheet, nullptr);
      j_.Close(']');
    }
    Real("slideHeight", d.slideHeight);
    j_.Key("slideMaster");
    // master_ is the presentation's slide master, made or fetched when the Writer was built.
    Sheet(*master_, nullptr);
    Real("slideWidth", d.slideWidth);
    j_.Key("slides");
    j_.Open('[');
    for (auto& slide : d.slides) Sheet(*slide, slide.get());
    j_.Close(']');
    j_.Key("tags");
    Tags(d.tags);
    if (d.titleMaster) {
      j_.Key("titleMaster");
      Sheet(*d.titleMaster, nullptr);
    }
    j_.Close('}');
  }

  std::string Take() { return j_.Take(); }
  const MediaList& Media() const { return media_.entries; }

 private:
  void Num(std::string_view key, int64_t v) {
    j_.Key(key);
    j_.Int(v);
  }
  // The bool goes through detail::Tri, so flags that the program gives as tri-states are written
  // in that form.
  void Tri(std::string_view key, bool v) { Num(key, detail::Tri(v)); }
  void Real(std::string_view key, float v) {
    j_.Key(key);
    j_.Float(v);
  }
  void Flag(std::string_view key, bool v) {
    j_.Key(key);
    j_.Bool(v);
  }
  void Str(std::string_view key, std::string_view v) {
    j_.Key(key);
    j_.String(v);
  }

  void Tags(const detail::TagList& tags) {
    j_.Open('[');
    for (const auto& [name, value] : tags.items) {
      j_.Open('[');
      j_.String(name);
      j_.String(value);
      j_.Close(']');
    }
    j_.Close(']');
  }
  void Color(std::string_view key, const detail::ColorData& c) {
    j_.Key(key);
    j_.Open('{');
    Num("rgb", c.rgb);
    Num("scheme", c.schemeColor);
    j_.Close('}');
  }
  // Keys are written only for the fill type that uses them; a picture fill with no part writes no
  // "data", and the reader then makes it a solid fill.
  void Fill(std::string_view key, const detail::FillData& f) {
    j_.Key(key);
    j_.Open('{');
    if (f.type == msoFillGradient) Real("angle", f.gradientAngle);
    Color("back", f.backColor);
    if (f.type == msoFillPicture && f.picture) Str("data", media_.Of(&f.picture));
    Color("fore", f.foreColor);
    if (f.type == msoFillPatterned) Num("pattern", f.pattern);
    // The tile is written as a pair, the horizontal scale then the vertical one; the reader takes
    // it only when both are there.
    if (f.type == msoFillPicture && f.textureTile) {
      j_.Key("tile");
      j_.Open('[');
      j_.Float(f.textureScaleX);
      j_.Float(f.textureScaleY);
      j_.Close(']');
    }
    Real("transparency", f.transparency);
    Num("type", f.type);
    Flag("visible", f.visible);
    j_.Close('}');
  }
  void Font(std::string_view key, const detail::FontData& f) {
    j_.Key(key);
    j_.Open('{');
    Real("baseline", f.baselineOffset);
    Tri("bold", f.bold);
    Color("color", f.color);
    Str("complexScript", f.complexScript);
    Str("farEast", f.eastAsian);
    Tri("italic", f.italic);
    Str("name", f.name);
    Tri("shadow", f.shadow);
    Real("size", f.size);
    Tri("underline", f.underline);
    j_.Close('}');
  }
  void Action(const detail::ActionData& a) {
    j_.Open('{');
    Num("action", a.action);
    Str("address", a.hyperlink.address);
    Str("run", a.run);
    Str("screenTip", a.hyperlink.screenTip);
    Str("show", a.slideShowName);
    Str("subAddress", a.hyperlink.subAddress);
    j_.Close('}');
  }
  // The pair is always written as click then mouse-over; the reader puts them back as items 1 and
  // 2.
  void Actions(const detail::ActionPair& a) {
    j_.Key("actions");
    j_.Open('[');
    Action(a.click);
    Action(a.over);
    j_.Close(']');
  }
  void Sound(const detail::SoundEffectData& s) {
    j_.Key("sound");
    j_.Open('{');
    // Only a sound from a file names a media entry; other sound types keep just their name and
    // type.
    if (s.type == ppSoundFile) Str("data", media_.Of(&s.data));
    Str("name", s.name);
    Num("type", s.type);
    j_.Close('}');
  }
  void HeaderFooter(std::string_view key, const detail::HeaderFooterData& h) {
    j_.Key(key);
    j_.Open('{');
    Num("format", h.format);
    Str("text", h.text);
    Flag("useFormat", h.useFormat);
    Flag("visible", h.visible);
    j_.Close('}');
  }

  // A master, layout or notes page; with `slide`, a slide and its own members.
  void Sheet(ppt::SlideBase& s, ppt::Slide* slide) {
    const auto& d = s.data();
    j_.Open('{');
    Fill("background", d.background);
    if (slide) {
      Flag("displayMasterShapes", d.displayMasterShapes);
      Flag("followMasterBackground", d.followMasterBackground);
    }
    // A slide's footer, date and number are what its placeholders say.
    auto items = d.headersFooters;
    if (slide) {
      auto hf = s.HeadersFooters();
      const std::pair<detail::HeaderFooterData*, std::shared_ptr<ppt::HeaderFooter>> own[] = {
          {&items.footer, hf->Footer()}, {&items.dateAndTime, hf->DateAndTime()}, {&items.slideNumber, hf->SlideNumber()}};
      for (const auto& [item, model] : own) {
        item->visible = model->Visible();
        item->text = model->Text();
      }
    }
    j_.Key("headersFooters");
    j_.Open('{');
    HeaderFooter("dateAndTime", items.dateAndTime);
    Flag("displayOnTitleSlide", items.displayOnTitleSlide);
    HeaderFooter("footer", items.footer);
    HeaderFooter("header", items.header);
    HeaderFooter("slideNumber", items.slideNumber);
    j_.Close('}');
    if (slide) {
      Num("layout", d.layout);
      // The layout sheet is written only while the weak reference holds and the sheet is one of
      // this presentation's; otherwise the key is left out and the slide keeps only its layout
      // number.
      if (auto sheet = d.layoutSheet.lock()) {
        auto it = sheetIndex_.find(sheet.get());
        if (it != sheetIndex_.end()) Num("layoutSheet", it->second);
      }
    }
    Str("name", d.name);
    if (slide) {
      if (auto notes = slide->NotesSlide()) {
        j_.Key("notes");
        Sheet(*notes, nullptr);
      }
    }
    j_.Key("scheme");
    j_.Open('[');
    // The scheme's entries 1 to 8 are written as an array of eight; the reader puts element i - 1
    // back as colour i.
    for (size_t i = 1; i <= 8; ++i) j_.Int(d.scheme[i]);
    j_.Close(']');
    j_.Key("shapes");
    j_.Open('[');
    for (auto& shape : d.shapes) Shape(*shape);
    j_.Close(']');
    j_.Key("tags");
    Tags(d.tags);
    if (slide) {
      const auto& t = d.transition;
      j_.Key("transition");
      j_.Open('{');
      Tri("advanceOnClick", t.advanceOnClick);
      Tri("advanceOnTime", t.advanceOnTime);
      Real("advanceTime", t.advanceTime);
      Num("entryEffect", t.entryEffect);
      Tri("hidden", t.hidden);
      Sound(t.sound);
      Num("speed", t.speed);
      j_.Close('}');
    }
    j_.Close('}');
  }

  void Shape(ppt::Shape& s) {
    // Fields are updated first so the text written is what they show now.
    detail::ShowFields(s);  // fields are kept with the text they show
    const auto& d = s.data();
    // Left and top are taken before FitShape, width and height after it, so the box holds the
    // position before fitting and the fitted size.
    const float left = d.left, top = d.top;
    layout::FitShape(s);  // an auto-sized shape takes the size of its laid-out text
    const int32_t type = d.type;
    const bool hasPicture = d.picture.data && !d.picture.data->Empty();
    // Only rows × columns children are written as cells: a 3 by 2 table with 6 or more children
    // writes 6.
    const size_t cells = type == msoTable ? std::min(d.children.size(), static_cast<size_t>(d.rows) * d.columns) : 0;
    j_.Open('{');
    Actions(d.actions);
    // Adjustments are written only with a custom geometry; the reader reads them only when
    // "geometry" is there.
    if (!d.geometry.empty()) {
      j_.Key("adjust");
      j_.Open('[');
      for (const auto& [name, value] : d.adjustments) {
        j_.Open('[');
        j_.String(name);
        j_.Double(value);
        j_.Close(']');
      }
      j_.Close(']');
    }
    Animation(d.animation);
    Num("autoShapeType", d.autoShapeType);
    j_.Key("box");
    j_.Open('[');
    j_.Float(left);
    j_.Float(top);
    j_.Float(d.width);
    j_.Float(d.height);
    j_.Close(']');
    if (type == msoTable) {
      j_.Key("cells");
      j_.Open('[');
      for (size_t k = 0; k < cells; ++k) Shape(*d.children[k]);
      j_.Close(']');
      Num("columns", d.columns);
    }
    // A crop of all zeros is left out, and the reader then keeps the picture uncropped.
    if (type == msoPicture && d.picture.crop != std::array<float, 4>{}) {
      j_.Key("crop");
      j_.Open('[');
      for (float v : d.picture.crop) j_.Float(v);
      j_.Close(']');
    }
    if (type == msoMedia) Str("data", media_.Of(&d.media.data));
    // An OLE object names its picture only when it has bytes, as MediaNames gave it an entry only
    // then.
    if (type == msoPicture || (type == msoEmbeddedOLEObject && hasPicture)) Str("data", media_.Of(&d.picture.data));
    Fill("fill", d.fill);
    j_.Key("flip");
    j_.Open('[');
    j_.Int(detail::Tri(d.hflip));
    j_.Int(detail::Tri(d.vflip));
    j_.Close(']');
    if (!d.geometry.empty()) Str("geometry", d.geometry);
    j_.Key("line");
    j_.Open('{');
    Color("color", d.line.foreColor);
    Flag("visible", d.line.visible);
    Real("weight", d.line.weight);
    j_.Close('}');
    if (type == msoMedia) Num("mediaType", d.media.mediaType);
    if (type == msoGroup) {
      j_.Key("members");
      j_.Open('[');
      for (auto& member : d.children) Shape(*member);
      j_.Close(']');
    }
    Str("name", d.name);
    if (type == msoPlaceholder) Num("placeholder", d.placeholderType);
    if (type == msoMedia && hasPicture) Str("poster", media_.Of(&d.picture.data));
    if (type == msoEmbeddedOLEObject) Str("progId", d.oleProgId);
    Real("rotation", d.rotation);
    if (type == msoTable) Num("rows", d.rows);
    if (type == msoMedia) Str("source", d.media.sourceFullName);
    j_.Key("tags");
    Tags(d.tags);
    if (d.hasTextFrame) TextFrame(d.text);
    Num("type", type);
    Flag("visible", d.visible);
    j_.Close('}');
  }

  void Animation(const detail::AnimationData& a) {
    j_.Key("animation");
    j_.Open('{');
    Num("advanceMode", a.advanceMode);
    Real("advanceTime", a.advanceTime);
    Flag("animate", a.animate);
    Flag("background", a.animateBackground);
    Num("entryEffect", a.entryEffect);
    Num("order", a.animationOrder);
    j_.Key("play");
    j_.Open('{');
    Flag("hide", a.play.hideWhileNotPlaying);
    Flag("loop", a.play.loopUntilStopped);
    Flag("pause", a.play.pauseAnimation);
    Flag("playOnEntry", a.play.playOnEntry);
    Flag("rewind", a.play.rewindMovie);
    Num("stopAfterSlides", a.play.stopAfterSlides);
    j_.Close('}');
    Flag("reverse", a.animateTextInReverse);
    Sound(a.sound);
    Num("textLevelEffect", a.textLevelEffect);
    j_.Close('}');
  }

  void TextFrame(const detail::TextFrameData& f) {
    const detail::TextBody& b = f.body;
    j_.Key("text");
    j_.Open('{');
    Num("autoSize", f.autoSize);
    if (f.columns > 1) {
      j_.Key("columns");
      j_.Open('[');
      j_.Int(f.columns);
      j_.Float(f.columnSpacing);
      j_.Close(']');
    }
    // The frame's font is that of the first character, or the format kept for the end when the
    // text is empty.
    Font("font", b.formats[b.chars.empty() ? b.endFmt : b.fmt[0]].font);  // what new text takes
    j_.Key("margins");
    j_.Open('[');
    j_.Float(f.marginLeft);
    j_.Float(f.marginTop);
    j_.Float(f.marginRight);
    j_.Float(f.marginBottom);
    j_.Close(']');
    Num("orientation", f.orientation);
    // Each paragraph with its CR; text that ends with a CR has an empty last paragraph.
    j_.Key("paragraphs");
    j_.Open('[');
    // The text is split after each CR: "ab\rcd" gives "ab\r" and "cd"; "ab\r" gives "ab\r" and an
    // empty last paragraph; empty text gives one empty paragraph.
    const size_t n = b.chars.size();
    size_t index = 0;
    for (size_t i = 0; i < n; ++index) {
      size_t end = b.chars.find(U'\r', i);
      end = end == std::u32string::npos ? n : end + 1;
      Paragraph(b, index, i, end);
      i = end;
    }
    if (n == 0 || b.chars[n - 1] == U'\r') Paragraph(b, index, n, n);
    j_.Close(']');
    j_.Key("ruler");
    j_.Open('[');
    for (const auto& level : f.levels) {
      j_.Open('[');
      j_.Float(level.firstMargin);
      j_.Float(level.leftMargin);
      j_.Close(']');
    }
    j_.Close(']');
    Num("verticalAnchor", f.verticalAnchor);
    Flag("wordWrap", f.wordWrap);
    j_.Close('}');
  }

  // Paragraph `index`, characters [start, end): its format and its runs of one format each.
  void Paragraph(const detail::TextBody& b, size_t index, size_t start, size_t end) {
    // A paragraph beyond the formats takes the last format, so paragraph 3 with two formats uses
    // the second.
    const detail::ParaFormat& p = b.paras[std::min(index, b.paras.size() - 1)];
    const detail::BulletData& bullet = p.bullet;
    j_.Open('{');
    Num("alignment", p.alignment);
    j_.Key("bullet");
    j_.Open('{');
    Num("character", bullet.character);
    Font("font", bullet.font);
    if (std::string_view picture = media_.Of(&bullet.picture); !picture.empty()) Str("picture", picture);
    Real("relativeSize", bullet.relativeSize);
    Num("startValue", bullet.startValue);
    Num("style", bullet.style);
    Num("type", bullet.type);
    Tri("useTextColor", bullet.useTextColor);
    Tri("useTextFont", bullet.useTextFont);
    Tri("visible", bullet.visible);
    j_.Close('}');
    Num("direction", p.rightToLeft ? ppDirectionRightToLeft : ppDirectionLeftToRight);
    Num("indent", p.indentLevel);
    j_.Key("runs");
    j_.Open('[');
    // A run grows while the format stays the same and the previous character is not a CR, so each
    // CR ends the run that holds it: "ab\r" in one format is one run.
    for (size_t i = start; i < end;) {
      size_t j = i + 1;
      while (j < end && b.fmt[j] == b.fmt[i] && b.chars[j - 1] != U'\r') ++j;
      const detail::CharFormat& format = b.formats[b.fmt[i]];
      j_.Open('{');
      Actions(format.actions);
      if (format.field != 0) Num("field", format.field);
      Font("font", format.font);
      j_.Key("text");
      // The UTF-32 text is turned into JSON here; text that can't be encoded raises BadUtf8, which
      // Serialise turns into an error naming the file.
      j_.String(std::u32string_view(b.chars).substr(i, j - i));
      j_.Close('}');
      i = j;
    }
    j_.Close(']');
    Real("spaceAfter", p.spaceAfter);
    Real("spaceBefore", p.spaceBefore);
    Real("spaceWithin", p.spaceWithin);
    j_.Close('}');
  }

  std::shared_ptr<Master> master_;  // made on first use, as it always was when saving
  MediaNames media_;
  detail::JsonText j_;
  std::unordered_map<const ppt::Master*, int32_t> sheetIndex_;
};

// ---- Reading ----------------------------------------------------------------------------

class Reader {
 public:
  // media maps each "media/" entry name to its index in the archive.
  Reader(std::shared_ptr<detail::Archive> archive, std::map<std::string, uint64_t> media)
      : archive_(std::move(archive)), media_(std::move(media)) {}

  // Page setup, tags and masters come first, then layouts, then slides, which name layouts by
  // number. external_ keeps pointers into `j`, which must outlive this call's reading. A value the
  // model refuses raises vb::ErrObject.
  void Presentation(const json& j, ppt::Presentation& p) {
    if (j.at("format").get<int>() != kFormatVersion) throw std::runtime_error("unknown format version");
    if (j.contains("external"))
      for (const json& r : j.at("external")) external_[Get<std::string>(r, "name")] = &r;
    auto ps = p.PageSetup();
    ps->SetSlideWidth(j.at("slideWidth").get<float>());
    ps->SetSlideHeight(j.at("slideHeight").get<float>());
    ps->SetFirstSlideNumber(j.at("firstSlideNumber").get<int32_t>());
    Tags(j.at("tags"), *p.Tags());
    SlideBase(j.at("slideMaster"), *p.SlideMaster());
    // AddTitleMaster copies from the slide master just read; the file's own title master data then
    // overwrites that.
    if (j.contains("titleMaster")) SlideBase(j.at("titleMaster"), *p.AddTitleMaster());
    std::vector<std::shared_ptr<Master>> sheets;
    if (j.contains("layouts"))
      for (const json& jl : j.at("layouts")) {
        sheets.push_back(detail::AddLayoutSheet(p));
        SlideBase(jl, *sheets.back());
      }
    auto slides = p.Slides();
    for (const json& js : j.at("slides")) {
      // Each slide is appended at Count() + 1, so the slides keep the file's order.
      auto s = slides->AddEmpty(slides->Count() + 1, js.at("layout").get<int32_t>());
      Slide(js, *s);
      if (js.contains("layoutSheet")) {
        int32_t k = Get<int32_t>(js, "layoutSheet");
        // Numbers start at 1: with two layouts, 0 or 3 are refused.
        if (k < 1 || k > static_cast<int32_t>(sheets.size())) throw std::runtime_error("a slide names a layout that is missing");
        s->data().layoutSheet = sheets[static_cast<size_t>(k - 1)];
      }
    }
  }

 private:
  template <class T>
  static T Get(const json& j, const char* key) {
    return j.at(key).get<T>();
  }
  // Any value other than 0 reads as true, so -1 and the mixed -2 both turn a flag on.
  static bool Tri(const json& j, const char* key) { return j.at(key).get<int32_t>() != 0; }

  static void Tags(const json& j, ppt::Tags& t) {
    for (const json& e : j) t.Add(e.at(0).get<std::string>(), e.at(1).get<std::string>());
  }
  static void Color(const json& j, ColorFormat& c) {
    int32_t scheme = Get<int32_t>(j, "scheme"), rgb = Get<int32_t>(j, "rgb");
    // A scheme index of 1 to 8 keeps both the RGB value and the index; any other index, 0
    // included, sets the RGB value alone.
    if (scheme > 0 && scheme <= 8) c.SetData({rgb, scheme});  // the value it had, with its index
    else c.SetRGB(rgb);
  }
  void Fill(const json& j, FillFormat& f) {
    int32_t type = Get<int32_t>(j, "type");
    if (type == msoFillBackground) f.Background();
    else if (type == msoFillGradient) {
      f.TwoColorGradient();
      if (j.contains("angle")) f.SetGradientAngle(Get<float>(j, "angle"));
    }
    else if (type == msoFillPicture && j.contains("data")) {
      f.UserPicture(SharedMedia(j));
      if (j.contains("tile") && j["tile"].is_array() && j["tile"].size() == 2) {
        f.SetTextureTile(true);
        f.SetTextureScale(j["tile"][0].get<float>(), j["tile"][1].get<float>());
      }
    }
    else if (type == msoFillPatterned && j.contains("pattern")) f.Patterned(Get<int32_t>(j, "pattern"));
    else f.Solid();
    // Colours, transparency and visibility are set after the fill type has been chosen.
    Color(j.at("fore"), *f.ForeColor());
    Color(j.at("back"), *f.BackColor());
    f.SetTransparency(Get<float>(j, "transparency"));
    f.SetVisible(Get<bool>(j, "visible"));
  }
  static void Font(const json& j, ppt::Font& f) {
    f.SetName(Get<std::string>(j, "name"));
    f.SetSize(Get<float>(j, "size"));
    f.SetBold(Tri(j, "bold"));
    f.SetItalic(Tri(j, "italic"));
    f.SetUnderline(Tri(j, "underline"));
    f.SetShadow(Tri(j, "shadow"));
    f.SetBaselineOffset(Get<float>(j, "baseline"));
    Color(j.at("color"), *f.Color());
    f.SetNameFarEast(j.value("farEast", std::string()));  // files before them: none
    f.SetNameComplexScript(j.value("complexScript", std::string()));
  }
  static void Action(const json& j, ActionSetting& a) {
    auto h = a.Hyperlink();
    // Empty addresses are not set, so the hyperlink keeps its own; the action itself is set last
    // of all.
    if (!Get<std::string>(j, "address").empty()) h->SetAddress(Get<std::string>(j, "address"));
    if (!Get<std::string>(j, "subAddress").empty()) h->SetSubAddress(Get<std::string>(j, "subAddress"));
    h->SetScreenTip(Get<std::string>(j, "screenTip"));
    a.SetRun(Get<std::string>(j, "run"));
    a.SetSlideShowName(Get<std::string>(j, "show"));
    a.SetAction(Get<int32_t>(j, "action"));
  }
  static void Actions(const json& j, ActionSettings& a) {
    Action(j.at(0), *a.Item(1));
    Action(j.at(1), *a.Item(2));
  }
  void Sound(const json& j, SoundEffect& s) {
    int32_t type = Get<int32_t>(j, "type");
    if (type == ppSoundFile) s.SetFromMedia(SharedMedia(j), Get<std::string>(j, "name"));
    else s.SetType(type);
  }
  static void HeaderFooter(const json& j, ppt::HeaderFooter& h) {
    h.SetVisible(Get<bool>(j, "visible"));
    h.SetText(Get<std::string>(j, "text"));
    h.SetFormat(Get<int32_t>(j, "format"));
    h.SetUseFormat(Get<bool>(j, "useFormat"));
  }

  void SlideBase(const json& j, ppt::SlideBase& s) {
    // An empty name is not set and the sheet keeps the one it has.
    if (!Get<std::string>(j, "name").empty()) s.SetName(Get<std::string>(j, "name"));
    Tags(j.at("tags"), *s.Tags());
    Fill(j.at("background"), *s.Background()->Fill());
    auto cs = s.ColorScheme();
    for (int32_t i = 1; i <= 8; ++i) cs->Colors(i)->SetRGB(j.at("scheme").at(i - 1).get<int32_t>());
    auto hf = s.HeadersFooters();
    const json& jh = j.at("headersFooters");
    HeaderFooter(jh.at("header"), *hf->Header());
    HeaderFooter(jh.at("footer"), *hf->Footer());
    HeaderFooter(jh.at("slideNumber"), *hf->SlideNumber());
    HeaderFooter(jh.at("dateAndTime"), *hf->DateAndTime());
    hf->SetDisplayOnTitleSlide(Get<bool>(jh, "displayOnTitleSlide"));
    auto shapes = s.Shapes();
    while (shapes->Count() > 0) shapes->Item(1)->Delete();  // a new master's or notes page's own
    for (const json& js : j.at("shapes")) Shape(js, *shapes);
  }

  void Slide(const json& j, ppt::Slide& s) {
    SlideBase(j, s);
    // The background is filled by SlideBase and filled again after the follow flag is set when the
    // slide has its own, so the file's fill is what stays in either order of effects.
    auto bg = j.at("background");
    bool follow = Get<bool>(j, "followMasterBackground");
    s.SetFollowMasterBackground(follow);
    if (!follow) Fill(bg, *s.Background()->Fill());
    s.SetDisplayMasterShapes(Get<bool>(j, "displayMasterShapes"));
    const json& t = j.at("transition");
    auto tr = s.SlideShowTransition();
    tr->SetHidden(Tri(t, "hidden"));
    tr->SetAdvanceOnClick(Tri(t, "advanceOnClick"));
    tr->SetAdvanceOnTime(Tri(t, "advanceOnTime"));
    tr->SetAdvanceTime(Get<float>(t, "advanceTime"));
    tr->SetEntryEffect(Get<int32_t>(t, "entryEffect"));
    tr->SetSpeed(Get<int32_t>(t, "speed"));
    Sound(t.at("sound"), *tr->SoundEffect());
    // The notes are read into the first item of the slide's notes page.
    if (j.contains("notes")) SlideBase(j.at("notes"), *s.NotesPage()->Item(1));
  }

  // The characters start .. start + length - 1 (0-based) become a field's.
  static void MarkField(detail::TextBody& b, int32_t start, int32_t length, int32_t field) {
    // Each character's format is copied with the field set, and an equal format is reused or a new
    // one appended: start 4 and length 2 mark characters 4 and 5, stopping at the end of the text.
    for (int32_t k = start; k < start + length && k < static_cast<int32_t>(b.fmt.size()); ++k) {
      detail::CharFormat cf = b.formats[b.fmt[k]];
      cf.field = field;
      auto at = std::find(b.formats.begin(), b.formats.end(), cf);
      if (at == b.formats.end()) at = b.formats.insert(b.formats.end(), cf);
      b.fmt[k] = static_cast<uint16_t>(at - b.formats.begin());
    }
  }

  // Ruler levels 1 to 5 are read from the file's first five entries. The frame's font is set on
  // empty text, so the text put in next starts from it.
  void Text(const json& j, TextFrame& f, detail::TextBody& body) {
    f.SetAutoSize(Get<int32_t>(j, "autoSize"));
    f.SetWordWrap(Get<bool>(j, "wordWrap"));
    const json& m = j.at("margins");
    f.SetMarginLeft(m.at(0).get<float>());
    f.SetMarginTop(m.at(1).get<float>());
    f.SetMarginRight(m.at(2).get<float>());
    f.SetMarginBottom(m.at(3).get<float>());
    f.SetOrientation(Get<int32_t>(j, "orientation"));
    f.SetVerticalAnchor(j.value("verticalAnchor", static_cast<int32_t>(msoAnchorTop)));  // files before it: top
    if (j.contains("columns")) f.SetColumns(j.at("columns").at(0).get<int32_t>(), j.at("columns").at(1).get<float>());
    auto levels = f.Ruler()->Levels();
    for (int32_t i = 1; i <= 5; ++i) {
      levels->Item(i)->SetFirstMargin(j.at("ruler").at(i - 1).at(0).get<float>());
      levels->Item(i)->SetLeftMargin(j.at("ruler").at(i - 1).at(1).get<float>());
    }
    auto all = f.TextRange();
    all->SetText("");
    Font(j.at("font"), *all->Font());
    // The whole text first, then the formats of the runs and paragraphs over it.
    std::string text;
    const json& paras = j.at("paragraphs");
    if (paras.empty()) throw std::runtime_error("a text frame without paragraphs");
    for (size_t p = 0; p < paras.size(); ++p) {
      for (const json& r : paras[p].at("runs")) text += Get<std::string>(r, "text");
      if (p + 1 < paras.size() && (text.empty() || text.back() != '\r')) text += '\r';
    }
    all->SetText(text);
    all = f.TextRange();
    // If splitting the text gives another number of paragraphs, the runs and paragraphs can't be
    // matched and the file is refused.
    if (all->Paragraphs()->Count() != static_cast<int32_t>(paras.size()))
      throw std::runtime_error("the paragraphs don't match the text");
    // pos is the 1-based character where the next run starts, counted as vb::Len counts the run's
    // text; empty runs take no room and are skipped.
    int32_t pos = 1;
    for (size_t p = 0; p < paras.size(); ++p) {
      const json& jp = paras[p];
      auto para = all->Paragraphs(static_cast<int32_t>(p) + 1, 1);
      auto pf = para->ParagraphFormat();
      pf->SetAlignment(Get<int32_t>(jp, "alignment"));
      para->SetIndentLevel(Get<int32_t>(jp, "indent"));
      pf->SetSpaceBefore(Get<float>(jp, "spaceBefore"));
      pf->SetSpaceAfter(Get<float>(jp, "spaceAfter"));
      pf->SetSpaceWithin(Get<float>(jp, "spaceWithin"));
      pf->SetTextDirection(jp.value("direction", static_cast<int32_t>(ppDirectionLeftToRight)));
      const json& jb = jp.at("bullet");
      auto b = pf->Bullet();
      b->SetType(Get<int32_t>(jb, "type"));
      b->SetVisible(Tri(jb, "visible"));
      b->SetCharacter(Get<int32_t>(jb, "character"));
      b->SetUseTextFont(Tri(jb, "useTextFont"));
      b->SetUseTextColor(Tri(jb, "useTextColor"));
      b->SetRelativeSize(Get<float>(jb, "relativeSize"));
      b->SetStyle(Get<int32_t>(jb, "style"));
      b->SetStartValue(Get<int32_t>(jb, "startValue"));
      if (jb.contains("picture")) b->UserPicture(SharedMedia(jb, "picture"));
      Font(jb.at("font"), *b->Font());
      for (const json& r : jp.at("runs")) {
        int32_t len = static_cast<int32_t>(vb::Len(Get<std::string>(r, "text")));
        if (len == 0) continue;
        auto run = all->Characters(pos, len);
        Font(r.at("font"), *run->Font());
        Actions(r.at("actions"), *run->ActionSettings());
        if (r.contains("field")) MarkField(body, pos - 1, len, Get<int32_t>(r, "field"));
        pos += len;
      }
      // Skips the CR the reader put in: after runs "ab" pos is 3, character 2 is "b", so pos
      // becomes 4, the first character of the next paragraph.
      if (p + 1 < paras.size() && f.TextRange()->Characters(pos - 1, 1)->Text() != "\r") ++pos;
    }
  }

  // The part of an entry, one for every picture that names it (as they were saved); nothing of
  // it is read here.
  detail::Media SharedMedia(const json& j, const char* key = "data") {
    std::string name = Get<std::string>(j, key);
    auto& shared = shared_[name];
    if (shared) return shared;
    auto it = media_.find(name);
    if (it != media_.end()) return shared = detail::MediaPart::InArchive(archive_, it->second, name);
    if (auto kept = external_.find(name); kept != external_.end()) return shared = External(name, *kept->second);
    throw std::runtime_error("the media entry \"" + name + "\" is missing");
  }

  // A part a working copy left in the file it was read from: that file and its entry must be
  // as they were when the copy was saved (the part's bytes are checked again as they are read).
  detail::Media External(const std::string& name, const json& r) {
    const json& f = r.at("file");
    const std::string path = Get<std::string>(f, "path");
    auto refuse = [&](const std::string& why) -> detail::Media {
      throw Refused("its part \"" + name + "\" is kept in \"" + path + "\", which " + why);
    };
    detail::FileIdentity want;
    want.device = static_cast<uint64_t>(Get<int64_t>(f, "device"));
    want.inode = static_cast<uint64_t>(Get<int64_t>(f, "inode"));
    want.modified = Get<int64_t>(f, "modified");
    want.size = static_cast<uint64_t>(Get<int64_t>(f, "size"));
    detail::FileIdentity now;
    if (!detail::FileIdentity::Of(path, now)) return refuse("is gone");
    if (!(now == want)) return refuse("has changed since the presentation was saved");
    auto& from = sources_[path];
    if (!from) {
      try {
        from = detail::Archive::Open(path);
      } catch (const std::runtime_error& e) {
        return refuse(std::string("can't be read: ") + e.what());
      }
    }
    if (!(from->Identity() == want)) return refuse("has changed since the presentation was saved");
    const std::string entry = Get<std::string>(r, "entry");
    const auto index = static_cast<uint64_t>(Get<int64_t>(r, "index"));
    bool same = false;
    {
      // The archive's lock is held across the zip calls, since the archive may be shared with
      // other readers.
      auto lock = from->Lock();
      const char* at = zip_get_name(from->Zip(), index, 0);
      zip_stat_t st;
      zip_stat_init(&st);
      same = at && entry == at && zip_stat_index(from->Zip(), index, 0, &st) == 0 &&
             st.size == static_cast<uint64_t>(Get<int64_t>(r, "size")) &&
             st.comp_size == static_cast<uint64_t>(Get<int64_t>(r, "compressed")) &&
             st.crc == Get<uint32_t>(r, "crc") && st.comp_method == Get<int32_t>(r, "method");
    }
    if (!same) return refuse("no longer holds it as it was");
    return detail::MediaPart::InArchive(from, index, entry);
  }

  std::shared_ptr<ppt::Shape> Shape(const json& j, Shapes& shapes, int depth = 0) {
    // Each group level adds 1 to depth; groups nested more than 64 deep are refused.
    if (depth > 64) throw std::runtime_error("groups are nested too deeply");
    int32_t type = Get<int32_t>(j, "type");
    const json& box = j.at("box");
    float l = box.at(0).get<float>(), t = box.at(1).get<float>(), w = box.at(2).get<float>(),
          h = box.at(3).get<float>();
    std::shared_ptr<ppt::Shape> s;
    switch (type) {
      case msoTextBox: s = shapes.AddTextbox(Get<int32_t>(j.at("text"), "orientation"), l, t, w, h); break;
      case msoAutoShape: s = shapes.AddShape(Get<int32_t>(j, "autoShapeType"), l, t, w, h); break;
      // A line runs from (l, t) to (l + w, t + h); Common then sets its box again.
      case msoLine: s = shapes.AddLine(l, t, l + w, t + h); break;
      case msoPlaceholder: s = shapes.AddPlaceholder(Get<int32_t>(j, "placeholder"), l, t, w, h); break;
      case msoPicture:
        s = shapes.AddPictureFromMedia(SharedMedia(j), l, t, w, h);
        if (j.contains("crop"))
          for (size_t k = 0; k < 4; ++k) s->data().picture.crop[k] = j.at("crop").at(k).get<float>();
        break;
      case msoMedia:
        s = shapes.AddMediaObjectFromMedia(Get<std::string>(j, "data").empty() ? nullptr : SharedMedia(j),
                                           Get<std::string>(j, "source"), l, t, w, h);
        // Only a movie needs setting; any other media type keeps the one the model gave.
        if (Get<int32_t>(j, "mediaType") == ppMediaTypeMovie) s->data().media.mediaType = ppMediaTypeMovie;
        if (j.contains("poster")) {
          auto poster = SharedMedia(j, "poster");
          // The poster's format is taken from its bytes, since the file stores no format for it.
          s->data().picture = {detail::SniffPictureFormat(poster), poster};
        }
        break;
      case msoEmbeddedOLEObject:
        s = shapes.AddOLEObject(l, t, w, h, Get<std::string>(j, "progId"));
        if (j.contains("data")) {
          auto bytes = SharedMedia(j);
          s->data().picture = {detail::SniffPictureFormat(bytes), bytes};
        }
        break;
      case msoTable: {
        s = shapes.AddTable(Get<int32_t>(j, "rows"), Get<int32_t>(j, "columns"), l, t, w, h);
        auto table = s->Table();
        const json& cells = j.at("cells");
        // The cells must number rows × columns; they are read row by row, as the writer wrote the
        // children.
        if (cells.size() != static_cast<size_t>(table->Rows() * table->Columns()))
          throw std::runtime_error("a table's cells don't match its size");
        size_t k = 0;
        for (int32_t r = 1; r <= table->Rows(); ++r)
          for (int32_t c = 1; c <= table->Columns(); ++c) Common(cells[k++], *table->Cell(r, c)->Shape());
        break;
      }
      case msoGroup: {
        // Members are appended to the same collection before grouping: with 3 shapes there, two
        // members take indices 4 and 5, and Range({4, 5}) is grouped.
        int32_t first = shapes.Count() + 1;
        std::vector<int32_t> idx;
        for (const json& m : j.at("members")) {
          Shape(m, shapes, depth + 1);
          idx.push_back(first++);
        }
        s = shapes.Range(idx)->Group();
        break;
      }
      default: throw std::runtime_error("a shape of unknown type " + std::to_string(type));
    }
    Common(j, *s);
    // A line's flips are set after Common, which leaves the flips of lines alone.
    if (type == msoLine) {
      const json& flip = j.at("flip");
      if ((flip.at(0).get<int32_t>() != 0) != (s->HorizontalFlip() != 0)) s->Flip(0);
      if ((flip.at(1).get<int32_t>() != 0) != (s->VerticalFlip() != 0)) s->Flip(1);
    }
    return s;
  }

  // Common is used for every shape and for table cells. The box is set again after adding, and
  // Flip is called only when the file's flag differs from the shape's, since each call turns the
  // flip over.
  void Common(const json& j, ppt::Shape& s) {
    s.SetName(Get<std::string>(j, "name"));
    if (j.contains("geometry")) {
      s.data().geometry = Get<std::string>(j, "geometry");
      for (const json& a : j.at("adjust")) s.data().adjustments.emplace_back(a.at(0).get<std::string>(), a.at(1).get<double>());
    }
    const json& box = j.at("box");
    s.SetLeft(box.at(0).get<float>());
    s.SetTop(box.at(1).get<float>());
    s.SetWidth(box.at(2).get<float>());
    s.SetHeight(box.at(3).get<float>());
    s.SetRotation(Get<float>(j, "rotation"));
    s.SetVisible(Get<bool>(j, "visible"));
    if (s.Type() != msoLine) {
      const json& flip = j.at("flip");
      if ((flip.at(0).get<int32_t>() != 0) != (s.HorizontalFlip() != 0)) s.Flip(0);
      if ((flip.at(1).get<int32_t>() != 0) != (s.VerticalFlip() != 0)) s.Flip(1);
    }
    Fill(j.at("fill"), *s.Fill());
    auto line = s.Line();
    line->SetVisible(Get<bool>(j.at("line"), "visible"));
    Color(j.at("line").at("color"), *line->ForeColor());
    line->SetWeight(Get<float>(j.at("line"), "weight"));
    Actions(j.at("actions"), *s.ActionSettings());
    const json& ja = j.at("animation");
    auto a = s.AnimationSettings();
    a->SetEntryEffect(Get<int32_t>(ja, "entryEffect"));
    a->SetAnimate(Get<bool>(ja, "animate"));
    a->SetAnimationOrder(Get<int32_t>(ja, "order"));
    a->SetAdvanceMode(Get<int32_t>(ja, "advanceMode"));
    a->SetAdvanceTime(Get<float>(ja, "advanceTime"));
    a->SetTextLevelEffect(Get<int32_t>(ja, "textLevelEffect"));
    a->SetAnimateBackground(Get<bool>(ja, "background"));
    a->SetAnimateTextInReverse(Get<bool>(ja, "reverse"));
    Sound(ja.at("sound"), *a->SoundEffect());
    const json& jp = ja.at("play");
    auto p = a->PlaySettings();
    p->SetPlayOnEntry(Get<bool>(jp, "playOnEntry"));
    p->SetPauseAnimation(Get<bool>(jp, "pause"));
    p->SetStopAfterSlides(Get<int32_t>(jp, "stopAfterSlides"));
    p->SetHideWhileNotPlaying(Get<bool>(jp, "hide"));
    p->SetLoopUntilStopped(Get<bool>(jp, "loop"));
    p->SetRewindMovie(Get<bool>(jp, "rewind"));
    Tags(j.at("tags"), *s.Tags());
    // Text is read only when the shape has a frame and the file has text for it.
    if (s.HasTextFrame() && j.contains("text")) Text(j.at("text"), *s.TextFrame(), s.data().text.body);
  }

  std::shared_ptr<detail::Archive> archive_;
  std::map<std::string, uint64_t> media_;  // the media entries' indices
  std::map<std::string, detail::Media> shared_;
  std::map<std::string, const json*> external_;  // the media kept in other files
  std::map<std::string, std::shared_ptr<detail::Archive>> sources_;
};

// ---- The zip ----------------------------------------------------------------------------

[[noreturn]] void Bad(const std::string& fileName, const std::string& why) {
  // RaiseRequest does not return, so callers need not go on after Bad.
  detail::RaiseRequest("The file \"" + fileName + "\" is not a readable presentation: " + why + ".");
}

std::vector<uint8_t> ReadEntry(zip_t* z, zip_uint64_t index, const std::string& fileName) {
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry without a known size is refused before any read.
  if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) Bad(fileName, "an entry can't be read");
  if (st.size > kMaxEntry) Bad(fileName, "an entry is too large");
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) Bad(fileName, std::string("an entry can't be opened (") + zip_strerror(z) + ")");
  std::vector<uint8_t> out(st.size);
  zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  // One byte more must give the end: the entry holds no more than it says.
  uint8_t extra;
  // Reading one byte past the stated size must give nothing: an entry holding more than it states
  // is refused. An empty entry reads 0 bytes.
  zip_int64_t more = zip_fread(f, &extra, 1);
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(out.size()) || more != 0) Bad(fileName, "an entry is damaged");
  return out;
}

}  // namespace

// Importers are kept in the order registered.
void RegisterImporter(Importer importer) { Registry().push_back(std::move(importer)); }
const std::vector<Importer>& Importers() { return Registry(); }

bool IsPresentationFile(const std::vector<uint8_t>& head) {
  // 30 bytes is the fixed size of a zip local file header, and "PK\3\4" starts one. Because the
  // first entry is stored, "mimetype" and the MIME string lie side by side in the first bytes.
  if (head.size() < 30 || std::memcmp(head.data(), "PK\3\4", 4) != 0) return false;
  std::string s(head.begin(), head.end());
  return s.find(std::string("mimetype") + kMimeType) != std::string::npos;
}

namespace {

struct Serialised {
  std::string text;
  MediaList media;  // the entries to write
};

// The media of a working copy that can stay where they are: the parts of zip files that are
// still the files they were read from (not replaced, rewritten or cut short since), other
// than the file being written. The others are written into the copy.
std::vector<Reference> KeptInPlace(MediaList& media, const std::string& fileName) {
  std::vector<Reference> kept;
  detail::FileIdentity target;
  const bool targetExists = detail::FileIdentity::Of(fileName, target);
  std::map<const detail::Archive*, bool> unchanged;
  MediaList written;
  for (auto& entry : media) {
    const detail::Media& part = entry.second;
    const detail::Archive* from = part->StoredIn().get();
    bool keep = false;
    if (from) {
      auto known = unchanged.find(from);
      if (known == unchanged.end()) {
        detail::FileIdentity now;
        const bool same = detail::FileIdentity::Of(from->Path(), now) && now == from->Identity() &&
                          !(targetExists && now.device == target.device && now.inode == target.inode);
        known = unchanged.emplace(from, same).first;
      }
      keep = known->second;
    }
    std::string sourceEntry;
    if (keep) {
      // The archive's lock is held while its entry name is read.
      auto lock = part->StoredIn()->Lock();
      const char* at = zip_get_name(part->StoredIn()->Zip(), part->Index(), 0);
      keep = at != nullptr;
      if (at) sourceEntry = at;
    }
    if (keep) {
      // Names the JSON text can't hold are written into the copy instead.
      try {
        detail::JsonText probe;
        probe.String(sourceEntry);
        probe.String(from->Path());
      } catch (const detail::BadUtf8&) {
        keep = false;
      }
    }
    if (keep) {
      kept.push_back({entry.first, part, std::move(sourceEntry)});
    } else {
      written.push_back(entry);
    }
  }
  // Entries not kept stay in their old order; the kept ones are sorted by name for the "external"
  // list.
  media = std::move(written);
  std::sort(kept.begin(), kept.end(), [](const Reference& a, const Reference& b) { return a.entry < b.entry; });
  return kept;
}

// The JSON text and the media entries to write; with `keepInPlace`, a working copy's.
Serialised Serialise(Presentation& presentation, const std::string& fileName, bool keepInPlace = false) {
  Serialised out;
  try {
    Writer w(presentation);
    out.media = w.Media();
    const std::vector<Reference> kept = keepInPlace ? KeptInPlace(out.media, fileName) : std::vector<Reference>();
    w.Presentation(presentation, kept);
    out.text = w.Take();
  } catch (const detail::BadUtf8&) {
    detail::RaiseRequest("The file \"" + fileName +
                         "\" can't be written: a name or text of the presentation is not valid UTF-8.");
  }
  return out;
}

}  // namespace

std::string PresentationJson(Presentation& presentation) {
  // Parsing and dumping again gives the same data indented by one space; no zip or media are
  // written.
  return json::parse(Serialise(presentation, presentation.FullName()).text).dump(1);
}

namespace {

// The working copies this program wrote, as the files were when written: only such a file may
// name media kept in another file. A file that names them but was written elsewhere (or
// changed since) is refused, so that no file opened from outside can make the program read
// another file on the disk.
std::mutex workingCopiesMutex;
// Identities held in memory only, so only files written during this run of the program may name
// external media; the mutex lets several threads write and read at once.
std::vector<detail::FileIdentity> workingCopies;

void RecordWorkingCopy(const std::string& fileName) {
  detail::FileIdentity id;
  // The identity is taken once the file is in place; a file that can't be examined is not
  // recorded.
  if (!detail::FileIdentity::Of(fileName, id)) return;
  std::lock_guard<std::mutex> lock(workingCopiesMutex);
  if (std::find(workingCopies.begin(), workingCopies.end(), id) == workingCopies.end()) workingCopies.push_back(id);
}

bool WrittenAsWorkingCopy(const detail::FileIdentity& id) {
  std::lock_guard<std::mutex> lock(workingCopiesMutex);
  return std::find(workingCopies.begin(), workingCopies.end(), id) != workingCopies.end();
}

}  // namespace

void MarkWorkingCopy(Presentation& presentation, const std::string& fileName) {
  // Only the name is stored; WritePresentationFile keeps media in place only when it is given
  // exactly this string.
  presentation.data().workingCopy = fileName;
}

void WritePresentationFile(Presentation& presentation, const std::string& fileName) {
  const std::string& workingCopy = presentation.data().workingCopy;
  const bool asWorkingCopy = !workingCopy.empty() && workingCopy == fileName;
  Serialised w = Serialise(presentation, fileName, asWorkingCopy);
  const std::string& text = w.text;
  // The temporary file lies beside the target, so the rename at the end moves the finished zip in
  // one step and a failure before it leaves the old file whole; fail removes the temporary file.
  std::string tmp = fileName + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) vb::Raise(vb::kPermissionDenied, "The file \"" + fileName + "\" can't be written.", "ppt");
  ::close(fd);
  auto fail = [&](const std::string& why) {
    std::remove(name.data());
    vb::Raise(vb::kPermissionDenied, "The file \"" + fileName + "\" can't be written: " + why + ".", "ppt");
  };
  int err = 0;
  zip_t* z = zip_open(name.data(), ZIP_TRUNCATE, &err);
  if (!z) fail("the zip can't be created");
  // The entry of the bytes `src` gives, added; the file is given up when it can't be.
  auto entryOf = [&](const std::string& entry, zip_source_t* src) {
    // libzip owns the source only once it has been added, so on failure it is freed here before
    // the zip is discarded and the error raised.
    zip_int64_t idx = src ? zip_file_add(z, entry.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      std::string why = zip_strerror(z);
      zip_discard(z);
      fail(why);
    }
    return static_cast<zip_uint64_t>(idx);
  };
  auto add = [&](const std::string& entry, const void* data, size_t size, bool store) {
    // The buffer is not copied; it must stay alive until zip_close has written it, which is why
    // mimetype, text and media bytes outlive the adds.
    const zip_uint64_t idx = entryOf(entry, zip_source_buffer(z, data, size, 0));
    zip_set_file_compression(z, idx, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  };
  // A part of a zip is copied as it is stored there: no inflate, deflate or CRC again.
  auto copy = [&](const std::string& entry, const detail::MediaPart& part) {
    const zip_uint64_t idx =
        entryOf(entry, zip_source_zip(z, part.StoredIn()->Zip(), part.Index(), ZIP_FL_COMPRESSED, 0, -1));
    if (part.Stored()) zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
  };
  // mimetype is the first entry and stored, as IsPresentationFile needs.
  add("mimetype", kMimeType, std::strlen(kMimeType), true);
  add("presentation.json", text.data(), text.size(), false);
  // The zips copied from are read by this thread alone until zip_close has copied them.
  std::vector<detail::Archive*> sources;
  for (auto& entry : w.media)
    if (entry.second->StoredIn()) sources.push_back(entry.second->StoredIn().get());
  // Each archive is locked once, in address order, so two writers sharing sources take the locks
  // in the same order.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  for (detail::Archive* a : sources) locks.push_back(a->Lock());
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> held;  // the bytes made in memory
  for (auto& [entry, data] : w.media) {
    if (data->StoredIn()) {
      copy(entry, *data);
    } else {
      held.push_back(data->Bytes());
      add(entry, held.back()->data(), held.back()->size(), true);
    }
  }
  // zip_close reads the source zips and buffers and writes them out; only then are the locks
  // released.
  const int closed = zip_close(z);
  locks.clear();
  if (closed != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    fail(why);
  }
  // Buffers stay alive until zip_close has written them; now move the finished file in place.
  if (std::rename(name.data(), fileName.c_str()) != 0) fail(std::strerror(errno));
  // The identity recorded is that of the finished file, so a later change to it means it is no
  // longer accepted.
  if (asWorkingCopy) RecordWorkingCopy(fileName);
}

void ReadPresentationFile(const std::string& fileName, Presentation& into) {
  // The media stay in the file, which is kept open for them (Archive): read when needed.
  std::shared_ptr<detail::Archive> archive;
  try {
    // The archive stays open and is shared with the parts made from it, which read their media
    // only when needed.
    archive = detail::Archive::Open(fileName);
  } catch (const std::runtime_error& e) {
    Bad(fileName, e.what());
  }
  std::vector<uint8_t> doc;
  bool haveDoc = false;
  std::map<std::string, uint64_t> media;
  {
    auto lock = archive->Lock();
    zip_t* z = archive->Zip();
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      // Every name is read under the archive's lock; presentation.json is read whole, "media/"
      // names keep only their index, and other entries such as mimetype are passed over.
      const char* nm = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (!nm) Bad(fileName, "an entry has no name");
      std::string entry = nm;
      if (entry == "presentation.json") {
        doc = ReadEntry(z, static_cast<zip_uint64_t>(i), fileName);
        haveDoc = true;
      } else if (entry.rfind("media/", 0) == 0) {
        media[entry] = static_cast<uint64_t>(i);
      }
    }
  }
  if (!haveDoc) Bad(fileName, "presentation.json is missing");
  try {
    json j = json::parse(doc.begin(), doc.end());
    // A non-empty "external" list is accepted only from a file this process wrote as a working
    // copy and that is unchanged since.
    if (j.contains("external") && !j.at("external").empty() && !WrittenAsWorkingCopy(archive->Identity()))
      throw Refused("it names media kept in other files, which only a conversion's own copy may do");
    Reader(archive, std::move(media)).Presentation(j, into);
  } catch (const json::exception& e) {
    Bad(fileName, std::string("presentation.json is malformed (") + e.what() + ")");
  } catch (const vb::ErrObject& e) {
    Bad(fileName, "presentation.json holds a value the model refuses (" + e.Description + ")");
  } catch (const Refused& e) {
    Bad(fileName, e.what());
  } catch (const std::exception& e) {
    Bad(fileName, std::string("presentation.json is inconsistent (") + e.what() + ")");
  }
}

}  // namespace ppt
