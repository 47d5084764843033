/*
 * Builds the seed corpus from a list of JPEG kinds. kinds() names each variant by overriding only
 * the fields of Kind that differ from the default, a 24x16 YCbCr 4:2:0 baseline picture with JFIF
 * and Adobe markers. encode copies a Kind into a fixtures::JpegRecipe and encodes it.
 * makeSeedCorpus pairs each encoding with the PNG it should give: the size (swapped when turned),
 * the metadata chunk types in order, and whether a warning is expected. The small helpers wrap
 * fixtures' ICC, EXIF and comment payloads as (marker, bytes) pairs for Kind::markers.
 */
#include "tests/fuzz/seed_corpus.h"

#include <jpeglib.h>

#include <utility>

#include "fixtures.h"

namespace pelomar::fuzz {
namespace {

using fixtures::Bytes;
using Colour = fixtures::JpegColour;

// Designated initializers must name fields in declaration order, so the order of these fields
// governs how every add call below may be written.
struct Kind {
    std::string name;
    int width = 24;
    int height = 16;
    Colour colour = Colour::YCbCr;
    // Sampling of the luma component of a YCbCr picture; every other kind samples 1 x 1.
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
    // Extra segments as (marker code, payload) pairs, passed to the recipe in the order listed.
    std::vector<std::pair<int, Bytes>> markers = {};
    // PNG chunk types expected between IHDR and the first IDAT, in order. Empty means none.
    std::vector<std::string> chunks = {};
    // When set, makeSeedCorpus swaps width and height for the expected PNG.
    bool turned = false;
    bool expectWarning = false;
};

Bytes encode(const Kind& kind) {
    fixtures::JpegRecipe recipe;
    recipe.width = kind.width;
    recipe.height = kind.height;
    recipe.colour = kind.colour;
    // Sampling factors reach the recipe only for YCbCr. Gray, stored RGB, CMYK and YCCK are
    // encoded at 1x1 even though the Kind defaults say 2x2.
    recipe.hSample = kind.colour == Colour::YCbCr ? kind.hSample : 1;
    recipe.vSample = kind.colour == Colour::YCbCr ? kind.vSample : 1;
    recipe.progressive = kind.progressive;
    recipe.arithmetic = kind.arithmetic;
    recipe.optimiseCoding = kind.optimise;
    recipe.restartBlocks = kind.restartMcus;
    recipe.jfif = kind.jfif;
    recipe.densityUnit = kind.densityUnit;
    recipe.xDensity = kind.xDensity;
    recipe.yDensity = kind.yDensity;
    recipe.adobeMarker = kind.adobe;
    recipe.markers = kind.markers;
    return fixtures::encodeJpeg(recipe);
}

// The profile cut into `count` APP2 segments.
std::vector<std::pair<int, Bytes>> iccSegments(const Bytes& profile, int count) {
    std::vector<std::pair<int, Bytes>> segments;
    for (Bytes& segment : fixtures::iccSegments(profile, count))
        segments.emplace_back(JPEG_APP0 + 2, std::move(segment));
    return segments;
}

// An EXIF segment with IFD0 (orientation, 72 dpi resolution, a link to the EXIF IFD) and an
// EXIF IFD holding the version, in either byte order.
std::pair<int, Bytes> exifSegment(int orientation, bool bigEndian) {
    // An APP1 segment with 72 by 72 resolution. The final true adds the link to the EXIF IFD
    // described above.
    return {JPEG_APP0 + 1, fixtures::exifSegment(orientation, bigEndian, 72, 72, true)};
}

std::pair<int, Bytes> comment(const std::string& text) {
    // The payload is the string's bytes exactly, with no terminator added. Any NUL inside the
    // std::string is kept.
    return {JPEG_COM, Bytes(text.begin(), text.end())};
}

std::vector<Kind> kinds() {
    std::vector<Kind> list;
    auto add = [&list](Kind kind) { list.push_back(std::move(kind)); };

    add({.name = "baseline-444", .hSample = 1, .vSample = 1});
    add({.name = "baseline-422", .hSample = 2, .vSample = 1});
    // 17x13 fits no whole number of 16x16 MCUs (4:2:0), so the last row and column of blocks are
    // partly padding.
    add({.name = "baseline-420-odd-size", .width = 17, .height = 13});
    add({.name = "baseline-440", .width = 16, .height = 24, .hSample = 1, .vSample = 2});
    // A horizontal factor of 4 makes an MCU 32 pixels wide, which the 32x8 size fills exactly.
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
    // Both JFIF and Adobe markers are off, so nothing but the component count says the picture is
    // CMYK.
    add({.name = "cmyk-without-adobe-marker",
         .colour = Colour::Cmyk,
         .jfif = false,
         .adobe = false});
    add({.name = "ycck", .colour = Colour::Ycck});
    add({.name = "progressive-cmyk", .colour = Colour::Cmyk, .progressive = true});

    const Bytes rgb = fixtures::srgbProfile(), gray = fixtures::grayProfile();
    add({.name = "icc-rgb-three-segments", .markers = iccSegments(rgb, 3), .chunks = {"iCCP"}});
    add({.name = "icc-gray",
         .colour = Colour::Gray,
         .markers = iccSegments(gray, 1),
         .chunks = {"iCCP"}});
    // The profile does not fit the colour kind, so a warning is expected and no iCCP chunk
    // appears.
    add({.name = "icc-rgb-on-gray",
         .colour = Colour::Gray,
         .markers = iccSegments(rgb, 2),
         .expectWarning = true});
    add({.name = "icc-rgb-on-cmyk",
         .colour = Colour::Cmyk,
         .markers = iccSegments(rgb, 1),
         .expectWarning = true});

    // Odd orientations are written little-endian ("intel") and even ones big-endian ("motorola"),
    // so both byte orders are covered. Orientations 5 to 8 expect width and height swapped. JFIF
    // is off, so the only density in these files is the EXIF 72 dpi.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        add({.name = "exif-orientation-" + std::to_string(orientation) +
                     (orientation % 2 ? "-intel" : "-motorola"),
             .jfif = false,
             .markers = {exifSegment(orientation, orientation % 2 == 0)},
             .chunks = {"pHYs", "eXIf"},
             .turned = orientation >= 5});
    }

    // Unit 1 is per inch, 2 is per centimetre, and 0 gives only an aspect ratio. Each of the three
    // still expects a pHYs chunk.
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
    // The literal is split so that the hex escape ends before the next 'e', which would otherwise
    // be read as one more hex digit. Non-ASCII UTF-8 text expects iTXt, while ASCII and Latin-1
    // text expect tEXt.
    add({.name = "comment-utf8",
         .markers = {comment("Gr\xC3\xBC\xC3\x9F"
                             "e aus K\xC3\xB6ln")},
         .chunks = {"iTXt"}});
    add({.name = "comment-latin1", .markers = {comment("caf\xE9 cr\xE8me")}, .chunks = {"tEXt"}});
    // The length constructor keeps the trailing NUL, which a plain literal would drop.
    add({.name = "comment-nul-terminated",
         .markers = {comment(std::string("note\0", 5))},
         .chunks = {"tEXt"}});
    // An empty comment expects no chunk at all.
    add({.name = "comment-empty", .markers = {comment("")}});
    add({.name = "two-comments",
         .markers = {comment("one"), comment("two")},
         .chunks = {"tEXt", "tEXt"}});

    // Combines an ICC profile in two APP2 segments, EXIF orientation 6 in little-endian order, and
    // a comment. The 40x24 picture should become a 24x40 PNG with the four chunks in this order.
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

// Builds and encodes every kind again on each call. For example, exif-orientation-6 is 24x16 and
// turned, so it expects pngWidth 16 and pngHeight 24.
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
