#include "tests/fuzz/png_check.h"

#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "converter/converter.h"

namespace pelomar::fuzz {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The first orientation (tag 0x0112) in IFD0 of a TIFF structure that is not 1, read as TIFF
// readers do: a SHORT with at least one value, inline when it fits in four bytes. Every entry
// is looked at, since readers differ on which of several they honour. 0 when all say 1 or
// there is none.
int exifTurn(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return 0;
    const bool big = tiff[0] == 'M';
    auto u16 = [&](std::uint64_t at) -> std::uint32_t {
        return big ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at + 1] << 8 | tiff[at]);
    };
    auto u32 = [&](std::uint64_t at) -> std::uint32_t {
        return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    std::uint64_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return 0;
    std::uint32_t count = u16(ifd);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint64_t entry = ifd + 2 + std::uint64_t{k} * 12;
        if (entry + 12 > tiff.size()) return 0;
        if (u16(entry) != 0x0112 || u16(entry + 2) != 3 || u32(entry + 4) == 0) continue;
        std::uint64_t valueAt = u32(entry + 4) <= 2 ? entry + 8 : u32(entry + 8);
        if (valueAt + 2 > tiff.size()) continue;
        if (std::uint32_t value = u16(valueAt); value != 1) return static_cast<int>(value);
    }
    return 0;
}

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

// Kept apart from readJpegFrame so that no object with a destructor lives in the frame that
// longjmp leaves.
bool readFrameHeader(jpeg_decompress_struct& info, JpegErrors& errors,
                     std::span<const std::uint8_t> jpeg) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

std::string checkPng(std::span<const std::uint8_t> png, PngSummary& summary) {
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return "no PNG signature";
    std::size_t at = 8;
    bool sawHeader = false, sawData = false, sawEnd = false;
    while (at < png.size()) {
        if (sawEnd) return "bytes after IEND";
        if (png.size() - at < 12) return "chunk header cut off at byte " + std::to_string(at);
        const std::uint32_t length = bigEndian32(png.data() + at);
        if (length > png.size() - at - 12)
            return "chunk runs past the end at byte " + std::to_string(at);
        const std::string type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        const std::uint8_t* data = png.data() + at + 8;
        const std::uint32_t crc = libdeflate_crc32(0, png.data() + at + 4, length + 4);
        if (crc != bigEndian32(data + length)) return "bad CRC in " + type;
        if (!sawHeader && type != "IHDR") return "first chunk is " + type;
        if (type == "IHDR") {
            if (sawHeader || length != 13) return "bad IHDR";
            sawHeader = true;
            summary.width = bigEndian32(data);
            summary.height = bigEndian32(data + 4);
            summary.colourType = data[9];
        } else if (type == "IDAT") {
            sawData = true;
        } else if (type == "IEND") {
            sawEnd = true;
        } else {
            // Only IEND may follow the image data, which also keeps the IDAT chunks together.
            if (sawData) return type + " after the image data";
            summary.metadataChunks.push_back(type);
            if (type == "eXIf") {
                int orientation = exifTurn({data, length});
                if (orientation != 0)
                    return "eXIf still asks for orientation " + std::to_string(orientation);
            }
        }
        at += 12 + std::size_t{length};
    }
    if (!sawData || !sawEnd) return "no image data or no IEND";

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::string("libpng cannot read the header: ") + image.message;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return std::string("libpng cannot read the pixels: ") + image.message;
    return {};
}

bool readJpegFrame(std::span<const std::uint8_t> jpeg, JpegFrame& frame) {
    if (jpeg.empty()) return false;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegErrorExit;
    errors.pub.emit_message = jpegQuiet;
    jpeg_create_decompress(&info);
    bool ok = readFrameHeader(info, errors, jpeg);
    if (ok) {
        frame.width = info.image_width;
        frame.height = info.image_height;
        frame.components = info.num_components;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

std::string checkConversion(std::span<const std::uint8_t> jpeg) {
    using namespace pelomar::converter;
    // Every level and both the single-threaded and the banded path get their share of inputs,
    // and the same input always takes the same path, so a finding replays.
    Options options;
    options.level = static_cast<Level>(jpeg.size() % 3);
    options.threads = 1 + static_cast<unsigned>(jpeg.size() / 3 % 2);
    options.memoryLimit = std::uint64_t{512} << 20;

    std::vector<std::uint8_t> png = {1, 2, 3};  // must be emptied on failure
    const Result result = convertJpegToPng(jpeg, png, options);
    if (!result.ok()) {
        if (result.reason.empty()) return "failure without a reason";
        if (!png.empty()) return "failure (" + result.reason + ") left PNG bytes";
        return {};
    }
    if (!result.reason.empty()) return "success with a reason: " + result.reason;

    // The encoder's row loops are built for several instruction sets and must all write the
    // same file: the input goes through the set its size picks as well, when the processor
    // runs it (the fuzzer's own build, with its sanitizers, runs them all).
    const auto sets = allInstructionSets();
    const InstructionSet other = sets[jpeg.size() / 6 % sets.size()];
    if (options.level != Level::Best && other != options.instructionSet &&
        instructionSetSupported(other)) {
        Options again = options;
        again.instructionSet = other;
        std::vector<std::uint8_t> otherPng;
        if (!convertJpegToPng(jpeg, otherPng, again).ok())
            return std::string("failed only with the ") + instructionSetName(other) + " loops";
        if (otherPng != png)
            return std::string("the ") + instructionSetName(other) + " loops wrote another file";
    }

    PngSummary summary;
    if (std::string fault = checkPng(png, summary); !fault.empty()) return "bad PNG: " + fault;
    JpegFrame frame;
    if (!readJpegFrame(jpeg, frame)) return "converted, but libjpeg cannot read the frame header";
    const bool upright = summary.width == frame.width && summary.height == frame.height;
    const bool turned = summary.width == frame.height && summary.height == frame.width;
    if (!upright && !turned)
        return "PNG is " + std::to_string(summary.width) + "x" + std::to_string(summary.height) +
               ", JPEG is " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
    const int wantedColour = frame.components == 1 ? 0 : 2;
    if (summary.colourType != wantedColour)
        return "PNG colour type " + std::to_string(summary.colourType) + " for " +
               std::to_string(frame.components) + " components";
    return {};
}

}  // namespace pelomar::fuzz
