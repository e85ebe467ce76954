#include "engine/pipeline/Converter.h"

namespace core {

// Stand-in until the frame-map file is built: no records.
bool Converter::WriteFirstMapRecord(std::shared_ptr<common::FileIO>&) { return true; }
void Converter::WriteSwfMapData(std::shared_ptr<ppt::Slide>&, std::shared_ptr<ovra::IOvra>&,
                                std::shared_ptr<common::FileIO>&, int32_t, const std::string&, bool,
                                int32_t) {}
std::string Converter::GetTitle(std::shared_ptr<ppt::Slide>&) { return {}; }

}  // namespace core
