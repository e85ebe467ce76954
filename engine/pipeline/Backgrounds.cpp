#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the slide backgrounds are built: no background pictures.
bool Converter::SnapshotSlideBackgrounds(std::shared_ptr<ppt::Presentation>&) { return true; }
bool Converter::PlaceSlideBackground(int32_t) { return false; }
void Converter::UngroupSlideShapes(std::shared_ptr<ppt::Slide>&) {}
bool Converter::IsUngroupable(std::shared_ptr<ppt::Shape>&) { return false; }

}  // namespace core
