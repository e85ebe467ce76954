#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the fly-in animation is built: nothing flies.
bool Converter::PrepareFlyEffect(std::shared_ptr<ppt::Shape>&, double& width, double& height,
                                 int32_t&) {
  width = height = 0;
  return false;
}
void Converter::MeasureFlyExtent(std::shared_ptr<ppt::Shape>&, double& width, double& height,
                                 double& spare) {
  width = height = spare = 0;
}
bool Converter::WriteFlyAnimationFrames(std::shared_ptr<ppt::Presentation>&) { return true; }

}  // namespace core
