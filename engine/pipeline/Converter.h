// The conversion driver: one Converter per Startup object carries every conversion and raises
// its events to its owner. This header declares the whole class; its procedures live in the
// files named for their area (Frames.cpp: frames, frame actions and depth bands; Restore.cpp:
// restoring the user's presentation).
//
// Convert and RestoreOriginalPresentation are virtual so that a test can hand Startup a
// Converter whose conversion it scripts (SetConverterFactory).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/facade/EngineEvents.h"
#include "engine/pipeline/Frames.h"
#include "engine/pipeline/Navigation.h"
#include "tags/OvraInterfaces.h"

namespace ppt {
class Application;
class Presentation;
class Slide;
class Shape;
}  // namespace ppt

namespace common {
class FileIO;
}  // namespace common

namespace core {

class Sounds;

// Set by every report of SM_CONVERSION_ABEND that the Converter raises (whoever raises it);
// cleared when a conversion starts. The driver and its loops test it beside
// gv_CancelConversion and leave: a conversion that failed once writes nothing more.
extern bool gv_ConversionAbend;
// True when the conversion must stop: cancelled or failed.
bool ConversionMustStop();

// The DoAction tag being collected for the frame being built.
struct ActionBufferRecord {
  int32_t QuestionNumber = 0;  // written by the quiz-slide preparation; not read here
  int32_t ActionCount = 0;     // actions added to the open tag since it was opened
  int32_t ActionTag = 0;       // handle of the open DoAction tag; 0 when none is open
};

class Converter {
 public:
  Converter();
  virtual ~Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Runs one whole conversion of `presentation`, which the working copy replaces during the
  // conversion and the reopened user's presentation replaces at its end. True when it
  // completed; False after a failure that it has reported through its events, or a cancel.
  virtual bool Convert(std::shared_ptr<ppt::Presentation>& presentation,
                       std::shared_ptr<ppt::Application>& application,
                       std::shared_ptr<ppt::Slide>& slide, std::shared_ptr<ppt::Shape>& shape,
                       std::shared_ptr<ovra::IOvra>& shapeTags,
                       std::shared_ptr<ovra::IOvraSlide>& slideTags,
                       std::shared_ptr<ovra::IOvraPres>& presentationTags);

  // Releases the movie when it is still held, closes what the presentation reference holds and
  // reopens the user's presentation from its exact path into it. True when reopened; False
  // after a failure it has reported (ErrorMsg, then StatusMsg(SM_CONVERSION_ABEND)). Never
  // saves a presentation.
  virtual bool RestoreOriginalPresentation(std::shared_ptr<ppt::Application>& application,
                                           std::shared_ptr<ppt::Presentation>& presentation);

  // StatusMsg, InfoMsg and ErrorMsg, to the owner.
  EngineEventSource Events;

  // ---- Initial tasks ---------------------------------------------------------------------

  // The first step of a conversion: refuses a presentation of the wrong type or a read-only
  // one (ErrorMsg alone), sets the user's file name and folder and the stage size, names and
  // registers the work files, creates the frame-map file through `mapFile`, opens the package
  // and the table of contents, resets the per-conversion state, saves the working copy (which
  // `presentation` then holds), builds the frame plan, creates the movie with its frame 1,
  // switches the view and applies the presentation's tag options. True when the conversion
  // may go on; False after a refusal or a reported failure.
  bool it_InitialConversionTasks(std::shared_ptr<common::FileIO>& mapFile,
                                 std::shared_ptr<ppt::Presentation>& presentation,
                                 std::shared_ptr<ppt::Application>& application,
                                 std::shared_ptr<ovra::IOvraPres>& presTags,
                                 std::shared_ptr<ppt::Slide>& slideVar,
                                 std::shared_ptr<ppt::Shape>& shapeVar);
  // The frame-plan pre-pass over the working copy. True when the plan is built; False after
  // a reported failure.
  bool BuildFramePlan(std::shared_ptr<ppt::Presentation>& presentation,
                      std::shared_ptr<ppt::Slide>& slideVar, std::shared_ptr<ppt::Shape>& shapeVar);

  // ---- Frames and frame actions ---------------------------------------------------------

  // Writes the pending actions into the frame being built and ends it; a non-empty label
  // names the frame that begins. With `showFrameNumber` -1 the new frame shows its index
  // (measured in `presentation`). Errors (of the movie library) reach the caller.
  void AddFrame(const std::string& label, int16_t showFrameNumber,
                const std::shared_ptr<ppt::Presentation>& presentation);
  // Adds `action` (0 or more) to the frame being built, or with a non-empty label a jump to
  // that label; with action -1 writes the pending actions as one DoAction tag. Other negative
  // values are ignored. Errors reach the caller.
  void BufferFrameAction(int32_t action, const std::string& label = {});

  // Writes `count` auto-advance filler frames for the current slide, their navigation rebuilt
  // (the first one back to the previous slide's start, the others to the slides' loaders).
  // True when written; False for a count of 0 or less and after an error, which it clears
  // without a report. The slide is not used.
  bool WritePaddingFrames(const std::shared_ptr<ppt::Slide>& slide,
                          const std::shared_ptr<ppt::Presentation>& presentation, int16_t count);

  // ---- Navigation overlays ------------------------------------------------------------

  // The arrows (mode 0 right only, 1 left only, 2 both) with a button for each action of
  // kind 0..5. True, or False after a reported failure.
  bool AddArrowNavigation(const NavAction& left, const NavAction& right, int32_t mode,
                          const std::shared_ptr<ppt::Presentation>& presentation);
  // Invisible buttons over the stage's two halves. Errors reach the caller.
  void AddScreenNavigation(const NavAction& left, const NavAction& right);

  // ---- Depth bands ----------------------------------------------------------------------

  // The next free depth of `band`, taken from its counter. A band that is full (its next
  // depth would be the next band's) refuses with error 6: nothing is placed over another
  // band's objects. Errors reach the caller, whose trap reports them.
  int32_t NextDepth(DepthBand band);

  // Per-slide clearing: every band that goes at the change of slide, and the background when
  // the new slide has one of its own. True, or False after a reported failure.
  bool ClearSlide();
  bool ClearSlideCounterBand();
  bool ClearScreenNavBand();
  bool ClearArrowNavBand();
  bool ClearStaticTextBand();
  bool ClearFlyTextBand();
  bool ClearHyperlinkBand();
  bool ClearEventSoundBand();
  bool ClearLoadingAnimBand();
  bool ClearReservedBand();

  // ---- Restoring the presentation ------------------------------------------------------

  // The driver's own restore at the end of a run (also after a cancel): closes the working
  // copy without saving it, reopens the user's presentation from its exact path, puts back the
  // window's view, deletes the work files that are not uploaded when asked, sets the stage
  // size to 0 and raises SM_END_CONVERSION. Errors reach the caller (the driver's trap).
  void RestoreUserPresentation(std::shared_ptr<ppt::Application>& application,
                               std::shared_ptr<ppt::Presentation>& presentation);
  // Saves the presentation only when it is the conversion's working copy: the user's own
  // presentation is never written by a conversion. True when it saved.
  bool SaveWorkingCopy(const std::shared_ptr<ppt::Presentation>& presentation);
  // The user's presentation as the restore opens it: PresFolder, "/", PresFileName.
  std::string UserPresentationPath() const;

  // Opens `file` with the desktop's program; True, or False after a reported failure.
  bool OpenDocument(const std::string& file, int32_t showCommand);
  // Replaces the slides of `target` by those of the presentation file `file`. Errors reach
  // the caller.
  void CopySlidesFromFile(std::shared_ptr<ppt::Application>& application, const std::string& file,
                          std::shared_ptr<ppt::Presentation>& target);

  // ---- Properties ------------------------------------------------------------------------

  int32_t GetStageHeight() const { return StageHeight; }
  void SetStageHeight(int32_t value) { StageHeight = value; }
  int32_t GetStageWidth() const { return StageWidth; }
  void SetStageWidth(int32_t value) { StageWidth = value; }
  const std::string& GetPresFileName() const { return PresFileName; }
  // Keeps the name exactly: the restore reopens the user's file by it.
  void SetPresFileName(const std::string& value) { PresFileName = value; }
  const std::string& GetPresFolder() const { return PresFolder; }
  void SetPresFolder(const std::string& value) { PresFolder = value; }

  // ---- Members ---------------------------------------------------------------------------

  int32_t StageHeight = 0;    // slide height in points, the movie's height
  int32_t StageWidth = 0;     // slide width in points, the movie's width
  std::string PresFileName;   // file name of the user's presentation, exactly as it is
  std::string PresFolder;     // folder of the user's presentation, without a trailing "/"
  int32_t MovieHandle = 0;    // the movie being written; 0 when none is held
  int32_t FrameCount = 0;     // frames ended so far in the current movie
  int32_t FrameCounterId = 0; // character of the frame-number text at FrameCountDepth; 0: none
  std::vector<std::string> UpperRomanNumerals, LowerRomanNumerals, UpperLetters, LowerLetters;
  ActionBufferRecord ActionBuffer;
  std::shared_ptr<Sounds> oWave;  // the WAV checker of the sound shapes

 protected:
  // Reports a failure of a step once (ErrorMsg, then StatusMsg(SM_CONVERSION_ABEND, 0, 0));
  // EM_LEAVE_ROUTINE is not reported.
  void ReportStepFailure(const vb::ErrObject& error);

 private:
  bool ClearBand(DepthBand band);
  // Watches the Converter's own StatusMsg for SM_CONVERSION_ABEND (sets gv_ConversionAbend).
  std::shared_ptr<EngineEvents> abendWatch_;
};

// Makes the Converter of a new Startup object; tests replace it (an empty function restores
// the engine's own). Returns the factory set before.
using ConverterFactory = std::function<std::shared_ptr<Converter>()>;
ConverterFactory SetConverterFactory(ConverterFactory factory);
std::shared_ptr<Converter> NewConverter();

}  // namespace core
