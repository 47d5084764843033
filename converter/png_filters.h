#pragma once

#include <cstddef>
#include <cstdint>

namespace pelomar::converter {

enum PngFilter : std::uint8_t {
    kFilterNone = 0,
    kFilterSub,
    kFilterUp,
    kFilterAverage,
    kFilterPaeth
};

// Filters one row of n bytes; prev is the row above (all zeros for the first row).
void applyFilter(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes, std::uint8_t* out);

// Undoes filter on one row of n bytes in place: filtered becomes the row's bytes again; prev is
// the row above, already undone.
void unfilterRow(PngFilter filter, std::uint8_t* filtered, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes);

// Every byte of the row, or a quarter of it (half the time, a fraction of a percent more bytes).
enum class FilterMeasure { Whole, Sampled };

// Picks the filter whose output has the smallest sum of absolute values (bytes read as signed),
// the usual cheap predictor of how well a row will compress, and writes that output.
PngFilter filterRowAdaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            unsigned pixelBytes, std::uint8_t* out, FilterMeasure measure);

}  // namespace pelomar::converter
