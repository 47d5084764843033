// The run-length deflate encoder must produce streams that any inflater reads back exactly,
// whatever the data: long runs, no runs, pixel-sized repeats, short repeats at every offset of
// a vector, blocks beyond one, and with the row loops of every instruction set the processor
// runs, which must all write the same stream.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

#include "converter/deflate_runs.h"

using pelomar::converter::adler32Combine;
using pelomar::converter::allInstructionSets;
using pelomar::converter::deflateRuns;
using pelomar::converter::InstructionSet;
using pelomar::converter::instructionSetName;
using pelomar::converter::instructionSetSupported;
using pelomar::converter::kDeflateFinalEmptyBlock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A zlib stream made of independently compressed pieces, as the PNG writer makes it.
Bytes zlibStream(const std::vector<Bytes>& pieces, InstructionSet set) {
    Bytes out = {0x78, 0x01};
    std::uint32_t adler = 1;
    for (const Bytes& piece : pieces) {
        deflateRuns(piece, out, set);
        adler =
            adler32Combine(adler, libdeflate_adler32(1, piece.data(), piece.size()), piece.size());
    }
    out.insert(out.end(), std::begin(kDeflateFinalEmptyBlock), std::end(kDeflateFinalEmptyBlock));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

Bytes inflate(const Bytes& stream, std::size_t size) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(size);
    std::size_t actual = 0;
    auto rc = libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(),
                                         &actual);
    libdeflate_free_decompressor(d);
    if (rc != LIBDEFLATE_SUCCESS) return {};
    out.resize(actual);
    return out;
}

struct DataCase {
    std::string name;
    std::function<Bytes()> make;
};

std::vector<DataCase> dataCases() {
    return {
        {"OneByte", [] { return Bytes{42}; }},
        {"Zeros", [] { return Bytes(300000, 0); }},
        {"Random",
         [] {
             std::mt19937 rng(1);
             Bytes b(200000);
             for (auto& v : b) v = static_cast<std::uint8_t>(rng());
             return b;
         }},
        {"PixelRepeats",
         [] {
             Bytes b;
             for (int k = 0; k < 100000; ++k) b.insert(b.end(), {1, 2, 3});
             return b;
         }},
        {"RunsOfEveryLength",
         [] {
             Bytes b;
             for (int len = 1; len < 700; ++len)
                 b.insert(b.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>(len));
             return b;
         }},
        {"SkewedLongerThanOneBlock",
         [] {
             std::mt19937 rng(2);
             std::geometric_distribution<int> g(0.3);
             Bytes b(1500000);
             for (auto& v : b) v = static_cast<std::uint8_t>(g(rng));
             return b;
         }},
        {"ShortRepeatsAtEveryOffset",
         [] {
             // Repeats of the byte and of the pixel before (which stay literals), of 2 to 9
             // bytes, between random stretches of every length up to 70, so that they start
             // and end everywhere within and across the vectors the encoder looks through.
             std::mt19937 rng(4);
             Bytes b;
             for (int k = 0; b.size() < 300000; ++k) {
                 for (int n = k % 71; n > 0; --n) b.push_back(static_cast<std::uint8_t>(rng()));
                 if (b.size() < 3) continue;
                 const std::size_t distance = k % 2 ? 1 : 3;
                 for (int n = 2 + k % 8; n > 0; --n) b.push_back(b[b.size() - distance]);
             }
             return b;
         }},
        {"RepeatsOfEveryLengthAtEveryOffset",
         [] {
             // Repeats of 1 to 600 bytes, some right after one another, so that they end
             // inside a vector, on its last byte and beyond it, and pass 258 bytes.
             std::mt19937 rng(5);
             Bytes b;
             for (int length = 1; length <= 600; ++length) {
                 for (int n = (length * 7) % 71; n > 0; --n)
                     b.push_back(static_cast<std::uint8_t>(rng()));
                 b.insert(b.end(), static_cast<std::size_t>(length),
                          static_cast<std::uint8_t>(length % 3 ? rng() : 0));
             }
             return b;
         }},
        {"LongPixelRepeatsOfFourBytes",
         [] {
             Bytes b;
             for (int k = 0; k < 20000; ++k) {
                 const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(k / 97), 7, 7, 200};
                 b.insert(b.end(), pixel, pixel + 4);
             }
             return b;
         }},
        {"TwoSymbolsOnly",
         [] {
             Bytes b;
             for (int k = 0; k < 5000; ++k) b.push_back(k % 2 ? 7 : 9);
             return b;
         }},
    };
}

class DeflateRuns : public testing::TestWithParam<std::tuple<DataCase, InstructionSet>> {
  protected:
    void SetUp() override {
        if (!instructionSetSupported(set()))
            GTEST_SKIP() << "this processor does not run " << instructionSetName(set());
    }
    const DataCase& data() const { return std::get<0>(GetParam()); }
    InstructionSet set() const { return std::get<1>(GetParam()); }
};

TEST_P(DeflateRuns, RoundTripsThroughLibdeflate) {
    Bytes bytes = data().make();
    Bytes stream = zlibStream({bytes}, set());
    EXPECT_TRUE(inflate(stream, bytes.size() + 16) == bytes);
    // Every build finds the same repeats and uses the same codes.
    EXPECT_TRUE(stream == zlibStream({bytes}, InstructionSet::Portable))
        << "the stream differs from the portable build's";
}

TEST_P(DeflateRuns, PiecesJoinIntoOneStream) {
    Bytes bytes = data().make();
    std::size_t half = bytes.size() / 2;
    std::vector<Bytes> pieces = {Bytes(bytes.begin(), bytes.begin() + half),
                                 Bytes(bytes.begin() + half, bytes.end())};
    if (pieces[0].empty()) pieces.erase(pieces.begin());
    Bytes stream = zlibStream(pieces, set());
    EXPECT_TRUE(inflate(stream, bytes.size() + 16) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Data, DeflateRuns,
                         testing::Combine(testing::ValuesIn(dataCases()),
                                          testing::ValuesIn(allInstructionSets().begin(),
                                                            allInstructionSets().end())),
                         [](const auto& paramInfo) {
                             std::string set = instructionSetName(std::get<1>(paramInfo.param));
                             std::erase(set, '.');
                             return std::get<0>(paramInfo.param).name + "_" + set;
                         });

TEST(DeflateRuns, ShrinksRunsAndRepeats) {
    Bytes out;
    deflateRuns(Bytes(300000, 0), out);
    EXPECT_LT(out.size(), 2000u);
}

TEST(Adler32Combine, MatchesTheChecksumOfTheJoinedData) {
    std::mt19937 rng(3);
    for (std::size_t lengthB : {0u, 1u, 5552u, 65521u, 200000u}) {
        Bytes a(12345), b(lengthB);
        for (auto& v : a) v = static_cast<std::uint8_t>(rng());
        for (auto& v : b) v = static_cast<std::uint8_t>(rng() | 0x80);
        Bytes joined = a;
        joined.insert(joined.end(), b.begin(), b.end());
        std::uint32_t adlerB = b.empty() ? 1 : libdeflate_adler32(1, b.data(), b.size());
        EXPECT_EQ(adler32Combine(libdeflate_adler32(1, a.data(), a.size()), adlerB, b.size()),
                  libdeflate_adler32(1, joined.data(), joined.size()))
            << lengthB;
    }
}

}  // namespace
