#include "filelist/file_drop.h"

#include <QMimeData>
#include <QUrl>

namespace pelomar {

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

}  // namespace pelomar
