/*
 * Paints the main window's pictures with QPainter into new images, each begun by Canvas as a white
 * image sized from twips and the dpi. TitleBar, ButtonFace and WindowIcon each draw one picture,
 * while ConvertFace and ConvertFrame both call DrawConvert and differ only in which chevron is
 * lit, whether the picture is pushed in, and whether the frame shows focus. Shapes are placed as
 * fractions of the image's width and height, so every picture scales with the size asked for, and
 * text sizes come from points through Font at the same dpi.
 */
#include "ui/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace desk::artwork {

namespace {

const QColor kBand(72, 113, 133);
const QColor kDeep(38, 66, 82);
const QColor kLight(235, 243, 245);
const QColor kAccent(230, 120, 30);

QImage Canvas(int32_t widthTwips, int32_t heightTwips, double dpi) {
  // Converts at 1440 twips an inch, so 1500 twips at 96 dpi gives 100 pixels; the lower bound of 1
  // keeps a zero or tiny size from making an empty image.
  const int w = std::max(1, static_cast<int>(std::lround(widthTwips * dpi / 1440.0)));
  const int h = std::max(1, static_cast<int>(std::lround(heightTwips * dpi / 1440.0)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

QFont Font(double points, bool bold, double dpi) {
  QFont font("Arial");
  // Converts at 72 points an inch, so 9 points at 96 dpi gives 12 pixels; the size never goes
  // below 6 pixels.
  font.setPixelSize(std::max(6, static_cast<int>(std::lround(points * dpi / 72.0))));
  font.setBold(bold);
  return font;
}

const char* Word(Face face) {
  switch (face) {
    case Face::Options: return "Options";
    case Face::Help: return "Help";
    case Face::Exit: return "Exit";
    case Face::SaveAsSwf: return "Save as SWF";
    case Face::SaveAsExe: return "Save as EXE";
    case Face::Preview: return "Preview";
  }
  // Reached only by a value outside the enum's listed cases, which then draws no word.
  return "";
}

// The Convert picture; `lit` is the chevron shown bright (-1: none), `pressed` shifts it.
QImage DrawConvert(int lit, bool pressed, bool focus, int32_t widthTwips, int32_t heightTwips, double dpi) {
  QImage image = Canvas(widthTwips, heightTwips, dpi);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = image.width(), h = image.height();
  // At least one pixel, otherwise a fortieth of a 80-wide face; for example, a 160-pixel face
  // moves 2 pixels. The translate below shifts everything drawn after it down and right.
  const double shift = pressed ? std::max(1.0, w / 80) : 0;
  p.translate(shift, shift);
  // The frame of the face.
  p.setPen(QPen(focus ? kAccent : kBand, std::max(1.0, w / 120)));
  p.setBrush(pressed ? kLight.darker(105) : kLight);
  // Inset by one pixel and shortened by three, so the pen's width stays inside the image.
  p.drawRoundedRect(QRectF(1, 1, w - 3, h - 3), w / 30, w / 30);
  // A slide: a small page with a title bar and three text lines.
  const QRectF slide(w * 0.07, h * 0.2, w * 0.3, h * 0.55);
  p.setPen(QPen(kDeep, 1));
  p.setBrush(Qt::white);
  p.drawRect(slide);
  p.fillRect(QRectF(slide.left() + 2, slide.top() + 2, slide.width() - 4, slide.height() * 0.2), kBand);
  for (int i = 0; i < 3; ++i) {
    // The three lines sit at 42%, 59% and 76% of the slide's height, each ending a further 15% of
    // its width short of the right edge.
    const double y = slide.top() + slide.height() * (0.42 + 0.17 * i);
    p.drawLine(QPointF(slide.left() + slide.width() * 0.12, y), QPointF(slide.right() - slide.width() * 0.15 * (i + 1), y));
  }
  // The arrow: ten chevrons from the slide to the movie sign.
  const double x0 = w * 0.40, x1 = w * 0.62, cy = h * 0.47, ch = h * 0.12;
  for (int i = 0; i < kConvertFrames; ++i) {
    // Spreads the chevrons evenly from x0 to x1: at w = 200, chevron 0 is at 80, chevron 9 at 124,
    // about 4.9 pixels apart.
    const double x = x0 + (x1 - x0) * i / (kConvertFrames - 1);
    QPainterPath chevron;
    chevron.moveTo(x, cy - ch);
    chevron.lineTo(x + w * 0.025, cy);
    chevron.lineTo(x, cy + ch);
    // Only the chevron whose index equals `lit` is bright; with -1 (the resting faces) none
    // matches.
    p.setPen(QPen(i == lit ? kAccent : kBand.lighter(150), std::max(1.5, w / 70), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
  }
  // The movie sign: a disc with a play triangle.
  const QRectF disc(w * 0.68, h * 0.25, h * 0.45, h * 0.45);
  p.setPen(Qt::NoPen);
  // The disc turns the accent colour in every animation frame and stays red on the resting faces.
  p.setBrush(lit >= 0 ? kAccent : QColor(200, 40, 40));
  p.drawEllipse(disc);
  QPainterPath play;
  play.moveTo(disc.left() + disc.width() * 0.38, disc.top() + disc.height() * 0.28);
  play.lineTo(disc.left() + disc.width() * 0.75, disc.center().y());
  play.lineTo(disc.left() + disc.width() * 0.38, disc.bottom() - disc.height() * 0.28);
  play.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(play);
  // The word under it.
  p.setPen(kDeep);
  p.setFont(Font(9, true, dpi));
  p.drawText(QRectF(0, h * 0.78, w, h * 0.2), Qt::AlignCenter, "Convert");
  return image;
}

}  // namespace

QImage TitleBar(int32_t widthTwips, int32_t heightTwips, double dpi) {
  QImage image = Canvas(widthTwips, heightTwips, dpi);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, image.width(), 0);
  sky.setColorAt(0, kDeep);
  sky.setColorAt(1, QColor(128, 168, 186));
  p.fillRect(image.rect(), sky);
  // A quill's stroke beside the name.
  const double h = image.height();
  QPainterPath quill;
  // Both curves are measured from the bar's height and return to the start point, so the quill
  // keeps its shape at any height.
  quill.moveTo(h * 0.35, h * 0.85);
  quill.cubicTo(h * 0.6, h * 0.5, h * 0.9, h * 0.2, h * 1.2, h * 0.12);
  quill.cubicTo(h * 1.0, h * 0.45, h * 0.75, h * 0.7, h * 0.35, h * 0.85);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawPath(quill);
  p.setPen(Qt::white);
  p.setFont(Font(16, true, dpi));
  // The name begins at 1.4 heights, just right of the quill's tip at 1.2.
  p.drawText(QRectF(h * 1.4, 0, image.width(), h), Qt::AlignVCenter | Qt::AlignLeft, "Quillon Zodi");
  p.setFont(Font(8.25, false, dpi));
  p.drawText(QRectF(0, 0, image.width() - h * 0.3, h), Qt::AlignVCenter | Qt::AlignRight,
             "Presentations to Flash");
  return image;
}

QImage ButtonFace(Face face, bool pressed, int32_t widthTwips, int32_t heightTwips, double dpi) {
  QImage image = Canvas(widthTwips, heightTwips, dpi);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, image.width() - 1, image.height() - 1);
  // Options, Help and Exit get a flat fill on the band's colour; the other faces get a rounded,
  // gradient-filled button.
  const bool onBand = face == Face::Options || face == Face::Help || face == Face::Exit;
  if (onBand) {
    p.fillRect(image.rect(), pressed ? kDeep : kBand.lighter(112));
    p.setPen(QColor(255, 255, 255, pressed ? 255 : 230));
    p.setFont(Font(8.25, true, dpi));
  } else {
    QLinearGradient fill(0, 0, 0, image.height());
    fill.setColorAt(0, pressed ? kBand : Qt::white);
    fill.setColorAt(1, pressed ? kDeep : kLight);
    p.setPen(QPen(kBand, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, image.height() / 5.0, image.height() / 5.0);
    p.setPen(pressed ? Qt::white : kDeep);
    p.setFont(Font(9.75, true, dpi));
  }
  // A pressed face moves its word one pixel down and right, as the background colour also changes.
  p.drawText(r.translated(pressed ? 1 : 0, pressed ? 1 : 0), Qt::AlignCenter, Word(face));
  return image;
}

QImage ConvertFace(int state, int32_t widthTwips, int32_t heightTwips, double dpi) {
  // State 1 draws pushed in, state 2 with the accent frame; any other state draws at rest.
  return DrawConvert(-1, state == 1, state == 2, widthTwips, heightTwips, dpi);
}

QImage ConvertFrame(int index, int32_t widthTwips, int32_t heightTwips, double dpi) {
  // Wraps the index, so 12 shows frame 2; a negative index leaves a negative remainder, which
  // lights no chevron and draws like the resting face.
  return DrawConvert(index % kConvertFrames, false, false, widthTwips, heightTwips, dpi);
}

QImage WindowIcon() {
  // Fixed at 32 by 32 pixels whatever the screen's dpi, with its letter at 14 points taken at 96
  // dpi (19 pixels).
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBand);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.setPen(Qt::white);
  p.setFont(Font(14, true, 96));
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "Q");
  return image;
}

}  // namespace desk::artwork
