// JPEG XR pictures (libjxr), read in the picture decoder (Decoder.h) in bands of rows into the
// rows that keep them whole or averaged in boxes. The codec writes each band in the picture's
// own pixel format (CMYK it turns into RGB itself); the rows are made from that here.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/PictureRead.h"

// The codec's headers define macros of common names (min, max): they come last.
#include <JXRGlue.h>
#undef min
#undef max

namespace ppt::render::read {
namespace {

template <typename T>
struct JxrRelease {
  void operator()(T* p) const { p->Release(&p); }
};

// How the codec writes the pixels of a band: `bytes` a pixel (but for one-bit pixels, eight to
// a byte, the first in the high bit), of samples of the depth given: grey, or red, green and
// blue (blue first when `bgr`), then alpha when there is one, then any padding; or the colours
// packed in 16 or 32 bits, or sharing an exponent (RGBE).
struct Layout {
  BITDEPTH_BITS depth = BD_8;
  COLORFORMAT colours = CF_RGB;
  size_t bytes = 0;
  bool bgr = false, alpha = false, premultiplied = false;
};

// The layout of a pixel format, or false when its pixels can't be drawn (channels of no
// colour of their own, or YUV).
bool LayoutOf(const PKPixelInfo& info, Layout& layout) {
  layout.depth = info.bdBitDepth;
  layout.colours = info.cfColorFormat;
  layout.bytes = info.cbitUnit / 8;
  layout.bgr = (info.grBit & PK_pixfmtBGR) != 0;
  layout.alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
  layout.premultiplied = (info.grBit & PK_pixfmtPreMul) != 0;
  const size_t colours = info.cChannel - (layout.alpha ? 1 : 0);
  switch (info.bdBitDepth) {
    case BD_1: return info.cfColorFormat == Y_ONLY && !layout.alpha;
    case BD_5:
    case BD_565:
    case BD_10: return info.cfColorFormat == CF_RGB && !layout.alpha;
    case BD_8:
      if (info.cfColorFormat == CF_RGBE) return !layout.alpha;
      [[fallthrough]];
    case BD_16:
      // CMYK, of 8 or 16 bits, the codec writes as RGB.
      if (info.cfColorFormat == CMYK) return colours == 4;
      [[fallthrough]];
    case BD_16S:
    case BD_16F:
    case BD_32S:
    case BD_32F:
      return (info.cfColorFormat == Y_ONLY && colours == 1 && !layout.alpha) ||
             (info.cfColorFormat == CF_RGB && colours == 3);
    default: return false;
  }
}

// The value of a half-precision float.
float Half(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16, exponent = (h >> 10) & 31, mantissa = h & 1023;
  if (exponent == 0) return (sign != 0 ? -1.0F : 1.0F) * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// v within 0 to 1; not a number (in a damaged picture) is 0.
float Unit(float v) { return v > 0 ? std::min(v, 1.0F) : 0.0F; }

// The 8-bit sRGB value of a linear light level of 0 to 1.
uint32_t FromLinear(float v) {
  static const std::array<uint8_t, 4096> table = [] {
    std::array<uint8_t, 4096> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const double l = static_cast<double>(i) / 4095.0;
      const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      t[i] = static_cast<uint8_t>(std::lround(s * 255.0));
    }
    return t;
  }();
  return table[static_cast<size_t>(std::lround(Unit(v) * 4095.0F))];
}

// The 8-bit value of a channel of `bits` bits.
uint32_t Widen(uint32_t v, int bits) {
  const uint32_t most = (1u << bits) - 1;
  return (v * 255 + most / 2) / most;
}

uint32_t Byte(float v) { return static_cast<uint32_t>(std::lround(Unit(v) * 255.0F)); }

// Sample i of the pixel at p, 0 to 1 (more or less for the fixed-point and floating-point
// depths, whose colours are of linear light).
float SampleAt(BITDEPTH_BITS depth, const uint8_t* p, size_t i) {
  switch (depth) {
    case BD_8: return static_cast<float>(p[i]) / 255.0F;
    case BD_16: return static_cast<float>(Load<uint16_t>(p + 2 * i)) / 65535.0F;
    case BD_16S: return static_cast<float>(Load<int16_t>(p + 2 * i)) / 8192.0F;
    case BD_16F: return Half(Load<uint16_t>(p + 2 * i));
    case BD_32S: return static_cast<float>(Load<int32_t>(p + 4 * i)) / 16777216.0F;
    case BD_32F: return Load<float>(p + 4 * i);
    default: return 0;
  }
}

// Row of w pixels `in`, as the layout has them, into native ARGB, premultiplied.
void ToArgb(const Layout& f, const uint8_t* in, uint32_t* out, int64_t w) {
  const size_t red = f.bgr ? 2 : 0, blue = f.bgr ? 0 : 2;
  const bool grey = f.colours == Y_ONLY;
  switch (f.depth) {
    case BD_1:
      for (int64_t x = 0; x < w; ++x) out[x] = (in[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
      return;
    case BD_5:
    case BD_565: {
      // Red in the high bits, then green of 5 bits (or 6), then blue.
      const int green = f.depth == BD_5 ? 5 : 6;
      for (int64_t x = 0; x < w; ++x, in += 2) {
        const uint32_t v = Load<uint16_t>(in);
        out[x] = Argb(255, Widen((v >> (5 + green)) & 31, 5), Widen((v >> 5) & ((1u << green) - 1), green),
                      Widen(v & 31, 5));
      }
      return;
    }
    case BD_10:
      for (int64_t x = 0; x < w; ++x, in += 4) {
        const uint32_t v = Load<uint32_t>(in);
        out[x] = Argb(255, Widen((v >> 20) & 1023, 10), Widen((v >> 10) & 1023, 10), Widen(v & 1023, 10));
      }
      return;
    default: break;
  }
  if (f.depth == BD_8 && f.colours == CF_RGBE) {
    // Radiance's shared exponent: each colour is its byte times 2 to the (exponent - 136).
    for (int64_t x = 0; x < w; ++x, in += f.bytes) {
      const float scale = in[3] == 0 ? 0.0F : std::ldexp(1.0F, in[3] - 136);
      out[x] = Argb(255, FromLinear(in[0] * scale), FromLinear(in[1] * scale), FromLinear(in[2] * scale));
    }
    return;
  }
  if (f.depth == BD_8 && grey) {
    for (int64_t x = 0; x < w; ++x, in += f.bytes) out[x] = 0xFF000000u | in[0] * 0x010101u;
    return;
  }
  if (f.depth == BD_8 && f.premultiplied) {
    for (int64_t x = 0; x < w; ++x, in += f.bytes) {
      const uint32_t a = in[3];
      out[x] = (a << 24) | (std::min<uint32_t>(in[red], a) << 16) | (std::min<uint32_t>(in[1], a) << 8) |
               std::min<uint32_t>(in[blue], a);
    }
    return;
  }
  if (f.depth == BD_8) {
    for (int64_t x = 0; x < w; ++x, in += f.bytes) out[x] = Argb(f.alpha ? in[3] : 255, in[red], in[1], in[blue]);
    return;
  }
  // Of 16 bits or more; those of fixed or floating point hold linear light.
  const bool linear = f.depth != BD_16;
  auto colour = [&](float v) { return linear ? FromLinear(v) : Byte(v); };
  for (int64_t x = 0; x < w; ++x, in += f.bytes) {
    const float a = f.alpha ? Unit(SampleAt(f.depth, in, 3)) : 1.0F;
    // Premultiplied colours are made straight again for the change to sRGB.
    const float over = f.premultiplied && a > 0 ? 1 / a : 1;
    const float r = SampleAt(f.depth, in, grey ? 0 : red) * over;
    const float g = grey ? r : SampleAt(f.depth, in, 1) * over;
    const float b = grey ? r : SampleAt(f.depth, in, blue) * over;
    out[x] = Argb(Byte(a), colour(r), colour(g), colour(b));
  }
}

// The codec's own encoder writes the end of the alpha plane as its byte count, not its length:
// either is taken, as long as the plane ends within the bytes.
bool AlphaPlaneWhole(const WmpDEMisc& parts, uint64_t size) {
  const uint64_t at = parts.uAlphaOffset, count = parts.uAlphaByteCount;
  if (at == 0 || at >= size || count == 0) return false;
  return count <= size - at || (count > at && count <= size);
}

}  // namespace

DecodedPicture DecodeJxr(const std::vector<uint8_t>& bytes, const ShownFn& shown, std::string& problem) {
  problem = "its JPEG XR header can't be read";
  struct WMPStream* stream = nullptr;
  // The codec only reads the bytes.
  if (Failed(CreateWS_Memory(&stream, const_cast<uint8_t*>(bytes.data()), bytes.size()))) return {};
  std::unique_ptr<struct WMPStream, void (*)(struct WMPStream*)> streamOwner(stream, [](struct WMPStream* s) {
    s->Close(&s);
  });
  PKImageDecode* decoderRaw = nullptr;
  if (Failed(PKImageDecode_Create_WMP(&decoderRaw))) return {};
  std::unique_ptr<PKImageDecode, JxrRelease<PKImageDecode>> decoder(decoderRaw);
  if (Failed(decoder->Initialize(decoder.get(), stream))) return {};
  // The decoder otherwise closes the stream itself when it is released.
  decoder->fStreamOwner = 0;
  I32 width = 0, height = 0;
  decoder->GetSize(decoder.get(), &width, &height);
  const int64_t w = width, h = height;
  if (problem = SizeProblem("a JPEG XR", w, h); !problem.empty()) return {};
  const std::string jxr = "it is a JPEG XR of " + SizeText(w, h);
  auto fail = [&](const char* why) {
    problem = jxr + why;
    return DecodedPicture{};
  };
  PKPixelFormatGUID format;
  decoder->GetPixelFormat(decoder.get(), &format);
  PKPixelInfo info;
  info.pGUIDPixFmt = &format;
  Layout layout;
  if (Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) || !LayoutOf(info, layout))
    return fail(" in a pixel format that can't be drawn");
  const char* const damaged = " whose data is damaged or cut short";
  // The codec reads a cut-short picture without a word: its image (and alpha) data must be there.
  const WmpDEMisc& parts = decoder->WMP.wmiDEMisc;
  auto within = [&](uint64_t at, uint64_t count) { return at <= bytes.size() && count <= bytes.size() - at; };
  // Nor does it mind a header that claims more pixels than its image data can hold: it decodes
  // them all, of nothing, for minutes. (bHasAlpha: the alpha is a plane of its own, which the
  // container places.)
  if (!within(parts.uImageOffset, parts.uImageByteCount) || parts.uImageByteCount == 0 ||
      decoder::HeldPixels(w * h, parts.uImageByteCount) < w * h ||
      (decoder->WMP.bHasAlpha && !AlphaPlaneWhole(parts, bytes.size())))
    return fail(damaged);
  CWMImageInfo& out = decoder->WMP.wmiI;
  if (layout.colours == CMYK) {
    // Written as RGB (and alpha), of the same depth.
    const size_t samples = layout.alpha ? 4 : 3;
    layout.colours = CF_RGB;
    layout.bytes = samples * (layout.depth == BD_16 ? 2 : 1);
    out.cfColorFormat = CF_RGB;
    out.bRGB = 1;
    out.cBitsPerUnit = layout.bytes * 8;
  }
  // Alpha, interleaved or in its plane, is decoded with the colours: else it is left out.
  decoder->WMP.wmiSCP.uAlphaMode = layout.alpha ? 2 : 0;

  // Bands of 16 rows, the decoder's own, each decoded once and in order.
  constexpr int64_t kBand = 16;
  const size_t row = layout.depth == BD_1 ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * layout.bytes;
  const size_t stride = (row + 3) / 4 * 4;
  Rows rows;
  std::vector<uint8_t> band;
  if (!rows.Start(w, h, layout.alpha, shown) || !Allocate([&] { band.resize(stride * kBand); }))
    return fail(", too large to read");
  for (int64_t y = 0; y < h; y += kBand) {
    const PKRect rect = {0, static_cast<I32>(y), static_cast<I32>(w), static_cast<I32>(std::min<int64_t>(kBand, h - y))};
    if (Failed(decoder->Copy(decoder.get(), &rect, band.data(), static_cast<U32>(stride)))) return fail(damaged);
    for (int64_t i = 0; i < rect.Height; ++i) {
      ToArgb(layout, band.data() + static_cast<size_t>(i) * stride, rows.Row(), w);
      rows.Put(y + i);
    }
  }
  problem.clear();
  return rows.Finish();
}

}  // namespace ppt::render::read
