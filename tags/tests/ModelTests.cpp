// The tag objects on decks of the presentation model, created through the object factory as
// the engine creates them.
#include "platform/com/ObjectFactory.h"
#include "platform/ppt/Ppt.h"
#include "tags/Ovra.h"
#include "tags/Register.h"
#include "tags/modOvra.h"
#include "tags/tests/FakeTags.h"

#include <gtest/gtest.h>

namespace {

using ovra::testing::MessageCapture;

// The GUID with its braces is 38 characters long, the length that the raw-substring checks below
// take from the first "{".
constexpr const char* kGuid = "{0F8A2C1E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

// Each test gets fresh shape, slide and presentation tag objects, made through the shared factory
// singleton as the engine makes them.
class TagObjectsOnDecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration has to come before the CreateObject calls, because they look up the prog IDs in
    // this same factory instance.
    ovra::RegisterOvraMarks(com::ObjectFactory::Instance());
    // In the order the engine creates them.
    slideTags = com::CreateObject<ovra::IOvraSlide>(ovra::kProgIdOvraSlide);
    shapeTags = com::CreateObject<ovra::IOvra>(ovra::kProgIdOvra);
    presTags = com::CreateObject<ovra::IOvraPres>(ovra::kProgIdOvraPres);
    // An ASSERT in SetUp stops the test before its body runs if any creation returned null.
    ASSERT_TRUE(slideTags && shapeTags && presTags);
  }

  std::shared_ptr<ovra::IOvraSlide> slideTags;
  std::shared_ptr<ovra::IOvra> shapeTags;
  std::shared_ptr<ovra::IOvraPres> presTags;
};

// What the engine does with a question slide: read the shapes, give each choice a GUID and save
// it, then take the GUID back raw and look for feedback shapes raw.
TEST_F(TagObjectsOnDecks, QuizSlideAsTheEngineReadsAndSavesIt) {
  ppt::DeckBuilder deck;
  // The question's Q_TEXT holds "; Q_NBR=9?" and the choice's C_QTEXT holds "; SHAPE_TYPE=3". The
  // checks below show that a key spelled inside a text does not replace the real field, so the
  // question number stays 3. The AUTHOR_NOTE tag has a "{" of its own but comes after MARV_TAGS.
  deck.Tag("MARV_TAGS", "AUDIO_TYPE=3;INCLUDE_NAV_BUTTONS=0;")
      .Slide()
      .SlideTag("MARV_TAGS", "SLIDE_TYPE=1")
      .TextBox("Which figure has four sides?")
      .ShapeTag("MARV_TAGS",
                "(SHAPE_TYPE=1;Q_NBR=3;Q_VER=1;Q_ATTEMPTS=2;Q_TEXT=Which; Q_NBR=9?;Q_REV_ST=5;"
                "Q_REV_END=7;)")
      .TextBox("A square; {the} SHAPE_TYPE=3")
      .ShapeTag("MARV_TAGS",
                "(SHAPE_TYPE=2;C_QNBR=3;C_QVER=1;C_QTEXT=A square; SHAPE_TYPE=3;C_IS_CORRECT=True;"
                "C_GUID=;)")
      .ShapeTag("AUTHOR_NOTE", "{not the GUID}")
      .TextBox("Well done")
      .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=3;)");
  auto pres = deck.Build();
  auto slide = pres->Slides()->Item(1);
  auto shapes = slide->Shapes();

  presTags->SetPresentation(pres);
  presTags->GetTags();
  // Options missing from the presentation tag read as their defaults: the slide counter, final
  // exam and browser button each come back as 1.
  EXPECT_EQ(presTags->AudioType(), 3);
  EXPECT_EQ(presTags->IncludeNavButtons(), 0);
  EXPECT_EQ(presTags->IncludeSlideCounter(), 1);
  EXPECT_EQ(presTags->IsFinalExam(), 1);
  EXPECT_EQ(presTags->AddSpecialTransparentBrowserButton(), 1);

  slideTags->SetSlide(slide);
  slideTags->GetTags();
  EXPECT_EQ(slideTags->SlideType(), ovra::SLT_OVRA_TAGGED);

  shapeTags->SetShape(shapes->Item(1));
  shapeTags->GetTags();
  EXPECT_EQ(shapeTags->ShapeType(), ovra::ST_QUESTION);
  EXPECT_EQ(shapeTags->Question()->QuestionNumber(), 3);
  EXPECT_EQ(shapeTags->Question()->QuestionVersion(), 1);
  EXPECT_EQ(shapeTags->Question()->ReviewStart(), 5);
  EXPECT_EQ(shapeTags->Question()->ReviewEnd(), 7);
  EXPECT_EQ(shapeTags->Question()->Attempts(), 2);

  auto choiceShape = shapes->Item(2);
  shapeTags->SetShape(choiceShape);
  shapeTags->GetTags();
  ASSERT_EQ(shapeTags->ShapeType(), ovra::ST_CHOICE);
  EXPECT_EQ(shapeTags->Choice()->QuestionNumber(), 3);
  EXPECT_TRUE(shapeTags->Choice()->IsCorrect());
  // The GUID is set after the read, so Save writes it into the C_GUID item that was empty before.
  shapeTags->Choice()->SetGUID(kGuid);
  shapeTags->Save();
  EXPECT_EQ(shapeTags->Choice()->GUID(), kGuid);

  // The GUID as the engine's frame-map record takes it: 38 characters from the first "{" of the
  // shape's first tag, which Save leaves first. The choice text holds no "{" here.
  std::string raw = choiceShape->Tags()->Value(1);
  // Save rewrites the whole MARV_TAGS value in its fixed item order. It uses the tag's choice
  // text, not the text box's "{the}" text, so the first "{" in the value belongs to the GUID.
  EXPECT_EQ(raw,
            std::string("(SHAPE_TYPE=2;C_QNBR=3;C_QVER=1;C_QTEXT=A square; SHAPE_TYPE=3;"
                        "C_IS_CORRECT=True;C_GUID=") + kGuid + ";)");
  EXPECT_EQ(raw.substr(raw.find('{'), 38), kGuid);
  // Saving a shape also leaves the slide's MARV_TAGS in the plain "SLIDE_TYPE=1" form.
  EXPECT_EQ(slide->Tags()->Item("MARV_TAGS"), "SLIDE_TYPE=1");

  // Read back: the same fields, the text whole.
  auto reader = com::CreateObject<ovra::Ovra>(ovra::kProgIdOvra);
  // A second object reads the saved value through SetShape alone; no GetTags call is needed to
  // fill its choice.
  ASSERT_TRUE(reader);
  reader->SetShape(choiceShape);
  auto choice = std::dynamic_pointer_cast<ovra::Choice>(reader->Choice());
  EXPECT_EQ(reader->ErrStatus(), ovra::STATUS_OK);
  // The whole text comes back, including its inner "; SHAPE_TYPE=3".
  EXPECT_EQ(choice->ChoiceText(), "A square; SHAPE_TYPE=3");
  EXPECT_TRUE(choice->IsCorrect());
  EXPECT_EQ(choice->QuestionVersion(), 1);

  // The feedback-shape pass searches each shape's raw value for "SHAPE_TYPE=3" and "=4".
  EXPECT_NE(shapes->Item(3)->Tags()->Item("MARV_TAGS").find("SHAPE_TYPE=3"), std::string::npos);

  // The shape's Parent is accepted as the slide.
  slideTags->SetSlide(choiceShape->Parent());
  slideTags->GetTags();
  EXPECT_EQ(slideTags->SlideType(), ovra::SLT_OVRA_TAGGED);
}

TEST_F(TagObjectsOnDecks, QuestionSavedOnAShapeReadsBackWhole) {
  ppt::DeckBuilder deck;
  deck.Slide().SlideTag("MARV_TAGS", "(SLIDE_TYPE=2;)").TextBox("Q");
  auto shape = deck.LastShape();
  auto writer = com::CreateObject<ovra::Ovra>(ovra::kProgIdOvra);
  writer->SetShape(shape);
  // An untagged shape reads as ST_NOTHING, so the type has to be set before the question record is
  // filled.
  EXPECT_EQ(writer->ShapeType(), ovra::ST_NOTHING);
  writer->SetShapeType(ovra::ST_QUESTION);
  auto q = std::dynamic_pointer_cast<ovra::Question>(writer->Question());
  // This text holds a key after "; " and a parenthesised item, and it must read back unchanged.
  q->SetQuestionText("Is Q_REV_ST=9; correct? (Q_NBR=1;)");
  q->SetQuestionNumber(12);
  q->SetReviewStart(0);
  q->SetReviewEnd(3);
  writer->Save();
  EXPECT_EQ(writer->ErrStatus(), ovra::STATUS_OK);
  // Save turns the slide's earlier "(SLIDE_TYPE=2;)" into "SLIDE_TYPE=1".
  EXPECT_EQ(deck.LastSlide()->Tags()->Item("MARV_TAGS"), "SLIDE_TYPE=1");

  shapeTags->SetShape(shape);
  // SetShape on the fixture's object reads the tag at once, because ShapeType is checked here
  // without any GetTags call.
  EXPECT_EQ(shapeTags->ShapeType(), ovra::ST_QUESTION);
  auto read = std::dynamic_pointer_cast<ovra::Question>(shapeTags->Question());
  EXPECT_EQ(read->QuestionText(), "Is Q_REV_ST=9; correct? (Q_NBR=1;)");
  EXPECT_EQ(read->QuestionNumber(), 12);
  EXPECT_EQ(read->ReviewStart(), 0);
  EXPECT_EQ(read->ReviewEnd(), 3);
}

TEST_F(TagObjectsOnDecks, DeletedShapesAndClosedPresentationsFailCleanly) {
  MessageCapture boxes;
  ppt::DeckBuilder deck;
  deck.Tag("MARV_TAGS", "AUDIO_TYPE=2;")
      .Slide()
      .SlideTag("MARV_TAGS", "SLIDE_TYPE=1")
      .TextBox("gone")
      .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=3;)");
  auto pres = deck.Build();
  auto shape = deck.LastShape();
  // The collection is taken before Delete so that the deleted shape's collection can still be
  // passed to ExtractTag below.
  auto tagsOfShape = shape->Tags();

  auto o = com::CreateObject<ovra::Ovra>(ovra::kProgIdOvra);
  o->SetShape(shape);
  ASSERT_EQ(o->ShapeType(), ovra::ST_SHOW_IF_CORRECT);
  shape->Delete();
  // After Delete, both the read and the save fail with a message that starts with the routine's
  // name and the platform's object-gone code. The shape object reports only through its status and
  // shows no box.
  o->GetTags();
  EXPECT_EQ(o->ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
  // rfind(prefix, 0) == 0 checks only that ErrMsg starts with the prefix; the description after
  // the code is left unchecked.
  EXPECT_EQ(o->ErrMsg().rfind("Error in OvraTags_ReadTag: " + std::to_string(ppt::kErrObjectGone), 0),
            0u);
  o->Save();
  EXPECT_EQ(o->ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
  EXPECT_EQ(o->ErrMsg().rfind("Error in OvraTags_Save: " + std::to_string(ppt::kErrObjectGone), 0),
            0u);
  EXPECT_TRUE(boxes.boxes.empty());

  // The collection of a deleted shape, read directly.
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", tagsOfShape), "");
  // Unlike the shape object, ExtractTag shows a message box when its lookup fails.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.rfind(
                "Error in basOvra_ExtractTag: " + std::to_string(ppt::kErrObjectGone), 0),
            0u);

  auto slide = deck.LastSlide();
  slideTags->SetSlide(slide);
  presTags->SetPresentation(pres);
  // The presentation is closed after both objects are set, so their next reads fail. The slide
  // type falls to 0, the audio type keeps its default 0, and each object shows one box, which
  // makes three boxes in all.
  pres->Close();
  slideTags->GetTags();
  EXPECT_EQ(slideTags->SlideType(), 0);
  presTags->GetTags();
  EXPECT_EQ(presTags->AudioType(), 0);
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[1].text.rfind("Error in Slide_ReadTag: ", 0), 0u);
  EXPECT_EQ(boxes.boxes[2].text.rfind("Error in Pres_GetTags: ", 0), 0u);
}

}  // namespace
