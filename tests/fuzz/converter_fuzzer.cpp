// libFuzzer entry: any bytes through the converter's whole in-memory path, JPEG in, PNG out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/png_check.h"

namespace {

// A frame of a million made-up pixels takes over a second to decode under the sanitizers and
// finds nothing a small one would not; what size does to memory is for the converter's tests.
constexpr std::uint64_t kMaxFuzzPixels = std::uint64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> jpeg(data, size);
    pelomar::fuzz::JpegFrame frame;
    if (pelomar::fuzz::readJpegFrame(jpeg, frame) &&
        std::uint64_t{frame.width} * frame.height > kMaxFuzzPixels)
        return -1;  // keeps the input out of the corpus
    std::string fault = pelomar::fuzz::checkConversion(jpeg);
    if (!fault.empty()) {
        std::fprintf(stderr, "converter fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
