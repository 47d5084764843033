#pragma once
// The PNG encoder's per-byte loops, built once for each instruction set (row_kernels.inc,
// included by row_kernels_<set>.cpp with that set's compiler flags). Only plain types cross
// this header, so no inline function or template compiled for a newer processor can be shared
// with the builds for older ones.

#include <cstddef>
#include <cstdint>

#include "converter/instruction_set.h"

namespace pelomar::converter::row_kernels {

// The shortest repeats worth breaking a stretch of literals for: shorter ones save a few bits
// each on photos but cost more time to find and code than they save. From six (Fast) the files
// grow by about one per cent against five (Default).
enum class RunSearch : std::uint8_t { Default, Fast };
inline constexpr unsigned kMinRunDefault = 5;
inline constexpr unsigned kMinRunFast = 6;
inline constexpr unsigned kMaxRun = 258;

// Token kinds as counted: a literal byte, or a repeat of the byte before of each length.
inline constexpr unsigned kByteRuns = 256;
inline constexpr unsigned kTokenKinds = kByteRuns + (kMaxRun + 1);

// The bits of each token, least significant first. A literal's entry holds its code in the low
// 16 bits and its length above them (at most 14, so four fit one 56-bit store); a repeat's
// holds code, extra bits and distance code in the low 56 bits and their count in the top 8.
//
// The same bits of a repeat are also given in two parts laid out as a literal's entry, of at
// most 14 and 7 bits: the length's code (runLength), then its extra bits followed by the
// distance's code (runRest).
struct Codes {
    std::uint32_t literal[256];
    std::uint64_t byteRun[kMaxRun + 1];
    std::uint32_t runLength[kMaxRun + 1];
    std::uint32_t runRest[kMaxRun + 1];
};

// A deflate bit stream being written: whole bytes at out, count < 8 bits waiting in buffer.
// Writing stores up to 32 bytes at a time, so out needs 32 bytes of slack.
struct BitState {
    std::uint8_t* out;
    std::uint64_t buffer;
    unsigned count;
};

struct Kernels {
    // Filters one row of n bytes (prev is the row above, zeros for the first) with the filter
    // whose output has the smallest sum of absolute values, estimated on a sample of the row;
    // writes it to out and returns its number.
    std::uint8_t (*filterAdaptive)(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                                   unsigned pixelBytes, std::uint8_t* out);
    // The same with the given filter.
    void (*filter)(std::uint8_t filter, const std::uint8_t* cur, const std::uint8_t* prev,
                   std::size_t n, unsigned pixelBytes, std::uint8_t* out);
    // Adds how often each token kind occurs in data[start, end) to freq (kTokenKinds entries).
    // Repeats may reach back before start, never before data.
    void (*count)(const std::uint8_t* data, std::size_t start, std::size_t end, RunSearch search,
                  std::uint32_t* freq);
    // Writes data[start, end) as tokens, found exactly as count finds them.
    void (*encode)(const std::uint8_t* data, std::size_t start, std::size_t end, RunSearch search,
                   const Codes& codes, BitState& bits);
};

// The kernels of a set; only call those of a set the processor supports.
const Kernels& kernels(InstructionSet set);

const Kernels& portableKernels();
const Kernels& sse41Kernels();
const Kernels& avx2Kernels();
const Kernels& avx512Kernels();

}  // namespace pelomar::converter::row_kernels
