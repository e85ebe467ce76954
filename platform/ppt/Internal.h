// The data of the model's nodes, shared by the model's own source files only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/Application.h"
#include "platform/ppt/Data.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Slides.h"
#include "platform/runtime/Vb.h"

namespace ppt {
namespace render {
struct ChartData;
struct CellBorders;
}

struct Shape::Data {
  int32_t type = msoAutoShape;
  int32_t autoShapeType = msoShapeRectangle;
  // The outline drawn: a preset's name ("wedgeRectCallout") or a custom geometry's XML, with
  // the adjust values that differ from the preset's; empty for the type's own outline.
  std::string geometry;
  std::vector<std::pair<std::string, double>> adjustments;
  int32_t id = 0;
  std::string name;
  float left = 0, top = 0, width = 0, height = 0, rotation = 0;
  bool visible = true, hflip = false, vflip = false;
  int32_t placeholderType = 0;  // for placeholders
  int32_t containedType = msoAutoShape;
  bool hasTextFrame = false;
  detail::TextFrameData text;
  detail::FillData fill;
  detail::LineData line;
  detail::ActionPair actions;
  detail::AnimationData animation;
  detail::MediaData media;
  detail::PictureData picture;
  detail::TagList tags;
  std::string oleProgId;
  int32_t rows = 0, columns = 0;                 // a table: its cells are the children
  std::vector<std::shared_ptr<Shape>> children;  // a group's members or a table's cells
  std::shared_ptr<const render::ChartData> chart;  // a chart drawn over the shape's box
  std::shared_ptr<const render::CellBorders> borders;  // a table cell's borders, side by side
};

struct SlideBase::Data {
  std::string name;
  int32_t layout = ppLayoutBlank;
  int32_t slideId = 0;
  int32_t nextShapeId = 1;
  std::vector<std::shared_ptr<Shape>> shapes;
  detail::TagList tags;
  detail::FillData background;
  detail::SchemeColors scheme = detail::DefaultScheme();
  detail::HeadersFootersData headersFooters;
  detail::TransitionData transition;
  bool followMasterBackground = true;
  bool displayMasterShapes = true;
  // The layout of a slide when its layout shows more than the master: its background and the
  // shapes drawn behind the slide's own (those of the master it shows, then its own). Kept by
  // the presentation; not one of the slide's shapes.
  std::weak_ptr<Master> layoutSheet;
};

struct Presentation::Data {
  std::weak_ptr<ppt::Application> app;
  std::string name;  // file name or "Presentation<n>"
  std::string path;  // folder
  bool readOnly = false;
  bool saved = true;
  bool closed = false;
  Source source = Source::New;
  std::string workingCopy;  // the file whose saves leave media in place (MarkWorkingCopy)
  float slideWidth = 720, slideHeight = 540;
  int32_t firstSlideNumber = 1;
  int32_t nextSlideId = 256;
  std::vector<std::shared_ptr<Slide>> slides;
  std::shared_ptr<Master> slideMaster;
  std::shared_ptr<Master> titleMaster;
  std::vector<std::shared_ptr<Master>> layoutSheets;  // see SlideBase::Data::layoutSheet
  detail::TagList tags;
  std::vector<Presentation::Note> notes;
  // An opening told to leave its pictures' checks for later (the restore's re-opening, whose
  // notes of pictures the conversion's own opening gave) keeps here what plans and checks them
  // (CheckDeferredPictures) until they are.
  bool deferPictureChecks = false;
  std::function<void(Presentation&)> deferredPictureChecks;
};

namespace detail {
[[noreturn]] void RaiseIndex(int32_t index, int32_t count);
[[noreturn]] void RaiseRequest(const std::string& what);
// The file's bytes, or its first `most` (fewer when it is shorter); error 53 / 75.
std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t most = SIZE_MAX);
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// The same from chunks: `next` fills up to n bytes and gives how many, 0 at the end; what it
// raises is raised, the file left unwritten.
void WriteFileAtomically(const std::string& path, const std::function<size_t(uint8_t*, size_t)>& next);
std::string SniffPictureFormat(const std::vector<uint8_t>& bytes);
int32_t SniffSoundType(const std::vector<uint8_t>& bytes, const std::string& name);
// The same from a part's first bytes; "" / ppSoundNone when they can't be read.
std::string SniffPictureFormat(const Media& part);
int32_t SniffSoundType(const Media& part, const std::string& name);
// A part's bytes for the model's callers: empty for none, the model's error (kErrInvalidRequest)
// naming the part when its entry is damaged.
std::shared_ptr<const std::vector<uint8_t>> BytesOf(const Media& part);
// A new, empty layout sheet kept by the presentation (no shapes, the master's scheme).
std::shared_ptr<Master> AddLayoutSheet(Presentation& p);
inline int32_t Tri(bool v) { return v ? msoTrue : msoFalse; }
// Gives the shape's fields (its group members' too) the text they show on the slide numbered
// `slideNumber`; kNotOnASlide for a master or layout, where a slide number shows as "‹#›".
constexpr int32_t kNotOnASlide = -1;
void ShowFields(Shape& shape, int32_t slideNumber);
bool HasFields(const Shape& shape);
// The same for the slide the shape is on (a master, layout or notes page: as a master shows them).
void ShowFields(Shape& shape);
// Adds the text that each field of the text shows, one entry a stretch of one field's characters.
void AppendFieldTexts(const TextBody& body, std::vector<std::string>& texts);
}  // namespace detail

}  // namespace ppt
