#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/instruction_set.h"

namespace pelomar::converter {

// A deflate encoder that looks for only one kind of repeat: of the byte before (distance 1).
// On filtered photo rows, where the repeats are the flat stretches that filtering turns into
// runs of one byte, that finds most of what a general LZ77 search finds, at a fraction of the
// cost, and it needs no history beyond the data it is given, so bands of an image can be
// compressed on separate threads.
//
// Writes non-final dynamic-Huffman blocks holding `data`, then an empty stored block, so the
// output ends on a byte boundary and the next band's blocks can simply follow it. out must
// have room for deflateRunsBound(data.size()) bytes; returns the number written.
//
// fast takes only repeats of six bytes or more instead of five and makes its codes from a
// quarter of the sample: a little quicker, a few per cent bigger.
std::size_t deflateRuns(std::span<const std::uint8_t> data, std::uint8_t* out,
                        InstructionSet set = bestInstructionSet(), bool fast = false);
std::size_t deflateRunsBound(std::size_t size);

// The same, appended to a vector.
void deflateRuns(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                 InstructionSet set = bestInstructionSet(), bool fast = false);

// The two bytes that end a deflate stream made of such pieces: an empty final block.
inline constexpr std::uint8_t kDeflateFinalEmptyBlock[2] = {0x03, 0x00};

// Adler-32 of A followed by B, from the checksums of each and B's length.
std::uint32_t adler32Combine(std::uint32_t adlerA, std::uint32_t adlerB, std::uint64_t lengthB);

}  // namespace pelomar::converter
