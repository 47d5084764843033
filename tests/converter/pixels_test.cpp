// Every kind of JPEG that libjpeg-turbo reads must come out as exactly the pixels that
// libjpeg-turbo itself decodes, at every level, with any number of threads and with the
// encoder's row loops of every instruction set the processor runs.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>

#include "converter/converter.h"
#include "fixtures.h"
#include "locked_down.h"

using namespace fixtures;
using pelomar::converter::InstructionSet;
using pelomar::converter::instructionSetName;
using pelomar::converter::Level;
using pelomar::converter::Options;

namespace {

// Checks that the converter's PNG holds exactly the pixels libjpeg-turbo decodes from generated
// JPEGs of many kinds, at every level, thread count and instruction set. kindCases supplies the
// JPEG kinds. pixelCases and the EveryInstructionSet grid cross those kinds with levels, threads
// and instruction sets, and each case is compared with refereeDecode of the same JPEG. Further
// tests check that Best never makes a larger file than Default, that EXIF orientation turns the
// pixels upright in either byte order, and that CMYK and YCCK inks become the sRGB colour the
// naive formula gives.
struct KindCase {
    std::string name;
    JpegRecipe recipe;
};

// Only the size and the sampling factors are set; every other field keeps JpegRecipe's default.
// The 2 and 2 defaults are what the case named Baseline420 uses.
JpegRecipe recipe(int w, int h, int hs = 2, int vs = 2) {
    JpegRecipe s;
    s.width = w;
    s.height = h;
    s.hSample = hs;
    s.vSample = vs;
    return s;
}

std::vector<KindCase> kindCases() {
    std::vector<KindCase> cases;
    auto add = [&](std::string name, JpegRecipe s) {
        cases.push_back({std::move(name), std::move(s)});
    };
    // add takes the recipe by value, so each case keeps a copy, and changing s afterwards leaves
    // earlier cases alone.
    add("Baseline420", recipe(48, 32));
    add("Sampling444", recipe(41, 23, 1, 1));
    add("Sampling422", recipe(41, 23, 2, 1));
    add("Sampling440", recipe(41, 23, 1, 2));
    add("Sampling411", recipe(41, 23, 4, 1));
    add("Sampling410", recipe(41, 23, 4, 2));
    add("OddSize", recipe(17, 13));
    add("OnePixel", recipe(1, 1));
    add("OneColumn", recipe(1, 37));
    add("OneRow", recipe(53, 1));
    JpegRecipe s = recipe(45, 29);
    s.progressive = true;
    add("Progressive", s);
    // s is reset with recipe() before each new kind, so a flag from the kind before does not carry
    // over.
    s = recipe(45, 29);
    s.arithmetic = true;
    add("Arithmetic", s);
    // s still has arithmetic set here, so this case is arithmetic and progressive together. The
    // Arithmetic case added just before keeps progressive false.
    s.progressive = true;
    add("ArithmeticProgressive", s);
    s = recipe(70, 50);
    s.restartBlocks = 3;
    add("RestartEvery3Blocks", s);
    s = recipe(70, 50);
    s.restartRows = 1;
    add("RestartEveryRow", s);
    s = recipe(33, 21);
    s.colour = JpegColour::Gray;
    add("Gray", s);
    // s keeps the Gray colour here, so this case is grey and progressive.
    s.progressive = true;
    add("GrayProgressive", s);
    s = recipe(33, 21, 1, 1);
    s.colour = JpegColour::StoredRgb;
    add("StoredAsRgb", s);
    s = recipe(40, 30);
    s.quality = 100;
    add("Quality100", s);
    // Several bands of rows, so that threads and the band seams are exercised.
    s = recipe(600, 400);
    add("ManyBands", s);
    // 3 columns by 40000 rows, one channel and no subsampling: a great many rows with almost no
    // data in each.
    s = recipe(3, 40000, 1, 1);
    s.colour = JpegColour::Gray;
    add("TallThinGray", s);
    return cases;
}

struct PixelCase {
    KindCase kind;
    Level level;
    unsigned threads;
};

// Each kind gives four cases: Fast, Default and Best on one thread, then Default on three threads.
// The 21 kinds therefore give 84 cases.
std::vector<PixelCase> pixelCases() {
    std::vector<PixelCase> cases;
    for (const KindCase& kind : kindCases()) {
        for (Level level : {Level::Fast, Level::Default, Level::Best})
            cases.push_back({kind, level, 1});
        cases.push_back({kind, Level::Default, 3});
    }
    return cases;
}

class PixelExactness : public testing::TestWithParam<PixelCase> {};

// refereeDecode is the reference. The PNG must be 8-bit, grey when the referee gives one channel
// and RGB otherwise, the same size, byte-identical in its pixels, and the conversion must raise no
// warnings.
TEST_P(PixelExactness, PngHoldsLibjpegsDecode) {
    const PixelCase& c = GetParam();
    Bytes jpeg = encodeJpeg(c.kind.recipe);
    auto expected = refereeDecode(jpeg);
    ASSERT_TRUE(expected);

    Bytes png;
    Options options;
    options.level = c.level;
    options.threads = c.threads;
    auto result = convertLockedDown(jpeg, png, options);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(result.warnings.empty());

    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitDepth, 8);
    // StoredAsRgb decodes to three channels, so it must come out as RGB, not grey.
    EXPECT_EQ(decoded->colourType,
              expected->channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(decoded->image.width, expected->width);
    EXPECT_EQ(decoded->image.height, expected->height);
    EXPECT_TRUE(decoded->image.pixels == expected->pixels)
        << "pixels differ from libjpeg-turbo's decode";
}

// This builds names such as "OddSize_<level>_3threads". Each name must be unique within the suite,
// so the kind names must stay distinct.
std::string pixelCaseName(const testing::TestParamInfo<PixelCase>& paramInfo) {
    return paramInfo.param.kind.name + "_" + pelomar::converter::levelName(paramInfo.param.level) +
           "_" + std::to_string(paramInfo.param.threads) + "threads";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PixelExactness, testing::ValuesIn(pixelCases()), pixelCaseName);

// Both conversions share every option except the level, so any size difference comes from the
// level alone.
TEST(Levels, BestIsNeverLargerThanDefault) {
    for (const KindCase& kind : kindCases()) {
        Bytes jpeg = encodeJpeg(kind.recipe);
        Options options;
        Bytes defaultPng, bestPng;
        ASSERT_TRUE(convertLockedDown(jpeg, defaultPng, options).ok()) << kind.name;
        options.level = Level::Best;
        ASSERT_TRUE(convertLockedDown(jpeg, bestPng, options).ok()) << kind.name;
        EXPECT_LE(bestPng.size(), defaultPng.size()) << kind.name;
    }
}

class EveryInstructionSet
    : public testing::TestWithParam<std::tuple<KindCase, Level, InstructionSet>> {};

// Forces the set's row loops, which must give libjpeg-turbo's pixels and the very file that the
// portable loops give.
TEST_P(EveryInstructionSet, WritesTheSameFileAsThePortableLoops) {
    const auto& [kind, level, set] = GetParam();
    // An instruction set the processor lacks is skipped, not failed, so the suite runs on any
    // machine.
    if (!pelomar::converter::instructionSetSupported(set))
        GTEST_SKIP() << "this processor does not run " << instructionSetName(set);
    Bytes jpeg = encodeJpeg(kind.recipe);
    auto expected = refereeDecode(jpeg);
    ASSERT_TRUE(expected);

    Options options;
    options.level = level;
    options.threads = 2;
    options.instructionSet = set;
    Bytes png;
    auto result = convertLockedDown(jpeg, png, options);
    ASSERT_TRUE(result.ok()) << result.reason;
    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->image.pixels == expected->pixels)
        << "pixels differ from libjpeg-turbo's decode";

    // Only the instruction set changes between the two runs, so byte-for-byte equality of the
    // whole file shows the set's row loops change nothing, compressed output included.
    options.instructionSet = InstructionSet::Portable;
    Bytes portablePng;
    ASSERT_TRUE(convertLockedDown(jpeg, portablePng, options).ok());
    EXPECT_TRUE(png == portablePng) << "the file differs from the portable loops' file";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryInstructionSet,
    testing::Combine(testing::ValuesIn(kindCases()), testing::Values(Level::Fast, Level::Default),
                     testing::ValuesIn(pelomar::converter::allInstructionSets().begin(),
                                       pelomar::converter::allInstructionSets().end())),
    [](const auto& paramInfo) {
        std::string set = instructionSetName(std::get<2>(paramInfo.param));
        // Dots are removed from the set's name because GoogleTest parameter names may hold only
        // letters, digits and underscores.
        std::erase(set, '.');
        return std::get<0>(paramInfo.param).name + "_" +
               pelomar::converter::levelName(std::get<1>(paramInfo.param)) + "_" + set;
    });

class Orientation : public testing::TestWithParam<int> {};

// For one orientation value, each EXIF byte order is tried at Default and Best. The expected image
// is upright() applied to the referee's decode of the stored pixels, and the PNG must still carry
// EXIF afterwards.
TEST_P(Orientation, PixelsComeOutUpright) {
    const int orientation = GetParam();
    for (bool bigEndian : {false, true}) {
        JpegRecipe s = recipe(37, 21);
        s.markers.push_back({JPEG_APP0 + 1, exifSegment(orientation, bigEndian)});
        Bytes jpeg = encodeJpeg(s);
        auto stored = refereeDecode(jpeg);
        ASSERT_TRUE(stored);
        Image expected = upright(*stored, orientation);

        for (Level level : {Level::Default, Level::Best}) {
            Bytes png;
            Options options;
            options.level = level;
            auto result = convertLockedDown(jpeg, png, options);
            ASSERT_TRUE(result.ok()) << result.reason;
            auto decoded = readPng(png);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->image.width, expected.width);
            EXPECT_EQ(decoded->image.height, expected.height);
            EXPECT_TRUE(decoded->image.pixels == expected.pixels)
                << "big-endian EXIF: " << bigEndian;
            ASSERT_TRUE(decoded->exif);
        }
    }
}

// Range is half-open, so this covers orientation values 1 to 8.
INSTANTIATE_TEST_SUITE_P(AllEight, Orientation, testing::Range(1, 9));

// These are the degenerate sizes, where a turn leaves a single row or column or a very long one.
// The expected width comes from upright(), so turns that swap the sides are checked too.
TEST(Orientation, TinyAndTallImagesTurn) {
    struct Row {
        int width, height, orientation;
    };
    for (Row row : std::vector<Row>{{1, 1, 6}, {1, 5, 8}, {5, 1, 5}, {3, 700, 7}, {700, 3, 6}}) {
        JpegRecipe s = recipe(row.width, row.height, 1, 1);
        s.markers.push_back({JPEG_APP0 + 1, exifSegment(row.orientation, false)});
        Bytes jpeg = encodeJpeg(s);
        Image expected = upright(*refereeDecode(jpeg), row.orientation);
        Bytes png;
        auto result = convertLockedDown(jpeg, png);
        ASSERT_TRUE(result.ok()) << result.reason;
        auto decoded = readPng(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image.width, expected.width);
        EXPECT_TRUE(decoded->image.pixels == expected.pixels) << row.width << "x" << row.height;
    }
}

TEST(Orientation, GrayAndCmykImagesTurnToo) {
    for (JpegColour colour : {JpegColour::Gray, JpegColour::Cmyk}) {
        JpegRecipe s = recipe(19, 11, 1, 1);
        s.colour = colour;
        s.markers.push_back({JPEG_APP0 + 1, exifSegment(6, false)});
        Bytes png;
        auto result = convertLockedDown(encodeJpeg(s), png);
        ASSERT_TRUE(result.ok()) << result.reason;
        auto decoded = readPng(png);
        ASSERT_TRUE(decoded);
        // Orientation 6 swaps the sides here: the 19×11 image must come out 11 wide and 19 tall.
        EXPECT_EQ(decoded->image.width, 11);
        EXPECT_EQ(decoded->image.height, 19);
    }
}

// CMYK: flat patches, whose JPEG round trip is exact enough to compare against the colour
// that the ink amounts mean.
struct CmykCase {
    std::string name;
    JpegColour colour;
    bool adobe;
    int c, m, y, k;
    int r, g, b;
};

// Keeps test listings short: the case's name says which colour it is.
void PrintTo(const CmykCase& cc, std::ostream* os) {
    *os << cc.name;
}

class CmykColours : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykColours, ComeOutAsTheirSrgbColour) {
    const CmykCase& cc = GetParam();
    // Quality 100 and a single flat colour keep the JPEG round trip close enough for the tolerance
    // of 3.
    JpegRecipe s = recipe(16, 16, 1, 1);
    s.colour = cc.colour;
    s.adobeMarker = cc.adobe;
    s.quality = 100;
    s.pixels = flatCmyk(16, 16, cc.c, cc.m, cc.y, cc.k, cc.adobe);
    Bytes png;
    auto result = convertLockedDown(encodeJpeg(s), png);
    ASSERT_TRUE(result.ok()) << result.reason;
    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->colourType, PNG_COLOR_TYPE_RGB);
    // This is the pixel at row 8, column 8, three bytes each: offset (8·16+8)·3 = 408. It lies
    // well inside the patch, away from its edges.
    const std::uint8_t* p = decoded->image.pixels.data() + (8 * 16 + 8) * 3;
    EXPECT_NEAR(p[0], cc.r, 3);
    EXPECT_NEAR(p[1], cc.g, 3);
    EXPECT_NEAR(p[2], cc.b, 3);
}

// Expected colours follow 255·(1−ink/255)·(1−k/255). Cyan 255 gives red 0, and half black k = 128
// gives 255·127/255 = 127 in each channel. Plain and Adobe cases with the same inks expect the
// same colour, so both conventions must be read alike.
INSTANTIATE_TEST_SUITE_P(
    Naive, CmykColours,
    testing::Values(CmykCase{"AdobeInvertedCyan", JpegColour::Cmyk, true, 255, 0, 0, 0, 0, 255,
                             255},
                    CmykCase{"PlainCyan", JpegColour::Cmyk, false, 255, 0, 0, 0, 0, 255, 255},
                    CmykCase{"AdobeHalfBlack", JpegColour::Cmyk, true, 0, 0, 0, 128, 127, 127, 127},
                    CmykCase{"PlainRedInks", JpegColour::Cmyk, false, 0, 255, 255, 0, 255, 0, 0},
                    CmykCase{"YcckMagenta", JpegColour::Ycck, true, 0, 255, 0, 0, 255, 0, 255},
                    CmykCase{"PaperWhite", JpegColour::Cmyk, true, 0, 0, 0, 0, 255, 255, 255}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// This compares every pixel of a textured CMYK image against the formula applied to the referee's
// four-channel decode. The 0.51 tolerance allows only rounding: stored 200 with K 100 gives
// 255·(200/255)·(100/255) ≈ 78.4, so the PNG must hold 78.
TEST(Cmyk, TexturedImageFollowsTheNaiveFormula) {
    JpegRecipe s = recipe(30, 20, 1, 1);
    s.colour = JpegColour::Cmyk;
    Bytes jpeg = encodeJpeg(s);
    auto stored = refereeDecode(jpeg);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->channels, 4);
    Bytes png;
    ASSERT_TRUE(convertLockedDown(jpeg, png).ok());
    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    // libjpeg writes an Adobe marker with CMYK, so the stored values count "no ink".
    for (std::size_t i = 0; i < std::size_t(30 * 20); ++i) {
        // Byte 4·i+3 is the K channel of the referee's pixel. The PNG's pixel i starts at 3·i.
        double k = stored->pixels[4 * i + 3] / 255.0;
        for (int ch = 0; ch < 3; ++ch) {
            double expected = 255.0 * (stored->pixels[4 * i + ch] / 255.0) * k;
            ASSERT_NEAR(decoded->image.pixels[3 * i + ch], expected, 0.51) << "pixel " << i;
        }
    }
}

}  // namespace
