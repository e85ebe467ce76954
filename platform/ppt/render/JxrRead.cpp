// JPEG XR pictures (libjxr), read in the picture decoder (Decoder.h) in bands of rows into the
// rows that keep them whole or averaged in boxes.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
  const char* const damaged = " whose data is damaged or cut short";
  // The codec reads a cut-short picture without a word: its image (and alpha) data must be there.
  const WmpDEMisc& parts = decoder->WMP.wmiDEMisc;
  auto within = [&](uint64_t at, uint64_t count) { return at <= bytes.size() && count <= bytes.size() - at; };
  if (!within(parts.uImageOffset, parts.uImageByteCount) || parts.uImageByteCount == 0 ||
      !within(parts.uAlphaOffset, parts.uAlphaByteCount))
    return fail(damaged);
  PKPixelFormatGUID from;
  decoder->GetPixelFormat(decoder.get(), &from);
  PKPixelInfo info;
  info.pGUIDPixFmt = &from;
  const bool alpha = !Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) && (info.grBit & PK_pixfmtHasAlpha) != 0;
  PKFormatConverter* converterRaw = nullptr;
  if (Failed(PKCodecFactory_CreateFormatConverter(&converterRaw))) return fail(" in colours that can't be drawn");
  std::unique_ptr<PKFormatConverter, JxrRelease<PKFormatConverter>> converter(converterRaw);
  const PKPixelFormatGUID to = alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
  if (Failed(converter->Initialize(converter.get(), decoder.get(), nullptr, to)))
    return fail(" in colours that can't be drawn");

  // Bands of 16 rows, the decoder's own, each decoded once and in order.
  constexpr int64_t kBand = 16;
  const size_t step = alpha ? 4 : 3, stride = (static_cast<size_t>(w) * step + 3) / 4 * 4;
  Rows rows;
  std::vector<uint8_t> band;
  if (!rows.Start(w, h, alpha, shown) || !Allocate([&] { band.resize(stride * kBand); }))
    return fail(", too large to read");
  for (int64_t y = 0; y < h; y += kBand) {
    const PKRect rect = {0, static_cast<I32>(y), static_cast<I32>(w), static_cast<I32>(std::min<int64_t>(kBand, h - y))};
    if (Failed(converter->Copy(converter.get(), &rect, band.data(), static_cast<U32>(stride)))) return fail(damaged);
    for (int64_t i = 0; i < rect.Height; ++i) {
      const uint8_t* in = band.data() + static_cast<size_t>(i) * stride;
      uint32_t* out = rows.Row();
      for (int64_t x = 0; x < w; ++x, in += step) out[x] = Argb(alpha ? in[3] : 255, in[2], in[1], in[0]);
      rows.Put(y + i);
    }
  }
  problem.clear();
  return rows.Finish();
}

}  // namespace ppt::render::read
