#include "platform/ppt/render/SlideRenderer.h"
#include "platform/ppt/render/RecentJpegs.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/fonts/Font.h"
#include "platform/fonts/Shaper.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/TextLayout.h"
#include "platform/ppt/render/Charts.h"
#include "platform/ppt/render/Paint.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/render/Tables.h"
#include "platform/ppt/render/Geometry.h"
#include "platform/ppt/render/VerticalText.h"

namespace ppt::render {
namespace {

using detail::FillData;

void SetColor(cairo_t* cr, int32_t rgb, double alpha = 1.0) {
  cairo_set_source_rgba(cr, (rgb & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, ((rgb >> 16) & 255) / 255.0,
                        alpha);
}

// ---- pictures --------------------------------------------------------------------------

// The slide being drawn on this thread, whose presentation takes the notes of the pictures that
// can't be drawn.
struct DrawnSlide {
  Presentation* presentation = nullptr;
  int32_t slide = 0;  // its number in the notes; 0 for a master
  // The layout or master whose shapes or background are being drawn, else nothing.
  const SlideBase* design = nullptr;
};
thread_local DrawnSlide drawing;

// Notes a picture that a draw can't show, by the name the file opened gave its bytes on the
// slide drawn (Application::NamePicture) when one did: with each slide that lacks it, also when
// its check or an earlier draw found it (the same note again is taken once), and a layout's or
// master's picture as its, as its check notes it (the master's also where a layout shows it).
void NoteUndrawn(const detail::Media& data, const DecodedPicture& pic) {
  if (pic.surface || pic.problem.empty() || !drawing.presentation) return;
  const std::shared_ptr<Application> app = drawing.presentation->data().app.lock();
  const SlideBase* design = drawing.design;
  if (design && app && data && app->MastersPicture(*data)) design = drawing.presentation->SlideMaster().get();
  const std::string name = app && data ? app->PictureName(*data, design ? 0 : drawing.slide) : std::string();
  drawing.presentation->AddNote(design ? 0 : drawing.slide, PictureNotShown(name, pic.problem, design));
}

// The size in device pixels of a w x h box of the current space.
PixelSize DeviceSize(cairo_t* cr, double w, double h) {
  double ax = w, ay = 0, bx = 0, by = h;
  cairo_user_to_device_distance(cr, &ax, &ay);
  cairo_user_to_device_distance(cr, &bx, &by);
  auto pixels = [](double x, double y) {
    const double v = std::ceil(std::hypot(x, y));
    return std::isfinite(v) ? static_cast<int64_t>(std::min(v, 1e9)) : int64_t{1} << 30;
  };
  return {pixels(ax, ay), pixels(bx, by)};
}

// How a picture of its own pw x ph pixels lands on the device when it is drawn over the
// rectangle (0, 0, w, h) of the space `m` (user to device), less what `crop` cuts from each side
// (left, top, right, bottom, fractions of the picture), on a target of tw x th pixels.
struct PictureFrame {
  cairo_matrix_t m;
  double tw, th, w, h;
  std::array<float, 4> crop;
  double ShowX() const { return 1.0 - crop[0] - crop[2]; }
  double ShowY() const { return 1.0 - crop[1] - crop[3]; }
  // The device pixels of a picture pixel, and the device place of the picture's corner, when the
  // space is neither turned nor mirrored.
  double Bx(int32_t pw) const { return m.xx * w / (ShowX() * pw); }
  double By(int32_t ph) const { return m.yy * h / (ShowY() * ph); }
  double Ax() const { return m.x0 - m.xx * w * crop[0] / ShowX(); }
  double Ay() const { return m.y0 - m.yy * h * crop[1] / ShowY(); }
  bool Upright() const { return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0; }

  // The one place that decides what a picture is read at for this frame's draw: when the space
  // is upright and the picture reduced on it, the device pixels it covers (of the frame, the
  // picture and the target), on their grid, which the draw paints pixel for pixel; else the
  // size of the whole picture on the device.
  PixelSize Footprint(int32_t pw, int32_t ph) const {
    const double sx = w / ShowX(), sy = h / ShowY();
    const PixelSize full = DeviceSizeOf(m, sx, sy);
    if (!Upright() || pw <= 0 || ph <= 0) return full;
    const double bx = Bx(pw), by = By(ph), ax = Ax(), ay = Ay();
    if (!(bx <= 1.0 && by <= 1.0)) return full;  // enlarged: painted from the whole picture
    const double x0 = std::max({m.x0, ax, 0.0}), x1 = std::min({m.x0 + m.xx * w, ax + bx * pw, tw});
    const double y0 = std::max({m.y0, ay, 0.0}), y1 = std::min({m.y0 + m.yy * h, ay + by * ph, th});
    if (!(x1 > x0 && y1 > y0) || !std::isfinite(x0 + x1 + y0 + y1)) return full;
    const double ix0 = std::floor(x0 + 1e-6), ix1 = std::ceil(x1 - 1e-6), iy0 = std::floor(y0 + 1e-6), iy1 = std::ceil(y1 - 1e-6);
    if (ix1 - ix0 > 1e9 || iy1 - iy0 > 1e9) return full;
    return {static_cast<int64_t>(ix1 - ix0), static_cast<int64_t>(iy1 - iy0), (ix0 - ax) / bx, 1.0 / bx, (iy0 - ay) / by, 1.0 / by};
  }

  // The size in device pixels of a w x h box of the space m.
  static PixelSize DeviceSizeOf(const cairo_matrix_t& m, double w, double h) {
    const double ax = m.xx * w, ay = m.yx * w, bx = m.xy * h, by = m.yy * h;
    auto pixels = [](double x, double y) {
      const double v = std::ceil(std::hypot(x, y));
      return std::isfinite(v) ? static_cast<int64_t>(std::min(v, 1e9)) : int64_t{1} << 30;
    };
    return {pixels(ax, ay), pixels(bx, by)};
  }
};

// The size of the slide picture that the pictures are planned for, while they are (else none:
// the target's own).
thread_local std::pair<double, double> planTarget{};

// The frame of a picture drawn over (0, 0, w, h) of the current space.
PictureFrame FrameOf(cairo_t* cr, double w, double h, const std::array<float, 4>& crop) {
  PictureFrame f{{}, 1e9, 1e9, w, h, crop};
  cairo_get_matrix(cr, &f.m);
  cairo_surface_t* target = cairo_get_target(cr);
  if (planTarget.first > 0) {
    f.tw = planTarget.first;
    f.th = planTarget.second;
  } else if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    f.tw = cairo_image_surface_get_width(target);
    f.th = cairo_image_surface_get_height(target);
  }
  return f;
}

// Paints a picture stretched over the rectangle (0, 0, w, h) of the current space, less what
// `crop` cuts from each side (left, top, right, bottom, fractions of the picture); a negative
// crop leaves that side's margin empty.
void PaintPicture(cairo_t* cr, const detail::Media& data, double w, double h, const std::array<float, 4>& crop = {}) {
  if (!data || !(w > 0) || !(h > 0)) return;
  const double showX = 1.0 - crop[0] - crop[2], showY = 1.0 - crop[1] - crop[3];
  if (!(showX > 0 && showY > 0)) return;  // the crops leave nothing of it
  const PictureFrame frame = FrameOf(cr, w, h, crop);
  PixelSize at;
  DecodedPicture pic = DecodePicture(data, [&](int32_t pw, int32_t ph) { return at = frame.Footprint(pw, ph); });
  NoteUndrawn(data, pic);
  Surface& s = pic.surface;
  if (!s) return;  // an unreadable picture draws nothing
  int iw = cairo_image_surface_get_width(s.get()), ih = cairo_image_surface_get_height(s.get());
  if (iw <= 0 || ih <= 0) return;
  if (pic.width > 0 && pic.height > 0) at = frame.Footprint(pic.width, pic.height);
  const bool exact = SameGrid(pic.grid, at);  // read on this draw's grid
  // The part of the picture shown, in its pixels; nothing when the crops leave none of it.
  const double sx = crop[0] * iw, sy = crop[1] * ih;
  const double sw = (1.0 - crop[0] - crop[2]) * iw, sh = (1.0 - crop[1] - crop[3]) * ih;
  if (!(sw > 1e-6 && sh > 1e-6) || !std::isfinite(sw + sh + sx + sy)) return;
  const double kx = w / sw, ky = h / sh;
  cairo_path_t* outline = cairo_copy_path(cr);  // the caller's path, kept for its outline
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  // The picture's own edges.
  if (pic.grid.OnGrid()) cairo_rectangle(cr, -crop[0] * w / showX, -crop[1] * h / showY, w / showX, h / showY);
  else cairo_rectangle(cr, -sx * kx, -sy * ky, iw * kx, ih * ky);
  cairo_clip(cr);
  if (exact) {
    // Read on the device's grid: pixel for pixel at its place, each pixel what the picture
    // covers of it, painted as much as the frame covers it.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, s.get(), std::round(frame.Ax() + pic.grid.fromX * frame.Bx(pic.width)),
                             std::round(frame.Ay() + pic.grid.fromY * frame.By(pic.height)));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  } else if (pic.grid.OnGrid()) {
    // Read on another draw's grid: its pixels where they lie in the picture.
    const double ux = w / (showX * pic.width), uy = h / (showY * pic.height);
    cairo_translate(cr, (pic.grid.fromX - crop[0] * pic.width) * ux, (pic.grid.fromY - crop[1] * pic.height) * uy);
    cairo_scale(cr, pic.grid.stepX * ux, pic.grid.stepY * uy);
    cairo_set_source_surface(cr, s.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_scale(cr, kx, ky);
    cairo_set_source_surface(cr, s.get(), -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  }
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, outline);
  cairo_path_destroy(outline);
}

// Fills the current path with a picture repeated from the box's top left corner, each copy
// at the picture's own size (96 pixels an inch) times the scales.
void PaintTexture(cairo_t* cr, const detail::Media& data, double scaleX, double scaleY) {
  if (!data || !(scaleX > 0) || !(scaleY > 0)) return;
  DecodedPicture pic = DecodePicture(data, [&](int32_t pw, int32_t ph) {
    return DeviceSize(cr, pw * 0.75 * scaleX, ph * 0.75 * scaleY);
  });
  NoteUndrawn(data, pic);
  Surface& s = pic.surface;
  if (!s) return;
  // The share of the picture's pixels on each axis that it was read with.
  const double kx = cairo_image_surface_get_width(s.get()) / static_cast<double>(pic.width);
  const double ky = cairo_image_surface_get_height(s.get()) / static_cast<double>(pic.height);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s.get());
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, kx / (0.75 * scaleX), ky / (0.75 * scaleY));  // points -> pixels
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
}

// The 8x8 cell of a pattern: one byte a row, the top bit leftmost, set bits in the fore colour.
std::array<uint8_t, 8> PatternCell(int32_t pattern) {
  switch (pattern) {
    case msoPattern5Percent: return {0x80, 0, 0, 0, 0x08, 0, 0, 0};
    case msoPattern10Percent: return {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0};
    case msoPattern20Percent: return {0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0};
    case msoPattern25Percent: return {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22};
    case msoPattern30Percent: return {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11};
    case msoPattern40Percent: return {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x11};
    case msoPattern60Percent: return {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55};
    case msoPattern70Percent: return {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB};
    case msoPattern75Percent: return {0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF};
    case msoPattern80Percent: return {0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF};
    case msoPattern90Percent: return {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF};
    case msoPatternHorizontal: return {0xFF, 0, 0, 0, 0, 0, 0, 0};
    case msoPatternVertical: return {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    case msoPatternLightHorizontal: return {0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    case msoPatternLightVertical: return {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
    case msoPatternNarrowHorizontal: return {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    case msoPatternNarrowVertical: return {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    case msoPatternDarkHorizontal: return {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    case msoPatternDarkVertical: return {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    case msoPatternDownwardDiagonal: return {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    case msoPatternUpwardDiagonal: return {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    case msoPatternLightDownwardDiagonal: return {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11};
    case msoPatternLightUpwardDiagonal: return {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
    case msoPatternDarkDownwardDiagonal: return {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
    case msoPatternDarkUpwardDiagonal: return {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99};
    case msoPatternWideDownwardDiagonal: return {0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83};
    case msoPatternWideUpwardDiagonal: return {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1};
    case msoPatternCross: return {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    case msoPatternSmallGrid: return {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88};
    case msoPatternLargeGrid: return {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    case msoPatternDiagonalCross: return {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    case msoPatternSmallCheckerBoard: return {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33};
    case msoPatternLargeCheckerBoard: return {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
    case msoPatternTrellis: return {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99};
    case msoPatternDottedDiamond: return {0x80, 0, 0x22, 0, 0x08, 0, 0x22, 0};
    case msoPatternHorizontalBrick: return {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};
    default: return {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};  // 50 percent
  }
}

// Fills the current path with a two-colour pattern, its 8-pixel cell 6 points wide.
void PaintPattern(cairo_t* cr, const FillData& f, double alpha) {
  Surface cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
  if (cairo_surface_status(cell.get()) != CAIRO_STATUS_SUCCESS) return;
  auto bits = PatternCell(f.pattern);
  auto argb = [&](int32_t rgb) {
    uint32_t a = static_cast<uint32_t>(std::lround(alpha * 255));
    auto c = [&](int shift) { return static_cast<uint32_t>(((rgb >> shift) & 255) * a / 255); };
    return (a << 24) | (c(0) << 16) | (c(8) << 8) | c(16);  // premultiplied
  };
  cairo_surface_flush(cell.get());
  unsigned char* data = cairo_image_surface_get_data(cell.get());
  int stride = cairo_image_surface_get_stride(cell.get());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t v = argb((bits[y] >> (7 - x)) & 1 ? f.foreColor.rgb : f.backColor.rgb);
      std::memcpy(data + y * stride + x * 4, &v, 4);
    }
  cairo_surface_mark_dirty(cell.get());
  cairo_pattern_t* p = cairo_pattern_create_for_surface(cell.get());
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 1 / 0.75, 1 / 0.75);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
}

// ---- fills, outlines, autoshapes ---------------------------------------------------------

// The background of the slide being drawn, in the slide's own space: what a shape filled with
// the background shows through its outline.
struct SlideBackdrop {
  const FillData* fill = nullptr;
  cairo_matrix_t space;
  double width = 0, height = 0;
};
const cairo_user_data_key_t kBackdropKey{};

void ApplyFill(cairo_t* cr, const FillData& f, double w, double h);

// Fills the current path (kept) with the part of the slide's background that lies under it.
void PaintBackdrop(cairo_t* cr) {
  auto* backdrop = static_cast<const SlideBackdrop*>(cairo_get_user_data(cr, &kBackdropKey));
  if (!backdrop || !backdrop->fill || backdrop->fill->type == msoFillBackground) return;
  cairo_path_t* outline = cairo_copy_path(cr);
  cairo_save(cr);
  cairo_clip(cr);
  cairo_set_matrix(cr, &backdrop->space);
  cairo_rectangle(cr, 0, 0, backdrop->width, backdrop->height);
  SetColor(cr, RGB(255, 255, 255));  // under a background that lets some of it through
  cairo_fill_preserve(cr);
  ApplyFill(cr, *backdrop->fill, backdrop->width, backdrop->height);
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, outline);
  cairo_path_destroy(outline);
}

// Fills the current path (kept) with a fill over the box (0, 0, w, h).
void ApplyFill(cairo_t* cr, const FillData& f, double w, double h) {
  if (!f.visible) return;
  if (f.type == msoFillBackground) {
    PaintBackdrop(cr);
    return;
  }
  double alpha = 1.0 - std::clamp(static_cast<double>(f.transparency), 0.0, 1.0);
  if (f.type == msoFillPicture && f.picture && f.textureTile) {
    PaintTexture(cr, f.picture, f.textureScaleX, f.textureScaleY);
    return;
  }
  if (f.type == msoFillPicture && f.picture) {
    cairo_save(cr);
    cairo_clip_preserve(cr);
    PaintPicture(cr, f.picture, w, h);
    cairo_restore(cr);
    return;
  }
  if (f.type == msoFillPatterned) {
    PaintPattern(cr, f, alpha);
    return;
  }
  if (f.type == msoFillGradient) {
    // The gradient line runs through the box's centre at the fill's angle and just covers it.
    const double a = f.gradientAngle * M_PI / 180.0;
    const double dx = std::cos(a), dy = std::sin(a);
    const double half = (std::abs(w * dx) + std::abs(h * dy)) / 2;
    cairo_pattern_t* g = cairo_pattern_create_linear(w / 2 - dx * half, h / 2 - dy * half,
                                                     w / 2 + dx * half, h / 2 + dy * half);
    auto stop = [&](double at, int32_t rgb) {
      cairo_pattern_add_color_stop_rgba(g, at, (rgb & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                        ((rgb >> 16) & 255) / 255.0, alpha);
    };
    stop(0, f.foreColor.rgb);
    stop(1, f.backColor.rgb);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    return;
  }
  SetColor(cr, f.foreColor.rgb, alpha);
  cairo_fill_preserve(cr);
}

void Polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
}

void AutoShapePath(cairo_t* cr, int32_t type, double w, double h) {
  double ss = std::min(w, h);
  switch (type) {
    case msoShapeRoundedRectangle: {
      double r = ss / 6;
      cairo_new_sub_path(cr);
      cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
      cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
      cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      return;
    }
    case msoShapeOval:
      if (w <= 0 || h <= 0) return;
      cairo_save(cr);
      cairo_translate(cr, w / 2, h / 2);
      cairo_scale(cr, w / 2, h / 2);
      cairo_new_sub_path(cr);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_close_path(cr);
      cairo_restore(cr);
      return;
    case msoShapeIsoscelesTriangle: return Polygon(cr, {{w / 2, 0}, {w, h}, {0, h}});
    case msoShapeRightTriangle: return Polygon(cr, {{0, 0}, {w, h}, {0, h}});
    case msoShapeDiamond: return Polygon(cr, {{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}});
    case msoShapeParallelogram: return Polygon(cr, {{ss / 4, 0}, {w, 0}, {w - ss / 4, h}, {0, h}});
    case msoShapeTrapezoid: return Polygon(cr, {{ss / 4, 0}, {w - ss / 4, 0}, {w, h}, {0, h}});
    case msoShapeHexagon: return Polygon(cr, {{ss / 4, 0}, {w - ss / 4, 0}, {w, h / 2}, {w - ss / 4, h}, {ss / 4, h}, {0, h / 2}});
    case msoShapeOctagon: {
      double a = ss * 0.29289;
      return Polygon(cr, {{a, 0}, {w - a, 0}, {w, a}, {w, h - a}, {w - a, h}, {a, h}, {0, h - a}, {0, a}});
    }
    case msoShapeRegularPentagon:
      return Polygon(cr, {{w / 2, 0}, {w, h * 0.382}, {w * 0.809, h}, {w * 0.191, h}, {0, h * 0.382}});
    case msoShapeRightArrow: {
      double head = std::min(ss / 2, w);
      return Polygon(cr, {{0, h / 4}, {w - head, h / 4}, {w - head, 0}, {w, h / 2}, {w - head, h}, {w - head, h * 3 / 4}, {0, h * 3 / 4}});
    }
    case msoShapeLeftArrow: {
      double head = std::min(ss / 2, w);
      return Polygon(cr, {{w, h / 4}, {head, h / 4}, {head, 0}, {0, h / 2}, {head, h}, {head, h * 3 / 4}, {w, h * 3 / 4}});
    }
    case msoShapeDownArrow: {
      double head = std::min(ss / 2, h);
      return Polygon(cr, {{w / 4, 0}, {w / 4, h - head}, {0, h - head}, {w / 2, h}, {w, h - head}, {w * 3 / 4, h - head}, {w * 3 / 4, 0}});
    }
    case msoShapeUpArrow: {
      double head = std::min(ss / 2, h);
      return Polygon(cr, {{w / 4, h}, {w / 4, head}, {0, head}, {w / 2, 0}, {w, head}, {w * 3 / 4, head}, {w * 3 / 4, h}});
    }
    default: cairo_rectangle(cr, 0, 0, w, h); return;
  }
}

void Stroke(cairo_t* cr, const detail::LineData& line) {
  if (!line.visible || line.weight < 0) return;
  SetColor(cr, line.foreColor.rgb);
  if (line.weight > 0) {
    cairo_set_line_width(cr, line.weight);
  } else {
    // A line of width 0 is the thinnest line the device can draw: one pixel.
    double px = 1, py = 1;
    cairo_device_to_user_distance(cr, &px, &py);
    cairo_set_line_width(cr, std::max(std::abs(px), std::abs(py)));
  }
  cairo_stroke_preserve(cr);
}

// ---- text --------------------------------------------------------------------------------

// A glyph's outline, by code point or (byIndex) by its index in the face; cached per thread.
const fonts::Outline& CachedOutline(const fonts::Face& face, uint32_t glyph, bool byIndex) {
  thread_local std::map<std::tuple<const fonts::Face*, uint32_t, bool>, fonts::Outline> cache;
  auto key = std::make_tuple(&face, glyph, byIndex);
  auto it = cache.find(key);
  if (it == cache.end()) {
    it = cache.emplace(key, byIndex ? face.OutlineOfGlyph(glyph) : face.GlyphOutline(glyph)).first;
  }
  return it->second;
}

const fonts::Outline& OutlineOf(const fonts::Face& face, char32_t cp) { return CachedOutline(face, cp, false); }

// Adds a glyph's outline to the path with its origin at (x, y).
void GlyphPath(cairo_t* cr, const fonts::Outline& o, double x, double y, double size) {
  double k = size / fonts::kEmUnits;
  double cx = 0, cy = 0;
  for (const fonts::Segment& s : o.segments) {
    double tx = x + s.to.x * k, ty = y + s.to.y * k;
    switch (s.kind) {
      case fonts::Segment::Kind::Move: cairo_move_to(cr, tx, ty); break;
      case fonts::Segment::Kind::Line: cairo_line_to(cr, tx, ty); break;
      case fonts::Segment::Kind::Quad: {
        double qx = x + s.control.x * k, qy = y + s.control.y * k;
        cairo_curve_to(cr, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), tx + 2.0 / 3 * (qx - tx),
                       ty + 2.0 / 3 * (qy - ty), tx, ty);
        break;
      }
    }
    cx = tx;
    cy = ty;
  }
}

// Fills the path in the run's colour, and underlines it from start to end.
void FillRun(cairo_t* cr, const detail::FontData& font, double start, double end, double y) {
  SetColor(cr, font.color.rgb);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  if (font.underline && end > start) {
    fonts::FontMetrics m = layout::FaceOf(font)->Metrics(font.size);
    double t = std::max(m.underlineThickness, 0.5);
    cairo_rectangle(cr, start, y + m.underlinePosition - t / 2, end - start, t);
    cairo_fill(cr);
  }
}

void DrawRun(cairo_t* cr, const detail::FontData& font, std::u32string_view text, double x, double baseline) {
  double y = baseline - font.baselineOffset * font.size;
  double start = x;
  cairo_new_path(cr);
  for (char32_t c : text) {
    if (fonts::IsDefaultIgnorable(c)) continue;
    auto glyphFace = layout::FaceOf(font, c);
    if (c > U' ') GlyphPath(cr, OutlineOf(*glyphFace, c), x, y, layout::GlyphSize(font));
    x += glyphFace->Advance(c, layout::GlyphSize(font));
  }
  FillRun(cr, font, start, x, y);
}

// The glyphs of a shaped run whose clusters begin in characters i .. j - 1 (of one line): each
// cluster's glyphs from the left edge of its characters' boxes.
void DrawShaped(cairo_t* cr, const layout::TextLayout& L, const layout::ShapedRun& run, int32_t i, int32_t j,
                const detail::FontData& font, double baseline) {
  const double y = baseline - font.baselineOffset * font.size;
  double left = std::numeric_limits<double>::infinity(), right = -left;
  cairo_new_path(cr);
  for (size_t g = 0; g < run.glyphs.size();) {
    const layout::ShapedGlyph& first = run.glyphs[g];
    size_t h = g;
    while (h < run.glyphs.size() && run.glyphs[h].cluster == first.cluster) ++h;
    if (first.cluster >= i && first.cluster < j) {
      double x = std::numeric_limits<double>::infinity();
      for (int32_t c = first.cluster; c < first.clusterEnd && c < j; ++c) x = std::min<double>(x, L.x[c]);
      left = std::min(left, x);
      for (size_t k = g; k < h; ++k) {
        const layout::ShapedGlyph& glyph = run.glyphs[k];
        GlyphPath(cr, CachedOutline(*run.face, glyph.glyph, true), x + glyph.dx, y - glyph.dy, run.size);
        x += glyph.advance;
      }
      right = std::max(right, x);
    }
    g = h;
  }
  FillRun(cr, font, left, right, y);
}

// A picture bullet: its picture as large as the bullet's square holds it, its shape kept,
// centred across the square and on the middle of the small letters of text of `textSize`.
void DrawPictureBullet(cairo_t* cr, const layout::Bullet& bullet, double baseline, double textSize) {
  const double box = bullet.width;
  if (!bullet.picture || !(box > 0)) return;
  auto fitted = [box](int32_t w, int32_t h) {
    const double k = box / std::max({w, h, 1});
    return std::pair<double, double>{w * k, h * k};
  };
  DecodedPicture pic = DecodePicture(bullet.picture, [&](int32_t w, int32_t h) {
    auto [fw, fh] = fitted(w, h);
    return DeviceSize(cr, fw, fh);
  });
  NoteUndrawn(bullet.picture, pic);
  if (!pic.surface || pic.width <= 0 || pic.height <= 0) return;
  const int iw = cairo_image_surface_get_width(pic.surface.get()), ih = cairo_image_surface_get_height(pic.surface.get());
  if (iw <= 0 || ih <= 0) return;
  auto [w, h] = fitted(pic.width, pic.height);
  cairo_save(cr);
  cairo_translate(cr, bullet.left + (box - w) / 2, baseline - 0.3 * textSize - h / 2);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_scale(cr, w / iw, h / ih);
  cairo_set_source_surface(cr, pic.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawText(cairo_t* cr, Shape& shape) {
  const detail::TextBody& b = shape.data().text.body;
  if (b.chars.empty()) return;  // a frame without text draws nothing
  auto L = layout::LayoutOf(shape);
  const int32_t n = static_cast<int32_t>(b.chars.size());
  std::vector<bool> paraShown(L->bullets.size(), false);
  for (const layout::Line& line : L->lines) {
    int32_t end = std::min(line.start + line.length, n);
    bool visible = false;
    for (int32_t i = line.start; i < end; ++i) visible = visible || b.chars[i] > U' ';
    if (visible && !paraShown[line.paragraph]) {
      paraShown[line.paragraph] = true;
      const layout::Bullet& bullet = L->bullets[line.paragraph];
      if (bullet.visible && bullet.text.empty())
        DrawPictureBullet(cr, bullet, line.baseline, b.formats[b.fmt[line.start]].font.size);
      else if (bullet.visible)
        DrawRun(cr, bullet.font, bullet.text, bullet.left, line.baseline);
    }
    // One run per stretch of one format (and of one direction); positions come from the
    // layout. A right-to-left run is drawn from its last character, its leftmost.
    const bool bidi = !L->level.empty();
    const bool shaped = !L->shapedRun.empty();
    for (int32_t i = line.start; i < end;) {
      int32_t j = i;
      while (j < end && b.fmt[j] == b.fmt[i] && b.chars[j] != U'\t' && (!bidi || L->level[j] == L->level[i]) &&
             (!shaped || L->shapedRun[j] == L->shapedRun[i]))
        ++j;
      if (j == i) ++j;  // a tab
      const detail::FontData& font = b.formats[b.fmt[i]].font;
      if (shaped && L->shapedRun[i] >= 0) {
        DrawShaped(cr, *L, L->shaped[static_cast<size_t>(L->shapedRun[i])], i, j, font, line.baseline);
        i = j;
        continue;
      }
      std::u32string run;
      for (int32_t k = i; k < j; ++k) run.push_back(b.chars[k] < U' ' ? U' ' : b.chars[k]);
      const bool reversed = bidi && L->level[i] % 2 == 1;
      if (reversed) std::reverse(run.begin(), run.end());
      if (run != U" ") DrawRun(cr, font, run, reversed ? L->x[j - 1] : L->x[i], line.baseline);
      i = j;
    }
  }
}

// ---- shapes ------------------------------------------------------------------------------

// Sizes the shape to its text where it fits itself to it, as it is drawn.
void FitAsDrawn(Shape& shape) {
  if (IsVerticalText(shape)) {
    FitVerticalText(shape);
  } else {
    layout::FitShape(shape);
  }
}

// The space of a shape's box, turned about its centre; then mirrored in itself as it flips.
void EnterShape(cairo_t* cr, const Shape::Data& d) {
  const double w = d.width, h = d.height;
  cairo_translate(cr, d.left + w / 2, d.top + h / 2);
  cairo_rotate(cr, d.rotation * M_PI / 180);
  cairo_translate(cr, -w / 2, -h / 2);
}
void EnterFlips(cairo_t* cr, const Shape::Data& d) {
  if (!d.hflip && !d.vflip) return;
  const double w = d.width, h = d.height;
  cairo_translate(cr, w / 2, h / 2);
  cairo_scale(cr, d.hflip ? -1 : 1, d.vflip ? -1 : 1);
  cairo_translate(cr, -w / 2, -h / 2);
}

void DrawShape(cairo_t* cr, const std::shared_ptr<Shape>& shape) {
  if (!shape) return;
  Shape::Data& d = shape->data();
  if (!d.visible) return;
  const bool vertical = IsVerticalText(*shape);
  FitAsDrawn(*shape);
  if (!d.children.empty()) {  // a group or a table: its members
    for (const auto& c : d.children) DrawShape(cr, c);
    return;
  }
  double w = d.width, h = d.height;
  cairo_save(cr);
  EnterShape(cr, d);

  cairo_save(cr);
  EnterFlips(cr, d);
  cairo_new_path(cr);
  if (d.type == msoLine) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    Stroke(cr, d.line);
  } else if (d.picture.data) {
    // Inside its outline (a picture cropped to a shape), else its box.
    auto inside = [&](bool fill, bool stroke, double) {
      if (fill) {
        cairo_save(cr);
        cairo_clip_preserve(cr);
        PaintPicture(cr, d.picture.data, w, h, d.picture.crop);
        cairo_restore(cr);
      }
      if (stroke && d.line.visible) Stroke(cr, d.line);
    };
    if (d.geometry.empty() || !TraceGeometry(cr, d.geometry, d.adjustments, w, h, inside)) {
      PaintPicture(cr, d.picture.data, w, h, d.picture.crop);
      cairo_rectangle(cr, 0, 0, w, h);
      if (d.type != msoPicture || d.line.visible) Stroke(cr, d.line);
    }
  } else if (d.type != msoMedia) {
    auto action = [&](bool fill, bool stroke, double shade) {
      if (fill && d.fill.visible) {
        ApplyFill(cr, d.fill, w, h);
        if (shade != 0) {
          cairo_set_source_rgba(cr, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, std::fabs(shade));
          cairo_fill_preserve(cr);
        }
      }
      if (stroke) Stroke(cr, d.line);
    };
    bool traced = !d.geometry.empty() && TraceGeometry(cr, d.geometry, d.adjustments, w, h, action);
    if (!traced) {
      AutoShapePath(cr, d.type == msoAutoShape ? d.autoShapeType : msoShapeRectangle, w, h);
      ApplyFill(cr, d.fill, w, h);
      Stroke(cr, d.line);
    }
  }
  cairo_new_path(cr);
  if (d.borders) DrawCellBorders(cr, *d.borders, w, h);
  if (d.chart) DrawChart(cr, *d.chart, w, h);
  cairo_restore(cr);

  if (vertical) {
    DrawVerticalText(cr, *shape, TextPainter{DrawText, DrawRun});
  } else if (d.hasTextFrame) {
    DrawText(cr, *shape);
  }
  cairo_restore(cr);
}

// The area that a slide's picture shows, in points: the page, upright for a notes page.
std::pair<double, double> DrawnArea(SlideBase& slide) {
  auto pres = slide.Parent();
  double w = pres->data().slideWidth, h = pres->data().slideHeight;
  if (slide.GetKind() == SlideBase::Kind::NotesPage) std::swap(w, h);
  return {w, h};
}

// Whether a shape's box, turned about its centre as DrawShape turns it, reaches into the area
// (0, 0)-(w, h); a box wholly outside, or only touching its edge, draws nothing into the
// picture. Flips mirror the box in itself and leave its bounds as they are.
bool MeetsArea(const Shape::Data& d, double w, double h) {
  const double a = d.rotation * M_PI / 180;
  const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  const double bw = std::abs(d.width), bh = std::abs(d.height);
  const double halfX = (bw * c + bh * s) / 2, halfY = (bw * s + bh * c) / 2;
  const double x = d.left + d.width / 2.0, y = d.top + d.height / 2.0;
  return x - halfX < w && x + halfX > 0 && y - halfY < h && y + halfY > 0;
}

// The field texts of a shape as DrawShape draws it into an area of w x h: a hidden shape draws
// none, nor does one whose box lies wholly outside; a group or a table those of its members,
// each drawn in its own box.
void AppendDrawnFieldTexts(const std::shared_ptr<Shape>& shape, double w, double h, std::vector<std::string>& texts) {
  if (!shape || !shape->data().visible) return;
  const Shape::Data& d = shape->data();
  if (!d.children.empty()) {
    for (const auto& c : d.children) AppendDrawnFieldTexts(c, w, h, texts);
  } else if (d.hasTextFrame || IsVerticalText(*shape)) {
    FitAsDrawn(*shape);  // its fields' texts may have changed its size
    if (MeetsArea(d, w, h)) detail::AppendFieldTexts(d.text.body, texts);
  }
}

// What the slide shows behind its own shapes: its master's, or those of its layout when the
// layout shows more than the master, whichever layout it is (a title slide on the layout that
// stands in for the title master has none: the title master holds its layout's).
std::shared_ptr<SlideBase> DesignOf(SlideBase& slide) {
  if (slide.GetKind() != SlideBase::Kind::Slide) return nullptr;
  std::shared_ptr<SlideBase> design = static_cast<Slide&>(slide).Master();
  auto sheet = slide.data().layoutSheet.lock();
  if (sheet && sheet->IsAlive() && sheet->Parent() == slide.Parent()) design = sheet;
  return design;
}

// Calls `each` on every shape that the slide's picture shows, in drawing order, and whether it
// is its design's: the shapes of its design (not its placeholders) when the slide shows them,
// then the slide's own.
template <class Each>
void ForEachShapeOf(const SlideBase& slide, const std::shared_ptr<SlideBase>& design, Each each) {
  const SlideBase::Data& sd = slide.data();
  if (design && sd.displayMasterShapes) {
    for (const auto& s : design->data().shapes)
      if (s && s->data().type != msoPlaceholder) each(s, true);
  }
  for (const auto& s : sd.shapes) each(s, false);
}

// The same, their fields first taking the text they show here: this slide's number, on the
// design's shapes too.
template <class Each>
void ForEachShapeShown(SlideBase& slide, const std::shared_ptr<SlideBase>& design, Each each) {
  const int32_t number = slide.GetKind() == SlideBase::Kind::Slide ? static_cast<Slide&>(slide).SlideNumber()
                                                                      : detail::kNotOnASlide;
  ForEachShapeOf(slide, design, [&](const std::shared_ptr<Shape>& s, bool designs) {
    if (s) detail::ShowFields(*s, number);
    each(s, designs);
  });
}

// Whether the slide's background is its design's, which it follows.
bool FollowsDesignBackground(const SlideBase& slide, const std::shared_ptr<SlideBase>& design) {
  return design && slide.data().followMasterBackground;
}
const FillData& BackgroundOf(const SlideBase& slide, const std::shared_ptr<SlideBase>& design) {
  return FollowsDesignBackground(slide, design) ? design->data().background : slide.data().background;
}

// The pixels a point that a conversion draws its slides at: their size in points.
constexpr double kPlannedPixelsPerPoint = 1.0;

// The slide whose pictures are being planned (PlanPictures), while they are.
thread_local std::weak_ptr<const void> planSlide;

// Plans a picture drawn over (0, 0, w, h) of the current space with its crop, from where its
// draw puts it on the device (PictureFrame::Footprint, as PaintPicture asks).
void PlanFrame(cairo_t* cr, const detail::Media& picture, double w, double h, const std::array<float, 4>& crop = {}) {
  if (!picture || !(w > 0) || !(h > 0) || !(1.0 - crop[0] - crop[2] > 0) || !(1.0 - crop[1] - crop[3] > 0)) return;
  const PictureFrame frame = FrameOf(cr, w, h, crop);
  PlanPicture(picture, [frame](int32_t pw, int32_t ph) { return frame.Footprint(pw, ph); }, planSlide);
}

// Plans the picture of a fill over a box of w x h points, as ApplyFill draws it.
void PlanFill(cairo_t* cr, const FillData& f, double w, double h) {
  if (!f.visible || f.type != msoFillPicture || !f.picture) return;
  if (f.textureTile) {
    PlanPicture(f.picture, {}, 0.75 * std::max(f.textureScaleX, f.textureScaleY) * kPlannedPixelsPerPoint, planSlide);
  } else {
    PlanFrame(cr, f.picture, w, h);
  }
}

// Plans the pictures of a shape, as DrawShape draws them, in its space: those of a group's
// members, a picture over its box with its crop, a picture fill over the box.
void PlanShape(cairo_t* cr, const std::shared_ptr<Shape>& shape) {
  if (!shape) return;
  const Shape::Data& d = shape->data();
  if (!d.visible) return;
  for (const auto& c : d.children) PlanShape(cr, c);
  if (!d.children.empty()) return;
  cairo_save(cr);
  EnterShape(cr, d);
  EnterFlips(cr, d);
  if (d.picture.data) PlanFrame(cr, d.picture.data, d.width, d.height, d.picture.crop);
  else if (d.type != msoLine && d.type != msoMedia) PlanFill(cr, d.fill, d.width, d.height);
  cairo_restore(cr);
}

void DrawBackground(cairo_t* cr, const FillData& f, double w, double h) {
  SetColor(cr, RGB(255, 255, 255));
  cairo_paint(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  ApplyFill(cr, f, w, h);
  cairo_new_path(cr);
}

}  // namespace

void PaintColor(cairo_t* cr, int32_t rgb, double alpha) { SetColor(cr, rgb, alpha); }
void PaintFill(cairo_t* cr, const FillData& fill, double w, double h) { ApplyFill(cr, fill, w, h); }
void PaintLine(cairo_t* cr, const detail::LineData& line) { Stroke(cr, line); }
void PaintRun(cairo_t* cr, const detail::FontData& font, std::u32string_view text, double x, double baseline) {
  DrawRun(cr, font, text, x, baseline);
}
double RunWidth(const detail::FontData& font, std::u32string_view text) {
  auto face = layout::FaceOf(font);
  double w = 0;
  for (char32_t c : text) w += face->Advance(c, font.size);
  return w;
}

detail::Media Duotone(const detail::Media& picture, int32_t dark, int32_t light) {
  Surface s = DecodePicture(picture).surface;  // 32 bits a pixel, whatever the file holds
  if (!s) return nullptr;
  cairo_surface_flush(s.get());
  const bool alpha = cairo_image_surface_get_format(s.get()) == CAIRO_FORMAT_ARGB32;
  const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  auto channel = [](int32_t rgb, int shift) { return static_cast<double>((rgb >> shift) & 255); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;  // B, G, R, A
      const double a = alpha ? p[3] : 255;
      if (a == 0) continue;
      // Cairo keeps colours premultiplied by their alpha.
      const double lum = (0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]) / a;
      for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;  // blue from bits 16-23 of the RGB value, then green, red
        const double v = channel(dark, shift) + (channel(light, shift) - channel(dark, shift)) * lum;
        p[k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0) * a / 255));
      }
    }
  cairo_surface_mark_dirty(s.get());
  auto png = std::make_shared<std::vector<uint8_t>>();
  auto write = [](void* closure, const unsigned char* bytes, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), bytes, bytes + length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(s.get(), write, png.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return detail::MediaPart::Of(std::shared_ptr<const std::vector<uint8_t>>(std::move(png)));
}

int32_t Picture::Rgb(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) vb::Raise(vb::kSubscriptOutOfRange, "Pixel outside the picture.", "ppt");
  const uint8_t* p = pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(((v >> 16) & 255) | (v & 0xFF00) | ((v & 255) << 16));
}

Picture Draw(SlideBase& slide, int32_t width, int32_t height) {
  slide.CheckShapesAlive();
  const auto [pw, ph] = DrawnArea(slide);

  // Cairo draws straight into the picture's own pixels.
  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (width <= 0 || height <= 0 || pic.stride <= 0)
    vb::Raise(vb::kInvalidProcedureCall, "The picture size is out of range.", "ppt");
  pic.pixels.resize(static_cast<size_t>(pic.stride) * height);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pic.pixels.data(), CAIRO_FORMAT_RGB24, width, height, pic.stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    vb::Raise(vb::kOutOfMemory, "The picture can't be made at this size.", "ppt");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, width / pw, height / ph);
  const std::shared_ptr<Presentation> presentation = slide.Parent();
  const auto* own = slide.GetKind() == SlideBase::Kind::Slide ? dynamic_cast<const Slide*>(&slide) : nullptr;
  // A layout or master drawn on its own is the design of all it draws.
  const bool isDesign =
      slide.GetKind() == SlideBase::Kind::SlideMaster || slide.GetKind() == SlideBase::Kind::TitleMaster;
  const DrawnSlide before =
      std::exchange(drawing, {presentation.get(), own ? own->SlideIndex() : 0, isDesign ? &slide : nullptr});

  const std::shared_ptr<SlideBase> design = DesignOf(slide);
  const FillData& bg = BackgroundOf(slide, design);
  if (FollowsDesignBackground(slide, design)) drawing.design = design.get();
  DrawBackground(cr, bg, pw, ph);
  SlideBackdrop backdrop{&bg, {}, pw, ph};
  cairo_get_matrix(cr, &backdrop.space);
  cairo_set_user_data(cr, &kBackdropKey, &backdrop, nullptr);
  try {
    ForEachShapeShown(slide, design, [&](const std::shared_ptr<Shape>& s, bool designs) {
      drawing.design = designs ? design.get() : isDesign ? &slide : nullptr;
      DrawShape(cr, s);
    });
  } catch (...) {
    drawing = before;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  drawing = before;

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return pic;
}

void PlanPictures(Presentation& presentation) {
  auto slides = presentation.Slides();
  // The space of a slide drawn at the planned size (Draw's), on a target of that size.
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  cairo_t* cr = cairo_create(target.get());
  for (int32_t i = 1; i <= slides->Count(); ++i) {
    const std::shared_ptr<Slide> slide = slides->Item(i);
    const auto [pw, ph] = DrawnArea(*slide);
    const double width = std::max(1.0, std::round(pw * kPlannedPixelsPerPoint)), height = std::max(1.0, std::round(ph * kPlannedPixelsPerPoint));
    cairo_identity_matrix(cr);
    cairo_scale(cr, width / pw, height / ph);
    const std::shared_ptr<SlideBase> design = DesignOf(*slide);
    planTarget = {width, height};
    planSlide = slide;
    PlanFill(cr, BackgroundOf(*slide, design), pw, ph);
    ForEachShapeOf(*slide, design, [&](const std::shared_ptr<Shape>& s, bool) { PlanShape(cr, s); });
    planTarget = {};
    planSlide.reset();
  }
  cairo_destroy(cr);
}

void DoneDrawing(SlideBase& slide) { DoneDrawing(slide.weak_from_this()); }

std::vector<std::string> DrawnFieldTexts(SlideBase& slide) {
  slide.CheckShapesAlive();
  std::vector<std::string> texts;
  const std::pair<double, double> area = DrawnArea(slide);
  ForEachShapeShown(slide, DesignOf(slide), [&](const std::shared_ptr<Shape>& s, bool) {
    AppendDrawnFieldTexts(s, area.first, area.second, texts);
  });
  return texts;
}

void Export(SlideBase& slide, const std::string& fileName, const std::string& filterName, int32_t width,
            int32_t height) {
  slide.CheckShapesAlive();
  std::string filter = filterName;
  for (char& ch : filter) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (filter != "JPG")
    vb::Raise(vb::kInvalidProcedureCall, "Slide.Export: the filter \"" + filterName + "\" is not supported; use \"JPG\".", "ppt");
  if (fileName.empty()) vb::Raise(vb::kPathFileAccessError, "Slide.Export needs a file name.", "ppt");
  constexpr int32_t kMax = 16384;
  if (width < 0 || height < 0 || width > kMax || height > kMax)
    vb::Raise(vb::kInvalidProcedureCall, "Slide.Export: the picture size is out of range.", "ppt");
  auto pres = slide.Parent();
  float pw = pres->data().slideWidth, ph = pres->data().slideHeight;
  if (width == 0 && height == 0) {
    width = static_cast<int32_t>(std::lround(pw));
    height = static_cast<int32_t>(std::lround(ph));
  } else if (width == 0) {
    width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(height * pw / ph)));
  } else if (height == 0) {
    height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(width * ph / pw)));
  }
  // The drawing reads the model, so it is done now; the encoding and the file may follow on a
  // worker (a reader of the file waits for them), the picture's pixels held in the memory
  // budget until then.
  auto picture = std::make_shared<const Picture>(Draw(slide, width, height));
  jobs::WriteFile(fileName, [fileName, picture] {
    detail::WriteFileAtomically(fileName, EncodedOnce(*picture, EncodeJpeg));
  }, static_cast<int64_t>(picture->pixels.size()));
}

}  // namespace ppt::render
