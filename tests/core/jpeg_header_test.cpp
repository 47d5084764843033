/*
 * Checks jpegPixelCount against small JPEG streams built in memory from the segment and frame
 * helpers, written to a temporary folder and read back by path. The table pairs each stream with
 * the width times height expected from its frame header. It expects nullopt when the stream has no
 * frame header before its scan, gives a zero height, is cut short, breaks the marker structure or
 * is not a JPEG at all. A second test passes paths that are not regular files and expects nullopt
 * for each.
 */
#include "support/jpeg_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "core_test_support.h"

namespace pelomar {
namespace {

// A segment: its marker, then its length (which counts itself) and its bytes.
QByteArray segment(unsigned char marker, const QByteArray& bytes) {
    // The two length bytes count themselves, so 65 table bytes give a length of 67, written high
    // byte first as 0 and 67.
    const int length = static_cast<int>(bytes.size()) + 2;
    return QByteArray("\xFF") + char(marker) + char(length >> 8) + char(length & 0xFF) + bytes;
}

// A frame header of three components at 8 bits.
QByteArray frame(unsigned char marker, int width, int height) {
    // Height comes before width, each as two bytes with the high byte first. For example, a height
    // of 240 is written as 0 and 240.
    return segment(marker, QByteArray("\x08") + char(height >> 8) + char(height & 0xFF) +
                               char(width >> 8) + char(width & 0xFF) +
                               QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10));
}

// Every case meant to succeed begins with this pair.
const QByteArray kStart("\xFF\xD8", 2);
const QByteArray kApp0 = segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const QByteArray kTables = segment(0xDB, QByteArray(65, '\x01'));
// Two loose bytes follow the scan header. In each case meant to succeed, the frame header comes
// before the scan.
const QByteArray kScan = segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34";

TEST(JpegPixelCount, ReadsTheFrameHeaderOnly) {
    // The largest case needs a qint64 product, because 65535 × 65535 is 4294836225, beyond int.
    // The 60000-byte segment has length 60002, split into the nonzero bytes 234 and 98, so both
    // length bytes matter.
    const struct {
        const char* name;
        QByteArray bytes;
        // nullopt where no count may be read.
        std::optional<qint64> pixels;
    } cases[] = {
        {"baseline", kStart + kApp0 + kTables + frame(0xC0, 320, 240) + kScan, 320 * 240},
        {"progressive", kStart + kApp0 + frame(0xC2, 4000, 3000) + kScan, 12'000'000},
        {"largest", kStart + frame(0xC1, 65535, 65535) + kScan, qint64(65535) * 65535},
        // DHT, JPG and DAC share the frame headers' range of markers but are none.
        {"huffman table first",
         kStart + segment(0xC4, QByteArray(30, '\x02')) + frame(0xC0, 16, 8) + kScan, 128},
        {"arithmetic table first",
         kStart + segment(0xCC, QByteArray(2, '\x03')) + frame(0xC9, 10, 10) + kScan, 100},
        {"fill bytes before a marker", kStart + "\xFF\xFF\xFF" + kApp0 + frame(0xC0, 2, 3), 6},
        {"a large segment first",
         kStart + segment(0xE1, QByteArray(60000, 'e')) + frame(0xC0, 7, 9) + kScan, 63},
        {"scan before any frame", kStart + kApp0 + kScan + frame(0xC0, 8, 8), std::nullopt},
        {"height given later", kStart + frame(0xC0, 100, 0) + kScan, std::nullopt},
        {"cut inside the frame", kStart + kApp0 + frame(0xC0, 8, 8).left(6), std::nullopt},
        {"cut inside a segment", kStart + kApp0.left(9), std::nullopt},
        {"no marker where one belongs", kStart + QByteArray("\x00\x10", 2) + frame(0xC0, 8, 8),
         std::nullopt},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n") + frame(0xC0, 8, 8), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    // The folder and every case file in it go away when dir leaves scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after the case.
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".jpg");
        ASSERT_TRUE(testing::writeFile(path, c.bytes));
        // The path is given as file-system bytes, the form jpegPixelCount takes.
        EXPECT_EQ(jpegPixelCount(QFile::encodeName(path)), c.pixels);
    }
}

TEST(JpegPixelCount, NoRegularFileHasNoSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.jpg"));
    // A pipe with no writer would hold up a read that waits for one.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(jpegPixelCount(fifo), std::nullopt);
    // A folder, a missing file and an empty path each expect nullopt as well.
    EXPECT_EQ(jpegPixelCount(QFile::encodeName(dir.path())), std::nullopt);
    EXPECT_EQ(jpegPixelCount(QFile::encodeName(dir.filePath("missing.jpg"))), std::nullopt);
    EXPECT_EQ(jpegPixelCount(QByteArray()), std::nullopt);
}

}  // namespace
}  // namespace pelomar
