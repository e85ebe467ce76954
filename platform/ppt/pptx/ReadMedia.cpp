// Pictures, linked pictures, sounds and movies, and the pictures that stand in for charts and objects.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/audio/Audio.h"

#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/pptx/Reader.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/ReadBudget.h"
#include "platform/ppt/render/SlideRenderer.h"

namespace ppt::pptx {

std::shared_ptr<ppt::Shape> Reader::Picture(const Sheet& sheet, xml_node n, xml_node nvPr, Shapes& shapes, float l, float t,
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
    const char* kind = video ? "movie" : "sound";
    // Parts that the deck names but doesn't hold are left out, with a note.
    auto held = [&](Relationships::const_iterator r) {
      if (r == rels.end() || r->second.external || pkg_.Has(r->second.target)) return true;
      Note(std::string("the ") + kind + " \"" + r->second.target + "\" is missing from the file and is left out");
      return false;
    };
    if (!held(er)) er = rels.end();
    if (!held(lr)) lr = rels.end();
    std::shared_ptr<ppt::Shape> s;
    // An embedded one stays in the deck's file: read by whoever plays it.
    if (er != rels.end() && !er->second.external) {
      s = shapes.AddMediaObjectFromMedia(pkg_.Media(er->second.target), er->second.target, l, t, w, h);
      s->data().media.sourceFullName = "";
    } else if (lr != rels.end() && !lr->second.external) {
      s = shapes.AddMediaObjectFromMedia(pkg_.Media(lr->second.target), lr->second.target, l, t, w, h);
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
    auto& media = s->data().media;
    std::string shapeName = NvOf(n).first_child().attribute("name").as_string();
    if (shapeName.empty()) shapeName = er != rels.end() ? er->second.target : lr != rels.end() ? lr->second.target : "";
    if (video) {
      media.mediaType = ppMediaTypeMovie;
      Note("the movie \"" + shapeName + "\" is shown as its picture only");
    } else {
      // The deck says it is a sound, whatever its format.
      media.mediaType = ppMediaTypeSound;
    }
    if (!video && media.data) {
      if (std::string why = SoundProblem(*media.data); !why.empty())
        Note("the sound \"" + shapeName + "\" can't be played: " + why);
    }
    // The picture the deck shows for it (a movie's first frame, a sound's icon).
    xml_node poster = n.child("p:blipFill").child("a:blip");
    if (poster.attribute("r:embed") || poster.attribute("r:link"))
      if (auto bytes = BlipData(poster, sheet.part, kind))
        s->data().picture = {detail::SniffPictureFormat(bytes), bytes};
    return s;
  }
  xml_node blip = n.child("p:blipFill").child("a:blip");
  auto r = rels.find(EmbedOf(blip));
  if (r == rels.end()) r = rels.find(blip.attribute("r:link").as_string());
  std::shared_ptr<ppt::Shape> s;
  if (r == rels.end() || r->second.external) {
    s = LinkedPicture(r == rels.end() ? std::string() : r->second.target, shapes, l, t, w, h);
  } else if (!pkg_.Has(r->second.target)) {
    return MissingPicture("Picture not found", r->second.target, shapes, l, t, w, h);
  } else {
    auto data = pkg_.Media(r->second.target);
    NoteIfUndrawable(data, r->second.target);
    s = shapes.AddPictureFromMedia(data, l, t, w, h);
  }
  // The part of the picture shown (a:srcRect, thousandths of a percent from each side).
  if (xml_node src = n.child("p:blipFill").child("a:srcRect"); src && s->data().type == msoPicture) {
    const char* const sides[] = {"l", "t", "r", "b"};
    for (size_t k = 0; k < 4; ++k) {
      float v = src.attribute(sides[k]).as_float(0) / 100000.0f;
      s->data().picture.crop[k] = std::isfinite(v) ? std::clamp(v, -100.0f, 1.0f) : 0.0f;
    }
  }
  return s;
}

// A linked picture: the file when it is a picture in the deck's folder or below it, else a
// box saying which picture is not shown. Web addresses and files elsewhere are never read:
// the link comes from the deck.
std::shared_ptr<ppt::Shape> Reader::LinkedPicture(const std::string& target, Shapes& shapes, float l, float t, float w,
                                          float h) {
  std::string why = "Linked picture not found";
  if (auto bytes = ReadLinkedFile(target, why)) {
    if (!detail::SniffPictureFormat(*bytes).empty()) {
      auto s = shapes.AddPictureFromData(std::move(*bytes), l, t, w, h);
      NoteIfUndrawable(s->data().picture.data, target);
      return s;
    }
    why = "Linked picture not readable";
  }
  return MissingPicture(why, target, shapes, l, t, w, h);
}

std::shared_ptr<ppt::Shape> Reader::MissingPicture(const std::string& why, const std::string& target, Shapes& shapes,
                                           float l, float t, float w, float h) {
  std::string name = target.substr(target.find_last_of("/\\") == std::string::npos ? 0 : target.find_last_of("/\\") + 1);
  std::string note = why;
  note[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(note[0])));
  Note(note + (target.empty() ? std::string() : ": " + target));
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
std::optional<std::vector<uint8_t>> Reader::ReadLinkedFile(const std::string& target, std::string& why) {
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
  if (ec || size > detail::MediaPart::kMaxBytes) return std::nullopt;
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
std::shared_ptr<ppt::Shape> Reader::FramePicture(const Sheet& sheet, xml_node data, Shapes& shapes, float l, float t, float w,
                                         float h) {
  xml_node blip;
  for (auto x : data.select_nodes(".//a:blip[@r:embed]")) {
    blip = x.node();
    break;
  }
  if (!blip) return nullptr;
  const Relationships& rels = pkg_.Rels(sheet.part);
  auto r = rels.find(blip.attribute("r:embed").as_string());
  if (r == rels.end() || r->second.external || !pkg_.Has(r->second.target)) return nullptr;
  auto bytes = pkg_.Media(r->second.target);
  NoteIfUndrawable(bytes, r->second.target);
  xml_node ole = data.child("p:oleObj");
  for (auto x : data.select_nodes(".//p:oleObj")) {
    if (ole) break;
    ole = x.node();
  }
  if (!ole) {
    return shapes.AddPictureFromMedia(bytes, l, t, w, h);
  }
  auto s = shapes.AddOLEObject(l, t, w, h, ole.attribute("progId").as_string());
  s->data().picture = {detail::SniffPictureFormat(bytes), bytes};
  s->data().line.visible = false;
  return s;
}

detail::Media Reader::BlipData(xml_node blip, const std::string& part, const std::string& what) {
  const Relationships& rels = pkg_.Rels(part);
  auto r = rels.find(EmbedOf(blip));
  if (r != rels.end() && !r->second.external && pkg_.Has(r->second.target)) {
    auto data = pkg_.Media(r->second.target);
    NoteIfUndrawable(data, r->second.target);
    return data;
  }
  if (r == rels.end()) r = rels.find(blip.attribute("r:link").as_string());
  std::string why;
  if (r != rels.end() && r->second.external) {
    if (auto bytes = ReadLinkedFile(r->second.target, why)) {
      if (!detail::SniffPictureFormat(*bytes).empty()) {
        auto data = detail::MediaPart::Of(std::move(*bytes));
        NoteIfUndrawable(data, r->second.target);
        return data;
      }
    }
  }
  std::string target = r == rels.end() ? std::string() : " \"" + r->second.target + "\"";
  Note("the picture" + target + " of a " + what + " is missing and is not shown");
  return nullptr;
}

std::string Reader::EmbedOf(xml_node blip) {
  if (pugi::xml_attribute embed = blip.attribute("r:embed")) return embed.as_string();
  // A picture held only as an SVG, with no stand-in beside it.
  for (xml_node ext : blip.child("a:extLst").children("a:ext"))
    for (xml_node svg : ext.children())
      if (std::string_view(svg.name()).ends_with(":svgBlip")) return svg.attribute("r:embed").as_string();
  return "";
}

void Reader::NoteIfUndrawable(const detail::Media& bytes, const std::string& name) {
  const auto [checked, first] = toCheck_.emplace(name, checkOrder_.size());
  if (first) {
    checkOrder_.push_back(bytes);
    shownOn_.emplace_back();
  }
  ShownOn& on = shownOn_[checked->second];
  if (noteDesign_) on.ofMaster = on.ofMaster || noteDesign_ == pres_.SlideMaster().get();
  else if (noteSlide_ > 0) on.slides.insert(noteSlide_);
  // Noted once the deck's pictures are checked, side by side (FinishNotes); a layout's or
  // master's picture as its, once, as the draws of its slides note it.
  if (quiet_ == 0) notes_.push_back({noteDesign_ ? 0 : noteSlide_, {}, name, noteDesign_});
}

void Reader::FinishNotes() {
  // Named for the notes of the draws, also of a copy of the presentation: by the part each
  // slide shows.
  if (auto named = pres_.data().app.lock()) {
    std::vector<const std::string*> names(checkOrder_.size());
    for (const auto& [name, at] : toCheck_) names[at] = &name;
    for (size_t at = 0; at < checkOrder_.size(); ++at) {
      if (!checkOrder_[at]) continue;
      const ShownOn& on = shownOn_[at];
      named->NamePicture(*checkOrder_[at], *names[at], {on.slides.begin(), on.slides.end()}, on.ofMaster);
    }
  }
  if (pres_.data().deferPictureChecks) {
    // The other notes now; the pictures' when their checks are made.
    std::vector<PendingNote> later;
    for (PendingNote& n : notes_) {
      if (n.picture.empty()) pres_.AddNote(n.slide, n.text);
      else later.push_back(std::move(n));
    }
    notes_.clear();
    pres_.data().deferredPictureChecks = [pictures = std::move(checkOrder_), placeOf = std::move(toCheck_),
                                          notes = std::move(later)](Presentation& pres) {
      CheckAndNote(pres, pictures, placeOf, notes);
    };
    return;
  }
  CheckAndNote(pres_, checkOrder_, toCheck_, notes_);
  notes_.clear();
}

void Reader::CheckAndNote(Presentation& pres, const std::vector<detail::Media>& pictures,
                          const std::map<std::string, size_t>& placeOf, const std::vector<PendingNote>& notes) {
  // At the sizes the deck shows them at, each read once, its read kept for the draws.
  render::PlanPictures(pres);
  // Each note is given as soon as it is known, for whoever shows them as they come (the
  // journals), a picture's as its check ends; once all are known they are put back in the order
  // met, so the presentation and its journals hold them as if given one after the other.
  auto app = pres.data().app.lock();
  const size_t given = pres.data().notes.size();
  const Application::JournalMarks marks = app ? app->MarkJournals() : Application::JournalMarks{};
  std::vector<std::vector<size_t>> notesOf(pictures.size());
  for (size_t k = 0; k < notes.size(); ++k) {
    if (notes[k].picture.empty()) pres.AddNote(notes[k].slide, notes[k].text);
    else notesOf[placeOf.at(notes[k].picture)].push_back(k);
  }
  const auto give = [&](size_t at, const std::string& problem) {
    if (problem.empty()) return;
    for (const size_t k : notesOf[at]) pres.AddNote(notes[k].slide, PictureNotShown(notes[k].picture, problem, notes[k].design));
  };
  std::vector<std::optional<std::string>> found = render::CheckPictures(pictures, give);
  // Pictures no longer wanted (a stopped conversion opening the deck again): what the checks
  // left is not read one after the other here either; the next opening or draw checks it.
  const bool stopped = std::any_of(found.begin(), found.end(), [](const auto& f) { return !f; }) && render::DecodingStopped();
  std::vector<Presentation::Note> order;
  for (const PendingNote& n : notes) {
    if (n.picture.empty()) {
      order.push_back({n.slide, n.text});
      continue;
    }
    const size_t at = placeOf.at(n.picture);
    if (!found[at] && stopped) continue;
    if (!found[at]) {
      found[at] = render::PictureProblem(pictures[at]);
      give(at, *found[at]);
    }
    if (!found[at]->empty()) order.push_back({n.slide, PictureNotShown(n.picture, *found[at], n.design)});
  }
  std::map<std::pair<int32_t, std::string>, size_t> ranks;  // a note's first place in `order`
  for (size_t k = 0; k < order.size(); ++k) ranks.emplace(std::pair(order[k].slide, order[k].text), k);
  const auto rank = [&](const Presentation::Note& note) {
    const auto r = ranks.find({note.slide, note.text});
    return r == ranks.end() ? order.size() : r->second;
  };
  std::vector<Presentation::Note>& taken = pres.data().notes;
  std::stable_sort(taken.begin() + static_cast<std::ptrdiff_t>(given), taken.end(),
                   [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  if (app) app->OrderJournals(marks, order);
  // What the readers side by side freed goes back to the system.
  render::read::GiveBackFreed();
}

// Why an embedded sound can't be played, found from its first bytes when it is a plain WAV
// (a long narration is not read at open), else from its bytes while they are few; "" when it
// can, or when that is left for the conversion to find.
std::string Reader::SoundProblem(const detail::MediaPart& sound) {
  constexpr size_t kHead = 64 << 10;
  constexpr uint64_t kReadWhole = uint64_t{32} << 20;
  try {
    if (audio::Result<audio::SourceInfo> head = audio::ProbeWavHead(sound.Head(kHead), sound.Size()); head) return "";
    if (sound.Size() > kReadWhole) return "";
    auto bytes = sound.Bytes();
    auto probe = audio::ProbeMemory(*bytes);
    return probe ? "" : probe.error();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

// A linked file's full path: relative targets are relative to the presentation's folder.
std::string Reader::LinkedPath(const std::string& target) {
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

}  // namespace ppt::pptx
