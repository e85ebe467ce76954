/*
 * Tests for a movie writer driven through its VB-style call layer. Most tests pass their calls to
 * TagsOfCalls, which builds a movie, writes it, reads the file back and compares the decoded tags
 * with expected values. Other tests cover the header, byte-for-byte repeatability, errors raised
 * as vb::ErrObject with a number and message, handle lifetimes, sprites, text encoding and file
 * replacement. The last groups check raw tag layouts in the serializer and how internal::TagStream
 * keeps order and reports failure for a tag whose data arrives later.
 */
#include "platform/swf/Serializer.h"
#include "platform/swf/Timeline.h"
#include "platform/swf/tests/TestUtil.h"

#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>

namespace swf::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Tags written by the calls, after the background tag.
std::vector<Tag> TagsOfCalls(const std::function<void(int32_t)>& calls) {
  const auto dir = TestDir("calls");
  const int32_t movie = CreateMovie(-1);
  calls(movie);
  ReadMovie m = WriteAndRead(movie, dir);
  DeleteMovie(movie);
  // Every written movie starts with a background tag. It is checked and then dropped so that each
  // case lists only the tags its own calls produced. If the movie has no tags at all, at() throws
  // and gtest reports a failure.
  EXPECT_TRUE(std::holds_alternative<SetBackgroundColor>(m.tags.at(0)));
  m.tags.erase(m.tags.begin());
  return m.tags;
}

int32_t Square(int32_t movie, int32_t x = 0) {
  // Corners are in points, 10 wide. The expected shape below has 200-twip bounds, so each point is
  // 20 twips.
  const PolygonPoint p[4] = {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}};
  // The expected square in EachCallWritesItsTags shows how this record comes out. Colour 0x0000FF
  // becomes red 255 with alpha 128, and this is character id 1 in a new movie.
  return AddPolygon(movie, PolygonRecord{4, 0, 0, 0x0000FF, 128, 1}, p);
}

// Only depth, character and the move flag are set. Equality then matches a placement whose
// optional fields (name, matrix) are all absent.
PlaceObject2 Placed(uint16_t depth, uint16_t id, bool move = false) {
  PlaceObject2 p;
  p.depth = depth;
  p.characterId = id;
  p.move = move;
  return p;
}

TEST(Calls, EachCallWritesItsTags) {
  struct Case {
    const char* name;
    std::function<void(int32_t)> calls;
    std::vector<Tag> expected;
  };
  PlaceObject2 named = Placed(5, 1);
  named.name = "box";
  // PlaceObject at 10, -2 points gives a translation of 200, -40 twips (×20).
  PlaceObject2 offset = Placed(6, 1);
  offset.matrix = MatrixRecord::Translate(Twips(200), Twips(-40));
  // Matrix(m, 2, 0.5, 0, 0, 1, 2) gives 16.16 fixed-point scales 0x20000 (2.0) and 0x8000 (0.5),
  // and a translation of 1, 2 points = 20, 40 twips.
  PlaceObject2 scaled = Placed(3, 1);
  scaled.matrix = MatrixRecord::Translate(Twips(20), Twips(40));
  scaled.matrix->scaleX = 0x20000;
  scaled.matrix->scaleY = 0x8000;
  // MoveObject writes a move with no character id. A unit-scale, zero-offset matrix compares equal
  // to a default MatrixRecord.
  PlaceObject2 moved;
  moved.depth = 3;
  moved.move = true;
  moved.matrix = MatrixRecord{};
  // The tag Square writes in a fresh movie: four 200-twip edges around the fill, starting with a
  // move to the origin that selects fill style 1.
  DefineShape square;
  square.version = 3;
  square.id = 1;
  square.bounds = Rect{Twips(0), Twips(200), Twips(0), Twips(200)};
  square.fillStyles = {FillStyle{FillType::Solid, Rgba{255, 0, 0, 128}, 0, {}}};
  StyleChange start;
  start.moveTo = std::make_pair(Twips(0), Twips(0));
  start.fillStyle1 = 1;
  square.records = {start, StraightEdge{Twips(200), Twips(0)}, StraightEdge{Twips(0), Twips(200)},
                    StraightEdge{Twips(-200), Twips(0)}, StraightEdge{Twips(0), Twips(-200)}};

  const std::vector<Case> cases = {
      {"frame", [](int32_t m) { NewFrame(m); }, {ShowFrame{}}},
      {"labelled frame: the label is in the frame that begins",
       [](int32_t m) { NewFrame(m, "S1PS"); }, {ShowFrame{}, FrameLabel{"S1PS"}}},
      {"polygon", [](int32_t m) { Square(m); }, {square}},
      {"plain placement", [](int32_t m) { PlaceObject(m, Square(m), 5, 0, 0, 0, 0, "", 0); },
       {square, Placed(5, 1)}},
      {"named placement", [](int32_t m) { PlaceObject(m, Square(m), 5, 0, 0, 0, -1, "box", -1); },
       {square, named}},
      {"placement moved by points", [](int32_t m) { PlaceObject(m, Square(m), 6, 10, -2); },
       {square, offset}},
      {"placing over an object replaces it",
       [](int32_t m) {
         // The first placement at an occupied depth becomes a move (move = true). After
         // RemoveObject the depth is free again, so the next placement is a plain one.
         const int32_t id = Square(m);
         PlaceObject(m, id, 5);
         PlaceObject(m, id, 5);
         RemoveObject(m, 5);
         PlaceObject(m, id, 5);
       },
       {square, Placed(5, 1), Placed(5, 1, true), RemoveObject2{5}, Placed(5, 1)}},
      {"matrix placement and move; moving an empty depth writes nothing",
       [](int32_t m) {
         const int32_t id = Square(m);
         FullPlaceObject(m, id, 3, Matrix(m, 2, 0.5, 0, 0, 1, 2), 255, "");
         MoveObject(m, 3, Matrix(m, 1, 1, 0, 0, 0, 0));
         // Depth 4 holds nothing, so this call adds no tag.
         MoveObject(m, 4, Matrix(m, 1, 1, 0, 0, 0, 0));
       },
       {square, scaled, moved}},
      {"action tag",
       [](int32_t m) {
         const int32_t tag = CreateActionTag(m);
         AddActionToTag(tag, ActionPlay());
         // Goto-label is 0x8C with a 16-bit length of 5: the four label bytes plus the closing
         // NUL.
         AddActionToTag(tag, ActionGotoLabel("S2LS"));
         WriteActionTag(m, tag);
       },
       {DoAction{{{0x06}, {0x8C, 5, 0, 'S', '2', 'L', 'S', 0}}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TagsOfCalls(c.calls), c.expected) << c.name;
  }
}

TEST(Calls, ButtonsHaveOnlyAHitAreaAndRunTheirActionOnRelease) {
  struct Case {
    // Each maker takes the movie, a depth, four rectangle numbers and an action handle, and
    // returns the button's character id.
    int32_t (*make)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    std::vector<ButtonCondAction> actions;
  };
  // Stop-sounds and play opcodes, as listed in EveryActionMakerGivesItsBytes.
  const Bytes stop = {0x09}, play = {0x06};
  const std::vector<Case> cases = {
      {TransparentButton, {{kCondOverDownToOverUp, {play}}}},
      {TransparentButtonStopAudio, {{kCondOverDownToOverUp, {stop, play}}}},
      {TransparentButtonStopAudio2, {{kCondOverUpToOverDown, {stop}}, {kCondOverDownToOverUp, {play}}}},
  };
  for (const Case& c : cases) {
    const auto tags = TagsOfCalls([&](int32_t m) {
      // The hit shape takes id 1, so the first button is 2. The shape bounds below are 360×20 =
      // 7200 and 540×20 = 10800 twips.
      EXPECT_EQ(c.make(m, 5011, 360, 540, 0, 0, ActionPlay()), 2);
      // A second button over the same rectangle shares the hit shape.
      EXPECT_EQ(c.make(m, 5012, 0, 0, 360, 540, ActionPlay()), 3);
    });
    // Expected order: hit shape, button 2, its placement, button 3 (no new shape) and its
    // placement.
    ASSERT_EQ(tags.size(), 5u);
    const auto& shape = std::get<DefineShape>(tags[0]);
    EXPECT_EQ(shape.bounds, (Rect{Twips(0), Twips(7200), Twips(0), Twips(10800)}));
    const auto& button = std::get<DefineButton2>(tags[1]);
    EXPECT_EQ(button.id, 2);
    ASSERT_EQ(button.records.size(), 1u);
    // The single record is shown only in the hit-test state, so the button has no visible look.
    EXPECT_EQ(button.records[0].states, kButtonHitTest);
    EXPECT_EQ(button.records[0].characterId, 1);
    EXPECT_EQ(button.actions, c.actions);
    EXPECT_EQ(std::get<PlaceObject2>(tags[2]), Placed(5011, 2));
    EXPECT_EQ(std::get<DefineButton2>(tags[3]).records[0].characterId, 1);
    EXPECT_EQ(std::get<PlaceObject2>(tags[4]), Placed(5012, 3));
  }
}

TEST(Calls, EveryActionMakerGivesItsBytes) {
  struct Case {
    std::function<int32_t()> make;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {ActionPlay, {0x06}},
      {ActionStop, {0x07}},
      {ActionNextFrame, {0x04}},
      {ActionPrevFrame, {0x05}},
      {ActionStopSounds, {0x09}},
      {ActionSetVariable, {0x1D}},
      {[] { return ActionGotoFrame(300); }, {0x81, 2, 0, 0x2C, 0x01}},
      {[] { return ActionGotoLabel("S12PS"); }, {0x8C, 6, 0, 'S', '1', '2', 'P', 'S', 0}},
      {[] { return ActionWaitForFrame(30, 2); }, {0x8A, 3, 0, 30, 0, 2}},
      {[] { return ActionGetURL("/p.swf", "_level1"); },
       {0x83, 15, 0, '/', 'p', '.', 's', 'w', 'f', 0, '_', 'l', 'e', 'v', 'e', 'l', '1', 0}},
      {[] { return ActionGetURL2(2); }, {0x9A, 1, 0, 0x80}},
      {[] { return ActionGetURL2(1); }, {0x9A, 1, 0, 0x40}},
      {[] { return ActionPushString("BEST"); }, {0x96, 6, 0, 0, 'B', 'E', 'S', 'T', 0}},
      {[] { return ActionPushString("é"); }, {0x96, 4, 0, 0, 0xC3, 0xA9, 0}},
  };
  // All actions go into one tag. The expected bytes are collected in the same order as the calls.
  std::vector<Bytes> expected;
  const auto tags = TagsOfCalls([&](int32_t m) {
    const int32_t tag = CreateActionTag(m);
    for (const Case& c : cases) {
      AddActionToTag(tag, c.make());
      expected.push_back(c.bytes);
    }
    WriteActionTag(m, tag);
  });
  ASSERT_EQ(tags.size(), 1u);
  // DoAction keeps each action's bytes apart. The closing 0x00 is added only when the tag is
  // written (see the DoAction case in the serializer test).
  EXPECT_EQ(std::get<DoAction>(tags[0]).actions, expected);
}

TEST(Movie, HeaderCarriesSizeRateFramesAndBackground) {
  const auto dir = TestDir("header");
  const int32_t movie = CreateMovie(-1);
  SetBackground(movie, 0x336699);  // VB colour: red 0x99, green 0x66, blue 0x33
  NewFrame(movie);
  NewFrame(movie, "end");
  const auto tag = CreateActionTag(movie);
  AddActionToTag(tag, ActionStopSounds());
  // This DoAction is still written, as the last of the five tags.
  WriteActionTag(movie, tag);  // after the last frame break
  // 720×540 points gives 14400×10800 twips. The rate 12 is stored as 8.8 fixed point, hence 12 <<
  // 8.
  const ReadMovie m = WriteAndRead(movie, dir, 720, 540, 12);
  DeleteMovie(movie);
  EXPECT_EQ(std::string(m.signature), "CWS");
  EXPECT_EQ(m.version, 6);
  EXPECT_EQ(m.frameSize, (Rect{Twips(0), Twips(14400), Twips(0), Twips(10800)}));
  EXPECT_EQ(m.frameRate, 12 << 8);
  EXPECT_EQ(m.frameCount, 2);
  EXPECT_TRUE(m.endTagSeen);
  // Background, two ShowFrames, the "end" label and the DoAction.
  ASSERT_EQ(m.tags.size(), 5u);
  EXPECT_EQ(m.tags[0], Tag(SetBackgroundColor{Rgb{0x99, 0x66, 0x33}}));
  EXPECT_TRUE(std::holds_alternative<DoAction>(m.tags[4]));
  EXPECT_EQ(TagsOf<ShowFrame>(m.tags).size(), m.frameCount);
}

// 300 frames. Depths cycle through 1..40, so later placements land on occupied depths and become
// moves. Every tenth frame gets a label.
void Script(int32_t movie) {
  const int32_t id = Square(movie);
  for (int i = 0; i < 300; ++i) {
    PlaceObject(movie, id, 1 + i % 40, i % 7, i % 5);
    const int32_t tag = CreateActionTag(movie);
    AddActionToTag(tag, ActionPushString("v" + std::to_string(i)));
    WriteActionTag(movie, tag);
    NewFrame(movie, i % 10 == 0 ? "L" + std::to_string(i) : "");
  }
}

TEST(Movie, SameCallsGiveTheSameBytes) {
  const auto dir = TestDir("determinism");
  std::vector<Bytes> outputs;
  for (int run = 0; run < 2; ++run) {
    const int32_t movie = CreateMovie(-1);
    Script(movie);
    outputs.push_back(WriteBytes(movie, dir));
    // Writing again gives the same file; the movie stays open for more frames.
    EXPECT_EQ(WriteBytes(movie, dir), outputs.back());
    NewFrame(movie);
    EXPECT_EQ(WriteAndRead(movie, dir).frameCount, 301);
    DeleteMovie(movie);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  // The bytes saved before that extra frame still read back as 300 frames.
  EXPECT_EQ(ReadMovieBytes(outputs[0]).frameCount, 300);
}

// The call must throw vb::ErrObject with the given number and a description containing the given
// text. No throw is a failure; any other exception type leaves this helper uncaught.
void ExpectError(const std::function<void()>& call, int32_t number, const std::string& says,
                 const char* what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, number) << what << ": " << e.Description;
    EXPECT_NE(e.Description.find(says), std::string::npos) << what << ": " << e.Description;
  }
}

// Bad arguments raise 5 and exceeding a count raises 6, VB's invalid-call and overflow numbers.
TEST(Limits, FramesDepthsAndCharactersHaveClearErrors) {
  const int32_t movie = CreateMovie(-1);
  // kMaxFrames frames are accepted, and the next one raises.
  for (int i = 0; i < kMaxFrames; ++i) NewFrame(movie);
  ExpectError([&] { NewFrame(movie); }, 6, "at most 16000 frames", "frame 16001");
  const int32_t id = Square(movie);
  ExpectError([&] { PlaceObject(movie, id, 0); }, 5, "depth 0", "depth 0");
  ExpectError([&] { PlaceObject(movie, id, 16001); }, 6, "deepest depth 16000", "depth 16001");
  ExpectError([&] { RemoveObject(movie, -3); }, 5, "depth -3", "depth -3");
  ExpectError([&] { PlaceObject(movie, 2, 1); }, 5, "character 2 is not defined", "undefined");
  ExpectError([&] { ActionGotoFrame(16000); }, 5, "frame 16000", "goto 16000");
  ExpectError([&] { SetJPEGQuality(0); }, 5, "JPEG quality 0", "quality");
  ExpectError([&] { SetBackground(movie, -1); }, 5, "colour -1", "colour");
  ExpectError([&] { WriteMovie(movie, "/tmp/x.swf", 720, 540, 0); }, 5, "frame rate 0", "rate");
  // The first Square took id 1, so this loop brings the ids up to 65535, and the next definition
  // overflows.
  for (int i = 1; i < kMaxCharacterId; ++i) Square(movie);
  ExpectError([&] { Square(movie); }, 6, "at most 65535 characters", "character 65536");
  // A button also needs a new character for its hit shape, so it fails in the same way.
  ExpectError([&] { TransparentButton(movie, 1, 0, 0, 1, 1, ActionPlay()); }, 6,
              "at most 65535 characters", "button");
  DeleteMovie(movie);
}

TEST(Handles, StaleAndWrongHandlesRaiseAndTouchNothing) {
  const int32_t movie = CreateMovie(-1);
  const int32_t id = Square(movie);
  const int32_t action = ActionPlay();
  const int32_t sprite = CreateSprite();
  DeleteMovie(movie);
  // Each entry uses a handle that is stale (the deleted movie) or of the wrong kind. Every one
  // must raise 5 with "is not the handle of".
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"DeleteMovie", [&] { DeleteMovie(movie); }},
      {"NewFrame", [&] { NewFrame(movie); }},
      {"PlaceObject", [&] { PlaceObject(movie, id, 1); }},
      {"RemoveObject", [&] { RemoveObject(movie, 1); }},
      {"SetBackground", [&] { SetBackground(movie, 0); }},
      {"WriteMovie", [&] { WriteMovie(movie, "/tmp/stale.swf", 10, 10, 12); }},
      {"AddPolygon", [&] { Square(movie); }},
      {"AddGraphic2", [&] { AddGraphic(movie, GraphicRecord{"x.jpg"}); }},
      {"AddSprite", [&] { AddSprite(movie, sprite); }},
      {"TransparentButton", [&] { TransparentButton(movie, 1, 0, 0, 1, 1, action); }},
      {"FlyAnimation", [&] { FlyAnimation(movie, id, 1, 0, 0, 1, 1, 10, 10, fLeft, 0, 7); }},
      {"WriteActionTag", [&] { WriteActionTag(movie, 1); }},
      {"an action as a movie", [&] { NewFrame(action); }},
      {"a sprite as a movie", [&] { AddPolygon(sprite, PolygonRecord{}, {}); }},
      {"a movie as an action", [&] { AddActionToTag(CreateActionTag(movie), movie); }},
      {"IterateEffect", [&] { IterateEffect(movie, 0); }},
      {"EndEffect", [&] { EndEffect(12345678); }},
      {"MoveObject", [&] { MoveObject(sprite, 1, 0); }},
  };
  for (const auto& [what, call] : calls) ExpectError(call, 5, "is not the handle of", what);
  // Asking a deleted movie for an action tag returns 0 instead of raising.
  EXPECT_EQ(CreateActionTag(movie), 0);
  // The button above did not use the action up: it still plays.
  const int32_t other = CreateMovie(-1);
  const int32_t tag = CreateActionTag(other);
  AddActionToTag(tag, action);
  // An action handle can be added to a tag only once.
  ExpectError([&] { AddActionToTag(tag, action); }, 5, "already used", "used action");
  WriteActionTag(other, tag);
  // Writing uses up the tag handle, so a second write is refused.
  ExpectError([&] { WriteActionTag(other, tag); }, 5, "is not the handle of an action tag", "tag");
  // AddSprite uses up the sprite handle, so the sprite can no longer be given frames.
  AddSprite(other, sprite);
  ExpectError([&] { NewFrame(sprite); }, 5, "is not the handle of", "used sprite");
  DeleteMovie(other);
}

TEST(Handles, DeletingAMovieFreesWhatBelongsToIt) {
  // Handles made for the movie (the unwritten action tag, the animation, the matrix) must all be
  // freed by DeleteMovie. The live count then returns to where it started.
  const size_t before = internal::LiveHandleCount();
  const int32_t movie = CreateMovie(-1);
  const int32_t id = Square(movie);
  CreateActionTag(movie);
  FlyAnimation(movie, id, 1, 0, 0, 10, 10, 100, 100, fTop, 0, 3);
  Matrix(movie, 1, 1, 0, 0, 5, 5);
  DeleteMovie(movie);
  EXPECT_EQ(internal::LiveHandleCount(), before);
}

TEST(Sprites, FramesAndPlacementsGoIntoTheSprite) {
  const auto tags = TagsOfCalls([](int32_t m) {
    const int32_t id = Square(m);
    const int32_t sprite = CreateSprite();
    PlaceObject(sprite, id, 1);
    NewFrame(sprite);
    RemoveObject(sprite, 1);
    NewFrame(sprite, "two");
    // The square is id 1, so the sprite gets id 2. Its frames, removals and label go into its own
    // tag list, not the movie's.
    EXPECT_EQ(AddSprite(m, sprite), 2);
    PlaceObject(m, 2, 201, 0, 0, 0, -1, "stream1", -1);
  });
  ASSERT_EQ(tags.size(), 3u);
  const auto& s = std::get<DefineSprite>(tags[1]);
  EXPECT_EQ(s.id, 2);
  EXPECT_EQ(s.frameCount, 2);
  // As in the main timeline, a label follows the ShowFrame that begins its frame.
  EXPECT_EQ(s.tags, (std::vector<Tag>{Placed(1, 1), ShowFrame{}, RemoveObject2{1}, ShowFrame{},
                                      FrameLabel{"two"}}));
  EXPECT_EQ(std::get<PlaceObject2>(tags[2]).name, "stream1");
}

TEST(Sprites, DefinitionsMadeForASpriteGoIntoTheMovieBeforeIt) {
  // The way the text code defines a character for a sprite target.
  const auto tags = TagsOfCalls([](int32_t m) {
    Square(m);  // movie id 1
    const int32_t sprite = CreateSprite();
    internal::Timeline& t = internal::GetTarget(sprite);
    // Define hands back a sprite-local id above 0xFFFF. The real id and a resolver are passed in
    // only when the sprite is added to a movie.
    const int32_t local = t.Define([](uint16_t id, const internal::CharacterResolver&) {
      return Tag(RawTag{TagCode::DefineFont2, {static_cast<uint8_t>(id), 0}});
    });
    EXPECT_GT(local, 0xFFFF);
    const int32_t text = t.Define([local](uint16_t id, const internal::CharacterResolver& resolve) {
      return Tag(RawTag{TagCode::DefineText, {static_cast<uint8_t>(id), 0, static_cast<uint8_t>(resolve(local))}});
    });
    PlaceObject(sprite, text, 1);
    PlaceObject(sprite, 1, 2);
    // A local id is rejected by the movie until the sprite has been added.
    ExpectError([&] { PlaceObject(m, text, 1); }, 5, "not defined in this movie", "local id");
    // Definitions are given movie ids in order, font 2 then text 3, and the sprite itself gets 4.
    EXPECT_EQ(AddSprite(m, sprite), 4);
  });
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[1], Tag(RawTag{TagCode::DefineFont2, {2, 0}}));
  // The resolver turned the font's local id into its movie id, 2.
  EXPECT_EQ(tags[2], Tag(RawTag{TagCode::DefineText, {3, 0, 2}}));
  // The text's local id is written as 3. The square's movie id 1 passes through unchanged.
  EXPECT_EQ(std::get<DefineSprite>(tags[3]).tags, (std::vector<Tag>{Placed(1, 3), Placed(2, 1)}));
}

TEST(Texts, AreUtf8AndEndAtANul) {
  const auto tags = TagsOfCalls([](int32_t m) {
    NewFrame(m, "Grüße");
    NewFrame(m, std::string("cut\0here", 8));
    NewFrame(m, "bad\xFF");
  });
  // UTF-8 is kept, an embedded NUL ends the text, and the invalid byte 0xFF becomes U+FFFD (EF BF
  // BD).
  EXPECT_EQ(TagsOf<FrameLabel>(tags),
            (std::vector<FrameLabel>{{"Grüße"}, {"cut"}, {"bad\xEF\xBF\xBD"}}));
}

TEST(Movie, WritingReplacesTheFileAndAFailureLeavesNothing) {
  const auto dir = TestDir("writing");
  const int32_t movie = CreateMovie(-1);
  NewFrame(movie);
  const auto path = dir / "out.swf";
  { std::ofstream(path) << "old"; }
  WriteMovie(movie, path.string(), 100, 100, 12);
  EXPECT_EQ(ReadMovieFile(path.string()).frameCount, 1);
  // 76 and 75 are VB's path-not-found and path/file access error numbers.
  ExpectError([&] { WriteMovie(movie, (dir / "no/such/dir.swf").string(), 10, 10, 12); }, 76,
              "can't create the movie file", "missing folder");
  std::filesystem::create_directory(dir / "taken.swf");
  ExpectError([&] { WriteMovie(movie, (dir / "taken.swf").string(), 10, 10, 12); }, 75,
              "can't write the movie file", "a folder in the way");
  // Neither failed write may leave a file behind, so only out.swf is a regular file. The taken.swf
  // folder is not counted.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  DeleteMovie(movie);
}

TEST(Serializer, RecordsHaveThePublishedLayout) {
  struct Case {
    const char* name;
    Tag tag;
    Bytes bytes;
  };
  PlaceObject2 moved;
  moved.depth = 100;
  moved.move = true;
  moved.matrix = MatrixRecord::Translate(Twips(20), Twips(-40));
  // Short tag headers are a little-endian 16-bit value of code << 6 | length. For example
  // RemoveObject2 is 28 << 6 | 2 = 0x0702, written as 02 07.
  const std::vector<Case> cases = {
      {"ShowFrame", ShowFrame{}, {0x40, 0x00}},
      {"RemoveObject2", RemoveObject2{100}, {0x02, 0x07, 100, 0}},
      {"SetBackgroundColor", SetBackgroundColor{Rgb{255, 255, 255}}, {0x43, 0x02, 255, 255, 255}},
      {"FrameLabel", FrameLabel{"S1PS"}, {0xC5, 0x0A, 'S', '1', 'P', 'S', 0}},
      {"PlaceObject2", Placed(100, 3), {0x85, 0x06, 0x02, 100, 0, 3, 0}},
      {"PlaceObject2 move", moved, {0x86, 0x06, 0x05, 100, 0, 0x0E, 0x52, 0xC0}},
      {"DoAction", DoAction{{{0x06}, {0x07}}}, {0x03, 0x03, 0x06, 0x07, 0x00}},
      {"long form", RawTag{TagCode::DefineSound, Bytes(63, 7)},
       [] { Bytes b = {0xBF, 0x03, 63, 0, 0, 0}; b.insert(b.end(), 63, 7); return b; }()},
  };
  for (const Case& c : cases) {
    Bytes out;
    WriteTag(out, c.tag);
    EXPECT_EQ(out, c.bytes) << c.name;
    size_t used = 0;
    // Reading the bytes back must give the same tag and consume every byte.
    EXPECT_EQ(ReadTag(out.data(), out.size(), &used), c.tag) << c.name;
    EXPECT_EQ(used, out.size()) << c.name;
  }
}

TEST(Serializer, LongEdgesAreSplitAndPolygonsKeepTheirCorners) {
  const auto tags = TagsOfCalls([](int32_t m) {
    // The 20000-point side is 400000 twips, too long for one edge. It must be split into steps of
    // at most 65535 twips each.
    const PolygonPoint p[3] = {{0, 0}, {20000, 0}, {0, 9000}};
    AddPolygon(m, PolygonRecord{3, 0, 0, 0x00FF00, 255, 0}, p);
  });
  const auto& s = std::get<DefineShape>(tags.at(0));
  EXPECT_EQ(s.lineStyles.size(), 1u);
  EXPECT_TRUE(s.fillStyles.empty());
  // Edge deltas are summed into absolute positions. The first corner is reached from the origin,
  // since the shape starts there.
  int32_t x = 0, y = 0;
  std::vector<std::pair<int32_t, int32_t>> corners;
  for (const auto& r : s.records) {
    if (const auto* e = std::get_if<StraightEdge>(&r)) {
      EXPECT_LE(std::abs(e->dx.Get()), 65535);
      x += e->dx.Get();
      y += e->dy.Get();
      corners.emplace_back(x, y);
    }
  }
  EXPECT_GT(corners.size(), 3u);
  EXPECT_EQ(corners.back(), std::make_pair(0, 0));
  // Splitting must still pass through the original far corner at 400000, 0.
  EXPECT_NE(std::find(corners.begin(), corners.end(), std::make_pair(400000, 0)), corners.end());
}

}  // namespace
}  // namespace swf::test

namespace swf::test {
namespace {

// A stream written to a file with a small stand-in header; the file's bytes.
Bytes StreamBytes(internal::TagStream& stream, const std::string& name) {
  const auto path = TestDir("held") / name;
  // The same header values go into every file, so comparing two results compares only their tag
  // bytes.
  stream.WriteFile(path.string(), {1, 2, 3}, 6);
  return ReadFileBytes(path.string());
}

Tag Bitmap(uint16_t id, const Bytes& bytes) { return DefineBitsJpeg2{id, bytes}; }

// Enough tags after the held one to be fed to the compressor in several pieces.
std::vector<Tag> ManyTags() {
  std::vector<Tag> tags;
  // 60 distinct 10000-byte bitmaps, ids 10 to 69.
  for (int i = 0; i < 60; ++i) tags.push_back(Bitmap(static_cast<uint16_t>(10 + i), Bytes(10000, static_cast<uint8_t>(i))));
  return tags;
}

TEST(TagStream, ATagStillBeingMadeKeepsItsPlaceAndTheBytesStayTheSame) {
  const Bytes picture(5000, 0x5A);
  internal::TagStream direct;
  direct.Append(ShowFrame{});
  direct.Append(Bitmap(1, picture));
  for (const Tag& t : ManyTags()) direct.Append(t);

  internal::TagStream held;
  std::promise<Bytes> data;
  held.Append(ShowFrame{});
  // The tag is built from the bytes only once the shared future is ready. Its place in the stream
  // is fixed now.
  held.AppendLater(data.get_future().share(), [](const Bytes& b) { return Bitmap(1, b); });
  for (const Tag& t : ManyTags()) held.Append(t);
  // Every later tag was appended before the data exists. The output must still match the stream
  // that had the bitmap up front.
  data.set_value(picture);  // the data comes last; WriteFile waits for it
  EXPECT_EQ(StreamBytes(held, "held.swf"), StreamBytes(direct, "direct.swf"));
}

TEST(TagStream, AFailedTagIsLeftOutAndRaisedOnceBeforeTheCallThatFindsItAddsAnything) {
  internal::TagStream expected;
  expected.Append(ShowFrame{});
  expected.Append(FrameLabel{"after"});

  internal::TagStream held;
  std::promise<Bytes> data;
  held.Append(ShowFrame{});
  // The bitmap never arrives. Its data is replaced by the exception set below.
  held.AppendLater(data.get_future().share(), [](const Bytes& b) { return Bitmap(1, b); });
  data.set_exception(std::make_exception_ptr(vb::ErrObject(481, "ToFlash: picture p.jpg could not be encoded")));
  try {
    // Append finds the stored error and throws it before adding anything, so "refused" never
    // enters the stream.
    held.Append(FrameLabel{"refused"});
    ADD_FAILURE() << "the failure was not raised";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 481);
    EXPECT_EQ(e.Description, "ToFlash: picture p.jpg could not be encoded");
  }
  held.Append(FrameLabel{"after"});  // raised once; the stream goes on
  // Neither the failed bitmap nor "refused" is written. Only ShowFrame and "after" remain.
  EXPECT_EQ(StreamBytes(held, "failed.swf"), StreamBytes(expected, "expected.swf"));
}

}  // namespace
}  // namespace swf::test
