/*
 * Applies and reverses PNG's five row filters over n bytes, where the left neighbour is pixelBytes
 * back and prev is the row above. filterRow does the prediction, with an SSE2 loop over 16-byte
 * blocks and scalar loops for the head and tail. It either writes the filtered bytes or only adds
 * up their absolute values. filterRowAdaptive calls chooseFilter, which measures None and the four
 * predictors without writing anything, and then applyFilter writes only the filter with the lowest
 * sum. The measurement can be limited to every fourth block. unfilterRow rebuilds a row in place
 * with scalar code.
 */
#include "converter/png_filters.h"

#include "converter/cpu_dispatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelomar::converter {
namespace {

template <PngFilter F>
inline unsigned predictScalar(unsigned a, unsigned b, unsigned c) {
    // Here a is the byte to the left, b the byte above, and c the byte above-left. For example,
    // with Paeth, a=10, b=20, c=15 gives pa=5, pb=5, pc=0, so c is chosen.
    if constexpr (F == kFilterSub) return a;
    if constexpr (F == kFilterUp) return b;
    if constexpr (F == kFilterAverage) return (a + b) >> 1;
    if constexpr (F == kFilterPaeth) {
        int pa = std::abs(int(b) - int(c)), pb = std::abs(int(a) - int(c)),
            pc = std::abs(int(a) + int(b) - 2 * int(c));
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    return 0;
}

inline unsigned absSigned(std::uint8_t v) {
    // Reads the byte as signed and returns its size. For example, 255 counts as 1 and 128 counts
    // as 128.
    return v < 128 ? v : 256u - v;
}

#if defined(__SSE2__)
// The work is done in 16-bit lanes because the differences range from -255 to 255 and their sum
// from -510 to 510, which bytes cannot hold. Ties are settled in the same order as the scalar
// version: a, then b, then c.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    __m128i sum = _mm_add_epi16(bc, ac);
    __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    __m128i notB = _mm_cmpgt_epi16(pb, pc);
    __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

template <PngFilter F>
inline __m128i predictVector(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t i,
                             unsigned bpp) {
    if constexpr (F == kFilterUp) {
        // Up needs no left neighbour, so it loads only from the row above.
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    } else {
        // Callers reach this only once i >= bpp, so cur + i - bpp stays inside the row.
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
        if constexpr (F == kFilterSub) return a;
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        if constexpr (F == kFilterAverage) {
            // _mm_avg_epu8 rounds up; PNG's average rounds down.
            return _mm_sub_epi8(_mm_avg_epu8(a, b),
                                _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        }
        // The results are always a, b or c, each 0 to 255, so the saturating pack back to bytes
        // loses nothing.
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        const __m128i zero = _mm_setzero_si128();
        __m128i lo = paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                             _mm_unpacklo_epi8(c, zero));
        __m128i hi = paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                             _mm_unpackhi_epi8(c, zero));
        return _mm_packus_epi16(lo, hi);
    }
}
#endif

// Filters a row with F, writing the result when Store, and returns the sum of the absolute
// values of the filtered bytes read as signed.
template <PngFilter F, bool Store, bool Sampled = false>
std::uint64_t filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                        unsigned bpp, std::uint8_t* out) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    // The first pixel has no left neighbour, so a and c are taken as 0, as PNG requires. This loop
    // also makes the later loads of cur + i - bpp valid.
    for (; i < n && i < bpp; ++i) {
        auto v = static_cast<std::uint8_t>(cur[i] - predictScalar<F>(0, prev[i], 0));
        if constexpr (Store) out[i] = v;
        sum += absSigned(v);
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    // A sample of the row, every fourth block of sixteen bytes, is enough to rank the filters.
    const std::size_t step = Sampled ? 64 : 16;
    for (; i + 16 <= n; i += step) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        __m128i d = _mm_sub_epi8(x, predictVector<F>(cur, prev, i, bpp));
        if constexpr (Store) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), d);
        // |d| as a signed byte is the smaller of d and -d read unsigned.
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero));
    }
    // _mm_sad_epu8 leaves one sum in each 64-bit half, and the two halves are added here.
    sum += static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
    // When sampling, the scalar loop moves on to the bytes past the last whole 16-byte block, or
    // skips them when the stride has already gone beyond them. This keeps the sampled blocks from
    // being counted twice.
    if (Sampled) i = std::max(i, n - n % 16);
    for (; i < n; ++i) {
        auto v = static_cast<std::uint8_t>(cur[i] -
                                           predictScalar<F>(cur[i - bpp], prev[i], prev[i - bpp]));
        if constexpr (Store) out[i] = v;
        sum += absSigned(v);
    }
    return sum;
}

template <bool Sampled>
std::uint64_t sumAbs(const std::uint8_t* p, std::size_t n) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    // Filter None has no prediction, so its cost is the row's own bytes read as signed.
    for (; i + 16 <= n; i += Sampled ? 64 : 16) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero));
    }
    sum += static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    if (Sampled) i = std::max(i, n - n % 16);
#endif
    for (; i < n; ++i) sum += absSigned(p[i]);
    return sum;
}

template <bool Sampled>
std::uint64_t filterCost(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prev,
                         std::size_t n, unsigned bpp) {
    switch (filter) {
        case kFilterSub:
            return filterRow<kFilterSub, false, Sampled>(cur, prev, n, bpp, nullptr);
        case kFilterUp:
            return filterRow<kFilterUp, false, Sampled>(cur, prev, n, bpp, nullptr);
        case kFilterAverage:
            return filterRow<kFilterAverage, false, Sampled>(cur, prev, n, bpp, nullptr);
        case kFilterPaeth:
            return filterRow<kFilterPaeth, false, Sampled>(cur, prev, n, bpp, nullptr);
        default:
            // Only None reaches this branch, because chooseFilter passes just the four predictors.
            return sumAbs<Sampled>(cur, n);
    }
}

template <bool Sampled>
PngFilter chooseFilter(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                       unsigned bpp) {
    PngFilter best = kFilterNone;
    // None is measured first, and only a strictly smaller sum replaces it, so on a tie the earlier
    // filter wins.
    std::uint64_t bestSum = sumAbs<Sampled>(cur, n);
    for (PngFilter f : {kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth}) {
        std::uint64_t sum = filterCost<Sampled>(f, cur, prev, n, bpp);
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    return best;
}

}  // namespace

PELOMAR_HOT_CLONES
void applyFilter(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes, std::uint8_t* out) {
    switch (filter) {
        case kFilterNone:
            // Filter None is a plain copy of the row.
            std::memcpy(out, cur, n);
            break;
        case kFilterSub:
            filterRow<kFilterSub, true>(cur, prev, n, pixelBytes, out);
            break;
        case kFilterUp:
            filterRow<kFilterUp, true>(cur, prev, n, pixelBytes, out);
            break;
        case kFilterAverage:
            filterRow<kFilterAverage, true>(cur, prev, n, pixelBytes, out);
            break;
        case kFilterPaeth:
            filterRow<kFilterPaeth, true>(cur, prev, n, pixelBytes, out);
            break;
    }
}

// The left neighbour comes from row itself, which is already rebuilt at i - pixelBytes, so the
// loop must run forward. Filter None falls to the default and adds 0.
void unfilterRow(PngFilter filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                 unsigned pixelBytes) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned a = i >= pixelBytes ? row[i - pixelBytes] : 0;
        unsigned c = i >= pixelBytes ? prev[i - pixelBytes] : 0;
        unsigned predicted = 0;
        switch (filter) {
            case kFilterSub:
                predicted = predictScalar<kFilterSub>(a, prev[i], c);
                break;
            case kFilterUp:
                predicted = predictScalar<kFilterUp>(a, prev[i], c);
                break;
            case kFilterAverage:
                predicted = predictScalar<kFilterAverage>(a, prev[i], c);
                break;
            case kFilterPaeth:
                predicted = predictScalar<kFilterPaeth>(a, prev[i], c);
                break;
            default:
                break;
        }
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
    }
}

PELOMAR_HOT_CLONES
PngFilter filterRowAdaptive(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                            unsigned pixelBytes, std::uint8_t* out, FilterMeasure measure) {
    // Measuring every filter without writing it, then writing only the winner, touches the
    // output once instead of five times.
    PngFilter best = measure == FilterMeasure::Sampled
                         ? chooseFilter<true>(cur, prev, n, pixelBytes)
                         : chooseFilter<false>(cur, prev, n, pixelBytes);
    // The winning filter is run again, this time writing its output.
    applyFilter(best, cur, prev, n, pixelBytes, out);
    return best;
}

}  // namespace pelomar::converter
