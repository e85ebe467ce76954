// The file is a zip: first "mimetype" (stored, so that the start of the file tells the
// format), then "presentation.json" and the media under "media/". Everything is read and
// written through the model's public members.
#include "platform/ppt/PresentationFile.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"

namespace ppt {

using nlohmann::json;

namespace {

constexpr const char* kMimeType = "application/x-quillon-presentation";
constexpr int kFormatVersion = 1;
constexpr zip_uint64_t kMaxEntry = 1ull << 30;  // larger entries are refused, not read

std::vector<Importer>& Registry() {
  static std::vector<Importer> importers;
  return importers;
}

// ---- Writing ----------------------------------------------------------------------------

class Writer {
 public:
  json Presentation(ppt::Presentation& p) {
    json j;
    j["format"] = kFormatVersion;
    auto ps = p.PageSetup();
    j["slideWidth"] = ps->SlideWidth();
    j["slideHeight"] = ps->SlideHeight();
    j["firstSlideNumber"] = ps->FirstSlideNumber();
    j["tags"] = Tags(*p.Tags());
    j["slideMaster"] = SlideBase(*p.SlideMaster());
    if (p.HasTitleMaster()) j["titleMaster"] = SlideBase(*p.TitleMaster());
    // Layouts that show more than the master, and which slide follows which (from 1).
    const auto& sheets = p.data().layoutSheets;
    if (!sheets.empty()) {
      j["layouts"] = json::array();
      for (size_t i = 0; i < sheets.size(); ++i) {
        j["layouts"].push_back(SlideBase(*sheets[i]));
        sheetIndex_[sheets[i].get()] = static_cast<int32_t>(i + 1);
      }
    }
    j["slides"] = json::array();
    for (auto s : p.Slides()) j["slides"].push_back(Slide(*s));
    return j;
  }

  std::vector<std::pair<std::string, std::shared_ptr<const std::vector<uint8_t>>>> media;

 private:
  std::string Media(const std::shared_ptr<const std::vector<uint8_t>>& data, const std::string& ext) {
    if (!data) return "";
    auto it = names_.find(data.get());
    if (it != names_.end()) return it->second;
    std::string name = "media/" + std::to_string(media.size() + 1) + (ext.empty() ? "" : "." + ext);
    names_[data.get()] = name;
    media.emplace_back(name, data);
    return name;
  }

  static json Tags(ppt::Tags& t) {
    json a = json::array();
    for (int32_t i = 1; i <= t.Count(); ++i) a.push_back({t.Name(i), t.Value(i)});
    return a;
  }
  static json Color(ColorFormat& c) { return {{"rgb", c.RGB()}, {"scheme", c.SchemeColor()}}; }
  json Fill(FillFormat& f) {
    json j = {{"visible", f.Visible()}, {"type", f.Type()}, {"fore", Color(*f.ForeColor())},
              {"back", Color(*f.BackColor())}, {"transparency", f.Transparency()}};
    if (f.Type() == msoFillPicture && f.PictureData()) j["data"] = Media(f.PictureData(), "");
    if (f.Type() == msoFillPicture && f.TextureTile())
      j["tile"] = {f.TextureHorizontalScale(), f.TextureVerticalScale()};
    if (f.Type() == msoFillGradient) j["angle"] = f.GradientAngle();
    if (f.Type() == msoFillPatterned) j["pattern"] = f.Pattern();
    return j;
  }
  static json Font(ppt::Font& f) {
    return {{"name", f.Name()}, {"size", f.Size()}, {"bold", f.Bold()}, {"italic", f.Italic()},
            {"underline", f.Underline()}, {"shadow", f.Shadow()}, {"baseline", f.BaselineOffset()},
            {"color", Color(*f.Color())}, {"farEast", f.NameFarEast()},
            {"complexScript", f.NameComplexScript()}};
  }
  static json Action(ActionSetting& a) {
    auto h = a.Hyperlink();
    return {{"action", a.Action()}, {"address", h->Address()}, {"subAddress", h->SubAddress()},
            {"screenTip", h->ScreenTip()}, {"run", a.Run()}, {"show", a.SlideShowName()}};
  }
  static json Actions(ActionSettings& a) { return {Action(*a.Item(1)), Action(*a.Item(2))}; }
  json Sound(SoundEffect& s) {
    json j = {{"type", s.Type()}, {"name", s.Name()}};
    if (s.Type() == ppSoundFile) j["data"] = Media(s.Data(), "");
    return j;
  }
  static json HeaderFooter(ppt::HeaderFooter& h) {
    return {{"visible", h.Visible()}, {"text", h.Text()}, {"format", h.Format()}, {"useFormat", h.UseFormat()}};
  }

  json SlideBase(ppt::SlideBase& s) {
    json j;
    j["name"] = s.Name();
    j["tags"] = Tags(*s.Tags());
    j["background"] = Fill(*s.Background()->Fill());
    auto cs = s.ColorScheme();
    j["scheme"] = json::array();
    for (int32_t i = 1; i <= 8; ++i) j["scheme"].push_back(cs->Colors(i)->RGB());
    auto hf = s.HeadersFooters();
    j["headersFooters"] = {{"header", HeaderFooter(*hf->Header())}, {"footer", HeaderFooter(*hf->Footer())},
                           {"slideNumber", HeaderFooter(*hf->SlideNumber())},
                           {"dateAndTime", HeaderFooter(*hf->DateAndTime())},
                           {"displayOnTitleSlide", hf->DisplayOnTitleSlide()}};
    j["shapes"] = json::array();
    for (auto sh : s.Shapes()) j["shapes"].push_back(Shape(*sh));
    return j;
  }

  json Slide(ppt::Slide& s) {
    json j = SlideBase(s);
    j["layout"] = s.Layout();
    j["followMasterBackground"] = s.FollowMasterBackground();
    j["displayMasterShapes"] = s.DisplayMasterShapes();
    if (auto sheet = s.data().layoutSheet.lock()) {
      auto it = sheetIndex_.find(sheet.get());
      if (it != sheetIndex_.end()) j["layoutSheet"] = it->second;
    }
    auto t = s.SlideShowTransition();
    j["transition"] = {{"hidden", t->Hidden()}, {"advanceOnClick", t->AdvanceOnClick()},
                       {"advanceOnTime", t->AdvanceOnTime()}, {"advanceTime", t->AdvanceTime()},
                       {"entryEffect", t->EntryEffect()}, {"speed", t->Speed()},
                       {"sound", Sound(*t->SoundEffect())}};
    if (s.NotesSlide()) j["notes"] = SlideBase(*s.NotesSlide());
    return j;
  }

  json Text(TextFrame& f) {
    json j;
    j["autoSize"] = f.AutoSize();
    j["wordWrap"] = f.WordWrap();
    j["margins"] = {f.MarginLeft(), f.MarginTop(), f.MarginRight(), f.MarginBottom()};
    j["orientation"] = f.Orientation();
    j["verticalAnchor"] = f.VerticalAnchor();
    if (f.Columns() > 1) j["columns"] = {f.Columns(), f.ColumnSpacing()};
    auto levels = f.Ruler()->Levels();
    j["ruler"] = json::array();
    for (int32_t i = 1; i <= 5; ++i) j["ruler"].push_back({levels->Item(i)->FirstMargin(), levels->Item(i)->LeftMargin()});
    auto all = f.TextRange();
    j["font"] = Font(*all->Characters(1, 0)->Font());  // what new text takes
    j["paragraphs"] = json::array();
    auto paras = all->Paragraphs();
    for (int32_t p = 1; p <= paras->Count(); ++p) {
      auto para = all->Paragraphs(p, 1);
      auto pf = para->ParagraphFormat();
      auto b = pf->Bullet();
      json jp = {{"alignment", pf->Alignment()}, {"indent", para->IndentLevel()},
                 {"spaceBefore", pf->SpaceBefore()}, {"spaceAfter", pf->SpaceAfter()},
                 {"spaceWithin", pf->SpaceWithin()}, {"direction", pf->TextDirection()},
                 {"bullet", {{"visible", b->Visible()}, {"type", b->Type()}, {"character", b->Character()},
                             {"useTextFont", b->UseTextFont()}, {"useTextColor", b->UseTextColor()},
                             {"relativeSize", b->RelativeSize()}, {"style", b->Style()},
                             {"startValue", b->StartValue()}, {"font", Font(*b->Font())}}}};
      jp["runs"] = json::array();
      auto runs = para->Runs();
      for (int32_t r = 1; r <= runs->Count(); ++r) {
        auto run = para->Runs(r, 1);
        jp["runs"].push_back({{"text", run->Text()}, {"font", Font(*run->Font())},
                              {"actions", Actions(*run->ActionSettings())}});
      }
      j["paragraphs"].push_back(jp);
    }
    return j;
  }

  json Shape(ppt::Shape& s) {
    json j;
    int32_t type = s.Type();
    j["type"] = type;
    j["autoShapeType"] = s.AutoShapeType();
    if (!s.data().geometry.empty()) {
      j["geometry"] = s.data().geometry;
      json adjust = json::array();
      for (const auto& [name, value] : s.data().adjustments) adjust.push_back({name, value});
      j["adjust"] = adjust;
    }
    j["name"] = s.Name();
    j["box"] = {s.Left(), s.Top(), s.Width(), s.Height()};
    j["rotation"] = s.Rotation();
    j["visible"] = s.Visible();
    j["flip"] = {s.HorizontalFlip(), s.VerticalFlip()};
    j["fill"] = Fill(*s.Fill());
    auto line = s.Line();
    j["line"] = {{"visible", line->Visible()}, {"color", Color(*line->ForeColor())}, {"weight", line->Weight()}};
    j["actions"] = Actions(*s.ActionSettings());
    auto a = s.AnimationSettings();
    auto play = a->PlaySettings();
    j["animation"] = {{"animate", a->Animate()}, {"entryEffect", a->EntryEffect()}, {"order", a->AnimationOrder()},
                      {"advanceMode", a->AdvanceMode()}, {"advanceTime", a->AdvanceTime()},
                      {"textLevelEffect", a->TextLevelEffect()}, {"background", a->AnimateBackground()},
                      {"reverse", a->AnimateTextInReverse()}, {"sound", Sound(*a->SoundEffect())},
                      {"play", {{"playOnEntry", play->PlayOnEntry()}, {"pause", play->PauseAnimation()},
                                {"stopAfterSlides", play->StopAfterSlides()}, {"hide", play->HideWhileNotPlaying()},
                                {"loop", play->LoopUntilStopped()}, {"rewind", play->RewindMovie()}}}};
    j["tags"] = Tags(*s.Tags());
    if (type == msoPlaceholder) j["placeholder"] = s.PlaceholderFormat()->Type();
    if (type == msoMedia) {
      j["mediaType"] = s.MediaType();
      std::string src;
      std::shared_ptr<const std::vector<uint8_t>> data;
      if (s.MediaType() == ppMediaTypeSound) {
        src = s.SoundFormat()->SourceFullName();
        data = s.SoundFormat()->Data();
      } else {
        src = s.data().media.sourceFullName;
        data = s.data().media.data;
      }
      auto dot = src.find_last_of('.');
      j["source"] = src;
      j["data"] = Media(data, dot == std::string::npos || src.find('/', dot) != std::string::npos ? "" : src.substr(dot + 1));
      if (!s.PictureData()->empty()) j["poster"] = Media(s.PictureData(), s.PictureFormat());  // its picture
    }
    if (type == msoPicture) j["data"] = Media(s.PictureData(), s.PictureFormat());
    if (type == msoEmbeddedOLEObject) {
      j["progId"] = s.OLEProgID();
      if (!s.PictureData()->empty()) j["data"] = Media(s.PictureData(), s.PictureFormat());  // its picture
    }
    if (type == msoTable) {
      auto t = s.Table();
      j["rows"] = t->Rows();
      j["columns"] = t->Columns();
      j["cells"] = json::array();
      for (int32_t r = 1; r <= t->Rows(); ++r)
        for (int32_t c = 1; c <= t->Columns(); ++c) j["cells"].push_back(Shape(*t->Cell(r, c)->Shape()));
    }
    if (type == msoGroup) {
      j["members"] = json::array();
      for (auto m : s.GroupItems()) j["members"].push_back(Shape(*m));
    }
    if (s.HasTextFrame()) j["text"] = Text(*s.TextFrame());
    return j;
  }

  std::map<const void*, std::string> names_;
  std::map<const ppt::Master*, int32_t> sheetIndex_;
};

// ---- Reading ----------------------------------------------------------------------------

class Reader {
 public:
  Reader(std::map<std::string, std::vector<uint8_t>> media) : media_(std::move(media)) {}

  void Presentation(const json& j, ppt::Presentation& p) {
    if (j.at("format").get<int>() != kFormatVersion) throw std::runtime_error("unknown format version");
    auto ps = p.PageSetup();
    ps->SetSlideWidth(j.at("slideWidth").get<float>());
    ps->SetSlideHeight(j.at("slideHeight").get<float>());
    ps->SetFirstSlideNumber(j.at("firstSlideNumber").get<int32_t>());
    Tags(j.at("tags"), *p.Tags());
    SlideBase(j.at("slideMaster"), *p.SlideMaster());
    if (j.contains("titleMaster")) SlideBase(j.at("titleMaster"), *p.AddTitleMaster());
    std::vector<std::shared_ptr<Master>> sheets;
    if (j.contains("layouts"))
      for (const json& jl : j.at("layouts")) {
        sheets.push_back(detail::AddLayoutSheet(p));
        SlideBase(jl, *sheets.back());
      }
    auto slides = p.Slides();
    for (const json& js : j.at("slides")) {
      auto s = slides->AddEmpty(slides->Count() + 1, js.at("layout").get<int32_t>());
      Slide(js, *s);
      if (js.contains("layoutSheet")) {
        int32_t k = Get<int32_t>(js, "layoutSheet");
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
  static bool Tri(const json& j, const char* key) { return j.at(key).get<int32_t>() != 0; }

  static void Tags(const json& j, ppt::Tags& t) {
    for (const json& e : j) t.Add(e.at(0).get<std::string>(), e.at(1).get<std::string>());
  }
  static void Color(const json& j, ColorFormat& c) {
    int32_t scheme = Get<int32_t>(j, "scheme"), rgb = Get<int32_t>(j, "rgb");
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
      f.UserPictureData(SharedMedia(j));
      if (j.contains("tile") && j["tile"].is_array() && j["tile"].size() == 2) {
        f.SetTextureTile(true);
        f.SetTextureScale(j["tile"][0].get<float>(), j["tile"][1].get<float>());
      }
    }
    else if (type == msoFillPatterned && j.contains("pattern")) f.Patterned(Get<int32_t>(j, "pattern"));
    else f.Solid();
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
    if (type == ppSoundFile) s.SetFromData(MediaBytes(j), Get<std::string>(j, "name"));
    else s.SetType(type);
  }
  static void HeaderFooter(const json& j, ppt::HeaderFooter& h) {
    h.SetVisible(Get<bool>(j, "visible"));
    h.SetText(Get<std::string>(j, "text"));
    h.SetFormat(Get<int32_t>(j, "format"));
    h.SetUseFormat(Get<bool>(j, "useFormat"));
  }

  void SlideBase(const json& j, ppt::SlideBase& s) {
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
    if (j.contains("notes")) SlideBase(j.at("notes"), *s.NotesPage()->Item(1));
  }

  static void Text(const json& j, TextFrame& f) {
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
    if (all->Paragraphs()->Count() != static_cast<int32_t>(paras.size()))
      throw std::runtime_error("the paragraphs don't match the text");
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
      Font(jb.at("font"), *b->Font());
      for (const json& r : jp.at("runs")) {
        int32_t len = static_cast<int32_t>(vb::Len(Get<std::string>(r, "text")));
        if (len == 0) continue;
        auto run = all->Characters(pos, len);
        Font(r.at("font"), *run->Font());
        Actions(r.at("actions"), *run->ActionSettings());
        pos += len;
      }
      if (p + 1 < paras.size() && f.TextRange()->Characters(pos - 1, 1)->Text() != "\r") ++pos;
    }
  }

  std::vector<uint8_t> MediaBytes(const json& j, const char* key = "data") {
    std::string name = Get<std::string>(j, key);
    auto it = media_.find(name);
    if (it == media_.end()) throw std::runtime_error("the media entry \"" + name + "\" is missing");
    return it->second;
  }
  // The bytes of an entry, one copy for every picture that names it (as they were saved).
  detail::Media SharedMedia(const json& j, const char* key = "data") {
    std::string name = Get<std::string>(j, key);
    auto& shared = shared_[name];
    if (!shared) shared = std::make_shared<const std::vector<uint8_t>>(MediaBytes(j, key));
    return shared;
  }

  std::shared_ptr<ppt::Shape> Shape(const json& j, Shapes& shapes, int depth = 0) {
    if (depth > 64) throw std::runtime_error("groups are nested too deeply");
    int32_t type = Get<int32_t>(j, "type");
    const json& box = j.at("box");
    float l = box.at(0).get<float>(), t = box.at(1).get<float>(), w = box.at(2).get<float>(),
          h = box.at(3).get<float>();
    std::shared_ptr<ppt::Shape> s;
    switch (type) {
      case msoTextBox: s = shapes.AddTextbox(Get<int32_t>(j.at("text"), "orientation"), l, t, w, h); break;
      case msoAutoShape: s = shapes.AddShape(Get<int32_t>(j, "autoShapeType"), l, t, w, h); break;
      case msoLine: s = shapes.AddLine(l, t, l + w, t + h); break;
      case msoPlaceholder: s = shapes.AddPlaceholder(Get<int32_t>(j, "placeholder"), l, t, w, h); break;
      case msoPicture:
        s = shapes.AddPictureFromData(MediaBytes(j), l, t, w, h);
        s->data().picture.data = SharedMedia(j);
        break;
      case msoMedia:
        s = shapes.AddMediaObjectFromData(Get<std::string>(j, "data").empty() ? std::vector<uint8_t>() : MediaBytes(j),
                                          Get<std::string>(j, "source"), l, t, w, h);
        if (Get<int32_t>(j, "mediaType") == ppMediaTypeMovie) s->data().media.mediaType = ppMediaTypeMovie;
        if (j.contains("poster")) {
          auto poster = SharedMedia(j, "poster");
          s->data().picture = {detail::SniffPictureFormat(*poster), poster};
        }
        break;
      case msoEmbeddedOLEObject:
        s = shapes.AddOLEObject(l, t, w, h, Get<std::string>(j, "progId"));
        if (j.contains("data")) {
          auto bytes = SharedMedia(j);
          s->data().picture = {detail::SniffPictureFormat(*bytes), bytes};
        }
        break;
      case msoTable: {
        s = shapes.AddTable(Get<int32_t>(j, "rows"), Get<int32_t>(j, "columns"), l, t, w, h);
        auto table = s->Table();
        const json& cells = j.at("cells");
        if (cells.size() != static_cast<size_t>(table->Rows() * table->Columns()))
          throw std::runtime_error("a table's cells don't match its size");
        size_t k = 0;
        for (int32_t r = 1; r <= table->Rows(); ++r)
          for (int32_t c = 1; c <= table->Columns(); ++c) Common(cells[k++], *table->Cell(r, c)->Shape());
        break;
      }
      case msoGroup: {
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
    if (type == msoLine) {
      const json& flip = j.at("flip");
      if ((flip.at(0).get<int32_t>() != 0) != (s->HorizontalFlip() != 0)) s->Flip(0);
      if ((flip.at(1).get<int32_t>() != 0) != (s->VerticalFlip() != 0)) s->Flip(1);
    }
    return s;
  }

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
    if (s.HasTextFrame() && j.contains("text")) Text(j.at("text"), *s.TextFrame());
  }

  std::map<std::string, std::vector<uint8_t>> media_;
  std::map<std::string, detail::Media> shared_;
};

// ---- The zip ----------------------------------------------------------------------------

[[noreturn]] void Bad(const std::string& fileName, const std::string& why) {
  detail::RaiseRequest("The file \"" + fileName + "\" is not a readable presentation: " + why + ".");
}

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

std::vector<uint8_t> ReadEntry(zip_t* z, zip_uint64_t index, const std::string& fileName) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) Bad(fileName, "an entry can't be read");
  if (st.size > kMaxEntry) Bad(fileName, "an entry is too large");
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) Bad(fileName, std::string("an entry can't be opened (") + zip_strerror(z) + ")");
  std::vector<uint8_t> out(st.size);
  zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  // One byte more must give the end: the entry holds no more than it says.
  uint8_t extra;
  zip_int64_t more = zip_fread(f, &extra, 1);
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(out.size()) || more != 0) Bad(fileName, "an entry is damaged");
  return out;
}

}  // namespace

void RegisterImporter(Importer importer) { Registry().push_back(std::move(importer)); }
const std::vector<Importer>& Importers() { return Registry(); }

bool IsPresentationFile(const std::vector<uint8_t>& head) {
  if (head.size() < 30 || std::memcmp(head.data(), "PK\3\4", 4) != 0) return false;
  std::string s(head.begin(), head.end());
  return s.find(std::string("mimetype") + kMimeType) != std::string::npos;
}

std::string PresentationJson(Presentation& presentation) { return Writer().Presentation(presentation).dump(1); }

void WritePresentationFile(Presentation& presentation, const std::string& fileName) {
  Writer w;
  std::string text = w.Presentation(presentation).dump();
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
  auto add = [&](const std::string& entry, const void* data, size_t size, bool store) {
    zip_source_t* src = zip_source_buffer(z, data, size, 0);
    zip_int64_t idx = src ? zip_file_add(z, entry.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      std::string why = zip_strerror(z);
      zip_discard(z);
      fail(why);
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  };
  add("mimetype", kMimeType, std::strlen(kMimeType), true);
  add("presentation.json", text.data(), text.size(), false);
  for (auto& [entry, data] : w.media) add(entry, data->data(), data->size(), true);
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    fail(why);
  }
  // Buffers stay alive until zip_close has written them; now move the finished file in place.
  if (std::rename(name.data(), fileName.c_str()) != 0) fail(std::strerror(errno));
}

void ReadPresentationFile(const std::string& fileName, Presentation& into) {
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(fileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    Bad(fileName, "the zip is damaged (" + why + ")");
  }
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  std::vector<uint8_t> doc;
  bool haveDoc = false;
  std::map<std::string, std::vector<uint8_t>> media;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nm = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!nm) Bad(fileName, "an entry has no name");
    std::string entry = nm;
    if (entry == "presentation.json") {
      doc = ReadEntry(z.get(), static_cast<zip_uint64_t>(i), fileName);
      haveDoc = true;
    } else if (entry.rfind("media/", 0) == 0) {
      media[entry] = ReadEntry(z.get(), static_cast<zip_uint64_t>(i), fileName);
    }
  }
  if (!haveDoc) Bad(fileName, "presentation.json is missing");
  try {
    json j = json::parse(doc.begin(), doc.end());
    Reader(std::move(media)).Presentation(j, into);
  } catch (const json::exception& e) {
    Bad(fileName, std::string("presentation.json is malformed (") + e.what() + ")");
  } catch (const vb::ErrObject& e) {
    Bad(fileName, "presentation.json holds a value the model refuses (" + e.Description + ")");
  } catch (const std::exception& e) {
    Bad(fileName, std::string("presentation.json is inconsistent (") + e.what() + ")");
  }
}

}  // namespace ppt
