#include "converter/png_filters.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace pelomar::converter {
namespace {

// Written without branches on the position so that the compiler can vectorise the loops.
void filterSub(const std::uint8_t* cur, std::size_t n, unsigned bpp, std::uint8_t* out) {
    std::size_t head = bpp < n ? bpp : n;
    std::memcpy(out, cur, head);
    for (std::size_t i = head; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
}

void filterUp(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
}

void filterAverage(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, unsigned bpp,
                   std::uint8_t* out) {
    std::size_t head = bpp < n ? bpp : n;
    for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1));
    for (std::size_t i = head; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
}

void filterPaeth(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, unsigned bpp,
                 std::uint8_t* out) {
    std::size_t head = bpp < n ? bpp : n;
    // With a = c = 0 the predictor is always b.
    for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
    for (std::size_t i = head; i < n; ++i) {
        int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<std::uint8_t>(cur[i] - pred);
    }
}

std::uint64_t sumAbs(const std::uint8_t* p, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = p[i];
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

}  // namespace

void applyFilter(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes, std::uint8_t* out) {
    switch (filter) {
        case kFilterNone: std::memcpy(out, cur, n); break;
        case kFilterSub: filterSub(cur, n, pixelBytes, out); break;
        case kFilterUp: filterUp(cur, prev, n, out); break;
        case kFilterAverage: filterAverage(cur, prev, n, pixelBytes, out); break;
        case kFilterPaeth: filterPaeth(cur, prev, n, pixelBytes, out); break;
    }
}

PngFilter filterRowAdaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            unsigned pixelBytes, std::uint8_t* out, std::uint8_t* scratch) {
    PngFilter best = kFilterNone;
    std::uint64_t bestSum = sumAbs(cur, n);
    const std::uint8_t* bestData = cur;
    std::uint8_t* work = scratch;
    for (PngFilter f : {kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth}) {
        applyFilter(f, cur, prev, n, pixelBytes, work);
        std::uint64_t sum = sumAbs(work, n);
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
            bestData = work;
            work = work == scratch ? scratch + n : scratch;
        }
    }
    std::memcpy(out, bestData, n);
    return best;
}

}  // namespace pelomar::converter
