// The presentation.json of a presentation built as a JSON tree through the model's public
// objects, the way the writer once worked: the yardstick that the streaming writer's output is
// held to, byte for byte.
#include "platform/ppt/tests/TreeWriter.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/ppt/Internal.h"
#include "platform/ppt/Ppt.h"

namespace ppt_test {

using nlohmann::json;
using namespace ppt;

namespace {

// Written as "format" at the top of every tree.
constexpr int kFormatVersion = 1;

// Walks the presentation through its public getters and builds the whole document in memory. Media
// names are handed out as a side effect, in the order they are first met, and are reused by buffer
// address. Presentation fills sheetIndex_ before it writes the slides, which look it up.
class TreeWriter {
 public:
  // nlohmann::json objects keep their keys sorted, so the dumped text does not depend on the order
  // in which keys are set here.
  json Presentation(ppt::Presentation& p) {
    json j;
    j["format"] = kFormatVersion;
    auto ps = p.PageSetup();
    j["slideWidth"] = ps->SlideWidth();
    j["slideHeight"] = ps->SlideHeight();
    j["firstSlideNumber"] = ps->FirstSlideNumber();
    j["tags"] = Tags(*p.Tags());
    j["slideMaster"] = SlideBase(*p.SlideMaster());
    // The titleMaster key is absent, not null, when there is no title master.
    if (p.HasTitleMaster()) j["titleMaster"] = SlideBase(*p.TitleMaster());
    // Layouts that show more than the master, and which slide follows which (from 1).
    const auto& sheets = p.data().layoutSheets;
    // With no layout sheets, the layouts key is left out entirely.
    if (!sheets.empty()) {
      j["layouts"] = json::array();
      for (size_t i = 0; i < sheets.size(); ++i) {
        j["layouts"].push_back(SlideBase(*sheets[i]));
        // Records the 1-based position of each sheet, keyed by its address, so Slide can write
        // layoutSheet as a number.
        sheetIndex_[sheets[i].get()] = static_cast<int32_t>(i + 1);
      }
    }
    j["slides"] = json::array();
    for (auto s : p.Slides()) j["slides"].push_back(Slide(*s));
    return j;
  }

  // Pairs of entry name and bytes, in the order Media first named them; WriteTree copies this out
  // after Presentation has run.
  std::vector<std::pair<std::string, std::shared_ptr<const std::vector<uint8_t>>>> media;

 private:
  // Null data gives an empty name. Each new buffer gets the next number: a first picture with
  // extension "png" becomes "media/1.png", and a later buffer with no extension becomes "media/2".
  // Passing the first buffer again returns "media/1.png" without adding an entry. Two buffers with
  // equal bytes still get two names.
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
    // Only picture fills that hold data name their bytes, and they do so without an extension; the
    // tile, angle and pattern keys below likewise appear only for their own fill type.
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
  // Always exactly two entries, items 1 and 2, in that order.
  static json Actions(ActionSettings& a) { return {Action(*a.Item(1)), Action(*a.Item(2))}; }
  json Sound(SoundEffect& s) {
    json j = {{"type", s.Type()}, {"name", s.Name()}};
    // Only sound-file effects carry bytes; other types write just their type and name.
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
    // Only the RGB of the eight scheme colours is written.
    for (int32_t i = 1; i <= 8; ++i) j["scheme"].push_back(cs->Colors(i)->RGB());
    auto hf = s.HeadersFooters();
    j["headersFooters"] = {{"header", HeaderFooter(*hf->Header())}, {"footer", HeaderFooter(*hf->Footer())},
                           {"slideNumber", HeaderFooter(*hf->SlideNumber())},
                           {"dateAndTime", HeaderFooter(*hf->DateAndTime())},
                           {"displayOnTitleSlide", hf->DisplayOnTitleSlide()}};
    j["shapes"] = json::array();
    // Shapes are written in collection order, each through Shape, which recurses into tables and
    // groups.
    for (auto sh : s.Shapes()) j["shapes"].push_back(Shape(*sh));
    return j;
  }

  json Slide(ppt::Slide& s) {
    json j = SlideBase(s);
    j["layout"] = s.Layout();
    j["followMasterBackground"] = s.FollowMasterBackground();
    j["displayMasterShapes"] = s.DisplayMasterShapes();
    // The sheet is held weakly. layoutSheet is written only when the sheet still exists and is one
    // of the presentation's layout sheets; otherwise the key is absent.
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

  // Formatting comes through the public TextFrame; body is read directly only to find each run's
  // field number.
  json Text(TextFrame& f, const detail::TextBody& body) {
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
    // Each paragraph is taken as a one-paragraph range, counted from 1, so its format and runs are
    // read on their own.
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
      if (b->Type() == ppBulletPicture && b->PictureData()) jp["bullet"]["picture"] = Media(b->PictureData(), "");
      jp["runs"] = json::array();
      auto runs = para->Runs();
      for (int32_t r = 1; r <= runs->Count(); ++r) {
        auto run = para->Runs(r, 1);
        jp["runs"].push_back({{"text", run->Text()}, {"font", Font(*run->Font())},
                              {"actions", Actions(*run->ActionSettings())}});
        // An empty run has no first character, so no format is looked up. Start is 1-based: a run
        // that starts at character 5 reads fmt[4], and that value indexes body.formats.
        if (run->Length() > 0) {
          const auto& format = body.formats[body.fmt[static_cast<size_t>(run->Start() - 1)]];
          // Only a nonzero field adds the field key to the run.
          if (format.field != 0) jp["runs"].back()["field"] = format.field;
        }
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
    // Geometry and its adjustments are written only for shapes that have a geometry; adjustments
    // become [name, value] pairs in the container's order.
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
    // Sound media read their source and bytes through SoundFormat; other media read them from the
    // shape's data, with no bytes when none are held.
    if (type == msoMedia) {
      j["mediaType"] = s.MediaType();
      std::string src;
      std::shared_ptr<const std::vector<uint8_t>> data;
      if (s.MediaType() == ppMediaTypeSound) {
        src = s.SoundFormat()->SourceFullName();
        data = s.SoundFormat()->Data();
      } else {
        src = s.data().media.sourceFullName;
        data = s.data().media.data ? detail::BytesOf(s.data().media.data) : nullptr;
      }
      auto dot = src.find_last_of('.');
      j["source"] = src;
      // The extension is whatever follows the last dot, unless there is no dot or a '/' comes
      // after it: "clips/intro.mp4" gives "mp4", while "v1.2/clip" gives none. The data is named
      // before the poster, so when both are new the data is media/N and the poster is media/N+1.
      j["data"] = Media(data, dot == std::string::npos || src.find('/', dot) != std::string::npos ? "" : src.substr(dot + 1));
      if (!s.PictureData()->empty()) j["poster"] = Media(s.PictureData(), s.PictureFormat());  // its picture
    }
    if (type == msoPicture) j["data"] = Media(s.PictureData(), s.PictureFormat());
    // Crop is written only when at least one of its four values is nonzero.
    if (type == msoPicture && s.data().picture.crop != std::array<float, 4>{}) j["crop"] = s.data().picture.crop;
    if (type == msoEmbeddedOLEObject) {
      j["progId"] = s.OLEProgID();
      if (!s.PictureData()->empty()) j["data"] = Media(s.PictureData(), s.PictureFormat());  // its picture
    }
    // Cells are written row by row, left to right, each as the shape it holds.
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
    if (s.HasTextFrame()) j["text"] = Text(*s.TextFrame(), s.data().text.body);
    return j;
  }

  // Keyed by buffer address. Every address here belongs to a buffer that media also holds, so the
  // buffer stays alive and its address cannot pass to another buffer while the writer exists.
  std::map<const void*, std::string> names_;
  // Maps the address of each layout sheet to its 1-based position in layoutSheets.
  std::map<const ppt::Master*, int32_t> sheetIndex_;
};

}  // namespace

// A fresh writer is made per call, so media numbering starts again at 1; dump() with no indent
// gives the compact text.
TreeJson WriteTree(ppt::Presentation& presentation) {
  TreeWriter w;
  TreeJson out;
  out.text = w.Presentation(presentation).dump();
  out.media = w.media;
  return out;
}

// SaveAs writes the file first, and the tree is then built from the same presentation, so both see
// the same state. Every zip entry is read whole, in archive order, and compared by position.
void ExpectSavedLikeTree(ppt::Presentation& presentation, const std::string& path) {
  presentation.SaveAs(path);
  TreeJson tree = WriteTree(presentation);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr) << path;
  std::vector<std::pair<std::string, std::string>> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // The size from zip_stat_index sets the buffer's length; empty entries skip the read.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!bytes.empty()) zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    entries.emplace_back(st.name, std::move(bytes));
  }
  zip_discard(z);
  // A wrong count ends the test here, so the indexing below stays in range.
  ASSERT_EQ(entries.size(), tree.media.size() + 2);
  EXPECT_EQ(entries[0].first, "mimetype");
  EXPECT_EQ(entries[1].first, "presentation.json");
  // On a mismatch, the message gives the offset of the first differing character; when one text is
  // a prefix of the other, that offset is the shorter length.
  EXPECT_TRUE(entries[1].second == tree.text) << "the text differs from character "
                                              << std::mismatch(entries[1].second.begin(), entries[1].second.end(),
                                                               tree.text.begin(), tree.text.end()).first -
                                                     entries[1].second.begin();
  for (size_t k = 0; k < tree.media.size(); ++k) {
    EXPECT_EQ(entries[k + 2].first, tree.media[k].first);
    EXPECT_TRUE(entries[k + 2].second == std::string(tree.media[k].second->begin(), tree.media[k].second->end()))
        << tree.media[k].first;
  }
}

}  // namespace ppt_test
