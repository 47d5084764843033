// Times the tooltip preview of one large JPEG: the reduced-size decode, the turn and the
// tooltip's own PNG, as a hover pays for them. Without an argument it encodes a 20-megapixel
// picture (5472 x 3648, as a full-frame camera writes) with photo-like detail at quality 92.
// Prints the wall time a person waits and the processor time spent, which is the wall time of
// a quiet machine; on a busy one the two differ.
//
// usage: pelomar_bench_preview [JPEG] [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "filelist/entry_preview.h"
#include "resources/jpeg_writer.h"

namespace {

double processorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Smooth light and shade with fine grain on top: about as hard on the entropy decoder as a
// camera photo, unlike a flat gradient.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(20);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double shade = 0.5 + 0.25 * std::sin(x * 0.004) * std::cos(y * 0.006) +
                                 0.15 * std::sin((x + y) * 0.05);
            for (int c = 0; c < 3; ++c) {
                const int grain = static_cast<int>(random.bounded(24)) - 12;
                const int value = static_cast<int>(shade * (180 + 30 * c)) + grain;
                line[3 * x + c] = static_cast<uchar>(std::clamp(value, 0, 255));
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 15;

    QTemporaryDir folder;
    QString file = args.size() > 1 ? args[1] : QString();
    if (file.isEmpty()) {
        file = folder.filePath("photo-20mp.jpg");
        pelomar::assets::JpegSettings settings;
        settings.quality = 92;
        QString error;
        const QByteArray bytes =
            pelomar::assets::encodeJpeg(photoLike(5472, 3648), settings, &error);
        QFile out(file);
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) ||
            out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the test picture: %s\n", qPrintable(error));
            return 1;
        }
    }

    const pelomar::EntryPreview first = pelomar::makeEntryPreview(QFile::encodeName(file));
    if (first.picture.isNull()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(first.problem));
        return 1;
    }
    const double megapixels =
        first.originalSize.width() * double(first.originalSize.height()) / 1e6;
    std::printf("%s: %d x %d (%.1f megapixels, %.1f MB), preview %d x %d\n",
                qPrintable(QFileInfo(file).fileName()), first.originalSize.width(),
                first.originalSize.height(), megapixels, QFileInfo(file).size() / 1e6,
                first.picture.width(), first.picture.height());

    std::vector<double> wall;
    std::vector<double> processor;
    for (int i = 0; i < rounds; ++i) {
        const double processorStart = processorMilliseconds();
        QElapsedTimer timer;
        timer.start();
        const QString tip =
            pelomar::entryPreviewToolTip(pelomar::makeEntryPreview(QFile::encodeName(file)));
        wall.push_back(timer.nsecsElapsed() / 1e6);
        processor.push_back(processorMilliseconds() - processorStart);
        if (tip.isEmpty()) return 1;
    }
    std::printf(
        "preview of a %.1f-megapixel JPEG: median %.1f ms (best %.1f ms), processor time "
        "%.1f ms, over %d rounds\n",
        megapixels, median(wall), *std::min_element(wall.begin(), wall.end()), median(processor),
        rounds);
    return 0;
}
