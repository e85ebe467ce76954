// The application: its one running object, its open presentations and their windows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ppt/Enums.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"

namespace ppt {

class Application;
class NoteJournal;

// The window of a presentation.
class DocumentWindow {
 public:
  DocumentWindow(std::shared_ptr<Application> app, std::weak_ptr<Presentation> presentation);
  int32_t ViewType() const;  // PpViewType; ppViewNormal at first
  void SetViewType(int32_t viewType);
  int32_t WindowState() const;  // PpWindowState; ppWindowNormal at first
  void SetWindowState(int32_t state);
  std::shared_ptr<ppt::Presentation> Presentation() const;
  void Activate();
  bool IsOpen() const;

 private:
  friend class Application;
  std::shared_ptr<Application> app_;
  std::weak_ptr<ppt::Presentation> pres_;
  int32_t viewType_ = ppViewNormal;
  int32_t windowState_ = ppWindowNormal;
  bool open_ = true;
};

// The open presentations, 1-based, in the order they were opened.
class Presentations {
 public:
  explicit Presentations(std::shared_ptr<Application> app);
  int32_t Count() const;
  std::shared_ptr<Presentation> Item(int32_t index) const;  // error 9 outside 1..Count
  std::shared_ptr<Presentation> operator()(int32_t index) const { return Item(index); }
  using ItemType = Presentation;

  // A new empty presentation; with a window it becomes the active one.
  std::shared_ptr<Presentation> Add(bool withWindow = true);
  // Opens a file; its format is found from its content (the model's own format; others raise
  // a clear error naming the file). With a window it becomes the active presentation.
  // Errors: 53 for a missing file, kErrInvalidRequest for a file that can't be read.
  // `deferPictureChecks`: the opening reads none of the deck's pictures and gives no note of
  // them; Presentation::CheckDeferredPictures reads and notes them when they are wanted.
  std::shared_ptr<Presentation> Open(const std::string& fileName, bool readOnly = false,
                                     bool untitled = false, bool withWindow = true,
                                     bool deferPictureChecks = false);

 private:
  std::shared_ptr<Application> app_;
};

class Application : public std::enable_shared_from_this<Application> {
 public:
  // The one running application of the process (made on first use).
  static std::shared_ptr<Application> Running();
  // Closes every presentation of the running application and forgets it; the next Running()
  // makes a new one with the default settings (for tests).
  static void ResetRunning();

  Application();
  std::string Version() const;  // "10.0" unless set
  void SetVersion(const std::string& version);
  std::shared_ptr<ppt::Presentations> Presentations();
  // The presentation of the active window; error kErrInvalidRequest when there is none.
  std::shared_ptr<Presentation> ActivePresentation();
  // The active window; error kErrInvalidRequest when no window is open.
  std::shared_ptr<DocumentWindow> ActiveWindow();
  int32_t WindowCount() const;
  void Quit();  // closes every presentation

  // ---- model internals ---------------------------------------------------------------
  void AddPresentation(const std::shared_ptr<Presentation>& p, bool withWindow);
  void RemovePresentation(const Presentation* p);
  const std::vector<std::shared_ptr<Presentation>>& Open() const { return open_; }
  // The model's clipboard: copies of slides or of shapes, never the desktop's clipboard.
  struct Clipboard {
    std::vector<std::shared_ptr<Slide>> slides;
    std::vector<std::shared_ptr<Shape>> shapes;
  };
  Clipboard& ModelClipboard() { return clipboard_; }
  int32_t NextUntitledNumber() { return ++untitled_; }
  // A note that one of the application's presentations took (Presentation::AddNote), for the
  // journals that are kept.
  void Journal(const Presentation::Note& note);
  // Notes given out of the order they are told in (as a deck's pictures' checks end, side by
  // side): each kept journal and its length now, and, later, the notes each has taken since
  // put in `order` (by a note's first place in it; one it doesn't hold goes after them).
  using JournalMarks = std::vector<std::pair<const NoteJournal*, size_t>>;
  JournalMarks MarkJournals() const;
  void OrderJournals(const JournalMarks& marks, const std::vector<Presentation::Note>& order);
  // The names that the files opened gave their pictures (a .pptx part's, "ppt/media/image2.png"),
  // by the pictures' content: a copy of a presentation in the model's own format (a conversion's
  // work copy) holds the same bytes under names of its own, and a note of a picture that one of
  // its slides can't draw names it as the user's file does. `slides` are the slides that show
  // the picture by that name, and `ofMaster` tells that the slide master shows it (also on the
  // layouts that show the master's shapes). PictureName gives the name that slide `slide`
  // shows the picture by, else the name given last to it; "" for a picture never named.
  void NamePicture(const std::vector<uint8_t>& bytes, const std::string& name);
  void NamePicture(const detail::MediaPart& picture, const std::string& name, const std::vector<int32_t>& slides = {},
                   bool ofMaster = false);
  std::string PictureName(const detail::MediaPart& picture, int32_t slide = 0) const;
  // Whether the slide master of the file that named the picture shows it: its pictures are
  // noted as its, once, also where a layout shows them.
  bool MastersPicture(const detail::MediaPart& picture) const;

 private:
  friend class NoteJournal;
  using ContentKey = std::string;  // the content's key (MediaPart::Key)

  // Notes may come from a slide drawn on another thread than the one that keeps the journal.
  mutable std::mutex notesMutex_;
  std::vector<NoteJournal*> journals_;
  struct PictureNames {
    std::string last;
    std::map<int32_t, std::string> bySlide;
    bool ofMaster = false;
  };
  std::map<ContentKey, PictureNames> pictureNames_;
  std::string version_ = "10.0";
  std::vector<std::shared_ptr<Presentation>> open_;
  std::vector<std::shared_ptr<DocumentWindow>> windows_;  // the last one is the active one
  Clipboard clipboard_;
  int32_t untitled_ = 0;
  friend class DocumentWindow;
};

// What the presentations of an application could not open, show or draw, from the moment the
// journal is made until it goes: every note that one of them takes meanwhile (Presentation::
// AddNote), also of one closed since, each once, in the order met. A conversion opens the
// user's deck (its checks note the pictures that can't be read), draws the slides and the
// thumbnails of a work copy that it closes again (the draws note what the checks didn't find)
// and opens the user's deck once more: a journal kept around it holds what all of that found,
// so no presentation has to be opened again to tell the user. The work copy holds the user's
// slides in the user's order (a slide copied for drawing takes its original's place, a slide
// the conversion adds comes after them), so its notes carry the user's slide numbers. A draw
// while no journal is kept (the window's Options preview between conversions) leaves its note
// with its presentation only. Journals may overlap; each holds the notes of its own time.
// While a journal is kept, what a decoder's trouble kept from being read holds as that
// picture's verdict (render::HoldDecoderTrouble): the deck opened again by the conversion's
// end reads it from there, sends it to no decoder and tells the same reason. When the last
// journal goes, that trouble is forgotten: the next conversion, or a draw outside one, tries
// the picture again.
class NoteJournal {
 public:
  explicit NoteJournal(std::shared_ptr<Application> app);
  ~NoteJournal();
  NoteJournal(const NoteJournal&) = delete;
  NoteJournal& operator=(const NoteJournal&) = delete;

  std::vector<Presentation::Note> Notes() const;

 private:
  friend class Application;
  std::shared_ptr<Application> app_;
  std::vector<Presentation::Note> notes_;  // guarded by the application's notesMutex_
};

}  // namespace ppt
