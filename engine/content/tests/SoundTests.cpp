// Sound shapes, event sounds, streamed and independent audio, read back from the movies and
// the package they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/Sound.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/audio/Audio.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/swf/ToFlash.h"
#include "platform/swf/tests/SoundFixture.h"
#include "platform/swf/tests/SwfReader.h"
#include "tests/movie/MovieDir.h"

namespace {

namespace fs = std::filesystem;
using core::Converter;
using facade_tests::Hex;
using facade_tests::RecordingClient;
using facade_tests::StatusText;

// Question and notice texts break lines with CR LF, so the expected strings built from this must
// match byte for byte.
const std::string kCrLf = "\r\n";

// A 22050 Hz, mono, 16-bit sine tone, half a second long by default.
std::vector<uint8_t> Wav(double seconds = 0.5) { return swf::test::SineWav(22050, 1, 16, seconds); }
// Used as an embedded sound that is neither WAV nor MP3, so it is rejected with questionA.
std::vector<uint8_t> Midi() { return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}; }
// The beginning of an M4A sound (AAC), as the presentation program records narration.
std::vector<uint8_t> M4a() {
  // The length 32 is passed so the embedded NUL bytes are kept; constructing from the literal
  // alone would stop at the first NUL.
  const std::string head("\0\0\0\x18" "ftypM4A \0\0\0\0M4A isom\0\0\0\x10mdat\x21\x10\x05\x20", 32);
  return std::vector<uint8_t>(head.begin(), head.end());
}
// A WAV whose header passes the check but whose samples no decoder takes (24 bits).
std::vector<uint8_t> Wav24() {
  std::vector<uint8_t> wav = Wav();
  wav[34] = 24;
  return wav;
}

// A WAV whose format chunk comes after a LIST chunk, as many editors write it.
std::vector<uint8_t> WavWithList() {
  std::vector<uint8_t> wav = Wav();
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', '!', 0};
  // Offset 12 is just past the RIFF and WAVE header. The LIST chunk declares 5 bytes but holds 6,
  // because RIFF pads odd-sized chunks to an even length.
  wav.insert(wav.begin() + 12, list.begin(), list.end());
  const uint32_t size = static_cast<uint32_t>(wav.size() - 8);
  // The RIFF size field is little-endian at bytes 4 to 7 and counts everything after those first 8
  // bytes; the shifts write it low byte first.
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return wav;
}
// The same sound in the extensible form: a 40-byte format chunk naming PCM by its GUID.
std::vector<uint8_t> ExtensibleWav() {
  std::vector<uint8_t> wav = Wav();
  wav[16] = 40;
  wav[20] = 0xFE;
  wav[21] = 0xFF;
  const std::vector<uint8_t> extension = {22, 0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0,
                                          0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  // The 24 inserted bytes extend the 16-byte format chunk to the 40 bytes written at offset 16.
  wav.insert(wav.begin() + 36, extension.begin(), extension.end());
  const uint32_t size = static_cast<uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return wav;
}

// Builds an info event in the form the RecordingClient records it: "Info", the code in hex, then
// the text.
std::string Info(core::euInfoMsg code, const std::string& text) { return "Info " + Hex(code) + " " + text; }
std::string Abend() { return StatusText(core::SM_CONVERSION_ABEND, 0, 0); }

// Fixture for the sound tests. It sets the audio globals to the same settings Blocks uses, so
// expected block counts match the converter's. It places the current slide at 1 of 3 visible
// slides, creates a movie, and gives each test its own scratch folder as the presentation folder.
class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    facade_tests::ResetEngine();
    core::ResetPipelineState();
    core::gv_SWFFrameRate = 12;
    core::gv_Mp3SampleRate = 2;
    core::gv_AudioBitRate = 16;
    core::gv_MP3StereoMode = 1;
    core::gv_HighAudioQuality = false;
    core::gv_CurrentSlideNumber = 1;
    core::gv_VisibleSlideCount = 3;
    converter = std::make_shared<Converter>();
    client = std::make_shared<RecordingClient>();
    converter->Events.Advise(client);
    converter->StageWidth = 720;
    converter->StageHeight = 540;
    converter->MovieHandle = swf::CreateMovie(-1);
    ASSERT_GT(converter->MovieHandle, 0);
    folder = facade_tests::ScratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    // ScratchFolder returns a path ending in a separator. PresFolder drops that last character,
    // while File still appends names to the separator-ended folder.
    converter->PresFolder = folder.substr(0, folder.size() - 1);
  }
  void TearDown() override {
    if (converter->MovieHandle != 0) swf::DeleteMovie(converter->MovieHandle);
    // The table of contents file and the package are closed even in tests that never opened them.
    core::gv_TocFile.Close();
    pack::CloseRes();
  }

  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    swf::test::WriteBytesTo(folder + name, bytes);
    return folder + name;
  }
  void Answer(core::eUserResponse answer) {
    // Every question raised while the test runs is answered at once with this value, through the
    // client's info handler setting gv_UserResponse.
    client->onInfo = [answer](core::euInfoMsg, const std::string&) { core::gv_UserResponse = answer; };
  }
  int Blocks(const std::string& path, int rate = 12) {
    audio::SoundSettings settings;
    settings.sampleRateCode = 2;
    settings.bitRate = 16;
    settings.stereoMode = 1;
    settings.highQuality = false;
    // value() throws when no count is available, which fails the test instead of giving a wrong
    // expectation.
    return static_cast<int>(audio::CountMp3StreamBlocks(path, settings, rate).value());
  }
  // The movie written so far, as the tags of each frame (without the background tag).
  std::vector<std::vector<swf::Tag>> WrittenFrames() {
    const std::string path = folder + "movie.swf";
    swf::WriteMovie(converter->MovieHandle, path, 720, 540, 12);
    swf::test::ReadMovie movie = swf::test::ReadMovieFile(path);
    // The remaining tags are then split into frames.
    movie.tags.erase(movie.tags.begin());
    return swf::test::Frames(movie.tags);
  }
  static size_t Count(const std::vector<swf::Tag>& tags, swf::TagCode code) {
    return swf::test::RawTagsOf(tags, code).size();
  }

  std::shared_ptr<Converter> converter;
  std::shared_ptr<RecordingClient> client;
  std::string folder;
};

// ---- Finding a sound shape's file -------------------------------------------------------------

TEST_F(SoundTest, ASoundShapeIsQueuedFromItsFileOrRejectedWithItsQuestion) {
  const std::string rejected = "Sound on slide 1 REJECTED." + kCrLf + kCrLf;
  const std::string orCancel = "Press <OK> to continue without sound, <Cancel> to end conversion now.";
  const std::string questionA = rejected + "Embedded non-wav format is not supported by Quillon Zodi." + kCrLf + orCancel;
  const std::string questionB = rejected + "Only wav and mp3 audio formats supported by Quillon Zodi." + kCrLf + orCancel;
  const std::string questionC = rejected + "Path to linked audio file is invalid: " + kCrLf + "/gone/away.wav" + kCrLf +
                                kCrLf + "Please move audio file to local directory (along with presentation)." + kCrLf +
                                orCancel;
  const std::string q1 = "Sound on slide 1 REJECTED." + kCrLf + "Encountered invalid wav file (bad RIFF header)." +
                         kCrLf + orCancel;
  const std::string cancelled = "Error " + Hex(core::EM_UNEXPECTED_ERROR) + " The conversion was ended at a rejected sound.";
  std::vector<uint8_t> rifx = Wav();
  // Changing the fourth byte spoils the RIFF tag, which the WAV check reports as a bad RIFF header
  // (q1).
  rifx[3] = 'X';

  struct Case {
    const char* name;
    std::function<void(ppt::DeckBuilder&)> shape;
    bool dryRun;
    core::eUserResponse answer;
    bool result;
    // Besides the marker values noted here, queued holds the path a sound should be queued from,
    // compared as-is.
    std::string queued;  // "" none, "temp" an exported work file, else the path
    int32_t format;
    std::vector<std::string> events;
  };
  const std::string mp3Upper = File("Tone.MP3", swf::test::SineMp3(22050, 1, 0.3));
  const std::string mp3Lower = File("tone.mp3", swf::test::SineMp3(22050, 1, 0.3));
  // WAV bytes under an .aif name are rejected with questionB, so a linked file's extension decides
  // its kind.
  const std::string aif = File("tone.aif", Wav());
  // The file is written beside the presentation under a name used by a link to a folder that does
  // not exist. The converter picks up this copy instead.
  File("moved.wav", Wav());
  File("notes.snd", {'h', 'i'});
  const std::string bad = File("bad.wav", rifx);
  const std::string listed = File("listed.wav", WavWithList());
  const std::string extensible = File("extensible.wav", ExtensibleWav());
  // Only the lower-case .mp3 is queued with format 0. The upper-case .MP3 gets 1 like the WAV
  // files, so that check is case-sensitive.
  const std::vector<Case> cases = {
      {"embedded wav", [](auto& d) { d.Sound(Wav(), "").PlayOnEntry(); }, false, core::UserOK, true, "temp", 1, {}},
      {"linked upper-case MP3", [&](auto& d) { d.Sound({}, mp3Upper).PlayOnEntry(); }, false, core::UserOK, true,
       mp3Upper, 1, {}},
      {"linked mp3", [&](auto& d) { d.Sound({}, mp3Lower).PlayOnEntry(); }, false, core::UserOK, true, mp3Lower, 0, {}},
      {"moved wav beside the presentation", [](auto& d) { d.Sound({}, "/gone/moved.wav").PlayOnEntry(); }, false,
       core::UserOK, true, folder + "moved.wav", 1, {}},
      {"moved file of any kind beside the presentation", [](auto& d) { d.Sound({}, "/gone/notes.snd").PlayOnEntry(); },
       false, core::UserOK, true, folder + "notes.snd", 1, {}},
      {"linked file missing", [](auto& d) { d.Sound({}, "/gone/away.wav").PlayOnEntry(); }, false, core::UserOK, false,
       "", 0, {Info(core::IM_LINKED_FILE_INACCESSIBLE, questionC)}},
      {"linked file neither wav nor mp3", [&](auto& d) { d.Sound({}, aif).PlayOnEntry(); }, false, core::UserUnset,
       false, "", 0, {Info(core::IM_INVALID_AUDIO_FILE, questionB)}},
      {"embedded midi, OK", [](auto& d) { d.Sound(Midi(), "").PlayOnEntry(); }, false, core::UserOK, false, "", 0,
       {Info(core::IM_INVALID_AUDIO_FILE, questionA)}},
      {"embedded midi, Cancel", [](auto& d) { d.Sound(Midi(), "").PlayOnEntry(); }, false, core::UserCancel, false, "",
       0, {Info(core::IM_INVALID_AUDIO_FILE, questionA), cancelled, Abend()}},
      {"dry run: embedded midi", [](auto& d) { d.Sound(Midi(), "").PlayOnEntry(); }, true, core::UserCancel, false, "",
       0, {}},
      {"embedded m4a, OK", [](auto& d) { d.Sound(M4a(), "").PlayOnEntry(); }, false, core::UserOK, false, "", 0,
       {Info(core::IM_INVALID_AUDIO_FILE, questionA)}},
      {"embedded m4a, Cancel", [](auto& d) { d.Sound(M4a(), "").PlayOnEntry(); }, false, core::UserCancel, false, "",
       0, {Info(core::IM_INVALID_AUDIO_FILE, questionA), cancelled, Abend()}},
      {"dry run: embedded m4a", [](auto& d) { d.Sound(M4a(), "").PlayOnEntry(); }, true, core::UserCancel, false, "",
       0, {}},
      {"dry run: linked aif", [&](auto& d) { d.Sound({}, aif).PlayOnEntry(); }, true, core::UserCancel, false, "", 0, {}},
      {"dry run: linked file missing", [](auto& d) { d.Sound({}, "/gone/away.wav").PlayOnEntry(); }, true,
       core::UserCancel, false, "", 0, {}},
      {"dry run: embedded wav", [](auto& d) { d.Sound(Wav(), "").PlayOnEntry(); }, true, core::UserOK, true, "temp", 1,
       {}},
      // The WAV checker's questions and its report reach the Converter's client.
      {"bad RIFF header, OK", [&](auto& d) { d.Sound({}, bad).PlayOnEntry(); }, false, core::UserOK, false, "", 0,
       {Info(core::IM_INVALID_AUDIO_FILE, q1)}},
      {"bad RIFF header, Cancel", [&](auto& d) { d.Sound({}, bad).PlayOnEntry(); }, false, core::UserCancel, false, "",
       0, {Info(core::IM_INVALID_AUDIO_FILE, q1), cancelled, Abend()}},
      {"dry run: bad RIFF header", [&](auto& d) { d.Sound({}, bad).PlayOnEntry(); }, true, core::UserCancel, false,
       "", 0, {}},
      {"wav with a LIST chunk before its format", [&](auto& d) { d.Sound({}, listed).PlayOnEntry(); }, false,
       core::UserCancel, true, listed, 1, {}},
      {"extensible wav", [&](auto& d) { d.Sound({}, extensible).PlayOnEntry(); }, false, core::UserCancel, true,
       extensible, 1, {}},
      {"not started by the slide show", [](auto& d) { d.Sound(Wav(), ""); }, false, core::UserOK, false, "", 0, {}},
      {"not a sound", [](auto& d) { d.TextBox("Hello"); }, false, core::UserOK, false, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client->events.clear();
    core::gv_ConversionAbend = false;
    // Entry 0 of the queue is unused and sounds start at index 1, hence a size of 1 when nothing
    // was queued and 2 after one sound.
    core::gv_SlideSounds.assign(1, core::SlideSound{});
    core::gv_SlideSoundIndex = 0;
    core::gv_CheckedWavSounds.clear();  // each case is a conversion of its own
    core::ResetWorkFiles();
    Answer(c.answer);
    ppt::DeckBuilder deck;
    deck.Slide();
    c.shape(deck);
    std::shared_ptr<ppt::Shape> shape = deck.LastShape();
    // found starts as true, so a false afterwards proves the call wrote it.
    bool found = true;
    EXPECT_EQ(converter->ConvertSoundShape(shape, found, c.dryRun), c.result);
    EXPECT_EQ(found, c.result);
    EXPECT_EQ(client->events, c.events);
    // An abend happens only when the user cancels a question that was actually asked. Dry runs ask
    // nothing, so they never abend.
    EXPECT_EQ(core::gv_ConversionAbend, c.answer == core::UserCancel && !c.events.empty());
    if (c.queued.empty()) {
      EXPECT_EQ(core::gv_SlideSounds.size(), 1u);
      continue;
    }
    ASSERT_EQ(core::gv_SlideSounds.size(), 2u);
    EXPECT_EQ(core::gv_SlideSoundIndex, 1);
    const core::SlideSound& sound = core::gv_SlideSounds[1];
    EXPECT_EQ(sound.Format, c.format);
    EXPECT_EQ(sound.FrameRate, 12);
    EXPECT_EQ(sound.OptionFlag, -1);
    if (c.queued == "temp") {
      // The embedded sound is exported as a work file of the temporary folder.
      EXPECT_EQ(sound.FileName.rfind(core::gv_TempFolder, 0), 0u);
      // The work file list also keeps an unused entry 0, and the exported sound takes entry 1.
      EXPECT_EQ(core::gv_WorkFiles, (std::vector<std::string>{"", sound.FileName}));
      EXPECT_EQ(swf::test::ReadFileBytes(sound.FileName), Wav());
    } else {
      EXPECT_EQ(sound.FileName, c.queued);
    }
  }
}

TEST_F(SoundTest, EachSoundIsAskedAboutOnceInAConversion) {
  std::vector<uint8_t> rifx = Wav();
  rifx[3] = 'X';
  const std::string bad = File("bad.wav", rifx);
  std::vector<uint8_t> threeChannels = Wav();
  threeChannels[22] = 3;
  Answer(core::UserOK);
  ppt::DeckBuilder deck;
  // bad.wav is linked from two shapes on two slides, and the three-channel WAV is embedded.
  deck.Slide().Sound({}, bad).PlayOnEntry().Sound(threeChannels, "").PlayOnEntry();
  deck.Slide().Sound({}, bad).PlayOnEntry();
  auto pres = deck.Build();
  std::vector<std::shared_ptr<ppt::Shape>> shapes = {pres->Slides()->Item(1)->Shapes()->Item(1),
                                                     pres->Slides()->Item(1)->Shapes()->Item(2),
                                                     pres->Slides()->Item(2)->Shapes()->Item(1)};
  // The frame plan's dry run, then the slide loop, then the independent audio movies' pass.
  for (bool dryRun : {true, false, false}) {
    for (auto& shape : shapes) {
      bool found = true;
      EXPECT_FALSE(converter->ConvertSoundShape(shape, found, dryRun));
    }
  }
  // Nine calls across three passes raise only two questions. The dry run asks nothing, and a sound
  // already asked about is not asked again, even from another shape linking the same file.
  EXPECT_EQ(client->events.size(), 2u) << "one question for the linked file, one for the embedded sound: "
                                       << testing::PrintToString(client->events);
}

TEST_F(SoundTest, AnEmbeddedWavIsExportedAlsoWhenItsShapeIsNotConverted) {
  ppt::DeckBuilder deck;
  deck.Slide().Sound(Wav(), "");
  std::shared_ptr<ppt::Shape> shape = deck.LastShape();
  bool found = true;
  EXPECT_FALSE(converter->ConvertSoundShape(shape, found, false));
  // Entry 0 is unused and entry 1 is the exported file, which exists on disk even though the call
  // returned false.
  ASSERT_EQ(core::gv_WorkFiles.size(), 2u);
  EXPECT_TRUE(fs::exists(core::gv_WorkFiles[1]));
}

// ---- Continuous sounds -------------------------------------------------------------------------

TEST_F(SoundTest, AContinuousSoundIsStreamedIntoASpriteOfItsOwnAtOnce) {
  const std::string wav = File("long.wav", Wav(1.0));
  const int blocks = Blocks(wav);
  core::gv_CurrentSlideNumber = 2;
  ppt::DeckBuilder deck;
  // PlayOnEntry(3, false) stops after three slides without pausing, so starting on slide 2 the
  // stream ends on slide 2 + 3 = 5.
  deck.Slide().Sound({}, wav).PlayOnEntry(3, false);
  std::shared_ptr<ppt::Shape> shape = deck.LastShape();

  bool found = false;
  EXPECT_TRUE(converter->ConvertSoundShape(shape, found, true));  // the pre-pass streams nothing
  EXPECT_TRUE(found);
  // Entry 0 is unused, so a size of 1 means the dry run recorded no stop.
  EXPECT_EQ(core::gv_StreamStops.size(), 1u);
  EXPECT_TRUE(converter->ConvertSoundShape(shape, found, false));
  EXPECT_TRUE(found);
  EXPECT_EQ(core::gv_SlideSounds.size(), 1u);  // not queued
  ASSERT_EQ(core::gv_StreamStops.size(), 2u);
  const core::StreamStop& stop = core::gv_StreamStops[1];
  EXPECT_EQ(stop.StartSlide, 2);
  EXPECT_EQ(stop.EndSlide, 5);
  // The first stream takes depth 201 and the next free stream depth becomes 202.
  EXPECT_EQ(stop.Depth, 201);
  EXPECT_EQ(stop.Done, 0);
  EXPECT_EQ(core::gv_StreamSoundDepth, 202);
  converter->AddFrame("", 0, nullptr);

  const auto frames = WrittenFrames();
  const auto sprites = swf::test::TagsOf<swf::DefineSprite>(frames[0]);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].frameCount, blocks);  // one frame per block, no closing frame
  EXPECT_EQ(Count(sprites[0].tags, swf::TagCode::SoundStreamHead2), 1u);
  EXPECT_EQ(Count(sprites[0].tags, swf::TagCode::SoundStreamBlock), static_cast<size_t>(blocks));
  const auto placed = swf::test::TagsOf<swf::PlaceObject2>(frames[0]);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].depth, 201);
  EXPECT_EQ(placed[0].characterId, sprites[0].id);

  // Stopping after one slide, or pausing the show, is a sound of the slide's own.
  for (auto [stopAfter, pause] : {std::pair{1, false}, std::pair{3, true}}) {
    core::gv_SlideSounds.assign(1, core::SlideSound{});
    ppt::DeckBuilder other;
    other.Slide().Sound({}, wav).PlayOnEntry(stopAfter, pause);
    shape = other.LastShape();
    EXPECT_TRUE(converter->ConvertSoundShape(shape, found, false));
    EXPECT_EQ(core::gv_SlideSounds.size(), 2u);
    EXPECT_EQ(core::gv_StreamStops.size(), 2u);
  }
}

TEST_F(SoundTest, AContinuousSoundThatCantBeStreamedIsLeftOutWithANotice) {
  ppt::DeckBuilder deck;
  deck.Slide().Sound(Wav24(), "").PlayOnEntry(2, false);
  std::shared_ptr<ppt::Shape> shape = deck.LastShape();
  bool found = true;
  EXPECT_FALSE(converter->ConvertSoundShape(shape, found, false));
  EXPECT_FALSE(found);
  EXPECT_EQ(client->events,
            (std::vector<std::string>{Info(core::IM_INVALID_AUDIO_FILE,
                                           "Invalid Audio format, unsuccessful attempt to stream continuous audio "
                                           "audio found on slide 1")}));
  // The stop list and the next stream depth stay as they were, so a failed stream uses up no
  // depth.
  EXPECT_EQ(core::gv_StreamStops.size(), 1u);
  EXPECT_EQ(core::gv_StreamSoundDepth, 201);
}

TEST_F(SoundTest, AFullStreamBandRefusesTheStreamAndReportsIt) {
  // The stream depth is set to 301, a value the converter refuses as past its band.
  core::gv_StreamSoundDepth = 301;
  ppt::DeckBuilder deck;
  deck.Slide().Sound(Wav(0.2), "").PlayOnEntry(2, false);
  std::shared_ptr<ppt::Shape> shape = deck.LastShape();
  bool found = true;
  EXPECT_FALSE(converter->ConvertSoundShape(shape, found, false));
  EXPECT_FALSE(found);
  ASSERT_EQ(client->events.size(), 2u);
  // The error carries number 6 and the band's name, and is followed by an abend.
  EXPECT_EQ(client->events[0].rfind("Error " + Hex(6) + " The depth band StreamSoundBand is full", 0), 0u);
  EXPECT_EQ(client->events[1], Abend());
  EXPECT_EQ(core::gv_StreamStops.size(), 1u);
}

TEST_F(SoundTest, StreamsAreReportedForRemovalOnceWhenTheirLastSlideBegins) {
  // Builds a stop for a stream that plays from start to end at a given depth, not yet done.
  auto stop = [](int16_t start, int16_t end, int32_t depth) { return core::StreamStop{start, end, depth, 0}; };
  // Entry 0 is the unused slot. The other four streams end on slides 3, 5, 3 and 8.
  core::gv_StreamStops = {{}, stop(1, 3, 201), stop(3, 5, 202), stop(2, 3, 203), stop(2, 8, 204)};
  int32_t depth = 0;
  struct Step {
    int16_t slide;
    std::vector<int32_t> removed;
  };
  // On slide 3, streams 201 and 203 end and are each returned once; a second pass on slide 3
  // returns nothing. Slide 5 returns 202. Slides 2 and 4 end nothing.
  for (const Step& step : {Step{2, {}}, Step{3, {201, 203}}, Step{3, {}}, Step{4, {}}, Step{5, {202}}}) {
    core::gv_CurrentSlideNumber = step.slide;
    std::vector<int32_t> removed;
    while (converter->NextStreamToRemove(depth)) removed.push_back(depth);
    EXPECT_EQ(removed, step.removed) << "slide " << step.slide;
  }
  EXPECT_EQ(core::gv_StreamStops[4].Done, 0);  // ends after the last slide: never removed
  core::gv_StreamStops.assign(1, core::StreamStop{});
  // With only the unused entry left, there is nothing to remove.
  EXPECT_FALSE(converter->NextStreamToRemove(depth));
}

// ---- Event sounds ------------------------------------------------------------------------------

TEST_F(SoundTest, TheFirstQueuedSoundStartsAsAnEventSoundInTheFrameBeingBuilt) {
  std::shared_ptr<ppt::Shape> none;
  // Nothing is queued yet, so the event sound is refused even though the file exists.
  EXPECT_FALSE(converter->AddEventSound(File("first.wav", Wav())));  // nothing queued

  converter->QueueSlideSound(none, File("first.wav", Wav()));
  converter->QueueSlideSound(none, File("second.wav", Wav()));
  // Two sounds are queued, so the index points at the second queue entry.
  EXPECT_EQ(core::gv_SlideSoundIndex, 2);
  converter->AddFrame("", 0, nullptr);
  // The sound is added after the first AddFrame, so it lands in frame 1; the event sound depth
  // moves from 101 to 102.
  EXPECT_TRUE(converter->AddEventSound(core::gv_SlideSounds[1].FileName));
  EXPECT_EQ(core::gv_EventSoundDepth, 102);
  converter->AddFrame("", 0, nullptr);

  const auto frames = WrittenFrames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Count(frames[0], swf::TagCode::StartSound), 0u);
  const auto defined = swf::test::RawTagsOf(frames[1], swf::TagCode::DefineSound);
  const auto started = swf::test::RawTagsOf(frames[1], swf::TagCode::StartSound);
  ASSERT_EQ(defined.size(), 1u);
  ASSERT_EQ(started.size(), 1u);
  // The StartSound tag refers to the id of the DefineSound in the same frame.
  EXPECT_EQ(swf::test::DecodeStartSound(started[0]), swf::test::DecodeSound(defined[0]).id);
  EXPECT_TRUE(client->events.empty());
}

TEST_F(SoundTest, AnEventSoundThatCantBeMadeIsLeftOutWithANotice) {
  std::shared_ptr<ppt::Shape> none;
  const std::string garbage = File("noise.wav", {'n', 'o', 'i', 's', 'e'});
  converter->QueueSlideSound(none, garbage);
  EXPECT_FALSE(converter->AddEventSound(garbage));
  EXPECT_EQ(client->events,
            (std::vector<std::string>{Info(core::IM_INVALID_AUDIO_FILE,
                                           "Invalid Audio format, unsuccessful attempt to add the sound " + garbage +
                                               " to visible slide 1; the slide is converted without it.")}));
  // A sound that cannot be made uses up no depth, and its frame gets no StartSound.
  EXPECT_EQ(core::gv_EventSoundDepth, 101);
  converter->AddFrame("", 0, nullptr);
  EXPECT_EQ(Count(WrittenFrames()[0], swf::TagCode::StartSound), 0u);

  // A full band refuses the sound, reported.
  client->events.clear();
  // Depth 200 is refused as full, reported as an error followed by an abend.
  core::gv_EventSoundDepth = 200;
  const std::string wav = File("ok.wav", Wav());
  EXPECT_FALSE(converter->AddEventSound(wav));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[1], Abend());
}

// ---- Streamed frames ---------------------------------------------------------------------------

TEST_F(SoundTest, ASlidesSoundIsStreamedIntoItsOwnFramesOnePerBlock) {
  const std::string mp3 = File("tone.mp3", swf::test::SineMp3(22050, 1, 1.5));
  const int blocks = Blocks(mp3);
  std::shared_ptr<ppt::Presentation> pres;
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> none;
  int32_t start = -1;
  int16_t written = -1;
  // With no sound queued, nothing is written and the frame count stays at 0.
  EXPECT_FALSE(converter->WriteStreamedAudioFrames(pres, start, written, slide));  // nothing queued
  EXPECT_EQ(written, 0);
  EXPECT_EQ(converter->FrameCount, 0);

  converter->AddFrame("", 0, nullptr);
  core::gv_CurrentSlideNumber = 2;
  // The previous slide starts at frame 1, which becomes the target of the left navigation below.
  core::gv_PrevSlideStartFrame = 1;
  converter->QueueSlideSound(none, mp3);
  EXPECT_TRUE(converter->WriteStreamedAudioFrames(pres, start, written, slide));
  // The frames written are the stream's blocks plus six more: the four before the first block and
  // two after the last.
  EXPECT_EQ(written, blocks + 6);
  EXPECT_EQ(converter->FrameCount, 1 + blocks + 6);
  // Counted from the slide's first sound frame, the play action sits in the third, matching the
  // DoAction in frame 1 + 2.
  EXPECT_EQ(start, 3);  // the third of the slide's sound frames
  // The later frames go back to the previous slide's start and on to the next slide's loader.
  EXPECT_EQ(core::gv_ScreenNavLeft.Kind, core::NA_GOTO_FRAME);
  EXPECT_EQ(core::gv_ScreenNavLeft.Frame, 1);
  EXPECT_EQ(core::gv_ScreenNavRight.Kind, core::NA_GOTO_LABEL);
  // Slide 2 of 3 visible slides moves on to slide 3's label.
  EXPECT_EQ(core::gv_ScreenNavRight.Label, "S3LS");
  EXPECT_EQ(core::gv_ArrowNavRight.Label, "S3LS");

  const auto frames = WrittenFrames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(1 + blocks + 6 + 1));
  const auto play = swf::test::TagsOf<swf::DoAction>(frames[1 + 2]);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(swf::test::Describe(play[0].actions), (std::vector<std::string>{"Play"}));
  EXPECT_EQ(Count(frames[1 + 4], swf::TagCode::SoundStreamHead2), 1u);
  for (int i = 0; i < blocks; ++i) EXPECT_EQ(Count(frames[1 + 4 + i], swf::TagCode::SoundStreamBlock), 1u) << i;
  EXPECT_EQ(Count(frames[1 + 4 + blocks], swf::TagCode::SoundStreamBlock), 0u);
}

TEST_F(SoundTest, StreamedFramesOfTheLastSlideAndWithoutNavigation) {
  const std::string wav = File("short.wav", Wav(0.3));
  std::shared_ptr<ppt::Presentation> pres;
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> none;
  int32_t start = 0;
  int16_t written = 0;
  converter->QueueSlideSound(none, wav);
  core::gv_CurrentSlideNumber = 3;
  EXPECT_TRUE(converter->WriteStreamedAudioFrames(pres, start, written, slide));
  // Slide 3 is the last of the three visible slides, so nothing is set to the right.
  EXPECT_EQ(core::gv_ScreenNavRight.Kind, core::NA_NONE);
  EXPECT_EQ(core::gv_ArrowNavRight.Kind, core::NA_NONE);

  core::gv_UseZrbLogic = true;
  // The navigation is cleared before the second call, so the NA_NONE checks show that call set
  // nothing.
  core::gv_ScreenNavLeft = core::gv_ScreenNavRight = core::NavAction{};
  core::gv_CurrentSlideNumber = 2;
  EXPECT_TRUE(converter->WriteStreamedAudioFrames(pres, start, written, slide));
  EXPECT_EQ(core::gv_ScreenNavLeft.Kind, core::NA_NONE);
  EXPECT_EQ(core::gv_ScreenNavRight.Kind, core::NA_NONE);
}

TEST_F(SoundTest, AStreamThatCantBeOpenedLeavesItsFourFramesAndANotice) {
  ppt::DeckBuilder deck;
  deck.Slide().Slide();
  std::shared_ptr<ppt::Slide> slide = deck.LastSlide();
  std::shared_ptr<ppt::Presentation> pres = deck.Build();
  std::shared_ptr<ppt::Shape> none;
  converter->QueueSlideSound(none, File("noise.mp3", {'n', 'o', 'i', 's', 'e'}));
  int32_t start = 0;
  int16_t written = 0;
  core::gv_CurrentSlideNumber = 2;
  EXPECT_FALSE(converter->WriteStreamedAudioFrames(pres, start, written, slide));
  // Four frames are written before the stream fails to open. No frame preceded them, so the frame
  // count is also 4.
  EXPECT_EQ(written, 4);
  EXPECT_EQ(converter->FrameCount, 4);
  EXPECT_EQ(client->events,
            (std::vector<std::string>{Info(core::IM_INVALID_AUDIO_FILE,
                                           "Invalid Audio format, unsuccessful attempt to stream audio found on slide 2")}));
}

// ---- Independent audio movies ------------------------------------------------------------------

class IndependentAudio : public SoundTest {
 protected:
  // Variant fixture for the pass that writes one audio movie per slide into a package. It starts
  // with no main movie and a frame count of 40, so the test can see how far the pass advances it,
  // and opens the package and the table of contents file.
  void SetUp() override {
    SoundTest::SetUp();
    swf::DeleteMovie(converter->MovieHandle);  // the main movie is written and deleted
    converter->MovieHandle = 0;
    converter->FrameCount = 40;
    package = folder + "package.zvk";
    ASSERT_GT(pack::OpenRes(package), 0);
    ASSERT_TRUE(core::gv_TocFile.Open(folder + "toc.txt"));
  }
  std::string Toc() {
    // The file is closed before reading so everything written is on disk; the table of contents
    // then stays closed for the rest of the test.
    core::gv_TocFile.Close();
    std::ifstream in(folder + "toc.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The entry of the built package, read back as a movie.
  swf::test::ReadMovie Entry(const std::string& name) {
    const std::string path = folder + name + ".swf";
    // Copies the named entry out of the built package to disk; 1 means success.
    EXPECT_EQ(pack::GetFileDisk(package, name, path), 1) << name;
    return swf::test::ReadMovieFile(path);
  }
  std::string package;
};

TEST_F(IndependentAudio, EachVisibleSlidesFirstUsableSoundBecomesAMovieInThePackage) {
  Answer(core::UserOK);
  // With work files deleted, the intermediate SlideN.swf files must be gone once they are in the
  // package.
  core::gv_DeleteWorkFiles = true;
  ppt::DeckBuilder deck;
  deck.Slide()
      .Slide().Sound(Wav(), "").PlayOnEntry().Sound(Wav(), "").PlayOnEntry()
      .Slide().Hidden().Sound(Wav(), "").PlayOnEntry()
      .Slide().Sound(Midi(), "").PlayOnEntry().Sound(Wav(), "").PlayOnEntry()
      .Slide().Sound(Wav(1.0), "").PlayOnEntry(2, false);
  std::shared_ptr<ppt::Presentation> pres = deck.Build();
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> shape;
  EXPECT_FALSE(converter->WriteIndependentAudioMovies(pres, slide, shape));

  // The rejected MIDI sound asked its question; its slide's next sound made the movie.
  ASSERT_EQ(client->events.size(), 1u);
  EXPECT_EQ(client->events[0].rfind("Info " + Hex(core::IM_INVALID_AUDIO_FILE) + " Sound on slide 4 REJECTED.", 0), 0u);
  // Hidden slides are not counted here. Deck slides 2, 4 and 5 are visible slides 2, 3 and 4 and
  // become AUDIO_SWF1 to AUDIO_SWF3, while the question names the MIDI sound by its deck position,
  // 4.
  EXPECT_EQ(Toc(), "Slide2.swf,AUDIO_SWF1\r\nSlide3.swf,AUDIO_SWF2\r\nSlide4.swf,AUDIO_SWF3\r\n");
  EXPECT_EQ(converter->MovieHandle, 0);
  // Three audio movies of two frames each add 6 and the MIDI's scratch movie adds 1, so 40 becomes
  // 47.
  EXPECT_EQ(converter->FrameCount, 40 + 3 * 2 + 1);  // the scratch movie of the MIDI sound ended one frame
  for (const char* name : {"Slide2.swf", "Slide3.swf", "Slide4.swf"}) EXPECT_FALSE(fs::exists(folder + name));
  ASSERT_EQ(pack::Build(package, 0), 1);

  // A sound of the slide's own starts as an event sound in the second frame, which stops.
  const swf::test::ReadMovie first = Entry("AUDIO_SWF1");
  // The header stores the frame rate in 8.8 fixed point, so this is 3 frames per second.
  EXPECT_EQ(first.frameRate, 3 << 8);
  EXPECT_EQ(first.frameCount, 2);
  auto frames = swf::test::Frames(first.tags);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(swf::test::Describe(swf::test::TagsOf<swf::DoAction>(frames[0]).at(0).actions),
            (std::vector<std::string>{"Stop"}));
  EXPECT_EQ(Count(frames[1], swf::TagCode::StartSound), 1u);
  EXPECT_EQ(swf::test::Describe(swf::test::TagsOf<swf::DoAction>(frames[1]).at(0).actions),
            (std::vector<std::string>{"Stop"}));
  EXPECT_EQ(swf::test::Describe(swf::test::TagsOf<swf::DoAction>(frames[2]).at(0).actions),
            (std::vector<std::string>{"StopSounds"}));
  EXPECT_EQ(Count(Entry("AUDIO_SWF2").tags, swf::TagCode::DefineSound), 1u);

  // A continuous sound streams in its sprite, cut for the audio movie's own frame rate.
  frames = swf::test::Frames(Entry("AUDIO_SWF3").tags);
  const auto sprites = swf::test::TagsOf<swf::DefineSprite>(frames[1]);
  ASSERT_EQ(sprites.size(), 1u);
  const auto head = swf::test::RawTagsOf(sprites[0].tags, swf::TagCode::SoundStreamHead2);
  ASSERT_EQ(head.size(), 1u);
  // At 3 frames per second each frame carries 22050 / 3 = 7350 samples, and the one-second tone
  // fills the sprite's 3 frames.
  EXPECT_EQ(swf::test::DecodeStreamHead(head[0]).samplesPerFrame, 22050 / 3);
  EXPECT_EQ(sprites[0].frameCount, 3);
}

TEST_F(IndependentAudio, ACancelOrAFailureEndsTheAudioMovies) {
  ppt::DeckBuilder deck;
  deck.Slide().Sound(Midi(), "").PlayOnEntry().Slide().Sound(Wav(), "").PlayOnEntry();
  std::shared_ptr<ppt::Presentation> pres = deck.Build();
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> shape;
  Answer(core::UserCancel);
  EXPECT_FALSE(converter->WriteIndependentAudioMovies(pres, slide, shape));
  // The cancelled MIDI question gives three events: the question, the cancellation error and the
  // abend; the table of contents stays empty.
  ASSERT_EQ(client->events.size(), 3u);
  EXPECT_EQ(client->events[2], Abend());
  EXPECT_EQ(Toc(), "");
  EXPECT_EQ(converter->MovieHandle, 0);

  // Any other error reaches the caller with its number before its description.
  core::gv_ConversionAbend = false;
  Answer(core::UserOK);
  try {
    converter->WriteIndependentAudioMovies(pres, slide, shape);  // the table of contents is closed
    ADD_FAILURE() << "no error";
  } catch (const vb::ErrObject& error) {
    EXPECT_EQ(error.Number, core::EM_UNEXPECTED_ERROR);
    // The description starts with the underlying error's number, followed by its text.
    EXPECT_EQ(error.Description.rfind("52", 0), 0u) << error.Description;
  }
  // The movie handle is back at 0 even when the pass ends in an error.
  EXPECT_EQ(converter->MovieHandle, 0);
}

// ---- In the player -------------------------------------------------------------------------

// A slide's sound, as an event sound, streamed into the slide's frames and as a continuous
// stream: the player's output is not silent.
TEST_F(SoundTest, MoviesSlideSoundsAreHeard) {
  const std::string dir = movie::MovieDir();
  if (dir.empty()) GTEST_SKIP() << "run by the movie checks with --movie-dir";
  const std::string wav = File("tone.wav", Wav(2.0));
  std::shared_ptr<ppt::Presentation> pres;
  std::shared_ptr<ppt::Slide> slide;
  std::shared_ptr<ppt::Shape> none;
  // Pads the movie with 30 frames, which at 12 fps is 2.5 seconds, longer than the two-second
  // tone. It then writes the movie and a sound check for it, and resets the movie, frame count and
  // queue for the next case.
  auto finish = [&](const std::string& name) {
    for (int i = 0; i < 30; ++i) converter->AddFrame("", 0, nullptr);
    swf::WriteMovie(converter->MovieHandle, dir + "/" + name + ".swf", 400, 300, 12);
    swf::DeleteMovie(converter->MovieHandle);
    converter->MovieHandle = swf::CreateMovie(-1);
    converter->FrameCount = 0;
    core::gv_SlideSounds.assign(1, core::SlideSound{});
    movie::Steps().Sound(0.05, 15000).Write(dir + "/" + name + ".steps.json");
  };

  converter->QueueSlideSound(none, wav);
  converter->AddFrame("S1PS", 0, nullptr);
  ASSERT_TRUE(converter->AddEventSound(core::gv_SlideSounds[1].FileName));
  finish("sound-event");

  converter->QueueSlideSound(none, wav);
  int32_t start = 0;
  int16_t written = 0;
  ASSERT_TRUE(converter->WriteStreamedAudioFrames(pres, start, written, slide));
  finish("sound-streamed");

  ppt::DeckBuilder deck;
  deck.Slide().Sound(Wav(2.0), "").PlayOnEntry(2, false);
  std::shared_ptr<ppt::Shape> shape = deck.LastShape();
  bool found = false;
  // A frame is closed first, so the continuous sound's sprite is placed in the frame after it.
  converter->AddFrame("", 0, nullptr);
  ASSERT_TRUE(converter->ConvertSoundShape(shape, found, false));
  finish("sound-continuous");
}

}  // namespace
