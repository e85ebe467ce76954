// The behaviour of the Options dialog without a screen: what it shows when it opens, the
// preview of arrows and counter on slide 1, and what OK hands to the settings.
//
// It works on the interface's settings variables (ui/Settings.h). The two check boxes act on
// them at once; everything else takes effect on OK, which also writes ten values to the
// settings key. Places are in twips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace desk {

// Corner of the navigation arrows and the slide counter (setting NavAndSlideNumberPosition).
enum eNavAndSlideNumberPosition : int16_t {
  NSP_BOTTOM_RIGHT = 0,
  NSP_BOTTOM_LEFT = 1,
  NSP_TOP_LEFT = 2,
  NSP_TOP_RIGHT = 3,
};

// Default fly-in direction (setting FlyDefaultDirection).
enum eFlyDefaultDirection : int16_t {
  FD_LEFT = 0,
  FD_RIGHT = 1,
  FD_TOP = 2,
  FD_BOTTOM = 3,
};

struct TwipPoint {
  int32_t left = 0;
  int32_t top = 0;
  bool operator==(const TwipPoint&) const = default;
};

struct TwipSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const TwipSize&) const = default;
};

// Where the counter and the arrows sit for a corner, inside a preview picture whose top and
// height are given (the arrows always just right of the counter).
struct PreviewPlaces {
  TwipPoint counter;
  TwipPoint arrows;
  bool operator==(const PreviewPlaces&) const = default;
};
PreviewPlaces CornerPreview(int16_t corner, int32_t pictureTop, int32_t pictureHeight,
                            int32_t counterWidth);

class OptionsLogic {
 public:
  // Design places (twips).
  static constexpr TwipSize kClientSize{8580, 4290};
  static constexpr TwipPoint kPicturePlace{255, 105};
  static constexpr TwipSize kPictureDesignSize{2535, 1845};
  static constexpr TwipPoint kCounterDesignPlace{1635, 1500};
  static constexpr int32_t kCounterDesignWidth = 360;
  static constexpr TwipPoint kArrowsDesignPlace{2100, 1515};
  // The snapshot of slide 1, in pixels.
  static constexpr int32_t kSnapshotWidth = 175;
  static constexpr int32_t kSnapshotHeight = 125;
  // Slider ranges.
  static constexpr int32_t kJpgQualityMin = 1, kJpgQualityMax = 100;
  static constexpr int32_t kMovieBufferMin = 0, kMovieBufferMax = 100;
  static constexpr int32_t kSampleSizeMin = 15, kSampleSizeMax = 100;

  // "snap.jpg" in the interface's temporary folder (the user's private one).
  static std::string SnapshotPath();
  // Renders slide 1 of the active presentation to SnapshotPath(), replacing what was there:
  // drawn at the size the movie draws it (its pictures within the limits the movie's draw
  // has) and reduced to the snapshot's size.
  // False when no picture could be made (no presentation, no slide, a failed export); the
  // old picture is gone then too.
  static bool MakeSnapshot();

  // Takes the state from the settings variables. `picture` is the size of the loaded
  // snapshot; without one the preview stays blank at its design size.
  void Open(std::optional<TwipSize> picture);

  // The check boxes: act on the settings at once.
  void SetNavButtons(bool checked);
  void SetSlideCounter(bool checked);
  // The colour the colour dialog reported for both labels; nothing for a cancelled dialog.
  void ChooseColor(std::optional<int32_t> chosen);
  void SetJpgQuality(int32_t value);
  void SelectCorner(int16_t corner);
  void SelectFly(int16_t direction);
  // The counter's width as its font measures it; moves the arrows beside it.
  void SetCounterWidth(int32_t width);

  // Copies the state into the settings variables and writes the ten values.
  void Ok();

  // ---- what the view shows ----------------------------------------------------------------
  bool NavButtons() const { return navButtons_; }
  bool SlideCounter() const { return slideCounter_; }
  int32_t NavColor() const { return navColor_; }
  int32_t CounterColor() const { return counterColor_; }
  int32_t JpgQuality() const { return jpgQuality_; }
  std::string JpgQualityText() const { return std::to_string(jpgQuality_); }
  int32_t MovieBuffer() const { return movieBuffer_; }
  bool BackgroundOptimization() const { return backgroundOptimization_; }
  int32_t SampleSize() const { return sampleSize_; }
  std::optional<int16_t> Corner() const { return corner_; }
  std::optional<int16_t> Fly() const { return fly_; }
  TwipSize PictureSize() const { return pictureSize_; }
  bool HasPicture() const { return hasPicture_; }
  TwipPoint CounterPlace() const { return counterPlace_; }
  TwipPoint ArrowsPlace() const { return arrowsPlace_; }
  int32_t CounterWidth() const { return counterWidth_; }

 private:
  void PlaceLabels();

  bool navButtons_ = false;
  bool slideCounter_ = false;
  int32_t navColor_ = 0;
  int32_t counterColor_ = 0;
  int32_t jpgQuality_ = 15;
  int32_t movieBuffer_ = 10;
  bool backgroundOptimization_ = false;
  int32_t sampleSize_ = 15;
  std::optional<int16_t> corner_;
  std::optional<int16_t> fly_;
  bool hasPicture_ = false;
  TwipSize pictureSize_ = kPictureDesignSize;
  int32_t counterWidth_ = kCounterDesignWidth;
  TwipPoint counterPlace_ = kCounterDesignPlace;
  TwipPoint arrowsPlace_ = kArrowsDesignPlace;
};

}  // namespace desk
