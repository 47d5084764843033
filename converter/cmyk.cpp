/*
 * Turns 8-bit CMYK pixels into 8-bit RGB. The constructor tries to build an lcms2 transform from
 * the given profile to sRGB. When it succeeds, convert uses that transform; otherwise convert
 * falls back to multiplying the inks.
 */
#include "converter/cmyk.h"

#include <lcms2.h>

#include <algorithm>

namespace pelomar::converter {

CmykToRgb::CmykToRgb(std::span<const std::uint8_t> profile, bool inverted) : m_inverted(inverted) {
    // With no profile, or one lcms2 cannot read, m_transform stays unset and convert uses the
    // arithmetic path.
    if (profile.empty()) return;
    cmsHPROFILE input =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (!input) return;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // lcms2's "reversed" CMYK is the Adobe convention: 0 means full ink.
    m_transform = cmsCreateTransform(input, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                     TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    // The transform keeps what it needs, so both profiles can be closed once it exists, and also
    // when creating it failed.
    cmsCloseProfile(srgb);
    cmsCloseProfile(input);
}

CmykToRgb::~CmykToRgb() {
    if (m_transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
}

void CmykToRgb::convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const {
    if (m_transform) {
        // lcms2 takes a 32-bit pixel count.
        constexpr std::size_t kStep = std::size_t{1} << 30;
        for (std::size_t done = 0; done < pixels; done += kStep) {
            std::size_t n = std::min(kStep, pixels - done);
            cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), cmyk + 4 * done, rgb + 3 * done,
                           static_cast<cmsUInt32Number>(n));
        }
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = cmyk + 4 * i;
        // Amounts of "no ink", 255 meaning white paper.
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!m_inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Each channel is its no-ink amount times the black's no-ink amount over 255, rounded. For
        // example, c=255 and k=128 give (32640+127)/255 = 128.
        rgb[3 * i + 0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        rgb[3 * i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        rgb[3 * i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

}  // namespace pelomar::converter
