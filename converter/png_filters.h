#pragma once

#include <cstddef>
#include <cstdint>

namespace pelomar::converter {

enum PngFilter : std::uint8_t { kFilterNone = 0, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

// Filters one row of n bytes; prev is the row above (all zeros for the first row).
void applyFilter(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes, std::uint8_t* out);

// Picks the filter whose output has the smallest sum of absolute values (bytes read as signed),
// the usual cheap predictor of how well a row will compress, and writes that output.
// scratch must hold 2 * n bytes.
PngFilter filterRowAdaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            unsigned pixelBytes, std::uint8_t* out, std::uint8_t* scratch);

}  // namespace pelomar::converter
