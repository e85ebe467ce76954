// The frame plan, the navigation overlays and the loading animation, read back from the plans
// and movies they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Sound.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Enums.h"
#include "engine/facade/Settings.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SoundFixture.h"
#include "platform/swf/tests/SwfReader.h"
#include "tests/movie/MovieDir.h"

namespace {

using core::Converter;
using core::NavAction;
using facade_tests::Hex;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// The status texts of an abend and of a graceful cancel, compared with the last event of a failing
// call.
const std::string kAbend = StatusText(core::SM_CONVERSION_ABEND, 0, 0);
const std::string kCancelGracefully = StatusText(core::SM_CANCEL_GRACEFULLY, 0, 0);

// A movie read back: its characters by id and the tags of each frame.
struct Written {
  // Characters are kept by id so placements, which name only an id, can be resolved to shapes,
  // buttons, texts and fonts. frames holds each frame's tags as Frames splits them.
  std::map<uint16_t, swf::DefineShape> shapes;
  std::map<uint16_t, swf::DefineButton2> buttons;
  std::map<uint16_t, swf::test::ReadText> texts;
  std::map<uint16_t, swf::test::ReadFont2> fonts;
  std::vector<std::vector<swf::Tag>> frames;

  // The text placed at a depth in a frame: its left edge in points, its font's name and its
  // characters (by the font's glyph codes); an empty font name when no text is there.
  struct Text {
    int32_t x = 0;
    std::string font;
    std::string characters;
    bool operator==(const Text&) const = default;
  };
  // Returns the first text found among the placements at that depth. x is the text matrix's
  // translation in twips divided by 20, so 400 twips gives 20 points. Each record's font maps
  // glyph indices back to their character codes.
  Text TextPlaced(size_t frame, int32_t depth) const {
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(frames.at(frame))) {
      if (place.depth != depth) continue;
      auto text = texts.find(place.characterId.value_or(0));
      if (text == texts.end()) continue;
      Text out;
      out.x = text->second.matrix.translateX.Get() / 20;
      for (const auto& record : text->second.records) {
        const swf::test::ReadFont2& font = fonts.at(record.fontId.value_or(0));
        out.font = font.name;
        for (const auto& glyph : record.glyphs) {
          out.characters += static_cast<char>(font.glyphs.at(glyph.index).code);
        }
      }
      return out;
    }
    return {};
  }

  // Where each glyph of the text placed at a depth is drawn: its character and the bounds of
  // its outline on the stage, in twips.
  struct Drawn {
    char character = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  // Follows the SWF text-record rule that font, height and offsets carry over to later records
  // until a record changes them. Glyph outlines are in the 1024-unit em square, so height / 1024
  // scales them to twips, and the pen moves right by each glyph's advance. Bounds start at plus
  // and minus 1e9 so the first point sets all four.
  std::vector<Drawn> GlyphsDrawn(size_t frame, int32_t depth) const {
    std::vector<Drawn> out;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(frames.at(frame))) {
      if (place.depth != depth) continue;
      auto text = texts.find(place.characterId.value_or(0));
      if (text == texts.end()) continue;
      const swf::MatrixRecord& m = text->second.matrix;
      double penX = 0, penY = 0, height = 0;
      const swf::test::ReadFont2* font = nullptr;
      for (const auto& record : text->second.records) {
        if (record.fontId) font = &fonts.at(*record.fontId);
        if (record.height) height = *record.height;
        if (record.xOffset) penX = *record.xOffset;
        if (record.yOffset) penY = *record.yOffset;
        const double scale = height / 1024;
        for (const auto& entry : record.glyphs) {
          const swf::test::ReadGlyph& glyph = font->glyphs.at(entry.index);
          Drawn d{static_cast<char>(glyph.code), 1e9, 1e9, -1e9, -1e9};
          for (const auto& contour : glyph.points) {
            for (auto [x, y] : contour) {
              const double sx = m.translateX.Get() + penX + x * scale;
              const double sy = m.translateY.Get() + penY + y * scale;
              d = {d.character, std::min(d.left, sx), std::min(d.top, sy), std::max(d.right, sx),
                   std::max(d.bottom, sy)};
            }
          }
          out.push_back(d);
          penX += entry.advance;
        }
      }
    }
    return out;
  }

  // A button's hit rectangle in points (left, top, right, bottom) and its actions.
  struct Button {
    int32_t left, top, right, bottom;
    std::vector<std::string> actions;
    bool operator==(const Button&) const = default;
  };
  // Keyed by depth. The hit rectangle is the bounds of the shape named by the button's first
  // record, in points, and the actions are those of its first action condition.
  std::map<int32_t, Button> ButtonsPlaced(size_t frame) const {
    std::map<int32_t, Button> out;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(frames.at(frame))) {
      auto button = buttons.find(place.characterId.value_or(0));
      if (button == buttons.end()) continue;
      const swf::Rect& r = shapes.at(button->second.records.at(0).characterId).bounds;
      out[place.depth] = Button{r.xMin.Get() / 20, r.yMin.Get() / 20, r.xMax.Get() / 20,
                                r.yMax.Get() / 20,
                                swf::test::Describe(button->second.actions.at(0).actions)};
    }
    return out;
  }
  // The polygons placed in a frame: depth -> bounds in points (left, top, right, bottom) and
  // the fill's colour.
  struct Polygon {
    int32_t left, top, right, bottom;
    swf::Rgba color;
    bool operator==(const Polygon&) const = default;
  };
  // Takes every placed DefineShape, with its bounds in points and the colour of its first fill
  // style. Placements of buttons and texts are passed over because their ids aren't among the
  // shapes.
  std::map<int32_t, Polygon> PolygonsPlaced(size_t frame) const {
    std::map<int32_t, Polygon> out;
    for (const auto& place : swf::test::TagsOf<swf::PlaceObject2>(frames.at(frame))) {
      auto shape = shapes.find(place.characterId.value_or(0));
      if (shape == shapes.end()) continue;
      const swf::Rect& r = shape->second.bounds;
      out[place.depth] = Polygon{r.xMin.Get() / 20, r.yMin.Get() / 20, r.xMax.Get() / 20,
                                 r.yMax.Get() / 20, shape->second.fillStyles.at(0).color};
    }
    return out;
  }
  // Every action of a frame's DoAction tags, described, in order.
  std::vector<std::string> Actions(size_t frame) const {
    std::vector<std::string> out;
    for (const auto& tag : swf::test::TagsOf<swf::DoAction>(frames.at(frame))) {
      for (const auto& a : swf::test::Describe(tag.actions)) out.push_back(a);
    }
    return out;
  }
};

std::ostream& operator<<(std::ostream& out, const Written::Text& t) {
  return out << "{" << t.x << " \"" << t.font << "\" \"" << t.characters << "\"}";
}

// Resets state and fixes every setting the expected frame numbers depend on: 12 frames a second, a
// 7.2-frame fly-in, 20 twips a point, no extra first frame, no trailing slide, corner 0 and a 720
// by 540 stage.
class Plan : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::gv_SWFFrameRate = 12;
    core::gv_FlyFrames = 7.2f;
    core::gv_TwipsPerPoint = 20;
    core::gv_AddTextVersion = 3;
    core::gv_UseZrbLogic = false;
    core::gv_ProcOpt_TrailingProfessionalSlide = false;
    core::gv_NavAndSlideNumberPosition = 0;
    ppt::Application::ResetRunning();
    app = ppt::Application::Running();
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    converter->StageWidth = 720;
    converter->StageHeight = 540;
  }
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
    core::ResetPipelineState();
    ppt::Application::ResetRunning();
  }

  // The trailing-slide test finds slide set after this call, pointing at the last slide planned.
  bool BuildPlan() { return converter->BuildFramePlan(presentation, slide, shape); }

  void NewMovie() {
    // Each movie counts frames from 0. The assertion stops a test that gets no usable handle
    // before any frame is added.
    converter->MovieHandle = swf::CreateMovie(-1);
    converter->FrameCount = 0;
    ASSERT_GT(converter->MovieHandle, 0);
  }

  // Ends the frame being built and reads the movie back.
  Written ReadBack() {
    // The frame still being built is ended first so its tags reach the file. Text and font
    // definitions come back as raw tags and are decoded here into the maps the helpers read.
    converter->AddFrame("", 0, nullptr);
    const std::string path = facade_tests::ScratchFolder("plan") + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, converter->StageWidth, converter->StageHeight, 12);
    swf::test::ReadMovie movie = swf::test::ReadMovieFile(path);
    Written out;
    for (const swf::Tag& tag : movie.tags) {
      if (const auto* s = std::get_if<swf::DefineShape>(&tag)) out.shapes[s->id] = *s;
      if (const auto* b = std::get_if<swf::DefineButton2>(&tag)) out.buttons[b->id] = *b;
      if (const auto* raw = std::get_if<swf::RawTag>(&tag)) {
        if (raw->code == swf::TagCode::DefineText || raw->code == swf::TagCode::DefineText2) {
          swf::test::ReadText text = swf::test::DecodeText(tag);
          out.texts[text.id] = text;
        }
        if (raw->code == swf::TagCode::DefineFont2) {
          swf::test::ReadFont2 font = swf::test::DecodeFont2(tag);
          out.fonts[font.id] = font;
        }
      }
    }
    out.frames = swf::test::Frames(movie.tags);
    return out;
  }

  std::shared_ptr<ppt::Application> app;
  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::shared_ptr<ppt::Presentation> presentation;
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> shape;
};

// ---- Frame plan ---------------------------------------------------------------------------

// The numbers of one plan entry that these tests look at.
struct Entry {
  int32_t slide, logicalBegin, endLoadingAnim, beginPayload, logicalEnd;
  int32_t autoRunSeconds = 0, beginAutoRun = 0, endAutoRun = 0;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.slide << " " << e.logicalBegin << " " << e.endLoadingAnim << " "
             << e.beginPayload << " " << e.logicalEnd << " auto " << e.autoRunSeconds << " "
             << e.beginAutoRun << " " << e.endAutoRun << "}";
}

// Element 0 of the plan is skipped as a placeholder. Every entry is also checked to begin its
// loader at its logical begin and end its payload at its logical end, so only the remaining
// numbers are compared.
std::vector<Entry> PlannedEntries() {
  std::vector<Entry> out;
  for (size_t i = 1; i < core::gv_FramePlan.size(); ++i) {
    const core::FramePlan& p = core::gv_FramePlan[i];
    EXPECT_EQ(p.BeginLoadingAnim, p.LogicalBegin);
    EXPECT_EQ(p.EndPayload, p.LogicalEnd);
    out.push_back({p.Slide, p.LogicalBegin, p.EndLoadingAnim, p.BeginPayload, p.LogicalEnd,
                   p.AutoRunSeconds, p.BeginAutoRun, p.EndAutoRun});
  }
  return out;
}

TEST_F(Plan, EveryVisibleSlidePlansItsLoaderContentAndFillerFrames) {
  struct Case {
    const char* name;
    std::vector<std::pair<bool, float>> slides;  // hidden, auto-advance seconds (0: none)
    bool zrb;
    std::vector<Entry> expected;
  };
  // Each visible slide takes a loader from frame 1 to 27 and its content at 28, so a plain slide
  // ends at 28 and the next begins at 29; the extra first frame shifts everything by one. With
  // auto-advance the filler follows the payload, 28 + 24 = 52. The second slide's 30 frames run
  // from 80 to 110 while its seconds read 2. With the extra first frame no auto-run frames are
  // planned at all.
  const Case cases[] = {
      {"two plain slides", {{false, 0}, {false, 0}}, false, {{1, 1, 27, 28, 28}, {2, 29, 55, 56, 56}}},
      {"the extra first frame", {{false, 0}, {false, 0}}, true, {{1, 2, 28, 29, 29}, {2, 30, 56, 57, 57}}},
      {"a hidden slide in the middle", {{false, 0}, {true, 0}, {false, 0}}, false,
       {{1, 1, 27, 28, 28}, {2, 29, 55, 56, 56}}},
      {"all hidden", {{true, 0}, {true, 2}}, false, {}},
      // 2 s at 12 frames a second: 24 filler frames; 2.5 s rounds to 2 s, 30 frames.
      {"auto-advance", {{false, 2}, {false, 2.5f}}, false,
       {{1, 1, 27, 28, 52, 2, 28, 52}, {2, 53, 79, 80, 110, 2, 80, 110}}},
      {"auto-advance with the extra first frame", {{false, 2}}, true, {{1, 2, 28, 29, 29}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    core::ResetPipelineState();
    core::gv_UseZrbLogic = k.zrb;
    core::gv_PresentationHasAudio = true;  // left from an earlier conversion
    ppt::DeckBuilder deck(app);
    for (const auto& [hidden, seconds] : k.slides) {
      deck.Slide().TextBox("text").Hidden(hidden);
      if (seconds > 0) deck.AdvanceAfter(seconds);
    }
    presentation = deck.Build();

    ASSERT_TRUE(BuildPlan());
    EXPECT_EQ(PlannedEntries(), k.expected);
    EXPECT_EQ(core::gv_VisibleSlideCount, static_cast<int16_t>(k.expected.size()));
    EXPECT_EQ(core::gv_SlideCount, static_cast<int16_t>(k.slides.size()));
    // The flag is cleared because none of these decks has a sound to plan.
    EXPECT_FALSE(core::gv_PresentationHasAudio);
    // The dry run leaves nothing behind: no movie, no counts, empty sound queues.
    EXPECT_EQ(converter->MovieHandle, 0);
    EXPECT_EQ(converter->FrameCount, 0);
    EXPECT_EQ(core::gv_CurrentSlideNumber, 0);
    // Size 1 means only the placeholder element is left.
    EXPECT_EQ(core::gv_SlideSounds.size(), 1u);
    EXPECT_EQ(core::gv_StreamStops.size(), 1u);
    EXPECT_TRUE(client->events.empty());
  }
}

TEST_F(Plan, TheTrailingSlideIsPlannedLikeAnyOtherAndSlidesAreNumberedFromOne) {
  // The trailing option adds a third slide to the two-slide deck, which the slide count (the
  // user's slides) leaves out.
  core::gv_ProcOpt_TrailingProfessionalSlide = true;
  presentation = ppt::DeckBuilder(app).FirstSlideNumber(5).Slide().Title("One").Slide().Build();
  ASSERT_TRUE(BuildPlan());
  EXPECT_EQ(presentation->Slides()->Count(), 3);
  EXPECT_EQ(core::gv_VisibleSlideCount, 3);
  EXPECT_EQ(core::gv_SlideCount, 2);
  // Slides one and two take frames 1 to 56, so the trailing slide begins at 57 and has its payload
  // at 84.
  EXPECT_EQ(PlannedEntries().back(), (Entry{3, 57, 83, 84, 84}));
  // The slides' numbers differed from their places: they count from 1 now.
  EXPECT_EQ(presentation->PageSetup()->FirstSlideNumber(), 1);
  // The slide reference is left on the trailing slide, the third in the deck.
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->SlideIndex(), 3);

  // Hidden slides take no part in the numbering test.
  core::gv_ProcOpt_TrailingProfessionalSlide = false;
  presentation = ppt::DeckBuilder(app).FirstSlideNumber(5).Slide().Hidden().Build();
  ASSERT_TRUE(BuildPlan());
  EXPECT_EQ(PlannedEntries(), std::vector<Entry>{});
  // With no visible slide the first slide number stays at 5.
  EXPECT_EQ(presentation->PageSetup()->FirstSlideNumber(), 5);
}

TEST_F(Plan, AMovieThatWouldReachTheFrameLimitStopsThePlanWithOneReport) {
  // At one frame a second a slide of n seconds plans 28 + n frames.
  core::gv_SWFFrameRate = 1;
  // A single slide of 15971 seconds ends at 28 + 15971 = 15999, still within the limit, and
  // nothing is reported.
  presentation = ppt::DeckBuilder(app).Slide().AdvanceAfter(15971).Build();
  ASSERT_TRUE(BuildPlan());
  EXPECT_EQ(PlannedEntries().back().logicalEnd, 15999);
  EXPECT_TRUE(client->events.empty());

  // The first slide takes 1 to 28, and the second has its payload at 56. Adding 15944 frames
  // reaches 16000, which fails with the limit error followed by a graceful cancel instead of an
  // abend.
  presentation = ppt::DeckBuilder(app).Slide().Slide().AdvanceAfter(15972 - 28).Build();
  EXPECT_FALSE(BuildPlan());
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error " + Hex(core::EM_FRAME_LIMIT_EXCEEDED) +
                                        " This presentation will produce a Flash movie which exceeds",
                                    0),
            0u)
      << client->events[0];
  EXPECT_NE(client->events[0].find("reduced. \r\n\r\nWhen you click <OK>, conversion will terminate."),
            std::string::npos);
  EXPECT_EQ(client->events[1], kCancelGracefully);
  EXPECT_FALSE(core::gv_ConversionAbend);
  EXPECT_EQ(converter->MovieHandle, 0);

  // Any other failure is reported as the step's failure.
  client->events.clear();
  // A null presentation raises "object variable not set", which is reported with the abend status.
  presentation.reset();
  EXPECT_FALSE(BuildPlan());
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error " + Hex(vb::kObjectVariableNotSet), 0), 0u);
  EXPECT_EQ(client->events[1], kAbend);
  EXPECT_EQ(converter->MovieHandle, 0);
}

TEST_F(Plan, TheFirstAnimatedShapeOfASlidePlansItsFlyIn) {
  // At 12 frames a second a fly-in takes 7.2 frames, planned as 7, once per slide.
  presentation = ppt::DeckBuilder(app)
                     .Slide().TextBox("static").TextBox("one").Animate().TextBox("two").Animate()
                     .Slide().TextBox("still")
                     .Build();
  ASSERT_TRUE(BuildPlan());
  // On slide one the payload at 28 plus 7 fly-in frames ends at 35, so slide two begins at 36. The
  // second animated shape adds nothing.
  EXPECT_EQ(PlannedEntries(), (std::vector<Entry>{{1, 1, 27, 28, 35}, {2, 36, 62, 63, 63}}));
  // Anim holds a placeholder at 0 and then the one fly-in, whose 0.6 seconds is 7.2 frames at 12 a
  // second.
  const auto& anim = core::gv_FramePlan[1].Anim;
  ASSERT_EQ(anim.size(), 2u);
  EXPECT_EQ(anim[1].Begin, 28);
  EXPECT_EQ(anim[1].End, 35);
  EXPECT_FLOAT_EQ(anim[1].Seconds, 0.6f);
  // Slide two has no animated shape, so only the placeholder remains.
  EXPECT_EQ(core::gv_FramePlan[2].Anim.size(), 1u);
}

TEST_F(Plan, TheFirstStreamedSoundOfASlideIsMeasuredInTheScratchMovie) {
  // Structure type 1 streams the sounds into the slides' frames. These MP3 settings match the
  // record framesOf builds, so its counts agree with what the plan measures.
  core::gv_AudioStructureType = 1;
  core::gv_Mp3SampleRate = 2;
  core::gv_AudioBitRate = 16;
  core::gv_MP3StereoMode = 1;
  const std::vector<uint8_t> shortWav = swf::test::SineWav(22050, 1, 16, 0.5);
  const std::vector<uint8_t> longWav = swf::test::SineWav(22050, 1, 16, 3);
  // The frames a sound takes, as the library streams it on its own.
  auto framesOf = [](const std::vector<uint8_t>& wav) {
    const std::string path = facade_tests::ScratchFolder("plan-sound") + "tone.wav";
    swf::test::WriteBytesTo(path, wav);
    swf::SoundRecord record;
    record.FileName = path;
    record.FrameRate = 12;
    record.StereoMode = 1;
    record.SampleRate = 2;
    record.BitRate = 16;
    record.HighQuality = 0;
    const int32_t movie = swf::CreateMovie(-1);
    const int32_t stream = swf::AddMP3SoundStreamHeader(movie, record);
    int32_t frames = 0;
    while (swf::AddMP3SoundStreamBlock(movie, stream) != 0) ++frames;
    swf::DeleteMovie(movie);
    return frames;
  };
  const int32_t shortFrames = framesOf(shortWav);
  const int32_t longFrames = framesOf(longWav);
  // The half-second tone must take fewer than the 24 frames of 2 seconds, and the 3-second tone
  // more, for the cases below to hold.
  ASSERT_GT(shortFrames, 3);
  ASSERT_LT(shortFrames, 24);
  ASSERT_GT(longFrames, 24);

  presentation = ppt::DeckBuilder(app)
                     // A sound that plays on gets no frames; the next one is streamed and ends
                     // the search; 2 s of auto-advance fill what the stream leaves.
                     .Slide().AdvanceAfter(2)
                     .Sound(shortWav, "").PlayOnEntry(3, false)
                     .Sound(shortWav, "").PlayOnEntry()
                     .Sound(longWav, "").PlayOnEntry()
                     // No shapes: its filler frames owe nothing to the sound before.
                     .Slide().AdvanceAfter(1)
                     // A stream longer than the slide's time leaves no filler frames.
                     .Slide().AdvanceAfter(2).Sound(longWav, "").PlayOnEntry()
                     .Build();
  ASSERT_TRUE(BuildPlan());
  EXPECT_TRUE(core::gv_PresentationHasAudio);
  // A sound that starts by itself is an animated shape too: its slide plans a fly-in first.
  const int32_t fly = 7;
  // On slide one the payload at 28 plus the 7-frame fly-in gives 35, and 24 filler frames end at
  // 59, with the auto-run starting where the short stream ends. Slide two begins at 60, has its
  // payload at 87 and 12 frames for 1 second to 99. Slide three's stream runs past its 2 seconds,
  // so its auto-run fields stay 0.
  const std::vector<Entry> expected = {
      {1, 1, 27, 28, 28 + fly + 24, 2, 28 + fly + shortFrames, 28 + fly + 24},
      {2, 60, 86, 87, 99, 1, 87, 99},
      {3, 100, 126, 127, 127 + fly + longFrames},
  };
  EXPECT_EQ(PlannedEntries(), expected);
  const auto& audio = core::gv_FramePlan[1].Audio;
  // The three entries are the placeholder, the sound that plays on with End 0, and the streamed
  // sound. The third sound of the slide is not planned.
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[1].Begin, 28 + fly);
  EXPECT_EQ(audio[1].End, 0);
  EXPECT_EQ(audio[2].Begin, 28 + fly);
  EXPECT_EQ(audio[2].End, 28 + fly + shortFrames);
  // The streamed sound is written to a file under the temp folder for measuring.
  EXPECT_EQ(audio[2].FileName.rfind(core::gv_TempFolder, 0), 0u) << audio[2].FileName;
  ASSERT_EQ(core::gv_FramePlan[3].Audio.size(), 2u);
  EXPECT_EQ(core::gv_FramePlan[3].Audio[1].End, 127 + fly + longFrames);
  // The sound queues are back to the placeholder alone once the scratch movie has been measured.
  EXPECT_EQ(core::gv_SlideSounds.size(), 1u);
  EXPECT_EQ(core::gv_SlideSoundIndex, 0);

  // Sounds are planned only when they are streamed into the slides' frames.
  core::gv_AudioStructureType = 2;
  ASSERT_TRUE(BuildPlan());
  EXPECT_FALSE(core::gv_PresentationHasAudio);
  EXPECT_EQ(core::gv_FramePlan[1].Audio.size(), 1u);
  EXPECT_EQ(PlannedEntries().back(), (Entry{3, 100, 126, 127, 158, 2, 134, 158}));
  EXPECT_TRUE(client->events.empty()) << client->events.front();
}

// ---- Navigation overlays ------------------------------------------------------------------

NavAction Goto(int32_t frame) { return {core::NA_GOTO_FRAME, frame, ""}; }
// GotoLabel carries only a label and Kind only a kind; the frame is 0 in both.
NavAction GotoLabel(const std::string& label) { return {core::NA_GOTO_LABEL, 0, label}; }
NavAction Kind(int32_t kind) { return {kind, 0, ""}; }

TEST_F(Plan, ArrowButtonsStandOverTheGlyphsOfTheirCorner) {
  using Button = Written::Button;
  struct Case {
    int16_t corner;
    int32_t mode;
    NavAction left, right;
    int32_t glyphX;
    std::string glyphs;  // the symbol font's "3" points left, "4" right
    std::map<int32_t, Button> expected;  // by depth; the glyph takes 7191
  };
  // Mode 0 draws only the right glyph yet places both buttons, mode 1 places only the left arrow's
  // button and glyph, and mode 2 draws both. Bottom corners put the buttons at 470 to 512 and top
  // corners at 28 to 70. NA_NONE, -1 and 9 place no button.
  const Case cases[] = {
      {0, 0, Goto(28), GotoLabel("S2LS"), 676, "4",
       {{7192, {655, 470, 667, 512, {"GotoFrame 28"}}}, {7193, {680, 470, 692, 512, {"GotoLabel S2LS"}}}}},
      {0, 1, Goto(40), Kind(core::NA_NONE), 650, "3", {{7192, {655, 470, 667, 512, {"GotoFrame 40"}}}}},
      {1, 2, Kind(core::NA_PREV_FRAME), Kind(core::NA_NEXT_FRAME), 20, "34",
       {{7192, {24, 470, 37, 512, {"PrevFrame"}}}, {7193, {54, 470, 66, 512, {"NextFrame"}}}}},
      {2, 2, Kind(core::NA_PLAY), Kind(core::NA_STOP), 20, "34",
       {{7192, {24, 28, 37, 70, {"Play"}}}, {7193, {54, 28, 66, 70, {"Stop"}}}}},
      {3, 2, Kind(core::NA_NONE), Kind(9), 650, "34", {}},
      {3, 0, Kind(-1), Goto(3), 676, "4", {{7192, {680, 28, 692, 70, {"GotoFrame 3"}}}}},
      // A corner nobody knows (a hand-edited setting): no glyphs and zero rectangles.
      {7, 2, Goto(1), Goto(2), 0, "",
       {{7192, {0, 0, 0, 0, {"GotoFrame 1"}}}, {7193, {0, 0, 0, 0, {"GotoFrame 2"}}}}},
  };
  presentation = ppt::DeckBuilder(app).Slide().Build();
  for (const Case& k : cases) {
    SCOPED_TRACE("corner " + std::to_string(k.corner) + " mode " + std::to_string(k.mode));
    core::ResetPipelineState();
    core::gv_CurrentSlideNumber = 1;
    core::gv_NavAndSlideNumberPosition = k.corner;
    NewMovie();
    ASSERT_TRUE(converter->AddArrowNavigation(k.left, k.right, k.mode, presentation));
    // The depth counter ends one past the last button, for example 7194 after two buttons.
    EXPECT_EQ(core::gv_ArrowNavDepth, 7192 + static_cast<int32_t>(k.expected.size()));
    const Written movie = ReadBack();
    EXPECT_EQ(movie.ButtonsPlaced(0), k.expected);
    const Written::Text glyph = movie.TextPlaced(0, 7191);
    EXPECT_EQ(glyph.characters, k.glyphs);
    if (!k.glyphs.empty()) {
      EXPECT_EQ(glyph.x, k.glyphX);
      EXPECT_EQ(glyph.font, "Webdings");
    }
    // Each case deletes its movie so the next NewMovie starts clean.
    swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
  }
  EXPECT_TRUE(client->events.empty());
}

// Every point of a drawn arrow is a point of its own button, in every corner and mode, and the
// right arrow is drawn at the same place alone (first slide) and after the left one.
TEST_F(Plan, EachArrowIsDrawnInsideItsButtonAndTheRightOneStaysPut) {
  presentation = ppt::DeckBuilder(app).Slide().Build();
  // Every corner from 0 to 3 is tried with every mode from 0 to 2.
  for (int16_t corner = 0; corner <= 3; ++corner) {
    std::vector<Written::Drawn> rightArrows;
    for (int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE("corner " + std::to_string(corner) + " mode " + std::to_string(mode));
      core::ResetPipelineState();
      core::gv_CurrentSlideNumber = 1;
      core::gv_NavAndSlideNumberPosition = corner;
      NewMovie();
      ASSERT_TRUE(converter->AddArrowNavigation(Goto(1), Goto(2), mode, presentation));
      const Written movie = ReadBack();
      const std::map<int32_t, Written::Button> buttons = movie.ButtonsPlaced(0);
      const std::vector<Written::Drawn> glyphs = movie.GlyphsDrawn(0, 7191);
      ASSERT_EQ(glyphs.size(), mode == 2 ? 2u : 1u);
      for (const Written::Drawn& g : glyphs) {
        SCOPED_TRACE(std::string("glyph ") + g.character);
        // The left arrow "3" belongs to the button at 7192 and the right arrow "4" to 7193. Button
        // rectangles are in points, so they are multiplied by 20 to compare with twips.
        const Written::Button& b = buttons.at(g.character == '3' ? 7192 : 7193);
        EXPECT_GE(g.left, b.left * 20);
        EXPECT_LE(g.right, b.right * 20);
        EXPECT_GE(g.top, b.top * 20);
        EXPECT_LE(g.bottom, b.bottom * 20);
        if (g.character == '4') rightArrows.push_back(g);
      }
      swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
    }
    ASSERT_EQ(rightArrows.size(), 2u);  // modes 0 and 2
    EXPECT_DOUBLE_EQ(rightArrows[0].left, rightArrows[1].left) << "corner " << corner;
    EXPECT_DOUBLE_EQ(rightArrows[0].right, rightArrows[1].right) << "corner " << corner;
  }
  EXPECT_TRUE(client->events.empty());
}

TEST_F(Plan, ScreenHalvesSplitTheStageAndAFullBandRefuses) {
  using Button = Written::Button;
  // The half is the width divided by 2, rounded half to even: 720 gives 360, 721 (360.5) gives 360
  // and 723 (361.5) gives 362.
  const std::pair<int32_t, int32_t> widths[] = {{720, 360}, {721, 360}, {723, 362}};
  for (const auto& [width, half] : widths) {
    SCOPED_TRACE(width);
    core::ResetPipelineState();
    converter->StageWidth = width;
    NewMovie();
    converter->AddScreenNavigation(Goto(28), GotoLabel("S3LS"));
    // The left half, from 0 to the half, goes back; the right half, from the half to the full
    // width, goes forward. They sit at depths 5011 and 5012.
    const std::map<int32_t, Button> expected = {{5011, {0, 0, half, 540, {"GotoFrame 28"}}},
                                                {5012, {half, 0, width, 540, {"GotoLabel S3LS"}}}};
    EXPECT_EQ(ReadBack().ButtonsPlaced(0), expected);
    swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
  }

  // With the extra first frame of the other page logic there are no screen halves.
  core::ResetPipelineState();
  core::gv_UseZrbLogic = true;
  NewMovie();
  converter->AddScreenNavigation(Goto(28), GotoLabel("S3LS"));
  // Nothing is placed, so the counter stays at the band's first depth.
  EXPECT_EQ(core::gv_ScreenNavDepth, 5011);
  core::gv_UseZrbLogic = false;

  // A band never spills into the next one: the arrow band's tenth depth is its last.
  core::gv_ArrowNavDepth = 7199;
  // From 7199 the arrows get as far as depth 7200, which the read-back finds, and stop before
  // 7201. The overflow is reported with the abend status and the call returns false.
  EXPECT_FALSE(converter->AddArrowNavigation(Goto(1), Goto(2), 2, nullptr));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error " + Hex(vb::kOverflow) + " The depth band ArrowNavBand is full", 0), 0u);
  EXPECT_EQ(client->events[1], kAbend);
  core::gv_ScreenNavDepth = 5020;
  // The screen band ends at 5020: a half is placed there, and the depth after it makes the call
  // throw instead of reporting.
  EXPECT_THROW(converter->AddScreenNavigation(Goto(1), Goto(2)), vb::ErrObject);
  const auto buttons = ReadBack().ButtonsPlaced(0);
  EXPECT_EQ(buttons.count(7200), 1u);
  EXPECT_EQ(buttons.count(5020), 1u);
  EXPECT_EQ(buttons.count(7201), 0u);
  EXPECT_EQ(buttons.count(5021), 0u);
}

TEST_F(Plan, TheSlideCounterBoxShowsTheSlideAndTheTotalInItsCorner) {
  struct Case {
    int16_t corner;
    int16_t current, visible;
    bool trailing, isTrailingSlide;
    std::string text;
    float left, top;
  };
  // Corner 0 puts the box 70 points in from the right edge, less 44 for "3 / 12" and 55 for "12 /
  // 12", and 66 up from the bottom. Corner 1 puts it 70 in from the left, and corners 2 and 3 put
  // it 45 from the top. With the trailing option the total drops by one, 10 to 9, and the trailing
  // slide itself gets empty text. An unknown corner leaves the box at 0, 0.
  const Case cases[] = {
      {0, 3, 12, false, false, "3 / 12", 720 - 44 - 70, 540 - 66},
      {1, 4, 10, true, false, "4 / 9", 70, 540 - 66},
      {2, 1, 1, false, false, "1 / 1", 70, 45},
      {3, 12, 12, false, false, "12 / 12", 720 - 55 - 70, 45},
      {0, 10, 10, true, true, "", 720 - 70, 540 - 66},
      {9, 1, 2, false, false, "1 / 2", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text + " corner " + std::to_string(k.corner));
    core::gv_NavAndSlideNumberPosition = k.corner;
    core::gv_CurrentSlideNumber = k.current;
    core::gv_VisibleSlideCount = k.visible;
    core::gv_ProcOpt_TrailingProfessionalSlide = k.trailing;
    core::gv_SlideCounterColor = ppt::RGB(10, 20, 30);
    presentation = ppt::DeckBuilder(app).Slide().TextBox("body").Slide().Build();
    slide = presentation->Slides()->Item(1);
    // A slide count of 1 makes slide one the last slide, which with the trailing option is the
    // trailing slide.
    core::gv_PresentationSlideCount = k.isTrailingSlide ? 1 : 2;

    ASSERT_TRUE(converter->AddSlideCounter(slide));
    auto shapes = slide->Shapes();
    ASSERT_EQ(shapes->Count(), 2);
    auto box = shapes->Item(2);  // in front of the slide's own shapes
    EXPECT_EQ(box->Tags()->Name(1), "SLIDECOUNT");
    EXPECT_EQ(box->Tags()->Value(1), "NOREMOVE");
    EXPECT_FLOAT_EQ(box->Left(), k.left);
    EXPECT_FLOAT_EQ(box->Top(), k.top);
    auto range = box->TextFrame()->TextRange();
    EXPECT_EQ(range->Text(), k.text);
    EXPECT_EQ(range->Font()->Name(), "Arial");
    EXPECT_FLOAT_EQ(range->Font()->Size(), 17);
    EXPECT_EQ(range->Font()->Bold(), ppt::msoFalse);
    EXPECT_EQ(range->Font()->Color()->RGB(), ppt::RGB(10, 20, 30));
    EXPECT_FALSE(box->TextFrame()->WordWrap());
  }
  slide.reset();
  // A null slide gives false, with an error event followed by the abend status.
  EXPECT_FALSE(converter->AddSlideCounter(slide));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[1], kAbend);
}

// ---- Loading animation --------------------------------------------------------------------

struct LoaderArgs {
  // wait, start and jump are passed in and rewritten by the call: a jump of 0 comes back as a
  // frame number. depth is the first of the depths the loader uses.
  int16_t wait = 0, start = 0, jump = 0;
  std::string label;
  int16_t depth = 7201, dots = 5, spacing = 20;
  std::string text = "Loading Next Slide ";
  int32_t x = 20, y = 20, height = 22, colour = ppt::RGB(128, 128, 128);
};

TEST_F(Plan, TheLoaderLoopsUntilTheSlideHasLoadedThenJumpsToItsContent) {
  presentation = ppt::DeckBuilder(app).Slide().Build();
  core::gv_CurrentSlideNumber = 1;
  NewMovie();
  converter->AddFrame("S1LS", 0, nullptr);
  LoaderArgs a;
  a.wait = 28;
  a.start = static_cast<int16_t>(converter->FrameCount);
  a.label = "S1PS";
  converter->la_AddLoadingAnimation(converter->MovieHandle, presentation, a.wait, a.start, a.jump,
                                    a.label, a.depth, a.dots, a.spacing, a.text, a.x, a.y,
                                    a.height, a.colour);
  // Five dots of five frames each make 25 loader frames after the label frame.
  EXPECT_EQ(converter->FrameCount, 1 + 25);
  EXPECT_EQ(a.wait, 28);
  EXPECT_EQ(a.jump, 1 + 5 + 1);  // 0 becomes the frame after the loader
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(a.y, 20);
  // 7201 holds the box, 7202 the text and 7203 to 7207 the dots, so 7208 is the next free depth.
  EXPECT_EQ(core::gv_LoadingAnimDepth, 7208);
  // The measuring box is gone again.
  EXPECT_EQ(presentation->Slides()->Item(1)->Shapes()->Count(), 0);
  const int32_t h = a.height;
  EXPECT_GT(h, 20);

  const Written movie = ReadBack();
  ASSERT_EQ(movie.frames.size(), 1u + 26u + 1u);
  // The box behind the text: from (10, 10) to (w + 135, h + 30), white and a little
  // transparent.
  const auto first = movie.PolygonsPlaced(1);
  ASSERT_EQ(first.count(7201), 1u);
  const Written::Polygon box = first.at(7201);
  // The box starts at 10 and spans the text width w plus 125, so w is recovered from its right
  // edge.
  const int32_t w = box.right - 135;
  EXPECT_GT(w, 150);
  EXPECT_EQ(box, (Written::Polygon{10, 10, w + 135, h + 30, {255, 255, 255, 225}}));
  // Arial is drawn with its metric-compatible stand-in.
  EXPECT_EQ(movie.TextPlaced(1, 7202), (Written::Text{20, "Liberation Sans", "Loading Next Slide "}));
  // Dot k in the first of its five frames, at (w + 15 + 20 k, h + 10), and it stays.
  for (int k = 1; k <= 5; ++k) {
    // Dot 1 appears in frame 2 at left w + 35. Each of these frames places only its new dot, while
    // the earlier dots stay from before.
    const auto placed = movie.PolygonsPlaced(1 + 5 * (k - 1) + 1);
    ASSERT_EQ(placed.size(), 1u) << k;
    EXPECT_EQ(placed.begin()->first, 7202 + k);
    const int32_t left = w + 15 + 20 * k;
    EXPECT_EQ(placed.begin()->second, (Written::Polygon{left, h + 10, left + 5, h + 15, {128, 128, 128, 255}}));
  }

  using Actions = std::vector<std::string>;
  // While frame 28 isn't loaded, WaitForFrame skips the given number of actions, so the jump to
  // S1PS runs only once the frame has loaded. The last loader frame goes back to frame 1 to loop.
  EXPECT_EQ(movie.Actions(1), (Actions{"WaitForFrame 28 1", "GotoLabel S1PS", "Play"}));
  for (size_t f = 2; f <= 25; ++f) {
    EXPECT_EQ(movie.Actions(f), (Actions{"WaitForFrame 28 2", "GotoLabel S1PS", "Play"})) << f;
  }
  EXPECT_EQ(movie.Actions(26), (Actions{"WaitForFrame 28 2", "GotoLabel S1PS", "Play", "GotoFrame 1", "Play"}));
  EXPECT_TRUE(client->events.empty());
}

TEST_F(Plan, LoaderEdgeCases) {
  presentation = ppt::DeckBuilder(app).Slide().Build();

  // No dots and no label: one frame that waits for, and jumps to, the frame after it.
  NewMovie();
  converter->AddFrame("", 0, nullptr);
  converter->AddFrame("", 0, nullptr);
  converter->AddFrame("", 0, nullptr);
  LoaderArgs a;
  a.start = 3;
  a.dots = 0;
  converter->la_AddLoadingAnimation(converter->MovieHandle, presentation, a.wait, a.start, a.jump,
                                    a.label, a.depth, a.dots, a.spacing, a.text, a.x, a.y,
                                    a.height, a.colour);
  // With no dots the loader is the single frame 3. A wait and a jump of 0 both become 4, the frame
  // after it.
  EXPECT_EQ(converter->FrameCount, 3);
  EXPECT_EQ(a.wait, 4);
  EXPECT_EQ(a.jump, 4);
  const Written movie = ReadBack();
  EXPECT_EQ(movie.Actions(3),
            (std::vector<std::string>{"WaitForFrame 4 1", "GotoFrame 4", "Play", "GotoFrame 3", "Play"}));
  swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));

  // Near the edge the loader is centred across and put a third down; at 10 it stays.
  struct Place {
    int32_t x, y;
    bool centredX, centredY;
  };
  // A coordinate below 10 is replaced: x is centred as (720 - 125 - w) / 2 and y is put a third
  // down as (540 - height) / 3. A value of 10 is kept.
  for (const Place& p : {Place{0, 5, true, true}, Place{10, 10, false, false}, Place{9, 40, true, false}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    core::ResetPipelineState();
    NewMovie();
    LoaderArgs b;
    b.x = p.x;
    b.y = p.y;
    b.label = "S1PS";
    converter->la_AddLoadingAnimation(converter->MovieHandle, presentation, b.wait, b.start,
                                      b.jump, b.label, b.depth, b.dots, b.spacing, b.text, b.x,
                                      b.y, b.height, b.colour);
    const Written::Polygon box = ReadBack().PolygonsPlaced(0).at(7201);
    const int32_t w = box.right - box.left - 125;
    EXPECT_EQ(b.x, p.centredX ? vb::CLng((720 - 125 - w) / 2.0) : p.x);
    EXPECT_EQ(b.y, p.centredY ? vb::CLng((540 - b.height) / 3.0) : p.y);
    // The box is drawn 10 points up and to the left of the text's position.
    EXPECT_EQ(box.left, b.x - 10);
    EXPECT_EQ(box.top, b.y - 10);
    swf::DeleteMovie(std::exchange(converter->MovieHandle, 0));
  }

  // Without a slide to measure on, the error goes to the caller.
  presentation = ppt::DeckBuilder(app).Build();
  NewMovie();
  LoaderArgs c;
  EXPECT_THROW(converter->la_AddLoadingAnimation(converter->MovieHandle, presentation, c.wait,
                                                 c.start, c.jump, c.label, c.depth, c.dots,
                                                 c.spacing, c.text, c.x, c.y, c.height, c.colour),
               vb::ErrObject);
}

// ---- In the player -----------------------------------------------------------------------

// Two slides framed as the slide loop frames them, each with a background of its own colour:
// the loaders jump on to the content, the arrow and the screen halves move between the slides.
TEST_F(Plan, MovieForThePlayer) {
  // Runs only when a movie folder is given, since the steps are replayed in a player.
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "written for the movie checks only";
  // CloseOutMovie writes the movie into that folder under this name.
  core::gv_TempFolder = dir + "/";
  core::gv_ConversionFileName = "plan_navigation.swf";
  core::gv_NavButtonColor = ppt::RGB(0, 0, 0);
  presentation = ppt::DeckBuilder(app).Size(720, 540).Slide().Slide().Build();
  // The plan supplies each slide's LogicalEnd, which the loader waits for.
  ASSERT_TRUE(BuildPlan());

  NewMovie();
  // An empty frame 0 comes before slide one's label frame.
  converter->AddFrame("", 0, nullptr);
  const int32_t colours[] = {ppt::RGB(255, 0, 0), ppt::RGB(0, 0, 255)};
  for (int16_t n = 1; n <= 2; ++n) {
    core::gv_CurrentSlideNumber = n;
    const std::string next = "S" + std::to_string(n + 1) + "LS";
    converter->AddFrame("S" + std::to_string(n) + "LS", 0, nullptr);
    // Both bands are cleared per slide so their depths start over.
    converter->ClearScreenNavBand();
    converter->ClearArrowNavBand();
    LoaderArgs a;
    a.wait = static_cast<int16_t>(core::gv_FramePlan[static_cast<size_t>(n)].LogicalEnd);
    a.start = static_cast<int16_t>(converter->FrameCount);
    a.label = "S" + std::to_string(n) + "PS";
    converter->la_AddLoadingAnimation(converter->MovieHandle, presentation, a.wait, a.start,
                                      a.jump, a.label, a.depth, a.dots, a.spacing, a.text, a.x,
                                      a.y, a.height, a.colour);
    converter->AddFrame(a.label, 0, nullptr);
    ASSERT_TRUE(converter->ClearSlide());
    swf::PolygonRecord background;
    background.Color = colours[n - 1];
    const swf::PolygonPoint stage[] = {{0, 0}, {720, 0}, {720, 540}, {0, 540}};
    swf::PlaceObject(converter->MovieHandle, swf::AddPolygon(converter->MovieHandle, background, stage),
                     core::BackgroundDepth);
    // Slide one's left arrow goes back to its own content and its right arrow to label S2LS, drawn
    // in mode 0. Slide two goes back to slide one's content and has no right action, drawn in mode
    // 1.
    if (n == 1) {
      core::gv_SlideStartFrame = core::gv_PrevSlideStartFrame = converter->FrameCount;
      core::gv_ArrowNavLeft = core::gv_ScreenNavLeft = Goto(core::gv_SlideStartFrame);
      core::gv_ArrowNavRight = core::gv_ScreenNavRight = GotoLabel(next);
      ASSERT_TRUE(converter->AddArrowNavigation(core::gv_ArrowNavLeft, core::gv_ArrowNavRight, 0, presentation));
    } else {
      core::gv_PrevSlideStartFrame = std::exchange(core::gv_SlideStartFrame, converter->FrameCount);
      converter->BufferFrameAction(swf::ActionPlay());
      core::gv_ArrowNavLeft = core::gv_ScreenNavLeft = Goto(core::gv_PrevSlideStartFrame);
      core::gv_ArrowNavRight = core::gv_ScreenNavRight = Kind(core::NA_NONE);
      ASSERT_TRUE(converter->AddArrowNavigation(core::gv_ArrowNavLeft, core::gv_ArrowNavRight, 1, presentation));
    }
    converter->AddScreenNavigation(core::gv_ScreenNavLeft, core::gv_ScreenNavRight);
    // The content frame ends with Stop, so the player holds there until a button is clicked.
    converter->AddFrame("#p", 0, nullptr);
    converter->BufferFrameAction(swf::ActionStop());
  }
  ASSERT_TRUE(converter->CloseOutMovie(presentation));
  EXPECT_TRUE(client->events.empty());

  // The click at (686, 491) lies inside the right button, 680 to 692 across and 470 to 512 down,
  // for corner 0. Mode 1 draws the left arrow at 650, and (100, 300) is in the left half, which
  // goes back to slide one's content.
  movie::Steps()
      .Pixel(300, 300, "#ff0000")
      .Region(676, 470, 28, 35, 2)  // the right arrow
      .Screenshot("plan_navigation_slide1.png")
      .Click(686, 491)  // its button
      .Pixel(300, 300, "#0000ff")
      .Region(650, 470, 28, 35, 2)  // the left arrow of the last slide
      .Screenshot("plan_navigation_slide2.png")
      .Click(100, 300)  // the left half: back to the first slide's content
      .Pixel(300, 300, "#ff0000")
      .Write(dir + "/plan_navigation.steps.json");
}

}  // namespace
