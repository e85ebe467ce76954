// The two records of a shape tag object: the items of a question shape and of an answer-choice
// shape. Plain stores: no setter checks, converts or clamps its value. Clients reach them
// through Ovra::Question() and Ovra::Choice(); only OvraMarks creates them.
#pragma once

#include "tags/OvraInterfaces.h"

#include <cstdint>
#include <string>

namespace ovra {

class Question : public IQuestion {
 public:
  Question() { Clear(); }

  // Every property back to empty text and 0.
  void Clear();

  const std::string& QuestionText() const { return questionText_; }
  void SetQuestionText(std::string text) { questionText_ = std::move(text); }
  int16_t ReviewEnd() const override { return reviewEnd_; }
  void SetReviewEnd(int16_t value) { reviewEnd_ = value; }
  int16_t ReviewStart() const override { return reviewStart_; }
  void SetReviewStart(int16_t value) { reviewStart_ = value; }
  int16_t Attempts() const override { return attempts_; }
  void SetAttempts(int16_t value) { attempts_ = value; }
  int16_t QuestionVersion() const override { return questionVersion_; }
  void SetQuestionVersion(int16_t value) { questionVersion_ = value; }
  int16_t QuestionNumber() const override { return questionNumber_; }
  void SetQuestionNumber(int16_t value) { questionNumber_ = value; }

 private:
  std::string questionText_;
  int16_t reviewEnd_ = 0;
  int16_t reviewStart_ = 0;
  int16_t attempts_ = 0;
  int16_t questionVersion_ = 0;
  int16_t questionNumber_ = 0;
};

class Choice : public IChoice {
 public:
  Choice() { Clear(); }

  // Every property back to False, empty text and 0.
  void Clear();

  bool IsCorrect() const override { return isCorrect_; }
  void SetIsCorrect(bool value) { isCorrect_ = value; }
  const std::string& ChoiceText() const { return choiceText_; }
  void SetChoiceText(std::string text) { choiceText_ = std::move(text); }
  // A braced GUID of 38 characters once set.
  std::string GUID() const override { return guid_; }
  void SetGUID(std::string guid) override { guid_ = std::move(guid); }
  int16_t QuestionVersion() const { return questionVersion_; }
  void SetQuestionVersion(int16_t value) { questionVersion_ = value; }
  int16_t QuestionNumber() const override { return questionNumber_; }
  void SetQuestionNumber(int16_t value) { questionNumber_ = value; }

 private:
  bool isCorrect_ = false;
  std::string choiceText_;
  std::string guid_;
  int16_t questionVersion_ = 0;
  int16_t questionNumber_ = 0;
};

}  // namespace ovra
