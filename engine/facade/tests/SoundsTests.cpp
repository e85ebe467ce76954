/*
 * Tests Sounds::ValidateWav against WAV files built in memory. Each case writes its file to one
 * scratch path and checks the result and the events seen by a recording client. That client
 * answers any info question by setting gv_UserResponse, as a user would. The cases vary the RIFF
 * and WAVE tags, the format chunk's length and channel count, a chunk placed before the format
 * chunk, and missing chunks. A second test covers an unreadable file, the debug message box, a
 * null slide and BytesToText.
 */
#include <gtest/gtest.h>

#include "engine/facade/EngineState.h"
#include "engine/facade/Settings.h"
#include "engine/facade/Sounds.h"
#include "engine/facade/tests/FacadeTestSupport.h"
#include "platform/ppt/Slides.h"

using namespace core;
using namespace facade_tests;

namespace {

// A WAV file: RIFF header, the chunks `before`, a format chunk of `chunkLength` bytes (format
// tag 1 and `channels`) and a data chunk of four bytes.
vb::Bytes Header(const char* riff, const char* wave, int32_t chunkLength, int16_t channels,
                 const vb::Bytes& before = {}) {
  // The first four bytes are the RIFF tag as given, so a wrong or lower-case tag can be tested.
  vb::Bytes b(riff, riff + 4);
  // Appends v little-endian, lowest byte first.
  auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  // A placeholder for the RIFF size, overwritten at the end once the whole length is known.
  u32(0);
  b.insert(b.end(), wave, wave + 4);
  b.insert(b.end(), before.begin(), before.end());
  b.insert(b.end(), {'f', 'm', 't', ' '});
  u32(static_cast<uint32_t>(chunkLength));
  vb::Bytes format(static_cast<size_t>(chunkLength), 0);
  format[0] = 1;
  // The channel count sits at byte offset 2 of the format chunk; the guard keeps very short chunks
  // from being written past their end.
  if (format.size() > 2) format[2] = static_cast<uint8_t>(channels);
  b.insert(b.end(), format.begin(), format.end());
  // RIFF chunks of odd length are followed by one pad byte that their length field does not count:
  // a 41-byte chunk takes 42 bytes.
  if (chunkLength & 1) b.push_back(0);
  // Data chunk header with length 4, then its four zero bytes.
  b.insert(b.end(), {'d', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0});
  // The RIFF size counts everything after its own 8-byte tag and size field: Header("RIFF",
  // "WAVE", 16, 2) is 12 + 8 + 16 + 12 = 48 bytes, so it holds 40.
  const uint32_t size = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

// A LIST chunk of odd length 3 plus its pad byte, so a scanner must step over the padding to reach
// the format chunk.
const vb::Bytes kList = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};

}  // namespace

TEST(Sounds, HeadersTimesAnswers) {
  const std::string q1 = "Sound on slide 4 REJECTED.\r\nEncountered invalid wav file (bad RIFF header).\r\nPress <OK> to continue without sound, <Cancel> to end conversion now.";
  const std::string q2 = "Sound on slide 4 REJECTED.\r\nEncountered invalid wav file (bad WAVE header).\r\nPress <OK> to continue without sound, <Cancel> to end conversion now.";
  const std::string q3 = "Encountered suspicious wav file header belonging to sound on slide 4. Header length > 20. Sound not rejected.\r\nPress <OK> to continue, <Cancel> to end conversion now.";
  const std::string q4 = "Sound on slide 4 REJECTED.\r\n\r\nAudio Channels Invalid: 3\r\nPress <OK> to continue without sound, <Cancel> to end conversion now.";
  struct Case {
    vb::Bytes file;
    eUserResponse answer;
    bool result;
    std::string question;  // empty: none asked
    bool reported;         // ErrorMsg + SM_CONVERSION_ABEND
  } cases[] = {
      {Header("RIFF", "WAVE", 16, 2), UserCancel, true, "", false},
      {Header("RIFF", "WAVE", 18, 1), UserCancel, true, "", false},
      {Header("RIFF", "WAVE", 20, 1), UserCancel, true, "", false},
      {Header("RIFF", "WAVE", 22, 2), UserOK, true, q3, false},
      {Header("RIFF", "WAVE", 22, 2), UserUnset, true, q3, false},
      {Header("RIFF", "WAVE", 22, 2), UserCancel, false, q3, true},
      {Header("RIFX", "WAVE", 16, 2), UserOK, false, q1, false},
      {Header("riff", "WAVE", 16, 2), UserUnset, false, q1, false},
      {Header("RIFX", "WAVE", 16, 2), UserCancel, false, q1, true},
      {Header("RIFF", "WAVX", 16, 2), UserOK, false, q2, false},
      {Header("RIFF", "WAVE", 14, 2), UserOK, false, q2, false},
      {Header("RIFF", "WAVE", 14, 2), UserCancel, false, q2, true},
      {Header("RIFF", "WAVE", 16, 3), UserOK, false, q4, false},
      {Header("RIFF", "WAVE", 16, 3), UserCancel, false, q4, true},
      {vb::Bytes{'R', 'I', 'F', 'F'}, UserOK, false, q2, false},  // cut short: zeros follow
      // The format chunk is found where it stands; the extensible form's 40 bytes are usual.
      {Header("RIFF", "WAVE", 16, 2, kList), UserCancel, true, "", false},
      {Header("RIFF", "WAVE", 16, 3, kList), UserOK, false, q4, false},
      {Header("RIFF", "WAVE", 40, 1), UserCancel, true, "", false},
      {Header("RIFF", "WAVE", 41, 1), UserOK, true, q3, false},
      // Without a format chunk, or without a data chunk after it.
      {vb::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, UserOK, false, q2, false},
      {[] {
         // Cutting the last 12 bytes drops the whole data chunk (8-byte header, 4 bytes of data);
         // the RIFF size still counts them.
         vb::Bytes noData = Header("RIFF", "WAVE", 16, 2);
         noData.resize(noData.size() - 12);
         return noData;
       }(),
       UserOK, false, q2, false},
  };
  std::string path = ScratchFolder("sounds") + "sound.wav";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    WriteFile(path, c.file);
    // A new Sounds and client per case, so no events carry over from one case to the next.
    Sounds sounds;
    auto client = std::make_shared<RecordingClient>();
    // The previous case left gv_UserResponse set to its answer, so this check only passes if it is
    // unset again before each question.
    client->onInfo = [&](euInfoMsg, const std::string&) {
      EXPECT_EQ(gv_UserResponse, UserUnset);
      gv_UserResponse = c.answer;
    };
    sounds.Events.Advise(client);
    EXPECT_EQ(sounds.ValidateWav(path, 4), c.result) << "case " << i;
    std::vector<std::string> expected;
    // Info events are recorded as "Info", the code in hex, then the text.
    if (!c.question.empty()) expected.push_back("Info 0x800402C1 " + c.question);
    // A cancelled question adds an error and the abend status after it; both are checked here and
    // then trimmed, so the last comparison sees only the question.
    if (c.reported) {
      ASSERT_EQ(client->events.size(), expected.size() + 2) << "case " << i;
      // rfind with position 0 returning 0 is a prefix test.
      EXPECT_EQ(client->events[expected.size()].rfind("Error 0x80040266 ", 0), 0u) << "case " << i;
      EXPECT_EQ(client->events.back(), StatusText(SM_CONVERSION_ABEND, 0, 0));
      client->events.resize(expected.size());
    }
    EXPECT_EQ(client->events, expected) << "case " << i;
  }
}

// A missing file gives two events; only the first one's code (53, shown as 0x35) is checked.
TEST(Sounds, UnreadableFileAndDebugTrace) {
  Sounds sounds;
  auto client = std::make_shared<RecordingClient>();
  sounds.Events.Advise(client);
  EXPECT_FALSE(sounds.ValidateWav("/no/such/sound.wav", 1));
  ASSERT_EQ(client->events.size(), 2u);
  EXPECT_EQ(client->events[0].rfind("Error 0x00000035 ", 0), 0u);

  std::string path = ScratchFolder("sounds-debug") + "mono.wav";
  WriteFile(path, Header("RIFF", "WAVE", 16, 1));
  CapturedMessageBoxes boxes;
  // With gv_DebugOn a valid header also shows a message box, which CapturedMessageBoxes records
  // instead of displaying.
  gv_DebugOn = true;
  EXPECT_TRUE(sounds.ValidateWav(path, 1));
  gv_DebugOn = false;
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Valid Wav File Header Found\r\nMono"}));
  client->events.clear();
  // The overload taking a slide fails with an empty slide pointer and reports two events.
  EXPECT_FALSE(sounds.ValidateWav(path, std::shared_ptr<ppt::Slide>()));
  EXPECT_EQ(client->events.size(), 2u);
  // Byte 0x80 becomes a three-byte UTF-8 sequence, while ASCII bytes are copied as they are.
  EXPECT_EQ(Sounds::BytesToText({'R', 0x80, 'F'}), "R\xE2\x82\xAC" "F");
}
