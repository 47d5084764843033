#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "converter/converter.h"

namespace pelomar::converter {

struct SavedMarker {
    int marker = 0;
    std::vector<std::uint8_t> data;
    // False when the file ended inside the marker, so data is shorter than the marker said.
    bool complete = true;
};

// libjpeg-turbo's decompressor with its failures turned into a status and a reason instead of
// an exit, and its warnings collected. Every libjpeg call that can fail goes through a member
// function of this class whose frame holds nothing that needs destroying, because libjpeg
// leaves a failing call with longjmp.
class JpegDecoder {
  public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Exactly one source, set before readHeader. The bytes or the descriptor must outlive the
    // decoder; the descriptor is read from its current position and not closed.
    void setSource(std::span<const std::uint8_t> bytes);
    void setSource(int fd);

    // Reads everything up to the first scan, keeping APP1, APP2 and COM markers.
    bool readHeader();
    const jpeg_decompress_struct& info() const { return m_info; }
    std::vector<SavedMarker> savedMarkers() const;
    // Bytes libjpeg allocates for the whole-image coefficient buffer and its row buffers.
    std::uint64_t memoryNeeded() const;

    // Decoding starts with the default (accurate) settings, as djpeg uses them.
    bool start(J_COLOR_SPACE outputColour, std::uint64_t memoryLimit);
    // Reads count rows of output_width * output_components bytes into consecutive memory.
    bool readRows(std::uint8_t* rows, std::size_t count);
    bool finish();

    Status status() const { return m_status; }
    const std::string& reason() const { return m_reason; }
    // One line summing up libjpeg's warnings, or empty when there were none.
    std::string warningSummary() const;
    // The file ended before the image did (libjpeg's premature-end warning).
    bool reachedEnd() const { return m_err.reachedEnd; }
    // Rows of the image, from the top, that the image data reached, to the end of the band of
    // blocks in which it stopped; the rows below are what libjpeg makes of missing data. The
    // image's height when nothing was missing.
    std::uint32_t rowsDecoded() const;

    struct ErrorManager {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
        long warnings = 0;
        bool reachedEnd = false;
        // The row of iMCUs (bands of whole blocks across the image) being read when the file
        // ended, and when the entropy decoder first had to invent data for want of it.
        JDIMENSION iMcuRowAtEnd = 0;
        bool ranOut = false;
        JDIMENSION iMcuRowAtRunOut = 0;
        bool tooManyScans = false;
        char firstWarning[JMSG_LENGTH_MAX] = {};
    };
    struct Source {
        jpeg_source_mgr pub;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        bool delivered = false;
        int fd = -1;
        std::uint64_t total = 0;
        int readErrno = 0;
        std::uint8_t buffer[64 * 1024];
        std::uint8_t endMarker[2];
    };

  private:
    void fail();

    jpeg_decompress_struct m_info;
    ErrorManager m_err;
    jpeg_progress_mgr m_progress{};
    Source m_source;
    Status m_status = Status::Ok;
    std::string m_reason;
};

}  // namespace pelomar::converter
