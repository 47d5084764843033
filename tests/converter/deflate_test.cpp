// The run-length deflate encoder must produce streams that any inflater reads back exactly,
// whatever the data: long runs, no runs, pixel-sized repeats, and blocks beyond one token buffer.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

#include "converter/deflate_runs.h"

using pelomar::converter::adler32Combine;
using pelomar::converter::deflateRuns;
using pelomar::converter::kDeflateFinalEmptyBlock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A zlib stream made of independently compressed pieces, as the PNG writer makes it.
Bytes zlibStream(const std::vector<Bytes>& pieces, unsigned pixelBytes) {
    Bytes out = {0x78, 0x01};
    std::uint32_t adler = 1;
    for (const Bytes& piece : pieces) {
        deflateRuns(piece, pixelBytes, out);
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
    unsigned pixelBytes;
};

std::vector<DataCase> dataCases() {
    return {
        {"OneByte", [] { return Bytes{42}; }, 3},
        {"Zeros", [] { return Bytes(300000, 0); }, 3},
        {"Random",
         [] {
             std::mt19937 rng(1);
             Bytes b(200000);
             for (auto& v : b) v = static_cast<std::uint8_t>(rng());
             return b;
         },
         3},
        {"PixelRepeats",
         [] {
             Bytes b;
             for (int k = 0; k < 100000; ++k) b.insert(b.end(), {1, 2, 3});
             return b;
         },
         3},
        {"RunsOfEveryLength",
         [] {
             Bytes b;
             for (int len = 1; len < 700; ++len)
                 b.insert(b.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>(len));
             return b;
         },
         1},
        {"SkewedLongerThanOneBlock",
         [] {
             std::mt19937 rng(2);
             std::geometric_distribution<int> g(0.3);
             Bytes b(1500000);
             for (auto& v : b) v = static_cast<std::uint8_t>(g(rng));
             return b;
         },
         3},
        {"TwoSymbolsOnly",
         [] {
             Bytes b;
             for (int k = 0; k < 5000; ++k) b.push_back(k % 2 ? 7 : 9);
             return b;
         },
         1},
    };
}

class DeflateRuns : public testing::TestWithParam<DataCase> {};

TEST_P(DeflateRuns, RoundTripsThroughLibdeflate) {
    Bytes data = GetParam().make();
    Bytes stream = zlibStream({data}, GetParam().pixelBytes);
    EXPECT_TRUE(inflate(stream, data.size() + 16) == data);
}

TEST_P(DeflateRuns, PiecesJoinIntoOneStream) {
    Bytes data = GetParam().make();
    std::size_t half = data.size() / 2;
    std::vector<Bytes> pieces = {Bytes(data.begin(), data.begin() + half),
                                 Bytes(data.begin() + half, data.end())};
    if (pieces[0].empty()) pieces.erase(pieces.begin());
    Bytes stream = zlibStream(pieces, GetParam().pixelBytes);
    EXPECT_TRUE(inflate(stream, data.size() + 16) == data);
}

INSTANTIATE_TEST_SUITE_P(Data, DeflateRuns, testing::ValuesIn(dataCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(DeflateRuns, ShrinksRunsAndRepeats) {
    Bytes out;
    deflateRuns(Bytes(300000, 0), 3, out);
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
