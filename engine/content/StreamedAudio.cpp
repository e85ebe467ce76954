// Streamed and independent audio: continuous sounds streamed into sprites of their own, a
// slide's sound streamed into frames of the main movie, and the small audio movies of each
// slide that the upload package carries beside the main movie.
#include <cstdint>
#include <memory>
#include <string>

#include "common/FileIO.h"
#include "engine/content/Sound.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {
namespace {

// The frame rate of the independent audio movies.
constexpr int16_t kAudioMovieFrameRate = 3;

// The frame rate that streams are cut for: that of the movie being written. 0 means the main
// movie's, gv_SWFFrameRate; the independent audio movies set their own while they are built.
int32_t streamFrameRate = 0;

class StreamFrameRateScope {
 public:
  explicit StreamFrameRateScope(int32_t rate) { streamFrameRate = rate; }
  ~StreamFrameRateScope() { streamFrameRate = 0; }
  StreamFrameRateScope(const StreamFrameRateScope&) = delete;
  StreamFrameRateScope& operator=(const StreamFrameRateScope&) = delete;
};

swf::SoundRecord StreamRecord(const std::string& path) {
  const int32_t rate = streamFrameRate > 0 ? streamFrameRate : gv_SWFFrameRate;
  return ToSoundRecord(SoundWithSettings(path, rate), rate);
}

void Notice(Converter& converter, const std::string& text) {
  converter.Events.Fire([&](EngineEvents& e) { e.InfoMsg(IM_INVALID_AUDIO_FILE, vb::Variant(text)); });
}

std::string LoaderLabel(int32_t ordinal) { return "S" + std::to_string(ordinal) + "LS"; }

}  // namespace

bool Converter::AddSoundStreamSprite(const std::string& path, std::shared_ptr<ppt::Shape>& shape) {
  if (!shape) vb::Raise(vb::kObjectVariableNotSet, "There is no sound shape to stream.");
  const int32_t sprite = swf::CreateSprite();
  const int32_t stream = swf::AddMP3SoundStreamHeader(sprite, StreamRecord(path));
  if (stream == 0) {
    const std::shared_ptr<ppt::Slide> slide = shape->ParentSlide();
    Notice(*this, std::string("Invalid Audio format, unsuccessful attempt to stream ") +
                      "continuous audio audio found on slide " +
                      (slide ? std::to_string(slide->SlideNumber()) : std::string("?")));
    vb::Raise(EM_LEAVE_ROUTINE);
  }
  while (swf::AddMP3SoundStreamBlock(sprite, stream) != 0) swf::NewFrame(sprite);

  // The stream band is never cleared during a conversion: a full band refuses the stream.
  const int32_t depth = NextDepth(DepthBand::StreamSound);
  StreamStop stop;
  stop.StartSlide = gv_CurrentSlideNumber;
  stop.EndSlide = static_cast<int16_t>(
      vb::CInt(gv_CurrentSlideNumber + shape->AnimationSettings()->PlaySettings()->StopAfterSlides()));
  stop.Depth = depth;
  stop.Done = 0;
  if (gv_StreamStops.empty()) gv_StreamStops.resize(1);
  gv_StreamStops.push_back(stop);

  const int32_t character = swf::AddSprite(MovieHandle, sprite);
  swf::PlaceObject(MovieHandle, character, depth, 0, 0, 0, 0, "", 0);
  return true;
}

bool Converter::NextStreamToRemove(int32_t& depth) {
  for (size_t i = 1; i < gv_StreamStops.size(); ++i) {
    StreamStop& stop = gv_StreamStops[i];
    if (stop.EndSlide == gv_CurrentSlideNumber && stop.StartSlide < gv_CurrentSlideNumber &&
        stop.Done == 0) {
      stop.Done = -1;
      depth = stop.Depth;
      return true;
    }
  }
  return false;
}

bool Converter::WriteStreamedAudioFrames(std::shared_ptr<ppt::Presentation>& presentation,
                                         int32_t& startFrame, int16_t& framesWritten,
                                         std::shared_ptr<ppt::Slide>& slide) {
  framesWritten = 0;
  try {
    if (gv_SlideSounds.size() <= 1) return false;
    const int32_t n = gv_CurrentSlideNumber;
    const bool last = n == gv_VisibleSlideCount;
    if (gv_DebugOn_Sld) win::MsgBox("Entering Streamed Audio function on slide " + std::to_string(n));
    const int16_t flag = gv_ShowFrameCount ? int16_t{-1} : int16_t{0};
    const std::shared_ptr<ppt::Presentation> measured = gv_ShowFrameCount ? presentation : nullptr;
    auto frame = [&] {
      AddFrame("", flag, measured);
      framesWritten = static_cast<int16_t>(framesWritten + 1);
    };
    // The navigation of the frames that follow: both bands cleared and built again. A part
    // that fails has reported it, and the frames end here.
    auto navigation = [&](const NavAction& left, const NavAction& right) {
      if (!ClearScreenNavBand() || !ClearArrowNavBand()) vb::Raise(EM_LEAVE_ROUTINE);
      if (gv_UseZrbLogic) return;
      gv_ScreenNavLeft.Kind = gv_ArrowNavLeft.Kind = left.Kind;
      gv_ScreenNavRight.Kind = gv_ArrowNavRight.Kind = right.Kind;
      if (left.Kind == NA_GOTO_FRAME) gv_ScreenNavLeft.Frame = gv_ArrowNavLeft.Frame = left.Frame;
      if (left.Kind == NA_GOTO_LABEL) gv_ScreenNavLeft.Label = gv_ArrowNavLeft.Label = left.Label;
      if (right.Kind == NA_GOTO_LABEL) gv_ScreenNavRight.Label = gv_ArrowNavRight.Label = right.Label;
      AddScreenNavigation(gv_ScreenNavLeft, gv_ScreenNavRight);
      if (gv_IncludeNavButtons &&
          !AddArrowNavigation(gv_ArrowNavLeft, gv_ArrowNavRight, ArrowModeOf(n, gv_VisibleSlideCount), presentation)) {
        vb::Raise(EM_LEAVE_ROUTINE);
      }
    };

    // The first frame: back to this slide's loader, on to play; the later ones: back to the
    // previous slide's start, on to the next slide's loader.
    navigation(NavAction{NA_GOTO_LABEL, 0, LoaderLabel(n - 1)},
               last ? NavAction{NA_NONE, 0, {}} : NavAction{NA_PLAY, 0, {}});
    frame();
    navigation(NavAction{NA_GOTO_FRAME, gv_PrevSlideStartFrame, {}},
               last ? NavAction{NA_NONE, 0, {}} : NavAction{NA_GOTO_LABEL, 0, LoaderLabel(n + 1)});
    frame();
    BufferFrameAction(swf::ActionPlay());
    startFrame = FrameCount;
    frame();
    frame();

    gv_SlideSoundIndex = 1;
    const SlideSound& sound = gv_SlideSounds[1];
    const swf::SoundRecord record = ToSoundRecord(sound, gv_SWFFrameRate);
    const int32_t stream = swf::AddMP3SoundStreamHeader(MovieHandle, record);
    if (stream == 0) {
      std::string number = "?";
      if (slide) number = std::to_string(slide->SlideNumber());
      Notice(*this, "Invalid Audio format, unsuccessful attempt to stream audio found on slide " + number);
      return false;
    }
    while (swf::AddMP3SoundStreamBlock(MovieHandle, stream) != 0) frame();
    frame();
    frame();
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::WriteIndependentAudioMovies(std::shared_ptr<ppt::Presentation>& presentation,
                                            std::shared_ptr<ppt::Slide>& slide,
                                            std::shared_ptr<ppt::Shape>& shape) {
  // Releases the audio movie being built, once.
  auto dropMovie = [this] {
    const int32_t movie = MovieHandle;
    MovieHandle = 0;
    if (movie != 0) swf::DeleteMovie(movie);
  };
  try {
    if (!presentation) vb::Raise(vb::kObjectVariableNotSet, "There is no presentation.");
    const StreamFrameRateScope rate(kAudioMovieFrameRate);
    common::FileIO files;
    const std::shared_ptr<ppt::Slides> slides = presentation->Slides();
    int32_t k = 0;
    // The audio movies are named by the visible slide's ordinal, as the frame map names them;
    // a hidden slide has neither a frame-map record nor an ordinal, so it gets no movie.
    int32_t ordinal = 0;
    for (int32_t i = 1; i <= slides->Count(); ++i) {
      slide = slides->Item(i);
      if (slide->SlideShowTransition()->Hidden() != 0) continue;
      ordinal += 1;
      const std::shared_ptr<ppt::Shapes> shapes = slide->Shapes();
      for (int32_t j = 1; j <= shapes->Count(); ++j) {
        shape = shapes->Item(j);
        if (shape->Type() != ppt::msoMedia || shape->MediaType() != ppt::ppMediaTypeSound) continue;

        if (StartNewMovie() == 0) vb::Raise(EM_MOVIE_CREATION_FAILED, "Swf Movie Creation Failed");
        // A new movie: its display list starts empty.
        gv_EventSoundDepth = BandInfo(DepthBand::EventSound).Base;
        gv_StreamSoundDepth = BandInfo(DepthBand::StreamSound).Base;
        gv_SlideSounds.assign(1, SlideSound{});
        gv_SlideSoundIndex = 0;

        BufferFrameAction(swf::ActionStop());
        AddFrame("", 0, nullptr);
        bool found = false;
        bool usable = ConvertSoundShape(shape, found, false);
        // A sound for the slide's own frames becomes the movie's event sound.
        if (usable && gv_SlideSounds.size() > 1) usable = AddEventSound(gv_SlideSounds[1].FileName);
        if (!usable) {
          dropMovie();
          // A failure reported on the way (or a Cancel answer) ends the audio movies.
          if (ConversionMustStop()) return false;
          continue;
        }
        BufferFrameAction(swf::ActionStop());
        AddFrame("", 0, nullptr);
        BufferFrameAction(swf::ActionStopSounds());
        BufferFrameAction(-1);
        const std::string name = "Slide" + std::to_string(ordinal) + ".swf";
        const std::string path = gv_TempFolder + name;
        swf::WriteMovie(MovieHandle, path, StageWidth, StageHeight, kAudioMovieFrameRate);
        dropMovie();
        k += 1;
        const std::string entry = "AUDIO_SWF" + std::to_string(k);
        AddPackageEntry(path, entry);
        gv_WrittenAudioMovies.insert(ordinal);
        gv_TocFile.FileLine(name, entry);
        if (gv_DeleteWorkFiles) files.DeleteFile(path, true);
        break;  // one audio movie per slide
      }
    }
  } catch (const vb::ErrObject& error) {
    dropMovie();
    if (error.Number != EM_MOVIE_CREATION_FAILED) {
      throw vb::ErrObject(EM_UNEXPECTED_ERROR, std::to_string(error.Number) + error.Description);
    }
  }
  return false;
}

}  // namespace core
