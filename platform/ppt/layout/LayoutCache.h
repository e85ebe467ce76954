// The layouts made lately, kept for the shapes that ask for them again. A layout is found in
// two ways: by the shape it was last given to, and by what it was made from (the text, its
// formats, the frame's settings and size), so that shapes alike share one, and a shape whose
// text goes back to what it was (a scratch box measuring one character after another) finds
// the layout made before. Either way the inputs kept with a layout are compared in full with the
// shape's own before it is given out, so a layout never outlives what it was made from. The cache
// holds about a budget of bytes; the layouts used least recently go first.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/TextLayout.h"

namespace ppt::layout {

// What a layout is made from: the text with the fonts of its formats (their actions play no
// part) and its paragraphs' formats, the frame's settings and the shape's size.
struct Inputs {
  std::u32string chars;
  std::vector<uint16_t> fmt;           // per character: its format
  std::vector<detail::FontData> fonts;  // per format
  uint16_t endFmt = 0;
  std::vector<detail::ParaFormat> paras;
  int32_t autoSize = 0;
  bool wordWrap = true;
  float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  std::array<detail::RulerLevelData, 5> levels{};
  int32_t verticalAnchor = msoAnchorTop;
  int32_t columns = 1;
  float columnSpacing = 0;
  float width = 0, height = 0;

  static Inputs Of(const Shape::Data& d);
  // Whether d has these inputs, its width and height left out.
  bool MatchesFrame(const Shape::Data& d) const;
  bool Matches(const Shape::Data& d) const { return width == d.width && height == d.height && MatchesFrame(d); }
};

class LayoutCache {
  struct Entry;
  using Iter = std::list<Entry>::iterator;

 public:
  explicit LayoutCache(size_t budgetBytes) : budget_(budgetBytes) {}

  using Build = std::shared_ptr<const TextLayout> (*)(const Inputs&);
  using Fit = void (*)(Shape::Data&, const TextLayout&);

  // The layout for the shape's data: the one the shape was given last, if the data still has
  // its inputs and the size the shape had then; else one made from the same inputs; else one
  // made by build and kept. Then fit may change the shape's size (an auto-sized shape fits its
  // text), and the size it leaves is remembered with the layout. The least recently used
  // layouts over the budget are dropped.
  std::shared_ptr<const TextLayout> Get(const Shape* shape, Shape::Data& d, Build build, Fit fit);

  size_t Bytes() const { return bytes_; }
  size_t Layouts() const { return entries_.size(); }

 private:
  struct Entry {
    Inputs inputs;
    size_t hash = 0;
    std::shared_ptr<const TextLayout> layout;
    size_t bytes = 0;
    std::vector<const Shape*> shapes;  // whose layout this was last
  };
  struct Seen {
    Iter entry;
    float width = 0, height = 0;
  };

  Iter Find(const Shape::Data& d, size_t hash);
  Iter Add(Inputs inputs, size_t hash, Build build);
  void Trim();

  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_multimap<size_t, Iter> byInputs_;
  std::unordered_map<const Shape*, Seen> byShape_;
};

}  // namespace ppt::layout
