// What the conversion engine sees of the tag objects of OvraMarks: the members it calls, as
// abstract classes. Header-only, so the engine includes it without linking OvraMarks; it
// creates the objects through the process-wide object factory and casts them to these
// interfaces:
//
//   auto shapeTags = com::CreateObject<ovra::IOvra>(ovra::kProgIdOvra);  // nullptr on failure
//
// The classes of OvraMarks (tags/Ovra.h, tags/OvraSlide.h, tags/OvraPres.h, tags/Records.h)
// implement these interfaces and add the members that only other clients use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ppt {
class Shape;
class SlideBase;
class Presentation;
}  // namespace ppt

namespace ovra {

inline constexpr std::string_view kProgIdOvra = "OvraMarks.Ovra";
inline constexpr std::string_view kProgIdOvraSlide = "OvraMarks.OvraSlide";
inline constexpr std::string_view kProgIdOvraPres = "OvraMarks.OvraPres";

// The quiz role of a shape. Any 32-bit value can be stored; only 1 to 4 have a meaning.
enum eShapeType : int32_t {
  ST_NOTHING = 0,
  ST_QUESTION = 1,
  ST_CHOICE = 2,
  ST_SHOW_IF_CORRECT = 3,
  ST_SHOW_IF_INCORRECT = 4,
};

// The quiz role of a slide. Any 32-bit value can be stored.
enum eSlideType : int32_t {
  SLT_NOT_OVRA_TAGGED = 0,
  SLT_OVRA_TAGGED = 1,
  SLT_OVRA_TAGGED_CORRECT = 2,
  SLT_OVRA_TAGGED_WRONG = 3,
};

// The error status of the shape tag object.
enum eReturnCode : int32_t {
  STATUS_ERROR_INFORMATION = 1,
  STATUS_ERROR_WARNING = 2,
  STATUS_ERROR_SERIOUS = 3,
  STATUS_ERROR_CRITICAL = 4,
  STATUS_OK = 500,
};

// The audio type a presentation asks for (0 in its tag means "not set").
enum eAudioType : int16_t {
  AT_NO_AUDIO = 1,
  AT_NORMAL_AUDIO = 2,
  AT_INDEPENDENT_AUDIO = 3,
};

// The items of a question shape, as read last.
class IQuestion {
 public:
  virtual ~IQuestion() = default;
  virtual int16_t QuestionNumber() const = 0;
  virtual int16_t QuestionVersion() const = 0;
  virtual int16_t ReviewStart() const = 0;
  virtual int16_t ReviewEnd() const = 0;
  virtual int16_t Attempts() const = 0;
};

// The items of an answer-choice shape, as read last; the engine gives it a new GUID before it
// saves the shape.
class IChoice {
 public:
  virtual ~IChoice() = default;
  virtual int16_t QuestionNumber() const = 0;
  virtual bool IsCorrect() const = 0;
  virtual std::string GUID() const = 0;
  virtual void SetGUID(std::string guid) = 0;
};

// The quiz tag of one shape.
class IOvra {
 public:
  virtual ~IOvra() = default;
  // Describes the shape at once (the previous shape's values are gone); nullptr is accepted.
  virtual void SetShape(std::shared_ptr<ppt::Shape> shape) = 0;
  // Reads the stored shape's tag again.
  virtual void GetTags() = 0;
  virtual eShapeType ShapeType() const = 0;
  // The records; nullptr only after a client set none.
  virtual std::shared_ptr<IQuestion> Question() const = 0;
  virtual std::shared_ptr<IChoice> Choice() const = 0;
  // Writes the shape's tag (the choice's GUID last) and marks its slide as a quiz slide.
  virtual void Save() = 0;
};

// The quiz role of one slide.
class IOvraSlide {
 public:
  virtual ~IOvraSlide() = default;
  // A slide of the presentation or a shape's Parent(); SlideType is 0 until GetTags.
  virtual void SetSlide(std::shared_ptr<ppt::SlideBase> slide) = 0;
  virtual void GetTags() = 0;
  virtual eSlideType SlideType() const = 0;
};

// The presentation's conversion options. 0 for AudioType and 1 for the flags mean "not set".
class IOvraPres {
 public:
  virtual ~IOvraPres() = default;
  virtual void SetPresentation(std::shared_ptr<ppt::Presentation> presentation) = 0;
  virtual void GetTags() = 0;
  virtual int16_t AudioType() const = 0;
  virtual int16_t IncludeNavButtons() const = 0;
  virtual int16_t IncludeSlideCounter() const = 0;
  virtual int16_t AddSpecialTransparentBrowserButton() const = 0;
  virtual int16_t IsFinalExam() const = 0;
};

}  // namespace ovra
