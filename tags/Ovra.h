// The quiz tag of one shape: its "MARV_TAGS" tag read into a shape type and a question or
// choice record, and written back from them. One object serves many shapes in turn.
//
// Failures never leave a call: the last one is kept in ErrStatus and ErrMsg and raised as the
// Error event, whose handler gets the object's own two values by reference (what it assigns
// there is what ErrMsg and ErrStatus return afterwards).
#pragma once

#include "platform/com/Events.h"
#include "platform/com/ObjectFactory.h"
#include "tags/OvraInterfaces.h"
#include "tags/Records.h"
#include "tags/TagCollection.h"

#include <memory>
#include <string>

namespace ovra {

// Listener of an Ovra's Error event.
class OvraEvents {
 public:
  virtual ~OvraEvents() = default;
  virtual void Error(std::string& msg, eReturnCode& status) = 0;
};

class Ovra : public com::Object, public IOvra {
 public:
  Ovra();
  ~Ovra() override;

  // Reads the stored shape's tag into ShapeType and one record. It does not reset the records
  // or the error state first.
  void GetTags() override;
  const std::string& ErrMsg() const { return errMsg_; }
  eReturnCode ErrStatus() const { return errStatus_; }
  // Always empty: nothing sets them.
  const std::string& ShowIfIncorrect() const { return showIfIncorrect_; }
  const std::string& ShowIfCorrect() const { return showIfCorrect_; }
  // No shape, fresh records (the old ones are released, not reset), ShapeType 0, status OK.
  void Clear();
  // Writes the shape's tag from ShapeType and the records and marks the shape's slide.
  void Save() override;
  eShapeType ShapeType() const override { return shapeType_; }
  void SetShapeType(eShapeType type) { shapeType_ = type; }
  // The records. A client that writes them casts to ovra::Choice / ovra::Question.
  std::shared_ptr<IChoice> Choice() const override { return choice_; }
  void SetChoice(std::shared_ptr<ovra::Choice> choice) { choice_ = std::move(choice); }
  std::shared_ptr<IQuestion> Question() const override { return question_; }
  void SetQuestion(std::shared_ptr<ovra::Question> question) { question_ = std::move(question); }
  // Clears the object, stores the shape (nullptr is accepted) and reads its tag at once.
  void SetShape(std::shared_ptr<ppt::Shape> shape) override;
  std::shared_ptr<ppt::Shape> Shape() const { return shape_; }
  // As SetShape, for a shape that is not an object of the presentation model: the shape's tags
  // and those of its slide come from the two sources (an empty shape source means no shape).
  void SetShapeTags(TagsSource shapeTags, TagsSource slideTags);

  // The Error event.
  com::EventSource<OvraEvents>& Events() { return events_; }

 private:
  void Describe(std::shared_ptr<ppt::Shape> shape, TagsSource shapeTags, TagsSource slideTags);
  void Fail(eReturnCode status, std::string msg, bool raise);

  std::shared_ptr<ppt::Shape> shape_;
  TagsSource shapeTags_;
  TagsSource slideTags_;
  std::shared_ptr<ovra::Question> question_;
  std::shared_ptr<ovra::Choice> choice_;
  eShapeType shapeType_ = ST_NOTHING;
  std::string showIfCorrect_;
  std::string showIfIncorrect_;
  eReturnCode errStatus_ = STATUS_OK;
  std::string errMsg_;
  com::EventSource<OvraEvents> events_;
};

}  // namespace ovra
