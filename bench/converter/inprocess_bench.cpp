// In-process timing of the converter on a folder of JPEGs, on one thread, best of N runs:
// how much CPU decoding alone takes and how much each level adds, and the PNG bytes.
// Unlike compare.sh it is not disturbed by process start-up or by other work on the machine
// (CPU time, not wall time), so it is the tool for choosing between encoder variants.
//
// usage: pelomar_converter_bench DIR [RUNS [LEVEL]]

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "converter/converter.h"
#include "converter/jpeg_decoder.h"

using namespace pelomar::converter;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool decodeOnly(const std::vector<std::uint8_t>& jpeg) {
    JpegDecoder decoder;
    decoder.setSource(jpeg);
    if (!decoder.readHeader()) return false;
    const auto& info = decoder.info();
    J_COLOR_SPACE out = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE
                        : (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
                            ? JCS_CMYK
                            : JCS_RGB;
    if (!decoder.start(out, 0)) return false;
    std::vector<std::uint8_t> rows(std::size_t(info.output_width) * info.output_components * 16);
    for (std::size_t y = 0; y < info.output_height; y += 16) {
        std::size_t n = std::min<std::size_t>(16, info.output_height - y);
        if (!decoder.readRows(rows.data(), n)) return false;
    }
    return decoder.finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [RUNS]\n", argv[0]);
        return 2;
    }
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<std::vector<std::uint8_t>> files;
    for (auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::string ext = entry.path().extension().string();
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    auto best = [&](auto&& body) {
        double fastest = 1e30;
        for (int r = 0; r < runs; ++r) {
            double start = cpuSeconds();
            body();
            fastest = std::min(fastest, cpuSeconds() - start);
        }
        return fastest;
    };
    double decode = best([&] {
        for (auto& f : files) decodeOnly(f);
    });
    std::printf("%-10s %10s %10s %14s\n", "", "cpu s", "encode s", "png bytes");
    std::printf("%-10s %10.3f %10s %14s\n", "decode", decode, "", "");
    for (Level level : {Level::Fast, Level::Default, Level::Best}) {
        if (argc > 3 && levelFromName(argv[3]) != level) continue;
        std::uint64_t bytes = 0;
        Options options;
        options.level = level;
        options.threads = 1;
        double seconds = best([&] {
            bytes = 0;
            std::vector<std::uint8_t> png;
            for (auto& f : files) {
                convertJpegToPng(f, png, options);
                bytes += png.size();
            }
        });
        std::printf("%-10s %10.3f %10.3f %14llu\n", levelName(level), seconds, seconds - decode,
                    static_cast<unsigned long long>(bytes));
    }
    return 0;
}
