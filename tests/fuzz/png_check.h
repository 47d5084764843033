#pragma once
// The soundness check that the fuzzer and the regression tests apply to one conversion:
// whatever the bytes, the converter must return, and a PNG it calls good must be one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelomar::fuzz {

struct PngSummary {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = -1;
    // Chunk types between IHDR and the first IDAT, in file order.
    std::vector<std::string> metadataChunks;
};

// Reads a whole PNG: signature, every chunk's length and CRC, the order of the chunks, the
// eXIf orientation (which must say upright, since the pixels were turned), and the pixels
// through libpng. Returns what is wrong, or an empty string.
std::string checkPng(std::span<const std::uint8_t> png, PngSummary& summary);

// Size and component count from the JPEG's frame header, when libjpeg can read one.
struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
};
bool readJpegFrame(std::span<const std::uint8_t> jpeg, JpegFrame& frame);

// Converts the bytes and checks the outcome: a failure must carry a reason and no PNG, a
// success must produce a sound PNG of the frame's size (turned or not) and colour kind.
// Returns what is wrong, or an empty string.
std::string checkConversion(std::span<const std::uint8_t> jpeg);

}  // namespace pelomar::fuzz
