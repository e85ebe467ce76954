// The rows of a picture kept whole or averaged in boxes as they come, the sizes vector
// pictures are drawn at, and the sizes of the pictures decoded apart (PictureRead.h). Linked
// into the library and into the picture decoder, which reads its rows the same way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/PictureRead.h"

namespace ppt::render::read {

Surface NewSurface(bool alpha, int64_t w, int64_t h) {
  Surface s(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, static_cast<int>(w),
                                       static_cast<int>(h)));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(s.get());
  return s;
}

Boxes::Boxes(int64_t w, int64_t h, cairo_surface_t* out, bool anyOrder, const PixelSize& grid)
    : w_(w),
      h_(h),
      ow_(cairo_image_surface_get_width(out)),
      oh_(cairo_image_surface_get_height(out)),
      stride_(cairo_image_surface_get_stride(out)),
      out_(cairo_image_surface_get_data(out)),
      anyOrder_(anyOrder) {
  across_.Make(w_, ow_, grid.fromX, grid.stepX);
  down_.Make(h_, oh_, grid.fromY, grid.stepY);
  if (anyOrder_) {
    intoX_.Make(across_, w_);
    intoY_.Make(down_, h_);
    all_.assign(static_cast<size_t>(ow_ * oh_) * 4, 0.0f);
    line_.assign(static_cast<size_t>(ow_) * 4, 0.0f);
    return;
  }
  firstOut_.assign(static_cast<size_t>(h_), oh_);
  for (int64_t r = oh_ - 1; r >= 0; --r)
    for (int32_t k = 0; k < down_.count[static_cast<size_t>(r)]; ++k)
      firstOut_[static_cast<size_t>(down_.first[static_cast<size_t>(r)] + k)] = r;
  line_.assign(static_cast<size_t>(ow_) * 4, 0.0f);
}

namespace {

// Adds the channels of n pixels to the sums s[0..3]. A box's row holds at most 65535 pixels
// (the widest picture read): their sums fit in 32 bits.
template <typename Sum>
void AddPixels(const uint32_t* pixels, int64_t n, Sum* s) {
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    s0 += p & 255;
    s1 += (p >> 8) & 255;
    s2 += (p >> 16) & 255;
    s3 += p >> 24;
  }
  s[0] += s0;
  s[1] += s1;
  s[2] += s2;
  s[3] += s3;
}

}  // namespace

void Boxes::Taps::Make(int64_t n, int64_t m, double origin, double step) {
  first.resize(static_cast<size_t>(m));
  at.resize(static_cast<size_t>(m));
  count.resize(static_cast<size_t>(m));
  weight.clear();
  // Output i covers the input from origin + i * f to origin + (i + 1) * f (f the reduction, at
  // least a pixel); each input pixel weighs what of it lies there. On a grid, the part of an
  // output pixel off the input (at the picture's edges) counts for nothing: its pixel is what
  // covers it, and the draw paints it as much as the picture covers it.
  const double f = step > 0 ? step : static_cast<double>(n) / static_cast<double>(m), half = std::max(f, 1.0) / 2;
  for (int64_t i = 0; i < m; ++i) {
    const double centre = origin + (static_cast<double>(i) + 0.5) * f;
    const double from = step > 0 ? std::max(0.0, centre - half) : centre - half;
    const double to = step > 0 ? std::max(from, std::min(static_cast<double>(n), centre + half)) : centre + half;
    const int64_t lo = std::clamp<int64_t>(static_cast<int64_t>(std::floor(from)), 0, n - 1);
    const int64_t hi = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(to)) - 1, lo, n - 1);
    double sum = 0;
    const size_t start = weight.size();
    for (int64_t x = lo; x <= hi; ++x) {
      const double w = std::max(0.0, std::min(static_cast<double>(x + 1), to) - std::max(static_cast<double>(x), from));
      weight.push_back(static_cast<float>(w));
      sum += w;
    }
    for (size_t k = start; k < weight.size(); ++k) weight[k] = sum > 0 ? static_cast<float>(weight[k] / sum) : 1.0f;
    first[static_cast<size_t>(i)] = lo;
    at[static_cast<size_t>(i)] = static_cast<int64_t>(start);
    count[static_cast<size_t>(i)] = static_cast<int32_t>(weight.size() - start);
  }
}

void Boxes::AddFiltered(int64_t y, const uint32_t* pixels) {
  if (y < 0 || y >= h_) return;
  // Across: each output column from the input pixels in its area. Those inside it weigh
  // alike: their sums are taken in whole numbers, and only the two at its edges weigh apart.
  for (int64_t c = 0; c < ow_; ++c) {
    const uint32_t* p = pixels + across_.first[static_cast<size_t>(c)];
    const float* k = across_.weight.data() + across_.at[static_cast<size_t>(c)];
    const int32_t n = across_.count[static_cast<size_t>(c)];
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const auto weigh = [&](float weight, uint32_t v) {
      s0 += weight * static_cast<float>(v & 255);
      s1 += weight * static_cast<float>((v >> 8) & 255);
      s2 += weight * static_cast<float>((v >> 16) & 255);
      s3 += weight * static_cast<float>(v >> 24);
    };
    if (n <= 3) {
      for (int32_t i = 0; i < n; ++i) weigh(k[i], p[i]);
    } else {
      uint32_t inside[4] = {0, 0, 0, 0};
      AddPixels(p + 1, n - 2, inside);
      weigh(k[0], p[0]);
      weigh(k[n - 1], p[n - 1]);
      s0 += k[1] * static_cast<float>(inside[0]);
      s1 += k[1] * static_cast<float>(inside[1]);
      s2 += k[1] * static_cast<float>(inside[2]);
      s3 += k[1] * static_cast<float>(inside[3]);
    }
    float* o = line_.data() + c * 4;
    o[0] = s0, o[1] = s1, o[2] = s2, o[3] = s3;
  }
  // Down: the row into each output row whose area holds it; a row that has all its input is
  // written and its sums taken for the next.
  for (int64_t r = firstOut_[static_cast<size_t>(y)]; r < oh_ && down_.first[static_cast<size_t>(r)] <= y; ++r) {
    const int64_t k = y - down_.first[static_cast<size_t>(r)];
    if (k >= down_.count[static_cast<size_t>(r)]) continue;
    const float weight = down_.weight[static_cast<size_t>(down_.at[static_cast<size_t>(r)] + k)];
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.row == r; });
    if (it == pending_.end()) {
      it = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.row < 0; });
      if (it == pending_.end()) it = pending_.insert(pending_.end(), Pending{-1, 0, std::vector<float>(line_.size())});
      *it = {r, down_.count[static_cast<size_t>(r)], std::move(it->sums)};
      std::fill(it->sums.begin(), it->sums.end(), 0.0f);
    }
    float* sums = it->sums.data();
    for (size_t i = 0; i < line_.size(); ++i) sums[i] += weight * line_[i];
    if (--it->waiting > 0) continue;
    WriteRow(r, sums);
    it->row = -1;
  }
}


void Boxes::Add(int64_t y, const uint32_t* pixels, int64_t first, int64_t step, int64_t count) {
  if (anyOrder_) {
    if (y < 0 || y >= h_ || count <= 0 || first < 0 || first >= w_) return;
    count = std::min(count, (w_ - first + step - 1) / step);
    const int64_t last = first + (count - 1) * step;
    // Across into the line, for the output columns these pixels reach: whole runs as rows in
    // order are filtered (the pixels inside a column in whole numbers), others pixel by pixel.
    const int64_t c0 = intoX_.first[static_cast<size_t>(first)];
    const int64_t c1 = std::min(ow_ - 1, intoX_.first[static_cast<size_t>(last)] + 1);
    float* line = line_.data();
    std::fill(line + c0 * 4, line + (c1 + 1) * 4, 0.0f);
    if (step == 1) {
      const int64_t end = first + count;
      for (int64_t c = c0; c <= c1; ++c) {
        const int64_t tf = across_.first[static_cast<size_t>(c)], tn = across_.count[static_cast<size_t>(c)];
        const int64_t lo = std::max(tf, first), hi = std::min(tf + tn, end);
        if (hi <= lo) continue;
        const float* k = across_.weight.data() + across_.at[static_cast<size_t>(c)];
        float* o = line + c * 4;
        const uint32_t* p = pixels + (lo - first);
        if (lo == tf && hi == tf + tn && tn > 3) {
          uint32_t inside[4] = {0, 0, 0, 0};
          AddPixels(p + 1, tn - 2, inside);
          for (int q = 0; q < 4; ++q) o[q] = k[1] * static_cast<float>(inside[q]);
          const uint32_t e0 = p[0], e1 = p[tn - 1];
          for (int q = 0; q < 4; ++q)
            o[q] += k[0] * static_cast<float>((e0 >> (8 * q)) & 255) + k[tn - 1] * static_cast<float>((e1 >> (8 * q)) & 255);
          continue;
        }
        for (int64_t x = lo; x < hi; ++x) {
          const uint32_t v = p[x - lo];
          const float kw = k[x - tf];
          for (int q = 0; q < 4; ++q) o[q] += kw * static_cast<float>((v >> (8 * q)) & 255);
        }
      }
    } else {
      for (int64_t i = 0, x = first; i < count; ++i, x += step) {
        const uint32_t v = pixels[i];
        const int64_t c = intoX_.first[static_cast<size_t>(x)];
        const float k0 = intoX_.weight[static_cast<size_t>(x)], k1 = intoX_.next[static_cast<size_t>(x)];
        float* o = line + c * 4;
        for (int q = 0; q < 4; ++q) {
          const float ch = static_cast<float>((v >> (8 * q)) & 255);
          o[q] += k0 * ch;
          if (c + 1 < ow_) o[4 + q] += k1 * ch;
        }
      }
    }
    // Down: into the output rows this row falls in.
    const int64_t r = intoY_.first[static_cast<size_t>(y)];
    const float down[2] = {intoY_.weight[static_cast<size_t>(y)], intoY_.next[static_cast<size_t>(y)]};
    for (int dr = 0; dr < 2 && r + dr < oh_; ++dr) {
      if (down[dr] == 0) continue;
      float* sums = all_.data() + static_cast<size_t>((r + dr) * ow_) * 4;
      for (int64_t i = c0 * 4; i < (c1 + 1) * 4; ++i) sums[i] += down[dr] * line[i];
    }
    return;
  }
  (void)first, (void)step, (void)count;
  AddFiltered(y, pixels);
}

void Boxes::Finish() {
  if (anyOrder_) {
    for (int64_t r = 0; r < oh_; ++r) WriteRow(r, all_.data() + static_cast<size_t>(r * ow_) * 4);
  }
}

void Boxes::WriteRow(int64_t r, const float* sums) {
  uint8_t* line = out_ + r * stride_;
  for (int64_t c = 0; c < ow_; ++c) {
    const float* s = sums + c * 4;
    const auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    const uint32_t a = channel(s[3]);
    // Premultiplied: no colour above its alpha.
    const uint32_t p = (a << 24) | (std::min(channel(s[2]), a) << 16) | (std::min(channel(s[1]), a) << 8) |
                       std::min(channel(s[0]), a);
    std::memcpy(line + c * 4, &p, 4);
  }
}

void Boxes::Into::Make(const Taps& taps, int64_t n) {
  first.assign(static_cast<size_t>(n), 0);
  weight.assign(static_cast<size_t>(n), 0.0f);
  next.assign(static_cast<size_t>(n), 0.0f);
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (size_t o = 0; o < taps.first.size(); ++o)
    for (int32_t k = 0; k < taps.count[o]; ++k) {
      const float w = taps.weight[static_cast<size_t>(taps.at[o] + k)];
      const auto x = static_cast<size_t>(taps.first[o] + k);
      if (w == 0 || x >= first.size()) continue;
      if (!seen[x]) {
        seen[x] = true;
        first[x] = static_cast<int64_t>(o);
        weight[x] = w;
      } else if (static_cast<int64_t>(o) == first[x] + 1) {
        next[x] = w;
      }
    }
}

bool Rows::Start(int64_t w, int64_t h, bool alpha, const ShownFn& shown, bool anyOrder) {
  w_ = w;
  h_ = h;
  const PixelSize size = ReadSize(w, h, Shown(shown, w, h), anyOrder);
  size_ = size.OnGrid() ? size : PixelSize{};
  surface_ = NewSurface(alpha, size.width, size.height);
  if (!surface_) return false;
  return Allocate([&] {
    if (!IsWhole(size, w, h)) boxes_ = std::make_unique<Boxes>(w, h, surface_.get(), anyOrder, size);
    row_.assign(static_cast<size_t>(w), 0);
  });
}

void Rows::Put(int64_t y, int64_t first, int64_t count) {
  if (boxes_) {
    boxes_->Add(y, row_.data(), first, 1, count);
    return;
  }
  uint8_t* line = cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
  std::memcpy(line + first * 4, row_.data(), static_cast<size_t>(count) * 4);
}

DecodedPicture Rows::Finish() {
  if (boxes_) boxes_->Finish();
  cairo_surface_mark_dirty(surface_.get());
  return {std::move(surface_), static_cast<int32_t>(w_), static_cast<int32_t>(h_), {}, size_};
}

PixelSize DrawSize(double w, double h, const ShownFn& shown) {
  const int64_t ow = std::max<int64_t>(1, std::lround(std::min(w, 1e9))), oh = std::max<int64_t>(1, std::lround(std::min(h, 1e9)));
  const PixelSize want = Shown(shown, ow, oh);
  int64_t dw = std::clamp<int64_t>(want.width, 1, kLongestSide), dh = std::clamp<int64_t>(want.height, 1, kLongestSide);
  if (dw * dh > kWholePixels) {
    const double f = std::sqrt(static_cast<double>(kWholePixels) / (static_cast<double>(dw) * static_cast<double>(dh)));
    dw = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(dw) * f));
    dh = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(dh) * f));
  }
  return {dw, dh};
}

ApartSizes SizesApart(decoder::Rule rule, int64_t w, int64_t h, const PixelSize& shown, uint64_t bytes) {
  if (rule == decoder::Rule::kRaster)
    return {ReadSize(w, h, shown), decoder::RasterCpuSeconds(decoder::HeldPixels(w * h, bytes))};
  const PixelSize drawn = DrawSize(static_cast<double>(w), static_cast<double>(h), [&](int32_t, int32_t) { return shown; });
  return {drawn, decoder::VectorCpuSeconds(drawn.width * drawn.height)};
}

}  // namespace ppt::render::read
