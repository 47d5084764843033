// Metadata carried from the JPEG into the PNG, checked through libpng; damaged metadata is
// dropped with a warning while the pixels still come out.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include "converter/converter.h"
#include "fixtures.h"
#include "locked_down.h"

using namespace fixtures;

namespace {

// png is set only when the conversion succeeded and libpng accepted its output.
struct Converted {
    pelomar::converter::Result result;
    std::optional<Png> png;
};

// Encodes the recipe, converts it in memory on a locked-down thread and reads the PNG back.
Converted convert(const JpegRecipe& recipe) {
    Bytes out;
    Converted c;
    c.result = convertLockedDown(encodeJpeg(recipe), out);
    if (c.result.ok()) c.png = readPng(out);
    return c;
}

// A default recipe in which each payload becomes its own marker of the given code, in order.
JpegRecipe withMarkers(std::vector<Bytes> payloads, int marker,
                       JpegColour colour = JpegColour::YCbCr) {
    JpegRecipe s;
    s.colour = colour;
    for (auto& p : payloads) s.markers.push_back({marker, std::move(p)});
    return s;
}

// Matches a substring, so tests pin only the key phrase of a warning.
bool anyWarningContains(const pelomar::converter::Result& r, const std::string& text) {
    for (const auto& w : r.warnings)
        if (w.find(text) != std::string::npos) return true;
    return false;
}

// The size check makes sure each of three segments carries part of the profile. Both splits must
// come back byte for byte with no warning.
TEST(IccProfile, RgbProfileSpreadOverSegmentsArrivesWhole) {
    Bytes profile = srgbProfile();
    ASSERT_GT(profile.size(), 300u);
    for (int segments : {1, 3}) {
        auto c = convert(withMarkers(iccSegments(profile, segments), JPEG_APP0 + 2));
        ASSERT_TRUE(c.result.ok()) << c.result.reason;
        ASSERT_TRUE(c.png);
        ASSERT_TRUE(c.png->icc) << "no iCCP with " << segments << " segments";
        EXPECT_TRUE(*c.png->icc == profile);
        EXPECT_TRUE(c.result.warnings.empty());
    }
}

// After the swap the segments are written as 3, 2, 1, so only the sequence numbers at byte 12 can
// put them back in order.
TEST(IccProfile, SegmentsInAnyOrderAreJoinedBySequenceNumber) {
    Bytes profile = srgbProfile();
    auto segments = iccSegments(profile, 3);
    std::swap(segments[0], segments[2]);
    auto c = convert(withMarkers(segments, JPEG_APP0 + 2));
    ASSERT_TRUE(c.png && c.png->icc);
    EXPECT_TRUE(*c.png->icc == profile);
}

TEST(IccProfile, GrayProfileGoesWithGrayImage) {
    Bytes profile = grayProfile();
    auto c = convert(withMarkers(iccSegments(profile, 1), JPEG_APP0 + 2, JpegColour::Gray));
    ASSERT_TRUE(c.png && c.png->icc);
    EXPECT_TRUE(*c.png->icc == profile);
}

struct BadIcc {
    std::string name;
    std::vector<Bytes> segments;
    JpegColour colour = JpegColour::YCbCr;
};

// Each case breaks one rule of the segment set or of the profile. A segment is the 12-byte
// signature, the sequence number at byte 12, the count at byte 13, then profile bytes.
std::vector<BadIcc> badIccCases() {
    Bytes profile = srgbProfile();
    auto three = iccSegments(profile, 3);
    std::vector<BadIcc> cases;
    // Segment 2 of 3 is absent.
    cases.push_back({"MissingSegment", {three[0], three[2]}});
    auto duplicated = three;
    // Two segments are numbered 1 and none is numbered 2.
    duplicated[1] = three[0];
    cases.push_back({"RepeatedSegment", duplicated});
    auto disagreeing = three;
    // The middle segment claims 4 in all while the others claim 3.
    disagreeing[1][13] = 4;
    cases.push_back({"CountsDisagree", disagreeing});
    auto zeroSeq = three;
    zeroSeq[0][12] = 0;
    cases.push_back({"SequenceZero", zeroSeq});
    // An ICC profile begins with its own size as a big-endian 32-bit number.
    Bytes longer = profile;
    longer[0] = 0x7F;  // the size field claims far more than there is
    cases.push_back({"SizeFieldTooLarge", iccSegments(longer, 2)});
    Bytes garbage(400, 0x5A);
    // The size field reads 0x00000190 = 400, matching the real length, so only the content is
    // wrong.
    garbage[0] = 0, garbage[1] = 0, garbage[2] = 1, garbage[3] = 0x90;
    cases.push_back({"NotAProfile", iccSegments(garbage, 1)});
    cases.push_back({"RgbProfileOnGrayImage", iccSegments(profile, 1), JpegColour::Gray});
    return cases;
}

class MalformedIcc : public testing::TestWithParam<BadIcc> {};

// The conversion must still succeed, with the profile dropped and the pixels equal to libjpeg's
// own decode.
TEST_P(MalformedIcc, IsDroppedWithAWarningAndThePixelsStillCome) {
    const BadIcc& bad = GetParam();
    JpegRecipe s = withMarkers(bad.segments, JPEG_APP0 + 2, bad.colour);
    Bytes jpeg = encodeJpeg(s);
    Bytes out;
    auto result = convertLockedDown(jpeg, out);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(anyWarningContains(result, "ICC profile is left out"));
    auto png = readPng(out);
    ASSERT_TRUE(png);
    EXPECT_FALSE(png->icc);
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedIcc, testing::ValuesIn(badIccCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Orientation 6 with a resolution, in both byte orders.
TEST(Exif, IsCarriedWithOrientationResetToOne) {
    for (bool bigEndian : {false, true}) {
        Bytes segment = exifSegment(6, bigEndian, 300, 150);
        auto c = convert(withMarkers({segment}, JPEG_APP0 + 1));
        ASSERT_TRUE(c.png && c.png->exif);
        // The PNG eXIf chunk holds the TIFF structure without the Exif\0\0 signature, so the
        // expectation starts 6 bytes in. Orientation 1 as a SHORT is 00 01 big-endian and 01 00
        // little-endian.
        Bytes expected(segment.begin() + 6, segment.end());
        // The orientation value is the first entry's value field: header 8, count 2,
        // tag/type/count 8.
        expected[18] = bigEndian ? 0 : 1;
        expected[19] = bigEndian ? 1 : 0;
        EXPECT_TRUE(*c.png->exif == expected);
        // Shows the source said something other than 1, so the reset is observable.
        EXPECT_NE(*c.png->exif, Bytes(segment.begin() + 6, segment.end()));
    }
}

TEST(Exif, ResolutionBecomesPhysSwappedWhenTheImageTurns) {
    // 300 x 150 dpi is 11811 x 5906 pixels per metre.
    auto plain = convert(withMarkers({exifSegment(1, false, 300, 150)}, JPEG_APP0 + 1));
    ASSERT_TRUE(plain.png && plain.png->phys);
    EXPECT_EQ(plain.png->phys->first, 11811u);
    EXPECT_EQ(plain.png->phys->second, 5906u);
    // pHYs unit 1 is per metre.
    EXPECT_EQ(plain.png->physUnit, 1);

    // Orientation 8 is a quarter turn, so the PNG's x takes the JPEG's y density; this case also
    // covers big-endian EXIF.
    auto turned = convert(withMarkers({exifSegment(8, true, 300, 150)}, JPEG_APP0 + 1));
    ASSERT_TRUE(turned.png && turned.png->phys);
    EXPECT_EQ(turned.png->phys->first, 5906u);
    EXPECT_EQ(turned.png->phys->second, 11811u);
}

struct BadExif {
    std::string name;
    Bytes segment;
};

std::vector<BadExif> badExifCases() {
    std::vector<BadExif> cases;
    Bytes s = exifSegment(6, false, 72, 72);
    // IFD0's entry count is at TIFF offset 8 (segment offset 14).
    Bytes countTooBig = s;
    // 255 little-endian entries of 12 bytes need 3060 bytes, far past the segment's 84.
    countTooBig[14] = 0xFF;
    countTooBig[15] = 0x00;
    cases.push_back({"EntryCountRunsPastTheEnd", countTooBig});
    Bytes valueOutside = s;
    // XResolution is the second entry; its value offset sits at TIFF 8 + 2 + 12 + 8.
    valueOutside[6 + 30] = 0xF0;
    valueOutside[6 + 31] = 0xFF;
    cases.push_back({"ValueOffsetOutside", valueOutside});
    Bytes ifdOutside = s;
    // IFD0's offset is TIFF bytes 4 to 7, little-endian here, so 00 10 makes it 4096.
    ifdOutside[6 + 4] = 0x00;
    ifdOutside[6 + 5] = 0x10;
    cases.push_back({"FirstDirectoryOutside", ifdOutside});
    // 24 bytes end inside the first entry, before its value field at TIFF offset 18.
    Bytes cut(s.begin(), s.begin() + 24);
    cases.push_back({"CutShort", cut});
    Bytes badHeader = s;
    // 'X' replaces the first 'I' of the byte-order mark.
    badHeader[6] = 'X';
    cases.push_back({"NoByteOrderMark", badHeader});
    return cases;
}

class MalformedExif : public testing::TestWithParam<BadExif> {};

TEST_P(MalformedExif, IsDroppedAndItsOrientationIgnored) {
    JpegRecipe s = withMarkers({GetParam().segment}, JPEG_APP0 + 1);
    Bytes jpeg = encodeJpeg(s);
    Bytes out;
    auto result = convertLockedDown(jpeg, out);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(anyWarningContains(result, "EXIF data is left out"));
    auto png = readPng(out);
    ASSERT_TRUE(png);
    EXPECT_FALSE(png->exif);
    // Orientation 6 would have turned the image, so matching the unrotated referee shows the
    // orientation was ignored.
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels) << "the image was turned";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedExif, testing::ValuesIn(badExifCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// 300 per inch is 300 / 0.0254 = 11811 per metre, rounded; 100 and 50 per cm are 10000 and 5000
// per metre. Unit 0 with a 1:1 ratio must give no pHYs at all.
TEST(Density, JfifDensityBecomesPhys) {
    JpegRecipe s;
    s.densityUnit = 1;
    s.xDensity = 300;
    s.yDensity = 300;
    auto inch = convert(s);
    ASSERT_TRUE(inch.png && inch.png->phys);
    EXPECT_EQ(*inch.png->phys, std::make_pair(11811u, 11811u));
    EXPECT_EQ(inch.png->physUnit, 1);

    s.densityUnit = 2;
    s.xDensity = 100;
    s.yDensity = 50;
    auto cm = convert(s);
    ASSERT_TRUE(cm.png && cm.png->phys);
    EXPECT_EQ(*cm.png->phys, std::make_pair(10000u, 5000u));

    s.densityUnit = 0;
    s.xDensity = s.yDensity = 1;
    auto square = convert(s);
    ASSERT_TRUE(square.png);
    EXPECT_FALSE(square.png->phys) << "a square pixel of unknown size says nothing";
}

// Two COM markers become two text entries keyed Comment, in marker order, with the UTF-8 one kept
// byte for byte.
TEST(Comment, BecomesTextChunk) {
    std::string ascii = "Taken at the harbour";
    std::string utf8 = "Caf\xC3\xA9 au lait";
    auto c = convert(withMarkers(
        {Bytes(ascii.begin(), ascii.end()), Bytes(utf8.begin(), utf8.end())}, JPEG_COM));
    ASSERT_TRUE(c.png);
    ASSERT_EQ(c.png->texts.size(), 2u);
    EXPECT_EQ(c.png->texts[0], std::make_pair(std::string("Comment"), ascii));
    EXPECT_EQ(c.png->texts[1], std::make_pair(std::string("Comment"), utf8));
}

// A CMYK profile whose cyan ink prints red, so the result shows whether the profile was used.
Bytes oddCmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    // Lab values for the 16 corners of a CMYK grid with 2 points per axis, filled with k varying
    // fastest and c slowest, the order the CLUT stage reads.
    std::vector<cmsUInt16Number> table;
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 2; ++m)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 2; ++k) {
                    double rgb[3] = {(1.0 - m) * (1.0 - k), (1.0 - c) * (1.0 - y) * (1.0 - k),
                                     (1.0 - y) * (1.0 - k)};
                    // Pure cyan is the only corner overridden, here to red.
                    if (c && !m && !y && !k) rgb[0] = 1, rgb[1] = 0, rgb[2] = 0;
                    cmsCIELab value;
                    cmsDoTransform(toLab, rgb, &value, 1);
                    cmsUInt16Number encoded[3];
                    // Converts to the 16-bit Lab encoding that the 16-bit CLUT stage takes.
                    cmsFloat2LabEncoded(encoded, &value);
                    table.insert(table.end(), encoded, encoded + 3);
                }
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    // An output-class CMYK profile whose AToB0 pipeline maps CMYK to Lab through the table.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // A v4 lutAtoBType needs curves around the table; identity ones will do.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // 2 grid points per axis, 4 inputs and 3 outputs: the 16 corners filled above.
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table.data()));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    return saveProfile(profile);
}

// Full cyan must come out red, showing the colours went through the embedded profile. Both
// Adobe-inverted and plain storage are tried; quality 100 and 1 x 1 sampling keep the flat patch
// near its value.
TEST(CmykProfile, ColoursGoThroughTheEmbeddedProfile) {
    Bytes profile = oddCmykProfile();
    ASSERT_GT(profile.size(), 128u);
    for (bool adobe : {true, false}) {
        JpegRecipe s;
        s.width = s.height = 16;
        s.hSample = s.vSample = 1;
        s.colour = JpegColour::Cmyk;
        s.quality = 100;
        s.adobeMarker = adobe;
        s.pixels = flatCmyk(16, 16, 255, 0, 0, 0, adobe);
        for (auto& seg : iccSegments(profile, 2)) s.markers.push_back({JPEG_APP0 + 2, seg});
        auto c = convert(s);
        ASSERT_TRUE(c.result.ok()) << c.result.reason;
        ASSERT_TRUE(c.png);
        EXPECT_TRUE(c.result.warnings.empty()) << c.result.warnings[0];
        EXPECT_FALSE(c.png->icc) << "a CMYK profile does not describe the RGB result";
        // The centre pixel (8, 8) of a 16-wide RGB image starts at (8 * 16 + 8) * 3 = 408.
        const std::uint8_t* p = c.png->image.pixels.data() + (8 * 16 + 8) * 3;
        EXPECT_GT(p[0], 235) << "adobe " << adobe;
        EXPECT_LT(p[1], 30);
        EXPECT_LT(p[2], 30);
    }
}

// Carries all three kinds of metadata together and checks the file with pngcheck in quiet mode,
// where exit status 0 means no error was found. The path is single-quoted for the shell.
TEST(AllTogether, PngPassesPngcheck) {
    JpegRecipe s;
    s.width = 40;
    s.height = 24;
    for (auto& seg : iccSegments(srgbProfile(), 2)) s.markers.push_back({JPEG_APP0 + 2, seg});
    s.markers.push_back({JPEG_APP0 + 1, exifSegment(3, false, 96, 96)});
    std::string comment = "hello";
    s.markers.push_back({JPEG_COM, Bytes(comment.begin(), comment.end())});
    Bytes out;
    ASSERT_TRUE(convertLockedDown(encodeJpeg(s), out).ok());
    TempDir dir;
    writeFile(dir / "all.png", out);
    std::string command = "pngcheck -q '" + (dir / "all.png").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
