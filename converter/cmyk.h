#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelomar::converter {

// Turns decoded CMYK rows into sRGB: through the file's own CMYK profile when it has one,
// else with the usual naive formula, R = (1 - C)(1 - K) and so on.
class CmykToRgb {
  public:
    // inverted: the file stores 255 for no ink, as Adobe's applications write CMYK (the files
    // that carry an Adobe marker). profile may be empty.
    CmykToRgb(std::span<const std::uint8_t> profile, bool inverted);
    ~CmykToRgb();
    CmykToRgb(const CmykToRgb&) = delete;
    CmykToRgb& operator=(const CmykToRgb&) = delete;

    // False when a profile was given but lcms2 could not make a transform from it.
    bool usesProfile() const { return m_transform != nullptr; }
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;

  private:
    void* m_transform = nullptr;
    bool m_inverted;
};

}  // namespace pelomar::converter
