/*
 * Packs a list of images into the ICO or CUR container as one byte array. buildIcoFile checks
 * every entry and encodes each through encodeEntry as a BMP-style bitmap or a PNG. Only then does
 * it write the 6-byte header, one 16-byte directory entry per image, and the encoded images in the
 * same order. Any failed check or encoding makes it return an empty array instead of a partial
 * file.
 */
#include "resources/ico_writer.h"

#include <QBuffer>
#include <QtEndian>

namespace pelomar::assets {
namespace {

constexpr int kDirHeaderSize = 6;
constexpr int kDirEntrySize = 16;
constexpr int kBitmapInfoHeaderSize = 40;
constexpr int kMaxSide = 256;
// A pixel this transparent or more is left out of the 1-bit mask.
constexpr int kMaskAlphaThreshold = 128;

void putU8(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xff));
}

void putU16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Rows are padded to whole 32-bit words: 48 pixels at 24 bits is 1152 bits, giving 144 bytes, and
// a 48-pixel mask row of 48 bits gives 8 bytes.
int paddedRowBytes(int bits) {
    return ((bits + 31) / 32) * 4;
}

QByteArray encodeBmp(const QImage& source, int bitsPerPixel) {
    // Non-premultiplied ARGB, so the colour bytes written are straight values even where alpha is
    // partial.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int colourRowBytes = paddedRowBytes(width * bitsPerPixel);
    const int maskRowBytes = paddedRowBytes(width);

    QByteArray out;
    // The height covers the colour rows and the mask rows stacked together.
    putU32(out, kBitmapInfoHeaderSize);
    putU32(out, static_cast<quint32>(width));
    putU32(out, static_cast<quint32>(height * 2));
    putU16(out, 1);
    putU16(out, static_cast<quint16>(bitsPerPixel));
    putU32(out, 0);  // uncompressed
    // The image size covers colour and mask rows together; the four zeros after it are the
    // resolution and palette counts.
    putU32(out, static_cast<quint32>((colourRowBytes + maskRowBytes) * height));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);

    // DIB rows run bottom-up.
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const bool opaque = qAlpha(pixel) >= kMaskAlphaThreshold;
            if (bitsPerPixel == 32) {
                putU8(row, qBlue(pixel));
                putU8(row, qGreen(pixel));
                putU8(row, qRed(pixel));
                putU8(row, qAlpha(pixel));
            } else {
                // Masked-out pixels must be black so that AND-then-XOR leaves the screen as is.
                putU8(row, opaque ? qBlue(pixel) : 0);
                putU8(row, opaque ? qGreen(pixel) : 0);
                putU8(row, opaque ? qRed(pixel) : 0);
            }
        }
        row.append(colourRowBytes - row.size(), '\0');
        out.append(row);
    }
    // The 1-bit mask follows, also bottom-up; a set bit marks a transparent pixel, the most
    // significant bit being the leftmost pixel of each byte, and the 32-bit form writes this mask
    // besides its alpha.
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(maskRowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < kMaskAlphaThreshold)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

QByteArray encodePng(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed save returns an empty array, which buildIcoFile treats as failure.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
    return out;
}

QByteArray encodeEntry(const IcoEntry& entry) {
    switch (entry.encoding) {
        case IcoEncoding::Bmp24:
            return encodeBmp(entry.image, 24);
        case IcoEncoding::Bmp32:
            return encodeBmp(entry.image, 32);
        case IcoEncoding::Png:
            return encodePng(entry.image);
    }
    return {};
}

int bitsOf(IcoEncoding encoding) {
    // PNG entries are recorded as 32 bits per pixel in the directory.
    return encoding == IcoEncoding::Bmp24 ? 24 : 32;
}

}  // namespace

QByteArray buildIcoFile(IcoKind kind, const std::vector<IcoEntry>& entries) {
    // The entry count is stored in 16 bits, hence the 0xffff limit; an empty image, or one wider
    // or taller than 256, is rejected.
    if (entries.empty() || entries.size() > 0xffff) return {};
    std::vector<QByteArray> blobs;
    for (const IcoEntry& entry : entries) {
        const QSize size = entry.image.size();
        if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
        QByteArray blob = encodeEntry(entry);
        if (blob.isEmpty()) return {};
        blobs.push_back(std::move(blob));
    }

    QByteArray out;
    putU16(out, 0);
    putU16(out, static_cast<quint16>(kind));
    putU16(out, static_cast<quint16>(entries.size()));

    // Image data starts after the header and all directory entries, at 6 + 3 * 16 = 54 with 3
    // entries, and each later offset advances by the previous blob's size, matching the order in
    // which the blobs are appended.
    quint32 offset = kDirHeaderSize + kDirEntrySize * static_cast<quint32>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const IcoEntry& entry = entries[i];
        // A side of 256 does not fit in a byte; the format writes it as 0.
        putU8(out, entry.image.width() == kMaxSide ? 0 : entry.image.width());
        putU8(out, entry.image.height() == kMaxSide ? 0 : entry.image.height());
        putU8(out, 0);  // not a palette image
        putU8(out, 0);
        if (kind == IcoKind::Cursor) {
            // Cursors keep their hotspot where icons keep planes and bit count.
            putU16(out, static_cast<quint16>(entry.hotspot.x()));
            putU16(out, static_cast<quint16>(entry.hotspot.y()));
        } else {
            putU16(out, 1);
            putU16(out, static_cast<quint16>(bitsOf(entry.encoding)));
        }
        putU32(out, static_cast<quint32>(blobs[i].size()));
        putU32(out, offset);
        offset += static_cast<quint32>(blobs[i].size());
    }
    for (const QByteArray& blob : blobs) out.append(blob);
    return out;
}

}  // namespace pelomar::assets
