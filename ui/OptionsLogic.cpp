#include "ui/OptionsLogic.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/FileIO.h"
#include "platform/jobs/Jobs.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Slides.h"
#include "platform/runtime/Vb.h"
#include "platform/win/System.h"
#include "ui/Settings.h"
#include "ui/SettingsText.h"

namespace desk {

namespace {

bool IsCorner(int16_t code) { return code >= NSP_BOTTOM_RIGHT && code <= NSP_TOP_RIGHT; }
bool IsFly(int16_t code) { return code >= FD_LEFT && code <= FD_BOTTOM; }

}  // namespace

PreviewPlaces CornerPreview(int16_t corner, int32_t pictureTop, int32_t pictureHeight,
                            int32_t counterWidth) {
  const bool left = corner == NSP_BOTTOM_LEFT || corner == NSP_TOP_LEFT;
  const bool top = corner == NSP_TOP_LEFT || corner == NSP_TOP_RIGHT;
  PreviewPlaces places;
  places.counter.left = left ? 100 : 1650;
  places.counter.top = top ? 50 : pictureTop + pictureHeight - 400;
  places.arrows.top = places.counter.top - 60;
  places.arrows.left = places.counter.left + counterWidth + 10;
  return places;
}

std::string OptionsLogic::SnapshotPath() {
  std::string folder = gv_WINDOWS_TEMP_PATH;
  if (folder.empty()) folder = win::GetTempPath();
  if (folder.back() != '/') folder += '/';
  return folder + "snap.jpg";
}

bool OptionsLogic::MakeSnapshot() {
  try {
    const std::string path = SnapshotPath();
    common::FileIO files;
    files.DeleteFile(path);  // waits for a picture still being written
    if (!gv_ACTIVE_PRESENTATION) return false;
    auto slides = gv_ACTIVE_PRESENTATION->Slides();
    if (!slides || slides->Count() < 1) return false;
    // Slide 1 is drawn as the movie draws its slides, at the slide's size in points, and then
    // reduced: each picture is drawn at the size the movie draws it, within the limits of
    // that size, so that a picture the movie leaves out (one whose drawing at that size takes
    // its decoder too long) is left out here too, rather than drawn smaller in time.
    const auto setup = gv_ACTIVE_PRESENTATION->PageSetup();
    const std::string drawn = path.substr(0, path.size() - 4) + "-drawn.jpg";
    files.DeleteFile(drawn);
    slides->Item(1)->Export(drawn, "JPG", vb::CLng(setup->SlideWidth()), vb::CLng(setup->SlideHeight()));
    jobs::WaitForFile(drawn);  // the picture may still be being written in the background
    const QImage slide(QString::fromStdString(drawn));
    files.DeleteFile(drawn);
    return !slide.isNull() && slide.scaled(kSnapshotWidth, kSnapshotHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .save(QString::fromStdString(path), "JPG", 90);
  } catch (...) {
    return false;  // a preview without a picture; the dialog works all the same
  }
}

void OptionsLogic::Open(std::optional<TwipSize> picture) {
  navButtons_ = gv_INCLUDE_NAV_BUTTONS;
  slideCounter_ = gv_INCLUDE_SLIDE_COUNTER;
  navColor_ = gv_NAV_BUTTON_COLOR;
  counterColor_ = gv_SLIDE_COUNTER_COLOR;
  jpgQuality_ = std::clamp<int32_t>(gv_JPG_QUALITY, kJpgQualityMin, kJpgQualityMax);
  movieBuffer_ = std::clamp<int32_t>(gv_MOVIE_BUFFER_PERCENT, kMovieBufferMin, kMovieBufferMax);
  backgroundOptimization_ = gv_BACKGROUND_OPTIMIZATION;
  // The sample size is carried whether optimisation is on or not, so that OK keeps it.
  sampleSize_ = std::clamp<int32_t>(gv_BG_OPT_SAMPLE_SIZE, kSampleSizeMin, kSampleSizeMax);
  fly_.reset();
  if (IsFly(gv_FLY_DEFAULT_DIRECTION)) fly_ = gv_FLY_DEFAULT_DIRECTION;
  hasPicture_ = picture.has_value();
  pictureSize_ = picture.value_or(kPictureDesignSize);
  corner_.reset();
  counterPlace_ = kCounterDesignPlace;
  arrowsPlace_ = kArrowsDesignPlace;
  if (IsCorner(gv_NAV_AND_SLIDE_NUMBER_POSITION)) SelectCorner(gv_NAV_AND_SLIDE_NUMBER_POSITION);
}

void OptionsLogic::SetNavButtons(bool checked) {
  navButtons_ = checked;
  gv_INCLUDE_NAV_BUTTONS = checked;
}

void OptionsLogic::SetSlideCounter(bool checked) {
  slideCounter_ = checked;
  gv_INCLUDE_SLIDE_COUNTER = checked;
}

void OptionsLogic::ChooseColor(std::optional<int32_t> chosen) {
  if (!chosen) return;
  navColor_ = counterColor_ = *chosen & 0x00FFFFFF;
}

void OptionsLogic::SetJpgQuality(int32_t value) {
  jpgQuality_ = std::clamp(value, kJpgQualityMin, kJpgQualityMax);
}

void OptionsLogic::SelectCorner(int16_t corner) {
  if (!IsCorner(corner)) return;
  corner_ = corner;
  PlaceLabels();
}

void OptionsLogic::SelectFly(int16_t direction) {
  if (IsFly(direction)) fly_ = direction;
}

void OptionsLogic::SetCounterWidth(int32_t width) {
  counterWidth_ = width;
  if (corner_) PlaceLabels();
}

void OptionsLogic::PlaceLabels() {
  const PreviewPlaces places =
      CornerPreview(*corner_, kPicturePlace.top, pictureSize_.height, counterWidth_);
  counterPlace_ = places.counter;
  arrowsPlace_ = places.arrows;
}

void OptionsLogic::Ok() {
  gv_SLIDE_COUNTER_COLOR = counterColor_;
  gv_NAV_BUTTON_COLOR = navColor_;
  gv_BACKGROUND_OPTIMIZATION = backgroundOptimization_;
  gv_BG_OPT_SAMPLE_SIZE = static_cast<int16_t>(sampleSize_);
  gv_JPG_QUALITY = jpgQuality_;
  gv_MOVIE_BUFFER_PERCENT = static_cast<int16_t>(movieBuffer_);
  if (corner_) gv_NAV_AND_SLIDE_NUMBER_POSITION = *corner_;
  if (fly_) gv_FLY_DEFAULT_DIRECTION = *fly_;

  common::SimpleReg reg;
  WriteSettingText(reg, kSlideCounterColor, vb::Variant(gv_SLIDE_COUNTER_COLOR));
  WriteSettingText(reg, kNavButtonColor, vb::Variant(gv_NAV_BUTTON_COLOR));
  WriteSettingText(reg, kIncludeNavButtons, gv_INCLUDE_NAV_BUTTONS);
  WriteSettingText(reg, kIncludeSlideCounter, gv_INCLUDE_SLIDE_COUNTER);
  WriteSettingText(reg, kNavAndSlideNumberPosition, vb::Variant(gv_NAV_AND_SLIDE_NUMBER_POSITION));
  WriteSettingText(reg, kFlyDefaultDirection, vb::Variant(gv_FLY_DEFAULT_DIRECTION));
  WriteSettingText(reg, kBackgroundOptimization, gv_BACKGROUND_OPTIMIZATION);
  WriteSettingText(reg, kBgOptSampleSize, vb::Variant(gv_BG_OPT_SAMPLE_SIZE));
  WriteSettingText(reg, kJPGQuality, vb::Variant(gv_JPG_QUALITY));
  WriteSettingText(reg, kMovieBufferPercent, vb::Variant(gv_MOVIE_BUFFER_PERCENT));
}

}  // namespace desk
