// A presentation and its page setup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"
#include "platform/ppt/Enums.h"
#include "platform/ppt/Object.h"
#include "platform/ppt/Slides.h"
#include "platform/ppt/Tags.h"

namespace ppt {

class Application;

class PageSetup {
 public:
  explicit PageSetup(std::shared_ptr<Presentation> presentation);
  float SlideWidth() const;  // points; 720 by default
  void SetSlideWidth(float points);
  float SlideHeight() const;  // points; 540 by default
  void SetSlideHeight(float points);
  int32_t FirstSlideNumber() const;  // 1 by default
  void SetFirstSlideNumber(int32_t number);

 private:
  std::shared_ptr<Presentation> pres_;
};

class Presentation : public detail::Node {
 public:
  // Where the presentation was read from: nothing yet, the model's own format, or a format
  // the model reads but can't write completely.
  enum class Source { New, Native, Imported };

  Presentation();
  ~Presentation() override;

  std::string Name() const;      // the file name, "Presentation<n>" before the first save
  std::string Path() const;      // the folder, without a trailing "/"; "" before the first save
  std::string FullName() const;  // Path + "/" + Name, or Name
  bool ReadOnly() const;
  bool Saved() const;
  void SetSaved(bool saved);

  // Writes the presentation in the model's own format to fileName (atomically) and makes that
  // file the presentation's: Name, Path and FullName follow. The old file is not touched.
  // Formats 1 (ppSaveAsPresentation), 5, 7 and 11 (ppSaveAsDefault) write the model's own
  // format; any other format raises an error. embedTrueTypeFonts is accepted and ignored.
  void SaveAs(const std::string& fileName, int32_t fileFormat = ppSaveAsDefault,
              int32_t embedTrueTypeFonts = msoTriStateMixed);
  // Writes the presentation to its file. A presentation that was never saved, is read-only,
  // or came from a format the model can't write completely (and was changed) raises an error.
  void Save();
  // Closes the presentation and its windows; every object of it raises an error afterwards.
  void Close();

  std::shared_ptr<ppt::Slides> Slides();
  std::shared_ptr<ppt::PageSetup> PageSetup();
  std::shared_ptr<Master> SlideMaster();
  std::shared_ptr<Master> TitleMaster();  // error when HasTitleMaster is false
  bool HasTitleMaster() const;
  std::shared_ptr<Master> AddTitleMaster();  // error when there is one
  std::shared_ptr<ppt::Tags> Tags();
  std::shared_ptr<ppt::Application> Application() const;
  Source FileSource() const;

  // What opening the file could not show or keep (a missing picture, an unknown chart kind, an
  // unreadable sound ...) and what drawing its slides could not show (a picture that can't be
  // read at the size it is drawn), in the order met, each once, with the number of the slide it
  // is on (0 for a master or layout). A note taken is also kept by the application's journals
  // (NoteJournal).
  struct Note {
    int32_t slide = 0;
    std::string text;
    bool operator==(const Note&) const = default;
  };
  const std::vector<Note>& Notes() const;
  void AddNote(int32_t slide, const std::string& text);
  // Plans and checks, side by side, the pictures an opening that deferred them left (see
  // Presentations::Open), giving their notes as an opening does; nothing when none are left.
  void CheckDeferredPictures();

  // ---- model internals ---------------------------------------------------------------
  struct Data;
  Data& data() { return *data_; }
  const Data& data() const { return *data_; }
  void SetFile(const std::string& fullName, bool readOnly, Source source);
  void MarkClosed();

 protected:
  const char* KindName() const override { return "presentation"; }
  void OnChanged() override;

 private:
  std::shared_ptr<Presentation> Self() const;
  std::unique_ptr<Data> data_;
};

// The note of a picture that is not shown, and why: `the picture "NAME" is not shown: WHY`, or
// `a picture is not shown: WHY` when its name is not known. A picture of a layout or master
// (`design`), which every slide that shows it lacks, is named as its: `the picture "NAME" of
// the layout "LAYOUT" is not shown: WHY`, `... of the slide master ...`.
std::string PictureNotShown(const std::string& name, const std::string& why, const SlideBase* design = nullptr);

}  // namespace ppt
