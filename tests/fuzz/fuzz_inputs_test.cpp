// Every kind of seed JPEG converts with its metadata, and every input the fuzzer ever crashed
// the converter with stays handled; each conversion runs locked down, as in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "converter/converter.h"
#include "tests/converter/locked_down.h"
#include "tests/fuzz/png_check.h"
#include "tests/fuzz/seed_corpus.h"

namespace {

using pelomar::fuzz::SeedImage;

std::string readableName(std::string name) {
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// One test instance per seed image, which holds both the JPEG bytes and the PNG that it should
// become.
class SeedCorpus : public testing::TestWithParam<SeedImage> {};

// The conversion runs under fixtures::convertLockedDown with one thread. Size, chunk list and
// warning are then compared with what the seed expects.
TEST_P(SeedCorpus, ConvertsToThePngItDescribes) {
    const SeedImage& seed = GetParam();
    std::vector<std::uint8_t> png;
    pelomar::converter::Options options;
    options.threads = 1;
    const pelomar::converter::Result result = fixtures::convertLockedDown(seed.jpeg, png, options);
    ASSERT_TRUE(result.ok()) << result.reason;
    // The presence of a warning must match expectWarning in both directions, so an unexpected
    // warning fails the test as surely as a missing one. The failure message shows the first
    // warning, or says there was none.
    EXPECT_EQ(!result.warnings.empty(), seed.expectWarning)
        << (result.warnings.empty() ? "no warning" : result.warnings.front());

    pelomar::fuzz::PngSummary summary;
    // checkPng returns an empty string when the PNG is sound. The metadata chunks are compared as
    // an ordered vector, so the order of chunks and any repeats (two tEXt chunks, say) must match
    // exactly.
    ASSERT_EQ(pelomar::fuzz::checkPng(png, summary), "");
    EXPECT_EQ(summary.width, seed.pngWidth);
    EXPECT_EQ(summary.height, seed.pngHeight);
    EXPECT_EQ(summary.metadataChunks, seed.metadataChunks);
    // The fuzzer's own check must accept every seed, or it would start by reporting a fault.
    EXPECT_EQ(fixtures::lockedDown({}, [&] { return pelomar::fuzz::checkConversion(seed.jpeg); }),
              "");
}

// A test's name is the seed's name with every character that is not a letter or digit turned into
// '_'. For example, "baseline-420-odd-size" becomes "baseline_420_odd_size".
INSTANTIATE_TEST_SUITE_P(EveryKind, SeedCorpus, testing::ValuesIn(pelomar::fuzz::makeSeedCorpus()),
                         [](const testing::TestParamInfo<SeedImage>& paramInfo) {
                             return readableName(paramInfo.param.name);
                         });

// Uses the error_code overload, so a missing or unreadable regressions folder gives an empty list
// instead of throwing. Files ending in .md are left out. The sort keeps the order and names of the
// tests the same from run to run.
std::vector<std::filesystem::path> regressionInputs() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PELOMAR_FUZZ_REGRESSIONS, error)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegression : public testing::TestWithParam<std::filesystem::path> {};

// The whole file is read as binary bytes, and the fuzzer's own check runs locked down with default
// settings. Either a clean success or a failure that gives a reason passes.
TEST_P(FuzzRegression, ConvertsOrFailsCleanly) {
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    EXPECT_EQ(fixtures::lockedDown({}, [&] { return pelomar::fuzz::checkConversion(bytes); }), "");
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzRegression, testing::ValuesIn(regressionInputs()),
                         [](const testing::TestParamInfo<std::filesystem::path>& paramInfo) {
                             return readableName(paramInfo.param.filename().string());
                         });
// With no kept inputs the suite gets no instances. Without this line gtest would report that as an
// error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
