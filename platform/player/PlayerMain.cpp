// quillon-player: the program in front of a self-running movie. It finds the movie appended to
// its own file (by the trailer of Trailer.h) and plays it in a window of its own with the
// movie player, whose Flash emulator it carries inside itself.
//
//   PROGRAM [--screenshot=PATH]   once the movie shows more than one colour and its picture
//                                 has settled, save it as PNG at PATH and quit (for tests)
#include <unistd.h>
#include <zlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/player/PlayerView.h"
#include "platform/player/Trailer.h"

namespace {

std::string SelfPath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return buffer;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quillon-player: %s\n", text.c_str());
  return 1;
}

// The stage size in pixels from the movie's header (the frame rectangle after the first eight
// bytes, compressed in a CWS movie); empty when the header can't be read.
QSize StageSize(const std::vector<uint8_t>& movie) {
  if (movie.size() < 9) return {};
  uint8_t header[32] = {};
  size_t have = 0;
  if (movie[0] == 'C') {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(movie.data() + 8);
    z.avail_in = static_cast<uInt>(movie.size() - 8);
    z.next_out = header;
    z.avail_out = sizeof header;
    inflate(&z, Z_SYNC_FLUSH);
    have = sizeof header - z.avail_out;
    inflateEnd(&z);
  } else {
    have = std::min(sizeof header, movie.size() - 8);
    std::copy_n(movie.begin() + 8, have, header);
  }
  const int bits = header[0] >> 3;
  if (have * 8 < static_cast<size_t>(5 + 4 * bits)) return {};
  auto field = [&](int index) {
    int value = 0;
    for (int i = 0; i < bits; ++i) {
      const int at = 5 + index * bits + i;
      value = value << 1 | ((header[at / 8] >> (7 - at % 8)) & 1);
    }
    if (bits > 0 && (value >> (bits - 1)) & 1) value -= 1 << bits;  // signed
    return value;
  };
  const int width = (field(1) - field(0)) / 20, height = (field(3) - field(2)) / 20;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return {};
  return {width, height};
}

bool IsUniform(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QRgb first = rgb.pixel(0, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      if (line[x] != first) return false;
    }
  }
  return true;
}

// Saves the player's picture once the movie shows more than one colour and two grabs in a row
// agree.
void SaveWhenSettled(player::PlayerView* view, const QString& path) {
  auto* timer = new QTimer(view);
  auto* clock = new QElapsedTimer;
  clock->start();
  auto previous = std::make_shared<QImage>();
  QObject::connect(timer, &QTimer::timeout, view, [=] {
    QImage image = view->grab().toImage();
    if (!image.isNull() && !IsUniform(image) && image == *previous) {
      timer->stop();
      delete clock;
      QApplication::exit(image.save(path, "PNG") ? 0 : Fail("can't write " + path.toStdString()));
      return;
    }
    *previous = image;
    if (clock->elapsed() > 30000) {
      timer->stop();
      QApplication::exit(Fail("the movie's picture did not settle"));
    }
  });
  timer->start(100);
}

}  // namespace

int main(int argc, char** argv) {
  QString screenshot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--screenshot=", 0) == 0) screenshot = QString::fromStdString(arg.substr(13));
  }

  const std::string self = SelfPath();
  if (self.empty()) return Fail("can't find the program's own file");
  std::vector<uint8_t> movie;
  if (std::string error = player::ReadAppendedMovie(self, movie); !error.empty()) {
    return Fail(error);
  }

  player::PrepareProcess();
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QFileInfo(QString::fromStdString(self)).completeBaseName());
  auto* view = new player::PlayerView(&window);
  window.statusBar();  // shown from the start, so the movie keeps its size
  window.setCentralWidget(view);
  QSize stage = StageSize(movie);
  view->setMinimumSize(stage.isValid() ? stage : QSize(720, 540));
  window.adjustSize();
  view->setMinimumSize(1, 1);  // the window may then be made smaller

  QObject::connect(view, &player::PlayerView::message, &window,
                   [&window](const QString& text) { window.statusBar()->showMessage(text, 8000); });
  QObject::connect(view, &player::PlayerView::failed, &window, [&](const QString& reason) {
    Fail(reason.toStdString());
    if (screenshot.isEmpty()) QMessageBox::critical(&window, window.windowTitle(), reason);
    QApplication::exit(1);
  });
  if (!screenshot.isEmpty()) {
    QObject::connect(view, &player::PlayerView::ready, view,
                     [view, screenshot] { SaveWhenSettled(view, screenshot); });
  }
  window.show();
  view->PlayData(QByteArray(reinterpret_cast<const char*>(movie.data()),
                            static_cast<qsizetype>(movie.size())));
  return app.exec();
}
