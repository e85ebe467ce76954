// Charts of an Open XML deck: the chart part (c:chartSpace) read into what the slide picture
// draws, from the values the part caches.
#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

#include "platform/ppt/pptx/Styles.h"
#include "platform/ppt/render/Charts.h"

namespace ppt::pptx {

// The chart of a c:chartSpace element: its first plot's kind, series and categories, with
// colours resolved through the palette (the chart's explicit fills, else the accent colours in
// turn) and text in the theme's minor font unless the chart names its own. `readFill` reads the
// fill among a c:spPr's children (false when it has none); without it only solid fills are read.
using FillReader = std::function<bool(pugi::xml_node spPr, detail::FillData& fill)>;
render::ChartData ReadChart(pugi::xml_node chartSpace, const Palette& pal, const std::string& minorFont,
                            const FillReader& readFill = {});

}  // namespace ppt::pptx
