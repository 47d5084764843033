#include "filelist/file_drop.h"

#include <QMimeData>
#include <QUrl>
#include <vector>

#include "filelist/file_entry.h"
#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/file_queries.h"
#include "support/file_worker.h"

namespace pelomar {

namespace {

// A folder as given, without the separators that may end it; the root stays "/".
QByteArray withoutTrailingSeparator(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

}  // namespace

QByteArrayList droppedLocalPaths(const QMimeData* data) {
    QByteArrayList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // toLocalFile() would decode the escapes as UTF-8 and turn other bytes into
        // replacement marks, which name no file.
        QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const QString host = url.host();
        if (!host.isEmpty() && host != QLatin1String("localhost"))
            path.prepend("//" + host.toUtf8());
        if (!path.isEmpty()) paths << path;
    }
    return paths;
}

Qt::DropAction readOnlyDropAction(Qt::DropActions offered) {
    if (offered & Qt::CopyAction) return Qt::CopyAction;
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void addDroppedPaths(FileListView& list, const QByteArrayList& paths, MessageBoxes& boxes,
                     FileWorker& worker, const std::function<bool()>& stop) {
    for (const QByteArray& path : paths) {
        if (stop && stop()) return;
        const std::optional<std::optional<int>> attributes =
            worker.call<std::optional<int>>([path] { return nativeFileAttributes(path); }, stop);
        if (!attributes) return;
        const bool isFolder = *attributes && (**attributes & AttrDirectory);
        if (!isFolder) {
            list.addEntry(makeFileEntry(path));
            continue;
        }
        const QByteArray treeRoot = withoutTrailingSeparator(path);
        std::vector<FileEntry> found;
        for (const QByteArray& file :
             scanFolderTree(treeRoot, QStringLiteral("*.*"), boxes, &worker, stop))
            found.push_back(makeFileEntry(file, treeRoot));
        list.addEntries(found);
    }
}

}  // namespace pelomar
