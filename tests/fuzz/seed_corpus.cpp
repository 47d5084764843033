#include "tests/fuzz/seed_corpus.h"

#include <jpeglib.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pelomar::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Colour { YCbCr, Gray, StoredRgb, Cmyk, Ycck };

struct Kind {
    std::string name;
    int width = 24;
    int height = 16;
    Colour colour = Colour::YCbCr;
    int hSample = 2;
    int vSample = 2;
    bool progressive = false;
    bool arithmetic = false;
    bool optimise = false;
    int restartMcus = 0;
    bool jfif = true;
    int densityUnit = 0;
    int xDensity = 1;
    int yDensity = 1;
    bool adobe = true;
    std::vector<std::pair<int, Bytes>> markers = {};
    std::vector<std::string> chunks = {};
    bool turned = false;
    bool expectWarning = false;
};

Bytes encode(const Kind& kind) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);

    info.image_width = static_cast<JDIMENSION>(kind.width);
    info.image_height = static_cast<JDIMENSION>(kind.height);
    switch (kind.colour) {
        case Colour::Gray:
            info.input_components = 1, info.in_color_space = JCS_GRAYSCALE;
            break;
        case Colour::Cmyk:
        case Colour::Ycck:
            info.input_components = 4, info.in_color_space = JCS_CMYK;
            break;
        default:
            info.input_components = 3, info.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&info);
    if (kind.colour == Colour::StoredRgb) jpeg_set_colorspace(&info, JCS_RGB);
    if (kind.colour == Colour::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    if (kind.colour == Colour::YCbCr) {
        info.comp_info[0].h_samp_factor = kind.hSample;
        info.comp_info[0].v_samp_factor = kind.vSample;
    }
    jpeg_set_quality(&info, 85, TRUE);
    if (kind.progressive) jpeg_simple_progression(&info);
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    info.optimize_coding = kind.optimise ? TRUE : FALSE;
    info.restart_interval = static_cast<unsigned>(kind.restartMcus);
    // The colour space already decided whether a JFIF header fits; only ever take it away.
    if (!kind.jfif) info.write_JFIF_header = FALSE;
    info.density_unit = static_cast<UINT8>(kind.densityUnit);
    info.X_density = static_cast<UINT16>(kind.xDensity);
    info.Y_density = static_cast<UINT16>(kind.yDensity);
    info.write_Adobe_marker = kind.adobe ? info.write_Adobe_marker : FALSE;

    jpeg_start_compress(&info, TRUE);
    for (const auto& [marker, payload] : kind.markers)
        jpeg_write_marker(&info, marker, payload.data(), static_cast<unsigned>(payload.size()));
    // Smooth ramps with a few sharp edges, so every DCT band gets some energy.
    const int components = info.input_components;
    Bytes row(static_cast<std::size_t>(kind.width * components));
    for (int y = 0; y < kind.height; ++y) {
        for (int x = 0; x < kind.width; ++x) {
            for (int c = 0; c < components; ++c) {
                int value = x * 9 + y * 5 * (c + 1) + c * 60 + ((x / 4 + y / 3) % 2) * 90;
                row[static_cast<std::size_t>(x * components + c)] =
                    static_cast<std::uint8_t>(value & 255);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

Bytes savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bytes rgbProfile() {
    return savedProfile(cmsCreate_sRGBProfile());
}

Bytes grayProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    Bytes bytes = savedProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// The profile cut into `count` APP2 segments, each with its sequence number and the count.
std::vector<std::pair<int, Bytes>> iccSegments(const Bytes& profile, unsigned count) {
    std::vector<std::pair<int, Bytes>> segments;
    const std::size_t part = (profile.size() + count - 1) / count;
    for (unsigned k = 0; k < count; ++k) {
        static constexpr char kSignature[] = "ICC_PROFILE";
        Bytes segment(kSignature, kSignature + sizeof kSignature);
        segment.push_back(static_cast<std::uint8_t>(k + 1));
        segment.push_back(static_cast<std::uint8_t>(count));
        const std::size_t from = k * part, to = std::min(profile.size(), from + part);
        segment.insert(segment.end(), profile.begin() + static_cast<long>(from),
                       profile.begin() + static_cast<long>(to));
        segments.emplace_back(JPEG_APP0 + 2, std::move(segment));
    }
    return segments;
}

// An EXIF segment with IFD0 (orientation, 72 dpi resolution, a link to the EXIF IFD) and an
// EXIF IFD holding the version, in either byte order.
std::pair<int, Bytes> exifSegment(int orientation, bool bigEndian) {
    Bytes tiff;
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian)
            tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian)
            u16(v >> 16), u16(v & 0xFFFF);
        else
            u16(v & 0xFFFF), u16(v >> 16);
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value) {
        u16(tag), u16(type), u32(count);
        if (type == 3 && count == 1)
            u16(value), u16(0);  // a SHORT sits left-justified
        else
            u32(value);
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                      : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(42), u32(8);
    // IFD0 is 2 + 5 * 12 + 4 = 66 bytes, so its values start at 74.
    u16(5);
    entry(0x0112, 3, 1, static_cast<std::uint32_t>(orientation));
    entry(0x011A, 5, 1, 74);
    entry(0x011B, 5, 1, 82);
    entry(0x0128, 3, 1, 2);
    entry(0x8769, 4, 1, 90);
    u32(0);
    u32(72), u32(1), u32(72), u32(1);
    u16(1);
    u16(0x9000), u16(7), u32(4);
    tiff.insert(tiff.end(), {'0', '2', '3', '2'});
    u32(0);

    Bytes segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return {JPEG_APP0 + 1, std::move(segment)};
}

std::pair<int, Bytes> comment(const std::string& text) {
    return {JPEG_COM, Bytes(text.begin(), text.end())};
}

std::vector<Kind> kinds() {
    std::vector<Kind> list;
    auto add = [&list](Kind kind) { list.push_back(std::move(kind)); };

    add({.name = "baseline-444", .hSample = 1, .vSample = 1});
    add({.name = "baseline-422", .hSample = 2, .vSample = 1});
    add({.name = "baseline-420-odd-size", .width = 17, .height = 13});
    add({.name = "baseline-440", .width = 16, .height = 24, .hSample = 1, .vSample = 2});
    add({.name = "baseline-411", .width = 32, .height = 8, .hSample = 4, .vSample = 1});
    add({.name = "optimised-huffman", .optimise = true});
    add({.name = "progressive-420", .progressive = true});
    add({.name = "progressive-444", .hSample = 1, .vSample = 1, .progressive = true});
    add({.name = "gray", .width = 15, .height = 9, .colour = Colour::Gray});
    add({.name = "progressive-gray", .colour = Colour::Gray, .progressive = true});
    add({.name = "restart-baseline", .restartMcus = 1});
    add({.name = "restart-progressive", .progressive = true, .restartMcus = 2});
    add({.name = "arithmetic-baseline", .arithmetic = true});
    add({.name = "arithmetic-progressive",
         .progressive = true,
         .arithmetic = true,
         .restartMcus = 1});
    add({.name = "arithmetic-gray", .colour = Colour::Gray, .arithmetic = true});
    add({.name = "stored-rgb", .colour = Colour::StoredRgb});
    add({.name = "cmyk-adobe", .colour = Colour::Cmyk});
    add({.name = "cmyk-without-adobe-marker",
         .colour = Colour::Cmyk,
         .jfif = false,
         .adobe = false});
    add({.name = "ycck", .colour = Colour::Ycck});
    add({.name = "progressive-cmyk", .colour = Colour::Cmyk, .progressive = true});

    const Bytes rgb = rgbProfile(), gray = grayProfile();
    add({.name = "icc-rgb-three-segments", .markers = iccSegments(rgb, 3), .chunks = {"iCCP"}});
    add({.name = "icc-gray",
         .colour = Colour::Gray,
         .markers = iccSegments(gray, 1),
         .chunks = {"iCCP"}});
    add({.name = "icc-rgb-on-gray",
         .colour = Colour::Gray,
         .markers = iccSegments(rgb, 2),
         .expectWarning = true});
    add({.name = "icc-rgb-on-cmyk",
         .colour = Colour::Cmyk,
         .markers = iccSegments(rgb, 1),
         .expectWarning = true});

    for (int orientation = 1; orientation <= 8; ++orientation) {
        add({.name = "exif-orientation-" + std::to_string(orientation) +
                     (orientation % 2 ? "-intel" : "-motorola"),
             .jfif = false,
             .markers = {exifSegment(orientation, orientation % 2 == 0)},
             .chunks = {"pHYs", "eXIf"},
             .turned = orientation >= 5});
    }

    add({.name = "jfif-dots-per-inch",
         .densityUnit = 1,
         .xDensity = 300,
         .yDensity = 150,
         .chunks = {"pHYs"}});
    add({.name = "jfif-dots-per-cm",
         .densityUnit = 2,
         .xDensity = 118,
         .yDensity = 118,
         .chunks = {"pHYs"}});
    add({.name = "jfif-aspect-only",
         .densityUnit = 0,
         .xDensity = 2,
         .yDensity = 1,
         .chunks = {"pHYs"}});

    add({.name = "comment-ascii",
         .markers = {comment("made by the seed generator")},
         .chunks = {"tEXt"}});
    add({.name = "comment-utf8",
         .markers = {comment("Gr\xC3\xBC\xC3\x9F"
                             "e aus K\xC3\xB6ln")},
         .chunks = {"iTXt"}});
    add({.name = "comment-latin1", .markers = {comment("caf\xE9 cr\xE8me")}, .chunks = {"tEXt"}});
    add({.name = "comment-nul-terminated",
         .markers = {comment(std::string("note\0", 5))},
         .chunks = {"tEXt"}});
    add({.name = "comment-empty", .markers = {comment("")}});
    add({.name = "two-comments",
         .markers = {comment("one"), comment("two")},
         .chunks = {"tEXt", "tEXt"}});

    std::vector<std::pair<int, Bytes>> everything = iccSegments(rgb, 2);
    everything.push_back(exifSegment(6, false));
    everything.push_back(comment("everything at once"));
    add({.name = "everything-progressive-turned",
         .width = 40,
         .height = 24,
         .progressive = true,
         .jfif = false,
         .markers = std::move(everything),
         .chunks = {"iCCP", "pHYs", "eXIf", "tEXt"},
         .turned = true});
    return list;
}

}  // namespace

std::vector<SeedImage> makeSeedCorpus() {
    std::vector<SeedImage> seeds;
    for (const Kind& kind : kinds()) {
        SeedImage seed;
        seed.name = kind.name;
        seed.jpeg = encode(kind);
        seed.pngWidth = static_cast<std::uint32_t>(kind.turned ? kind.height : kind.width);
        seed.pngHeight = static_cast<std::uint32_t>(kind.turned ? kind.width : kind.height);
        seed.metadataChunks = kind.chunks;
        seed.expectWarning = kind.expectWarning;
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

}  // namespace pelomar::fuzz
