#include "converter/jpeg_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <jerror.h>

namespace pelomar::converter {
namespace {

using Source = JpegDecoder::Source;
using ErrorManager = JpegDecoder::ErrorManager;

ErrorManager* errorManager(j_common_ptr cinfo) {
    return reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    std::longjmp(errorManager(cinfo)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    ErrorManager* err = errorManager(cinfo);
    const JDIMENSION iMcuRow = reinterpret_cast<j_decompress_ptr>(cinfo)->input_iMCU_row;
    if (err->pub.msg_code == JWRN_JPEG_EOF && !err->reachedEnd) {
        err->reachedEnd = true;
        err->iMcuRowAtEnd = iMcuRow;
    }
    // The Huffman decoders warn so when a scan's data stops (at the end of the file, or at a
    // marker where none belongs) before its blocks do; from there on they leave the blocks
    // empty, which is the grey of the missing rows.
    if (err->pub.msg_code == JWRN_HIT_MARKER && !err->ranOut) {
        err->ranOut = true;
        err->iMcuRowAtRunOut = iMcuRow;
    }
    if (err->warnings++ == 0) err->pub.format_message(cinfo, err->firstWarning);
    err->pub.num_warnings++;
}

// Each scan costs a pass over the whole image, and a scan can be a few bytes: a small file of
// thousands of empty scans takes minutes to decode. Real progressive JPEGs have about ten
// (libjpeg's own scripts at most a few dozen); 500 leaves room for any encoder's choice.
constexpr int kMaxScans = 500;

void countScans(j_common_ptr cinfo) {
    auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (info->input_scan_number <= kMaxScans) return;
    errorManager(cinfo)->tooManyScans = true;
    cinfo->err->error_exit(cinfo);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    Source* src = reinterpret_cast<Source*>(cinfo->src);
    std::size_t got = 0;
    if (src->fd < 0) {
        if (!src->delivered && src->size > 0) {
            src->pub.next_input_byte = src->bytes;
            got = src->size;
        }
        src->delivered = true;
    } else {
        ssize_t n;
        do {
            n = ::read(src->fd, src->buffer, sizeof src->buffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            src->readErrno = errno;
            ERREXIT(cinfo, JERR_FILE_READ);
        }
        got = static_cast<std::size_t>(n);
        src->pub.next_input_byte = src->buffer;
    }
    if (got == 0) {
        if (src->total == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // As libjpeg's own sources do: warn, then pretend the image ended here so that what
        // was decoded so far still comes out.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->endMarker[0] = 0xFF;
        src->endMarker[1] = JPEG_EOI;
        src->pub.next_input_byte = src->endMarker;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->total += got;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    Source* src = reinterpret_cast<Source*>(cinfo->src);
    while (static_cast<std::size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string lowerErrno(int error) {
    std::string text = std::strerror(error);
    return lowerFirst(text);
}

}  // namespace

JpegDecoder::JpegDecoder() {
    std::memset(&m_info, 0, sizeof m_info);
    m_info.err = jpeg_std_error(&m_err.pub);
    m_err.pub.error_exit = errorExit;
    m_err.pub.emit_message = emitMessage;
    jpeg_create_decompress(&m_info);
    m_source.pub.init_source = initSource;
    m_source.pub.fill_input_buffer = fillInputBuffer;
    m_source.pub.skip_input_data = skipInputData;
    m_source.pub.resync_to_restart = jpeg_resync_to_restart;
    m_source.pub.term_source = termSource;
    m_source.pub.bytes_in_buffer = 0;
    m_source.pub.next_input_byte = nullptr;
    m_info.src = &m_source.pub;
    // libjpeg calls the monitor before it reads each next part of the input, so a file with
    // too many scans fails as its first scan too many begins.
    m_progress.progress_monitor = countScans;
    m_info.progress = &m_progress;
}

JpegDecoder::~JpegDecoder() {
    jpeg_destroy_decompress(&m_info);
}

void JpegDecoder::setSource(std::span<const std::uint8_t> bytes) {
    m_source.bytes = bytes.data();
    m_source.size = bytes.size();
    m_source.fd = -1;
}

void JpegDecoder::setSource(int fd) {
    m_source.fd = fd;
}

bool JpegDecoder::readHeader() {
    if (setjmp(m_err.jump)) {
        fail();
        return false;
    }
    jpeg_save_markers(&m_info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&m_info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&m_info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&m_info, TRUE);
    return true;
}

std::vector<SavedMarker> JpegDecoder::savedMarkers() const {
    std::vector<SavedMarker> markers;
    for (jpeg_saved_marker_ptr m = m_info.marker_list; m; m = m->next) {
        SavedMarker saved;
        saved.marker = m->marker;
        saved.data.assign(m->data, m->data + m->data_length);
        saved.complete = m->data_length == m->original_length;
        markers.push_back(std::move(saved));
    }
    return markers;
}

std::uint64_t JpegDecoder::memoryNeeded() const {
    std::uint64_t total = std::uint64_t{1} << 20;
    std::uint64_t rowWork = 0;
    bool wholeImage = m_info.progressive_mode || m_info.comps_in_scan < m_info.num_components;
    for (int c = 0; c < m_info.num_components; ++c) {
        const jpeg_component_info& comp = m_info.comp_info[c];
        std::uint64_t vSamp = static_cast<std::uint64_t>(std::max(comp.v_samp_factor, 1));
        std::uint64_t blocksHigh = (comp.height_in_blocks + vSamp - 1) / vSamp * vSamp;
        if (wholeImage)
            total += std::uint64_t{comp.width_in_blocks} * blocksHigh * DCTSIZE2 * sizeof(JCOEF);
        rowWork += std::uint64_t{comp.width_in_blocks + 2} * DCTSIZE * DCTSIZE * 3;
    }
    return total + rowWork + std::uint64_t{m_info.image_width} * 4 * 4;
}

bool JpegDecoder::start(J_COLOR_SPACE outputColour, std::uint64_t memoryLimit) {
    if (setjmp(m_err.jump)) {
        fail();
        return false;
    }
    m_info.out_color_space = outputColour;
    if (memoryLimit > 0)
        m_info.mem->max_memory_to_use =
            static_cast<long>(std::min<std::uint64_t>(memoryLimit, LONG_MAX));
    jpeg_start_decompress(&m_info);
    return true;
}

bool JpegDecoder::readRows(std::uint8_t* rows, std::size_t count) {
    if (setjmp(m_err.jump)) {
        fail();
        return false;
    }
    const std::size_t rowBytes = std::size_t{m_info.output_width} * m_info.output_components;
    std::size_t done = 0;
    while (done < count) {
        JSAMPROW row[16];
        unsigned ask = static_cast<unsigned>(std::min<std::size_t>(count - done, 16));
        for (unsigned k = 0; k < ask; ++k) row[k] = rows + (done + k) * rowBytes;
        JDIMENSION got = jpeg_read_scanlines(&m_info, row, ask);
        // Our source never suspends, so no rows means libjpeg has nothing more to give.
        if (got == 0) ERREXIT(&m_info, JERR_BAD_STATE);
        done += got;
    }
    return true;
}

bool JpegDecoder::finish() {
    if (setjmp(m_err.jump)) {
        fail();
        return false;
    }
    jpeg_finish_decompress(&m_info);
    return true;
}

std::string JpegDecoder::warningSummary() const {
    if (m_err.warnings == 0) return {};
    std::string line = m_err.reachedEnd ? "truncated at byte " + std::to_string(m_source.total) +
                                              "; the rest of the image could not be decoded"
                                        : lowerFirst(m_err.firstWarning);
    if (m_err.warnings > 1) line += " (" + std::to_string(m_err.warnings) + " warnings in all)";
    return line;
}

std::uint32_t JpegDecoder::rowsDecoded() const {
    const std::uint64_t height = m_info.image_height;
    const std::uint64_t rowsPerImcuRow =
        static_cast<std::uint64_t>(std::max(m_info.max_v_samp_factor, 1)) * DCTSIZE;
    // The band in which the data stopped counts as reached, as whatever blocks of it arrived
    // are decoded; every row below it is libjpeg's fill.
    std::uint64_t rows = height;
    if (m_err.ranOut) {
        rows = rowsPerImcuRow * (std::uint64_t{m_err.iMcuRowAtRunOut} + 1);
    } else if (m_err.reachedEnd && m_info.arith_code) {
        // The arithmetic decoder says nothing when its data stops; it reads at most a byte or
        // two ahead, so where the file ended is where the rows stopped.
        rows = rowsPerImcuRow * (std::uint64_t{m_err.iMcuRowAtEnd} + 1);
    }
    return static_cast<std::uint32_t>(std::min(rows, height));
}

void JpegDecoder::fail() {
    char message[JMSG_LENGTH_MAX] = {};
    m_err.pub.format_message(reinterpret_cast<j_common_ptr>(&m_info), message);
    if (m_err.tooManyScans) {
        m_status = Status::Damaged;
        m_reason = "too many scans in this JPEG";
        jpeg_abort_decompress(&m_info);
        return;
    }
    switch (m_err.pub.msg_code) {
        case JERR_INPUT_EMPTY:
            m_status = Status::Empty;
            m_reason = "empty file";
            break;
        case JERR_NO_SOI:
            m_status = Status::NotJpeg;
            m_reason = "not a JPEG file";
            break;
        case JERR_FILE_READ:
            m_status = Status::ReadFailed;
            m_reason = "cannot read it: " + lowerErrno(m_source.readErrno);
            break;
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
            m_status = Status::OutOfMemory;
            m_reason = "not enough memory to decode it";
            break;
        case JERR_IMAGE_TOO_BIG:
            m_status = Status::TooLarge;
            m_reason = "image is larger than 65500 pixels on a side, more than JPEG allows";
            break;
        case JERR_BAD_PRECISION:
        case JERR_SOF_UNSUPPORTED:
        case JERR_NOT_COMPILED:
        case JERR_CONVERSION_NOTIMPL:
            m_status = Status::Unsupported;
            m_reason = "unsupported kind of JPEG: " + lowerFirst(message);
            break;
        default:
            if (m_err.reachedEnd) {
                m_status = Status::Truncated;
                m_reason = "truncated at byte " + std::to_string(m_source.total);
            } else {
                m_status = Status::Damaged;
                m_reason = "damaged JPEG data: " + lowerFirst(message);
            }
    }
    // The decompressor may be anywhere; abort returns it to a state where destroy is safe.
    jpeg_abort_decompress(&m_info);
}

}  // namespace pelomar::converter
