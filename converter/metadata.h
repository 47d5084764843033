#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/jpeg_decoder.h"

namespace pelomar::converter {

// Physical pixel size, as PNG's pHYs chunk holds it.
struct Density {
    bool metres = false;  // false: only the aspect ratio is known
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

enum class IccSpace { None, Gray, Rgb, Cmyk, Other };

struct ExifInfo {
    // The TIFF structure of the APP1 segment (from its byte-order mark on), orientation set to 1.
    std::vector<std::uint8_t> tiff;
    int orientation = 1;
    std::optional<Density> density;
};

// Joins the ICC profile spread over APP2 segments. Returns nothing (with a warning) when the
// segments are missing, repeated or disagree, or when the joined bytes are not a profile.
std::optional<std::vector<std::uint8_t>> assembleIccProfile(const std::vector<SavedMarker>& markers,
                                                            std::vector<std::string>& warnings);
IccSpace iccSpace(std::span<const std::uint8_t> profile);

// Reads the first EXIF APP1 segment. Returns nothing when there is none; returns nothing with a
// warning when any directory or value in it points outside the segment.
std::optional<ExifInfo> readExif(const std::vector<SavedMarker>& markers,
                                 std::vector<std::string>& warnings);

// The JFIF header's density, if it says anything beyond a square pixel of unknown size.
std::optional<Density> jfifDensity(const jpeg_decompress_struct& info);

// The text of each COM segment, as long as it is text.
std::vector<std::string> comments(const std::vector<SavedMarker>& markers);

}  // namespace pelomar::converter
