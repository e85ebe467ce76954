// The frame plan: per visible slide the frame numbers that the slide loop is planned to reach,
// built by the conversion's pre-pass and printed by the debug dump "SwfMap.txt". Also the
// names of the conversion's output files, which the initial tasks set and Startup reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ppt {
class PageSetup;
class Presentation;
}  // namespace ppt

namespace core {

struct FramePlanAudio {
  std::string FileName;
  int32_t Begin = 0;
  int32_t End = 0;  // stays 0 for a sound that gets no frames
};

struct FramePlanAnim {
  float Seconds = 0;
  int32_t Begin = 0;
  int32_t End = 0;
};

// One visible slide's plan. The lists index from 1; element 0 exists and stays empty.
struct FramePlan {
  int32_t Slide = 0;
  int32_t Spare = 0;
  int32_t LogicalBegin = 0;
  int32_t LogicalEnd = 0;
  int32_t BeginLoadingAnim = 0;
  int32_t EndLoadingAnim = 0;
  int32_t BeginPayload = 0;
  int32_t EndPayload = 0;
  std::vector<FramePlanAudio> Audio = std::vector<FramePlanAudio>(1);
  int32_t AutoRunSeconds = 0;
  int32_t BeginAutoRun = 0;
  int32_t EndAutoRun = 0;
  std::vector<FramePlanAnim> Anim = std::vector<FramePlanAnim>(1);
  std::vector<FramePlanAudio> SpareAudio = std::vector<FramePlanAudio>(1);
};

// Index 1 to the number of visible slides; element 0 is never filled.
extern std::vector<FramePlan> gv_FramePlan;

// Visible slides, the trailing slide included (first- and last-slide tests), and the slides
// before the trailing slide is added (progress scale); set by the pre-pass.
extern int16_t gv_VisibleSlideCount;
extern int16_t gv_SlideCount;
// Set by the pre-pass when a slide has a sound shape that it accepts.
extern bool gv_PresentationHasAudio;
// What the user's slide numbers are above the working copy's: the pre-pass numbers the working
// copy's slides from 1, and the slide-number boxes still show the user's own numbers. 0 when
// the slides kept their numbers.
extern int32_t gv_SlideNumberOffset;

// While it lives, the presentation's slides are numbered as the user's are (gv_SlideNumberOffset
// above the working copy's numbers): what the slide pictures and the text of the slides show
// of their numbers. The numbering goes back when it ends, also on an error.
class UsersSlideNumbers {
 public:
  explicit UsersSlideNumbers(const std::shared_ptr<ppt::Presentation>& presentation);
  ~UsersSlideNumbers();
  UsersSlideNumbers(const UsersSlideNumbers&) = delete;
  UsersSlideNumbers& operator=(const UsersSlideNumbers&) = delete;

 private:
  std::shared_ptr<ppt::PageSetup> setup_;
  int32_t first_ = 1;
};

// The output files of the last conversion, names without folder (in gv_TempFolder).
extern std::string gv_ConversionFileName;
extern std::string gv_ThumbnailFileName;
extern std::string gv_PackageFileName;
// The presentation program's major version, taken at the start of a conversion.
extern int16_t gv_PptMajorVersion;

// Puts these variables back to their start values (tests).
void ResetFramePlanState();

}  // namespace core
