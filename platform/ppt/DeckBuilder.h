// A builder of small decks for tests: slides, shapes, text runs, tags, sounds and animations
// in a few lines.
//
//   auto pres = ppt::DeckBuilder()
//                   .Tag("MARV_TAGS", "(AUDIO_TYPE=2;)")
//                   .Slide().Title("Welcome")
//                   .TextBox("First\rSecond", 50, 100, 300, 60).Animate(ppt::ppEffectFlyFromLeft)
//                   .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=2;)")
//                   .Slide().Hidden().Sound(wavBytes, "/tmp/ding.wav")
//                   .Build();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Application.h"
#include "platform/ppt/Enums.h"
#include "platform/ppt/Presentation.h"

namespace ppt {

struct RunStyle {
  std::string font = "Arial";
  float size = 18.0f;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool superscript = false;
  int32_t color = 0;
};

class DeckBuilder {
 public:
  // A new presentation in the running application, with its window (the active one).
  DeckBuilder();
  explicit DeckBuilder(std::shared_ptr<Application> app, bool withWindow = true);

  // Presentation
  DeckBuilder& Size(float width, float height);
  DeckBuilder& FirstSlideNumber(int32_t number);
  DeckBuilder& Tag(const std::string& name, const std::string& value);  // presentation tag
  DeckBuilder& Footer(const std::string& text);  // on the slide master, visible

  // Slides: each call begins a new slide at the end.
  DeckBuilder& Slide(int32_t layout = ppLayoutBlank);
  DeckBuilder& SlideTag(const std::string& name, const std::string& value);
  DeckBuilder& Hidden(bool hidden = true);
  DeckBuilder& AdvanceAfter(float seconds);
  DeckBuilder& BackgroundColor(int32_t rgb);  // own solid background, not the master's
  DeckBuilder& Notes(const std::string& text);

  // Shapes on the current slide (a slide is begun when there is none).
  DeckBuilder& Title(const std::string& text);  // a title placeholder
  DeckBuilder& TextBox(const std::string& text, float left = 36, float top = 36,
                       float width = 300, float height = 40, const RunStyle& style = {});
  // Appends a run to the last text box (CR in text begins a new paragraph).
  DeckBuilder& Run(const std::string& text, const RunStyle& style = {});
  DeckBuilder& Rectangle(float left, float top, float width, float height, int32_t fillRgb = 0xFFFFFF);
  DeckBuilder& Placeholder(int32_t type, const std::string& text, float left = 36, float top = 36,
                           float width = 300, float height = 40);
  DeckBuilder& Sound(std::vector<uint8_t> data, const std::string& sourceFullName,
                     float left = 10, float top = 10);
  DeckBuilder& Picture(std::vector<uint8_t> data, float left, float top, float width, float height);
  DeckBuilder& Table(int32_t rows, int32_t columns, float left = 36, float top = 36,
                     float width = 400, float height = 100);
  DeckBuilder& Group(int32_t count);  // groups the last `count` shapes of the slide
  // On the last shape:
  DeckBuilder& Name(const std::string& name);
  DeckBuilder& ShapeTag(const std::string& name, const std::string& value);
  DeckBuilder& Animate(int32_t entryEffect = ppEffectFlyFromLeft);
  DeckBuilder& PlayOnEntry(int32_t stopAfterSlides = 1, bool pauseAnimation = false);
  DeckBuilder& Link(const std::string& address);  // the mouse-click action
  DeckBuilder& Rotate(float degrees);

  std::shared_ptr<Presentation> Build() { return pres_; }
  // Saves the deck in the model's own format and gives the path back.
  std::string SaveAs(const std::string& fileName);
  std::shared_ptr<ppt::Slide> LastSlide() const { return slide_; }
  std::shared_ptr<ppt::Shape> LastShape() const { return shape_; }

 private:
  std::shared_ptr<ppt::Slide> CurrentSlide();
  std::shared_ptr<ppt::Shape> CurrentShape() const;
  std::shared_ptr<Presentation> pres_;
  std::shared_ptr<ppt::Slide> slide_;
  std::shared_ptr<ppt::Shape> shape_;
};

}  // namespace ppt
