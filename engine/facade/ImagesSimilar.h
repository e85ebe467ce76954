// The background similarity test: whether two picture files count as the same slide
// background, by a cheap comparison of their bytes (lengths within 5 %, a sample of byte
// positions at a fixed stride within 5 %, a limited number of exceptions). Two JPEGs that pass it
// are then decoded small and must show nearly the same picture, block by block; files that
// aren't decodable JPEGs are judged by their bytes alone.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// False for an empty path, a missing file or one that can't be read. A sample percentage of 0
// or two empty files raise vb error 11 to the caller.
bool ImagesSimilar(const std::string& firstPath, const std::string& secondPath,
                   int16_t samplePercentage, int16_t mismatchPercentage);

}  // namespace core
