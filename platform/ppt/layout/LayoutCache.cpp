/*
 * Keeps built text layouts in a list ordered by most recent use, and finds them in two ways: by
 * shape, together with the size that shape had when it last got its entry, and by a hash of the
 * inputs in a multimap. Get tries the shape's own entry first, then a hash lookup confirmed by
 * comparing the inputs in full, and builds a new layout only when both fail. It then moves the
 * entry to the front, lets fit resize the shape, records the shape and its size, and calls Trim to
 * drop entries from the tail while the counted bytes exceed the budget. The byte counts are
 * estimates made from capacities and fixed overheads.
 */
#include "platform/ppt/layout/LayoutCache.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

namespace ppt::layout {
namespace {

using detail::TextBody;
using detail::TextFrameData;

// What a kept shape costs beside its layout: its place in the table of shapes.
constexpr size_t kShapeBytes = 64;
// A layout's bookkeeping beside its data: list and table nodes, the shared block.
constexpr size_t kEntryOverhead = 96;

// Folds v into h. The result depends on the order of the calls, so the same values mixed in
// another order hash differently.
void Mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
size_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A hash of what most often tells inputs apart: the text, its formats' indexes, the fonts and
// the frame's size. Inputs that compare equal hash alike (their floats compare equal bit for
// bit, but for zeros of two signs, which only cost a layout made again).
size_t HashOf(const Shape::Data& d) {
  const TextBody& b = d.text.body;
  size_t h = std::hash<std::u32string_view>{}(b.chars);
  Mix(h, std::hash<std::string_view>{}(
             std::string_view(reinterpret_cast<const char*>(b.fmt.data()), b.fmt.size() * sizeof(b.fmt[0]))));
  for (const detail::CharFormat& f : b.formats) {
    Mix(h, std::hash<std::string_view>{}(f.font.name));
    // The size takes the low 32 bits, and bold and italic take bits 32 and 33, so these three
    // never overlap.
    Mix(h, Bits(f.font.size) ^ (size_t{f.font.bold} << 32) ^ (size_t{f.font.italic} << 33));
  }
  // Only the number of paragraphs is hashed. Their formats are compared in full by Find.
  Mix(h, b.paras.size());
  // Width in the low 32 bits and height in the high 32 bits make a 2 by 3 frame hash differently
  // from a 3 by 2 frame.
  Mix(h, Bits(d.width) ^ (Bits(d.height) << 32));
  return h;
}

// A string with a capacity of 15 or less is counted as held in the string object itself. A longer
// one counts its capacity plus one for the terminator.
size_t HeapOf(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
size_t HeapOf(const detail::FontData& f) { return HeapOf(f.name) + HeapOf(f.eastAsian) + HeapOf(f.complexScript); }
template <class T>
size_t HeapOf(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// About the bytes that a kept layout and its inputs hold.
size_t BytesOf(const Inputs& in, const TextLayout& l) {
  // Sizes are counted from capacities rather than lengths, because capacity is what is actually
  // allocated.
  size_t n = kEntryOverhead + sizeof(Inputs) + sizeof(TextLayout);
  n += in.chars.capacity() * sizeof(char32_t) + HeapOf(in.fmt) + HeapOf(in.fonts) + HeapOf(in.paras);
  for (const detail::FontData& f : in.fonts) n += HeapOf(f);
  for (const detail::ParaFormat& p : in.paras) n += HeapOf(p.bullet.font);
  n += HeapOf(l.x) + HeapOf(l.advance) + HeapOf(l.line) + HeapOf(l.level) + HeapOf(l.shaped) + HeapOf(l.shapedRun) +
       HeapOf(l.lines) + HeapOf(l.bullets);
  for (const ShapedRun& r : l.shaped) n += HeapOf(r.glyphs);
  for (const Bullet& bullet : l.bullets) n += bullet.text.capacity() * sizeof(char32_t) + HeapOf(bullet.font);
  return n;
}

}  // namespace

Inputs Inputs::Of(const Shape::Data& d) {
  const TextFrameData& t = d.text;
  Inputs in;
  in.chars = t.body.chars;
  in.fmt = t.body.fmt;
  in.fonts.reserve(t.body.formats.size());
  // Only the font of each character format is kept, so formats that differ in nothing else share a
  // layout.
  for (const detail::CharFormat& f : t.body.formats) in.fonts.push_back(f.font);
  in.endFmt = t.body.endFmt;
  in.paras = t.body.paras;
  in.autoSize = t.autoSize;
  in.wordWrap = t.wordWrap;
  in.marginLeft = t.marginLeft;
  in.marginRight = t.marginRight;
  in.marginTop = t.marginTop;
  in.marginBottom = t.marginBottom;
  in.levels = t.levels;
  in.verticalAnchor = t.verticalAnchor;
  in.columns = t.columns;
  in.columnSpacing = t.columnSpacing;
  in.width = d.width;
  in.height = d.height;
  return in;
}

bool Inputs::MatchesFrame(const Shape::Data& d) const {
  const TextFrameData& t = d.text;
  const TextBody& b = t.body;
  return verticalAnchor == t.verticalAnchor && autoSize == t.autoSize && wordWrap == t.wordWrap &&
         marginLeft == t.marginLeft && marginRight == t.marginRight && marginTop == t.marginTop &&
         marginBottom == t.marginBottom && levels == t.levels && columns == t.columns &&
         columnSpacing == t.columnSpacing && endFmt == b.endFmt && chars == b.chars && fmt == b.fmt &&
         fonts.size() == b.formats.size() &&
         std::equal(fonts.begin(), fonts.end(), b.formats.begin(),
                    [](const detail::FontData& f, const detail::CharFormat& c) { return f == c.font; }) &&
         paras == b.paras;
}

std::shared_ptr<const TextLayout> LayoutCache::Get(const Shape* shape, Shape::Data& d, Build build, Fit fit) {
  auto seen = byShape_.find(shape);
  Iter e = entries_.end();
  // This is the fast path. The sizes compared here are the ones recorded after fit, so an
  // auto-sized shape that fit resized still matches its entry even though the entry's inputs hold
  // the size it was built at.
  if (seen != byShape_.end() && seen->second.width == d.width && seen->second.height == d.height &&
      seen->second.entry->inputs.MatchesFrame(d)) {
    e = seen->second.entry;
  } else {
    const size_t hash = HashOf(d);
    e = Find(d, hash);
    if (e == entries_.end()) e = Add(Inputs::Of(d), hash, build);
  }
  // Splicing moves the entry to the front as the most recently used without invalidating the
  // iterators held in byInputs_ and byShape_.
  entries_.splice(entries_.begin(), entries_, e);
  // For example, if a layout is built at 400 by 300 and fit then sets the shape to 400 by 120, it
  // is 400 by 120 that gets recorded below. The next call at that size then takes the fast path.
  fit(d, *e->layout);
  if (seen == byShape_.end()) {
    seen = byShape_.emplace(shape, Seen{e}).first;
    e->shapes.push_back(shape);
    e->bytes += kShapeBytes;
    bytes_ += kShapeBytes;
  } else if (seen->second.entry != e) {
    Entry& was = *seen->second.entry;
    was.shapes.erase(std::find(was.shapes.begin(), was.shapes.end(), shape));
    was.bytes -= kShapeBytes;
    e->shapes.push_back(shape);
    e->bytes += kShapeBytes;
    seen->second.entry = e;
  }
  seen->second.width = d.width;
  seen->second.height = d.height;
  // The pointer is copied before Trim runs, so the caller keeps the layout even if a later Get
  // drops its entry.
  std::shared_ptr<const TextLayout> layout = e->layout;
  Trim();
  return layout;
}

LayoutCache::Iter LayoutCache::Find(const Shape::Data& d, size_t hash) {
  // Different inputs can share a hash, so each candidate is compared in full, width and height
  // included.
  for (auto [at, end] = byInputs_.equal_range(hash); at != end; ++at)
    if (at->second->inputs.Matches(d)) return at->second;
  return entries_.end();
}

LayoutCache::Iter LayoutCache::Add(Inputs inputs, size_t hash, Build build) {
  // The layout is built before the entry is created, so if build throws, no half-made entry is
  // left behind.
  std::shared_ptr<const TextLayout> layout = build(inputs);
  Entry& e = entries_.emplace_front();
  e.inputs = std::move(inputs);
  e.hash = hash;
  e.layout = std::move(layout);
  e.bytes = BytesOf(e.inputs, *e.layout);
  bytes_ += e.bytes;
  byInputs_.emplace(hash, entries_.begin());
  return entries_.begin();
}

void LayoutCache::Trim() {
  // The layout just given out stays, whatever it costs.
  while (bytes_ > budget_ && entries_.size() > 1) {
    // Entries are dropped from the back, the least recently used. The size > 1 condition keeps the
    // front entry, which Get just handed out.
    const Iter e = std::prev(entries_.end());
    // Each shape whose last layout was this one is forgotten, so byShape_ is left with no iterator
    // to the erased entry.
    for (const Shape* s : e->shapes) byShape_.erase(s);
    // Only the multimap node that points at this entry is removed. Other entries with the same
    // hash stay.
    for (auto [at, end] = byInputs_.equal_range(e->hash); at != end; ++at) {
      if (at->second == e) {
        byInputs_.erase(at);
        break;
      }
    }
    bytes_ -= e->bytes;
    entries_.erase(e);
  }
}

}  // namespace ppt::layout
