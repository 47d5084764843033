// In-process timing of the converter on a folder of JPEGs, on one thread, in CPU seconds of that
// thread, best of RUNS: decoding alone, encoding alone at each level (the decoded rows of one
// image held in memory and encoded again for each run, so decoding noise does not enter), and
// at the default level with each instruction set this processor runs; the PNG bytes are those
// of whole conversions. Unlike compare.sh it is not disturbed by process start-up, so it is
// the tool for choosing between encoder variants.
//
// usage: pelomar_converter_bench DIR [RUNS [LEVEL [PREVIOUS_DEFAULT_BYTES]]]
//   LEVEL: fast, default, best or all (the default); default/SET (default/avx512, ...) times
//   the default level with that one instruction set only.
//   PREVIOUS_DEFAULT_BYTES: the default level's PNG bytes on the same folder from an earlier
//   build (its own run of this bench); the last line then says how much bigger or smaller the
//   files are now. Without it the last line gives only the time.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/jpeg_decoder.h"
#include "converter/png_writer.h"

using namespace pelomar::converter;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Image {
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;
    std::vector<std::uint8_t> rows;
};

// Decodes the image to the rows the converter would encode (CMYK is left out: it is turned
// into RGB before encoding, which is not the encoder's time), keeping them when keep is set.
bool decode(const std::vector<std::uint8_t>& jpeg, Image& image, bool keep) {
    JpegDecoder decoder;
    decoder.setSource(jpeg);
    if (!decoder.readHeader()) return false;
    const auto& info = decoder.info();
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return false;
    J_COLOR_SPACE out = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    if (!decoder.start(out, 0)) return false;
    image.width = info.output_width;
    image.height = info.output_height;
    image.channels = static_cast<unsigned>(info.output_components);
    const std::size_t rowBytes = std::size_t{image.width} * image.channels;
    std::vector<std::uint8_t> scratch(rowBytes * 16);
    if (keep) image.rows.resize(rowBytes * image.height);
    for (std::size_t y = 0; y < image.height; y += 16) {
        std::size_t n = std::min<std::size_t>(16, image.height - y);
        if (!decoder.readRows(keep ? image.rows.data() + y * rowBytes : scratch.data(), n))
            return false;
    }
    return decoder.finish();
}

struct Config {
    std::string name;
    Level level;
    InstructionSet set;
    double seconds = 0;
    std::uint64_t bytes = 0;
};

// png keeps its capacity from image to image, so that growing it is not counted as encoding.
void encode(const Image& image, const Config& config, std::vector<std::uint8_t>& png) {
    png.clear();
    VectorSink sink(png);
    PngChunkWriter writer(sink);
    writeHeader(writer, image.width, image.height,
                image.channels == 1 ? PngColour::Gray : PngColour::Rgb);
    ImageDataEncoder encoder(writer, config.level, image.width, image.height, image.channels, 1,
                             config.set);
    encoder.addRows(image.rows.data(), image.height);
    encoder.finish();
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [RUNS [LEVEL [PREVIOUS_DEFAULT_BYTES]]]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string only = argc > 3 ? argv[3] : "all";
    std::string onlySet;
    if (auto slash = only.find('/'); slash != std::string::npos) {
        onlySet = only.substr(slash + 1);
        only.resize(slash);
    }
    const double previousBytes = argc > 4 ? std::atof(argv[4]) : 0;
    std::vector<std::filesystem::path> paths;
    for (auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::string ext = entry.path().extension().string();
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".JPG") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());

    std::vector<Config> configs;
    for (Level level : {Level::Fast, Level::Default, Level::Best}) {
        if (only != "all" && levelFromName(only) != level) continue;
        if (onlySet.empty()) configs.push_back({levelName(level), level, bestInstructionSet()});
        if (level != Level::Default) continue;
        for (InstructionSet set : allInstructionSets()) {
            if (instructionSetSupported(set) &&
                (onlySet.empty() || onlySet == instructionSetName(set)))
                configs.push_back(
                    {std::string("  default ") + instructionSetName(set), level, set});
        }
    }

    double decodeSeconds = 0, megapixels = 0;
    std::vector<std::uint8_t> png;
    for (const auto& path : paths) {
        const std::vector<std::uint8_t> jpeg = readFile(path);
        Image image;
        double fastest = 1e30;
        for (int r = 0; r < runs; ++r) {
            double start = cpuSeconds();
            decode(jpeg, image, false);
            fastest = std::min(fastest, cpuSeconds() - start);
        }
        if (!decode(jpeg, image, true)) {
            std::fprintf(stderr, "%s: not decoded (or CMYK), left out\n", path.c_str());
            continue;
        }
        decodeSeconds += fastest;
        megapixels += double(image.width) * image.height * 1e-6;
        for (Config& config : configs) {
            fastest = 1e30;
            for (int r = 0; r < runs; ++r) {
                double start = cpuSeconds();
                encode(image, config, png);
                fastest = std::min(fastest, cpuSeconds() - start);
            }
            config.seconds += fastest;
            Options options;
            options.level = config.level;
            options.threads = 1;
            options.instructionSet = config.set;
            convertJpegToPng(jpeg, png, options);
            config.bytes += png.size();
        }
    }

    std::printf("%zu images, %.1f megapixels, best of %d runs, CPU seconds of one thread\n",
                paths.size(), megapixels, runs);
    std::printf("%-18s %10s %10s %14s\n", "", "cpu s", "MP/s", "png bytes");
    std::printf("%-18s %10.3f %10.1f\n", "decode", decodeSeconds, megapixels / decodeSeconds);
    const Config* defaultConfig = nullptr;
    for (const Config& config : configs) {
        const bool variant = config.name.front() == ' ';
        if (config.level == Level::Default && (!variant || !onlySet.empty()))
            defaultConfig = &config;
        std::printf("%-18s %10.3f %10.1f %14llu\n",
                    (config.name + (variant ? "" : " encode")).c_str(), config.seconds,
                    megapixels / config.seconds, static_cast<unsigned long long>(config.bytes));
    }
    if (defaultConfig) {
        std::printf("encode/decode %.2f (goal <= 0.28)", defaultConfig->seconds / decodeSeconds);
        if (previousBytes > 0) {
            std::printf(", bytes %+.2f %% against the previous default",
                        (double(defaultConfig->bytes) / previousBytes - 1) * 100);
        }
        std::printf("\n");
    }
    return 0;
}
