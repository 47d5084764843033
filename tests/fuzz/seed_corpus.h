#pragma once
// Tiny JPEGs of every kind the converter meets, made with libjpeg, for the fuzzer to start
// from and for tests that check what each kind turns into.

#include <cstdint>
#include <string>
#include <vector>

namespace pelomar::fuzz {

struct SeedImage {
    std::string name;
    std::vector<std::uint8_t> jpeg;
    // What the PNG must be: its size after any EXIF turn, and the chunks between IHDR and IDAT.
    std::uint32_t pngWidth = 0;
    std::uint32_t pngHeight = 0;
    std::vector<std::string> metadataChunks;
    // The converter should say that something was dropped (a profile that does not fit).
    bool expectWarning = false;
};

std::vector<SeedImage> makeSeedCorpus();

}  // namespace pelomar::fuzz
