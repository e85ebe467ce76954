// The main window's behaviour without a screen: what each engine status shows, the text of
// each engine error, the display resets, the size reduction shown after a conversion and the
// settings handed to the engine before one. The window implements MainView.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {
class Startup;
}

namespace desk {

// What the logic changes on the window.
class MainView {
 public:
  enum Label {
    PercentComplete,   // lblPercentComplete, the phase text
    PresentationName,  // txtPresentationName
    SlideCount,        // txtSlideCount
    ConvertingShape,   // txtConvertingShape
    ConvertingSlide,   // txtConvertingSlide
    Reduction,         // lblReduction ("File size reduced:")
    ReductionPercent,  // lblReductionPercent
  };
  enum Bar { ShapeBar, SlideBar };

  virtual ~MainView() = default;
  virtual void SetCaption(Label label, const std::string& text) = 0;
  virtual std::string Caption(Label label) const = 0;
  virtual void SetShown(Label label, bool shown) = 0;
  // The text shown while the pointer rests on the label; empty for none.
  virtual void SetTip(Label label, const std::string& text) = 0;
  // How many lines of text a tip may hold on the screen the window is on.
  virtual int TipLines() const { return 30; }
  // Repaints the label at once (the window may not get to its event loop for a while).
  virtual void RefreshNow(Label label) = 0;
  virtual void SetBarMaximum(Bar bar, int16_t maximum) = 0;
  virtual void SetBarValue(Bar bar, int32_t value) = 0;
  virtual void SetBarShown(Bar bar, bool shown) = 0;
};

// What a status event leaves for the window to do after the display has changed.
struct StatusOutcome {
  std::string traceIdentifier;  // what the trace line carries after its prefix
  bool aborted = false;         // SM_CONVERSION_ABEND: the error notice, then the cancelled display
};

class frmMain2Logic {
 public:
  explicit frmMain2Logic(MainView& view) : view_(view) {}

  // The display change of one status event. A scale outside the bars' 16-bit range leaves the
  // bar's Maximum as it was; the value is still set.
  StatusOutcome StatusMsg(int32_t code, int32_t value, int32_t scale);

  // "Conversion CANCELLED", both bars at 0 and shown, counters cleared.
  void ShowConversionCancelled();
  // Clears the last conversion's display unless its phase text says complete or cancelled.
  void ResetConversion();
  // The display at the start of a request: bars and counters at 0, reduction hidden.
  void ResetForRequest();
  // The user asked to stop the running conversion: its end is shown as cancelled, never as
  // complete, also while the engine's notice of the stop is still up.
  void CancelRequested() { cancelRequested_ = true; }
  // The size reduction from CalcSizeReduction's text (the movie's size in percent of the
  // presentation's): "63%" for "37"; hidden for 100 and more, and when the size could not be
  // computed (an empty text).
  void ShowSizeReduction(const std::string& percentOfPresentation);

  // After a conversion that completed, the pictures it left out (its notes, "slide N: ..."
  // each, as the trace log has them): beside "Conversion Complete", how many and where to read
  // which, in the trace log while it is written (`traceLog`, its path; empty when no log is
  // written), else in the phase text's tip, which lists them (LeftOutLines, as many as the
  // screen shows; a click on the text shows the rest) and names the trace log's path too.
  // Nothing is added, and the tip stays empty, when no picture was left out.
  void ShowPicturesLeftOut(const std::vector<std::string>& notes, const std::string& traceLog);
  // How many pictures the notes say were left out: each named picture once, however many
  // slides it is on (a picture without a name once for each layout or master and reason).
  static int PicturesLeftOut(const std::vector<std::string>& notes);
  // The notes as the tip lists them: each picture once, with its slides and why
  // ("ppt/media/logo.png: slides 1-45 (it can't be read)"), then the other notes, each text
  // once with its slides.
  static std::vector<std::string> LeftOutLines(const std::vector<std::string>& notes);
  // All of those lines when the tip has no room for them (a click on the text shows them);
  // empty when the tip holds them all.
  const std::string& AllLeftOut() const { return leftOut_; }

  // The text the error box shows for an engine error; nothing for EM_LEAVE_ROUTINE, which is
  // never shown.
  static std::optional<std::string> ErrorText(int32_t number, const std::string& description);
  // The two engine questions about a sound, shown with OK and Cancel.
  static bool IsQuestion(int32_t infoCode);

  // Hands every current setting to the engine, in the engine's fixed order; returns the
  // engine's version text, read between UI_Version and SuppressTracking.
  static std::string HandSettingsTo(core::Startup& engine);

 private:
  void Counter(MainView::Label label, const std::string& text);
  void Bar(MainView::Bar bar, int32_t scale, int32_t value);

  MainView& view_;
  bool cancelRequested_ = false;
  std::string leftOut_;
};

}  // namespace desk
