/*
 * Each record's Clear is also run by its constructor, so a new record and a cleared one hold the
 * same values.
 */
#include "tags/Records.h"

namespace ovra {

void Question::Clear() {
  questionText_.clear();
  reviewEnd_ = 0;
  reviewStart_ = 0;
  attempts_ = 0;
  questionVersion_ = 0;
  questionNumber_ = 0;
}

void Choice::Clear() {
  isCorrect_ = false;
  choiceText_.clear();
  guid_.clear();
  questionVersion_ = 0;
  questionNumber_ = 0;
}

}  // namespace ovra
