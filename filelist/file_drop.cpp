#include "filelist/file_drop.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/path_routines.h"

namespace pelomar {

QStringList droppedLocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << QDir::toNativeSeparators(url.toLocalFile());
        }
    }
    return paths;
}

Qt::DropAction readOnlyDropAction(Qt::DropActions offered) {
    if (offered & Qt::CopyAction) return Qt::CopyAction;
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void addDroppedPaths(FileListView& list, const QStringList& paths, MessageBoxes& boxes) {
    for (const QString& path : paths) {
        const std::optional<int> attributes = fileAttributes(path);
        const bool isFolder = attributes && (*attributes & AttrDirectory);
        if (!isFolder) {
            list.addEntry(path);
            continue;
        }
        for (const QString& file : scanFolderTree(path, QStringLiteral("*.*"), boxes)) {
            list.addEntry(file);
        }
    }
}

}  // namespace pelomar
