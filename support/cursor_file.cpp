#include "support/cursor_file.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>
#include <cmath>

namespace {

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;
constexpr quint16 kCursorType = 2;

// The hotspot that a cursor file's directory names for its picture number `index`, when the
// file is a cursor.
std::optional<QPoint> readHotspot(const QByteArray& head, int index, QSize imageSize) {
    const qsizetype entry = kHeaderSize + qsizetype(index) * kEntrySize;
    if (head.size() < entry + kEntrySize) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    if (qFromLittleEndian<quint16>(bytes + 2) != kCursorType) return std::nullopt;
    const QPoint hotspot(qFromLittleEndian<quint16>(bytes + entry + 4),
                         qFromLittleEndian<quint16>(bytes + entry + 6));
    // A hotspot outside the picture is a broken file; QCursor would reject it anyway.
    if (!QRect(QPoint(0, 0), imageSize).contains(hotspot)) return std::nullopt;
    return hotspot;
}

struct Picture {
    QImage image;
    int index = 0;
    int baseWidth = 0;  // the first picture's, the pointer's size on an unscaled screen
};

// The picture whose width comes nearest to the first one's times the ratio; on a tie the
// larger, which shrinks more cleanly than a small one grows.
Picture pictureForRatio(QImageReader& reader, qreal devicePixelRatio) {
    Picture best;
    best.image = reader.read();
    if (best.image.isNull()) return best;
    best.baseWidth = best.image.width();
    const qreal wanted = best.image.width() * devicePixelRatio;
    for (int index = 1; reader.jumpToImage(index); ++index) {
        const QImage candidate = reader.read();
        if (candidate.isNull() || candidate.width() != candidate.height()) continue;
        const qreal distance = std::abs(candidate.width() - wanted);
        const qreal bestDistance = std::abs(best.image.width() - wanted);
        if (distance < bestDistance ||
            (distance == bestDistance && candidate.width() > best.image.width()))
            best = {candidate, index, best.baseWidth};
    }
    return best;
}

}  // namespace

std::optional<QCursor> loadCursorFile(const QString& path) {
    return loadCursorFile(path, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

std::optional<QCursor> loadCursorFile(const QString& path, qreal devicePixelRatio) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(kHeaderSize + 0xffff * kEntrySize);
    file.seek(0);

    // The suffix decides nothing: HAND-M.CUR in upper case still goes to the ico reader.
    QImageReader reader(&file, "ico");
    Picture picture = pictureForRatio(reader, devicePixelRatio);
    if (picture.image.isNull()) return std::nullopt;

    QPixmap pixmap = QPixmap::fromImage(picture.image);
    // The pointer keeps the size of the first picture on the screen, however many pixels the
    // chosen one has.
    const qreal ratio = qreal(picture.image.width()) / picture.baseWidth;
    pixmap.setDevicePixelRatio(ratio);
    // An icon has no hotspot: its middle clicks.
    const QPoint hotspot =
        readHotspot(head, picture.index, picture.image.size())
            .value_or(QPoint(picture.image.width() / 2, picture.image.height() / 2));
    // Qt takes the hotspot in points and Wayland scales it with the picture, but Qt's X11 back
    // end hands it to the X server as it is, where it counts the picture's pixels.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QCursor(pixmap, hotspot.x(), hotspot.y());
    return QCursor(pixmap, qRound(hotspot.x() / ratio), qRound(hotspot.y() / ratio));
}
