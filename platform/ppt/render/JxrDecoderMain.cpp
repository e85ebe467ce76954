// quillon-jxr: decodes one JPEG XR picture (libjxr) for the library that starts it, in bands of
// rows into the rows that keep it whole or averaged in boxes, and hands them back
// (JxrDecoder.h). It sets its own limits first: whatever a damaged picture makes libjxr do
// ends here.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/ppt/render/JxrDecoder.h"
#include "platform/ppt/render/PictureRead.h"

// The codec's headers define macros of common names (min, max): they come last.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

using namespace ppt::render;
using namespace ppt::render::read;

constexpr int kPicture = STDIN_FILENO, kCaller = jxr::kExchangeFd;

// Sets both limits to `value`, or to a lower limit the decoder was started with.
void Limit(int resource, uint64_t value) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0) return;
  const rlim_t v = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(value)
                                                   : std::min(limit.rlim_max, static_cast<rlim_t>(value));
  limit = {v, v};
  setrlimit(resource, &limit);
}

// Address space, processor time (for the largest picture until its size is known), and no core
// file when a damaged picture ends it. The address space is left open under the sanitizers,
// whose shadow memory alone is larger.
void SetLimits(uint64_t pictureBytes) {
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_CPU, static_cast<uint64_t>(jxr::CpuSeconds(kMaxPixels)));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  Limit(RLIMIT_AS, jxr::kMemoryBytes + pictureBytes);
#endif
}

bool ReadAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Send(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = send(kCaller, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int Tell(const jxr::Header& header) { return Send(&header, sizeof header) ? 0 : 1; }
int Tell(jxr::Status status) {
  const jxr::Result result{status, 0, 0};
  return Send(&result, sizeof result) ? 0 : 1;
}

template <typename T>
struct JxrRelease {
  void operator()(T* p) const { p->Release(&p); }
};

int Decode(std::vector<uint8_t>& bytes) {
  struct WMPStream* stream = nullptr;
  if (Failed(CreateWS_Memory(&stream, bytes.data(), bytes.size()))) return Tell(jxr::Header{});
  std::unique_ptr<struct WMPStream, void (*)(struct WMPStream*)> streamOwner(stream, [](struct WMPStream* s) {
    s->Close(&s);
  });
  PKImageDecode* decoderRaw = nullptr;
  if (Failed(PKImageDecode_Create_WMP(&decoderRaw))) return Tell(jxr::Header{});
  std::unique_ptr<PKImageDecode, JxrRelease<PKImageDecode>> decoder(decoderRaw);
  if (Failed(decoder->Initialize(decoder.get(), stream))) return Tell(jxr::Header{});
  // The decoder otherwise closes the stream itself when it is released.
  decoder->fStreamOwner = 0;
  jxr::Header header;
  header.status = jxr::Status::kRead;
  decoder->GetSize(decoder.get(), &header.width, &header.height);
  const int64_t w = header.width, h = header.height;
  const bool readable = SizeProblem("a JPEG XR", w, h).empty();
  // The codec reads a cut-short picture without a word: its image (and alpha) data must be there.
  const WmpDEMisc& parts = decoder->WMP.wmiDEMisc;
  auto within = [&](uint64_t at, uint64_t count) { return at <= bytes.size() && count <= bytes.size() - at; };
  if (!within(parts.uImageOffset, parts.uImageByteCount) || parts.uImageByteCount == 0 ||
      !within(parts.uAlphaOffset, parts.uAlphaByteCount))
    header.status = jxr::Status::kDamaged;
  PKPixelFormatGUID from;
  decoder->GetPixelFormat(decoder.get(), &from);
  PKPixelInfo info;
  info.pGUIDPixFmt = &from;
  const bool alpha = !Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) && (info.grBit & PK_pixfmtHasAlpha) != 0;
  header.alpha = alpha ? 1 : 0;
  PKFormatConverter* converterRaw = nullptr;
  std::unique_ptr<PKFormatConverter, JxrRelease<PKFormatConverter>> converter;
  const PKPixelFormatGUID to = alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
  if (header.status == jxr::Status::kRead && readable) {
    if (Failed(PKCodecFactory_CreateFormatConverter(&converterRaw))) {
      header.status = jxr::Status::kColours;
    } else {
      converter.reset(converterRaw);
      if (Failed(converter->Initialize(converter.get(), decoder.get(), nullptr, to))) header.status = jxr::Status::kColours;
    }
  }
  if (Tell(header) != 0) return 1;
  if (header.status != jxr::Status::kRead || !readable) return 0;
  // Its processor time, now that its size is known.
  Limit(RLIMIT_CPU, static_cast<uint64_t>(jxr::CpuSeconds(w * h)));

  jxr::Answer answer;
  if (!ReadAll(kCaller, reinterpret_cast<uint8_t*>(&answer), sizeof answer)) return 0;  // not wanted after all
  const ShownFn shown = [&](int32_t, int32_t) { return PixelSize{answer.width, answer.height}; };
  // Bands of 16 rows, the decoder's own, each decoded once and in order.
  constexpr int64_t kBand = 16;
  const size_t step = alpha ? 4 : 3, stride = (static_cast<size_t>(w) * step + 3) / 4 * 4;
  Rows rows;
  std::vector<uint8_t> band;
  if (!rows.Start(w, h, alpha, shown) || !Allocate([&] { band.resize(stride * kBand); }))
    return Tell(jxr::Status::kTooLarge);
  for (int64_t y = 0; y < h; y += kBand) {
    const PKRect rect = {0, static_cast<I32>(y), static_cast<I32>(w), static_cast<I32>(std::min<int64_t>(kBand, h - y))};
    if (Failed(converter->Copy(converter.get(), &rect, band.data(), static_cast<U32>(stride))))
      return Tell(jxr::Status::kDamaged);
    for (int64_t i = 0; i < rect.Height; ++i) {
      const uint8_t* in = band.data() + static_cast<size_t>(i) * stride;
      uint32_t* out = rows.Row();
      for (int64_t x = 0; x < w; ++x, in += step) out[x] = Argb(alpha ? in[3] : 255, in[2], in[1], in[0]);
      rows.Put(y + i);
    }
  }
  const DecodedPicture picture = rows.Finish();
  cairo_surface_t* s = picture.surface.get();
  const jxr::Result result{jxr::Status::kRead, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  if (!Send(&result, sizeof result)) return 1;
  const uint8_t* data = cairo_image_surface_get_data(s);
  const size_t rowBytes = static_cast<size_t>(result.width) * 4;
  for (int32_t y = 0; y < result.height; ++y) {
    if (!Send(data + static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(s)), rowBytes)) return 1;
  }
  return 0;
}

}  // namespace

int main() {
  struct stat st;
  if (fstat(kPicture, &st) != 0 || st.st_size < 0) return 1;
  SetLimits(static_cast<uint64_t>(st.st_size));
  std::vector<uint8_t> bytes;
  if (!Allocate([&] { bytes.resize(static_cast<size_t>(st.st_size)); }) ||
      !ReadAll(kPicture, bytes.data(), bytes.size()))
    return Tell(jxr::Header{});
  return Decode(bytes);
}
