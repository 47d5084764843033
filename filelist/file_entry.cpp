#include "filelist/file_entry.h"

#include <QFile>
#include <atomic>

namespace pelomar {

namespace {

EntryId nextEntryId() {
    static std::atomic<EntryId> last{0};
    return ++last;
}

}  // namespace

FileEntry makeFileEntry(const QByteArray& path, const QByteArray& treeRoot) {
    return {nextEntryId(), path, displayTextOf(path), treeRoot};
}

FileEntry makeFileEntry(const QString& path) {
    return makeFileEntry(nativePathOf(path));
}

QString displayTextOf(const QByteArray& path) {
    return QFile::decodeName(path);
}

QByteArray nativePathOf(const QString& path) {
    return QFile::encodeName(path);
}

}  // namespace pelomar
