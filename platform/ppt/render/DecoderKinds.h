// The kinds of pictures decoded apart, by quillon-decoder (Decoder.h), in one table that the
// library's side, the decoder and the picture readers all read. A new format is one entry of
// QUILLON_DECODER_KINDS; a format or a kind that has none is refused on both sides, never sent
// or read as another.
#pragma once

#include <cstdint>
#include <string_view>

namespace ppt::render::decoder {

// How a kind's sizes follow from the picture's own size and the size it is shown at
// (read::SizesApart): a raster picture is read whole or reduced (read::ReadSize) within
// RasterCpuSeconds of its own size, a vector picture drawn at the size shown (read::DrawSize)
// within VectorCpuSeconds of the size drawn.
enum class Rule : int32_t { kRaster, kVector };

// Each kind: its code in the exchange, its format as the readers name it
// (detail::SniffPictureFormat), its name in notes, its size rule, and its reader, which exists
// in the decoder only (PictureRead.h).
#define QUILLON_DECODER_KINDS(X)                  \
  X(kJxr, 1, "jxr", "JPEG XR", kRaster, DecodeJxr) \
  X(kSvg, 2, "svg", "SVG", kVector, DecodeSvg)     \
  X(kEmf, 3, "emf", "EMF", kVector, DecodeEmf)     \
  X(kWmf, 4, "wmf", "WMF", kVector, DecodeWmf)

enum class Kind : int32_t {
#define QUILLON_KIND_CODE(kind, code, format, name, rule, reader) kind = code,
  QUILLON_DECODER_KINDS(QUILLON_KIND_CODE)
#undef QUILLON_KIND_CODE
};

struct KindInfo {
  Kind kind;
  std::string_view format;
  const char* name;
  Rule rule;
};

inline constexpr KindInfo kKinds[] = {
#define QUILLON_KIND_INFO(kind, code, format, name, rule, reader) {Kind::kind, format, name, Rule::rule},
    QUILLON_DECODER_KINDS(QUILLON_KIND_INFO)
#undef QUILLON_KIND_INFO
};

// The entry of a kind, as the exchange tells it; nullptr for a code that is none.
constexpr const KindInfo* FindKind(Kind kind) {
  for (const KindInfo& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The entry of a format; nullptr for one that is not decoded apart.
constexpr const KindInfo* FindFormat(std::string_view format) {
  for (const KindInfo& k : kKinds)
    if (k.format == format) return &k;
  return nullptr;
}

}  // namespace ppt::render::decoder
