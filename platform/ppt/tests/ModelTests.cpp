#include <gtest/gtest.h>

#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace {

class Model : public ::testing::Test {
 protected:
  void TearDown() override { ppt::Application::ResetRunning(); }
};

TEST_F(Model, BuilderMakesSlidesShapesAndTags) {
  auto pres = ppt::DeckBuilder()
                  .Tag("marv_tags", "(AUDIO_TYPE=2;)")
                  .Slide()
                  .SlideTag("Kind", "quiz")
                  .TextBox("Hello\rWorld")
                  .ShapeTag("MARV_TAGS", "(SHAPE_TYPE=2;)")
                  .Build();
  EXPECT_EQ(pres->Tags()->Name(1), "MARV_TAGS");
  auto slide = pres->Slides()->Item(1);
  EXPECT_EQ(slide->Tags()->Item("kind"), "quiz");
  auto shape = slide->Shapes()->Item(1);
  EXPECT_EQ(shape->TextFrame()->TextRange()->Text(), "Hello\rWorld");
  EXPECT_EQ(shape->Tags()->Value(1), "(SHAPE_TYPE=2;)");
  EXPECT_EQ(shape->Parent(), std::static_pointer_cast<ppt::SlideBase>(slide));
}

}  // namespace
