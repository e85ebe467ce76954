// The application: its one running object, its open presentations and their windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Enums.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"

namespace ppt {

class Application;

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
  std::shared_ptr<Presentation> Open(const std::string& fileName, bool readOnly = false,
                                     bool untitled = false, bool withWindow = true);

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

 private:
  std::string version_ = "10.0";
  std::vector<std::shared_ptr<Presentation>> open_;
  std::vector<std::shared_ptr<DocumentWindow>> windows_;  // the last one is the active one
  Clipboard clipboard_;
  int32_t untitled_ = 0;
  friend class DocumentWindow;
};

}  // namespace ppt
