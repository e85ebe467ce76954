// The main window's pictures, drawn in code: the title picture, the faces of the picture
// buttons at rest and pressed, the Convert button's faces and its ten animation frames, and
// the window's icon. Sizes are in twips; `dpi` is the screen's logical dpi (96: 15 twips a
// pixel).
#pragma once

#include <QImage>
#include <cstdint>

namespace desk::artwork {

enum class Face { Options, Help, Exit, SaveAsSwf, SaveAsExe, Preview };

inline constexpr int kConvertFrames = 10;

QImage TitleBar(int32_t widthTwips, int32_t heightTwips, double dpi);
// A command button's face with its word.
QImage ButtonFace(Face face, bool pressed, int32_t widthTwips, int32_t heightTwips, double dpi);
// The Convert button: a slide, an arrow and a movie sign. State 0 at rest, 1 pressed, 2 focus.
QImage ConvertFace(int state, int32_t widthTwips, int32_t heightTwips, double dpi);
// Frame 0..9 of the Convert animation: the same picture with the arrow's chevrons lit in turn.
QImage ConvertFrame(int index, int32_t widthTwips, int32_t heightTwips, double dpi);
QImage WindowIcon();

}  // namespace desk::artwork
