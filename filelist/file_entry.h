// One entry of the file list: a source file as the file system names it, the text the list
// shows for it, the folder tree it was found in, and an identity that stays with it while rows
// move, are removed or are added around it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace pelomar {

// Unique for the life of the program; 0 is never given to an entry.
using EntryId = quint64;

struct FileEntry {
    EntryId id = 0;
    // The file's own path bytes. Every file operation uses these: a name that is not valid
    // UTF-8 (old archives, cameras) cannot be rebuilt from the shown text.
    QByteArray path;
    // What the list shows: the path decoded, with a replacement mark for bytes that are not
    // text and control characters escaped (shownTextOf).
    QString text;
    // The folder that was added or dropped when the entry was found in a folder tree, as given
    // (no trailing separator); empty for a file added by itself.
    QByteArray treeRoot;
};

// A new entry for the file at path, with a fresh identity.
FileEntry makeFileEntry(const QByteArray& path, const QByteArray& treeRoot = {});
// The same for a path that exists only as text (typed or stored paths, Qt's dialogs).
FileEntry makeFileEntry(const QString& path);
// The same when the caller knows the shown text already (shownTextOf(path)): a folder scan
// joins a folder's text with each of its names' instead of decoding every whole path.
FileEntry makeFileEntry(QByteArray path, QString shownText, QByteArray treeRoot);

// The path bytes decoded as text.
QString displayTextOf(const QByteArray& path);
// Control characters (below U+0020, and U+007F) as visible escapes: "\n", "\t", "\r", else
// "\xHH". A name holding a line break must never print a line of its own in a message.
QString escapeControlCharacters(const QString& text);
// The path as the list, the progress bar and the run's messages show it.
QString shownTextOf(const QByteArray& path);
// The bytes that the file system knows a textual path by.
QByteArray nativePathOf(const QString& path);

}  // namespace pelomar
