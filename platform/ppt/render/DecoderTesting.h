// For tests only: hooks into the library's side of the picture decoders (Decoder.h,
// Decoders.cpp), built into the library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ppt::render::decoder {

// Decodes with `program` in place of the decoder, taking a decoder for stalled when it neither
// works nor speaks for `stuck`; an empty program restores the decoder, its 10 s and the bound
// as it is. Either way the decoders waiting for a picture are ended and what the checks of
// pictures found and the reads kept are forgotten (read::ForgetChecks).
void UseDecoderForTests(const std::string& program, std::chrono::milliseconds stuck);
// Scales the bound the caller sets on each picture's exchange (1 as it is), so that a test of
// a decoder that runs on needn't wait the half minute and more of the bound.
void ScaleBoundForTests(double scale);
// The pictures sent to decoders so far (once each, however often it was tried).
int64_t PicturesDecoded();
// The decoders running now, at work or waiting for a picture.
size_t RunningDecoders();
// The decoders started so far.
int64_t DecodersStarted();
// Ends the decoders waiting for a picture.
void EndIdleDecoders();

}  // namespace ppt::render::decoder
