#include "filelist/entry_preview.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QToolTip>
#include <algorithm>

namespace pelomar {

namespace {

EntryPreview problem(const char* words) {
    EntryPreview preview;
    preview.problem = QString::fromLatin1(words);
    return preview;
}

// The largest size within a square of the given side, never below one pixel either way.
QSize fitInto(QSize size, int side) {
    if (size.width() <= side && size.height() <= side) return size;
    const QSize fitted = size.scaled(side, side, Qt::KeepAspectRatio);
    return {std::max(1, fitted.width()), std::max(1, fitted.height())};
}

}  // namespace

EntryPreview makeEntryPreview(const QString& path, int longerSide) {
    const QFileInfo info(path);
    if (!info.exists()) return problem("This file does not exist.");
    if (info.isDir()) return problem("This is a folder, not a picture.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return problem("This file cannot be read.");

    // The content decides, not the name: a PNG named .jpg is no JPEG to the converter either.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead() || reader.format() != "jpeg")
        return problem("This file is not a JPEG picture.");
    const QSize stored = reader.size();
    if (!stored.isValid()) return problem("This picture is damaged and cannot be shown.");
    if (qint64(stored.width()) * stored.height() > kPreviewPixelLimit) {
        EntryPreview preview;
        preview.problem = QStringLiteral("This picture of %1 x %2 pixels is too large to preview.")
                              .arg(stored.width())
                              .arg(stored.height());
        return preview;
    }

    // A scaled size makes the JPEG reader decode at 1/2, 1/4 or 1/8 of the size straight from
    // the coefficients, which is what keeps a large photo quick. The size is of the stored
    // picture; the turn comes after.
    reader.setScaledSize(fitInto(stored, longerSide));
    QImage picture;
    if (!reader.read(&picture)) return problem("This picture is damaged and cannot be shown.");

    EntryPreview preview;
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    preview.originalSize = quarterTurn ? stored.transposed() : stored;
    preview.picture = std::move(picture);
    return preview;
}

QString entryPreviewToolTip(const EntryPreview& preview) {
    if (preview.picture.isNull()) return preview.problem.toHtmlEscaped();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    preview.picture.save(&buffer, "PNG");
    return QStringLiteral(
               "<div align=\"center\"><img src=\"data:image/png;base64,%1\" width=\"%2\" "
               "height=\"%3\"><br>%4 x %5</div>")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(preview.picture.width())
        .arg(preview.picture.height())
        .arg(preview.originalSize.width())
        .arg(preview.originalSize.height());
}

bool EntryPreviewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QToolTip::showText(event->globalPos(), toolTipFor(index.data(Qt::DisplayRole).toString()), view,
                       option.rect);
    return true;
}

QString EntryPreviewDelegate::toolTipFor(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (path != m_lastPath || modified != m_lastModified || size != m_lastSize) {
        m_lastToolTip = entryPreviewToolTip(makeEntryPreview(path));
        m_lastPath = path;
        m_lastModified = modified;
        m_lastSize = size;
    }
    return m_lastToolTip;
}

}  // namespace pelomar
