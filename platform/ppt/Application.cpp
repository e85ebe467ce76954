/*
 * Keeps the process's one application object, its open presentations and their windows, the note
 * journals and the names that opened files gave their pictures. Presentations::Add and Open build
 * a Presentation, tie it to the application and hand it to AddPresentation, which lists it and,
 * when asked, appends a window; the last window is the active one. Windows hold their presentation
 * weakly and raise once it is closed, and RemovePresentation marks them closed before dropping
 * them. notesMutex_ guards the journals and the picture names: Journal gives each note once to
 * every registered journal, and MarkJournals followed by OrderJournals re-sorts only the notes
 * taken after the mark.
 */
#include "platform/ppt/Application.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

#include <unistd.h>

#include "platform/ppt/Internal.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/ppt/render/Pictures.h"

namespace ppt {

namespace {
// A function-local static, so the slot exists from the first call; Running fills it lazily and
// ResetRunning empties it.
std::shared_ptr<Application>& RunningSlot() {
  static std::shared_ptr<Application> app;
  return app;
}
}  // namespace

// ---- DocumentWindow ---------------------------------------------------------------------

DocumentWindow::DocumentWindow(std::shared_ptr<Application> app, std::weak_ptr<ppt::Presentation> p)
    : app_(std::move(app)), pres_(std::move(p)) {}

namespace {
void CheckWindow(const DocumentWindow& w) {
  if (!w.IsOpen()) vb::Raise(kErrObjectGone, "The window no longer exists: its presentation was closed.", "ppt");
}
}  // namespace

// All three must hold: open_ is cleared by RemovePresentation, the lock fails once the
// presentation is destroyed, and IsAlive covers one still held elsewhere.
bool DocumentWindow::IsOpen() const {
  auto p = pres_.lock();
  return open_ && p && p->IsAlive();
}
int32_t DocumentWindow::ViewType() const {
  CheckWindow(*this);
  return viewType_;
}
void DocumentWindow::SetViewType(int32_t v) {
  CheckWindow(*this);
  // Accepts every value from ppViewSlide to ppViewMasterThumbnails inclusive; anything else raises
  // an invalid procedure call and leaves the view unchanged.
  if (v < ppViewSlide || v > ppViewMasterThumbnails) vb::Raise(vb::kInvalidProcedureCall, "Unknown view type.", "ppt");
  viewType_ = v;
}
int32_t DocumentWindow::WindowState() const {
  CheckWindow(*this);
  return windowState_;
}
void DocumentWindow::SetWindowState(int32_t s) {
  CheckWindow(*this);
  if (s < ppWindowNormal || s > ppWindowMaximized) vb::Raise(vb::kInvalidProcedureCall, "Unknown window state.", "ppt");
  windowState_ = s;
}
std::shared_ptr<Presentation> DocumentWindow::Presentation() const {
  CheckWindow(*this);
  return pres_.lock();
}
// Moves this window to the back of the application's list, which makes it active; a window no
// longer in the list is left as it is.
void DocumentWindow::Activate() {
  CheckWindow(*this);
  auto& ws = app_->windows_;
  auto it = std::find_if(ws.begin(), ws.end(), [&](auto& w) { return w.get() == this; });
  if (it == ws.end()) return;
  // The copy keeps the window alive between the erase and the push_back.
  auto self = *it;
  ws.erase(it);
  ws.push_back(self);
}

// ---- Presentations ----------------------------------------------------------------------

Presentations::Presentations(std::shared_ptr<Application> app) : app_(std::move(app)) {}
// Counts the application's open list, so Count and Item always reflect presentations opened or
// closed since this collection was made.
int32_t Presentations::Count() const { return static_cast<int32_t>(app_->Open().size()); }
std::shared_ptr<Presentation> Presentations::Item(int32_t index) const {
  int32_t n = Count();
  // Item 1 is the first opened: with 3 open, Item(3) returns Open()[2], while Item(0) or Item(4)
  // raise.
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return app_->Open()[index - 1];
}

std::shared_ptr<Presentation> Presentations::Add(bool withWindow) {
  auto p = std::make_shared<Presentation>();
  p->data().app = app_;
  // The untitled counter only grows, so a second Add gives "Presentation2" even if "Presentation1"
  // was closed.
  p->data().name = "Presentation" + std::to_string(app_->NextUntitledNumber());
  p->SlideMaster();
  // Marked saved after its setup, so a new presentation starts with no unsaved changes.
  p->data().saved = true;
  app_->AddPresentation(p, withWindow);
  return p;
}

std::shared_ptr<Presentation> Presentations::Open(const std::string& fileName, bool readOnly, bool untitled,
                                                  bool withWindow, bool deferPictureChecks) {
  if (fileName.empty()) vb::Raise(vb::kInvalidProcedureCall, "Open needs a file name.", "ppt");
  // What tells the format; the importer reads the file itself.
  const std::vector<uint8_t> head = detail::ReadWholeFile(fileName, 512);
  auto p = std::make_shared<Presentation>();
  p->data().app = app_;
  Presentation::Source source = Presentation::Source::Native;
  if (IsPresentationFile(head)) {
    ReadPresentationFile(fileName, *p);
  } else {
    const Importer* importer = nullptr;
    // Every importer is asked and the last one that accepts wins; one without an accepts test is
    // skipped.
    for (auto& i : Importers())
      if (i.accepts && i.accepts(head)) importer = &i;
    // A ZIP whose first bytes name [Content_Types].xml is told apart only to give a clearer error
    // when no importer accepts it.
    bool zip = head.size() >= 4 && std::memcmp(head.data(), "PK\3\4", 4) == 0;
    if (!importer && zip && std::string(head.begin(), head.end()).find("[Content_Types].xml") != std::string::npos)
      detail::RaiseRequest("Open \"" + fileName + "\": the Open XML presentation format is not supported yet.");
    // A compound file: an encrypted Open XML package, or a deck in the older binary format.
    static const uint8_t kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (!importer && head.size() >= 8 && std::memcmp(head.data(), kCompound, 8) == 0) {
      const std::vector<uint8_t> bytes = detail::ReadWholeFile(fileName);
      // The search covers the whole file, so a name anywhere in it counts.
      auto holds = [&](const char* name) {  // a stream name, as the directory spells it (UTF-16)
        std::vector<uint8_t> wide;
        // Each ASCII character is followed by a zero byte: "Ab" becomes the bytes 'A', 0, 'b', 0.
        for (const char* c = name; *c; ++c) wide.insert(wide.end(), {static_cast<uint8_t>(*c), 0});
        return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
      };
      // Encryption is tested before the binary-format stream, so an encrypted file gets the
      // encryption message.
      if (holds("EncryptedPackage") || holds("EncryptionInfo"))
        detail::RaiseRequest("Open \"" + fileName + "\": encrypted presentations can't be opened.");
      if (holds("PowerPoint Document"))
        detail::RaiseRequest("Open \"" + fileName + "\": the older binary format (.ppt) isn't read: save it as .pptx.");
    }
    if (!importer) detail::RaiseRequest("Open \"" + fileName + "\": not a presentation file of a known format.");
    // The flag is set only around the importer's read and cleared after it, so later picture reads
    // check as usual.
    p->data().deferPictureChecks = deferPictureChecks;
    importer->read(fileName, *p);
    p->data().deferPictureChecks = false;
    source = Presentation::Source::Imported;
  }
  // A file this process can't write opens read-only even when readOnly is false.
  bool writable = access(fileName.c_str(), W_OK) == 0;
  p->SetFile(fileName, readOnly || !writable, source);
  // An untitled open drops the path, takes a fresh name and marks the source New, so the content
  // is kept but the presentation is treated as new.
  if (untitled) {
    p->data().path.clear();
    p->data().name = "Presentation" + std::to_string(app_->NextUntitledNumber());
    p->data().source = Presentation::Source::New;
  }
  p->data().saved = true;
  app_->AddPresentation(p, withWindow);
  return p;
}

// ---- Application ------------------------------------------------------------------------

Application::Application() = default;

std::shared_ptr<Application> Application::Running() {
  auto& app = RunningSlot();
  if (!app) app = std::make_shared<Application>();
  return app;
}

void Application::ResetRunning() {
  auto& app = RunningSlot();
  // Presentations are closed before the slot is emptied, so windows already handed out report
  // themselves closed.
  if (app) app->Quit();
  app.reset();
}

std::string Application::Version() const { return version_; }
void Application::SetVersion(const std::string& version) { version_ = version; }

// Each call makes a new collection object; all of them read the same application list.
std::shared_ptr<Presentations> Application::Presentations() {
  return std::make_shared<ppt::Presentations>(shared_from_this());
}

std::shared_ptr<DocumentWindow> Application::ActiveWindow() {
  if (windows_.empty()) detail::RaiseRequest("ActiveWindow: no window is open.");
  return windows_.back();
}

std::shared_ptr<Presentation> Application::ActivePresentation() {
  if (windows_.empty()) detail::RaiseRequest("ActivePresentation: there is no active presentation.");
  return windows_.back()->Presentation();
}

int32_t Application::WindowCount() const { return static_cast<int32_t>(windows_.size()); }

void Application::AddPresentation(const std::shared_ptr<Presentation>& p, bool withWindow) {
  open_.push_back(p);
  // The new window goes at the back, so it becomes the active window.
  if (withWindow) windows_.push_back(std::make_shared<DocumentWindow>(shared_from_this(), p));
}

void Application::RemovePresentation(const Presentation* p) {
  std::erase_if(windows_, [&](auto& w) {
    auto wp = w->pres_.lock();
    if (wp.get() != p) return false;
    // Marked closed before removal, so a window still held elsewhere raises on later use.
    w->open_ = false;
    return true;
  });
  std::erase_if(open_, [&](auto& o) { return o.get() == p; });
}

void Application::Journal(const Presentation::Note& note) {
  std::lock_guard<std::mutex> lock(notesMutex_);
  for (NoteJournal* journal : journals_) {
    // Notes are compared with operator==, so a note equal to one the journal already holds is not
    // added twice.
    if (std::find(journal->notes_.begin(), journal->notes_.end(), note) == journal->notes_.end())
      journal->notes_.push_back(note);
  }
}

Application::JournalMarks Application::MarkJournals() const {
  std::lock_guard<std::mutex> lock(notesMutex_);
  JournalMarks marks;
  // Journals made after this call are not in the marks, and OrderJournals skips them.
  for (const NoteJournal* journal : journals_) marks.emplace_back(journal, journal->notes_.size());
  return marks;
}

void Application::OrderJournals(const JournalMarks& marks, const std::vector<Presentation::Note>& order) {
  std::map<std::pair<int32_t, std::string>, size_t> ranks;  // a note's first place in `order`
  // emplace keeps the first place of a repeated (slide, text). Example: order [(2,"b"),(1,"a")]
  // and notes since the mark [(1,"a"),(3,"c"),(2,"b")] sort to [(2,"b"),(1,"a"),(3,"c")], because
  // an unlisted note ranks order.size().
  for (size_t k = 0; k < order.size(); ++k) ranks.emplace(std::pair(order[k].slide, order[k].text), k);
  const auto rank = [&](const Presentation::Note& note) {
    const auto r = ranks.find({note.slide, note.text});
    return r == ranks.end() ? order.size() : r->second;
  };
  std::lock_guard<std::mutex> lock(notesMutex_);
  for (NoteJournal* journal : journals_) {
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.first == journal; });
    if (mark == marks.end()) continue;  // kept since: none of its notes is told out of order
    // Clamped to the current length so the sort never starts past the end; stable_sort keeps equal
    // ranks in the order they were met.
    const size_t since = std::min(mark->second, journal->notes_.size());
    std::stable_sort(journal->notes_.begin() + static_cast<std::ptrdiff_t>(since), journal->notes_.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  }
}

void Application::NamePicture(const std::vector<uint8_t>& bytes, const std::string& name) {
  NamePicture(*detail::MediaPart::Of(bytes), name);
}

void Application::NamePicture(const detail::MediaPart& picture, const std::string& name,
                              const std::vector<int32_t>& slides, bool ofMaster) {
  std::lock_guard<std::mutex> lock(notesMutex_);
  // Keyed by content, so the same bytes under different file names share one entry; operator[]
  // creates it on the first naming.
  PictureNames& names = pictureNames_[picture.Key()];
  names.last = name;
  // A slide named again takes the newer name, and last always becomes the name given now.
  for (const int32_t slide : slides) names.bySlide[slide] = name;
  // Once a master showed the picture, the flag stays set.
  names.ofMaster = names.ofMaster || ofMaster;
}

std::string Application::PictureName(const detail::MediaPart& picture, int32_t slide) const {
  const ContentKey& key = picture.Key();
  std::lock_guard<std::mutex> lock(notesMutex_);
  const auto named = pictureNames_.find(key);
  if (named == pictureNames_.end()) return "";
  const auto shown = named->second.bySlide.find(slide);
  // Named "a" for slide 2 and then "b" for slide 3: slide 2 gives "a", while slide 5 or 0 gives
  // "b".
  return shown == named->second.bySlide.end() ? named->second.last : shown->second;
}

bool Application::MastersPicture(const detail::MediaPart& picture) const {
  const ContentKey& key = picture.Key();
  std::lock_guard<std::mutex> lock(notesMutex_);
  const auto named = pictureNames_.find(key);
  return named != pictureNames_.end() && named->second.ofMaster;
}

void Application::Quit() {
  // Iterates over a copy because RemovePresentation erases from open_ during the loop.
  auto open = open_;
  for (auto& p : open) {
    p->MarkClosed();
    RemovePresentation(p.get());
  }
  clipboard_ = {};
}

// ---- NoteJournal ------------------------------------------------------------------------

NoteJournal::NoteJournal(std::shared_ptr<Application> app) : app_(std::move(app)) {
  // Paired with ReleaseDecoderTrouble in the destructor, so held trouble lasts while any journal
  // exists.
  render::HoldDecoderTrouble();
  std::lock_guard<std::mutex> lock(app_->notesMutex_);
  // The raw this pointer is registered, which is why copying is deleted; the destructor removes it
  // under the same lock.
  app_->journals_.push_back(this);
}

NoteJournal::~NoteJournal() {
  {
    std::lock_guard<std::mutex> lock(app_->notesMutex_);
    std::erase(app_->journals_, this);
  }
  render::ReleaseDecoderTrouble();
}

std::vector<Presentation::Note> NoteJournal::Notes() const {
  std::lock_guard<std::mutex> lock(app_->notesMutex_);
  // Returns a copy taken under the lock, since notes may be appended from another thread.
  return notes_;
}

}  // namespace ppt
