// The encoder's row loops are built once per instruction set. Each build the processor runs
// must filter exactly as PNG defines the filters, on rows of every length around the vector
// widths and for pixels of one to four bytes, and must pick the same filter as the others; and
// it must count the tokens of a stretch of data as the plain rule finds them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "converter/instruction_set.h"
#include "converter/row_kernels.h"

using namespace pelomar::converter;

namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG's filters, byte by byte, as the format defines them.
Bytes referenceFilter(unsigned filter, const Bytes& cur, const Bytes& prev, unsigned bpp) {
    Bytes out(cur.size());
    for (std::size_t i = 0; i < cur.size(); ++i) {
        int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        const int predictions[5] = {0, a, b, (a + b) / 2, paeth};
        out[i] = static_cast<std::uint8_t>(cur[i] - predictions[filter]);
    }
    return out;
}

// Rows of several characters: noise (every Paeth case), a smooth gradient (the filters that
// predict win) and flat stretches with steps (ties and long repeats).
Bytes makeRow(std::size_t n, int kind, std::mt19937& rng) {
    Bytes row(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                row[i] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                row[i] = static_cast<std::uint8_t>(i / 3 + rng() % 3);
                break;
            default:
                row[i] = static_cast<std::uint8_t>((i / 50) * 40);
                break;
        }
    }
    return row;
}

const std::size_t kWidths[] = {1, 2, 5, 15, 16, 17, 31, 33, 63, 64, 65, 130, 259, 260, 700, 4099};

class RowKernels : public testing::TestWithParam<InstructionSet> {
  protected:
    void SetUp() override {
        if (!instructionSetSupported(GetParam()))
            GTEST_SKIP() << "this processor does not run " << instructionSetName(GetParam());
    }
    const row_kernels::Kernels& kernels() const { return row_kernels::kernels(GetParam()); }
};

TEST_P(RowKernels, AreTheSetsOwnBuild) {
    // A wider set that quietly fell back to the portable loops would pass every other test.
    for (InstructionSet other : allInstructionSets()) {
        if (other != GetParam() && instructionSetSupported(other)) {
            EXPECT_NE(&kernels(), &row_kernels::kernels(other)) << instructionSetName(other);
        }
    }
}

TEST_P(RowKernels, FilterAsPngDefinesIt) {
    std::mt19937 rng(7);
    for (unsigned bpp = 1; bpp <= 4; ++bpp) {
        for (std::size_t width : kWidths) {
            const std::size_t n = width * bpp;
            for (int kind = 0; kind < 3; ++kind) {
                const Bytes cur = makeRow(n, kind, rng), prev = makeRow(n, (kind + 1) % 3, rng);
                for (std::uint8_t filter = 0; filter < 5; ++filter) {
                    Bytes out(n);
                    kernels().filter(filter, cur.data(), prev.data(), n, bpp, out.data());
                    ASSERT_TRUE(out == referenceFilter(filter, cur, prev, bpp))
                        << "filter " << int(filter) << ", " << bpp << " bytes a pixel, " << n
                        << " bytes, row kind " << kind;
                }
            }
        }
    }
}

TEST_P(RowKernels, PickTheSameFilterAsThePortableBuild) {
    const row_kernels::Kernels& portable = row_kernels::kernels(InstructionSet::Portable);
    std::mt19937 rng(8);
    std::vector<int> picked(5);
    for (unsigned bpp = 1; bpp <= 4; ++bpp) {
        for (std::size_t width : kWidths) {
            const std::size_t n = width * bpp;
            for (int kind = 0; kind < 9; ++kind) {
                const Bytes cur = makeRow(n, kind % 3, rng), prev = makeRow(n, kind / 3, rng);
                Bytes out(n), expected(n);
                const std::uint8_t filter =
                    kernels().filterAdaptive(cur.data(), prev.data(), n, bpp, out.data());
                ASSERT_EQ(filter,
                          portable.filterAdaptive(cur.data(), prev.data(), n, bpp, expected.data()))
                    << bpp << " bytes a pixel, " << n << " bytes, row kinds " << kind;
                ASSERT_TRUE(out == referenceFilter(filter, cur, prev, bpp));
                ++picked[filter];
            }
        }
    }
    // The rows are varied enough that the choice is a real one.
    EXPECT_GE(std::count_if(picked.begin(), picked.end(), [](int n) { return n > 0; }), 3);
}

// The tokens of data[start, end), one at a time: a repeat of the byte before wherever at least
// minRun bytes equal the one before them, as long as they go but at most 258; literals
// elsewhere, the first byte of the data always one.
std::vector<std::uint32_t> referenceCounts(const Bytes& data, std::size_t start, std::size_t end,
                                           unsigned minRun) {
    std::vector<std::uint32_t> freq(row_kernels::kTokenKinds);
    std::size_t i = start;
    while (i < end) {
        std::size_t length = 0;
        while (i > 0 && i + length < end && length < row_kernels::kMaxRun &&
               data[i + length] == data[i + length - 1])
            ++length;
        if (length >= minRun) {
            ++freq[row_kernels::kByteRuns + length];
            i += length;
        } else {
            ++freq[data[i++]];
        }
    }
    return freq;
}

TEST_P(RowKernels, CountTheTokensOfTheirStretch) {
    // Noise with repeats of 1 to 600 bytes dropped in, so that they start before the stretch,
    // on its first and last bytes and between, cross the vector widths and pass 258; and data
    // that is one long repeat.
    std::mt19937 rng(9);
    Bytes noisy(6000);
    for (auto& byte : noisy) byte = static_cast<std::uint8_t>(rng() % 8);
    for (std::size_t at = 10, length = 1; at + length < noisy.size(); at += length + rng() % 90) {
        std::fill_n(noisy.begin() + static_cast<std::ptrdiff_t>(at), length, noisy[at - 1]);
        length = length * 3 / 2 + 1;
        if (length > 600) length = 1;
    }
    const Bytes flat(3000, 42);
    struct Stretch {
        std::size_t start, end;
    };
    const Stretch stretches[] = {{0, 6000},    {0, 1},       {0, 70},      {1, 2},      {333, 1357},
                                 {1024, 2048}, {4000, 4005}, {5990, 6000}, {2500, 2500}};
    for (const Bytes* data : {static_cast<const Bytes*>(&noisy), &flat}) {
        for (const auto [start, end] : stretches) {
            if (end > data->size()) continue;
            for (const auto search :
                 {row_kernels::RunSearch::Default, row_kernels::RunSearch::Fast}) {
                const unsigned minRun = search == row_kernels::RunSearch::Fast
                                            ? row_kernels::kMinRunFast
                                            : row_kernels::kMinRunDefault;
                std::vector<std::uint32_t> freq(row_kernels::kTokenKinds);
                kernels().count(data->data(), start, end, search, freq.data());
                ASSERT_TRUE(freq == referenceCounts(*data, start, end, minRun))
                    << (data == &flat ? "flat" : "noisy") << " data [" << start << ", " << end
                    << "), shortest repeat " << minRun;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RowKernels,
                         testing::ValuesIn(allInstructionSets().begin(),
                                           allInstructionSets().end()),
                         [](const auto& paramInfo) {
                             std::string name = instructionSetName(paramInfo.param);
                             std::erase(name, '.');
                             return name;
                         });

}  // namespace
