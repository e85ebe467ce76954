// Quiz slides: question slides get a new question GUID, their answer choices new choice GUIDs
// and a click address that reports the answer to the hosting page's Choice_OnClick; feedback
// shapes that a slide's type hides are removed before any picture of the slide is taken. Everything changes the working copy only.
#include <cctype>
#include <string>
#include <string_view>

#include "common/Utilities.h"
#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace core {
namespace {

constexpr std::string_view kTagName = "MARV_TAGS";
constexpr std::string_view kQuestionGuidTag = "QUESTION_GUID";
constexpr std::string_view kShapeTypeItem = "SHAPE_TYPE=";

// True for a braced GUID in registry form: "{" 8-4-4-4-12 hexadecimal digits "}".
bool IsGuidText(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string NewGuid() {
  std::string guid = common::NewGuidString();
  if (!IsGuidText(guid)) vb::Raise(EM_UNEXPECTED_ERROR, "A new GUID could not be made.");
  return guid;
}

// The shape type that a raw tag value names in its first item ("(SHAPE_TYPE=3;..."), as text;
// "" when the value does not begin with that item. A choice or question text later in the
// value is never taken for the item.
std::string LeadingShapeType(std::string_view tagValue) {
  if (!tagValue.empty() && tagValue.front() == '(') tagValue.remove_prefix(1);
  if (tagValue.substr(0, kShapeTypeItem.size()) != kShapeTypeItem) return {};
  tagValue.remove_prefix(kShapeTypeItem.size());
  return std::string(tagValue.substr(0, tagValue.find_first_of(";)")));
}

// Whether a shape tagged `tagValue` must not be seen on a slide of `slideType`: feedback shapes
// show only after an answer, so a question slide shows none, a correct-answer slide no
// show-if-incorrect shape and a wrong-answer slide no show-if-correct shape.
bool IsHiddenFeedback(std::string_view tagValue, ovra::eSlideType slideType) {
  const std::string type = LeadingShapeType(tagValue);
  switch (slideType) {
    case ovra::SLT_OVRA_TAGGED:
      return type == "3" || type == "4";
    case ovra::SLT_OVRA_TAGGED_CORRECT:
      return type == "4";
    case ovra::SLT_OVRA_TAGGED_WRONG:
      return type == "3";
    default:
      return false;
  }
}

// The click address of an answer choice on the visible slide `ordinal`. Only the ordinal and
// GUIDs that the conversion made itself go into it.
std::string ChoiceAddress(int32_t ordinal, const std::string& questionGuid,
                          const std::string& choiceGuid) {
  return "javascript:if(window.Choice_OnClick!=null)Choice_OnClick(" + std::to_string(ordinal) +
         ", '" + questionGuid + "', '" + choiceGuid + "');";
}

template <class T>
T& Checked(const std::shared_ptr<T>& object, const char* what) {
  if (!object) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " is set.");
  return *object;
}

}  // namespace

bool Converter::PrepareQuizSlides(std::shared_ptr<ppt::Presentation>& presentation,
                                  std::shared_ptr<ovra::IOvraSlide>& slideTags) {
  try {
    ppt::Presentation& pres = Checked(presentation, "presentation");
    ovra::IOvraSlide& tags = Checked(slideTags, "slide tag object");
    auto slides = pres.Slides();
    const int32_t slideCount = slides->Count();
    for (int32_t i = 1; i <= slideCount; ++i) {
      auto slide = slides->Item(i);
      tags.SetSlide(slide);
      tags.GetTags();
      const ovra::eSlideType slideType = tags.SlideType();
      if (slideType == ovra::SLT_OVRA_TAGGED) slide->Tags()->Add(kQuestionGuidTag, NewGuid());

      // Every feedback shape that the slide must not show goes now, before the slide's
      // background picture is taken, which would otherwise show it.
      auto shapes = slide->Shapes();
      for (int32_t k = 1; k <= shapes->Count();) {
        auto shape = shapes->Item(k);
        if (IsHiddenFeedback(shape->Tags()->Item(kTagName), slideType)) {
          shape->Delete();  // the next shape now has position k
        } else {
          ++k;
        }
      }
    }
    SaveWorkingCopy(presentation);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    return false;
  }
}

bool Converter::PrepareQuizShape(std::shared_ptr<ppt::Shape>& shape,
                                 std::shared_ptr<ovra::IOvra>& shapeTags,
                                 std::shared_ptr<ovra::IOvraSlide>& slideTags, int32_t ordinal) {
  try {
    ppt::Shape& target = Checked(shape, "shape");
    ovra::IOvra& tags = Checked(shapeTags, "shape tag object");
    ovra::IOvraSlide& slideTagsRef = Checked(slideTags, "slide tag object");
    auto slide = target.Parent();
    tags.SetShape(shape);
    slideTagsRef.SetSlide(slide);
    tags.GetTags();
    slideTagsRef.GetTags();

    const ovra::eShapeType shapeType = tags.ShapeType();
    if (shapeType == ovra::ST_QUESTION) {
      ActionBuffer.QuestionNumber = Checked(tags.Question(), "question").QuestionNumber();
    } else if (shapeType == ovra::ST_CHOICE) {
      ActionBuffer.QuestionNumber = Checked(tags.Choice(), "choice").QuestionNumber();
    }

    switch (slideTagsRef.SlideType()) {
      case ovra::SLT_OVRA_TAGGED:
        if (shapeType == ovra::ST_SHOW_IF_CORRECT || shapeType == ovra::ST_SHOW_IF_INCORRECT) {
          target.Delete();
        } else if (shapeType == ovra::ST_CHOICE) {
          // The question GUID is the one this conversion gave the slide; a slide without a
          // well-formed one gets one now, so the address carries nothing but our own GUIDs.
          auto slideTagList = Checked(slide, "slide").Tags();
          std::string questionGuid = slideTagList->Item(kQuestionGuidTag);
          if (!IsGuidText(questionGuid)) {
            questionGuid = NewGuid();
            slideTagList->Add(kQuestionGuidTag, questionGuid);
          }
          const std::shared_ptr<ovra::IChoice> choice = tags.Choice();
          Checked(choice, "choice").SetGUID(NewGuid());
          tags.Save();
          const std::string choiceGuid = choice->GUID();
          if (!IsGuidText(choiceGuid)) {
            vb::Raise(EM_UNEXPECTED_ERROR, "The answer choice kept no GUID.");
          }
          target.ActionSettings()->Item(ppt::ppMouseClick)->Hyperlink()->SetAddress(
              ChoiceAddress(ordinal, questionGuid, choiceGuid));
        }
        break;
      case ovra::SLT_OVRA_TAGGED_CORRECT:
        if (shapeType == ovra::ST_SHOW_IF_INCORRECT) target.Delete();
        break;
      case ovra::SLT_OVRA_TAGGED_WRONG:
        if (shapeType == ovra::ST_SHOW_IF_CORRECT) target.Delete();
        break;
      default:
        break;
    }
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
    return false;
  }
}

}  // namespace core
