// What the player's tests share: converting a fixture deck with the quillon program, waiting
// for the event loop, and checking a picture of the first slides of basic.pptx.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace player_checks {

// Runs the event loop until `done()` holds or `ms` milliseconds have passed.
template <class Done>
bool WaitFor(Done done, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Runs `quillon convert` with `arguments` in a settings and temporary folder of its own under
// `folder`, so conversions of parallel tests never share them. Returns the program's output
// when it fails, else an empty text.
inline QString Convert(const QString& quillon, const std::filesystem::path& folder,
                       const QStringList& arguments) {
  std::filesystem::create_directories(folder / "registry");
  std::filesystem::create_directories(folder / "tmp");
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUILLON_REGISTRY_DIR", QString::fromStdString((folder / "registry").string()));
  env.insert("TMPDIR", QString::fromStdString((folder / "tmp").string()));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(quillon, QStringList{"convert"} + arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return "quillon convert failed: " + QString::fromLocal8Bit(process.readAll());
  }
  return {};
}

inline QString FixtureDeck(const char* name) {
  return QString(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline int CountNear(const QImage& image, QRect area, QRgb colour, int tolerance) {
  int count = 0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += Near(image.pixel(x, y), colour, tolerance);
  }
  return count;
}

// Slide 1 of basic.pptx at 720 x 540: a vertical gradient from white at the top to #9fc5e8 at
// the bottom, and the title "Basic deck" in #1f3864 in its box across the middle (y 167-283);
// nothing of the title's colour above the box.
inline bool ShowsBasicTitleSlide(const QImage& image) {
  if (image.width() < 720 || image.height() < 540) return false;
  return Near(image.pixel(30, 12), qRgb(0xff, 0xff, 0xff), 24) &&
         Near(image.pixel(30, 528), qRgb(0x9f, 0xc5, 0xe8), 24) &&
         CountNear(image, QRect(36, 167, 648, 116), qRgb(0x1f, 0x38, 0x64), 48) >= 150 &&
         CountNear(image, QRect(36, 40, 648, 110), qRgb(0x1f, 0x38, 0x64), 48) == 0;
}

// Slide 2 of basic.pptx: a plain #fff2cc background.
inline bool ShowsBasicBulletSlide(const QImage& image) {
  if (image.width() < 720 || image.height() < 540) return false;
  return Near(image.pixel(8, 8), qRgb(0xff, 0xf2, 0xcc), 16) &&
         Near(image.pixel(8, 530), qRgb(0xff, 0xf2, 0xcc), 16);
}

}  // namespace player_checks
