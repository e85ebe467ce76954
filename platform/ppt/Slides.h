// Slides and masters: the collection of a presentation, a range of slides, a slide, the
// slide and title masters and the notes pages (all of them SlideBase).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"
#include "platform/ppt/Effects.h"
#include "platform/ppt/Formats.h"
#include "platform/ppt/Object.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Tags.h"

namespace ppt {

class Master;
class Presentation;
class Slide;
class SlideRange;

// What slides, masters and notes pages have in common.
class SlideBase : public detail::Node {
 public:
  enum class Kind { Slide, SlideMaster, TitleMaster, NotesPage };
  ~SlideBase() override;

  Kind GetKind() const { return kind_; }
  std::string Name() const;
  void SetName(const std::string& name);
  std::shared_ptr<ppt::Shapes> Shapes();
  std::shared_ptr<ppt::Tags> Tags();
  std::shared_ptr<ppt::Background> Background();
  std::shared_ptr<ppt::ColorScheme> ColorScheme();
  std::shared_ptr<ppt::HeadersFooters> HeadersFooters();
  std::shared_ptr<Presentation> Parent() const;
  // Renders the slide into a JPEG picture file of scaleWidth x scaleHeight pixels (filter "JPG").
  void Export(const std::string& fileName, const std::string& filterName, int32_t scaleWidth = 0,
              int32_t scaleHeight = 0);
  // The text that each field drawn into that picture shows, in drawing order: the fields of
  // the master's or layout's shapes that the slide shows and those of its own shapes, each in a
  // box that reaches onto the slide (turned as it is drawn). Date and time fields show the
  // clock's time, the slide number that of the slide being drawn.
  std::vector<std::string> DrawnFieldTexts();

  // ---- model internals ---------------------------------------------------------------
  struct Data;
  Data& data() { return *data_; }
  const Data& data() const { return *data_; }
  void CheckShapesAlive() const { CheckAlive(); }
  void Attach(const std::shared_ptr<detail::Node>& owner);

 protected:
  explicit SlideBase(Kind kind);
  const char* KindName() const override;
  Kind kind_;
  std::unique_ptr<Data> data_;
  friend class Slide;
};

class Slide : public SlideBase {
 public:
  Slide();
  ~Slide() override;

  int32_t SlideIndex() const;   // 1-based place in Slides
  int32_t SlideNumber() const;  // SlideIndex + PageSetup.FirstSlideNumber - 1
  int32_t SlideID() const;      // unique in the presentation, kept when slides move
  int32_t Layout() const;       // PpSlideLayout
  void SetLayout(int32_t layout);
  // The title master for a slide of the title layout when there is one, else the slide master.
  std::shared_ptr<ppt::Master> Master() const;
  std::shared_ptr<SlideRange> NotesPage();
  std::shared_ptr<ppt::SlideShowTransition> SlideShowTransition();
  bool FollowMasterBackground() const;
  void SetFollowMasterBackground(bool follow);
  bool DisplayMasterShapes() const;
  void SetDisplayMasterShapes(bool display);
  void Copy() const;  // onto the model's clipboard
  void Cut();
  void Delete();
  std::shared_ptr<SlideRange> Duplicate();
  void MoveTo(int32_t toPos);

  // ---- model internals ---------------------------------------------------------------
  std::shared_ptr<Slide> Clone() const;  // a detached deep copy (shapes and notes)
  std::shared_ptr<Slide> NotesSlide() { return notes_; }

 private:
  std::shared_ptr<Slide> Self() const;
  std::shared_ptr<Slide> notes_;  // the notes page, made on first use
  friend class Slides;
};

class Master : public SlideBase {
 public:
  explicit Master(Kind kind);
  float Width() const;
  float Height() const;
  void Delete();  // the title master only; the slide master can't be deleted (error)
};

// The slides of a presentation, 1-based.
class Slides {
 public:
  explicit Slides(std::shared_ptr<Presentation> presentation);
  int32_t Count() const;
  std::shared_ptr<Slide> Item(int32_t index) const;  // error 9 outside 1..Count
  std::shared_ptr<Slide> operator()(int32_t index) const { return Item(index); }
  std::shared_ptr<Slide> FindBySlideID(int32_t id) const;
  using ItemType = Slide;

  // A new slide at index (1..Count + 1, else error 9) with the layout's placeholders.
  std::shared_ptr<Slide> Add(int32_t index, int32_t layout);
  // A new slide with the layout but without its placeholders (the model's own member, for
  // readers and builders that add every shape themselves).
  std::shared_ptr<Slide> AddEmpty(int32_t index, int32_t layout);
  // The model's clipboard as slides before index (-1: at the end); error when it holds none.
  std::shared_ptr<SlideRange> Paste(int32_t index = -1);

 private:
  std::shared_ptr<Presentation> pres_;
};

class SlideRange {
 public:
  explicit SlideRange(std::vector<std::shared_ptr<Slide>> slides);
  int32_t Count() const;
  std::shared_ptr<Slide> Item(int32_t index) const;
  std::shared_ptr<Slide> operator()(int32_t index) const { return Item(index); }
  using ItemType = Slide;

 private:
  std::vector<std::shared_ptr<Slide>> slides_;
};

}  // namespace ppt
