// Opening the fixture decks (tests/fixtures, described in its README) into the model.
#include <gtest/gtest.h>

#include "platform/ppt/Ppt.h"
#include "platform/ppt/tests/Support.h"

namespace {

std::string Fixture(const std::string& name) {
  const char* src = std::getenv("QUILLON_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/fixtures/" + name;
}

class Pptx : public ppt_test::ModelTest {
 protected:
  std::shared_ptr<ppt::Presentation> Open(const std::string& name) {
    return ppt::Application::Running()->Presentations()->Open(Fixture(name), true, false, false);
  }
};

TEST_F(Pptx, OpensEveryDeck) {
  for (const char* deck : {"basic.pptx", "hidden.pptx", "all-hidden.pptx", "one.pptx", "masters.pptx",
                           "animation.pptx", "sound.pptx", "links.pptx", "quiz.pptx", "inherit.pptx"}) {
    SCOPED_TRACE(deck);
    auto p = Open(deck);
    EXPECT_GT(p->Slides()->Count(), 0);
  }
}

}  // namespace
