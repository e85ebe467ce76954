// The frame-plan pre-pass: a dry run of the slide loop in a scratch movie that gives every
// visible slide the frame numbers the real movie will reach, before the real movie exists.
#include "engine/pipeline/FramePlan.h"

#include <memory>
#include <string>

#include "engine/content/Sound.h"
#include "engine/facade/Enums.h"
#include "engine/facade/FramePlanDump.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

std::vector<FramePlan> gv_FramePlan(1);
std::string gv_ConversionFileName;
std::string gv_ThumbnailFileName;
std::string gv_PackageFileName;
int16_t gv_PptMajorVersion = 0;
int16_t gv_VisibleSlideCount = 0;
int16_t gv_SlideCount = 0;
bool gv_PresentationHasAudio = false;
int32_t gv_SlideNumberOffset = 0;

UsersSlideNumbers::UsersSlideNumbers(const std::shared_ptr<ppt::Presentation>& presentation) {
  if (gv_SlideNumberOffset == 0 || !presentation) return;
  setup_ = presentation->PageSetup();
  first_ = setup_->FirstSlideNumber();
  setup_->SetFirstSlideNumber(first_ + gv_SlideNumberOffset);
}

UsersSlideNumbers::~UsersSlideNumbers() {
  if (!setup_) return;
  try {
    setup_->SetFirstSlideNumber(first_);
  } catch (const vb::ErrObject&) {  // the presentation is gone: nothing to put back
  }
}

void ResetFramePlanState() {
  gv_FramePlan.assign(1, FramePlan{});
  gv_ConversionFileName.clear();
  gv_ThumbnailFileName.clear();
  gv_PackageFileName.clear();
  gv_PptMajorVersion = 0;
  gv_VisibleSlideCount = 0;
  gv_SlideCount = 0;
  gv_PresentationHasAudio = false;
  gv_SlideNumberOffset = 0;
}

namespace {

// The movie library holds at most this many frames; a plan that reaches it stops.
constexpr int32_t kFrameLimit = 16000;
// Frames the plan counts for a slide's loading animation.
constexpr int32_t kLoaderFrames = 26;
// Seconds of a planned fly-in run.
constexpr float kFlySeconds = 0.6f;

const char* const kFrameLimitText =
    "This presentation will "
    "produce a Flash movie which exceeds the maximum movie frames allowed. "
    "Either presentation size or frame rate of Flash movie must be reduced. "
    "\r\n\r\n"
    "When you click <OK>, conversion will terminate.";

// The sound record of one queued slide sound, cut for the movie's frame rate.
swf::SoundRecord StreamRecord(const SlideSound& sound) { return ToSoundRecord(sound, gv_SWFFrameRate); }

// The sound queue and the counters the dry run used, back to their start values.
void EmptySoundQueues() {
  gv_SlideSoundIndex = 0;
  gv_SlideSounds.assign(1, SlideSound{});
  gv_StreamStops.assign(1, StreamStop{});
}

}  // namespace

bool Converter::BuildFramePlan(std::shared_ptr<ppt::Presentation>& presentation,
                               std::shared_ptr<ppt::Slide>& slideVar,
                               std::shared_ptr<ppt::Shape>& shapeVar) {
  // The scratch movie is released on every way out: MovieHandle is 0 again, so nothing later
  // mistakes it for the real movie.
  auto releaseScratchMovie = [this] {
    if (MovieHandle != 0) {
      try {
        swf::DeleteMovie(MovieHandle);
      } catch (const vb::ErrObject&) {
        // Already gone: nothing to release.
      }
      MovieHandle = 0;
    }
    EmptySoundQueues();
    gv_CurrentSlideNumber = 0;
    FrameCount = 0;
  };

  try {
    EmptySoundQueues();
    gv_FramePlan.assign(1, FramePlan{});
    gv_CurrentSlideNumber = 0;
    FrameCount = 0;
    gv_PresentationHasAudio = false;
    gv_SlideNumberOffset = 0;

    // Frames are ended in a scratch movie through the real movie's frame counter; its first
    // frame is not counted.
    StartNewMovie();
    swf::NewFrame(MovieHandle);
    if (gv_UseZrbLogic) AddFrame("", 0, nullptr);

    if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "No presentation is set.");
    gv_VisibleSlideCount = 0;
    gv_SlideCount = static_cast<int16_t>(vb::CInt(presentation->Slides()->Count()));

    if (gv_ProcOpt_TrailingProfessionalSlide) {
      AddEndOfShowSlide(presentation, slideVar, shapeVar);
      // A failure there has been reported, and that report ends the conversion.
      if (gv_ConversionAbend) {
        releaseScratchMovie();
        return false;
      }
    }

    auto slides = presentation->Slides();
    const int32_t slideCount = slides->Count();
    bool renumber = false;
    for (int32_t i = 1; i <= slideCount; ++i) {
      std::shared_ptr<ppt::Slide> slide = slides->Item(i);
      auto transition = slide->SlideShowTransition();
      if (transition->Hidden() != ppt::msoFalse) continue;

      gv_VisibleSlideCount = static_cast<int16_t>(vb::CInt(gv_VisibleSlideCount + 1));
      if (slide->SlideNumber() != i) renumber = true;

      // The loader: its "LS" frame, then the loading animation, counted without frames.
      AddFrame("", 0, nullptr);
      gv_CurrentSlideNumber = static_cast<int16_t>(vb::CInt(gv_CurrentSlideNumber + 1));
      gv_FramePlan.emplace_back();
      // The entry is found again by its index: the calls below may grow the plan's vector.
      const size_t entry = gv_FramePlan.size() - 1;
      gv_FramePlan[entry].Slide = gv_CurrentSlideNumber;
      gv_FramePlan[entry].LogicalBegin = FrameCount;
      gv_FramePlan[entry].BeginLoadingAnim = FrameCount;
      FrameCount += kLoaderFrames;
      gv_FramePlan[entry].EndLoadingAnim = FrameCount;

      // The content: its "PS" frame, then the first fly-in and the first streamed sound in
      // the order of the shapes.
      AddFrame("", 0, nullptr);
      gv_FramePlan[entry].BeginPayload = FrameCount;

      int32_t streamFrames = 0;
      bool streamPlanned = false;
      auto shapes = slide->Shapes();
      const int32_t shapeCount = shapes->Count();
      for (int32_t j = 1; j <= shapeCount; ++j) {
        std::shared_ptr<ppt::Shape> shape = shapes->Item(j);

        if (gv_FramePlan[entry].Anim.size() < 2 && shape->AnimationSettings()->Animate()) {
          double width = 0;
          double height = 0;
          int32_t entryEffect = 0;
          const bool flies = PrepareFlyEffect(shape, width, height, entryEffect);
          if (gv_ConversionAbend) {
            releaseScratchMovie();
            return false;
          }
          if (flies) {
            FramePlanAnim anim;
            anim.Begin = FrameCount;
            FrameCount += vb::CLng(gv_FlyFrames);
            anim.End = FrameCount;
            anim.Seconds = kFlySeconds;
            gv_FramePlan[entry].Anim.push_back(anim);
          }
        }

        if (gv_AudioStructureType == 1 && !streamPlanned && shape->Type() == ppt::msoMedia) {
          bool found = false;
          ConvertSoundShape(shape, found, true);
          if (gv_ConversionAbend) {
            releaseScratchMovie();
            return false;
          }
          if (!found) continue;
          gv_PresentationHasAudio = true;
          // The last queued sound; a sound that plays on across slides is not queued, and the
          // queue's empty element 0 or an earlier slide's sound stands for it.
          if (gv_SlideSoundIndex < 0 ||
              static_cast<size_t>(gv_SlideSoundIndex) >= gv_SlideSounds.size()) {
            vb::Raise(vb::kSubscriptOutOfRange,
                      "The slide-sound queue has no entry " + std::to_string(gv_SlideSoundIndex) + ".");
          }
          const SlideSound queued = gv_SlideSounds[static_cast<size_t>(gv_SlideSoundIndex)];
          FramePlanAudio audio;
          audio.FileName = queued.FileName;
          audio.Begin = FrameCount;

          // A sound that plays on across slides takes no frames of its own.
          auto play = shape->AnimationSettings()->PlaySettings();
          if (!play->PauseAnimation() && play->StopAfterSlides() > 1) {
            gv_FramePlan[entry].Audio.push_back(audio);
            continue;
          }

          // Any other sound is streamed into the scratch movie: the library says how many
          // frames it takes. A sound the library can't open takes none. Once the plan is past
          // the frame limit, the rest of the sound is not measured: the plan stops anyway.
          swf::NewFrame(MovieHandle);
          const int32_t stream = swf::AddMP3SoundStreamHeader(MovieHandle, StreamRecord(queued));
          if (stream != 0) {
            while (FrameCount + streamFrames < kFrameLimit &&
                   swf::AddMP3SoundStreamBlock(MovieHandle, stream) != 0) {
              swf::NewFrame(MovieHandle);
              streamFrames += 1;
            }
          }
          FrameCount += streamFrames;
          audio.End = FrameCount;
          gv_FramePlan[entry].Audio.push_back(audio);
          streamPlanned = true;
        }
      }

      // Auto-advance filler frames: what the slide's time asks beyond its streamed sound.
      if (!gv_UseZrbLogic && transition->AdvanceOnTime() != ppt::msoFalse) {
        const float advance = transition->AdvanceTime();
        const int32_t filler =
            vb::CLng(static_cast<float>(gv_SWFFrameRate) * advance - static_cast<float>(streamFrames));
        if (filler >= 1) {
          gv_FramePlan[entry].BeginAutoRun = FrameCount;
          gv_FramePlan[entry].AutoRunSeconds = vb::CLng(advance);
          FrameCount += filler;
          gv_FramePlan[entry].EndAutoRun = FrameCount;
        }
      }

      gv_FramePlan[entry].EndPayload = FrameCount;
      gv_FramePlan[entry].LogicalEnd = FrameCount;

      if (FrameCount >= kFrameLimit) {
        Events.Fire([](EngineEvents& e) { e.ErrorMsg(EM_FRAME_LIMIT_EXCEEDED, kFrameLimitText); });
        Events.Fire([](EngineEvents& e) { e.StatusMsg(SM_CANCEL_GRACEFULLY, 0, 0); });
        releaseScratchMovie();
        return false;
      }
    }

    if (gv_PrintSwfMap) DumpFramePlan();
    if (renumber) {
      const std::shared_ptr<ppt::PageSetup> pageSetup = presentation->PageSetup();
      gv_SlideNumberOffset = pageSetup->FirstSlideNumber() - 1;
      pageSetup->SetFirstSlideNumber(1);
    }

    releaseScratchMovie();
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  releaseScratchMovie();
  return false;
}

}  // namespace core
