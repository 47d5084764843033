/*
 * Encodes a QImage as a JPEG in memory through libjpeg. encodeJpeg converts the picture to 8-bit
 * gray or packed RGB and builds an optional EXIF orientation payload. It then passes the raw rows
 * to compress, which runs every libjpeg call under a setjmp guard, so a library error returns
 * false with its text instead of ending the process. encodeJpeg copies libjpeg's output buffer
 * into a QByteArray and frees it.
 */
#include "resources/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace pelomar::assets {
namespace {

// base must stay the first member: libjpeg only holds a jpeg_error_mgr pointer, and onJpegError
// casts it back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler ends the process; jump back to the caller instead.
[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->base.format_message(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Kept free of C++ objects with destructors: a longjmp out of libjpeg skips them.
bool compress(const unsigned char* pixels, int width, int height, int stride, bool gray,
              const JpegSettings& settings, const unsigned char* exif, unsigned exifSize,
              unsigned char** output, unsigned long* outputSize, char* message) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.message[0] = '\0';
    // setjmp returns zero on the first pass; a nonzero return means onJpegError jumped here, so
    // the half-built compressor is destroyed and its formatted message is copied out.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        return false;
    }

    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, output, outputSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE clamps the quantisation tables to baseline 8-bit values, which matters at low quality
    // settings.
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    // Without this the encoder may pick a different DCT path on another CPU.
    cinfo.dct_method = JDCT_ISLOW;
    // jpeg_set_defaults samples the luma component 2x2 (4:2:0); setting it to 1x1 leaves chroma at
    // full resolution.
    if (settings.colour == JpegColour::Ycc444) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (settings.progressive) jpeg_simple_progression(&cinfo);
    // Counted in MCU rows; 0 writes no restart markers.
    cinfo.restart_in_rows = settings.restartRows;
    // EXIF readers expect APP1 right after the start marker, so it replaces the JFIF header.
    if (exifSize > 0) cinfo.write_JFIF_header = FALSE;

    jpeg_start_compress(&cinfo, TRUE);
    // The marker has to be written between jpeg_start_compress and the first scanline; APP0 + 1 is
    // APP1.
    if (exifSize > 0) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, exifSize);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are stride bytes apart because Qt pads each scan line to four bytes: a 333-pixel
        // RGB888 row holds 999 bytes of pixels in 1000 bytes.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) *
                                                         static_cast<size_t>(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

void appendBigEndian16(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xff));
    out.append(static_cast<char>(value & 0xff));
}

void appendBigEndian32(QByteArray& out, quint32 value) {
    appendBigEndian16(out, static_cast<int>(value >> 16));
    appendBigEndian16(out, static_cast<int>(value & 0xffff));
}

}  // namespace

QByteArray exifOrientationSegment(int orientation) {
    constexpr int kOrientationTag = 0x0112;
    constexpr int kTypeShort = 3;
    // The explicit length keeps both NULs. The full payload is 32 bytes: 6 for the identifier, 8
    // for the TIFF header, 2 for the count, 12 for the entry and 4 for the next-IFD offset.
    QByteArray out("Exif\0\0", 6);
    out.append("MM", 2);  // big-endian TIFF
    appendBigEndian16(out, 42);
    appendBigEndian32(out, 8);  // IFD0 follows the 8-byte TIFF header
    appendBigEndian16(out, 1);  // one entry
    appendBigEndian16(out, kOrientationTag);
    appendBigEndian16(out, kTypeShort);
    appendBigEndian32(out, 1);
    appendBigEndian16(out, orientation);  // a SHORT sits left-aligned in the 4-byte value field
    appendBigEndian16(out, 0);
    appendBigEndian32(out, 0);  // no further IFD
    return out;
}

QByteArray encodeJpeg(const QImage& image, const JpegSettings& settings, QString* error) {
    if (image.isNull()) {
        if (error) *error = QStringLiteral("empty image");
        return {};
    }
    // Both colour cases convert to RGB888, three bytes per pixel, which matches input_components 3
    // in compress.
    const bool gray = settings.colour == JpegColour::Gray;
    const QImage pixels =
        image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // An orientation of 0 or below gives an empty payload, and compress then keeps the JFIF
    // header.
    const QByteArray exif = settings.exifOrientation > 0
                                ? exifOrientationSegment(settings.exifOrientation)
                                : QByteArray();

    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(pixels.constBits(), pixels.width(), pixels.height(),
                             static_cast<int>(pixels.bytesPerLine()), gray, settings,
                             reinterpret_cast<const unsigned char*>(exif.constData()),
                             static_cast<unsigned>(exif.size()), &output, &outputSize, message);
    QByteArray result;
    if (ok)
        result =
            QByteArray(reinterpret_cast<const char*>(output), static_cast<qsizetype>(outputSize));
    // Freed on both paths, since the bytes were already copied into result; when nothing was
    // allocated, output is still nullptr and free does nothing.
    std::free(output);
    if (!ok && error) *error = QString::fromLocal8Bit(message);
    return result;
}

}  // namespace pelomar::assets
