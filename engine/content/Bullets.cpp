#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the bullets are built: no bullet reaches the movie.
bool Converter::ct_Convert_Bullets(std::shared_ptr<ppt::Shape>&, bool&, double&, double&) {
  return true;
}
bool Converter::ct_Convert_Bullets_SPRITES(std::shared_ptr<ppt::Shape>&, bool&, double&, double&) {
  return true;
}
void Converter::MakeDefaultBullet(swf::TextRecord&, int32_t, const std::shared_ptr<ppt::BulletFormat>&,
                                  int32_t, int32_t, int32_t&) {}
void Converter::MakeFormatBullet(swf::TextRecord&, int32_t, const std::shared_ptr<ppt::BulletFormat>&,
                                 int32_t, int32_t, int32_t&) {}
void Converter::MakeNumberedBulletText(swf::TextRecord&, const std::shared_ptr<ppt::BulletFormat>&) {}

}  // namespace core
