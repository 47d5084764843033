#include "filelist/entry_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImageReader>
#include <QToolTip>
#include <algorithm>
#include <mutex>
#include <thread>

#include "filelist/file_list_view.h"

namespace pelomar {

namespace {

EntryPreview problem(const char* words) {
    EntryPreview preview;
    preview.problem = QCoreApplication::translate("FileList", words);
    return preview;
}

// The largest size within a square of the given side, never below one pixel either way.
QSize fitInto(QSize size, int side) {
    if (size.width() <= side && size.height() <= side) return size;
    const QSize fitted = size.scaled(side, side, Qt::KeepAspectRatio);
    return {std::max(1, fitted.width()), std::max(1, fitted.height())};
}

}  // namespace

EntryPreview makeEntryPreview(const QByteArray& path, int longerSide) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return problem(QT_TRANSLATE_NOOP("FileList", "This file does not exist."));
    if (S_ISDIR(info.st_mode))
        return problem(QT_TRANSLATE_NOOP("FileList", "This is a folder, not a picture."));
    // By its bytes: a name that is no valid UTF-8 cannot go through QFile's text.
    // O_NONBLOCK: a pipe named .jpg must not hold the reading forever.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return problem(QT_TRANSLATE_NOOP("FileList", "This file cannot be read."));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return problem(QT_TRANSLATE_NOOP("FileList", "This file cannot be read."));
    }

    // The content decides, not the name: a PNG named .jpg is no JPEG to the converter either.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead() || reader.format() != "jpeg")
        return problem(QT_TRANSLATE_NOOP("FileList", "This file is not a JPEG picture."));
    const QSize stored = reader.size();
    if (!stored.isValid())
        return problem(
            QT_TRANSLATE_NOOP("FileList", "This picture is damaged and cannot be shown."));
    if (qint64(stored.width()) * stored.height() > kPreviewPixelLimit) {
        EntryPreview preview;
        preview.problem = QCoreApplication::translate(
                              "FileList", "This picture of %1 x %2 pixels is too large to preview.")
                              .arg(stored.width())
                              .arg(stored.height());
        return preview;
    }

    // A scaled size makes the JPEG reader decode at 1/2, 1/4 or 1/8 of the size straight from
    // the coefficients, which is what keeps a large photo quick. The size is of the stored
    // picture; the turn comes after.
    reader.setScaledSize(fitInto(stored, longerSide));
    QImage picture;
    if (!reader.read(&picture))
        return problem(
            QT_TRANSLATE_NOOP("FileList", "This picture is damaged and cannot be shown."));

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
    //: A picture's width and height in pixels, under its preview.
    const QString size = QCoreApplication::translate("FileList", "%1 x %2")
                             .arg(preview.originalSize.width())
                             .arg(preview.originalSize.height());
    return QStringLiteral(
               "<div align=\"center\"><img src=\"data:image/png;base64,%1\" width=\"%2\" "
               "height=\"%3\"><br>%4</div>")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(preview.picture.width())
        .arg(preview.picture.height())
        .arg(size.toHtmlEscaped());
}

// Where a reading hands its outcome back: the delegate, while it lives. A reading that ends
// after the delegate has gone finds nobody there.
struct EntryPreviewDelegate::Mailbox {
    std::mutex mutex;
    EntryPreviewDelegate* delegate = nullptr;
};

EntryPreviewDelegate::EntryPreviewDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->delegate = this;
}

EntryPreviewDelegate::~EntryPreviewDelegate() {
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->delegate = nullptr;
}

bool EntryPreviewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid()) {
        // Away from the entries a reading that ends late shows nothing.
        if (event && event->type() == QEvent::ToolTip) m_wanted.reset();
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const auto* list = qobject_cast<const FileListView*>(view);
    const std::optional<FileEntry> entry = list ? list->entryAt(index.row()) : std::nullopt;
    if (!entry) return QStyledItemDelegate::helpEvent(event, view, option, index);

    m_wanted = Wanted{entry->path, event->globalPos(), view, option.rect};
    if (m_last && m_last->path == entry->path) {
        QToolTip::showText(event->globalPos(), m_last->toolTip, view, option.rect);
    } else {
        QToolTip::hideText();
    }
    // Read again even when known: the file may have changed since.
    if (!m_reading) startReading(entry->path);
    return true;
}

void EntryPreviewDelegate::startReading(const QByteArray& path) {
    m_reading = true;
    std::optional<Reading> last = m_last;
    std::thread([path, last = std::move(last), mailbox = m_mailbox] {
        Reading reading;
        reading.path = path;
        struct stat info {};
        if (::stat(path.constData(), &info) == 0) {
            reading.stamp.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec)
                                         .addMSecs(info.st_mtim.tv_nsec / 1000000);
            reading.stamp.size = info.st_size;
        }
        if (last && last->path == path && last->stamp == reading.stamp && reading.stamp.size >= 0)
            reading.toolTip = last->toolTip;
        else
            reading.toolTip = entryPreviewToolTip(makeEntryPreview(path));
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->delegate) return;
        QMetaObject::invokeMethod(
            mailbox->delegate,
            [delegate = mailbox->delegate, reading] { delegate->readingDone(reading); },
            Qt::QueuedConnection);
    }).detach();
}

void EntryPreviewDelegate::readingDone(const Reading& reading) {
    m_reading = false;
    m_last = reading;
    if (!m_wanted) return;
    if (m_wanted->path != reading.path) {
        // The pointer moved on to another entry meanwhile: that one is read now.
        startReading(m_wanted->path);
        return;
    }
    if (m_wanted->view)
        QToolTip::showText(m_wanted->globalPos, reading.toolTip, m_wanted->view, m_wanted->rect);
}

}  // namespace pelomar
