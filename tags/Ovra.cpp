/*
 * Reads and writes one shape's quiz tag. Describe clears the object, stores the shape and its tag
 * sources, and reads the tag through GetTags, which pulls each item with ExtractTag into the shape
 * type and one record. Save joins the items into one framed value on the shape and adds a marker
 * to the slide. Every failure goes through Fail, which keeps the status and message and may fire
 * the Error event.
 */
#include "tags/Ovra.h"

#include "tags/Failure.h"
#include "tags/TagFormat.h"
#include "tags/modOvra.h"

namespace ovra {
namespace {

// The Failed texts are prefixes; FailureText appends the number and description, as in "Error in
// OvraTags_Save: 91Object variable not set".
constexpr const char* kReadNoShape = "Error in OvraTags_ReadTag. Invalid Shape, cannot write tags.";
constexpr const char* kReadFailed = "Error in OvraTags_ReadTag: ";
constexpr const char* kSaveNoShape = "Error in OvraTags_Save. Invalid Shape, cannot write tags.";
constexpr const char* kSaveNoType = "Error in OvraTags_Save. Invalid ShapeType, cannot write tags.";
constexpr const char* kSaveFailed = "Error in OvraTags_Save: ";

// Removes the owner's "MARV_TAGS" tag; a missing tag or any other failure is ignored.
void DeleteQuietly(const TagsSource& tags) {
  try {
    if (!tags) vb::Raise(vb::kObjectVariableNotSet);
    Deref(tags()).Delete(std::string(kTagName));
  } catch (...) {
  }
}

// Raises 91 for an empty source. The collection it returns may itself be empty, so callers still
// pass it through Deref.
TagsPtr Fetch(const TagsSource& tags) {
  if (!tags) vb::Raise(vb::kObjectVariableNotSet);
  return tags();
}

}  // namespace

Ovra::Ovra() { Clear(); }

Ovra::~Ovra() = default;

void Ovra::Clear() {
  shape_.reset();
  shapeTags_ = nullptr;
  slideTags_ = nullptr;
  question_ = std::make_shared<ovra::Question>();
  choice_ = std::make_shared<ovra::Choice>();
  shapeType_ = ST_NOTHING;
  showIfCorrect_.clear();
  showIfIncorrect_.clear();
  errStatus_ = STATUS_OK;
  errMsg_.clear();
}

void Ovra::SetShapeTags(TagsSource shapeTags, TagsSource slideTags) {
  Describe(nullptr, std::move(shapeTags), std::move(slideTags));
}

void Ovra::Describe(std::shared_ptr<ppt::Shape> shape, TagsSource shapeTags,
                    TagsSource slideTags) {
  Clear();
  shape_ = std::move(shape);
  // Without a shape source, both sources stay empty after Clear, so GetTags ends in the critical
  // no-shape failure.
  if (shapeTags) {
    shapeTags_ = std::move(shapeTags);
    slideTags_ = std::move(slideTags);
  }
  GetTags();
}

// With raise false, the failure is only recorded. Listeners get errMsg_ and errStatus_ by
// reference, so their changes stay in the object.
void Ovra::Fail(eReturnCode status, std::string msg, bool raise) {
  errStatus_ = status;
  errMsg_ = std::move(msg);
  if (!raise) return;
  events_.Fire([this](OvraEvents& sink) {
    // A listener's own failure stays with the listener.
    try {
      sink.Error(errMsg_, errStatus_);
    } catch (...) {
    }
  });
}

void Ovra::GetTags() {
  if (!shapeTags_) {
    Fail(STATUS_ERROR_CRITICAL, kReadNoShape, true);
    return;
  }
  try {
    TagsSource tags = shapeTags_;  // a copy: a message box inside a lookup may re-enter
    // A shape with no tags at all is no quiz shape, and its records keep their current values.
    if (Deref(tags()).Count() == 0) {
      shapeType_ = ST_NOTHING;
      return;
    }
    // A present but empty tag leaves the shape type as it was (ST_NOTHING after Describe).
    if (Deref(tags()).Item(std::string(kTagName)).empty()) return;

    // Each lookup fetches the collection afresh.
    auto item = [&](std::string_view key) { return ExtractTag(std::string(key), tags()); };
    // Types 3 and 4 and unknown values read no record.
    shapeType_ = static_cast<eShapeType>(ToLong(item(key::SHAPE_TYPE)));
    if (shapeType_ == ST_QUESTION) {
      ovra::Question& q = Deref(question_);
      q.SetAttempts(ToInteger(item(key::Q_ATTEMPTS)));
      q.SetQuestionNumber(ToInteger(item(key::Q_NBR)));
      q.SetQuestionText(item(key::Q_TEXT));
      q.SetQuestionVersion(ToInteger(item(key::Q_VER)));
      q.SetReviewEnd(ToInteger(item(key::Q_REV_END)));
      q.SetReviewStart(ToInteger(item(key::Q_REV_ST)));
    } else if (shapeType_ == ST_CHOICE) {
      ovra::Choice& c = Deref(choice_);
      c.SetChoiceText(item(key::C_QTEXT));
      c.SetIsCorrect(ToBoolean(item(key::C_IS_CORRECT)));
      c.SetQuestionNumber(ToInteger(item(key::C_QNBR)));
      c.SetQuestionVersion(ToInteger(item(key::C_QVER)));
    }
  } catch (...) {
    Fail(STATUS_ERROR_SERIOUS, FailureText(kReadFailed), true);
  }
}

void Ovra::Save() {
  // The error state describes this save only.
  errMsg_.clear();
  errStatus_ = STATUS_OK;
  if (!shapeTags_) {
    Fail(STATUS_ERROR_CRITICAL, kSaveNoShape, true);
    return;
  }
  // A missing type is recorded without an event. The save goes on: with nothing to write, it
  // removes the shape's tag.
  if (shapeType_ == ST_NOTHING) Fail(STATUS_ERROR_CRITICAL, kSaveNoType, false);

  TagsSource shapeTags = shapeTags_;
  TagsSource slideTags = slideTags_;
  try {
    std::string items = NumberItem(key::SHAPE_TYPE, shapeType_);
    if (shapeType_ == ST_QUESTION) {
      const ovra::Question& q = Deref(question_);
      items += NumberItem(key::Q_NBR, q.QuestionNumber());
      items += NumberItem(key::Q_VER, q.QuestionVersion());
      items += NumberItem(key::Q_ATTEMPTS, q.Attempts());
      items += Item(key::Q_TEXT, q.QuestionText());
      items += NumberItem(key::Q_REV_ST, q.ReviewStart());
      items += NumberItem(key::Q_REV_END, q.ReviewEnd());
    } else if (shapeType_ == ST_CHOICE) {
      const ovra::Choice& c = Deref(choice_);
      items += NumberItem(key::C_QNBR, c.QuestionNumber());
      items += NumberItem(key::C_QVER, c.QuestionVersion());
      items += Item(key::C_QTEXT, c.ChoiceText());
      items += BooleanItem(key::C_IS_CORRECT, c.IsCorrect());
      items += Item(key::C_GUID, c.GUID());
    }

    // Types 3 and 4 write only the shape type item.
    bool written = shapeType_ >= ST_QUESTION && shapeType_ <= ST_SHOW_IF_INCORRECT;
    // A tag that is written again is replaced in place rather than removed and added at the
    // end: the engine takes a choice's GUID from the shape's first tag, so the tag keeps its
    // position among the shape's tags.
    if (!written) DeleteQuietly(shapeTags);
    // The slide marker is always removed, and is added again only when the shape's tag was
    // written.
    DeleteQuietly(slideTags);
    if (!written) return;

    Deref(Fetch(shapeTags)).Add(std::string(kTagName), Framed(items));
    std::string name;
    std::string value;
    GetSlideMarker(name, value);
    Deref(Fetch(slideTags)).Add(name, value);
  } catch (...) {
    Fail(STATUS_ERROR_SERIOUS, FailureText(kSaveFailed), true);
  }
}

}  // namespace ovra
