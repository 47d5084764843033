/*
 * Makes list entries, each with a fresh id, its path bytes, the text shown for it and the tree it
 * came from. It also converts between path bytes and text with QFile's local encoding, escaping
 * control characters in the shown text.
 */
#include "filelist/file_entry.h"

#include <QFile>
#include <algorithm>
#include <atomic>

namespace pelomar {

namespace {

EntryId nextEntryId() {
    // The counter is shared by every thread and pre-incremented, so ids start at 1 and calls on
    // different threads get distinct ones.
    static std::atomic<EntryId> last{0};
    return ++last;
}

}  // namespace

FileEntry makeFileEntry(const QByteArray& path, const QByteArray& treeRoot) {
    return {nextEntryId(), path, shownTextOf(path), treeRoot};
}

FileEntry makeFileEntry(QByteArray path, QString shownText, QByteArray treeRoot) {
    return {nextEntryId(), std::move(path), std::move(shownText), std::move(treeRoot)};
}

FileEntry makeFileEntry(const QString& path) {
    return makeFileEntry(nativePathOf(path));
}

QString displayTextOf(const QByteArray& path) {
    return QFile::decodeName(path);
}

QString escapeControlCharacters(const QString& text) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    // Text with no control character is returned as it is, without building a copy.
    if (std::none_of(text.begin(), text.end(), isControl)) return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControl(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
            case '\n':
                escaped += QLatin1String("\\n");
                break;
            case '\t':
                escaped += QLatin1String("\\t");
                break;
            case '\r':
                escaped += QLatin1String("\\r");
                break;
            default:
                // Any other control character becomes \x with two uppercase hex digits: 0x1f gives
                // \x1F.
                escaped +=
                    QLatin1String("\\x") +
                    QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        }
    }
    return escaped;
}

QString shownTextOf(const QByteArray& path) {
    return escapeControlCharacters(displayTextOf(path));
}

QByteArray nativePathOf(const QString& path) {
    return QFile::encodeName(path);
}

}  // namespace pelomar
