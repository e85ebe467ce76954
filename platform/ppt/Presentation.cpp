/*
 * Implements the presentation and its page setup. Each member first checks that the presentation
 * still exists, then reads or writes the Data record it owns, and setters call Changed so that
 * Saved turns false. SlideMaster builds the slide master with its five placeholders on first use,
 * and AddTitleMaster copies background, scheme and headers and footers from it. SaveAs and Save
 * hand the writing to WritePresentationFile and only then record the file's name, path and source.
 * Close marks the presentation gone, takes it off the application and lets go of its slides and
 * masters.
 */
#include "platform/ppt/Presentation.h"

#include <unistd.h>

#include <algorithm>

#include "platform/ppt/Internal.h"
#include "platform/ppt/PresentationFile.h"

namespace ppt {

// ---- PageSetup --------------------------------------------------------------------------

PageSetup::PageSetup(std::shared_ptr<Presentation> p) : pres_(std::move(p)) {}
float PageSetup::SlideWidth() const {
  pres_->CheckAlive();
  return pres_->data().slideWidth;
}
void PageSetup::SetSlideWidth(float v) {
  pres_->CheckAlive();
  // The range is checked before anything is stored, so a refused value leaves the old one: 0.5 or
  // 5000 raises, 720 is kept and marks the presentation changed.
  if (v < 1 || v > 4032) vb::Raise(vb::kInvalidProcedureCall, "SlideWidth must be 1 to 4032 points.", "ppt");
  pres_->data().slideWidth = v;
  pres_->Changed();
}
float PageSetup::SlideHeight() const {
  pres_->CheckAlive();
  return pres_->data().slideHeight;
}
void PageSetup::SetSlideHeight(float v) {
  pres_->CheckAlive();
  if (v < 1 || v > 4032) vb::Raise(vb::kInvalidProcedureCall, "SlideHeight must be 1 to 4032 points.", "ppt");
  pres_->data().slideHeight = v;
  pres_->Changed();
}
int32_t PageSetup::FirstSlideNumber() const {
  pres_->CheckAlive();
  return pres_->data().firstSlideNumber;
}
void PageSetup::SetFirstSlideNumber(int32_t v) {
  pres_->CheckAlive();
  // 0 is allowed as a first number; 10000 or -1 raise and leave the number as it was.
  if (v < 0 || v > 9999) vb::Raise(vb::kInvalidProcedureCall, "FirstSlideNumber must be 0 to 9999.", "ppt");
  pres_->data().firstSlideNumber = v;
  pres_->Changed();
}

// ---- Presentation -----------------------------------------------------------------------

namespace {
// The kind alone picks the name, so a layout sheet made through AddLayoutSheet is also named
// SlideMaster until the file gives it a name of its own.
std::shared_ptr<Master> NewMaster(const std::shared_ptr<Presentation>& p, SlideBase::Kind kind) {
  auto m = std::make_shared<Master>(kind);
  m->Attach(p);
  m->data().name = kind == SlideBase::Kind::TitleMaster ? "TitleMaster" : "SlideMaster";
  m->data().followMasterBackground = false;
  return m;
}
}  // namespace

// Calling SlideMaster here makes the slide master first when there is none, so its scheme can be
// copied. The sheet is appended, so its position in layoutSheets, counted from 1, is the number
// the file writer gives it and slides name.
std::shared_ptr<Master> detail::AddLayoutSheet(Presentation& p) {
  auto self = std::static_pointer_cast<Presentation>(p.shared_from_this());
  auto m = NewMaster(self, SlideBase::Kind::SlideMaster);
  m->data().scheme = p.SlideMaster()->data().scheme;
  p.data().layoutSheets.push_back(m);
  return m;
}

Presentation::Presentation() : data_(std::make_unique<Data>()) {}
Presentation::~Presentation() = default;

// shared_from_this needs the presentation to be held by a shared_ptr already. The pointer it gives
// lets Slides, PageSetup and Tags keep the presentation alive while they exist.
std::shared_ptr<Presentation> Presentation::Self() const {
  return std::static_pointer_cast<Presentation>(const_cast<Presentation*>(this)->shared_from_this());
}

// The change of any object below arrives here through Changed; the only state it records is that
// the presentation is no longer saved.
void Presentation::OnChanged() { data_->saved = false; }

std::string Presentation::Name() const {
  CheckAlive();
  return data_->name;
}
std::string Presentation::Path() const {
  CheckAlive();
  return data_->path;
}
std::string Presentation::FullName() const {
  CheckAlive();
  // With path "/tmp" and name "deck" this gives "/tmp/deck"; before the first save the path is
  // empty and the name is returned alone.
  return data_->path.empty() ? data_->name : data_->path + "/" + data_->name;
}
bool Presentation::ReadOnly() const {
  CheckAlive();
  return data_->readOnly;
}
bool Presentation::Saved() const {
  CheckAlive();
  return data_->saved;
}
void Presentation::SetSaved(bool saved) {
  CheckAlive();
  // This sets the flag directly and does not go through Changed, so setting True or False records
  // nothing else.
  data_->saved = saved;
}
Presentation::Source Presentation::FileSource() const {
  CheckAlive();
  return data_->source;
}

const std::vector<Presentation::Note>& Presentation::Notes() const {
  CheckAlive();
  return data_->notes;
}

// A note equal to one held (same slide and text) is not added again, but it still goes to the
// application's journal when an application is there.
void Presentation::AddNote(int32_t slide, const std::string& text) {
  CheckAlive();
  Note n{slide, text};
  if (std::find(data_->notes.begin(), data_->notes.end(), n) == data_->notes.end()) data_->notes.push_back(n);
  // Also when the presentation has it from before: a journal started since has not.
  if (auto app = data_->app.lock()) app->Journal(n);
}

void Presentation::CheckDeferredPictures() {
  CheckAlive();
  // std::exchange empties the pending check before it runs, so it runs at most once, and a call
  // made while it runs finds nothing left.
  if (auto check = std::exchange(data_->deferredPictureChecks, {})) check(*this);
}

// For example, name "logo", why "too small" and a layout named "Intro" give: the picture "logo" of
// the layout "Intro" is not shown: too small. An empty name gives "a picture" and a null design
// adds no owner.
std::string PictureNotShown(const std::string& name, const std::string& why, const SlideBase* design) {
  std::string picture = name.empty() ? std::string("a picture") : "the picture \"" + name + "\"";
  if (design && design->GetKind() == SlideBase::Kind::TitleMaster) {
    picture += " of the title master";
  } else if (design) {
    // A layout's sheet is a master of the presentation's layouts; the slide master is not.
    const auto& sheets = design->Parent()->data().layoutSheets;
    // A design counts as a layout when its address is among the presentation's layout sheets; any
    // other design that is not the title master is named the slide master.
    const bool layout = std::any_of(sheets.begin(), sheets.end(), [&](const auto& s) { return s.get() == design; });
    const std::string named = design->Name().empty() ? "" : " \"" + design->Name() + "\"";
    picture += layout ? " of the layout" + named : " of the slide master";
  }
  return picture + " is not shown: " + why;
}

// Splits at the last '/': "/tmp/a" gives path "/tmp" and name "a". A bare name takes the current
// directory as its path, or "" when getcwd fails. Neither liveness nor Saved is touched here.
void Presentation::SetFile(const std::string& fullName, bool readOnly, Source source) {
  auto slash = fullName.find_last_of('/');
  if (slash == std::string::npos) {
    char cwd[4096];
    data_->path = getcwd(cwd, sizeof cwd) ? cwd : "";
    data_->name = fullName;
  } else {
    data_->path = fullName.substr(0, slash);
    data_->name = fullName.substr(slash + 1);
  }
  data_->readOnly = readOnly;
  data_->source = source;
}

void Presentation::SaveAs(const std::string& fileName, int32_t fileFormat, int32_t) {
  CheckAlive();
  if (fileName.empty()) vb::Raise(vb::kInvalidProcedureCall, "SaveAs needs a file name.", "ppt");
  // Only these four formats are accepted; any other raises before anything is written, so the file
  // and the presentation's name stay as they were.
  switch (fileFormat) {
    case ppSaveAsPresentation:
    case ppSaveAsTemplate:
    case ppSaveAsShow:
    case ppSaveAsDefault: break;
    default:
      detail::RaiseRequest("SaveAs \"" + fileName + "\": file format " + std::to_string(fileFormat) +
                           " can't be written; only the presentation format (1, 5, 7, 11) can.");
  }
  // Writing comes first: if it raises, Name, Path, source and Saved keep their old values. Only a
  // written file becomes the presentation's, as a native, writable one.
  WritePresentationFile(*this, fileName);
  SetFile(fileName, false, Source::Native);
  data_->saved = true;
}

// The checks run in this order: never saved, read-only, then imported. An imported presentation
// that is unchanged returns without writing; one that was changed raises and must go through
// SaveAs.
void Presentation::Save() {
  CheckAlive();
  if (data_->source == Source::New)
    detail::RaiseRequest("Save: the presentation \"" + data_->name + "\" has no file yet; use SaveAs.");
  if (data_->readOnly) detail::RaiseRequest("Save: \"" + FullName() + "\" is read-only.");
  if (data_->source == Source::Imported) {
    if (data_->saved) return;  // nothing to write
    detail::RaiseRequest("Save: \"" + FullName() +
                         "\" was read from a format that can't be written completely; use SaveAs to keep the changes.");
  }
  WritePresentationFile(*this, FullName());
  data_->saved = true;
}

void Presentation::Close() {
  CheckAlive();
  // The application is taken before the presentation is marked gone, so it can still be told to
  // drop it.
  auto app = data_->app.lock();
  data_->closed = true;
  MarkGone();
  if (app) app->RemovePresentation(this);
  // Its slides and masters (their pictures and sounds with them) go with it, whoever still
  // holds the presentation's object, which can no longer reach them.
  const auto slides = std::move(data_->slides);
  const auto masters = std::make_tuple(std::move(data_->slideMaster), std::move(data_->titleMaster),
                                       std::move(data_->layoutSheets));
}

// Marks the presentation closed and gone as Close does, but neither tells the application nor lets
// go of the slides and masters.
void Presentation::MarkClosed() {
  data_->closed = true;
  MarkGone();
}

std::shared_ptr<Slides> Presentation::Slides() {
  CheckAlive();
  // A new view object each call, over the same data of the presentation.
  return std::make_shared<ppt::Slides>(Self());
}
std::shared_ptr<PageSetup> Presentation::PageSetup() {
  CheckAlive();
  return std::make_shared<ppt::PageSetup>(Self());
}
std::shared_ptr<Master> Presentation::SlideMaster() {
  CheckAlive();
  // Built on first read, with placeholders placed as fractions of the slide size: at 720 by 540
  // points the title sits at 72, 21.6 and measures 576 by 91.8. Saved is set to true afterwards,
  // so the first read does not count as a change.
  if (!data_->slideMaster) {
    data_->slideMaster = NewMaster(Self(), SlideBase::Kind::SlideMaster);
    float w = data_->slideWidth, h = data_->slideHeight;
    auto shapes = data_->slideMaster->Shapes();
    shapes->AddPlaceholder(ppPlaceholderTitle, w * 0.1f, h * 0.04f, w * 0.8f, h * 0.17f);
    shapes->AddPlaceholder(ppPlaceholderBody, w * 0.1f, h * 0.23f, w * 0.8f, h * 0.66f);
    shapes->AddPlaceholder(ppPlaceholderDate, w * 0.1f, h * 0.91f, w * 0.23f, h * 0.07f);
    shapes->AddPlaceholder(ppPlaceholderFooter, w * 0.34f, h * 0.91f, w * 0.32f, h * 0.07f);
    shapes->AddPlaceholder(ppPlaceholderSlideNumber, w * 0.67f, h * 0.91f, w * 0.23f, h * 0.07f);
    data_->saved = true;
  }
  return data_->slideMaster;
}
std::shared_ptr<Master> Presentation::TitleMaster() {
  CheckAlive();
  if (!data_->titleMaster) detail::RaiseRequest("TitleMaster: the presentation has no title master.");
  return data_->titleMaster;
}
bool Presentation::HasTitleMaster() const {
  CheckAlive();
  return data_->titleMaster != nullptr;
}
std::shared_ptr<Master> Presentation::AddTitleMaster() {
  CheckAlive();
  // Raises when there is already one. The slide master is made first if needed, since background,
  // scheme and headers and footers are copied from it.
  if (data_->titleMaster) detail::RaiseRequest("AddTitleMaster: the presentation has a title master.");
  auto sm = SlideMaster();
  data_->titleMaster = NewMaster(Self(), SlideBase::Kind::TitleMaster);
  auto& d = data_->titleMaster->data();
  d.background = sm->data().background;
  d.scheme = sm->data().scheme;
  d.headersFooters = sm->data().headersFooters;
  float w = data_->slideWidth, h = data_->slideHeight;
  auto shapes = data_->titleMaster->Shapes();
  // At 720 by 540 points the centre title sits at 72, 167.4 and measures 576 by 113.4. Unlike the
  // slide master, adding the title master counts as a change.
  shapes->AddPlaceholder(ppPlaceholderCenterTitle, w * 0.1f, h * 0.31f, w * 0.8f, h * 0.21f);
  shapes->AddPlaceholder(ppPlaceholderSubtitle, w * 0.15f, h * 0.56f, w * 0.7f, h * 0.25f);
  Changed();
  return data_->titleMaster;
}
std::shared_ptr<Tags> Presentation::Tags() {
  CheckAlive();
  return std::make_shared<ppt::Tags>(Self(), &data_->tags);
}
std::shared_ptr<Application> Presentation::Application() const {
  CheckAlive();
  // The application is held weakly; once it is gone this raises instead of returning nothing.
  auto app = data_->app.lock();
  if (!app) vb::Raise(vb::kObjectVariableNotSet, "The presentation has no application.", "ppt");
  return app;
}

}  // namespace ppt
