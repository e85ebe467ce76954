// The conversion driver: one Converter per Startup object carries every conversion and raises
// its events to its owner. This header declares the whole class; its procedures live in the
// files named for their area (Frames.cpp: frames, frame actions and depth bands; Restore.cpp:
// restoring the user's presentation).
//
// Convert, RestoreOriginalPresentation and the steps that the driver calls are virtual so that
// a test can hand Startup a Converter whose conversion or steps it scripts (SetConverterFactory).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/facade/EngineEvents.h"
#include "engine/pipeline/Frames.h"
#include "engine/content/Masters.h"
#include "engine/pipeline/Navigation.h"
#include "tags/OvraInterfaces.h"

namespace ppt {
class Application;
class Presentation;
class Slide;
class Shape;
class TextRange;
class BulletFormat;
}  // namespace ppt

namespace swf {
struct TextRecord;
}  // namespace swf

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
  virtual bool it_InitialConversionTasks(std::shared_ptr<common::FileIO>& mapFile,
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

  // Creates a movie (CreateMovie(-1)) and makes it the one being built: MovieHandle holds it and
  // the action buffer starts empty, so no DoAction tag of an earlier movie (one that a cancelled
  // or failed conversion left pending) is written into it. Returns the handle, 0 on failure.
  int32_t StartNewMovie();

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
  virtual bool WritePaddingFrames(const std::shared_ptr<ppt::Slide>& slide,
                          const std::shared_ptr<ppt::Presentation>& presentation, int16_t count);

  // ---- Navigation overlays ------------------------------------------------------------

  // The arrows (mode 0 right only, 1 left only, 2 both) with a button for each action of
  // kind 0..5. True, or False after a reported failure.
  virtual bool AddArrowNavigation(const NavAction& left, const NavAction& right, int32_t mode,
                          const std::shared_ptr<ppt::Presentation>& presentation);
  // Invisible buttons over the stage's two halves. Errors reach the caller.
  virtual void AddScreenNavigation(const NavAction& left, const NavAction& right);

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

  // ---- Navigation overlays (continued) ------------------------------------------------

  // The counter box "n of m" added to `slide` of the working copy, converted with its shapes.
  // True, or False after a reported failure.
  virtual bool AddSlideCounter(std::shared_ptr<ppt::Slide>& slide);

  // ---- Loading animation ----------------------------------------------------------------

  // The loader of the slide that begins: a box with `text` and `dots` dots, repeated until
  // `waitFrame` has loaded, then a jump to `jumpLabel`. Writes back a wait or jump frame of 0,
  // x and y when it centres the loader, and the measured text height.
  virtual void la_AddLoadingAnimation(int32_t& movie, std::shared_ptr<ppt::Presentation>& presentation,
                              int16_t& waitFrame, int16_t& startFrame, int16_t& jumpFrame,
                              std::string& jumpLabel, int16_t& depth, int16_t& dots,
                              int16_t& dotSpacing, std::string& text, int32_t& x, int32_t& y,
                              int32_t& textHeight, int32_t& colour);
  // One frame of the loader.
  void la_AddLoaderFrame(std::string& jumpLabel, int16_t& waitFrame, int16_t& jumpFrame,
                         std::shared_ptr<ppt::Presentation>& presentation);

  // ---- Slide backgrounds ----------------------------------------------------------------

  // Exports every visible slide's background picture (gv_BackgroundFiles). True when every
  // visible slide has its entry; an error goes to the caller.
  virtual bool SnapshotSlideBackgrounds(std::shared_ptr<ppt::Presentation>& presentation);
  // Places the background picture of the visible slide `ordinal`. True when a picture was
  // placed; False when there was nothing to place or after a reported failure.
  virtual bool PlaceSlideBackground(int32_t ordinal);
  // Ungroups every group of `slide` that can be ungrouped, until none is left.
  virtual void UngroupSlideShapes(std::shared_ptr<ppt::Slide>& slide);
  bool IsUngroupable(std::shared_ptr<ppt::Shape>& shape);

  // ---- Trailing slide and writing the movie ----------------------------------------------

  // Appends the "End of Slide Show" slide to the working copy; `slide` then holds it and
  // `shape` its last text box. True, or False after a reported failure.
  bool AddEndOfShowSlide(std::shared_ptr<ppt::Presentation>& presentation,
                         std::shared_ptr<ppt::Slide>& slide, std::shared_ptr<ppt::Shape>& shape);
  // Ends the movie, writes its file and releases it (MovieHandle 0). True when written.
  virtual bool CloseOutMovie(std::shared_ptr<ppt::Presentation>& presentation);

  // ---- Frame-map file -------------------------------------------------------------------

  // The header record. True when written.
  virtual bool WriteFirstMapRecord(std::shared_ptr<common::FileIO>& mapFile);
  // The record of one converted visible slide; a failure is reported as ErrorMsg alone.
  virtual void WriteSwfMapData(std::shared_ptr<ppt::Slide>& slide, std::shared_ptr<ovra::IOvra>& shapeTags,
                       std::shared_ptr<common::FileIO>& mapFile, int32_t ordinal,
                       const std::string& questionGuid, bool slideHasSound, int32_t soundFrame);
  std::string GetTitle(std::shared_ptr<ppt::Slide>& slide);

  // ---- Quiz slides ----------------------------------------------------------------------

  // Gives every question slide its QUESTION_GUID tag. True when the conversion may go on.
  virtual bool PrepareQuizSlides(std::shared_ptr<ppt::Presentation>& presentation,
                         std::shared_ptr<ovra::IOvraSlide>& slideTags);
  // Prepares one shape of a quiz slide (choice GUIDs and click addresses, feedback shapes).
  // True when the conversion may go on.
  virtual bool PrepareQuizShape(std::shared_ptr<ppt::Shape>& shape, std::shared_ptr<ovra::IOvra>& shapeTags,
                        std::shared_ptr<ovra::IOvraSlide>& slideTags, int32_t ordinal);

  // ---- Master slides, headers and footers -------------------------------------------------

  virtual bool ms_ConvertMasterSlides(std::shared_ptr<ppt::Presentation>& presentation);
  bool ms_PropagateShape(std::shared_ptr<ppt::Presentation>& presentation,
                         std::shared_ptr<ppt::Shape>& masterShape, const std::string& masterName);
  bool ms_ShapeHasText(std::shared_ptr<ppt::Shape>& masterShape, const std::string& masterName);
  PlaceholderRecord ms_GetPlaceholder(int32_t placeholderType,
                                      std::shared_ptr<ppt::Presentation>& presentation);
  bool ms_AddMasterShape(const PlaceholderRecord& placeholder, std::shared_ptr<ppt::Slide>& slide,
                         const std::string& text);
  bool ms_IsFooterPlaceholder(int32_t placeholderType);
  bool ms_PropagateMasterShapes(std::shared_ptr<ppt::Presentation>& presentation);

  // ---- Hyperlink buttons ----------------------------------------------------------------

  // A button over `shape` for its click hyperlink. False for a group or an ActiveX control and
  // after a reported failure; True otherwise, with or without a button.
  virtual bool AddHyperlinkButton(std::shared_ptr<ppt::Shape>& shape);

  // ---- Text -----------------------------------------------------------------------------

  // The text of `shape` as Flash text, line by line and run by run. True when every line was
  // written; False when the shape was skipped or after a failure.
  virtual bool ct_Convert_Text(std::shared_ptr<ppt::Shape>& shape);
  // True when the text of `shape` stays in the slide picture instead of becoming Flash text:
  // the shape is rotated, or its text does not run from left to right (upward, downward,
  // stacked), which one Flash text line can't show.
  static bool TextStaysInPicture(ppt::Shape& shape);
  bool ct_Convert_Text_SPRITES(std::shared_ptr<ppt::Shape>& shape);
  int16_t ct_CountSubRuns(const std::shared_ptr<ppt::TextRange>& line);
  std::string ct_GetSubRun(int16_t target, const std::shared_ptr<ppt::TextRange>& line,
                           int16_t& start);
  std::string ct_CleanText(std::string& text);
  // Splits `text` at its tabs alone: the `target`-th run (a tab is a run of its own), `start`
  // set to its position. "False" when text or target is missing or empty, or target below 1;
  // "" when there are fewer runs. Nothing in the engine calls it.
  std::string sr_GetSubRun(std::optional<double> target, std::optional<std::string> text,
                           int16_t* start);
  // The code of the first character of `character` in the ANSI code page (Windows-1252): 0 to
  // 255, or 63 ("?") for a character the page lacks. A character is visible above 32. Error 5
  // for an empty text.
  static int16_t AnsiCode(std::string_view character);
  bool HasVisibleChar(const std::string& text);
  bool ParagraphHasVisibleText(const std::shared_ptr<ppt::TextRange>& range);
  // Makes a text character of `record` in the movie or sprite `target` (0: the movie, and
  // `target` is then set to it), measuring on the slide of `shape` or, without one, on slide
  // gv_CurrentSlideNumber of `presentation`. An `advance` above 0 is the first character's
  // advance in twips and nothing is measured. The character's id, 0 on failure.
  int16_t CreateTextCharacter(const swf::TextRecord& record, const std::shared_ptr<ppt::Shape>& shape,
                              const std::shared_ptr<ppt::Presentation>& presentation,
                              int32_t& advance, int32_t& target);
  // The width in points of the text of `record` in its font, as CreateTextCharacter measures
  // it on the slide of `shape`; 0 when it can't be measured.
  float MeasureTextWidth(const swf::TextRecord& record, const std::shared_ptr<ppt::Shape>& shape);
  bool IsFontInstalled(const std::string& name);
  int32_t MaxFontSize(const std::shared_ptr<ppt::TextRange>& range);
  float MeasureLineHeight(const std::shared_ptr<ppt::TextRange>& character,
                          const std::shared_ptr<ppt::Shape>& shape);

  // ---- Bullets --------------------------------------------------------------------------

  // The bullet of every bulleted paragraph of `shape` that has visible text, as a text object
  // of its own: in the fly-text band with a fly record when `fly`, else in the static-text
  // band. `flyWidth` and `flyHeight` are the shape's fly extent. Switches the shape's automatic
  // sizing off. True, or False after a reported failure.
  bool ct_Convert_Bullets(std::shared_ptr<ppt::Shape>& shape, bool& fly, double& flyWidth,
                          double& flyHeight);
  bool ct_Convert_Bullets_SPRITES(std::shared_ptr<ppt::Shape>& shape, bool& fly, double& flyWidth,
                                  double& flyHeight);
  void MakeDefaultBullet(swf::TextRecord& record, int32_t lineSize,
                         const std::shared_ptr<ppt::BulletFormat>& bullet, int32_t bulletLeft,
                         int32_t bulletTop, int32_t& advance);
  void MakeFormatBullet(swf::TextRecord& record, int32_t lineSize,
                        const std::shared_ptr<ppt::BulletFormat>& bullet, int32_t bulletLeft,
                        int32_t bulletTop, int32_t& advance);
  void MakeNumberedBulletText(swf::TextRecord& record,
                              const std::shared_ptr<ppt::BulletFormat>& bullet);
  // Fills `record` for the paragraph's bullet by the rules of the object model's version;
  // `bulletLeft` and `bulletTop` receive the bullet's place. Errors reach the caller.
  void ct_FillBulletRecord(swf::TextRecord& record, const std::shared_ptr<ppt::Shape>& shape,
                           const std::shared_ptr<ppt::TextRange>& paragraph, bool rulerLeft,
                           int32_t& bulletLeft, int32_t& bulletTop, int32_t& advance);

  // ---- Fly-in animation -----------------------------------------------------------------

  // True when `shape` flies in; gives its measured extent and normalised entry effect.
  bool PrepareFlyEffect(std::shared_ptr<ppt::Shape>& shape, double& width, double& height,
                        int32_t& entryEffect);
  void MeasureFlyExtent(std::shared_ptr<ppt::Shape>& shape, double& width, double& height,
                        double& spare);
  // The slide's fly-in frames (gv_FlyRecords): every entry moves in the same frames, then the
  // navigation is rebuilt. True when written or when nothing flies; False after an error,
  // which it drops without a report.
  virtual bool WriteFlyAnimationFrames(std::shared_ptr<ppt::Presentation>& presentation);
  // The same for the sprite text path: the slide's text sprite flies as one character.
  bool WriteFlyAnimationFrames_SPRITES(std::shared_ptr<ppt::Presentation>& presentation);
  // The fly-in frames after step 0: `steps` frames with the effects' steps, one more that
  // ends them, and the navigation rebuilt. Errors reach the caller.
  void WriteFlySteps(const std::vector<int32_t>& effects, int32_t steps,
                     std::shared_ptr<ppt::Presentation>& presentation);

  // ---- Sound shapes and event sounds ----------------------------------------------------

  // Queues or streams the sound of `shape`; `found` tells whether it did. A dry run asks no
  // question of its own and makes no stream sprite.
  virtual bool ConvertSoundShape(std::shared_ptr<ppt::Shape>& shape, bool& found, bool dryRun);
  // Appends the sound file `path` to the slide-sound queue (the shape is not used).
  bool QueueSlideSound(std::shared_ptr<ppt::Shape>& shape, const std::string& path);
  // True when the path ends in ".wav", in any letter case.
  bool IsWavFile(const std::string& path);
  // Makes and places one event sound, which starts in the frame being built. False when the
  // queue is empty, or after a notice when the file can't be used as a sound.
  virtual bool AddEventSound(const std::string& fileName);
  // The WAV checker's three events, raised again as the Converter's own.
  void oWave_InfoMsg(euInfoMsg ipMessage, const vb::Variant& ipValue);
  void oWave_ErrorMsg(int32_t ipNumber, const std::string& ipValue);
  void oWave_StatusMsg(euStatusMsg ipMessage, int32_t ipValue, int32_t ipScale);

  // ---- Streamed and independent audio ---------------------------------------------------

  // Streams the continuous sound `path` into a sprite of its own, placed in the stream band
  // until the slide where it stops. True when placed; a file that can't be streamed gives a
  // notice and the quiet exit EM_LEAVE_ROUTINE. No trap: errors reach the caller.
  bool AddSoundStreamSprite(const std::string& path, std::shared_ptr<ppt::Shape>& shape);
  // True and the depth of one stream that ends at the current slide; False when none is left.
  bool NextStreamToRemove(int32_t& depth);
  // Streams the slide's first queued sound into frames of the movie, one per block, with the
  // slide's navigation on them. `startFrame` is the first frame that plays on; `framesWritten`
  // counts the frames ended, also after a failure. True when the whole sound was written.
  virtual bool WriteStreamedAudioFrames(std::shared_ptr<ppt::Presentation>& presentation,
                                int32_t& startFrame, int16_t& framesWritten,
                                std::shared_ptr<ppt::Slide>& slide);
  // After the main movie: one small movie for each visible slide's first usable sound,
  // added to the package and the table of contents. Always False; an error other than a
  // movie that can't be created reaches the caller as EM_UNEXPECTED_ERROR.
  virtual bool WriteIndependentAudioMovies(std::shared_ptr<ppt::Presentation>& presentation,
                                   std::shared_ptr<ppt::Slide>& slide,
                                   std::shared_ptr<ppt::Shape>& shape);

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
