// The record of a PNG's source, written as a private chunk of its own after the image data:
// read back here chunk by chunk from the file's bytes, with a CRC computed apart from the
// writer's.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "fixtures.h"
#include "locked_down.h"

using namespace fixtures;

namespace {

struct Chunk {
    std::string type;
    Bytes data;
    std::uint32_t crc = 0;
};

std::uint32_t bigEndian32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The chunks after the signature, in file order; stops at the first one that overruns the file.
std::vector<Chunk> chunks(const Bytes& png) {
    std::vector<Chunk> found;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = bigEndian32(png, at);
        if (length > png.size() - at - 12) break;
        Chunk chunk;
        chunk.type.assign(png.begin() + at + 4, png.begin() + at + 8);
        chunk.data.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
        chunk.crc = bigEndian32(png, at + 8 + length);
        found.push_back(std::move(chunk));
        at += 12 + length;
    }
    return found;
}

// CRC-32 of the PNG standard, bit by bit.
std::uint32_t crcOf(const Chunk& chunk) {
    std::uint32_t crc = 0xFFFFFFFFu;
    auto add = [&](std::uint8_t byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    };
    for (char c : chunk.type) add(static_cast<std::uint8_t>(c));
    for (std::uint8_t byte : chunk.data) add(byte);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<std::string> types(const std::vector<Chunk>& list) {
    std::vector<std::string> names;
    for (const Chunk& chunk : list) names.push_back(chunk.type);
    return names;
}

// A JPEG whose PNG has a metadata chunk of each kind the converter writes.
Bytes jpegWithMetadata() {
    JpegRecipe recipe;
    recipe.width = 40;
    recipe.height = 24;
    for (auto& segment : iccSegments(srgbProfile(), 2))
        recipe.markers.push_back({JPEG_APP0 + 2, segment});
    recipe.markers.push_back({JPEG_APP0 + 1, exifSegment(1, false, 96, 96)});
    const std::string comment = "a comment";
    recipe.markers.push_back({JPEG_COM, Bytes(comment.begin(), comment.end())});
    return encodeJpeg(recipe);
}

TEST(OriginRecord, IsOneChunkAfterTheImageDataAndSaysWhetherTheDataWasWhole) {
    const Bytes jpeg = jpegWithMetadata();
    pelomar::converter::Options options;
    pelomar::placement::SourceRecord origin;
    origin.path = std::string("/photos/a\nb\xff.jpg");
    origin.size = 1234;
    origin.modifiedSeconds = 1700000000;
    origin.modifiedNanoseconds = 42;
    options.origin = origin;
    Bytes png;
    ASSERT_TRUE(convertLockedDown(jpeg, png, options).ok());

    const std::vector<Chunk> list = chunks(png);
    std::vector<std::string> seen = types(list);
    ASSERT_GE(seen.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
              (std::vector<std::string>{"IHDR", "iCCP", "pHYs", "eXIf", "tEXt", "IDAT"}));
    EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
              (std::vector<std::string>{"pmSR", "IEND"}));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "pmSR"), 1);
    for (const Chunk& chunk : list) EXPECT_EQ(chunk.crc, crcOf(chunk)) << chunk.type;
    const Bytes& data = list[list.size() - 2].data;
    EXPECT_EQ(pelomar::placement::decodeRecord(data.data(), data.size()), origin);

    // Cut short, the same source's record says that the picture was completed with grey.
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
    Bytes cutPng;
    ASSERT_TRUE(convertLockedDown(cut, cutPng, options).ok());
    const std::vector<Chunk> cutList = chunks(cutPng);
    const Bytes& cutData = cutList[cutList.size() - 2].data;
    auto cutRecord = pelomar::placement::decodeRecord(cutData.data(), cutData.size());
    ASSERT_TRUE(cutRecord);
    EXPECT_FALSE(cutRecord->complete);

    TempDir dir;
    writeFile(dir / "recorded.png", png);
    const std::string check =
        "pngcheck -q '" + (dir / "recorded.png").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->image.pixels == refereeDecode(jpeg)->pixels);
}

TEST(OriginRecord, NoneWrittenWhenEmpty) {
    Bytes png;
    ASSERT_TRUE(convertLockedDown(jpegWithMetadata(), png).ok());
    const std::vector<std::string> seen = types(chunks(png));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "pmSR"), 0);
    EXPECT_EQ(seen.back(), "IEND");
}

}  // namespace
