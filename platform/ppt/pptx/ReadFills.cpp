// Fills, outlines and backgrounds of shapes and sheets.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {

bool Reader::ReadFill(xml_node holder, detail::FillData& f) {
  if (holder.child("a:noFill")) {
    f.visible = false;
    return true;
  }
  if (auto s = holder.child("a:solidFill")) {
    f.visible = true;
    f.type = msoFillSolid;
    if (auto c = pal_.Color(s)) f.foreColor = *c;
    if (auto a = s.first_child().child("a:alpha")) f.transparency = 1.0f - a.attribute("val").as_float() / 100000.0f;
    return true;
  }
  if (auto g = holder.child("a:gradFill")) {
    f.visible = true;
    f.type = msoFillGradient;
    std::vector<std::pair<int, detail::ColorData>> stops;
    for (auto gs : g.child("a:gsLst").children("a:gs"))
      if (auto c = pal_.Color(gs)) stops.emplace_back(gs.attribute("pos").as_int(), *c);
    std::sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (!stops.empty()) {
      f.foreColor = stops.front().second;
      f.backColor = stops.back().second;
    }
    // A linear gradient's angle is in 60000ths of a degree, clockwise from left to right.
    if (auto lin = g.child("a:lin")) f.gradientAngle = lin.attribute("ang").as_float(5400000.0f) / 60000.0f;
    return true;
  }
  if (holder.child("a:blipFill")) {
    f.visible = true;
    f.type = msoFillPicture;
    return true;
  }
  if (holder.child("a:pattFill")) {
    f.visible = true;
    f.type = msoFillPatterned;
    if (auto c = pal_.Color(holder.child("a:pattFill").child("a:fgClr"))) f.foreColor = *c;
    if (auto c = pal_.Color(holder.child("a:pattFill").child("a:bgClr"))) f.backColor = *c;
    return true;
  }
  return false;
}

bool Reader::ReadBackground(xml_node bg, detail::FillData& f) {
  if (!bg) return false;
  if (auto pr = bg.child("p:bgPr")) return ReadFill(pr, f);
  if (auto ref = bg.child("p:bgRef")) {
    f.visible = true;
    f.type = msoFillSolid;
    if (auto c = pal_.Color(ref)) f.foreColor = *c;
    return true;
  }
  return false;
}

void Reader::Background(const Sheet& sheet, detail::FillData& f) {
  for (const Sheet* s = &sheet; s; s = s->parent)
    if (ReadBackground(s->root.child("p:cSld").child("p:bg"), f)) return;
  f.visible = true;
  f.type = msoFillSolid;
  if (auto c = pal_.Scheme("bg1")) f.foreColor = {*c, ppBackground};
}

void Reader::ReadLine(xml_node ln, detail::LineData& l) {
  if (!ln) return;
  if (ln.child("a:noFill")) l.visible = false;
  if (auto s = ln.child("a:solidFill")) {
    l.visible = true;
    if (auto c = pal_.Color(s)) l.foreColor = *c;
  }
  if (auto w = ln.attribute("w")) l.weight = Pt(w);
}

void Reader::StyleRefs(xml_node style, ppt::Shape::Data& d) {
  if (!style) return;
  if (auto f = style.child("a:fillRef"); f && f.attribute("idx").as_int() > 0) {
    d.fill.visible = true;
    d.fill.type = msoFillSolid;
    if (auto c = pal_.Color(f)) d.fill.foreColor = *c;
  }
  if (auto l = style.child("a:lnRef"); l && l.attribute("idx").as_int() > 0) {
    d.line.visible = true;
    if (auto c = pal_.Color(l)) d.line.foreColor = *c;
  }
}

}  // namespace ppt::pptx
