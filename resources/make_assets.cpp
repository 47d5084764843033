// Build-time tool: draws the program's cursors, icons and sample pictures and writes them
// where the build expects them.
//
//   pelomar-assets <program folder> <icon folder>
//
// The program folder receives HAND-M.CUR, drag.ico, pelomar.ico, pelomar.png and Samples/;
// the icon folder receives pelomar-<size>.png, which the build embeds in the program.

#include <QDir>
#include <QSaveFile>
#include <QTransform>
#include <cstdio>
#include <functional>

#include "resources/asset_drawings.h"
#include "resources/ico_writer.h"
#include "resources/jpeg_writer.h"

using namespace pelomar::assets;

namespace {

constexpr int kIconSizes[] = {32, 48, 128, 256};

bool writeFile(const QString& path, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "pelomar-assets: nothing to write for %s\n", qPrintable(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "pelomar-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool writePng(const QString& path, const QImage& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "pelomar-assets: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeIcons(const QDir& programDir, const QDir& iconDir) {
    std::vector<IcoEntry> entries;
    bool ok = true;
    for (int size : kIconSizes) {
        const QImage image = drawApplicationIcon(size);
        ok &= writePng(iconDir.filePath(QStringLiteral("pelomar-%1.png").arg(size)), image);
        // The smallest size stays a classic 24-bit bitmap for old icon readers; the large
        // ones are PNG streams, as the 256-pixel entry must be on Windows.
        const IcoEncoding encoding = size == 32   ? IcoEncoding::Bmp24
                                     : size == 48 ? IcoEncoding::Bmp32
                                                  : IcoEncoding::Png;
        entries.push_back({image, encoding, {}});
        if (size == 256) ok &= writePng(programDir.filePath(QStringLiteral("pelomar.png")), image);
    }
    ok &= writeFile(programDir.filePath(QStringLiteral("pelomar.ico")),
                    buildIcoFile(IcoKind::Icon, entries));
    return ok;
}

// Each cursor holds its picture at the design size first, which every reader takes, and at
// twice that size for screens scaled by two.
bool writeCursors(const QDir& programDir) {
    std::vector<IcoEntry> hand;
    std::vector<IcoEntry> drag;
    for (int size : {kCursorDesignSize, 2 * kCursorDesignSize}) {
        hand.push_back({drawHandCursor(size), IcoEncoding::Bmp32, handCursorHotspot(size)});
        drag.push_back({drawDragCursor(size), IcoEncoding::Bmp32, {}});
    }
    bool ok = writeFile(programDir.filePath(QStringLiteral("HAND-M.CUR")),
                        buildIcoFile(IcoKind::Cursor, hand));
    ok &= writeFile(programDir.filePath(QStringLiteral("drag.ico")),
                    buildIcoFile(IcoKind::Icon, drag));
    return ok;
}

struct Sample {
    const char* name;
    std::function<QImage()> draw;
    JpegSettings settings;
};

bool writeSamples(const QDir& samplesDir) {
    // EXIF orientation 6 asks the viewer to turn the stored pixels 90 degrees clockwise,
    // so the upright drawing is stored turned the other way.
    const auto storedForOrientation6 = [] {
        return drawLighthousePortrait(320, 480).transformed(QTransform().rotate(-90));
    };
    const Sample samples[] = {
        {"sunset-landscape.jpg",
         [] { return drawSunsetLandscape(640, 480); },
         {JpegColour::Ycc420, 85, false, 0, 0}},
        {"flower-garden.jpg",
         [] { return drawFlowerGarden(480, 360); },
         {JpegColour::Ycc444, 88, false, 0, 0}},
        {"grayscale-pattern.jpg",
         [] { return drawGrayscalePattern(400, 300); },
         {JpegColour::Gray, 90, false, 0, 0}},
        {"progressive-gradient.jpg",
         [] { return drawProgressiveGradient(512, 384); },
         {JpegColour::Ycc420, 85, true, 0, 0}},
        {"rotated-portrait.jpg", storedForOrientation6, {JpegColour::Ycc420, 85, false, 0, 6}},
        // Odd sides leave partial blocks; restart markers every two block rows.
        {"city-night.jpg",
         [] { return drawCityNight(333, 247); },
         {JpegColour::Ycc420, 80, false, 2, 0}},
    };
    bool ok = true;
    for (const Sample& sample : samples) {
        QString error;
        const QByteArray jpeg = encodeJpeg(sample.draw(), sample.settings, &error);
        if (jpeg.isEmpty()) {
            std::fprintf(stderr, "pelomar-assets: cannot encode %s: %s\n", sample.name,
                         qPrintable(error));
            ok = false;
            continue;
        }
        ok &= writeFile(samplesDir.filePath(QString::fromLatin1(sample.name)), jpeg);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelomar-assets <program folder> <icon folder>\n");
        return 2;
    }
    const QDir programDir(QString::fromLocal8Bit(argv[1]));
    const QDir iconDir(QString::fromLocal8Bit(argv[2]));
    const QDir samplesDir(programDir.filePath(QStringLiteral("Samples")));
    for (const QDir& dir : {programDir, iconDir, samplesDir}) {
        if (!QDir().mkpath(dir.path())) {
            std::fprintf(stderr, "pelomar-assets: cannot create %s\n", qPrintable(dir.path()));
            return 1;
        }
    }
    bool ok = writeIcons(programDir, iconDir);
    ok &= writeCursors(programDir);
    ok &= writeSamples(samplesDir);
    return ok ? 0 : 1;
}
