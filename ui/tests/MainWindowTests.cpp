// The main window driven as a person drives it (QTest clicks, offscreen), converting fixture
// decks with the real engine inside the window's event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QImage>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/Sandbox.h"
#include "controls/MvGraphicButton.h"
#include "controls/MvShapeProgress.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Frames.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Slides.h"
#include "platform/ppt/render/DecoderTesting.h"
#include "platform/ppt/render/Decoding.h"
#include "platform/win/Hooks.h"
#include "platform/win/System.h"
#include "tags/Register.h"
#include "ui/Settings.h"
#include "ui/TraceLog.h"
#include "ui/tests/SessionTestSupport.h"
#include "ui/frmMain2.h"
#include "ui/frmMain2Logic.h"
#include "ui/frmMsgBox.h"
#include "ui/frmOptions.h"

using namespace desk;
namespace fs = std::filesystem;

namespace {

struct Shown {
  std::string text;
  int32_t size;
  int32_t buttons;
  std::string phase;  // the main window's phase text while the box is up
};

// Checks, at each slide and shape event, that the window's bars and counters already show it
// (the window's own handler runs first).
class ProgressWatcher : public core::EngineEvents {
 public:
  explicit ProgressWatcher(frmMain2& w) : w_(w) {}
  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override {
    if (code == core::SM_BEGIN_SLIDE) {
      ++slides;
      // The movie's picture of the first slide, drawn by now.
      if (slides == 1 && core::gv_BackgroundFiles.size() > 1) {
        firstSlide = QImage(QString::fromStdString(core::gv_BackgroundFiles[1]));
      }
      EXPECT_EQ(w_.pbSlidesComplete->Value(), value);
      EXPECT_EQ(w_.pbSlidesComplete->Maximum(), scale);
      EXPECT_EQ(w_.txtConvertingSlide->text().toStdString(), std::to_string(value));
      EXPECT_EQ(w_.pbShapesComplete->Value(), 0);
      animated = animated || w_.AnimationRunning();
    } else if (code == core::SM_BEGIN_SHAPE) {
      EXPECT_EQ(w_.pbShapesComplete->Maximum(), scale);
      EXPECT_EQ(w_.txtConvertingShape->text().toStdString(), std::to_string(value));
    } else if (code == core::SM_END_SHAPE) {
      ++shapes;
      EXPECT_EQ(w_.pbShapesComplete->Value(), std::min(value, int32_t{w_.pbShapesComplete->Maximum()}));
    } else if (code == core::SM_END_SLIDE) {
      EXPECT_EQ(w_.pbSlidesComplete->Value(), value);
    }
  }
  void InfoMsg(core::euInfoMsg code, const vb::Variant&) override {
    if (code == core::IM_LINKED_FILE_INACCESSIBLE || code == core::IM_INVALID_AUDIO_FILE) {
      answers.push_back(w_.oConverter->UserResponse());
    }
  }
  void ErrorMsg(int32_t, const std::string&) override {}

  int slides = 0, shapes = 0;
  bool animated = false;
  QImage firstSlide;
  std::vector<int32_t> answers;

 private:
  frmMain2& w_;
};

class MainWindow : public common::testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    ResetUIState();
    boxes.clear();
    plain.clear();
    previews = 0;
    session_tests::RegisterSessionObjects();
    frmMsgBox::SetShowHook([this](frmMsgBox& box) {
      boxes.push_back({box.lblMessage->text().toStdString(), box.MsgSize(), box.Buttons(),
                       window ? Phase() : std::string()});
      QTest::mouseClick(box.Buttons() == 1 && answerCancel ? box.cmdTwo : box.cmdOne, Qt::LeftButton);
    });
    win::SetMessageBoxHook([this](const std::string& text, int, const std::string& title) {
      plain.push_back(title + ": " + text);
      return plainAnswer;
    });
  }
  void TearDown() override {
    window.reset();
    frmMsgBox::SetShowHook({});
    win::SetMessageBoxHook({});
    CommonDialog::SetPresenter({});
    ResetUIState();
    ppt::Application::ResetRunning();
  }

  // Opens a copy of the fixture deck as the active presentation and shows the window.
  void Open(const std::string& fixture, bool readOnly = false, bool withMedia = true) {
    deck = session_tests::OpenFixtureAsActive(scratch_, fixture, readOnly, withMedia);
    ShowWindow();
  }
  // Shows the window on the active presentation, saved as `deck`.
  void ShowWindow() {
    original = session_tests::ReadFile(deck);
    window = std::make_unique<frmMain2>();
    window->PreviewAfterConversion = [this](frmMain2&) { ++previews; };
    watcher = std::make_shared<ProgressWatcher>(*window);
    window->oConverter->Events.Advise(watcher);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  std::string Phase() const { return window->lblPercentComplete->text().toStdString(); }
  bool Showed(const std::string& text) const { return ShownBox(text) != nullptr; }
  const Shown* ShownBox(const std::string& text) const {
    for (const Shown& s : boxes)
      if (s.text == text) return &s;
    return nullptr;
  }

  fs::path deck;
  std::string original;
  std::unique_ptr<frmMain2> window;
  std::shared_ptr<ProgressWatcher> watcher;
  std::vector<Shown> boxes;
  std::vector<std::string> plain;
  int plainAnswer = win::vbOK;
  bool answerCancel = false;
  int previews = 0;
};

TEST_F(MainWindow, ConvertsTheDeckWithMovingBarsAndExitDeletesTheWorkFiles) {
  Open("basic.pptx");
  EXPECT_EQ(window->txtPresentationName->text(), "basic.pptx");
  EXPECT_EQ(window->txtSlideCount->text(), "4");
  EXPECT_EQ(gv_WINDOWS_TEMP_PATH, window->oConverter->SwfDir());
  // The conversion's own work folder, inside the user's private temporary folder.
  EXPECT_EQ(gv_WINDOWS_TEMP_PATH.rfind(win::GetTempPath(), 0), 0u) << gv_WINDOWS_TEMP_PATH;
  EXPECT_EQ(Phase(), "Percent Complete");
  // What the user sees: the band under the title and the progress area in their colours.
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.pixelColor(200, 900 / 15), QColor(72, 113, 133));
  EXPECT_EQ(shot.pixelColor(30, 4700 / 15), QColor(235, 243, 245));

  Click(window->cmdConvertUI);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(watcher->slides, 4);
  EXPECT_GT(watcher->shapes, 4);
  EXPECT_TRUE(watcher->animated);
  EXPECT_FALSE(window->AnimationRunning());
  EXPECT_FALSE(window->m_Converting);
  EXPECT_TRUE(window->m_ConvertedFileAvailable);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(Phase(), "Conversion Complete");
  EXPECT_EQ(gv_SLIDE_COUNT, 4);
  EXPECT_EQ(gv_PRESENTATION_NAME, "basic.pptx");
  const fs::path movie = gv_WINDOWS_TEMP_PATH + gv_SWF_FILENAME;
  ASSERT_FALSE(gv_SWF_FILENAME.empty());
  ASSERT_TRUE(fs::exists(movie));
  const auto percent = 100 * fs::file_size(movie) / fs::file_size(deck);
  EXPECT_EQ(window->lblReductionPercent->isVisibleTo(window.get()), percent < 100);
  if (percent < 100) {
    EXPECT_EQ(window->lblReductionPercent->text().toStdString(), std::to_string(100 - percent) + "%");
  }
  EXPECT_EQ(session_tests::ReadFile(deck), original);

  Click(window->cmdExitUI);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_FALSE(gv_ACTIVE_PRESENTATION);
}

// What a conversion leaves out of the movie reaches the window's user without a box to answer:
// each note goes to the trace log, and the pictures left out are counted beside "Conversion
// Complete", with where to read which (the trace log while it is written, else the text's tip).
TEST_F(MainWindow, PicturesTheConversionLeavesOutAreTracedAndCountedBesideConversionComplete) {
  const struct {
    const char* deck;
    bool traced;
    std::vector<std::string> notes;  // the trace log's notes, in order
    const char* phase;
  } cases[] = {
      {"damaged/jxr-pictures.pptx", true,
       {"slide 1: the picture \"ppt/media/solid.wdp\" is not shown: its JPEG XR header can't be read",
        "slide 1: the picture \"ppt/media/data-byte.wdp\" is not shown: it is a JPEG XR of 400 x 300 pixels whose "
        "data is damaged or cut short"},
       "Conversion Complete: 2 pictures left out (see the trace log)"},
      {"damaged/jxr-pictures.pptx", false, {}, "Conversion Complete: 2 pictures left out (point here for which)"},
      {"damaged/missing-picture.pptx", true, {"slide 3: picture not found: ppt/slides/NULL"},
       "Conversion Complete: 1 picture left out (see the trace log)"},
      {"basic.pptx", true, {}, "Conversion Complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deck) + (c.traced ? ", traced" : ""));
    TearDown();
    SetUp();
    gv_DEBUG_LOG_ON = c.traced;
    if (c.traced) StartTraceLog();
    Open(c.deck);
    Click(window->cmdConvertUI);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(Phase(), c.phase);
    // The words fit their place.
    EXPECT_LE(window->lblPercentComplete->fontMetrics().horizontalAdvance(window->lblPercentComplete->text()),
              window->lblPercentComplete->width());
    const std::string tip = window->lblPercentComplete->toolTip().toStdString();
    if (c.traced) {
      CloseTraceLog();
      std::vector<std::string> traced;
      std::istringstream log(session_tests::ReadFile(GetTraceLogPath()));
      for (std::string line; std::getline(log, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Note from QuillonCore: ", 0) == 0) traced.push_back(line.substr(23));
        // Every line says something.
        EXPECT_NE(line, "Status Event from QuillonCore: ");
      }
      EXPECT_EQ(traced, c.notes);
      // The tip lists the notes too, each picture once, and names the log.
      std::string listed;
      for (const std::string& line : frmMain2Logic::LeftOutLines(c.notes)) listed += (listed.empty() ? "" : "\n") + line;
      EXPECT_EQ(tip, listed.empty() ? "" : listed + "\n\nThe trace log: " + GetTraceLogPath());
    } else {
      EXPECT_NE(tip.find("ppt/media/solid.wdp"), std::string::npos) << tip;
      EXPECT_NE(tip.find("ppt/media/data-byte.wdp"), std::string::npos) << tip;
    }
  }
}

// One damaged picture on 45 slides is one line of the tip, with its slides, and the tip shows
// when the pointer rests on the text also while the window is not the active one (no window
// manager gives it the focus).
TEST_F(MainWindow, TheTipListsAPictureOnFortyFiveSlidesOnceAndShowsWithoutAClick) {
  session_tests::OpenFixtureAsActive(scratch_, "damaged/jxr-pictures.pptx");
  const auto slides = gv_ACTIVE_PRESENTATION->Slides();
  while (slides->Count() < 45) slides->Item(1)->Duplicate();
  deck = scratch_ / "many.ppt";
  gv_ACTIVE_PRESENTATION->SaveAs(deck.string());
  ShowWindow();
  Click(window->cmdConvertUI);
  EXPECT_EQ(Phase(), "Conversion Complete: 2 pictures left out (point here for which)");
  EXPECT_EQ(window->lblPercentComplete->toolTip().toStdString(),
            "ppt/media/solid.wdp: slides 1-45 (its JPEG XR header can't be read)\n"
            "ppt/media/data-byte.wdp: slides 1-45 (it is a JPEG XR of 400 x 300 pixels whose data is damaged or cut "
            "short)");

  // Another window has the focus; the pointer comes to rest on the text.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_FALSE(window->isActiveWindow());
  QTest::mouseMove(window.get(), window->lblPercentComplete->geometry().center() + QPoint(0, 1));
  QTest::mouseMove(window->lblPercentComplete);
  QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 60000);
  EXPECT_TRUE(QToolTip::text().startsWith("ppt/media/solid.wdp: slides 1-45")) << QToolTip::text().toStdString();
  QToolTip::hideText();

  // More pictures than the screen has lines for: a click on the text shows all of them.
  std::vector<std::string> notes;
  for (int slide = 1; slide <= 200; ++slide)
    notes.push_back("slide " + std::to_string(slide) + ": the picture \"ppt/media/p" + std::to_string(slide) +
                    ".png\" is not shown: it can't be read");
  window->Logic().ShowPicturesLeftOut(notes, "");
  const std::string tip = window->lblPercentComplete->toolTip().toStdString();
  EXPECT_NE(tip.find("more: click here for all of them"), std::string::npos) << tip;
  QString listed;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* text = dialog->findChild<QPlainTextEdit*>()) listed = text->toPlainText();
      dialog->accept();
    }
  });
  answer.start();
  Click(window->lblPercentComplete);
  answer.stop();
  EXPECT_EQ(listed.count('\n') + 1, 200);
  EXPECT_TRUE(listed.endsWith("ppt/media/p200.png: slide 200 (it can't be read)")) << listed.right(80).toStdString();
  EXPECT_TRUE(window->isVisible());
}

// The Options dialog's picture of slide 1 shows what the movie shows of it. The slide is covered
// by an SVG whose filters cost its decoder processor time for every pixel drawn: drawn as small
// as the preview it takes about a second, drawn at the movie's size far longer than its limit
// allows, so the movie leaves it out.
TEST_F(MainWindow, TheOptionsPreviewLeavesOutThePictureTheMovieLeavesOut) {
  session_tests::OpenFixtureAsActive(scratch_, "one.pptx");
  std::string filters;
  for (int i = 0; i < 10; ++i) filters += std::string("<feMorphology operator=\"") + (i % 2 ? "erode" : "dilate") + "\" radius=\"20\"/>";
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\" "
      "preserveAspectRatio=\"none\"><filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">" + filters +
      "</filter><rect width=\"100\" height=\"100\" fill=\"rgb(230,80,160)\" filter=\"url(#f)\"/></svg>";
  const auto setup = gv_ACTIVE_PRESENTATION->PageSetup();
  gv_ACTIVE_PRESENTATION->Slides()->Item(1)->Shapes()->AddPictureFromData(
      std::vector<uint8_t>(svg.begin(), svg.end()), 0, 0, setup->SlideWidth(), setup->SlideHeight());
  deck = scratch_ / "heavy.ppt";
  gv_ACTIVE_PRESENTATION->SaveAs(deck.string());
  ShowWindow();

  // The preview's picture, taken while the dialog is up, and the dialog closed.
  QImage preview;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<frmOptions*>(QApplication::activeModalWidget())) {
      preview = dialog->picSlide->pixmap().toImage();
      dialog->reject();
    }
  });
  answer.start();
  Click(window->cmdOptionsUI);
  answer.stop();
  ASSERT_FALSE(preview.isNull());

  Click(window->cmdConvertUI);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(Phase(), "Conversion Complete: 1 picture left out (point here for which)");
  EXPECT_NE(window->lblPercentComplete->toolTip().toStdString().find("takes too long to draw"), std::string::npos)
      << window->lblPercentComplete->toolTip().toStdString();
  // The movie's picture of slide 1, with what it shows of its shapes.
  const QImage& movie = watcher->firstSlide;
  ASSERT_FALSE(movie.isNull());
  // Each at a few places over the slide: the same colour, not the picture's pink.
  for (const auto& [x, y] : {std::pair{0.5, 0.5}, {0.25, 0.3}, {0.75, 0.7}}) {
    const QColor shown = preview.pixelColor(static_cast<int>(x * preview.width()), static_cast<int>(y * preview.height()));
    const QColor made = movie.pixelColor(static_cast<int>(x * movie.width()), static_cast<int>(y * movie.height()));
    SCOPED_TRACE(shown.name().toStdString() + " in the preview, " + made.name().toStdString() + " in the movie");
    EXPECT_NEAR(shown.red(), made.red(), 24);
    EXPECT_NEAR(shown.green(), made.green(), 24);
    EXPECT_NEAR(shown.blue(), made.blue(), 24);
  }
}

TEST_F(MainWindow, ASoundQuestionIsAskedAndAnswered) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel" : "OK");
    TearDown();
    SetUp();
    answerCancel = cancel;
    Open("sound.pptx", false, /*withMedia=*/false);  // the linked sound can't be found
    Click(window->cmdConvertUI);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].size, Audio);
    EXPECT_EQ(boxes[0].buttons, 1);
    EXPECT_NE(boxes[0].text.find("chime.wav"), std::string::npos) << boxes[0].text;
    ASSERT_FALSE(watcher->answers.empty());
    EXPECT_EQ(watcher->answers[0], cancel ? UserCancel : UserOK);
    EXPECT_EQ(previews, cancel ? 0 : 1);
    EXPECT_EQ(Phase(), cancel ? "Conversion CANCELLED" : "Conversion Complete");
    EXPECT_EQ(gv_CONVERSION_FAILED, cancel);
    EXPECT_EQ(Showed("Program has detected an error. Hit OK to cancel conversion."), cancel);
    EXPECT_EQ(session_tests::ReadFile(deck), original);
  }
}

TEST_F(MainWindow, AnEngineErrorShowsItsText) {
  Open("one.pptx", /*readOnly=*/true);
  Click(window->cmdConvertUI);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Presentation is read-only, cannot convert.");
  EXPECT_EQ(boxes[0].size, Normal);
  EXPECT_EQ(boxes[0].buttons, 0);
  EXPECT_NE(Phase(), "Conversion Complete");
  EXPECT_TRUE(gv_CONVERSION_FAILED);
  EXPECT_TRUE(gv_SWF_FILENAME.empty());
  EXPECT_EQ(previews, 0);
  EXPECT_FALSE(window->m_ConvertedFileAvailable);
  EXPECT_FALSE(window->m_Converting);
  EXPECT_EQ(session_tests::ReadFile(deck), original);
}

TEST_F(MainWindow, ExitDuringAConversionCancelsItAndTheWindowStaysOpenUntilTheNextExit) {
  // Exit with the button, and a close from the title bar.
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "Exit" : "close");
    TearDown();
    SetUp();
    Open("basic.pptx");
    int yields = 0;
    bool animatingAfterSecondClick = false;
    win::SetDoEventsHook([&] {
      ++yields;
      if (yields == 3) {
        // A second click on Convert starts nothing and leaves the animation running.
        Click(window->cmdConvertUI);
        animatingAfterSecondClick = window->AnimationRunning();
      }
      if (yields == 6) {
        if (byButton) Click(window->cmdExitUI);
        else window->close();
      }
      QCoreApplication::processEvents();
    });
    Click(window->cmdConvertUI);
    EXPECT_TRUE(animatingAfterSecondClick);
    const Shown* stopped = ShownBox("The conversion process has been stopped.");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->phase, "Conversion CANCELLED") << "what the window shows behind the notice";
    EXPECT_FALSE(Showed("Program has detected an error. Hit OK to cancel conversion."));
    EXPECT_EQ(Phase(), "Conversion CANCELLED");
    EXPECT_LT(watcher->slides, 4);
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->m_Converting);
    EXPECT_EQ(session_tests::ReadFile(deck), original);

    Click(window->cmdExitUI);
    EXPECT_FALSE(window->isVisible());
    for (size_t i = 1; i < core::gv_WorkFiles.size(); ++i) EXPECT_FALSE(fs::exists(core::gv_WorkFiles[i]));
  }
}

// Exit while a picture is being decoded apart, one that would take its decoder seconds (a WMF
// that its library never finishes): the window answers at once and the conversion stops.
TEST_F(MainWindow, ExitWhileAPictureIsDecodedCancelsAtOnce) {
  Open("damaged/hostile-pictures.pptx");
  // Opening the deck found the WMF unreadable; with that forgotten, drawing its slide reads it.
  ppt::render::decoder::UseDecoderForTests("", {});
  const int64_t before = ppt::render::decoder::PicturesDecoded();
  using Clock = std::chrono::steady_clock;
  Clock::time_point decoding, clicked;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The WMF is the first picture decoded apart as the slide is drawn.
    if (decoding == Clock::time_point() && ppt::render::decoder::PicturesDecoded() > before) decoding = Clock::now();
    if (decoding != Clock::time_point() && clicked == Clock::time_point() && Clock::now() - decoding > std::chrono::milliseconds(500)) {
      clicked = Clock::now();
      Click(window->cmdExitUI);
    }
  });
  watch.start();
  Click(window->cmdConvertUI);
  const auto ended = Clock::now();
  watch.stop();
  ASSERT_NE(clicked, Clock::time_point()) << "Exit was never clicked while the picture was decoded";
  EXPECT_EQ(Phase(), "Conversion CANCELLED");
  EXPECT_LT(ended - clicked, std::chrono::seconds(2)) << "the decoder would have gone on for seconds";
  EXPECT_EQ(ppt::render::decoder::RunningDecoders(), 0U) << "its decoder was ended";
}

// Options on the same deck draws slide 1, the WMF on it, outside any conversion. The window
// answers meanwhile: Options and Convert clicked again start nothing inside the draw, and Exit
// or the title bar's close ends the draw and then the window within a second. The picture given
// up is neither noted nor kept as unreadable: a later draw sends it to a decoder again.
TEST_F(MainWindow, ClosingWhileOptionsDrawsASlowPictureEndsTheWindowAtOnce) {
  using Clock = std::chrono::steady_clock;
  for (const auto& way : session_tests::WaysToClose()) {
    SCOPED_TRACE(way.way);
    TearDown();
    SetUp();
    Open("damaged/hostile-pictures.pptx");
    ppt::render::decoder::UseDecoderForTests("", {});  // the WMF's check forgotten: the draw reads it
    const std::shared_ptr<ppt::Presentation> presentation = gv_ACTIVE_PRESENTATION;
    const size_t notes = presentation->Notes().size();
    const int64_t before = ppt::render::decoder::PicturesDecoded();
    Clock::time_point decoding, closed, ended;
    QObject::connect(window.get(), &QDialog::finished, [&] { ended = Clock::now(); });
    // A dialog shown is recorded and closed (on a timer of its own: a timer waits for its own
    // handler to return, which a dialog opened from it does not).
    std::vector<std::string> dialogs;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialogs.push_back(dialog->metaObject()->className());
        dialog->reject();
      }
    });
    answer.start();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (decoding == Clock::time_point() && ppt::render::decoder::PicturesDecoded() > before) decoding = Clock::now();
      if (decoding != Clock::time_point() && closed == Clock::time_point() &&
          Clock::now() - decoding > std::chrono::milliseconds(500)) {
        Click(window->cmdOptionsUI);
        Click(window->cmdConvertUI);
        closed = Clock::now();
        way.close(*window);
      }
    });
    watch.start();
    Click(window->cmdOptionsUI);
    watch.stop();
    ASSERT_TRUE(closed != Clock::time_point()) << "the window never answered while the slide was drawn";
    EXPECT_TRUE(dialogs.empty()) << dialogs.front() << " was shown";
    EXPECT_EQ(watcher->slides, 0) << "Convert started a conversion inside the draw";
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(ended != Clock::time_point()) << "the window stayed open";
    EXPECT_LT(ended - closed, std::chrono::seconds(1));
    EXPECT_EQ(ppt::render::decoder::RunningDecoders(), 0U) << "its decoder was ended";
    EXPECT_EQ(presentation->Notes().size(), notes);

    // Every picture the draw gave up goes to a decoder again, the WMF too (stopped at once).
    const int64_t givenUp = ppt::render::decoder::PicturesDecoded() - before;
    const ppt::render::StopHook previous = ppt::render::SetDecodingStopHook([] { return true; });
    const int64_t again = ppt::render::decoder::PicturesDecoded();
    presentation->Slides()->Item(1)->Export((scratch_ / "again.jpg").string(), "JPG", 175, 125);
    ppt::render::SetDecodingStopHook(previous);
    EXPECT_EQ(ppt::render::decoder::PicturesDecoded() - again, givenUp);
    EXPECT_EQ(presentation->Notes().size(), notes);
  }
}

// Exit while a deck of photos converts: the stop is answered with the engine's notice, and an
// Exit while the conversion still winds down after it (the notice just answered) is obeyed:
// the window closes as soon as the conversion has returned, its work files deleted.
TEST_F(MainWindow, ExitDuringAConversionOfPhotosIsAnsweredAndTheNextExitIsObeyed) {
  session_tests::OpenFixtureAsActive(scratch_, "one.pptx");
  const auto setup = gv_ACTIVE_PRESENTATION->PageSetup();
  const auto slides = gv_ACTIVE_PRESENTATION->Slides();
  // Photos as a camera makes them: detail everywhere, so that reading and encoding them costs.
  for (int i = 0; i < 8; ++i) {
    QImage photo(1600, 1200, QImage::Format_RGB32);
    uint32_t seed = 12345u + static_cast<uint32_t>(i);
    for (int y = 0; y < photo.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
      for (int x = 0; x < photo.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        line[x] = qRgb((x + i * 7) & 255, (y + (seed >> 24)) & 255, (seed >> 16) & 255);
      }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 92);
    if (slides->Count() <= i) slides->Add(slides->Count() + 1, ppt::ppLayoutBlank);
    slides->Item(i + 1)->Shapes()->AddPictureFromData(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), 0, 0,
                                                      setup->SlideWidth(), setup->SlideHeight());
  }
  deck = scratch_ / "photos.ppt";
  gv_ACTIVE_PRESENTATION->SaveAs(deck.string());
  ShowWindow();
  const fs::path work = gv_WINDOWS_TEMP_PATH;

  // The notice answered, Exit is clicked again at once, while the engine still winds down.
  bool convertingAtSecondExit = false;
  frmMsgBox::SetShowHook([&](frmMsgBox& box) {
    boxes.push_back({box.lblMessage->text().toStdString(), box.MsgSize(), box.Buttons(), Phase()});
    QTest::mouseClick(box.cmdOne, Qt::LeftButton);
    convertingAtSecondExit = window->m_Converting;
    Click(window->cmdExitUI);
  });
  bool exited = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!exited && watcher->slides >= 2) {
      exited = true;
      Click(window->cmdExitUI);
    }
  });
  watch.start();
  Click(window->cmdConvertUI);
  watch.stop();
  ASSERT_TRUE(exited) << "the conversion ended before slide 2";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The conversion process has been stopped.");
  EXPECT_LT(watcher->slides, 8);
  EXPECT_TRUE(convertingAtSecondExit);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(previews, 0);
  EXPECT_FALSE(fs::exists(work)) << "the work files stay";
  EXPECT_EQ(session_tests::ReadFile(deck), original);
}

TEST_F(MainWindow, EscapeNeitherClosesTheWindowNorStopsAConversion) {
  Open("basic.pptx");
  for (QWidget* focus : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->cmdExitUI)}) {
    focus->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
  }
  int yields = 0;
  win::SetDoEventsHook([&] {
    if (++yields == 4) QTest::keyClick(window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
  });
  Click(window->cmdConvertUI);
  EXPECT_EQ(Phase(), "Conversion Complete");
  EXPECT_EQ(watcher->slides, 4);
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, AnUnsavedPresentationIsOfferedTheSaveDialogOnShowAndAfterModalWindowsOnly) {
  int dialogs = 0;
  std::string answer;  // "" : an empty file name, then "Save Now?" answered No
  CommonDialog::SetPresenter([&](const CommonDialog& d) -> std::optional<std::string> {
    ++dialogs;
    EXPECT_EQ(d.DialogTitle, "Please save your Powerpoint before continuing...");
    EXPECT_EQ(d.DefaultExt, "ppt");
    EXPECT_EQ(d.FileName, "one.ppt");  // the program's own format, never the .pptx it came from
    return answer;
  });
  plainAnswer = win::vbNo;
  const fs::path fixtures = fs::path(QUILLON_SOURCE_DIR) / "tests/fixtures";
  ppt::Application::Running();
  // Unsaved from the first show on.
  gv_PPT_APPLICATION = ppt::Application::Running();
  const fs::path copy = scratch_ / "one.pptx";
  fs::copy_file(fixtures / "one.pptx", copy);
  gv_ACTIVE_PRESENTATION = gv_PPT_APPLICATION->Presentations()->Open(copy.string());
  gv_ACTIVE_PRESENTATION->SetSaved(false);
  window = std::make_unique<frmMain2>();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0], "Save Now?: You will loose your changes unless you save now\r\n\r\nDo you Want to Save your "
                      "presentation now?");

  // The toolkit's own activations don't ask again.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window.get(), &activate);
  window->activateWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs, 1);

  // Closing one of the interface's modal windows does. The user's .pptx is not replaced by a
  // file of the program's own format: that name is refused with a message.
  answer = copy.string();
  QDialog other;
  QTimer::singleShot(0, &other, &QDialog::accept);
  window->ShowModal(other);
  EXPECT_EQ(dialogs, 2);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_NE(plain[1].find("can't be saved as " + copy.string()), std::string::npos) << plain[1];
  EXPECT_FALSE(gv_ACTIVE_PRESENTATION->Saved());
  EXPECT_EQ(session_tests::ReadFile(copy), session_tests::ReadFile(fixtures / "one.pptx"));

  // A file name of its own saves the presentation.
  answer = (scratch_ / "saved.qpres").string();
  QTimer::singleShot(0, &other, &QDialog::accept);
  window->ShowModal(other);
  EXPECT_EQ(dialogs, 3);
  EXPECT_TRUE(gv_ACTIVE_PRESENTATION->Saved());
  EXPECT_TRUE(fs::exists(scratch_ / "saved.qpres"));
  EXPECT_EQ(window->txtPresentationName->text(), "saved.qpres");
  EXPECT_EQ(session_tests::ReadFile(copy), session_tests::ReadFile(fixtures / "one.pptx"));
}

}  // namespace
