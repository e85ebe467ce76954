/*
 * Tests the slide and presentation tag objects and the factory registration. OvraSlide reads one
 * SLIDE_TYPE from its slide's MARV_TAGS, and only when GetTags is called. OvraPres reads six
 * options over their defaults. Both report failures through a message box titled "OvraMarks"
 * instead of a status. Setting new tags, or calling GetTags without tags, restores the start
 * values, and Save replaces the MARV_TAGS tag while leaving other tags alone.
 */
#include "tags/OvraPres.h"
#include "tags/OvraSlide.h"

#include "platform/com/ObjectFactory.h"
#include "tags/Ovra.h"
#include "tags/Register.h"
#include "tags/tests/FakeTags.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using ovra::testing::FakeTags;
using ovra::testing::MessageCapture;
using ovra::testing::SourceOf;
using ovra::testing::TaggedWith;

TEST(OvraSlide, ReadsTheSlideType) {
  struct Case {
    std::string value;
    int32_t type;
    std::string box;  // "" when none is shown
  };
  // The value may come with or without parentheses and with spaces. An empty value, a value with
  // no SLIDE_TYPE item, or one with the key inside a question text gives 0 and no box. A
  // non-number, or "2)" without its ";", gives 0 and one box.
  for (const Case& c : std::vector<Case>{
           {"SLIDE_TYPE=1", 1, ""},
           {"(SLIDE_TYPE=2;)", 2, ""},
           {"( SLIDE_TYPE = 3 ;)", 3, ""},
           {"(SLIDE_TYPE=-7;)", -7, ""},
           {"", 0, ""},
           {"(SHAPE_TYPE=1;Q_NBR=2;Q_VER=1;Q_ATTEMPTS=1;Q_TEXT=t;Q_REV_ST=1;Q_REV_END=1;)", 0, ""},
           // A text that holds the key is no SLIDE_TYPE item.
           {"(SHAPE_TYPE=1;Q_NBR=2;Q_VER=1;Q_ATTEMPTS=1;Q_TEXT=see SLIDE_TYPE=3;;Q_REV_ST=1;"
            "Q_REV_END=1;)", 0, ""},
           {"(SLIDE_TYPE=x;)", 0, "Error in Slide_ReadTag: 13Type mismatch"},
           {"(SLIDE_TYPE=2)", 0, "Error in Slide_ReadTag: 13Type mismatch"},
       }) {
    MessageCapture boxes;
    ovra::OvraSlide slide;
    slide.SetSlideTags(SourceOf(TaggedWith(c.value)));
    // SetSlideTags only stores the source; unlike Ovra's SetShapeTags, it reads nothing.
    EXPECT_EQ(slide.SlideType(), 0) << "not read before GetTags";
    slide.GetTags();
    EXPECT_EQ(slide.SlideType(), c.type) << c.value;
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.value;
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.value;
      EXPECT_EQ(boxes.boxes[0].text, c.box);
      EXPECT_EQ(boxes.boxes[0].title, "OvraMarks");
      EXPECT_EQ(boxes.boxes[0].buttons, 0);
    }
  }
}

TEST(OvraSlide, SetClearsAndSaveWritesTheType) {
  MessageCapture boxes;
  ovra::OvraSlide slide;
  auto tags = TaggedWith("(SLIDE_TYPE=2;)");
  // Another tag is placed before MARV_TAGS to check that Save touches only MARV_TAGS.
  tags->tags.insert(tags->tags.begin(), {"QUESTION_GUID", "{g}"});
  slide.SetSlideTags(SourceOf(tags));
  slide.GetTags();
  EXPECT_EQ(slide.SlideType(), 2);
  slide.SetSlideTags(SourceOf(tags));  // the same slide again
  // Setting the same slide again still resets the type to 0.
  EXPECT_EQ(slide.SlideType(), 0);

  slide.SetSlideType(ovra::SLT_NOT_OVRA_TAGGED);
  slide.Save();
  // The slide object writes its type in parenthesised form, unlike the plain "SLIDE_TYPE=1" that
  // Ovra's Save leaves on a slide.
  EXPECT_EQ(tags->Get("MARV_TAGS"), "(SLIDE_TYPE=0;)");
  EXPECT_EQ(tags->Get("QUESTION_GUID"), "{g}");
  slide.SetSlideType(ovra::SLT_OVRA_TAGGED_WRONG);
  slide.Save();
  slide.GetTags();
  EXPECT_EQ(slide.SlideType(), 3);

  // Without a slide nothing happens and nothing is shown.
  ovra::OvraSlide empty;
  empty.SetSlideType(ovra::SLT_OVRA_TAGGED);
  // Without tags, GetTags still resets the set type to 0, while Save writes nothing and shows no
  // box.
  empty.GetTags();
  EXPECT_EQ(empty.SlideType(), 0);
  empty.Save();
  EXPECT_TRUE(boxes.boxes.empty());

  // A failed add leaves the slide without the tag.
  tags->failAdd = true;
  slide.Save();
  // The old value is gone and the new one was never added, so the slide ends with no MARV_TAGS and
  // one box.
  EXPECT_EQ(tags->Get("MARV_TAGS"), "<none>");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "Error in Slide_Save: -2147188720Tags.Add : the object does not exist");
}

// Gathers the six options in the order Save writes them, so each full-state check compares a
// single array.
std::array<int16_t, 6> Options(const ovra::OvraPres& p) {
  return {p.AudioType(),   p.IncludeNavButtons(), p.IncludeSlideCounter(),
          p.IsFinalExam(), p.HasAudio(),          p.AddSpecialTransparentBrowserButton()};
}

TEST(OvraPres, ReadsTheOptionsOverTheirDefaults) {
  using Six = std::array<int16_t, 6>;
  // Defaults in Options order: audio type 0, navigation buttons 1, slide counter 1, final exam 1,
  // has-audio 0, browser button 1.
  const Six defaults{0, 1, 1, 1, 0, 1};
  struct Case {
    std::string value;
    Six options;
    std::string box;
  };
  // Items may come in any order. A bad item stops the read and shows one box. The empty AUDIO_TYPE
  // keeps every default, including the final exam despite IS_FINAL_EXAM=2. HAS_AUDIO=99999, above
  // int16_t's 32767, keeps the AUDIO_TYPE=2 read before it but leaves the browser button at 1.
  for (const Case& c : std::vector<Case>{
           {"", defaults, ""},
           {"INCLUDE_NAV_BUTTONS=0;", {0, 0, 1, 1, 0, 1}, ""},
           {"AUDIO_TYPE=3;INCLUDE_NAV_BUTTONS=0;INCLUDE_SLIDE_COUNTER=1;IS_FINAL_EXAM=2;"
            "HAS_AUDIO=-1;ADD_TRANS_BRWSR_BTN=5;",
            {3, 0, 1, 2, -1, 5}, ""},
           {"IS_FINAL_EXAM=0;AUDIO_TYPE=2;", {2, 1, 1, 0, 0, 1}, ""},  // any order by hand
           {"AUDIO_TYPE=;IS_FINAL_EXAM=2;", defaults, "Error in Pres_GetTags: 13Type mismatch"},
           {"AUDIO_TYPE=2;HAS_AUDIO=99999;ADD_TRANS_BRWSR_BTN=0;", {2, 1, 1, 1, 0, 1},
            "Error in Pres_GetTags: 6Overflow"},
       }) {
    MessageCapture boxes;
    ovra::OvraPres pres;
    pres.SetPresentationTags(SourceOf(TaggedWith(c.value)));
    pres.GetTags();
    EXPECT_EQ(Options(pres), c.options) << c.value;
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.value;
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.value;
      EXPECT_EQ(boxes.boxes[0].text, c.box);
      EXPECT_EQ(boxes.boxes[0].title, "OvraMarks");
    }
  }
}

TEST(OvraPres, SaveWritesTheSixItemsAndReadsBack) {
  MessageCapture boxes;
  auto tags = TaggedWith("AUDIO_TYPE=1;");
  ovra::OvraPres pres;
  pres.SetPresentationTags(SourceOf(tags));
  pres.SetAudioType(3);
  pres.SetIncludeNavButtons(0);
  pres.SetIncludeSlideCounter(1);
  pres.SetIsFinalExam(2);
  pres.SetHasAudio(0);
  pres.SetAddSpecialTransparentBrowserButton(1);
  pres.Save();
  // All six items are written in a fixed order without parentheses, replacing the old
  // "AUDIO_TYPE=1;".
  EXPECT_EQ(tags->Get("MARV_TAGS"),
            "AUDIO_TYPE=3;INCLUDE_NAV_BUTTONS=0;INCLUDE_SLIDE_COUNTER=1;IS_FINAL_EXAM=2;"
            "HAS_AUDIO=0;ADD_TRANS_BRWSR_BTN=1;");
  // The value is changed only in memory, so the next GetTags can be seen to bring 3 back from the
  // saved tag.
  pres.SetAudioType(0);
  pres.GetTags();
  EXPECT_EQ(Options(pres), (std::array<int16_t, 6>{3, 0, 1, 2, 0, 1}));

  // Setting the presentation and Clear restore the defaults; without a presentation GetTags
  // still does, and Save does nothing.
  pres.SetPresentationTags(SourceOf(tags));
  EXPECT_EQ(Options(pres), (std::array<int16_t, 6>{0, 1, 1, 1, 0, 1}));
  ovra::OvraPres none;
  none.SetIsFinalExam(5);
  none.GetTags();
  // GetTags without a presentation sets the option back to its default 1.
  EXPECT_EQ(none.IsFinalExam(), 1);
  none.Save();
  EXPECT_TRUE(boxes.boxes.empty());

  tags->failAdd = true;
  pres.Save();
  EXPECT_EQ(tags->Get("MARV_TAGS"), "<none>");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.rfind("Error in Slide_Save: -2147188720", 0), 0u);
}

TEST(Registration, CreatesTheTagObjectsByIdentifier) {
  com::ObjectFactory factory;
  ovra::RegisterOvraMarks(factory);
  // The three spellings show that prog IDs are looked up without regard to case.
  auto shapeTags = std::dynamic_pointer_cast<ovra::IOvra>(factory.Create("OvraMarks.Ovra"));
  auto slideTags = std::dynamic_pointer_cast<ovra::IOvraSlide>(factory.Create("ovramarks.ovraslide"));
  auto presTags = std::dynamic_pointer_cast<ovra::IOvraPres>(factory.Create("OVRAMARKS.OVRAPRES"));
  ASSERT_TRUE(shapeTags);
  ASSERT_TRUE(slideTags);
  ASSERT_TRUE(presTags);
  // Each creation is a new object in its start state.
  EXPECT_NE(factory.Create("OvraMarks.Ovra"), std::dynamic_pointer_cast<ovra::Ovra>(shapeTags));
  EXPECT_EQ(shapeTags->ShapeType(), ovra::ST_NOTHING);
  EXPECT_TRUE(shapeTags->Question());
  EXPECT_TRUE(shapeTags->Choice());
  // A new slide object reads as SLT_NOT_OVRA_TAGGED, which Save writes as SLIDE_TYPE=0.
  EXPECT_EQ(slideTags->SlideType(), ovra::SLT_NOT_OVRA_TAGGED);
  EXPECT_EQ(presTags->AudioType(), 0);
  EXPECT_EQ(presTags->IncludeNavButtons(), 1);
  EXPECT_EQ(presTags->IncludeSlideCounter(), 1);
  EXPECT_EQ(presTags->IsFinalExam(), 1);
  EXPECT_EQ(presTags->AddSpecialTransparentBrowserButton(), 1);
  // The records are not creatable.
  EXPECT_EQ(factory.Create("OvraMarks.Question"), nullptr);
  EXPECT_EQ(factory.Create("OvraMarks.Choice"), nullptr);
}

}  // namespace
