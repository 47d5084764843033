#include "support/cursor_file.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;
constexpr quint16 kCursorType = 2;

// The hotspot of the first image of a cursor file, when the file is one.
std::optional<QPoint> readHotspot(const QByteArray& head, QSize imageSize) {
    if (head.size() < kHeaderSize + kEntrySize) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    if (qFromLittleEndian<quint16>(bytes + 2) != kCursorType) return std::nullopt;
    const QPoint hotspot(qFromLittleEndian<quint16>(bytes + kHeaderSize + 4),
                         qFromLittleEndian<quint16>(bytes + kHeaderSize + 6));
    // A hotspot outside the picture is a broken file; QCursor would reject it anyway.
    if (!QRect(QPoint(0, 0), imageSize).contains(hotspot)) return std::nullopt;
    return hotspot;
}

}  // namespace

std::optional<QCursor> loadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(kHeaderSize + kEntrySize);
    file.seek(0);

    // The suffix decides nothing: HAND-M.CUR in upper case still goes to the ico reader.
    QImageReader reader(&file, "ico");
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;

    const QPixmap pixmap = QPixmap::fromImage(image);
    if (const auto hotspot = readHotspot(head, image.size()))
        return QCursor(pixmap, hotspot->x(), hotspot->y());
    return QCursor(pixmap);
}
