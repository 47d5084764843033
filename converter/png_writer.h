#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/instruction_set.h"
#include "converter/thread_pool.h"

struct libdeflate_compressor;

namespace pelomar::converter {

struct CompressorRelease {
    void operator()(libdeflate_compressor* compressor) const;
};
// A libdeflate compressor with one owner, freed when the owner goes.
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;
// A compressor of the given level; throws std::bad_alloc when there is no memory for one.
Compressor makeCompressor(int level);

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be stored; the sink keeps its own reason.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class VectorSink : public ByteSink {
  public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : m_out(out) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
        return true;
    }

  private:
    std::vector<std::uint8_t>& m_out;
};

class PngChunkWriter {
  public:
    explicit PngChunkWriter(ByteSink& sink) : m_sink(sink) {}

    void signature();
    void chunk(const char (&type)[5], std::span<const std::uint8_t> data);
    bool failed() const { return m_failed; }

  private:
    ByteSink& m_sink;
    bool m_failed = false;
};

enum class PngColour : std::uint8_t { Gray = 0, Rgb = 2 };

void writeHeader(PngChunkWriter& png, std::uint32_t width, std::uint32_t height, PngColour colour);

// Filters and compresses the image rows into IDAT chunks, as they arrive.
//
// Fast and Default split the image into bands of rows that are compressed on a pool of threads
// while the caller goes on decoding; at most a few bands are in flight, so memory follows the
// width of the image, not its height. Best keeps the whole filtered image and gives it to
// libdeflate's slowest level, which searches all of it for repeats; when that comes out larger
// than Default's data for the same rows (got back from the filtered image), Default's is
// written instead.
class ImageDataEncoder {
  public:
    // set picks the build of the row loops; the widest the processor runs unless a test or a
    // benchmark asks for another.
    ImageDataEncoder(PngChunkWriter& png, Level level, std::uint32_t width, std::uint32_t height,
                     unsigned channels, unsigned threads,
                     InstructionSet set = bestInstructionSet());
    ~ImageDataEncoder();

    // rows holds count rows of width * channels bytes each, back to back.
    void addRows(const std::uint8_t* rows, std::size_t count);
    void finish();

    // Bytes this encoder allocates for an image of this shape, for the check made before
    // decoding starts.
    static std::uint64_t memoryNeeded(Level level, std::uint32_t width, std::uint32_t height,
                                      unsigned channels, unsigned threads);

  private:
    struct Band;
    struct Pending {
        std::unique_ptr<Band> band;
        std::future<void> done;
    };

    std::unique_ptr<Band> freeBand();
    void submitBand();
    void writeBand(std::unique_ptr<Band> band);
    void writeIdat(std::span<const std::uint8_t> data);
    // Best: Default's image data for the rows held in m_filtered, written when write is set;
    // returns the bytes of its IDAT chunks.
    std::uint64_t defaultFromFiltered(bool write);
    static void compressBand(Band& band, Level level, std::size_t rowBytes, unsigned channels,
                             InstructionSet set);

    PngChunkWriter& m_png;
    Level m_level;
    InstructionSet m_set;
    std::size_t m_rowBytes;
    unsigned m_channels;
    std::size_t m_rowsPerBand;
    std::unique_ptr<Band> m_band;
    // Bands are reused, so that a long image costs no allocation per band.
    std::vector<std::unique_ptr<Band>> m_freeBands;
    std::vector<std::uint8_t> m_prevRow;
    std::unique_ptr<ThreadPool> m_pool;
    std::deque<Pending> m_inFlight;
    std::size_t m_maxInFlight;
    std::uint32_t m_adler = 1;
    bool m_headerWritten = false;
    // Best: the filtered image, compressed in one piece at the end.
    std::vector<std::uint8_t> m_filtered;
};

}  // namespace pelomar::converter
