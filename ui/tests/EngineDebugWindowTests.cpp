/*
 * Tests the engine debug window and the free functions behind it. The line builders turn status,
 * info and error events into one tab-separated text each. The address and movie checks decide what
 * the Upload and View SWF buttons may open. The resize rule sizes the result list from the window.
 * The last test drives the window the engine shows: it checks that the window is reused, that a
 * Convert clicked during a conversion is ignored, and that the list follows a resize.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "engine/facade/EngineState.h"
#include "engine/facade/Enums.h"
#include "engine/facade/Startup.h"
#include "ui/DialogTwips.h"
#include "ui/EngineDebugWindow.h"

using namespace desk;

namespace {

// Non-negative numbers get a leading blank and negative ones do not ("-1" against " 3"). Codes
// with no name come out as "Unknown Status" or "Unknown Error". The tabs after a name vary with
// its length.
TEST(EngineDebugLines, EachEventAsOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {StatusLine(core::SM_BEGIN_SHAPE, 3, 9), "SM_BEGIN_SHAPE\t 3\t 9"},
      {StatusLine(core::SM_CONVERSION_ABEND, 0, 0), "SM_CONVERSION_ABEND\t 0\t 0"},
      {StatusLine(12345, -1, 100), "Unknown Status\t-1\t 100"},
      {InfoLine(core::IM_HIDDEN_SLIDE, vb::Variant("Slide Number 2 is a hidden slide.")),
       "IM_HIDDEN_SLIDE\t\t 703\tSlide Number 2 is a hidden slide."},
      {InfoLine(core::IM_INVALID_AUDIO_FILE, vb::Variant("x")), "IM_INVALID_AUDIO_FILE 705\tx"},  // a long name gets no tab
      {InfoLine(7, vb::Variant()), "Unknown Status\t\t 2147221511\t"},
      {ErrorLine(core::EM_USER_CANCEL), "ERROR: EM_USER_CANCEL\t\t\t 617"},
      {ErrorLine(91), "ERROR: Unknown Error\t\t\t 2147221595"},
      {ErrorLine(core::EM_SYSTEM_COMMUNICATION_ERROR), "ERROR: EM_SYSTEM_COMMUNICATION_ERROR\t 615"},
      {ErrorLine(core::EM_PRESENTATION_MISSING), "ERROR: EM_PRESENTATION_MISSING\t\t 600"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(line, expected);
}

TEST(EngineDebugOpeners, OnlyWebAddressesAndMoviesInTheWorkFolder) {
  const std::pair<const char*, bool> addresses[] = {
      {"https://up.example/u?x=1", true}, {"HTTP://up.example/", true}, {"http://", false},
      {"https:///etc/passwd", false},     {"file:///etc/passwd", false}, {"/etc/passwd", false},
      {"https://a.example/ b", false},    {"", false},                   {"javascript:alert(1)", false},
  };
  // Only http or https is accepted, in any letter case, and only with a host and no blanks. Other
  // schemes, bare paths and the empty string are refused.
  for (auto [address, expected] : addresses) EXPECT_EQ(IsWebAddress(address), expected) << address;

  namespace fs = std::filesystem;
  // Each process gets its own folder name through its pid, so parallel runs do not share or remove
  // each other's files.
  const std::string work = std::string(QUILLON_TEST_SANDBOX) + "/work-" + std::to_string(getpid()) + "/";
  fs::remove_all(work);
  fs::create_directories(work + "sub");
  std::ofstream(work + "movie.swf") << "FWS";
  std::ofstream(work + "../outside.swf") << "FWS";
  // The folder holds a movie inside it, a sibling file outside it, and a link inside that points
  // to the outside file.
  fs::create_symlink(work + "../outside.swf", work + "link.swf");
  EXPECT_EQ(MovieInWorkFolder(work, "movie.swf"), work + "movie.swf");
  // Each of these is refused: empty, missing, a link that leaves the folder, a directory, a parent
  // path, "..", and even "sub/../movie.swf", which resolves inside.
  for (const char* name : {"", "missing.swf", "link.swf", "sub", "../outside.swf", "sub/../movie.swf", ".."}) {
    EXPECT_EQ(MovieInWorkFolder(work, name), "") << name;
  }
  EXPECT_EQ(MovieInWorkFolder("", "movie.swf"), "");
  fs::remove_all(work);
  fs::remove(work + "../outside.swf");
}

TEST(EngineDebugResize, TheListFollowsTheWindowUnlessMinimisedOrTooNarrow) {
  const ListSize design = EngineDebugLogic::kListSize;
  // The list is the window less 200 + 1440 wide and 400 + 120 high: 12000 gives 10360 and 5000
  // gives 4480.
  EXPECT_EQ(ResizedList(false, 12000, 5000, 1440, 120, design), (ListSize{12000 - 200 - 1440, 5000 - 400 - 120}));
  EXPECT_EQ(ResizedList(true, 12000, 5000, 1440, 120, design), design);
  // A width of 1940 leaves 300 for the list, which keeps the design size; 1941 leaves 301, which
  // is taken.
  EXPECT_EQ(ResizedList(false, 1940, 5000, 1440, 120, design), design);
  EXPECT_EQ(ResizedList(false, 1941, 5000, 1440, 120, design), (ListSize{301, 4480}));
}

TEST(EngineDebugWindowTest, ShownByTheEngineAndConvertIsIgnoredWhileOneRuns) {
  InstallEngineDebugWindow();
  core::Startup engine;
  engine.ShowDebugForm();
  EngineDebugWindow* window = TheEngineDebugWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Ovra Converter");

  // Upload and View SWF before any conversion do nothing.
  QTest::mouseClick(window->cmdAction[1], Qt::LeftButton);
  QTest::mouseClick(window->cmdAction[2], Qt::LeftButton);
  EXPECT_EQ(window->lstResults->count(), 0);

  // No presentation program is registered here: the conversion reports its failure, and a
  // Convert clicked while those lines arrive is ignored.
  std::shared_ptr<core::Startup> during;
  int clicks = 0;
  // The slot fires when the first result line becomes current, while the conversion is still
  // running. The counter limits it to one nested Convert click.
  QObject::connect(window->lstResults, &QListWidget::currentRowChanged, window, [&](int) {
    if (clicks++ == 0) {
      during = window->Logic().Engine();
      EXPECT_TRUE(window->Logic().Converting());
      QTest::mouseClick(window->cmdAction[0], Qt::LeftButton);
    }
  });
  QTest::mouseClick(window->cmdAction[0], Qt::LeftButton);
  EXPECT_FALSE(window->Logic().Converting());
  EXPECT_FALSE(core::gv_ConversionRunning);
  // Only the failed conversion's two lines arrive; the nested click added none.
  ASSERT_EQ(window->lstResults->count(), 2);
  EXPECT_EQ(window->lstResults->item(0)->text().left(7), "ERROR: ");
  EXPECT_EQ(window->lstResults->item(1)->text(), "SM_CONVERSION_ABEND\t 0\t 0");
  EXPECT_EQ(window->lstResults->currentRow(), 1);
  // The engine seen during the run is still the current one, so the ignored click started no new
  // engine.
  EXPECT_EQ(window->Logic().Engine(), during);

  // Closing hides the window; the engine shows the same one again.
  window->close();
  EXPECT_FALSE(window->isVisible());
  engine.ShowDebugForm();
  EXPECT_EQ(TheEngineDebugWindow(), window);
  EXPECT_TRUE(window->isVisible());
  const int listWidth = window->lstResults->width();
  window->resize(TwipsToPixels(12000, window), window->height());
  // The list width follows the same rule as ResizedList, applied in twips.
  EXPECT_EQ(window->lstResults->width(), TwipsToPixels(12000 - 200 - 1440, window));
  EXPECT_NE(window->lstResults->width(), listWidth);
  // Clears the debug form hook so later tests in this process are not given this window.
  core::SetDebugFormHook({});
}

}  // namespace
