// The build draws the cursors, the application icon and the sample pictures into the
// program folder (the folder of the executables, where this test runs from too). These
// tests read them back the way the program and other readers will.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "app/app_icon.h"
#include "resources/ico_writer.h"
#include "support/cursor_file.h"

namespace {

QDir programFolder() {
    if (QCoreApplication::instance()) return QDir(QCoreApplication::applicationDirPath());
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 le16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}
quint32 le32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// One image of an .ico/.cur file, as its directory and its own header describe it.
struct IcoEntryInfo {
    int width = 0;
    int height = 0;
    int field1 = 0;  // planes in an icon, hotspot x in a cursor
    int field2 = 0;  // bit count in an icon, hotspot y in a cursor
    bool png = false;
    int bitsPerPixel = 0;  // from the BMP header, or 32 for an RGBA PNG
    QByteArray blob;
};

struct IcoInfo {
    int type = 0;
    std::vector<IcoEntryInfo> entries;
};

std::optional<IcoInfo> parseIco(const QByteArray& bytes) {
    if (bytes.size() < 6 || le16(bytes, 0) != 0) return std::nullopt;
    IcoInfo info;
    info.type = le16(bytes, 2);
    const int count = le16(bytes, 4);
    if (bytes.size() < 6 + 16 * count) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        IcoEntryInfo entry;
        entry.width = static_cast<uchar>(bytes[at]) ? static_cast<uchar>(bytes[at]) : 256;
        entry.height = static_cast<uchar>(bytes[at + 1]) ? static_cast<uchar>(bytes[at + 1]) : 256;
        entry.field1 = le16(bytes, at + 4);
        entry.field2 = le16(bytes, at + 6);
        const quint32 size = le32(bytes, at + 8);
        const quint32 offset = le32(bytes, at + 12);
        if (offset > static_cast<quint32>(bytes.size()) ||
            size > static_cast<quint32>(bytes.size()) - offset)
            return std::nullopt;
        entry.blob = bytes.mid(offset, size);
        entry.png = entry.blob.startsWith("\x89PNG\r\n\x1a\n");
        if (entry.png && entry.blob.size() > 25) {
            // IHDR colour type 6 is RGBA, 8 bits a channel.
            entry.bitsPerPixel = entry.blob[25] == 6 && entry.blob[24] == 8 ? 32 : 0;
        } else if (!entry.png && entry.blob.size() >= 40) {
            entry.bitsPerPixel = le16(entry.blob, 14);
        }
        info.entries.push_back(entry);
    }
    return info;
}

// Reads every image of a file through Qt's image readers.
std::vector<QImage> readImages(const QString& path) {
    QImageReader reader(path);
    std::vector<QImage> images;
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        images.push_back(reader.read());
    }
    return images;
}

// Rows from the top holding no visible pixel.
int firstOpaqueRow(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) return y;
    return -1;
}

struct CursorCase {
    const char* label;
    const char* file;
    int type;  // 2 for a cursor, 1 for an icon
};

class PointerFileTest : public ::testing::TestWithParam<CursorCase> {};

// The mean difference of two pictures of one size, over all four channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    if (left.size() != right.size()) return 255;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * left.width() * left.height());
}

TEST_P(PointerFileTest, HoldsA32PixelPictureAndADoubleSizedOneOfTheSameDesign) {
    const QString path = programFolder().filePath(QString::fromLatin1(GetParam().file));
    const auto info = parseIco(readAll(path));
    ASSERT_TRUE(info) << qPrintable(path);
    EXPECT_EQ(info->type, GetParam().type);
    ASSERT_EQ(info->entries.size(), 2u);

    const std::vector<QImage> images = readImages(path);
    ASSERT_EQ(images.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QImage& image = images[i];
        const int side = 32 << i;
        SCOPED_TRACE(side);
        ASSERT_FALSE(image.isNull()) << "Qt's ico reader refused " << qPrintable(path);
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(side - 1, side - 1)), 0);
        EXPECT_GE(firstOpaqueRow(image), 0) << "the picture is empty";
    }
    // Shrunk to the small size, the large picture shows what the small one shows.
    const QImage shrunk = images[1].scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(shrunk, images[0]), 8.0);
    // ... but it is drawn for its own grid, not the small one enlarged.
    const QImage enlarged = images[0].scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_GT(meanDifference(enlarged, images[1]), 1.0);
}

INSTANTIATE_TEST_SUITE_P(ProgramFolder, PointerFileTest,
                         ::testing::Values(CursorCase{"HandCursor", "HAND-M.CUR", 2},
                                           CursorCase{"DragIcon", "drag.ico", 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

TEST(HandCursor, HotspotIsAtTheFingertipAtEverySizeAndSurvivesLoading) {
    const QString path = programFolder().filePath(QStringLiteral("HAND-M.CUR"));
    const auto info = parseIco(readAll(path));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->entries.size(), 2u);
    const std::vector<QImage> images = readImages(path);
    ASSERT_EQ(images.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QPoint hotspot(info->entries[i].field1, info->entries[i].field2);
        SCOPED_TRACE(images[i].width());
        // The fingertip is the topmost part of the hand, and the click point must be on it.
        const int top = firstOpaqueRow(images[i]);
        EXPECT_LE(hotspot.y() - top, 2 << i) << "hotspot " << hotspot.x() << "," << hotspot.y();
        EXPECT_GE(qAlpha(images[i].pixel(hotspot)), 128);
    }
    // Both pictures name the same point of the hand.
    EXPECT_EQ(QPoint(info->entries[1].field1, info->entries[1].field2),
              QPoint(info->entries[0].field1, info->entries[0].field2) * 2);

    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "a QCursor needs a QGuiApplication";
    const auto cursor = loadCursorFile(path, 1.0);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotSpot(), QPoint(info->entries[0].field1, info->entries[0].field2));
    EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32));
}

// A pointer file built on the fly: a hand-like block at the given sizes, its hotspot at
// (11, 1) of the 32-pixel grid; a hotspot of -1 puts it outside the picture.
QByteArray pointerFile(const std::vector<int>& sides, int brokenSide = 0) {
    std::vector<pelomar::assets::IcoEntry> entries;
    for (int side : sides) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < side; ++y)
            for (int x = side / 4; x < side / 2; ++x)
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        const QPoint hotspot = side == brokenSide ? QPoint(side + 5, 0) : QPoint(11, 1) * side / 32;
        entries.push_back({image, pelomar::assets::IcoEncoding::Bmp32, hotspot});
    }
    return pelomar::assets::buildIcoFile(pelomar::assets::IcoKind::Cursor, entries);
}

struct ScaledPointerCase {
    const char* label;
    std::vector<int> sides;  // the pictures in the file, in order
    int brokenSide;          // the picture whose hotspot lies outside it, or 0
    qreal devicePixelRatio;
    int expectedSide;  // device pixels of the chosen picture
    QPoint expectedHotspot;
};

class ScaledPointerTest : public ::testing::TestWithParam<ScaledPointerCase> {};

// On a scaled screen the pointer keeps its size in points and takes the picture made for the
// scale, with the hotspot on the same point of the drawing.
TEST_P(ScaledPointerTest, TakesThePictureMadeForTheScreen) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "a QCursor needs a QGuiApplication";
    const ScaledPointerCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pointer.cur"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pointerFile(c.sides, c.brokenSide));
    file.close();

    const auto cursor = loadCursorFile(path, c.devicePixelRatio);
    ASSERT_TRUE(cursor);
    const QPixmap pixmap = cursor->pixmap();
    EXPECT_EQ(pixmap.size(), QSize(c.expectedSide, c.expectedSide));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(cursor->hotSpot(), c.expectedHotspot);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScaledPointerTest,
    ::testing::Values(
        ScaledPointerCase{"UnscaledScreenTakesTheSmallOne", {32, 64}, 0, 1.0, 32, {11, 1}},
        ScaledPointerCase{"DoubleScaleTakesTheLargeOne", {32, 64}, 0, 2.0, 64, {11, 1}},
        ScaledPointerCase{"HalfwayTakesTheLargerOne", {32, 64}, 0, 1.5, 64, {11, 1}},
        ScaledPointerCase{"TripleScaleTakesTheNearest", {32, 64}, 0, 3.0, 64, {11, 1}},
        ScaledPointerCase{"FileWithOnlyTheSmallOne", {32}, 0, 2.0, 32, {11, 1}},
        ScaledPointerCase{"ThreeSizesGiveTheOneForTheScale", {32, 48, 64}, 0, 2.0, 64, {11, 1}},
        ScaledPointerCase{
            "BrokenHotspotOfTheChosenPictureGivesTheMiddle", {32, 64}, 64, 2.0, 64, {16, 16}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

TEST(CursorFile, UnreadableOrMissingFileGivesNoCursor) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "a QCursor needs a QGuiApplication";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("HAND-M.CUR"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a cursor at all");
    file.close();

    EXPECT_FALSE(loadCursorFile(garbage));
    EXPECT_FALSE(loadCursorFile(dir.filePath(QStringLiteral("missing.cur"))));
}

TEST(CursorFile, IconWithoutHotspotIsCentred) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "a QCursor needs a QGuiApplication";
    const auto cursor = loadCursorFile(programFolder().filePath(QStringLiteral("drag.ico")));
    ASSERT_TRUE(cursor);
    // An icon's directory holds planes and bit count where a cursor holds its hotspot;
    // reading those as a hotspot would put the click point at (1, 32).
    EXPECT_EQ(cursor->hotSpot(), QPoint(16, 16));
}

TEST(ApplicationIconFile, HoldsFourSizesWithTheirColourDepths) {
    const QString path = programFolder().filePath(QStringLiteral("pelomar.ico"));
    const auto info = parseIco(readAll(path));
    ASSERT_TRUE(info) << qPrintable(path);
    EXPECT_EQ(info->type, 1);

    struct Expected {
        int size;
        int bits;
    };
    const std::vector<Expected> expected = {{32, 24}, {48, 32}, {128, 32}, {256, 32}};
    ASSERT_EQ(info->entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].size);
        const IcoEntryInfo& entry = info->entries[i];
        EXPECT_EQ(entry.width, expected[i].size);
        EXPECT_EQ(entry.height, expected[i].size);
        EXPECT_EQ(entry.bitsPerPixel, expected[i].bits);
        if (!entry.png) {
            EXPECT_EQ(entry.field2, expected[i].bits) << "directory bit count";
        }
    }

    std::set<int> readSizes;
    for (const QImage& image : readImages(path)) {
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        readSizes.insert(image.width());
    }
    EXPECT_EQ(readSizes, (std::set<int>{32, 48, 128, 256}));
}

TEST(ApplicationIconFile, SmallBitmapMasksOutItsCorners) {
    // Qt draws a 24-bit entry without its mask, so the mask is checked in the file itself.
    const auto info = parseIco(readAll(programFolder().filePath(QStringLiteral("pelomar.ico"))));
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->entries.empty());
    const IcoEntryInfo& entry = info->entries[0];
    ASSERT_FALSE(entry.png);
    ASSERT_EQ(entry.bitsPerPixel, 24);
    const int colourBytes = 32 * 3 * 32;  // rows of 96 bytes need no padding
    const int maskRowBytes = 4;
    ASSERT_EQ(entry.blob.size(), 40 + colourBytes + maskRowBytes * 32);
    const QByteArray mask = entry.blob.mid(40 + colourBytes);
    // Rows run bottom-up; bit 7 of a row's first byte is its leftmost pixel.
    const bool bottomLeftMasked = static_cast<uchar>(mask[0]) & 0x80;
    const bool topRightMasked = static_cast<uchar>(mask[31 * maskRowBytes + 3]) & 0x01;
    const int middle = 16 * maskRowBytes + 2;
    EXPECT_TRUE(bottomLeftMasked);
    EXPECT_TRUE(topRightMasked);
    EXPECT_EQ(static_cast<uchar>(mask[middle]) & 0x80, 0) << "the middle must be visible";
}

TEST(ApplicationIcon, EmbeddedBitmapIconOffersEverySize) {
    const QIcon icon = pelomarBitmapIcon();
    ASSERT_FALSE(icon.isNull());
    std::set<int> sizes;
    for (const QSize& size : icon.availableSizes()) sizes.insert(size.width());
    EXPECT_EQ(sizes, (std::set<int>{32, 48, 128, 256}));

    QImageReader reader(QStringLiteral(":/icons/pelomar-256.png"));
    const QImage large = reader.read();
    ASSERT_FALSE(large.isNull()) << qPrintable(reader.errorString());
    EXPECT_EQ(large.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(large.pixel(0, 255)), 0) << "the background must stay transparent";
}

// Where Qt draws SVG, the window's icon is the scalable drawing: at twice the scale it fills
// every device pixel with the same design as the bitmaps, instead of an enlarged small one.
TEST(ApplicationIcon, WindowIconIsSharpAtTwiceTheScale) {
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "this Qt has no SVG image plugin: the window uses the bitmaps";
    const QIcon icon = pelomarApplicationIcon();
    const QPixmap pixmap = icon.pixmap(QSize(128, 128), 2.0);
    ASSERT_EQ(pixmap.size(), QSize(256, 256));
    const QImage drawn(QStringLiteral(":/icons/pelomar-256.png"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_LT(meanDifference(pixmap.toImage(), drawn), 3.0)
        << "the SVG and the drawn bitmaps have drifted apart";
    const QImage enlarged = QImage(QStringLiteral(":/icons/pelomar-128.png"))
                                .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(pixmap.toImage(), drawn), meanDifference(enlarged, drawn));
}

TEST(ApplicationIcon, DesktopPictureIs256Pixels) {
    const QString path = programFolder().filePath(QStringLiteral("pelomar.png"));
    EXPECT_EQ(QImageReader::imageFormat(path), "png");
    EXPECT_EQ(QImage(path).size(), QSize(256, 256));
}

// The layout of one JPEG as its frame header and EXIF segment state it.
struct JpegLayout {
    bool valid = false;
    bool progressive = false;
    int width = 0;
    int height = 0;
    int components = 0;
    int lumaSampling = 0;  // horizontal * 16 + vertical factor of the first component
    bool restartMarkers = false;
};

JpegLayout readJpegLayout(const QByteArray& bytes) {
    JpegLayout layout;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return layout;
    qsizetype at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const uchar marker = data[at + 1];
        const int length = qFromBigEndian<quint16>(data + at + 2);
        if (marker == 0xDD) layout.restartMarkers = qFromBigEndian<quint16>(data + at + 4) > 0;
        if ((marker == 0xC0 || marker == 0xC2) && at + 4 + 8 <= size) {
            layout.progressive = marker == 0xC2;
            layout.height = qFromBigEndian<quint16>(data + at + 5);
            layout.width = qFromBigEndian<quint16>(data + at + 7);
            layout.components = data[at + 9];
            layout.lumaSampling = data[at + 11];
            layout.valid = true;
        }
        if (marker == 0xDA) break;  // entropy-coded data follows
        at += 2 + length;
    }
    return layout;
}

struct SampleCase {
    const char* name;
    int width;  // as stored
    int height;
    int components;
    int lumaSampling;  // 0x22: 4:2:0, 0x11: 4:4:4 (or grayscale)
    bool progressive;
    bool restartMarkers;
    QImageIOHandler::Transformations transformation;
};

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, DecodesWithTheStatedLayout) {
    const SampleCase& sample = GetParam();
    const QString path =
        programFolder().filePath(QStringLiteral("Samples/") + QString::fromLatin1(sample.name));
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(path);
    EXPECT_LT(bytes.size(), 200 * 1024) << "samples are meant to be small";

    const JpegLayout layout = readJpegLayout(bytes);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.width, sample.width);
    EXPECT_EQ(layout.height, sample.height);
    EXPECT_EQ(layout.components, sample.components);
    EXPECT_EQ(layout.lumaSampling, sample.lumaSampling);
    EXPECT_EQ(layout.progressive, sample.progressive);
    EXPECT_EQ(layout.restartMarkers, sample.restartMarkers);

    QImageReader reader(path);
    EXPECT_EQ(reader.transformation(), sample.transformation);
    reader.setAutoTransform(false);
    const QImage stored = reader.read();
    ASSERT_FALSE(stored.isNull()) << qPrintable(reader.errorString());
    EXPECT_EQ(stored.size(), QSize(sample.width, sample.height));
    EXPECT_EQ(stored.isGrayscale(), sample.components == 1);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramFolder, SampleTest,
    ::testing::Values(SampleCase{"sunset-landscape.jpg", 640, 480, 3, 0x22, false, false,
                                 QImageIOHandler::TransformationNone},
                      SampleCase{"flower-garden.jpg", 480, 360, 3, 0x11, false, false,
                                 QImageIOHandler::TransformationNone},
                      SampleCase{"grayscale-pattern.jpg", 400, 300, 1, 0x11, false, false,
                                 QImageIOHandler::TransformationNone},
                      SampleCase{"progressive-gradient.jpg", 512, 384, 3, 0x22, true, false,
                                 QImageIOHandler::TransformationNone},
                      SampleCase{"rotated-portrait.jpg", 480, 320, 3, 0x22, false, false,
                                 QImageIOHandler::TransformationRotate90},
                      SampleCase{"city-night.jpg", 333, 247, 3, 0x22, false, true,
                                 QImageIOHandler::TransformationNone}),
    [](const auto& paramInfo) {
        return QString::fromLatin1(paramInfo.param.name)
            .section('.', 0, 0)
            .remove('-')
            .toStdString();
    });

TEST(Samples, FolderHoldsOnlyDecodableJpegs) {
    const QDir samples(programFolder().filePath(QStringLiteral("Samples")));
    const QStringList names = samples.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_GE(names.size(), 4);
    for (const QString& name : names) {
        QImageReader reader(samples.filePath(name));
        EXPECT_EQ(reader.format(), "jpeg") << qPrintable(name);
        EXPECT_FALSE(reader.read().isNull()) << qPrintable(name);
    }
}

TEST(Samples, RotatedPortraitStandsUprightOnceTurned) {
    QImageReader reader(programFolder().filePath(QStringLiteral("Samples/rotated-portrait.jpg")));
    reader.setAutoTransform(true);
    const QImage shown = reader.read();
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(shown.size(), QSize(320, 480));
    // Upright, the top quarter is sky and the bottom quarter dark sea: upside down (the
    // wrong turn for orientation 6) swaps the two.
    const auto bandBrightness = [&shown](int top, int height) {
        qint64 sum = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = 0; x < shown.width(); ++x) sum += qGray(shown.pixel(x, y));
        return static_cast<int>(sum / (qint64(height) * shown.width()));
    };
    const int quarter = shown.height() / 4;
    const int sky = bandBrightness(0, quarter);
    const int sea = bandBrightness(shown.height() - quarter, quarter);
    EXPECT_GT(sky, sea + 30) << "sky " << sky << ", sea " << sea;
}

}  // namespace
