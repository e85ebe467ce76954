// The conversion driver: every step of a conversion in its order, the slide loop and the shape
// loop, the final processes and the restore of the user's presentation.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "common/FileIO.h"
#include "engine/content/FlyIn.h"
#include "engine/content/Sound.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/render/SlideRenderer.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {

namespace {

// Thrown at a test point that finds the cancel flag set: the driver goes straight to its
// restore.
struct CancelFound {};

// Shows the text only when the given debug flag is set. A normal run therefore never stops on
// these boxes.
void DebugBox(bool flag, const std::string& text) {
  if (flag) win::MsgBox(text);
}

// A step that reported a failure has made Startup restore the user's presentation already:
// the driver leaves quietly, writing nothing more.
void LeaveIfFailed() {
  if (gv_ConversionAbend) vb::Raise(EM_LEAVE_ROUTINE);
}

// Leaves in two cases. A step that returns false raises EM_LEAVE_ROUTINE. A step that returns true
// but set gv_ConversionAbend on the way also leaves, through LeaveIfFailed. Both paths reach the
// driver's outer catch, which fires no error event for EM_LEAVE_ROUTINE.
void Require(bool stepSucceeded) {
  if (!stepSucceeded) vb::Raise(EM_LEAVE_ROUTINE);
  LeaveIfFailed();
}

// Lets the user interface run (its Exit button cancels), then stops when the conversion must.
void YieldAndTest() {
  // DoEvents runs first, so a click on Exit can set gv_CancelConversion before it is read. Cancel
  // is tested before the abend flag, so a cancel wins when both are set.
  win::DoEvents();
  if (gv_CancelConversion) throw CancelFound{};
  LeaveIfFailed();
}

// The package is built on a worker while `save` writes the working copy (neither reads what the
// other writes). A package that fails is reported before a failed save, as when one ran after
// the other.
void BuildPackageWhileSaving(const std::string& packagePath, const std::function<void()>& save) {
  // The task is shared with the job, so it stays alive for the worker whatever happens to this
  // frame's copy. The future carries any exception thrown by BuildPackage back to this thread.
  auto build = std::make_shared<std::packaged_task<void()>>([packagePath] { BuildPackage(packagePath); });
  std::future<void> built = build->get_future();
  jobs::Run([build] { (*build)(); });
  try {
    save();
  } catch (...) {
    // A failed save still waits for the build. If the build also failed, get() throws the
    // package's exception in place of the save's; otherwise the save's exception is rethrown.
    built.get();
    throw;
  }
  // Waiting here means the package is finished, or its failure raised, before this function
  // returns.
  built.get();
}

// For example, SlideLabel(3, "LS") gives "S3LS". The driver also names the next slide's loader
// this way before that frame exists.
std::string SlideLabel(int32_t ordinal, const char* kind) {
  return "S" + std::to_string(ordinal) + kind;
}

}  // namespace

bool Converter::Convert(std::shared_ptr<ppt::Presentation>& presentation,
                        std::shared_ptr<ppt::Application>& application,
                        std::shared_ptr<ppt::Slide>& slide, std::shared_ptr<ppt::Shape>& shape,
                        std::shared_ptr<ovra::IOvra>& shapeTags,
                        std::shared_ptr<ovra::IOvraSlide>& slideTags,
                        std::shared_ptr<ovra::IOvraPres>& presentationTags) {
  // Cleared first, so a failure left over from an earlier conversion does not make every step of
  // this one leave at once.
  gv_ConversionAbend = false;
  bool result = false;
  std::shared_ptr<common::FileIO> mapFile;

  // Each of these local helpers is shared by every step below. pres and tags raise
  // kObjectVariableNotSet rather than dereferencing a null pointer.
  auto status = [&](euStatusMsg code, int32_t value, int32_t scale) {
    Events.Fire([&](EngineEvents& e) { e.StatusMsg(code, value, scale); });
  };
  // With gv_ShowFrameCount set, the presentation and -1 are passed. Otherwise 0 and no
  // presentation are passed.
  auto frameBreak = [&](const std::string& label) {
    if (gv_ShowFrameCount) {
      AddFrame(label, -1, presentation);
    } else {
      AddFrame(label, 0, nullptr);
    }
  };
  auto pres = [&]() -> ppt::Presentation& {
    if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "No presentation is set.");
    return *presentation;
  };
  // Generic, so one helper checks both the slide and the shape tag objects. The message names
  // which one was unset.
  auto tags = [](auto& object, const char* what) -> auto& {
    if (!object) vb::Raise(vb::kObjectVariableNotSet, std::string("The tag object ") + what + " is not set.");
    return *object;
  };

  // The outer try turns any failure into a false result, including one in the restore. The inner
  // try catches only a cancel, so the restore still runs after it.
  try {
    try {
      // ---- Set-up ---------------------------------------------------------------------
      mapFile = std::make_shared<common::FileIO>();
      // Each step under Require reports failure by returning false or by setting
      // gv_ConversionAbend. The YieldAndTest calls between steps let a cancel take effect at the
      // next step boundary.
      Require(it_InitialConversionTasks(mapFile, presentation, application, presentationTags, slide,
                                        shape));
      YieldAndTest();
      Require(ms_ConvertMasterSlides(presentation));
      YieldAndTest();
      Require(PrepareQuizSlides(presentation, slideTags));
      gv_PresentationSlideCount = pres().Slides()->Count();
      // Counts visible slides only and starts at 0, so the first visible slide becomes 1.
      gv_CurrentSlideNumber = 0;
      Require(SnapshotSlideBackgrounds(presentation));
      YieldAndTest();
      // The progress scale is gv_SlideCount, not the count just stored in
      // gv_PresentationSlideCount.
      status(SM_BEGIN_CONVERSION, 0, gv_SlideCount);
      Require(WriteFirstMapRecord(mapFile));
      YieldAndTest();
      // Buffered before any frame is added. Two pushes, then a SetVariable, set the movie's
      // _QUALITY variable to BEST.
      BufferFrameAction(swf::ActionPushString("_QUALITY"));
      BufferFrameAction(swf::ActionPushString("BEST"));
      BufferFrameAction(swf::ActionSetVariable());

      // ---- Slide loop -----------------------------------------------------------------
      for (auto current : pres().Slides()) {
        // slide is a reference parameter, so the caller holds the slide being converted whenever
        // the driver stops.
        slide = current;
        ppt::Slide& sl = *slide;
        const int32_t slideNumber = sl.SlideNumber();
        // The trailing slide (the last of the working copy when it was added) raises no
        // progress of its own.
        auto trailing = [&] {
          // Compared with the current slide count each time it is asked. For example, with the
          // option set and 10 slides, slide 10 reports no begin or end of slide or shape.
          return gv_ProcOpt_TrailingProfessionalSlide && slideNumber == pres().Slides()->Count();
        };
        if (!trailing()) status(SM_BEGIN_SLIDE, slideNumber, gv_SlideCount);

        auto transition = sl.SlideShowTransition();
        // A hidden slide gets only an info message. It adds no frames and no map record, and it
        // does not advance gv_CurrentSlideNumber, so n counts visible slides only.
        if (transition->Hidden() == ppt::msoTrue) {
          const std::string text =
              "Slide Number " + std::to_string(slideNumber) + " is a hidden slide.";
          Events.Fire([&](EngineEvents& e) { e.InfoMsg(IM_HIDDEN_SLIDE, vb::Variant(text)); });
        } else {
          gv_CurrentSlideNumber = static_cast<int16_t>(gv_CurrentSlideNumber + 1);
          const int32_t n = gv_CurrentSlideNumber;
          DebugBox(gv_DebugOn_Sld, "gv_CurrentSlideNumber = " + std::to_string(n));

          // Thumbnail of the slide, packaged under the presentation's own slide number.
          const std::string thumbName = "Slide" + std::to_string(n) + ".jpg";
          const std::string thumbPath = gv_TempFolder + thumbName;
          {
            // The braces end the UsersSlideNumbers object right after the export, so it covers the
            // export alone.
            const UsersSlideNumbers numbers(presentation);  // the numbers the user's slide shows
            sl.Export(thumbPath, "JPG", 136, 102);
          }
          AddWorkFile(thumbPath);
          const std::string thumbEntry = "STD_THUMB" + std::to_string(slideNumber);
          AddPackageEntry(thumbPath, thumbEntry);
          gv_TocFile.FileLine(thumbName, thumbEntry);
          YieldAndTest();

          // The loader of the slide, then its content.
          frameBreak(SlideLabel(n, "LS"));
          ClearScreenNavBand();
          ClearArrowNavBand();
          // Removes every depth that NextStreamToRemove reports, one RemoveObject per depth, until
          // it returns false.
          for (int32_t depth = 0; NextStreamToRemove(depth);) swf::RemoveObject(MovieHandle, depth);
          {
            int32_t movie = MovieHandle;
            // Frame plan entries are indexed by n. When the plan has no entry for n, 0 is passed
            // as the wait frame.
            int16_t waitFrame = n < static_cast<int32_t>(gv_FramePlan.size())
                                    ? vb::CInt(gv_FramePlan[n].LogicalEnd)
                                    : int16_t{0};
            int16_t startFrame = vb::CInt(FrameCount);
            int16_t jumpFrame = 0;
            // The jump label is this slide's own PS label, which the frameBreak just below adds.
            // For n = 2 it is "S2PS".
            std::string jumpLabel = SlideLabel(n, "PS");
            int16_t depth = 7201;
            int16_t dots = 5;
            int16_t spacing = 20;
            std::string text = "Loading Next Slide ";
            int32_t x = 20;
            int32_t y = 20;
            int32_t height = 22;
            int32_t colour = ppt::RGB(128, 128, 128);
            la_AddLoadingAnimation(movie, presentation, waitFrame, startFrame, jumpFrame, jumpLabel,
                                   depth, dots, spacing, text, x, y, height, colour);
          }
          LeaveIfFailed();
          frameBreak(SlideLabel(n, "PS"));
          ClearSlide();

          // Sets CS to the visible ordinal, then requests the tracking URL into _level2. Neither
          // is written when gv_UseZrbLogic or gv_SuppressTracking is set.
          if (!gv_UseZrbLogic && !gv_SuppressTracking) {
            BufferFrameAction(swf::ActionPushString("CS"));
            BufferFrameAction(swf::ActionPushString(std::to_string(n)));
            BufferFrameAction(swf::ActionSetVariable());
            BufferFrameAction(swf::ActionPushString(gv_TrackingURL));
            BufferFrameAction(swf::ActionPushString("_level2"));
            BufferFrameAction(swf::ActionGetURL2(2));
          }

          // Navigation by the slide's place in the show. Only the kind and the field the kind
          // uses are written.
          auto gotoFrame = [](NavAction& a, int32_t frame) {
            a.Kind = NA_GOTO_FRAME;
            a.Frame = frame;
          };
          auto gotoLabel = [](NavAction& a, const std::string& label) {
            a.Kind = NA_GOTO_LABEL;
            a.Label = label;
          };
          // The right-hand target of both navigation pairs on every slide except the last. For n =
          // 4 it is "S5LS".
          const std::string nextLoader = SlideLabel(n + 1, "LS");
          // The first visible slide has no earlier slide. Both left actions point at its own start
          // frame, and the previous start frame equals the current one.
          if (n == 1) {
            gv_SlideStartFrame = FrameCount;
            gv_PrevSlideStartFrame = gv_SlideStartFrame;
            if (gv_IncludeNavButtons) {
              gotoFrame(gv_ArrowNavLeft, gv_SlideStartFrame);
              gotoLabel(gv_ArrowNavRight, nextLoader);
              AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation);
            }
            if (gv_IncludeSlideCounter) AddSlideCounter(slide);
            gotoFrame(gv_ScreenNavLeft, gv_SlideStartFrame);
            gotoLabel(gv_ScreenNavRight, nextLoader);
            AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
            LeaveIfFailed();

            // The presentation's thumbnails in three sizes, from its first visible slide.
            struct ThumbSize {
              float factor;
              const std::string* file;
              const char* key;
              const char* entry;
            };
            const ThumbSize sizes[] = {
                {gv_SmallThumbFactor, &gv_ThumbnailFileName, "Small", "LARGE_THUMB"},
                {gv_MediumThumbFactor, &gv_MediumThumbFileName, "Medium", "LARGE_THUMB2"},
                {gv_LargeThumbFactor, &gv_LargeThumbFileName, "Large", "LARGE_THUMB3"},
            };
            // Two loops keep the table of contents order: the six width and height lines come
            // first, then the three file lines.
            for (const ThumbSize& size : sizes) {
              // For example, a stage 720 wide with a factor of 0.25 gives Int(180.0) = 180.
              const auto w = static_cast<int64_t>(vb::Int(StageWidth * static_cast<double>(size.factor)));
              const auto h = static_cast<int64_t>(vb::Int(StageHeight * static_cast<double>(size.factor)));
              {
                const UsersSlideNumbers numbers(presentation);
                sl.Export(gv_TempFolder + *size.file, "JPG", static_cast<int32_t>(w),
                          static_cast<int32_t>(h));
              }
              gv_TocFile.ValueLine(w, std::string(size.key) + "ThumbWidth");
              gv_TocFile.ValueLine(h, std::string(size.key) + "ThumbHeight");
            }
            for (const ThumbSize& size : sizes) {
              AddPackageEntry(gv_TempFolder + *size.file, size.entry);
              gv_TocFile.FileLine(*size.file, size.entry);
            }
          } else {
            // The old start frame is kept before it is overwritten. The left actions then go back
            // to the preceding visible slide's start.
            gv_PrevSlideStartFrame = gv_SlideStartFrame;
            gv_SlideStartFrame = FrameCount;
            if (!gv_UseZrbLogic) BufferFrameAction(swf::ActionPlay());
            // The last slide is judged by visible count, so hidden slides after it do not matter.
            // On the last slide both right actions become NA_NONE.
            const bool last = n == gv_VisibleSlideCount;
            if (gv_IncludeNavButtons) {
              gotoFrame(gv_ArrowNavLeft, gv_PrevSlideStartFrame);
              if (last) {
                gv_ArrowNavRight.Kind = NA_NONE;
              } else {
                gotoLabel(gv_ArrowNavRight, nextLoader);
              }
              AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation);
            }
            // On the last visible slide, the counter is left out only when the trailing-slide
            // option is set.
            if (gv_IncludeSlideCounter && (!last || !gv_ProcOpt_TrailingProfessionalSlide)) {
              AddSlideCounter(slide);
            }
            gotoFrame(gv_ScreenNavLeft, gv_PrevSlideStartFrame);
            if (last) {
              gv_ScreenNavRight.Kind = NA_NONE;
            } else {
              gotoLabel(gv_ScreenNavRight, nextLoader);
            }
            AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
            LeaveIfFailed();
          }

          // Its pictures are all made: what was read for them alone is let go.
          ppt::render::DoneDrawing(sl);
          UngroupSlideShapes(slide);
          LeaveIfFailed();
          ovra::IOvraSlide& slideTagObject = tags(slideTags, "for slides");
          slideTagObject.SetSlide(slide);
          slideTagObject.GetTags();
          const int32_t slideType = slideTagObject.SlideType();
          // Only slide types 1 to 3 have every shape prepared as a quiz shape. Any other type
          // skips this loop.
          if (slideType >= 1 && slideType <= 3) {
            for (auto quizShape : sl.Shapes()) {
              shape = quizShape;
              Require(PrepareQuizShape(shape, shapeTags, slideTags, n));
            }
          }
          PlaceSlideBackground(n);
          LeaveIfFailed();

          // Per-slide state.
          int32_t shapeIndex = 0;
          bool slideHasSound = false;
          bool onChangeLink = false;
          // The fly and sound arrays are reset to one default element, so collected entries start
          // at index 1. That is why gv_SlideSounds.size() > 1 below means a sound was collected.
          gv_FlyRecordCount = 0;
          gv_FlyRecords.assign(1, FlyRecord{});
          gv_SlideSoundIndex = 0;
          gv_SlideSounds.assign(1, SlideSound{});
          gv_NewTextSprite = true;

          // ---- Shape loop -------------------------------------------------------------
          ovra::IOvra& shapeTagObject = tags(shapeTags, "for shapes");
          for (auto slideShape : sl.Shapes()) {
            shape = slideShape;
            shapeIndex += 1;
            // shapeIndex counts from 1 against the slide's shape count, so progress reads 2 of 5,
            // for example.
            if (!trailing()) status(SM_BEGIN_SHAPE, shapeIndex, sl.Shapes()->Count());
            shapeTagObject.SetShape(shape);
            shapeTagObject.GetTags();
            // The Slide_OnChange call is buffered once per slide, at the first choice shape.
            // onChangeLink stops it from repeating for later choices.
            if (shapeTagObject.ShapeType() == ovra::ST_CHOICE && !onChangeLink) {
              BufferFrameAction(swf::ActionGetURL(
                  "javascript:if(window.Slide_OnChange!=null)Slide_OnChange(" + std::to_string(n) + ");",
                  "_self"));
              onChangeLink = true;
            }
            AddHyperlinkButton(shape);
            LeaveIfFailed();
            {
              const UsersSlideNumbers numbers(presentation);
              ct_Convert_Text(shape);
            }
            LeaveIfFailed();
            bool found = false;
            // With independent audio, a sound shape is only noted here. With normal audio,
            // ConvertSoundShape converts it now and reports it through its reference argument.
            if (gv_AudioType == AT_INDEPENDENT_AUDIO) {
              // MediaType is asked of media shapes only: other shapes have none.
              found = shape->Type() == ppt::msoMedia && shape->MediaType() == ppt::ppMediaTypeSound;
            } else if (gv_AudioType == AT_NORMAL_AUDIO) {
              ConvertSoundShape(shape, found, false);
              LeaveIfFailed();
            }
            if (found) slideHasSound = true;
            if (!trailing()) status(SM_END_SHAPE, shapeIndex, sl.Shapes()->Count());
            YieldAndTest();
          }

          DebugBox(gv_DebugOn_Sld, "Successfully iterated all shapes on slide " + std::to_string(n));
          WriteFlyAnimationFrames(presentation);
          LeaveIfFailed();
          // Ends the shape frames under the label "#p". With gv_UseZrbLogic, Slide_OnAnimComplete
          // is then called and the movie stops.
          frameBreak("#p");
          if (gv_UseZrbLogic) {
            BufferFrameAction(swf::ActionGetURL(
                "javascript:if(window.Slide_OnAnimComplete!=null)Slide_OnAnimComplete(" +
                    std::to_string(n) + ");",
                "_self"));
            BufferFrameAction(swf::ActionStop());
          }

          // The slide's sound, then the frames that hold it until it advances on time.
          int32_t soundStartFrame = 0;
          int16_t streamedFrames = 0;
          // With structure type 1, the sound is streamed and streamedFrames receives its frame
          // count. Otherwise the first collected sound, at index 1, starts as an event sound at
          // the current frame.
          if (gv_AudioStructureType == 1) {
            WriteStreamedAudioFrames(presentation, soundStartFrame, streamedFrames, slide);
          } else if (gv_SlideSounds.size() > 1) {
            AddEventSound(gv_SlideSounds[1].FileName);
            soundStartFrame = FrameCount;
          }
          LeaveIfFailed();
          int16_t fillerFrames = 0;
          const bool advanceOnTime = transition->AdvanceOnTime() == ppt::msoTrue;
          if (!gv_UseZrbLogic && advanceOnTime) {
            // The filler frames make up the advance time less the streamed frames. For example, 12
            // frames per second for 5 seconds with 20 streamed frames gives 60 - 20 = 40.
            fillerFrames = vb::CInt(static_cast<double>(gv_SWFFrameRate) * transition->AdvanceTime() -
                                    streamedFrames);
          }
          WritePaddingFrames(slide, presentation, fillerFrames);
          LeaveIfFailed();
          // Taken after the padding, so the map record's end frame includes the filler frames.
          gv_SlideEndFrame = FrameCount;

          const std::string questionGuid = sl.Tags()->Item("QUESTION_GUID");
          WriteSwfMapData(slide, shapeTags, mapFile, n, questionGuid, slideHasSound, soundStartFrame);
          // The slide stops at its last frame unless it advances on time; with gv_UseZrbLogic it
          // always stops.
          if (gv_UseZrbLogic || !advanceOnTime) BufferFrameAction(swf::ActionStop());
        }

        // Also runs for hidden slides. This scale is the presentation's slide count, not
        // gv_SlideCount.
        if (!trailing()) status(SM_END_SLIDE, slideNumber, pres().Slides()->Count());
        YieldAndTest();
      }

      // ---- The movie, the package, the table of contents ------------------------------
      DebugBox(gv_DebugOn,
               "Successfully processed all slides.  Now preparing to close out main movie.");
      status(SM_BEGIN_WRITING_MOVIE, 0, 0);
      CloseOutMovie(presentation);
      LeaveIfFailed();
      status(SM_END_WRITING_MOVIE, 0, 0);
      status(SM_PERFORMING_FINAL_PROCESSES, 0, 0);

      // The main movie, closed out above, is packaged under the entry SWF.
      AddPackageEntry(gv_TempFolder + gv_ConversionFileName, "SWF");
      gv_TocFile.FileLine(gv_ConversionFileName, "SWF");
      if (gv_AudioType == AT_INDEPENDENT_AUDIO) {
        WriteIndependentAudioMovies(presentation, slide, shape);
        LeaveIfFailed();
      }
      // Closed before DropUnwrittenAudioMovieNames reads the file back and rewrites it, and before
      // it is packaged.
      mapFile->CloseFile();
      if (gv_AudioType == AT_INDEPENDENT_AUDIO) DropUnwrittenAudioMovieNames(gv_TempFolder + gv_MapFileName);
      AddPackageEntry(gv_TempFolder + gv_MapFileName, "TXT");
      gv_TocFile.FileLine(gv_MapFileName, "TXT");
      // Closed before its own package entry is added, so no line is written to it after this.
      gv_TocFile.Close();
      AddPackageEntry(gv_TempFolder + gv_TocFileName, "TOC");
      BuildPackageWhileSaving(gv_TempFolder + gv_PackageFileName, [&] { SaveWorkingCopy(presentation); });
      // Every file written in the background has been read by now; a failure among them that
      // no reader raised fails the conversion here.
      jobs::WaitForAll();
    } catch (const CancelFound&) {
      // Straight to the restore: nothing more is written or packaged.
      jobs::Discard();
    }

    // ---- Restore ------------------------------------------------------------------------
    DebugBox(gv_DebugOn, "Re-opening orig user presentation: " + UserPresentationPath());
    RestoreUserPresentation(application, presentation);
    // A cancel reaches this point after the restore. Raising here sends it to the catch, which
    // returns false and sends SM_CANCEL_GRACEFULLY.
    if (gv_CancelConversion) vb::Raise(EM_USER_CANCEL, "The conversion was cancelled.");
    result = true;
  } catch (const std::exception& failure) {
    // Anything else that went wrong is reported like an error of the driver's own.
    result = false;
    // Errors raised through vb::Raise keep their number and description. Any other std::exception
    // becomes EM_UNEXPECTED_ERROR with its what() text.
    const vb::ErrObject* error = dynamic_cast<const vb::ErrObject*>(&failure);
    const int32_t number = error ? error->Number : EM_UNEXPECTED_ERROR;
    const std::string description = error ? error->Description : std::string(failure.what());
    DebugBox(gv_DebugOn, "Entered error trap in Convert driver");
    jobs::Discard();
    // Only the working copy is saved: the user's own presentation is never written here.
    const bool reportedAlready = gv_ConversionAbend;
    SaveWorkingCopy(presentation);
    DebugBox(gv_DebugOn, "Error Trap in Engine.Converter_Convert : " + description + std::to_string(number));
    // Nothing is fired for EM_LEAVE_ROUTINE or for a failure already reported. A cancel sends
    // SM_CANCEL_GRACEFULLY; anything else sends SM_CONVERSION_ABEND.
    if (number != EM_LEAVE_ROUTINE && !reportedAlready) {
      Events.Fire([&](EngineEvents& e) { e.ErrorMsg(number, description); });
      status(number == EM_USER_CANCEL ? SM_CANCEL_GRACEFULLY : SM_CONVERSION_ABEND, 0, 0);
    }
  }

  // Exit: the frame-map file is closed whatever happened.
  if (mapFile) {
    // Also runs after a success that already closed the file. Any error here is swallowed, so it
    // cannot change the result.
    try {
      mapFile->CloseFile();
    } catch (...) {
    }
  }
  return result;
}

}  // namespace core
