/*
 * Writes a PNG's signature, header and image data as length-type-data-CRC chunks to a ByteSink,
 * and writes nothing more after the first failed write. For Fast and Default, ImageDataEncoder
 * copies incoming rows into bands and compresses each full band, either inline or on the thread
 * pool, by filtering it, taking its Adler-32 and running deflateRuns. Finished bands are written
 * in the order they were submitted, and each band's checksum is folded into a running Adler-32.
 * The first IDAT holds only the zlib header and the last holds an empty final block plus the
 * checksum, so the band outputs between them form one zlib stream. Best filters every row into one
 * buffer and, in finish, keeps libdeflate's stream or Default's, whichever is smaller. Callers run
 * writeHeader, then addRows, then finish once.
 */
#include "converter/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "converter/deflate_runs.h"
#include "converter/png_filters.h"
#include "converter/row_kernels.h"

namespace pelomar::converter {
namespace {

// About this much raw image goes into one band: big enough that a band's Huffman header and
// the flush after it cost next to nothing, small enough that a few bands fit in the cache.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
// Best cuts libdeflate's single zlib stream into IDAT chunks of at most this many bytes.
constexpr std::size_t kBestChunkBytes = std::size_t{1} << 20;
constexpr int kBestLevel = 8;
// The filter of level Fast, the one that does best on photos when only one is tried.
constexpr PngFilter kFastFilter = kFilterPaeth;
// zlib header: deflate with a 32 KiB window, no preset dictionary, check bits set.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};

// PNG stores chunk lengths, dimensions, CRCs and the zlib Adler-32 with the most significant byte
// first, so 13 becomes 00 00 00 0D.
void putBigEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Gives at least one row per band. A 1000-pixel RGB row of 3000 bytes gives 262144 / 3000 = 87
// rows, and a row wider than 256 KiB still gets a band of one row.
std::size_t rowsPerBand(std::size_t rowBytes) {
    return std::max<std::size_t>(1, kBandBytes / rowBytes);
}

}  // namespace

void CompressorRelease::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

Compressor makeCompressor(int level) {
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    return compressor;
}

void PngChunkWriter::signature() {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!m_failed && !m_sink.write(kSignature)) m_failed = true;
}

// The CRC covers the type and the data but not the length. Once any write has failed, this chunk
// and every later one are dropped.
void PngChunkWriter::chunk(const char (&type)[5], std::span<const std::uint8_t> data) {
    if (m_failed) return;
    std::uint8_t head[8];
    putBigEndian32(head, static_cast<std::uint32_t>(data.size()));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    // libdeflate answers a null buffer with the initial value, whatever crc was.
    if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
    std::uint8_t tail[4];
    putBigEndian32(tail, crc);
    // Short-circuit evaluation means the first failed write skips the rest of this chunk.
    if (!m_sink.write(head) || !m_sink.write(data) || !m_sink.write(tail)) m_failed = true;
}

// Writes the signature and then IHDR, so it must run before any IDAT. Every image is written at 8
// bits per sample.
void writeHeader(PngChunkWriter& png, std::uint32_t width, std::uint32_t height, PngColour colour) {
    std::uint8_t ihdr[13];
    putBigEndian32(ihdr, width);
    putBigEndian32(ihdr + 4, height);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = static_cast<std::uint8_t>(colour);
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering
    ihdr[12] = 0;  // not interlaced
    png.signature();
    png.chunk("IHDR", ihdr);
}

// Holds one band's working buffers: raw rows, filtered rows each led by its filter-type byte
// (hence rowBytes + 1), and compressed output sized by deflateRunsBound. prevRow holds the row
// above the band's first row, so a band can be filtered without the others. adler and length
// describe the filtered bytes, so that band checksums can be combined in row order.
struct ImageDataEncoder::Band {
    Band(std::size_t rowBytes, std::size_t rowsPerBand)
        : prevRow(rowBytes),
          rows(new std::uint8_t[rowsPerBand * rowBytes]),
          filtered(new std::uint8_t[rowsPerBand * (rowBytes + 1)]),
          output(new std::uint8_t[deflateRunsBound(rowsPerBand * (rowBytes + 1))]) {}

    std::vector<std::uint8_t> prevRow;
    std::unique_ptr<std::uint8_t[]> rows;
    std::size_t rowCount = 0;
    std::unique_ptr<std::uint8_t[]> filtered;
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t outputSize = 0;
    std::uint32_t adler = 1;
    std::uint64_t length = 0;
};

// An unsupported instruction set falls back to Portable. Best creates no pool and no current band,
// because addRows and finish never touch m_band at that level.
ImageDataEncoder::ImageDataEncoder(PngChunkWriter& png, Level level, std::uint32_t width,
                                   std::uint32_t height, unsigned channels, unsigned threads,
                                   InstructionSet set)
    : m_png(png),
      m_level(level),
      m_set(instructionSetSupported(set) ? set : InstructionSet::Portable),
      m_rowBytes(std::size_t{width} * channels),
      m_channels(channels),
      m_rowsPerBand(rowsPerBand(m_rowBytes)),
      m_prevRow(m_rowBytes, 0) {
    if (level == Level::Best) {
        m_filtered.reserve(std::size_t{height} * (m_rowBytes + 1));
        m_maxInFlight = 0;
        return;
    }
    // Two bands per thread keep every thread busy while the caller fills the next one.
    if (threads > 1) m_pool = std::make_unique<ThreadPool>(threads);
    // A limit of zero, with no pool, makes submitBand compress and write each band on the caller's
    // thread. With 4 threads, up to 8 bands wait here besides the one being filled.
    m_maxInFlight = threads > 1 ? 2 * threads : 0;
    m_band = freeBand();
}

ImageDataEncoder::~ImageDataEncoder() {
    // Let queued jobs finish before the bands they work on go away.
    m_pool.reset();
}

// Worked example for Default, 1000 RGB pixels wide, on 4 threads: rowBytes is 3000, a band has 87
// rows, bandFiltered is 261087, perBand is 1070756, there are 10 bands, and the total is 10713560
// bytes.
std::uint64_t ImageDataEncoder::memoryNeeded(Level level, std::uint32_t width, std::uint32_t height,
                                             unsigned channels, unsigned threads) {
    std::uint64_t rowBytes = std::uint64_t{width} * channels;
    std::uint64_t bandFiltered = rowsPerBand(rowBytes) * (rowBytes + 1);
    // Raw rows, filtered rows and output of a band, and the token counts and code tables of
    // one compression.
    std::uint64_t perBand = 4 * bandFiltered + 3 * rowBytes + 1024 + (std::uint64_t{16} << 10);
    if (level == Level::Best) {
        // The filtered image with libdeflate's output and compressor, or with one band of
        // Default's, which it is measured against (and falls back to) one band at a time.
        std::uint64_t filtered = std::uint64_t{height} * (rowBytes + 1);
        return filtered + std::max(filtered + filtered / 64 + (std::uint64_t{8} << 20), perBand) +
               4 * rowBytes;
    }
    // Each band in flight.
    std::uint64_t bands = threads > 1 ? 2 * std::uint64_t{threads} + 2 : 1;
    return bands * perBand + 2 * rowBytes;
}

// A reused band keeps stale buffers. Only rowCount needs resetting, because submitBand rewrites
// prevRow and compressBand rewrites everything else.
std::unique_ptr<ImageDataEncoder::Band> ImageDataEncoder::freeBand() {
    if (m_freeBands.empty()) return std::make_unique<Band>(m_rowBytes, m_rowsPerBand);
    std::unique_ptr<Band> band = std::move(m_freeBands.back());
    m_freeBands.pop_back();
    band->rowCount = 0;
    return band;
}

void ImageDataEncoder::addRows(const std::uint8_t* rows, std::size_t count) {
    if (m_level == Level::Best) {
        // Best filters each row at once against the raw row above it (zeros before the first row)
        // and appends the filter byte and the filtered bytes. The raw rows are not kept.
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* cur = rows + r * m_rowBytes;
            std::size_t at = m_filtered.size();
            m_filtered.resize(at + 1 + m_rowBytes);
            m_filtered[at] = filterRowAdaptive(cur, m_prevRow.data(), m_rowBytes, m_channels,
                                               m_filtered.data() + at + 1, FilterMeasure::Whole);
            std::memcpy(m_prevRow.data(), cur, m_rowBytes);
        }
        return;
    }
    // Rows may straddle bands. Once the writer has failed, the remaining rows are dropped.
    while (count > 0 && !m_png.failed()) {
        // With 87 rows per band, 80 already held and 20 arriving, 7 rows fill the band and it is
        // submitted, and the other 13 start the next band.
        std::size_t take = std::min(count, m_rowsPerBand - m_band->rowCount);
        std::memcpy(m_band->rows.get() + m_band->rowCount * m_rowBytes, rows, take * m_rowBytes);
        m_band->rowCount += take;
        rows += take * m_rowBytes;
        count -= take;
        if (m_band->rowCount == m_rowsPerBand) submitBand();
    }
}

// Needs rowCount > 0, since it reads the band's last row. Both copies happen before the band can
// reach a worker: the band gets the previous band's last row (zeros for the first band), and
// m_prevRow takes this band's last row for the next band.
void ImageDataEncoder::submitBand() {
    std::unique_ptr<Band> band = std::move(m_band);
    std::memcpy(band->prevRow.data(), m_prevRow.data(), m_rowBytes);
    std::memcpy(m_prevRow.data(), band->rows.get() + (band->rowCount - 1) * m_rowBytes, m_rowBytes);

    // Without a pool the same band is compressed, written and refilled, so no band is ever queued.
    if (!m_pool) {
        compressBand(*band, m_level, m_rowBytes, m_channels, m_set);
        m_band = std::move(band);
        writeIdat(std::span(m_band->output.get(), m_band->outputSize));
        m_adler = adler32Combine(m_adler, m_band->adler, m_band->length);
        m_band->rowCount = 0;
        return;
    }
    // The raw pointer stays valid because the Band is owned by its Pending entry until its future
    // is waited on, and the destructor stops the pool before the bands go. The shared_ptr lets the
    // posted lambda be copied while a single packaged_task keeps the future.
    Band* work = band.get();
    auto task = std::make_shared<std::packaged_task<void()>>(
        [work, level = m_level, rowBytes = m_rowBytes, channels = m_channels, set = m_set] {
            compressBand(*work, level, rowBytes, channels, set);
        });
    m_inFlight.push_back({std::move(band), task->get_future()});
    m_pool->post([task] { (*task)(); });
    m_band = freeBand();
    // Waiting on the oldest band first writes chunks in row order even when later bands finish
    // earlier. get() rethrows anything compressBand threw.
    while (m_inFlight.size() > m_maxInFlight) {
        Pending pending = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        pending.done.get();
        writeBand(std::move(pending.band));
    }
}

// Static and touches only its Band, so it can run on a pool thread. Each row is filtered against
// the raw row above it (band.prevRow for the first row). The Adler-32 is taken over the filtered
// bytes that the zlib stream carries, and deflateRuns compresses them. 87 rows of 3000 bytes give
// a length of 87 * 3001 = 261087.
void ImageDataEncoder::compressBand(Band& band, Level level, std::size_t rowBytes,
                                    unsigned channels, InstructionSet set) {
    const row_kernels::Kernels& kernels = row_kernels::kernels(set);
    const std::uint8_t* prev = band.prevRow.data();
    for (std::size_t r = 0; r < band.rowCount; ++r) {
        const std::uint8_t* cur = band.rows.get() + r * rowBytes;
        std::uint8_t* out = band.filtered.get() + r * (rowBytes + 1);
        if (level == Level::Fast) {
            out[0] = kFastFilter;
            kernels.filter(kFastFilter, cur, prev, rowBytes, channels, out + 1);
        } else {
            out[0] = kernels.filterAdaptive(cur, prev, rowBytes, channels, out + 1);
        }
        prev = cur;
    }
    band.length = band.rowCount * (rowBytes + 1);
    band.adler = libdeflate_adler32(1, band.filtered.get(), band.length);
    band.outputSize = deflateRuns(std::span(band.filtered.get(), band.length), band.output.get(),
                                  set, level == Level::Fast);
}

// The first call adds a chunk holding only the two zlib header bytes, so that each band's output
// can be a chunk of its own.
void ImageDataEncoder::writeIdat(std::span<const std::uint8_t> data) {
    if (!m_headerWritten) {
        m_png.chunk("IDAT", kZlibHeader);
        m_headerWritten = true;
    }
    m_png.chunk("IDAT", data);
}

// The band goes back to the free list for reuse once it has been written.
void ImageDataEncoder::writeBand(std::unique_ptr<Band> band) {
    m_adler = adler32Combine(m_adler, band->adler, band->length);
    writeIdat(std::span(band->output.get(), band->outputSize));
    m_freeBands.push_back(std::move(band));
}

// Rebuilds the raw rows band by band by undoing each stored filter, then runs compressBand at
// Default on them, so the result is what Default would have produced for the same rows. With write
// unset, nothing is written and only the size is counted.
std::uint64_t ImageDataEncoder::defaultFromFiltered(bool write) {
    std::uint64_t size = 0;
    auto band = std::make_unique<Band>(m_rowBytes, m_rowsPerBand);
    std::fill(band->prevRow.begin(), band->prevRow.end(), 0);
    const std::uint8_t* prev = band->prevRow.data();
    std::vector<std::uint8_t> prevRow(m_rowBytes, 0);
    std::uint32_t adler = 1;
    const std::size_t rows = m_filtered.size() / (m_rowBytes + 1);
    for (std::size_t r = 0; r < rows;) {
        band->rowCount = std::min(m_rowsPerBand, rows - r);
        // prevRow carries the last raw row across bands (zeros for the first band). It is the row
        // above for both unfiltering and refiltering.
        std::memcpy(band->prevRow.data(), prevRow.data(), m_rowBytes);
        prev = band->prevRow.data();
        for (std::size_t k = 0; k < band->rowCount; ++k, ++r) {
            const std::uint8_t* filtered = m_filtered.data() + r * (m_rowBytes + 1);
            std::uint8_t* row = band->rows.get() + k * m_rowBytes;
            std::memcpy(row, filtered + 1, m_rowBytes);
            unfilterRow(static_cast<PngFilter>(filtered[0]), row, prev, m_rowBytes, m_channels);
            prev = row;
        }
        // Copied out because prev points into band->rows, which the next band overwrites.
        std::memcpy(prevRow.data(), prev, m_rowBytes);
        compressBand(*band, Level::Default, m_rowBytes, m_channels, m_set);
        // Each band is a chunk of its own, with 12 bytes of length, type and CRC.
        size += band->outputSize + 12;
        if (write) {
            writeIdat(std::span(band->output.get(), band->outputSize));
            adler = adler32Combine(adler, band->adler, band->length);
        }
    }
    // The closing chunk is written only when write is set. With bands compressing to 100000 and
    // 50000 bytes, the returned size is 100012 + 50012 + 2 + 6 + 24 = 150056.
    if (write) {
        std::uint8_t tail[6] = {kDeflateFinalEmptyBlock[0], kDeflateFinalEmptyBlock[1]};
        putBigEndian32(tail + 2, adler);
        writeIdat(tail);
    }
    // The chunks of the zlib header and of the closing bytes.
    return size + 2 + 6 + 2 * 12;
}

// In Best, libdeflate's zlib stream carries its own header and checksum, so its chunks go straight
// to the writer, bypassing writeIdat.
void ImageDataEncoder::finish() {
    if (m_level == Level::Best) {
        // Default's size first, while the largest buffer is not yet allocated.
        const std::uint64_t defaultSize = defaultFromFiltered(false);
        std::vector<std::uint8_t> out;
        std::size_t size = 0;
        {
            // Freed before the chunks are written, as the largest buffers are.
            const Compressor compressor = makeCompressor(kBestLevel);
            out.resize(libdeflate_zlib_compress_bound(compressor.get(), m_filtered.size()));
            size = libdeflate_zlib_compress(compressor.get(), m_filtered.data(), m_filtered.size(),
                                            out.data(), out.size());
        }
        // Default is kept when compression returned 0 or when libdeflate's bytes plus 12 per chunk
        // exceed Default's count; a tie keeps libdeflate. For 2500000 bytes, 3 chunks give 2500036
        // to compare.
        const std::uint64_t chunks = (size + kBestChunkBytes - 1) / kBestChunkBytes;
        if (size == 0 || size + 12 * chunks > defaultSize) {
            // Freed before Default's bands are allocated and its data is rebuilt a second time,
            // this time written out.
            std::vector<std::uint8_t>().swap(out);
            defaultFromFiltered(true);
            std::vector<std::uint8_t>().swap(m_filtered);
            return;
        }
        std::vector<std::uint8_t>().swap(m_filtered);
        for (std::size_t at = 0; at < size && !m_png.failed(); at += kBestChunkBytes)
            m_png.chunk("IDAT", std::span(out).subspan(at, std::min(kBestChunkBytes, size - at)));
        return;
    }
    // For Fast and Default, the partial last band is submitted, every queued band is written in
    // order, and the stream closes with an empty final block and the combined Adler-32.
    if (m_band->rowCount > 0) submitBand();
    while (!m_inFlight.empty()) {
        Pending pending = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        pending.done.get();
        writeBand(std::move(pending.band));
    }
    std::uint8_t tail[6] = {kDeflateFinalEmptyBlock[0], kDeflateFinalEmptyBlock[1]};
    putBigEndian32(tail + 2, m_adler);
    writeIdat(tail);
}

}  // namespace pelomar::converter
