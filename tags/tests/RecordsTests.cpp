/*
 * Tests the Question and Choice records on their own. New records hold empty text, zeros and
 * false, setters store any value unchanged, and Clear returns every field to those defaults. The
 * Choice is also read through its IChoice interface, which returns the same stored values.
 */
#include "tags/Records.h"

#include <gtest/gtest.h>

namespace {

TEST(Records, NewRecordsHoldTheDefaults) {
  ovra::Question q;
  EXPECT_EQ(q.QuestionText(), "");
  EXPECT_EQ(q.QuestionNumber(), 0);
  EXPECT_EQ(q.QuestionVersion(), 0);
  EXPECT_EQ(q.Attempts(), 0);
  EXPECT_EQ(q.ReviewStart(), 0);
  EXPECT_EQ(q.ReviewEnd(), 0);

  ovra::Choice c;
  EXPECT_FALSE(c.IsCorrect());
  EXPECT_EQ(c.ChoiceText(), "");
  EXPECT_EQ(c.GUID(), "");
  EXPECT_EQ(c.QuestionNumber(), 0);
  EXPECT_EQ(c.QuestionVersion(), 0);
}

TEST(Records, StoreAnyValueUnchangedAndClearRestoresTheDefaults) {
  ovra::Question q;
  q.SetQuestionText("a;b {c} Q_NBR=1");
  // There is no range check: the int16_t extremes, negative values, and a text with ";", braces
  // and a key are all kept as given.
  q.SetQuestionNumber(-32768);
  q.SetQuestionVersion(-1);
  q.SetAttempts(32767);
  q.SetReviewStart(-5);
  q.SetReviewEnd(9);
  EXPECT_EQ(q.QuestionText(), "a;b {c} Q_NBR=1");
  EXPECT_EQ(q.QuestionNumber(), -32768);
  EXPECT_EQ(q.QuestionVersion(), -1);
  EXPECT_EQ(q.Attempts(), 32767);
  EXPECT_EQ(q.ReviewStart(), -5);
  EXPECT_EQ(q.ReviewEnd(), 9);
  q.Clear();
  EXPECT_EQ(q.QuestionText(), "");
  EXPECT_EQ(q.QuestionNumber(), 0);
  EXPECT_EQ(q.QuestionVersion(), 0);
  EXPECT_EQ(q.Attempts(), 0);
  EXPECT_EQ(q.ReviewStart(), 0);
  EXPECT_EQ(q.ReviewEnd(), 0);

  ovra::Choice c;
  c.SetIsCorrect(true);
  c.SetChoiceText("x;{y}");
  // The GUID is stored as given, with no format check.
  c.SetGUID("not a guid;");
  c.SetQuestionNumber(-3);
  c.SetQuestionVersion(4);
  ovra::IChoice& seen = c;  // what the engine sees
  EXPECT_TRUE(seen.IsCorrect());
  EXPECT_EQ(seen.GUID(), "not a guid;");
  EXPECT_EQ(seen.QuestionNumber(), -3);
  EXPECT_EQ(c.ChoiceText(), "x;{y}");
  EXPECT_EQ(c.QuestionVersion(), 4);
  c.Clear();
  EXPECT_FALSE(c.IsCorrect());
  EXPECT_EQ(c.ChoiceText(), "");
  EXPECT_EQ(c.GUID(), "");
  EXPECT_EQ(c.QuestionNumber(), 0);
  EXPECT_EQ(c.QuestionVersion(), 0);
}

}  // namespace
