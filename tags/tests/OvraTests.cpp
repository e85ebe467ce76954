/*
 * Tests the shape tag object Ovra on in-memory tag collections handed in through SetShapeTags,
 * along with the ExtractTag and GetSlideMarker helpers. Setting a shape reads its MARV_TAGS value
 * at once into a shape type and a Question or Choice record. Save writes the record back to the
 * shape and a fixed marker to the shape's slide. Failures go into ErrStatus and ErrMsg and raise
 * one Error event to advised listeners, while ExtractTag reports through a message box that
 * MessageCapture collects. Round trips check that texts holding ";", keys or "{" survive a save
 * and a fresh read.
 */
#include "tags/Ovra.h"

#include "tags/modOvra.h"
#include "tags/tests/FakeTags.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ovra::testing::FakeTags;
using ovra::testing::MessageCapture;
using ovra::testing::SourceOf;
using ovra::testing::TaggedWith;

constexpr const char* kGuid = "{0F8A2C1E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

// Counts the Error events and remembers the last arguments.
class Listener : public ovra::OvraEvents {
 public:
  // Both arguments are taken by reference. With rewrite set the listener changes them, and the
  // object then keeps the changed values as its own ErrMsg and ErrStatus.
  void Error(std::string& msg, ovra::eReturnCode& status) override {
    ++count;
    lastMsg = msg;
    lastStatus = status;
    if (rewrite) {
      msg = "handled";
      status = ovra::STATUS_ERROR_WARNING;
    }
  }
  int count = 0;
  std::string lastMsg;
  ovra::eReturnCode lastStatus = ovra::STATUS_OK;
  bool rewrite = false;
};

// Holds a shape's tag collection and its slide's. Into passes both to the object, which reads the
// shape's tag right away.
struct Shape {
  std::shared_ptr<FakeTags> tags = std::make_shared<FakeTags>();
  std::shared_ptr<FakeTags> slide = std::make_shared<FakeTags>();
  void Into(ovra::Ovra& ovra) const { ovra.SetShapeTags(SourceOf(tags), SourceOf(slide)); }
};

// Expected question values for ExpectQuestion, in the order text, number, version, attempts,
// review start, review end.
struct QuestionFields {
  std::string text;
  int16_t number, version, attempts, reviewStart, reviewEnd;
};
struct ChoiceFields {
  std::string text;
  bool correct;
  int16_t number, version;
};

// The where string is added to each failure message, so a failing loop case names its tag value or
// text. The ASSERT returns only from this helper, and the caller's loop keeps running.
void ExpectQuestion(const ovra::Ovra& o, const QuestionFields& f, const std::string& where) {
  auto q = std::dynamic_pointer_cast<ovra::Question>(o.Question());
  ASSERT_TRUE(q) << where;
  EXPECT_EQ(q->QuestionText(), f.text) << where;
  EXPECT_EQ(q->QuestionNumber(), f.number) << where;
  EXPECT_EQ(q->QuestionVersion(), f.version) << where;
  EXPECT_EQ(q->Attempts(), f.attempts) << where;
  EXPECT_EQ(q->ReviewStart(), f.reviewStart) << where;
  EXPECT_EQ(q->ReviewEnd(), f.reviewEnd) << where;
}

void ExpectChoice(const ovra::Ovra& o, const ChoiceFields& f, const std::string& where) {
  auto c = std::dynamic_pointer_cast<ovra::Choice>(o.Choice());
  ASSERT_TRUE(c) << where;
  EXPECT_EQ(c->ChoiceText(), f.text) << where;
  EXPECT_EQ(c->IsCorrect(), f.correct) << where;
  EXPECT_EQ(c->QuestionNumber(), f.number) << where;
  EXPECT_EQ(c->QuestionVersion(), f.version) << where;
  EXPECT_EQ(c->GUID(), "") << where;  // never read back
}

TEST(Ovra, CreationAndClearGiveTheStartState) {
  ovra::Ovra o;
  EXPECT_EQ(o.Shape(), nullptr);
  EXPECT_EQ(o.ShapeType(), ovra::ST_NOTHING);
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_OK);
  EXPECT_EQ(o.ErrMsg(), "");
  EXPECT_EQ(o.ShowIfCorrect(), "");
  EXPECT_EQ(o.ShowIfIncorrect(), "");
  ASSERT_TRUE(o.Question());
  ASSERT_TRUE(o.Choice());

  // Clear gives fresh records: one held by a client keeps its values.
  auto held = std::dynamic_pointer_cast<ovra::Choice>(o.Choice());
  held->SetChoiceText("kept");
  o.SetShapeType(ovra::ST_CHOICE);
  // The type is set first so that Clear can be seen to reset it as well as swap in new records.
  o.Clear();
  EXPECT_EQ(held->ChoiceText(), "kept");
  EXPECT_NE(o.Choice(), held);
  EXPECT_EQ(std::dynamic_pointer_cast<ovra::Choice>(o.Choice())->ChoiceText(), "");
  EXPECT_EQ(o.ShapeType(), ovra::ST_NOTHING);
}

// Tag values and what a shape tagged with them reads as.
TEST(Ovra, ReadsTagValuesIntoFields) {
  // type is the expected raw SHAPE_TYPE, and an empty optional skips that record's check. Any
  // status other than OK expects exactly one Error event.
  struct Case {
    std::string value;
    int32_t type;
    std::optional<QuestionFields> question;
    std::optional<ChoiceFields> choice;
    ovra::eReturnCode status;
    std::string msg;
  };
  // The expected Question when the tag is not a question: the record still exists and holds only
  // defaults.
  const QuestionFields none{"", 0, 0, 0, 0, 0};
  // Spaces around "(", keys, "=" and ";" are accepted, as the " ( SHAPE_TYPE = 3 ; ) " case shows.
  // A type with no record, such as 9, stops the read after SHAPE_TYPE, so the bad Q_NBR=x raises
  // nothing. For types 3 and 4 the choice record stays at its defaults.
  const std::vector<Case> cases = {
      {"(SHAPE_TYPE=1;Q_NBR=3;Q_VER=1;Q_ATTEMPTS=2;Q_TEXT=Which figure has four sides?;"
       "Q_REV_ST=5;Q_REV_END=7;)",
       1, QuestionFields{"Which figure has four sides?", 3, 1, 2, 5, 7}, {}, ovra::STATUS_OK, ""},
      {std::string("(SHAPE_TYPE=2;C_QNBR=3;C_QVER=1;C_QTEXT=A square;C_IS_CORRECT=True;C_GUID=") +
           kGuid + ";)",
       2, none, ChoiceFields{"A square", true, 3, 1}, ovra::STATUS_OK, ""},
      {"(SHAPE_TYPE=2;C_QNBR=-4;C_QVER=0;C_QTEXT=;C_IS_CORRECT=False;C_GUID=;)", 2, none,
       ChoiceFields{"", false, -4, 0}, ovra::STATUS_OK, ""},
      {"(SHAPE_TYPE=3;)", 3, none, ChoiceFields{"", false, 0, 0}, ovra::STATUS_OK, ""},
      {"(SHAPE_TYPE=4;)", 4, none, {}, ovra::STATUS_OK, ""},
      {"(SHAPE_TYPE=9;Q_NBR=x;)", 9, none, {}, ovra::STATUS_OK, ""},  // nothing more is read
      {" ( SHAPE_TYPE = 3 ; ) ", 3, none, {}, ovra::STATUS_OK, ""},
      // Keys, ";" and "{" inside the texts.
      {"(SHAPE_TYPE=1;Q_NBR=2;Q_VER=1;Q_ATTEMPTS=3;Q_TEXT=Is Q_REV_ST=9; correct?;Q_REV_ST=4;"
       "Q_REV_END=6;)",
       1, QuestionFields{"Is Q_REV_ST=9; correct?", 2, 1, 3, 4, 6}, {}, ovra::STATUS_OK, ""},
      {std::string("(SHAPE_TYPE=2;C_QNBR=3;C_QVER=1;C_QTEXT=a;C_IS_CORRECT=False;{x};"
                   "C_IS_CORRECT=True;C_GUID=") + kGuid + ";)",
       2, none, ChoiceFields{"a;C_IS_CORRECT=False;{x}", true, 3, 1}, ovra::STATUS_OK, ""},
      // Items in another order than Save writes them: each key is found at its own item.
      {"(SHAPE_TYPE=1;Q_NBR=1;Q_VER=1;Q_TEXT=What is 2+2?;Q_ATTEMPTS=2;Q_REV_ST=1;Q_REV_END=3;)",
       1, QuestionFields{"What is 2+2?", 1, 1, 2, 1, 3}, {}, ovra::STATUS_OK, ""},
      {"(Q_REV_END=3;Q_TEXT=Last?;Q_ATTEMPTS=2;SHAPE_TYPE=1;Q_REV_ST=1;Q_VER=4;Q_NBR=5;)",
       1, QuestionFields{"Last?", 5, 4, 2, 1, 3}, {}, ovra::STATUS_OK, ""},
      {std::string("(SHAPE_TYPE=2;C_GUID=") + kGuid + ";C_IS_CORRECT=True;C_QTEXT=Four;C_QVER=2;C_QNBR=1;)",
       2, none, ChoiceFields{"Four", true, 1, 2}, ovra::STATUS_OK, ""},
      // A missing number stops the read at that item; what was read before stays.
      {"(SHAPE_TYPE=1;Q_NBR=2;Q_ATTEMPTS=3;Q_TEXT=Why?;Q_REV_ST=4;Q_REV_END=5;)", 1,
       QuestionFields{"Why?", 2, 0, 3, 0, 0}, {}, ovra::STATUS_ERROR_SERIOUS,
       "Error in OvraTags_ReadTag: 13Type mismatch"},
      {"(Q_NBR=1;)", 0, none, {}, ovra::STATUS_ERROR_SERIOUS,
       "Error in OvraTags_ReadTag: 13Type mismatch"},
      {"(SHAPE_TYPE=1;Q_NBR=40000;Q_VER=1;Q_ATTEMPTS=1;Q_TEXT=t;Q_REV_ST=1;Q_REV_END=1;)", 1,
       QuestionFields{"", 0, 0, 1, 0, 0}, {}, ovra::STATUS_ERROR_SERIOUS,
       "Error in OvraTags_ReadTag: 6Overflow"},
      {"(SHAPE_TYPE=2;C_QNBR=1;C_QVER=1;C_QTEXT=t;C_IS_CORRECT=maybe;)", 2, none,
       ChoiceFields{"t", false, 0, 0}, ovra::STATUS_ERROR_SERIOUS,
       "Error in OvraTags_ReadTag: 13Type mismatch"},
      {"(SLIDE_TYPE=2)", 0, none, {}, ovra::STATUS_ERROR_SERIOUS,
       "Error in OvraTags_ReadTag: 13Type mismatch"},
  };
  for (const Case& c : cases) {
    ovra::Ovra o;
    auto listener = std::make_shared<Listener>();
    o.Events().Advise(listener);
    Shape shape;
    shape.tags = TaggedWith(c.value);
    shape.Into(o);
    EXPECT_EQ(o.ShapeType(), c.type) << c.value;
    if (c.question) ExpectQuestion(o, *c.question, c.value);
    // In the "{x}" case the choice text keeps "a;C_IS_CORRECT=False;{x}" whole, and correctness
    // still reads True from the later item.
    if (c.choice) ExpectChoice(o, *c.choice, c.value);
    // In the failing cases the read stops at the bad item, and fields read before it keep their
    // values. By these expectations, attempts are read before the number and the text before the
    // version. So Q_NBR=40000, above the int16_t maximum 32767, leaves attempts at 1 but the text
    // empty. A missing SHAPE_TYPE, C_IS_CORRECT=maybe, and "2)" without its ";" all give the
    // type-mismatch message.
    EXPECT_EQ(o.ErrStatus(), c.status) << c.value;
    EXPECT_EQ(o.ErrMsg(), c.msg) << c.value;
    EXPECT_EQ(listener->count, c.status == ovra::STATUS_OK ? 0 : 1) << c.value;

    // The engine reads again after setting the shape: the same result.
    o.GetTags();
    EXPECT_EQ(o.ShapeType(), c.type) << c.value;
    if (c.question) ExpectQuestion(o, *c.question, c.value);
  }
}

TEST(Ovra, ShapesWithoutTheTagOrWithoutAShape) {
  ovra::Ovra o;
  auto listener = std::make_shared<Listener>();
  o.Events().Advise(listener);

  Shape untagged;
  untagged.Into(o);
  EXPECT_EQ(o.ShapeType(), ovra::ST_NOTHING);
  Shape other;
  // The tag name must be MARV_TAGS exactly; a value stored under any other name leaves the type at
  // ST_NOTHING and raises no error.
  other.tags->tags = {{"QUESTION_GUID", "(SHAPE_TYPE=1;)"}};
  other.Into(o);
  EXPECT_EQ(o.ShapeType(), ovra::ST_NOTHING);
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_OK);
  EXPECT_EQ(listener->count, 0);

  // A missing or empty tag on a shape that has tags changes nothing.
  o.SetShapeType(ovra::ST_CHOICE);
  o.GetTags();
  EXPECT_EQ(o.ShapeType(), ovra::ST_CHOICE);
  other.tags->tags.emplace_back("MARV_TAGS", "");
  o.GetTags();
  EXPECT_EQ(o.ShapeType(), ovra::ST_CHOICE);

  o.SetShape(nullptr);
  // A null shape is a critical failure that raises one event; it is not a quiet reset to the start
  // state.
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_CRITICAL);
  EXPECT_EQ(o.ErrMsg(), "Error in OvraTags_ReadTag. Invalid Shape, cannot write tags.");
  EXPECT_EQ(listener->count, 1);
  EXPECT_EQ(listener->lastStatus, ovra::STATUS_ERROR_CRITICAL);

  // A later read that succeeds leaves the failure in place; only Clear and Save reset it.
  Shape flaky;
  flaky.tags = TaggedWith("(SHAPE_TYPE=3;)");
  // broken makes the collection fail when accessed, so Into ends with a serious status.
  flaky.tags->broken = true;
  flaky.Into(o);
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
  flaky.tags->broken = false;
  o.GetTags();
  EXPECT_EQ(o.ShapeType(), ovra::ST_SHOW_IF_CORRECT);
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
  o.Clear();
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_OK);
}

TEST(Ovra, FailingCollectionReportsThroughStatusAndEvent) {
  ovra::Ovra o;
  auto listener = std::make_shared<Listener>();
  o.Events().Advise(listener);
  MessageCapture boxes;
  Shape shape;
  shape.tags->broken = true;
  shape.Into(o);
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
  // The code and the collection's description are joined with no separator after
  // "OvraTags_ReadTag: ".
  EXPECT_EQ(o.ErrMsg(), "Error in OvraTags_ReadTag: -2147188720Tags : the object does not exist");
  EXPECT_EQ(listener->count, 1);
  EXPECT_TRUE(boxes.boxes.empty());  // the shape object shows no box of its own
}

TEST(Ovra, ErrorEventArgumentsAreTheObjectsOwn) {
  ovra::Ovra o;
  auto listener = std::make_shared<Listener>();
  listener->rewrite = true;
  o.Events().Advise(listener);
  // Save without a shape raises the event, and the listener rewrites msg and status. ErrMsg and
  // ErrStatus then return the rewritten values, so the object stores whatever the handler leaves
  // in its arguments.
  o.Save();
  EXPECT_EQ(listener->lastMsg, "Error in OvraTags_Save. Invalid Shape, cannot write tags.");
  EXPECT_EQ(o.ErrMsg(), "handled");
  EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_WARNING);
}

// Save, then read back with a fresh object: the same fields; the stored text keeps the form
// that the engine reads raw.
TEST(Ovra, SaveThenReadBackGivesTheSameFields) {
  // The texts include runs of ";", keys from every record, a trailing ";", parentheses and
  // non-ASCII characters. None of them holds "{", so the first "{" in the saved choice value is
  // always the GUID's.
  const std::vector<std::string> texts = {
      "Which figure has four sides?", "", "a;b;;c", "Q_NBR=7; SLIDE_TYPE=3;", "x=y (z)",
      "a;Q_REV_ST=1;Q_REV_END=2;b", "a;C_IS_CORRECT=True;C_GUID=x;", "ends with ;", "ünï ☃"};
  for (const std::string& text : texts) {
    Shape shape;
    // The slide has another tag before MARV_TAGS, which shows that Save replaces only MARV_TAGS.
    shape.slide->tags = {{"QUESTION_GUID", kGuid}, {"MARV_TAGS", "(SLIDE_TYPE=3;)"}};
    {
      ovra::Ovra writer;
      shape.Into(writer);
      writer.SetShapeType(ovra::ST_QUESTION);
      auto q = std::dynamic_pointer_cast<ovra::Question>(writer.Question());
      q->SetQuestionText(text);
      q->SetQuestionNumber(-3);
      q->SetQuestionVersion(2);
      // The int16_t extremes 32767 and -32768, along with a negative number, must come back
      // unchanged.
      q->SetAttempts(32767);
      q->SetReviewStart(4);
      q->SetReviewEnd(-32768);
      writer.Save();
      EXPECT_EQ(writer.ErrStatus(), ovra::STATUS_OK);
    }
    // Save writes every item in a fixed order whatever the text holds; the text goes in raw, with
    // no escaping.
    EXPECT_EQ(shape.tags->Get("MARV_TAGS"),
              "(SHAPE_TYPE=1;Q_NBR=-3;Q_VER=2;Q_ATTEMPTS=32767;Q_TEXT=" + text +
                  ";Q_REV_ST=4;Q_REV_END=-32768;)");
    // The slide's "(SLIDE_TYPE=3;)" becomes the plain "SLIDE_TYPE=1".
    EXPECT_EQ(shape.slide->Get("MARV_TAGS"), "SLIDE_TYPE=1");
    EXPECT_EQ(shape.slide->Get("QUESTION_GUID"), kGuid);  // other tags are not touched
    ovra::Ovra reader;
    shape.Into(reader);
    EXPECT_EQ(reader.ErrStatus(), ovra::STATUS_OK) << text;
    EXPECT_EQ(reader.ShapeType(), ovra::ST_QUESTION);
    ExpectQuestion(reader, {text, -3, 2, 32767, 4, -32768}, text);

    Shape choiceShape;
    // MARV_TAGS comes first here, with AUTHOR_NOTE after it. Value(1) below reads position 1, so
    // it depends on MARV_TAGS still being first after Save.
    choiceShape.tags->tags = {{"MARV_TAGS", "(SHAPE_TYPE=2;)"}, {"AUTHOR_NOTE", "n"}};
    {
      ovra::Ovra writer;
      choiceShape.Into(writer);
      writer.SetShapeType(ovra::ST_CHOICE);
      auto c = std::dynamic_pointer_cast<ovra::Choice>(writer.Choice());
      c->SetChoiceText(text);
      c->SetIsCorrect(true);
      c->SetQuestionNumber(5);
      c->SetQuestionVersion(-1);
      writer.Choice()->SetGUID(kGuid);  // as the engine does
      writer.Save();
      EXPECT_EQ(writer.ErrStatus(), ovra::STATUS_OK);
    }
    std::string raw = choiceShape.tags->Value(1);  // the shape's first tag
    EXPECT_EQ(raw, "(SHAPE_TYPE=2;C_QNBR=5;C_QVER=-1;C_QTEXT=" + text +
                       ";C_IS_CORRECT=True;C_GUID=" + kGuid + ";)");
    EXPECT_EQ(raw.substr(raw.find('{'), 38), kGuid);  // how the engine takes the GUID back
    ovra::Ovra reader2;
    choiceShape.Into(reader2);
    EXPECT_EQ(reader2.ErrStatus(), ovra::STATUS_OK) << text;
    // The GUID written into C_GUID is not read back, so ExpectChoice's check for an empty GUID
    // still holds.
    ExpectChoice(reader2, {text, true, 5, -1}, text);
  }
}

TEST(Ovra, SaveOfFeedbackAndOtherTypes) {
  struct Case {
    int32_t type;
    std::string shapeTag;  // "<none>" when removed
    std::string slideTag;
    ovra::eReturnCode status;
    std::string msg;
  };
  // Every case starts from a shape tagged as type 4 and a slide tagged "(SLIDE_TYPE=2;)". Types 3
  // and 4 rewrite the shape tag with SHAPE_TYPE alone and set the slide marker. Type 0 removes
  // both tags and fails as critical. Types 9 and -1 remove both tags and report OK.
  for (const Case& c : std::vector<Case>{
           {3, "(SHAPE_TYPE=3;)", "SLIDE_TYPE=1", ovra::STATUS_OK, ""},
           {4, "(SHAPE_TYPE=4;)", "SLIDE_TYPE=1", ovra::STATUS_OK, ""},
           {0, "<none>", "<none>", ovra::STATUS_ERROR_CRITICAL,
            "Error in OvraTags_Save. Invalid ShapeType, cannot write tags."},
           {9, "<none>", "<none>", ovra::STATUS_OK, ""},
           {-1, "<none>", "<none>", ovra::STATUS_OK, ""}}) {
    Shape shape;
    shape.tags = TaggedWith("(SHAPE_TYPE=4;)");
    shape.slide->tags = {{"MARV_TAGS", "(SLIDE_TYPE=2;)"}};
    ovra::Ovra o;
    auto listener = std::make_shared<Listener>();
    o.Events().Advise(listener);
    shape.Into(o);
    // The cast lets numbers outside the named types reach SetShapeType.
    o.SetShapeType(static_cast<ovra::eShapeType>(c.type));
    o.Save();
    EXPECT_EQ(shape.tags->Get("MARV_TAGS"), c.shapeTag) << c.type;
    EXPECT_EQ(shape.slide->Get("MARV_TAGS"), c.slideTag) << c.type;
    EXPECT_EQ(o.ErrStatus(), c.status) << c.type;
    EXPECT_EQ(o.ErrMsg(), c.msg) << c.type;
    // No Error event is raised in any case here, the critical one included.
    EXPECT_EQ(listener->count, 0) << c.type;
    // What the engine's feedback-shape pass looks for.
    if (c.type == 3 || c.type == 4) {
      EXPECT_NE(shape.tags->Get("MARV_TAGS").find("SHAPE_TYPE=" + std::to_string(c.type)),
                std::string::npos);
    }
  }
}

TEST(Ovra, SaveFailures) {
  // Without a shape nothing is written.
  {
    ovra::Ovra o;
    auto listener = std::make_shared<Listener>();
    o.Events().Advise(listener);
    // Type 3 needs no record, so the failure comes from the missing shape alone.
    o.SetShapeType(ovra::ST_SHOW_IF_CORRECT);
    o.Save();
    EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_CRITICAL);
    EXPECT_EQ(o.ErrMsg(), "Error in OvraTags_Save. Invalid Shape, cannot write tags.");
    EXPECT_EQ(listener->count, 1);
  }
  // A failed add to the shape leaves its old tag; the slide's is gone.
  {
    Shape shape;
    shape.tags = TaggedWith("(SHAPE_TYPE=3;)");
    shape.slide->tags = {{"MARV_TAGS", "(SLIDE_TYPE=2;)"}};
    ovra::Ovra o;
    auto listener = std::make_shared<Listener>();
    o.Events().Advise(listener);
    shape.Into(o);
    // failAdd is set after Into, so the read succeeds and only the write fails.
    shape.tags->failAdd = true;
    o.Save();
    EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
    EXPECT_EQ(o.ErrMsg(), "Error in OvraTags_Save: -2147188720Tags.Add : the object does not exist");
    EXPECT_EQ(listener->count, 1);
    EXPECT_EQ(shape.tags->Get("MARV_TAGS"), "(SHAPE_TYPE=3;)");
    // The slide's old marker is gone even though the shape's add failed, and the new marker is
    // never written.
    EXPECT_EQ(shape.slide->Get("MARV_TAGS"), "<none>");
  }
  // A failed add to the slide: the shape has its new tag, the slide none.
  {
    Shape shape;
    shape.tags = TaggedWith("(SHAPE_TYPE=3;)");
    shape.slide->tags = {{"MARV_TAGS", "(SLIDE_TYPE=2;)"}};
    ovra::Ovra o;
    shape.Into(o);
    shape.slide->failAdd = true;
    o.Save();
    EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
    // The shape's new value equals its old one, because the type is 3 both times.
    EXPECT_EQ(shape.tags->Get("MARV_TAGS"), "(SHAPE_TYPE=3;)");
    EXPECT_EQ(shape.slide->Get("MARV_TAGS"), "<none>");
  }
  // A record that a client set to none.
  {
    Shape shape;
    ovra::Ovra o;
    shape.Into(o);
    o.SetShapeType(ovra::ST_QUESTION);
    // With the record set to null, Save fails with the quoted message and writes nothing to the
    // untagged shape.
    o.SetQuestion(nullptr);
    o.Save();
    EXPECT_EQ(o.ErrStatus(), ovra::STATUS_ERROR_SERIOUS);
    EXPECT_EQ(o.ErrMsg(), "Error in OvraTags_Save: 91Object variable or With block variable not set");
    EXPECT_EQ(shape.tags->Get("MARV_TAGS"), "<none>");
    o.GetTags();  // the shape has no tags: type 0, no record needed
    EXPECT_EQ(o.ShapeType(), ovra::ST_NOTHING);
  }
}

TEST(ExtractTag, ReadsTheFirstTagOfTheExactName) {
  MessageCapture boxes;
  // This collection has a lowercase marv_tags and two MARV_TAGS tags. Only the first tag whose
  // name matches case-sensitively is read, which gives "1" from the item inside the parentheses.
  auto tags = std::make_shared<FakeTags>(std::vector<std::pair<std::string, std::string>>{
      {"OTHER", "SHAPE_TYPE=7;"}, {"marv_tags", "SHAPE_TYPE=8;"}, {"MARV_TAGS", "(SHAPE_TYPE=1;)"},
      {"MARV_TAGS", "(SHAPE_TYPE=2;)"}});
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", ovra::TagsPtr(tags)), "1");
  // Keys also match case-sensitively. An empty key, a null TagsPtr and an empty collection each
  // give "" with no box.
  EXPECT_EQ(ovra::ExtractTag("shape_type", ovra::TagsPtr(tags)), "");
  EXPECT_EQ(ovra::ExtractTag("", ovra::TagsPtr(tags)), "");
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", ovra::TagsPtr()), "");
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", ovra::TagsPtr(std::make_shared<FakeTags>())), "");
  EXPECT_TRUE(boxes.boxes.empty());

  tags->broken = true;
  EXPECT_EQ(ovra::ExtractTag("", ovra::TagsPtr(tags)), "");  // the collection is not touched
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", ovra::TagsPtr(tags)), "");
  EXPECT_EQ(ovra::ExtractTag("SHAPE_TYPE", ovra::TagsPtr(tags)), "");
  ASSERT_EQ(boxes.boxes.size(), 2u);  // once per failed lookup
  // The box is shown with buttons 0 and the title "OvraMarks"; its text is the prefix, the code
  // and the collection's description.
  EXPECT_EQ(boxes.boxes[0].text,
            "Error in basOvra_ExtractTag: -2147188720Tags : the object does not exist");
  EXPECT_EQ(boxes.boxes[0].buttons, 0);
  EXPECT_EQ(boxes.boxes[0].title, "OvraMarks");

  std::string name, value;
  // GetSlideMarker gives the same name and value that Ovra's Save writes to a slide.
  ovra::GetSlideMarker(name, value);
  EXPECT_EQ(name, "MARV_TAGS");
  EXPECT_EQ(value, "SLIDE_TYPE=1");
}

}  // namespace
