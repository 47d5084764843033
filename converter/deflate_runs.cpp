#include "converter/deflate_runs.h"

#include "converter/row_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace pelomar::converter {
namespace {

constexpr unsigned kLitLenSymbols = 286;
constexpr unsigned kDistSymbols = 30;
constexpr unsigned kCodeLengthSymbols = 19;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinMatch = 3;
// A bigger block adapts its codes less well.
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 19;
// The codes of a block come from kSamplePiece bytes of every kSampleStride (a quarter of that
// at the fast level).
constexpr std::size_t kSampleStride = std::size_t{16} << 10;
constexpr std::size_t kSamplePiece = std::size_t{1} << 10;
constexpr unsigned kMaxLiteralBits = 14;

struct LengthCode {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint16_t extraValue;
};

constexpr std::array<LengthCode, kMaxMatch + 1> makeLengthCodes() {
    constexpr std::uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, kMaxMatch + 1> codes{};
    for (unsigned code = 0; code < 29; ++code) {
        unsigned span = code == 28 ? 1 : (1u << extra[code]);
        for (unsigned k = 0; k < span; ++k) {
            unsigned length = base[code] + k;
            if (length <= kMaxMatch) {
                codes[length] = {static_cast<std::uint16_t>(257 + code), extra[code],
                                 static_cast<std::uint16_t>(k)};
            }
        }
    }
    return codes;
}

constexpr auto kLengthCodes = makeLengthCodes();

// Length-limited Huffman code lengths. Builds the optimal tree, then, when it is too deep,
// moves leaves up one level at a time until the Kraft sum fits again.
void buildCodeLengths(std::uint32_t* freq, unsigned count, unsigned maxBits,
                      std::uint8_t* lengths) {
    std::fill(lengths, lengths + count, 0);
    // A code of one symbol is legal but not every decoder likes it; give it a partner.
    unsigned used =
        static_cast<unsigned>(std::count_if(freq, freq + count, [](auto f) { return f; }));
    for (unsigned s = 0; used < 2 && s < count; ++s) {
        if (freq[s] == 0) {
            freq[s] = 1;
            ++used;
        }
    }

    struct Leaf {
        std::uint32_t freq;
        std::uint16_t symbol;
    };
    std::array<Leaf, kLitLenSymbols> leaves;
    unsigned m = 0;
    for (unsigned s = 0; s < count; ++s) {
        if (freq[s]) leaves[m++] = {freq[s], static_cast<std::uint16_t>(s)};
    }
    std::sort(leaves.begin(), leaves.begin() + m, [](const Leaf& a, const Leaf& b) {
        return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
    });

    // Two-queue construction: leaves in order of weight, internal nodes in order of creation.
    std::array<std::uint64_t, kLitLenSymbols> innerWeight;
    std::array<std::uint16_t, 2 * kLitLenSymbols> parent;
    unsigned nextLeaf = 0, nextInner = 0, created = 0;
    auto take = [&]() -> unsigned {
        if (nextLeaf < m &&
            (nextInner >= created || leaves[nextLeaf].freq <= innerWeight[nextInner]))
            return nextLeaf++;
        return m + nextInner++;
    };
    auto weight = [&](unsigned node) -> std::uint64_t {
        return node < m ? leaves[node].freq : innerWeight[node - m];
    };
    for (unsigned k = 0; k + 1 < m; ++k) {
        unsigned a = take(), b = take();
        innerWeight[k] = weight(a) + weight(b);
        parent[a] = parent[b] = static_cast<std::uint16_t>(m + k);
        ++created;
    }
    std::array<std::uint16_t, kLitLenSymbols> innerDepth;
    innerDepth[m - 2] = 0;
    for (int k = static_cast<int>(m) - 3; k >= 0; --k)
        innerDepth[k] = innerDepth[parent[m + k] - m] + 1;

    std::array<unsigned, 64> lengthCount{};
    for (unsigned leaf = 0; leaf < m; ++leaf) {
        unsigned depth = innerDepth[parent[leaf] - m] + 1u;
        ++lengthCount[std::min(depth, 63u)];
    }
    for (unsigned d = maxBits + 1; d < lengthCount.size(); ++d) {
        lengthCount[maxBits] += lengthCount[d];
        lengthCount[d] = 0;
    }
    std::uint64_t kraft = 0;
    for (unsigned d = 1; d <= maxBits; ++d) kraft += std::uint64_t{lengthCount[d]} << (maxBits - d);
    while (kraft > (std::uint64_t{1} << maxBits)) {
        --lengthCount[maxBits];
        for (unsigned d = maxBits - 1; d > 0; --d) {
            if (lengthCount[d]) {
                --lengthCount[d];
                lengthCount[d + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    // The rarest symbols take the longest codes.
    unsigned leaf = 0;
    for (unsigned d = maxBits; d >= 1; --d) {
        for (unsigned k = 0; k < lengthCount[d]; ++k)
            lengths[leaves[leaf++].symbol] = static_cast<std::uint8_t>(d);
    }
}

constexpr std::array<std::uint8_t, 256> makeReversedBytes() {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned v = 0; v < 256; ++v) {
        for (unsigned b = 0; b < 8; ++b)
            reversed[v] |= static_cast<std::uint8_t>(((v >> b) & 1) << (7 - b));
    }
    return reversed;
}

constexpr auto kReversedBytes = makeReversedBytes();

// Canonical codes, bit-reversed because deflate sends Huffman codes starting with their top bit
// while everything else goes out least significant bit first.
void buildCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes) {
    std::array<unsigned, 16> lengthCount{};
    for (unsigned s = 0; s < count; ++s) ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        next[bits] = code;
    }
    for (unsigned s = 0; s < count; ++s) {
        unsigned len = lengths[s];
        if (!len) {
            codes[s] = 0;
            continue;
        }
        const unsigned c = next[len]++;
        const unsigned reversed =
            (unsigned{kReversedBytes[c & 0xFF]} << 8) | kReversedBytes[c >> 8];
        codes[s] = static_cast<std::uint16_t>(reversed >> (16 - len));
    }
}

// Collects bits least significant first and stores eight bytes at a time, unaligned, without
// branching; the output therefore needs eight bytes of slack after its last byte.
class BitWriter {
  public:
    explicit BitWriter(std::uint8_t* out) : m_state{out, 0, 0} {}

    // count is at most 56.
    void put(std::uint64_t bits, unsigned count) {
        m_state.buffer |= bits << m_state.count;
        m_state.count += count;
        std::uint64_t le = m_state.buffer;
        if constexpr (std::endian::native == std::endian::big) le = __builtin_bswap64(le);
        std::memcpy(m_state.out, &le, 8);
        m_state.out += m_state.count >> 3;
        m_state.buffer >>= m_state.count & ~7u;
        m_state.count &= 7;
    }

    void alignToByte() {
        if (m_state.count) put(0, 8 - m_state.count);
    }

    void putByte(std::uint8_t byte) { put(byte, 8); }
    std::uint8_t* position() const { return m_state.out; }
    row_kernels::BitState& state() { return m_state; }

  private:
    row_kernels::BitState m_state;
};

// Code-length alphabet symbols for the header: 0..15 lengths, 16 repeat, 17/18 runs of zeros.
struct LengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

std::size_t encodeLengths(const std::uint8_t* seq, std::size_t n, LengthSymbol* out) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t len = seq[i];
        std::size_t run = 1;
        while (i + run < n && seq[i + run] == len) ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                std::size_t r = std::min<std::size_t>(run, 138);
                out[count++] = {18, static_cast<std::uint8_t>(r - 11)};
                run -= r;
            }
            if (run >= 3) {
                out[count++] = {17, static_cast<std::uint8_t>(run - 3)};
                run = 0;
            }
            while (run--) out[count++] = {0, 0};
        } else {
            out[count++] = {len, 0};
            --run;
            while (run >= 3) {
                std::size_t r = std::min<std::size_t>(run, 6);
                out[count++] = {16, static_cast<std::uint8_t>(r - 3)};
                run -= r;
            }
            while (run--) out[count++] = {len, 0};
        }
    }
    return count;
}

// The Huffman codes of one block: literals and lengths, and distances.
struct BlockCodes {
    std::array<std::uint8_t, kLitLenSymbols> litLen;
    std::array<std::uint8_t, kDistSymbols> distLen;
    std::array<std::uint16_t, kLitLenSymbols> litCode;
    std::array<std::uint16_t, kDistSymbols> distCode;
};

// Codes from token counts of a sample of the block. Every symbol gets a code, also those the
// sample missed, so whatever the rest of the block holds can be written; literal and length
// codes are at most 14 bits long, so that four literals fit one store.
BlockCodes blockCodes(const std::uint32_t* freq) {
    std::array<std::uint32_t, kLitLenSymbols> litFreq{};
    std::array<std::uint32_t, kDistSymbols> distFreq{};
    for (unsigned s = 0; s < kLitLenSymbols; ++s) litFreq[s] = s < 256 ? 2 * freq[s] + 1 : 1;
    for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
        std::uint32_t runs = freq[row_kernels::kByteRuns + length];
        litFreq[kLengthCodes[length].symbol] += 2 * runs;
        distFreq[0] += runs;
    }
    distFreq[0] += 1;
    BlockCodes codes;
    buildCodeLengths(litFreq.data(), kLitLenSymbols, kMaxLiteralBits, codes.litLen.data());
    buildCodeLengths(distFreq.data(), kDistSymbols, 15, codes.distLen.data());
    buildCodes(codes.litLen.data(), kLitLenSymbols, codes.litCode.data());
    buildCodes(codes.distLen.data(), kDistSymbols, codes.distCode.data());
    return codes;
}

// The block's header: its kind and its code lengths, themselves Huffman coded.
void writeBlockHeader(const BlockCodes& codes, BitWriter& bits) {
    unsigned hlit = kLitLenSymbols;
    while (hlit > 257 && codes.litLen[hlit - 1] == 0) --hlit;
    unsigned hdist = kDistSymbols;
    while (hdist > 1 && codes.distLen[hdist - 1] == 0) --hdist;

    std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> seq;
    std::copy_n(codes.litLen.begin(), hlit, seq.begin());
    std::copy_n(codes.distLen.begin(), hdist, seq.begin() + hlit);
    std::array<LengthSymbol, kLitLenSymbols + kDistSymbols> lengthSymbols;
    std::size_t symbolCount = encodeLengths(seq.data(), hlit + hdist, lengthSymbols.data());

    std::array<std::uint32_t, kCodeLengthSymbols> clFreq{};
    for (std::size_t k = 0; k < symbolCount; ++k) ++clFreq[lengthSymbols[k].symbol];
    std::array<std::uint8_t, kCodeLengthSymbols> clLen;
    std::array<std::uint16_t, kCodeLengthSymbols> clCode;
    buildCodeLengths(clFreq.data(), kCodeLengthSymbols, 7, clLen.data());
    buildCodes(clLen.data(), kCodeLengthSymbols, clCode.data());
    static constexpr std::uint8_t kOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned hclen = kCodeLengthSymbols;
    while (hclen > 4 && clLen[kOrder[hclen - 1]] == 0) --hclen;

    bits.put(0u | (2u << 1), 3);  // not final, dynamic Huffman
    bits.put(hlit - 257, 5);
    bits.put(hdist - 1, 5);
    bits.put(hclen - 4, 4);
    for (unsigned k = 0; k < hclen; ++k) bits.put(clLen[kOrder[k]], 3);
    static constexpr std::uint8_t kExtraBits[kCodeLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (std::size_t k = 0; k < symbolCount; ++k) {
        auto [symbol, extra] = lengthSymbols[k];
        bits.put(clCode[symbol] | (std::uint32_t{extra} << clLen[symbol]),
                 clLen[symbol] + kExtraBits[symbol]);
    }
}

// The kernels' table: every token's complete bit string.
void tokenCodes(const BlockCodes& codes, row_kernels::Codes& table) {
    const auto& [litLen, distLen, litCode, distCode] = codes;
    for (unsigned t = 0; t < 256; ++t)
        table.literal[t] = litCode[t] | (std::uint32_t{litLen[t]} << 16);
    for (unsigned length = 0; length <= kMaxMatch; ++length) {
        if (length < kMinMatch) {
            table.byteRun[length] = table.runLength[length] = table.runRest[length] = 0;
            continue;
        }
        const LengthCode& lc = kLengthCodes[length];
        const unsigned codeBits = litLen[lc.symbol];
        const unsigned restBits = lc.extraBits + distLen[0];
        const std::uint32_t rest = lc.extraValue | (std::uint32_t{distCode[0]} << lc.extraBits);
        table.runLength[length] = litCode[lc.symbol] | (codeBits << 16);
        table.runRest[length] = rest | (restBits << 16);
        table.byteRun[length] = litCode[lc.symbol] | (std::uint64_t{rest} << codeBits) |
                                (std::uint64_t{codeBits + restBits} << 56);
    }
}

}  // namespace

std::size_t deflateRunsBound(std::size_t size) {
    // Every byte a 15-bit literal, a header per block, the closing bytes and the bit writer's
    // last partial word.
    return size * 2 + (size / kMaxBlockBytes + 1) * 512 + 64;
}

std::size_t deflateRuns(std::span<const std::uint8_t> data, std::uint8_t* out, InstructionSet set,
                        bool fast) {
    const auto search = fast ? row_kernels::RunSearch::Fast : row_kernels::RunSearch::Default;
    const row_kernels::Kernels& kernels = row_kernels::kernels(set);
    BitWriter bits(out);
    std::vector<std::uint32_t> freq(row_kernels::kTokenKinds);
    auto table = std::make_unique<row_kernels::Codes>();
    for (std::size_t pos = 0; pos < data.size();) {
        const std::size_t end = std::min(data.size(), pos + kMaxBlockBytes);
        // The codes come from a sample: a piece of every stretch of the block.
        std::fill(freq.begin(), freq.end(), 0);
        const std::size_t piece = fast ? kSamplePiece / 4 : kSamplePiece;
        for (std::size_t at = pos; at < end; at += kSampleStride)
            kernels.count(data.data(), at, std::min(end, at + piece), search, freq.data());
        const BlockCodes codes = blockCodes(freq.data());
        writeBlockHeader(codes, bits);
        tokenCodes(codes, *table);
        kernels.encode(data.data(), pos, end, search, *table, bits.state());
        bits.put(codes.litCode[kEndOfBlock], codes.litLen[kEndOfBlock]);
        pos = end;
    }
    // An empty stored block brings the stream to a byte boundary (a "sync flush").
    bits.put(0, 3);
    bits.alignToByte();
    for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) bits.putByte(b);
    return static_cast<std::size_t>(bits.position() - out);
}

void deflateRuns(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                 InstructionSet set, bool fast) {
    std::size_t start = out.size();
    out.resize(start + deflateRunsBound(data.size()));
    out.resize(start + deflateRuns(data, out.data() + start, set, fast));
}

std::uint32_t adler32Combine(std::uint32_t adlerA, std::uint32_t adlerB, std::uint64_t lengthB) {
    // With A = 1 + sum of bytes and B = sum of the running A values, appending data of length n
    // adds (A_a - 1) to each of its n running values.
    constexpr std::uint64_t mod = 65521;
    std::uint64_t aA = adlerA & 0xFFFF, bA = adlerA >> 16;
    std::uint64_t aB = adlerB & 0xFFFF, bB = adlerB >> 16;
    std::uint64_t n = lengthB % mod;
    std::uint64_t a = (aA + aB + mod - 1) % mod;
    std::uint64_t b = (bA + bB + n * ((aA + mod - 1) % mod)) % mod;
    return static_cast<std::uint32_t>((b << 16) | a);
}

}  // namespace pelomar::converter
